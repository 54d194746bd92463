// Morph controllers of the extended import (see morph.h).
#include "import/morph.h"

#include <string>

#include "import/geometry.h"
#include "import/import_report.h"
#include "import/mesh_sources.h"
#include "import/transforms.h"
#include "scene/model.h"

namespace
{

// The element of the given name whose id the reference names ("#id", or a bare id as IDREF_array lists them).
ELEMENT ElementNamed(std::string_view reference, const char* name)
{
    // Both reference styles end up as a bare id: "#head" loses its first character, while "head"
    // from an IDREF_array passes through unchanged.
    if (!reference.empty() && reference[0] == '#')
    {
        reference.remove_prefix(1);
    }
    if (reference.empty())
    {
        return nullptr;
    }
    // An id can match several elements, so the first one with the wanted element name is taken
    // rather than simply the first match.
    for (ELEMENT candidate : ElementsWithId(reference))
    {
        if (ElementIs(candidate, name))
        {
            return candidate;
        }
    }
    return nullptr;
}

// The source of the morph's `targets` input with the given semantic, or null.
ELEMENT TargetsSource(ELEMENT morph, std::string_view semantic)
{
    for (ELEMENT input : ChildElements(ChildElement(morph, "targets")))
    {
        if (ElementIs(input, "input") && ElementAttribute(input, "semantic") == semantic)
        {
            // The first input with the semantic decides: if its reference resolves to no source,
            // the result is null and later inputs are not tried.
            return ElementNamed(ElementAttribute(input, "source"), "source");
        }
    }
    return nullptr;
}

// Splits at runs of white space, so " a  b" gives "a" and "b", and blank text gives an empty list.
// The words are views into the text and are valid only as long as it is.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    constexpr std::string_view kWhiteSpace = " \t\r\n";
    size_t at = text.find_first_not_of(kWhiteSpace);
    while (at != std::string_view::npos)
    {
        const size_t end = text.find_first_of(kWhiteSpace, at);
        words.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(kWhiteSpace, end);
    }
    return words;
}

// The position source of a geometry: the source its `vertices` element names for POSITION, or null.
ELEMENT PositionSource(ELEMENT geometry)
{
    for (ELEMENT input : ChildElements(ChildElement(ChildElement(geometry, "mesh"), "vertices")))
    {
        if (ElementIs(input, "input") && ElementAttribute(input, "semantic") == "POSITION")
        {
            return ElementNamed(ElementAttribute(input, "source"), "source");
        }
    }
    return nullptr;
}

std::string GeometryLabel(ELEMENT geometry)
{
    return "geometry \"" + std::string(ElementAttribute(geometry, "id")) + "\"";
}

} // namespace

ELEMENT MorphOf(ELEMENT instanceController)
{
    return ChildElement(ResolveUrl(instanceController), "morph");
}

MORPH ReadMorph(ELEMENT morph)
{
    MORPH read;
    read.base = ElementNamed(ElementAttribute(morph, "source"), "geometry");
    // Any other method, or none, means the targets hold complete shapes rather than offsets from
    // the base.
    read.relative = ElementAttribute(morph, "method") == "RELATIVE";
    ELEMENT ids = TargetsSource(morph, "MORPH_TARGET");
    ELEMENT idList = ChildElement(ids, "IDREF_array");
    // Name_array is consulted only when there is no IDREF_array element; an empty IDREF_array
    // still wins.
    const std::vector<std::string_view> names = Words(ElementText(idList ? idList : ChildElement(ids, "Name_array")));
    NUMBER_STREAM weights(ElementText(ChildElement(TargetsSource(morph, "MORPH_WEIGHT"), "float_array")));
    // Names and weights pair up by position. A name that resolves to no geometry still takes its
    // weight and its place in the list, so the targets after it keep their own weights.
    for (std::string_view name : names)
    {
        MORPH_TARGET target;
        target.geometry = ElementNamed(name, "geometry");
        weights.ReadFloat(target.weight);
        read.targets.push_back(target);
    }
    return read;
}

bool ImportsMorph(ELEMENT node)
{
    return g_ImportOptions.extended && MorphOf(ChildElement(node, "instance_controller")) != nullptr;
}

void ImportMorphNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    ELEMENT instance = ChildElement(node, "instance_controller");
    const MORPH morph = ReadMorph(MorphOf(instance));
    // Read before the base is checked, so the node has its matrix even when the morph is skipped.
    ReadNodeTransform(node, topLevel, &model->nodeMatrix);
    if (!morph.base)
    {
        ReportSkipped("morph controller " + std::string(ElementAttribute(instance, "url")),
                      "its source names no geometry");
        return;
    }
    model->mesh = new MESH;
    model->mesh->skinned = false;
    // The base mesh has to be filled first, because blending moves its vertices in place.
    ImportMesh(morph.base, model->mesh, instance);
    BlendMorphTargets(morph, model->mesh);
}

// Adds weight times offset to each vertex position, and returns how many targets were applied.
// With base x = 1, target x = 3 and weight 0.5, a target holding a complete shape adds 0.5 * (3 -
// 1) and gives 2; a relative one adds 0.5 * 3 and gives 2.5.
int BlendMorphTargets(const MORPH& morph, MESH* mesh)
{
    MESH_SOURCES sources;
    const int base = sources.Find(PositionSource(morph.base), kPositionField);
    // A base without readable positions counts as 0 entries, which makes the check below reject
    // each weighted target before sources[base] is used with -1.
    const long long entries = base < 0 ? 0 : sources[base].entries;
    VERTEX* vertices = mesh->vertices.Vertices();
    const int count = mesh->vertices.count;
    int blended = 0;
    for (const MORPH_TARGET& target : morph.targets)
    {
        if (target.weight == 0.0f)
        {
            continue;
        }
        const int index = sources.Find(PositionSource(target.geometry), kPositionField);
        // The same entry number is looked up in both sources, so their entry counts must be equal.
        if (index < 0 || entries == 0 || sources[index].entries != entries)
        {
            ReportSkipped("morph target " + GeometryLabel(target.geometry) + " of " + GeometryLabel(morph.base),
                          "its positions do not match the base geometry's one for one");
            continue;
        }
        // Find can grow the list and move its elements, so this reference is taken after the call,
        // and the loop below must not call Find.
        const SOURCE_VALUES& shape = sources[index];
        for (int i = 0; i < count; ++i)
        {
            // Vertices that share a position entry get the same offset and stay together. Without
            // a map, vertex i is entry i.
            const long long entry = mesh->vertexPositions.empty() ? i : mesh->vertexPositions[size_t(i)];
            // Each target moves away from the base as written, whatever earlier targets did.
            float p[3] = {0.0f, 0.0f, 0.0f};
            // ReadEntry leaves components beyond a source's stride untouched, so they count as 0.
            float b[3] = {0.0f, 0.0f, 0.0f};
            if (!ReadEntry(shape, entry, 3, p) || !ReadEntry(sources[base], entry, 3, b))
            {
                continue;
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                const float offset = morph.relative ? p[axis] : p[axis] - b[axis];
                vertices[i].position[axis] += target.weight * offset;
            }
        }
        // The target counts even if some vertices had no entry and were left where they were.
        ++blended;
    }
    return blended;
}
