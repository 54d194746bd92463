// The per-load index of children by an attribute's value, made for parents of many children.
#include "import/child_lookup.h"

#include "import/import_context.h"

namespace
{
// Groups the children by the attribute's value in one pass. Siblings are appended in order, so
// each group stays in document order and FirstChildWhere can take the first one accepted.
CHILD_INDEX BuildIndex(ELEMENT parent, const char* attribute)
{
    CHILD_INDEX index;
    int position = 0;
    for (ELEMENT child = FirstChildElement(parent); child; child = NextSiblingElement(child), ++position)
    {
        index[ElementAttribute(child, attribute)].push_back({child, position});
    }
    return index;
}
} // namespace

const std::vector<FOUND_CHILD>* IndexedChildren(ELEMENT parent, const char* attribute, std::string_view value)
{
    static const std::vector<FOUND_CHILD> kNone;
    auto& indexes = g_ImportContext.lookups.childIndexes;
    const CHILD_INDEX_KEY key{parent, attribute};
    auto indexed = indexes.find(key);
    if (indexed == indexes.end())
    {
        // Nothing is stored for a small parent, so every lookup counts again: 16 children give
        // null, 17 an index.
        if (CountChildElements(parent, kWalkedChildren + 1) <= kWalkedChildren)
        {
            return nullptr;
        }
        indexed = indexes.emplace(key, BuildIndex(parent, attribute)).first;
    }
    const auto children = indexed->second.find(value);
    // No match gives the shared empty list, because null would make the caller walk all the
    // children.
    return children == indexed->second.end() ? &kNone : &children->second;
}
