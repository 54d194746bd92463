// The visual scene's nodes as the extended skin and animation imports see them during one load: every node with
// its parent, its transform element list and its matrices at rest, in the document's frame (before the up-axis
// turn). Skin controllers resolve their joints to these nodes, animation channels to their transform elements,
// and posing at a time composes the lists again with the animated numbers. The load also records which model the
// node walk made of which node, and which skinned model uses which joint nodes, so that the animation import can
// fill their frames.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/element.h"
#include "import/transform_elements.h"

class MODEL3D;

struct GRAPH_NODE
{
    ELEMENT element = nullptr;
    int parent = -1;            // index of the enclosing node; -1 for a child of the visual scene
    std::vector<int> children;  // indices, document order
    TRANSFORM_LIST transforms;  // as written
    DMATRIX4 local;             // the list composed
    DMATRIX4 world;             // parent's world * local
};

class NODE_GRAPH
{
public:
    std::vector<GRAPH_NODE> nodes; // every parent before its children

    void Build(ELEMENT visualScene);
    // Index of a node element, or -1.
    int IndexOf(ELEMENT node) const;
    // The first node, breadth-first from root (itself included), whose attribute has the value; -1 when none.
    int FindBelow(int root, const char* attribute, std::string_view value) const;
    // The first node of the whole scene, breadth-first over all top-level nodes, whose attribute has the value; -1
    // when none.
    int FindAnywhere(const char* attribute, std::string_view value) const;

private:
    using VALUE_INDEX = std::unordered_map<std::string_view, int>;
    // The nodes below a root (-1: the whole scene) by one attribute's value, the first breadth-first for each
    // value, built on first use so that resolving every joint and channel stays linear in the scene's size.
    const VALUE_INDEX& IndexBelow(int root, const char* attribute) const;
    mutable std::map<std::pair<int, std::string>, VALUE_INDEX> indices;
};

// A skinned model of the load: the node holding its instance_controller and, per joint number, the node the joint
// resolved to (-1 when it resolved to none).
struct SKINNED_MODEL
{
    MODEL3D* model = nullptr;
    int controllerNode = -1;
    std::vector<int> jointNodes;
};

// A model the node walk made, with the node it was made of.
struct NODE_MODEL
{
    MODEL3D* model = nullptr;
    ELEMENT element = nullptr; // the node
    int node = -1;             // its index in the graph, once CurrentSkeletalLoad has built the graph
    bool topLevel = false;
};

struct SKELETAL_LOAD
{
    NODE_GRAPH graph;
    std::vector<SKINNED_MODEL> skins;
    std::vector<NODE_MODEL> models;
};

// Forgets the previous load's records; the graph is built again on first use. Called when a load opens its
// document.
void ResetSkeletalLoad();
// The records of the load in progress, the graph built from g_ImportContext.visualScene on the first call (which
// also gives the models noted so far their graph index).
SKELETAL_LOAD& CurrentSkeletalLoad();
// Called by the node walk for every model it makes; only the extended import keeps the record. The graph is not
// built for it: a document without skins or animations never needs one.
void NoteModelNode(MODEL3D* model, ELEMENT node, bool topLevel);
