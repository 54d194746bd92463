// Finding children by the value of one of their attributes (a library's element by id, a binding by its symbol)
// without walking all the children at every lookup.
#pragma once

#include <string_view>
#include <vector>

#include "import/element.h"

// Parents with more children than this are indexed at their first lookup of a load; fewer are walked.
constexpr int kWalkedChildren = 16;

// A child found by an attribute, and its place among its parent's children (0 for the first).
struct FOUND_CHILD
{
    ELEMENT element = nullptr;
    int position = -1;
};

// The children of parent whose attribute (a child without it counts as "") equals value, in document order;
// null when parent has too few children to be indexed, and the caller walks them. Valid until the next document
// is opened.
const std::vector<FOUND_CHILD>* IndexedChildren(ELEMENT parent, const char* attribute, std::string_view value);

// The first child of parent, in document order, whose attribute equals value and that accept(child) takes; none
// ({null, -1}) when there is no such child. A document of n materials bound by n instances would otherwise cost
// n squared steps.
template <class ACCEPT>
FOUND_CHILD FirstChildWhere(ELEMENT parent, const char* attribute, std::string_view value, ACCEPT accept)
{
    if (const std::vector<FOUND_CHILD>* indexed = IndexedChildren(parent, attribute, value))
    {
        for (const FOUND_CHILD& child : *indexed)
        {
            if (accept(child.element))
            {
                return child;
            }
        }
        return {};
    }
    int position = 0;
    for (ELEMENT child = FirstChildElement(parent); child; child = NextSiblingElement(child), ++position)
    {
        if (ElementAttribute(child, attribute) == value && accept(child))
        {
            return {child, position};
        }
    }
    return {};
}

inline ELEMENT ChildWithAttribute(ELEMENT parent, const char* attribute, std::string_view value)
{
    return FirstChildWhere(parent, attribute, value, [](ELEMENT) { return true; }).element;
}
