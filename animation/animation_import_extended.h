// Animation import of the extended import. Every `animation` element of every library_animations (nested ones
// too) is read; each channel's target names a node id and the sid of one of its transform elements, with an
// optional member (".X", ".Y", ".Z", ".ANGLE") or element index ("(3)", "(0)(3)"). Its sampler's keys are
// evaluated in the document's time (LINEAR, STEP, BEZIER with its tangents; a whole-matrix channel interpolates
// translation, rotation and scale of its keys apart, so a turning joint does not shrink between keys). The
// animated numbers replace the written ones in the node's transform list, which is composed again in document
// order. Frames are sampled at kBakeFramesPerSecond from time 0 to the end of the longest channel: a skinned model
// whose joints move gets each joint's transform relative to its controller's node per frame, and any other model
// whose own node is animated gets its node matrix per frame (rigid animation). library_animation_clips are not
// separate animations: the whole timeline plays. What cannot be bound goes to the import report.
#pragma once

class MODEL3D;

// Frames per second of the baked frames: the engine's tick rate, so each tick shows the next frame.
constexpr float kBakeFramesPerSecond = 60.0f;

// Bakes the document's channels into the models below root recorded by the load (animation/node_graph.h).
void ImportAnimationsExtended(MODEL3D* root);
