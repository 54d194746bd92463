// The scene objects every subsystem reaches through global pointers.
#pragma once

struct MATRIXSTACK;
class CAMERA3D;
class SCENE;

// 64 slots. Created by InitEngine; holds the model-to-world matrix while models are drawn or skeletons posed.
extern MATRIXSTACK* g_ModelMatrixStack;
// Created by InitEngine; never replaced.
extern CAMERA3D* g_DefaultCamera;
// The camera drawing goes through. Set to g_DefaultCamera by InitEngine, then to the scene's active camera
// by SCENE::Tick and the render pass, back to g_DefaultCamera when its scene is destroyed; valid from InitEngine
// on.
extern CAMERA3D* g_ActiveCamera;
// The demo's scene, set by the demo set-up; read by the render pass and the demo. Null before, and again once
// that scene is destroyed.
extern SCENE* g_Scene;
// The scene whose lights and ambient colour the shaders receive: set by SCENE::Tick and the render pass when
// their scene has an active camera and a light. Null until then, and once that scene is destroyed.
extern SCENE* g_LitScene;
