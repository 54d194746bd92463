// Animation import: the channels of a document's first `animation` are baked into ANIMATION frames, one local
// matrix per animated joint and frame, composed from every channel that targets that joint in document order.
// Key times and interpolation are not kept: playback steps through the frames by tick.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class MODEL3D;

// The animation step of a model load, the one place where the two imports part: the default import runs
// ImportAnimations when the document has library_animations; the extended import runs ImportAnimationsExtended
// (animation/animation_import_extended.h).
void ImportDocumentAnimations(MODEL3D* root);
// Bakes the channels of the first `animation` of the document's library_animations into the models below root
// that own the targeted joints. Runs during a load (it uses the load's scratch matrix stack). False when a
// channel's sampler lacks its input or output source: the channels after it are not read, the frames already
// written stay. A document without an `animation` imports nothing and gives true.
bool ImportAnimations(MODEL3D* root);

// Where a channel's joint lives: the model whose armature lists it and its joint number there.
struct ANIMATED_JOINT
{
    MODEL3D* model = nullptr; // null: no armature of the tree lists the name
    int index = -1;
};

// The joints of every armature in a model tree by name, gathered once per import so that each channel finds its
// joint in constant time. A name listed more than once counts where a search would meet it first: the model
// itself before its children, depth first in list order, and within an armature the first table entry holding
// it (entries without a joint are passed over).
class ANIMATED_JOINTS
{
public:
    explicit ANIMATED_JOINTS(MODEL3D* root);
    ANIMATED_JOINT Find(std::string_view jointName) const;

private:
    void Add(MODEL3D* model);
    std::unordered_map<std::string_view, ANIMATED_JOINT> byName; // views of the joints' own names
};
