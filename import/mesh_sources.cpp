// Mesh sources and primitive layouts (see mesh_sources.h).
#include "import/mesh_sources.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "import/import_report.h"

namespace
{

bool Contains(std::string_view text, const char* part)
{
    return text.find(part) != std::string_view::npos;
}

// The element a `source` attribute ("#id") names, or null.
ELEMENT Referenced(ELEMENT input)
{
    const std::string_view reference = ElementAttribute(input, "source");
    if (reference.size() < 2 || reference[0] != '#')
    {
        return nullptr;
    }
    const std::vector<ELEMENT> found = ElementsWithId(reference.substr(1));
    return found.empty() ? nullptr : found.front();
}

// An input naming a field. The default import takes a source only when its id also names that field (the
// engine's own rule); the extended import goes by the semantic alone.
bool Accepts(ELEMENT source, FIELD field)
{
    if (!source)
    {
        return false;
    }
    if (g_ImportOptions.extended)
    {
        return true;
    }
    const FIELD named = FieldOfId(ElementAttribute(source, "id"));
    return named == field || (named == kTexCoord0Field && field == kTexCoord1Field);
}

struct TEXCOORD_INPUT
{
    int set;
    int source;
    int offset;
};

// Reads one input (of the primitive or of its `vertices` element, which then sits at the VERTEX offset).
void TakeInput(ELEMENT input, int offset, MESH_SOURCES* sources, PRIMITIVE_LAYOUT* layout,
               std::vector<TEXCOORD_INPUT>* texCoords)
{
    const std::string_view semantic = ElementAttribute(input, "semantic");
    FIELD field = semantic == "POSITION"   ? kPositionField
                  : semantic == "NORMAL"   ? kNormalField
                  : semantic == "TEXCOORD" ? kTexCoord0Field
                                           : kNoField;
    if (field == kNoField)
    {
        return;
    }
    ELEMENT source = Referenced(input);
    if (!Accepts(source, field))
    {
        return;
    }
    const int index = sources->Find(source, field);
    if (index < 0)
    {
        return;
    }
    if (field == kTexCoord0Field)
    {
        texCoords->push_back({ReadIntAttribute(input, "set"), index, offset});
    }
    else if (layout->fields[field].source < 0)
    {
        layout->fields[field] = {index, offset};
    }
}

} // namespace

FIELD FieldOfId(std::string_view id)
{
    if (Contains(id, "map1-tangents") || Contains(id, "textangents") || Contains(id, "map1-binormals") ||
        Contains(id, "texbinormals"))
    {
        return kNoField;
    }
    if (Contains(id, "position") || Contains(id, "POSITION"))
    {
        return kPositionField;
    }
    if (Contains(id, "normal") || Contains(id, "Normal") || Contains(id, "NORMAL"))
    {
        return kNormalField;
    }
    if (Contains(id, "map1") || Contains(id, "UV0"))
    {
        return kTexCoord0Field;
    }
    return kNoField;
}

bool IdNamesMapChannel1(std::string_view id)
{
    return Contains(id, "map1");
}

int MESH_SOURCES::Find(ELEMENT source, FIELD field)
{
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (sources[i].element == source)
        {
            return static_cast<int>(i);
        }
    }
    if (!ChildElement(source, "float_array"))
    {
        return -1;
    }
    SOURCE_VALUES values;
    values.element = source;
    values.field = field;
    sources.push_back(std::move(values));
    return static_cast<int>(sources.size()) - 1;
}

void MESH_SOURCES::Read(SOURCE_VALUES& values)
{
    values.read = true;
    const ELEMENT source = values.element;
    ELEMENT floatArray = ChildElement(source, "float_array");
    const std::string_view text = ElementText(floatArray);
    NUMBER_STREAM numbers(text);
    // At most the count the array claims, and never more than its text holds: every number read takes a token of
    // at least one character and its separator, which also bounds the reservation.
    const size_t claimed = static_cast<size_t>(std::max(0, ReadIntAttribute(floatArray, "count")));
    values.numbers = ReadFloatList(numbers, std::min(claimed, text.size() / 2 + 1));

    ELEMENT accessor = ChildElement(ChildElement(source, "technique_common"), "accessor");
    int stride = ReadIntAttribute(accessor, "stride");
    if (stride <= 0)
    {
        for (ELEMENT param = FirstChildElement(accessor); param; param = NextSiblingElement(param))
        {
            stride += ElementIs(param, "param") ? 1 : 0;
        }
    }
    if (stride <= 0)
    {
        // No accessor to say: the layout the ids imply.
        stride = values.field == kPositionField || values.field == kNormalField ? 3
                 : IdNamesMapChannel1(ElementAttribute(source, "id"))           ? 3
                                                                                : 2;
    }
    values.stride = stride;
    values.first = std::max(0, ReadIntAttribute(accessor, "offset"));
    const long long held = static_cast<long long>(values.numbers.size()) - values.first;
    values.entries = held > 0 ? (held + stride - 1) / stride : 0;
    if (accessor && !ElementAttribute(accessor, "count").empty())
    {
        values.entries = std::min<long long>(values.entries, std::max(0, ReadIntAttribute(accessor, "count")));
    }
}

PRIMITIVE_LAYOUT ReadLayout(ELEMENT primitive, MESH_SOURCES* sources)
{
    PRIMITIVE_LAYOUT layout;
    std::vector<TEXCOORD_INPUT> texCoords;
    int greatestOffset = 0;
    std::vector<ELEMENT> inputs;
    for (ELEMENT input = FirstChildElement(primitive); input; input = NextSiblingElement(input))
    {
        if (!ElementIs(input, "input"))
        {
            continue;
        }
        const int offset = ReadIntAttribute(input, "offset");
        if (offset < 0 || offset >= kMaxTupleSize)
        {
            continue;
        }
        greatestOffset = std::max(greatestOffset, offset);
        inputs.push_back(input);
    }
    layout.tupleSize = greatestOffset + 1;
    // The primitive's own inputs first, so that a NORMAL of the primitive wins over one of its `vertices`.
    for (ELEMENT input : inputs)
    {
        TakeInput(input, ReadIntAttribute(input, "offset"), sources, &layout, &texCoords);
    }
    for (ELEMENT input : inputs)
    {
        if (ElementAttribute(input, "semantic") != "VERTEX")
        {
            continue;
        }
        const int offset = ReadIntAttribute(input, "offset");
        ELEMENT vertices = Referenced(input);
        for (ELEMENT inner = FirstChildElement(vertices); inner; inner = NextSiblingElement(inner))
        {
            if (ElementIs(inner, "input"))
            {
                TakeInput(inner, offset, sources, &layout, &texCoords);
            }
        }
        break;
    }
    // The lowest set fills texture unit 0, the next other set unit 1.
    std::stable_sort(texCoords.begin(), texCoords.end(),
                     [](const TEXCOORD_INPUT& a, const TEXCOORD_INPUT& b) { return a.set < b.set; });
    if (!texCoords.empty())
    {
        layout.fields[kTexCoord0Field] = {texCoords[0].source, texCoords[0].offset};
        for (const TEXCOORD_INPUT& other : texCoords)
        {
            if (other.set != texCoords[0].set)
            {
                layout.fields[kTexCoord1Field] = {other.source, other.offset};
                break;
            }
        }
    }
    return layout;
}

int TupleSizeOf(ELEMENT primitive)
{
    int greatest = 0;
    for (ELEMENT input = FirstChildElement(primitive); input; input = NextSiblingElement(input))
    {
        if (!ElementIs(input, "input"))
        {
            continue;
        }
        // A negative offset is as unreadable as a huge one: the COLLADA DOM reads it as one.
        const int offset = ReadIntAttribute(input, "offset");
        if (offset < 0 || offset >= kMaxTupleSize)
        {
            return 0;
        }
        greatest = std::max(greatest, offset);
    }
    return greatest + 1;
}
