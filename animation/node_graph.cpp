// The visual scene's node graph of the extended skin and animation imports (see node_graph.h).
#include "animation/node_graph.h"

#include <unordered_map>

#include "import/import_context.h"
#include "import/import_report.h"

namespace
{
// Holds the one skeletal load in progress and answers lookups on its node graph. The graph is
// built lazily by the first CurrentSkeletalLoad after a reset; models noted earlier get their node
// index at that point. The element-to-index map sits beside the graph rather than in it, so it
// describes whichever graph was built last.
SKELETAL_LOAD g_Load;
bool g_GraphBuilt = false;
std::unordered_map<ELEMENT, int> g_IndexOf;

// Depth-first, so a parent's world matrix is ready before its children need it. Nodes at
// kMaxElementDepth or deeper are left out, which bounds the recursion.
void AddNodes(NODE_GRAPH* graph, ELEMENT parentElement, int parent, int depth)
{
    if (depth >= kMaxElementDepth)
    {
        return;
    }
    for (ELEMENT child = FirstChildElement(parentElement); child; child = NextSiblingElement(child))
    {
        if (!ElementIs(child, "node"))
        {
            continue;
        }
        const int index = int(graph->nodes.size());
        GRAPH_NODE node;
        node.element = child;
        node.parent = parent;
        node.transforms = ReadTransformElements(child);
        node.local = ComposeTransformElements(node.transforms);
        node.world = parent < 0 ? node.local : DMultiply(graph->nodes[size_t(parent)].world, node.local);
        graph->nodes.push_back(std::move(node));
        g_IndexOf[child] = index;
        if (parent >= 0)
        {
            // Reached by index, because the push_back above may have moved the nodes.
            graph->nodes[size_t(parent)].children.push_back(index);
        }
        AddNodes(graph, child, index, depth + 1);
    }
}
} // namespace

void NODE_GRAPH::Build(ELEMENT visualScene)
{
    nodes.clear();
    // Cached lookups hold positions in the old node list, so they go with it.
    indices.clear();
    g_IndexOf.clear();
    AddNodes(this, visualScene, -1, 0);
}

int NODE_GRAPH::IndexOf(ELEMENT node) const
{
    const auto found = g_IndexOf.find(node);
    return found == g_IndexOf.end() ? -1 : found->second;
}

// Searches level by level. With A holding B, followed by a sibling C, the nodes are numbered 0, 1,
// 2 but visited A, C, B; if B and C share a value, the index keeps C (2).
const NODE_GRAPH::VALUE_INDEX& NODE_GRAPH::IndexBelow(int root, const char* attribute) const
{
    const auto key = std::make_pair(root, std::string(attribute));
    const auto cached = indices.find(key);
    if (cached != indices.end())
    {
        return cached->second;
    }
    // The keys view the attribute text without owning it, so that text must outlive the index. Map
    // entries do not move, so the returned reference survives later insertions.
    VALUE_INDEX& index = indices[key];
    std::vector<int> level;
    if (root >= 0)
    {
        level.push_back(root);
    }
    for (size_t i = 0; root < 0 && i < nodes.size(); ++i)
    {
        if (nodes[i].parent < 0)
        {
            level.push_back(int(i));
        }
    }
    while (!level.empty())
    {
        std::vector<int> next;
        for (int at : level)
        {
            const GRAPH_NODE& node = nodes[size_t(at)];
            const std::string_view value = ElementAttribute(node.element, attribute);
            if (!value.empty())
            {
                // emplace leaves an existing key alone, so the first node visited wins.
                index.emplace(value, at);
            }
            next.insert(next.end(), node.children.begin(), node.children.end());
        }
        level.swap(next);
    }
    return index;
}

int NODE_GRAPH::FindBelow(int root, const char* attribute, std::string_view value) const
{
    // Rejecting a negative root here keeps a failed lookup's -1 from searching the whole scene.
    if (root < 0 || size_t(root) >= nodes.size() || value.empty())
    {
        return -1;
    }
    const VALUE_INDEX& index = IndexBelow(root, attribute);
    const auto found = index.find(value);
    return found == index.end() ? -1 : found->second;
}

int NODE_GRAPH::FindAnywhere(const char* attribute, std::string_view value) const
{
    if (value.empty())
    {
        return -1;
    }
    const VALUE_INDEX& index = IndexBelow(-1, attribute);
    const auto found = index.find(value);
    return found == index.end() ? -1 : found->second;
}

void ResetSkeletalLoad()
{
    g_Load = SKELETAL_LOAD();
    g_IndexOf.clear();
    g_GraphBuilt = false;
}

SKELETAL_LOAD& CurrentSkeletalLoad()
{
    if (!g_GraphBuilt)
    {
        g_Load.graph.Build(g_ImportContext.visualScene);
        g_GraphBuilt = true;
        // Models noted before the build carry -1 until now.
        for (NODE_MODEL& record : g_Load.models)
        {
            record.node = g_Load.graph.IndexOf(record.element);
        }
    }
    return g_Load;
}

void NoteModelNode(MODEL3D* model, ELEMENT node, bool topLevel)
{
    if (!g_ImportOptions.extended)
    {
        return;
    }
    g_Load.models.push_back({model, node, g_GraphBuilt ? g_Load.graph.IndexOf(node) : -1, topLevel});
}
