// Animation import: the channels of a document's first `animation` are baked into ANIMATION frames, one local
// matrix per animated joint and frame, composed from every channel that targets that joint in document order.
// Key times and interpolation are not kept: playback steps through the frames by tick.
#pragma once

#include <string>

struct ARMATURE;
class MODEL3D;

// Bakes the channels of the first `animation` of the document's library_animations into the models below root
// that own the targeted joints. Runs during a load (it uses the load's scratch matrix stack). False when a
// channel's sampler lacks its input or output source: the channels after it are not read, the frames already
// written stay. A document without an `animation` imports nothing and gives true.
bool ImportAnimations(MODEL3D* root);
// model itself when its armature lists a joint named jointName, otherwise the first such model among its
// children, each searched the same way, depth first in list order; null when none.
MODEL3D* FindAnimatedModel(MODEL3D* model, const std::string& jointName);
// The index of the first joint of the armature's table, in table order, named jointName (entries without a
// joint are passed over); -1 when none or without an armature.
int FindJointIndex(const std::string& jointName, const ARMATURE* armature);
