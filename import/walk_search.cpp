// What lies below the elements of the node walk (see walk_search.h). Every answer is kept for the rest of the
// load, so each element's children are examined once whatever the number of nodes above it.
#include "import/walk_search.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "import/element_table.h"
#include "import/geometry.h"
#include "import/import_report.h"

namespace
{

struct FIRST_FOUND
{
    ELEMENT element = nullptr;
    int depth = 0; // levels below the element searched from
};

// The two reachability answers of one element, as bits.
constexpr uint8_t kHoldsGeometry = 1;
constexpr uint8_t kHoldsController = 2;

// Reachability with references is a graph that may hold cycles (a node referring to one of its ancestors): the
// answers are found per strongly connected part (Tarjan's method), every member of a cycle sharing its answer.
struct REACH_SEARCH
{
    struct STATE
    {
        int index = -1;
        int lowest = -1;
        bool onStack = false;
        bool done = false;
        uint8_t holds = 0;
    };
    // The walk's frames: the element, the next child to look at and what the children looked at so far reach.
    struct FRAME
    {
        ELEMENT element;
        ELEMENT child;
        uint8_t holds;
    };
    ELEMENT_TABLE<STATE> states;
    std::vector<ELEMENT> stack;
    std::vector<FRAME> frames; // empty between searches; kept, so that a search allocates nothing once grown
    int nextIndex = 0;
};

// The answers of the load in progress; the tables keep their storage from one load to the next.
struct SEARCHES
{
    ELEMENT_TABLE<FIRST_FOUND> firstGeometry;
    ELEMENT_TABLE<int8_t> importable; // by geometry element: 1 importable, -1 not
    REACH_SEARCH reach;
};
SEARCHES g_Searches;

// The element of a child that the search continues into: an instance_node in the extended import stands for
// the node it refers to (or for nothing when it names none).
ELEMENT Successor(ELEMENT child)
{
    if (!g_ImportOptions.extended || !ElementIs(child, "instance_node"))
    {
        return child;
    }
    ELEMENT node = ResolveUrl(child);
    return ElementIs(node, "node") ? node : nullptr;
}

// What an element reached counts for. Only the extended import asks whether any importable geometry lies below (the
// default one asks of the first geometry alone), so only it decides, and reports, every geometry on the way.
uint8_t OwnMatch(ELEMENT element)
{
    if (ElementIs(element, "instance_geometry"))
    {
        return g_ImportOptions.extended && GeometryImportable(element) ? kHoldsGeometry : 0;
    }
    return ElementIs(element, "instance_controller") ? kHoldsController : 0;
}

// The cycle whose first element is element is complete: its members share what any of them reaches.
void SettleCycle(ELEMENT element)
{
    REACH_SEARCH& search = g_Searches.reach;
    const auto first = std::find(search.stack.begin(), search.stack.end(), element);
    uint8_t shared = 0;
    for (auto member = first; member != search.stack.end(); ++member)
    {
        shared |= search.states[*member].holds;
    }
    for (auto member = first; member != search.stack.end(); ++member)
    {
        REACH_SEARCH::STATE& settled = search.states[*member];
        settled.holds = shared;
        settled.onStack = false;
        settled.done = true;
    }
    search.stack.erase(first, search.stack.end());
}

// Tarjan's depth-first search from root, kept on a stack of its own: chains of references can be far longer than
// the document's nesting, and the call stack is no place for a walk whose depth a document decides.
void Visit(ELEMENT root)
{
    REACH_SEARCH& search = g_Searches.reach;
    std::vector<REACH_SEARCH::FRAME>& frames = search.frames;
    const auto open = [&](ELEMENT element)
    {
        REACH_SEARCH::STATE& state = search.states[element];
        state.index = state.lowest = search.nextIndex++;
        state.onStack = true;
        search.stack.push_back(element);
        frames.push_back({element, FirstChildElement(element), 0});
    };
    open(root);
    while (!frames.empty())
    {
        if (ELEMENT child = frames.back().child)
        {
            frames.back().child = NextSiblingElement(child);
            ELEMENT next = Successor(child);
            if (!next)
            {
                continue;
            }
            frames.back().holds |= OwnMatch(next);
            const REACH_SEARCH::STATE* found = search.states.Find(next);
            if (!found)
            {
                open(next);
            }
            else if (found->onStack)
            {
                const int index = found->index;
                REACH_SEARCH::STATE& state = search.states[frames.back().element];
                state.lowest = std::min(state.lowest, index);
            }
            else
            {
                frames.back().holds |= found->holds;
            }
            continue;
        }
        const REACH_SEARCH::FRAME done = frames.back();
        frames.pop_back();
        REACH_SEARCH::STATE& state = search.states[done.element];
        state.holds |= done.holds;
        if (state.lowest == state.index)
        {
            SettleCycle(done.element);
        }
        // Else a member of a cycle whose first element is still open: that one settles them all.
        if (!frames.empty())
        {
            REACH_SEARCH::STATE& parent = search.states[frames.back().element];
            parent.lowest = std::min(parent.lowest, state.lowest);
            frames.back().holds |= state.holds;
        }
    }
}

uint8_t Reach(ELEMENT element)
{
    if (!element)
    {
        return 0;
    }
    const REACH_SEARCH::STATE* found = g_Searches.reach.states.Find(element);
    if (!found || !found->done)
    {
        Visit(element);
        found = g_Searches.reach.states.Find(element);
    }
    return found->holds;
}

} // namespace

void ForgetWalkSearches()
{
    g_Searches.firstGeometry.Clear();
    g_Searches.importable.Clear();
    g_Searches.reach.states.Clear();
    g_Searches.reach.stack.clear();
    g_Searches.reach.frames.clear();
    g_Searches.reach.nextIndex = 0;
}

ELEMENT FirstGeometryBelow(ELEMENT element)
{
    if (!element)
    {
        return nullptr;
    }
    if (const FIRST_FOUND* known = g_Searches.firstGeometry.Find(element))
    {
        return known->element;
    }
    // Breadth-first order is by depth first, then by document order within a depth: of the children's answers the
    // shallowest wins, the earliest child on a tie.
    FIRST_FOUND first;
    for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
    {
        FIRST_FOUND candidate;
        if (ElementIs(child, "instance_geometry"))
        {
            candidate = {child, 1};
        }
        else if (ELEMENT below = FirstGeometryBelow(child))
        {
            candidate = {below, g_Searches.firstGeometry[child].depth + 1};
        }
        if (candidate.element && (!first.element || candidate.depth < first.depth))
        {
            first = candidate;
        }
    }
    g_Searches.firstGeometry[element] = first;
    return first.element;
}

bool ImportableGeometryBelow(ELEMENT element)
{
    return (Reach(element) & kHoldsGeometry) != 0;
}

bool ControllerBelow(ELEMENT element)
{
    return (Reach(element) & kHoldsController) != 0;
}

bool GeometryImportable(ELEMENT instance)
{
    ELEMENT geometry = ResolveUrl(instance);
    if (!geometry)
    {
        return false;
    }
    if (const int8_t* known = g_Searches.importable.Find(geometry))
    {
        return *known > 0;
    }
    const bool importable = CanImportGeometry(geometry);
    g_Searches.importable[geometry] = importable ? 1 : -1;
    return importable;
}
