// The demo's scene and its motion: 32 teapots and two coloured lights circling in front of a slowly swaying
// camera, over the lit test room. All motion is per frame (per tick), never by measured time.
#pragma once

class MODEL3D;
class LIGHT;
class CAMERA3D;

constexpr int kDemoModelCount = 32;
constexpr int kDemoLightCount = 2;

// Demo state. Written by BuildDemoScene / StartDemo (the objects) and DemoFrame (the phases); valid from
// StartDemo on. The models, lights and camera belong to g_Scene; DestroyDemoScene frees that scene and clears
// them with it.
extern MODEL3D* g_DemoModels[kDemoModelCount]; // the teapots, in creation order
extern LIGHT* g_DemoLights[kDemoLightCount];
extern CAMERA3D* g_DemoCamera;
extern float g_DemoPhase;          // phase of the model and light motion, degrees
extern float g_DemoSpin;           // running yaw handed out to the models, degrees
extern float g_CameraPhases[3];    // phases of the camera wobble, radians
extern unsigned char* g_DemoSound; // the WAV image being played; lives until process exit

// Engine initialisation, the demo scene and its camera; always true.
bool StartDemo();
// Creates g_Scene with the teapots, the two lights, the lit room and the background sound.
void BuildDemoScene();
// Deletes g_Scene (which clears the engine's pointers into it) and clears the demo's own pointers into it, so a
// later DemoFrame finds no demo to move. The program itself never calls it: the scene lives until exit.
void DestroyDemoScene();
// Moves the teapots and lights along their curves, sways the camera, then ticks the scene.
void DemoFrame();
// The camera wobble, called by DemoFrame.
void AnimateDemoCamera();
