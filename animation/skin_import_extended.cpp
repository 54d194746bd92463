// Skin controllers of the extended import (see skin_import_extended.h).
#include "animation/skin_import_extended.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "animation/armature.h"
#include "animation/node_graph.h"
#include "import/document.h"
#include "import/geometry.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/mesh_sources.h"
#include "import/transforms.h"
#include "render/vertex.h"
#include "scene/model.h"

namespace
{
// Turns a node's skin controller into a placed model with mesh, armature and vertex influences.
// The mesh is built before the armature and the armature before the weights, because ReadWeights
// needs the mesh's position list and asks the armature which joints exist. BuildArmature resolves
// names against the node graph of the current skeletal load and adds a record of the skin to that
// load. A joint's number is its place in the skin's name list, with -1 standing for the bind shape
// alone.
struct INFLUENCE
{
    int joint;
    float weight;
};

std::string_view WithoutHash(std::string_view text)
{
    return !text.empty() && text[0] == '#' ? text.substr(1) : text;
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The views point into text, so they are valid only as long as its characters are. Runs of
// separators yield no empty tokens.
std::vector<std::string_view> Tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t\n\r\v\f", at)) != std::string_view::npos)
    {
        const size_t end = std::min(text.find_first_of(" \t\n\r\v\f", at), text.size());
        tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The source an input of the given semantic names among the children of parent (`joints`, `vertex_weights`).
ELEMENT InputSource(ELEMENT parent, const char* semantic, int* offset = nullptr)
{
    for (ELEMENT input = FirstChildElement(parent); input; input = NextSiblingElement(input))
    {
        if (ElementIs(input, "input") && ElementAttribute(input, "semantic") == semantic)
        {
            // The offset is written only when a matching input is found, so the caller's default
            // survives a missing input.
            if (offset)
            {
                *offset = ReadIntAttribute(input, "offset");
            }
            return FindElementById(g_ImportContext.root, WithoutHash(ElementAttribute(input, "source")));
        }
    }
    return nullptr;
}

// The source of the skin whose first param has the name (JOINT, TRANSFORM, WEIGHT): documents that leave out the
// `joints` or `vertex_weights` inputs still name their sources this way.
ELEMENT SourceByParam(ELEMENT skin, std::string_view param)
{
    for (ELEMENT source = FirstChildElement(skin); source; source = NextSiblingElement(source))
    {
        if (ElementIs(source, "source") && ElementAttribute(DescendantElement(source, "param"), "name") == param)
        {
            return source;
        }
    }
    return nullptr;
}

// The skin of a controller; a skin whose source is a morph controller draws that morph's base geometry.
ELEMENT SkinGeometry(ELEMENT skin)
{
    ELEMENT source = FindElementById(g_ImportContext.root, WithoutHash(ElementAttribute(skin, "source")));
    // One morph is followed, not a chain: if its source is again a controller, the result is null.
    if (ElementIs(source, "controller"))
    {
        ELEMENT morph = ChildElement(source, "morph");
        source = FindElementById(g_ImportContext.root, WithoutHash(ElementAttribute(morph, "source")));
    }
    return ElementIs(source, "geometry") ? source : nullptr;
}

// The graph node a joint name resolves to: a sid below one of the skeleton roots, then a name or id below them,
// then the same anywhere in the scene; an IDREF is a node id.
int ResolveJoint(const NODE_GRAPH& graph, const std::vector<int>& roots, std::string_view name, bool idref)
{
    const char* const attributes[] = {"sid", "name", "id"};
    // The attribute loop is the outer one, so a sid below a later root beats a name below the
    // first root.
    for (const char* attribute : attributes)
    {
        if (idref && std::strcmp(attribute, "id") != 0)
        {
            continue;
        }
        for (int root : roots)
        {
            const int found = graph.FindBelow(root, attribute, name);
            if (found >= 0)
            {
                return found;
            }
        }
    }
    for (const char* attribute : attributes)
    {
        if (idref && std::strcmp(attribute, "id") != 0)
        {
            continue;
        }
        const int found = graph.FindAnywhere(attribute, name);
        if (found >= 0)
        {
            return found;
        }
    }
    return -1;
}

// The graph nodes the instance_controller's skeleton elements name, unresolved ones reported.
std::vector<int> SkeletonRoots(const NODE_GRAPH& graph, ELEMENT instanceController, const std::string& label)
{
    std::vector<int> roots;
    for (ELEMENT child = FirstChildElement(instanceController); child; child = NextSiblingElement(child))
    {
        if (!ElementIs(child, "skeleton"))
        {
            continue;
        }
        const std::string_view id = WithoutHash(ElementText(child));
        const int root = graph.FindAnywhere("id", id);
        if (root < 0)
        {
            ReportSkipped(label, "skeleton root " + Quoted(id) + " names no node of the scene");
            continue;
        }
        roots.push_back(root);
    }
    return roots;
}

// Joints of one skin that name no node and are reported by name; the rest are counted in one entry.
constexpr int kJointsNamedInReport = 16;

// Reads the joints, builds the armature of the resolved ones and records them for the animation import.
void BuildArmature(MODEL3D* model, ELEMENT skin, ELEMENT instanceController, int controllerNode,
                   const std::string& label)
{
    SKELETAL_LOAD& load = CurrentSkeletalLoad();
    const NODE_GRAPH& graph = load.graph;
    ELEMENT joints = ChildElement(skin, "joints");
    ELEMENT jointSource = InputSource(joints, "JOINT");
    if (!jointSource)
    {
        jointSource = SourceByParam(skin, "JOINT");
    }
    ELEMENT names = ChildElement(jointSource, "Name_array");
    const bool idref = !names;
    if (idref)
    {
        names = ChildElement(jointSource, "IDREF_array");
    }
    const std::vector<std::string_view> listed = Tokens(ElementText(names));
    ARMATURE* armature = new ARMATURE(int(listed.size()));
    model->armature = armature;
    if (ELEMENT bindShape = ChildElement(skin, "bind_shape_matrix"))
    {
        ReadNodeMatrix(bindShape, false, &armature->bindShapeMatrix);
    }
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature->roots, root);
    const std::vector<int> skeletons = SkeletonRoots(graph, instanceController, label);
    SKINNED_MODEL record{model, controllerNode, {}};
    const DMATRIX4 toController = DInverse(controllerNode >= 0 ? graph.nodes[size_t(controllerNode)].world : DIdentity());
    int unresolved = 0;
    for (size_t j = 0; j < listed.size(); ++j)
    {
        const int node = ResolveJoint(graph, skeletons, listed[j], idref);
        record.jointNodes.push_back(node);
        if (node < 0)
        {
            // The first few by name; a list of a million names that match nothing is not a million entries.
            if (++unresolved <= kJointsNamedInReport)
            {
                ReportSkipped(label, "joint " + Quoted(listed[j]) + " names no node" +
                                         (skeletons.empty() ? std::string() : " below its skeleton roots") +
                                         ": its influences are left out");
            }
            continue;
        }
        ARMATURE_JOINT* joint = new ARMATURE_JOINT;
        const std::string_view id = ElementAttribute(graph.nodes[size_t(node)].element, "id");
        joint->name = std::string(id.empty() ? listed[j] : id);
        joint->index = int(j);
        joint->bindMatrix = ToFloat(DMultiply(toController, graph.nodes[size_t(node)].world));
        AddRootJoint(root, joint);
        armature->array_total_joints[j] = joint;
    }
    if (unresolved > kJointsNamedInReport)
    {
        ReportSkipped(label, std::to_string(unresolved - kJointsNamedInReport) +
                                 " more joints name no node: their influences are left out");
    }
    load.skins.push_back(std::move(record));

    ELEMENT inverseBindSource = InputSource(joints, "INV_BIND_MATRIX");
    if (!inverseBindSource)
    {
        inverseBindSource = SourceByParam(skin, "TRANSFORM");
    }
    NUMBER_STREAM inverseBind(ElementText(ChildElement(inverseBindSource, "float_array")));
    for (int j = 0; j < armature->jointCount; ++j)
    {
        MATRIX4 m;
        SetIdentity(&m);
        ParseMatrixText(inverseBind, false, &m);
        if (ARMATURE_JOINT* joint = armature->GetJoint(j))
        {
            joint->inverseBindMatrix = m;
            UpdateInverseBindNormal(joint);
        }
    }
}

// The four strongest influences, strongest first (the first of equal weights wins), renormalised to sum 1; none
// at all: the bind shape alone (joint -1).
void WriteInfluences(std::vector<INFLUENCE>* influences, VERTEX* vertex)
{
    const auto stronger = [](const INFLUENCE& a, const INFLUENCE& b) { return a.weight > b.weight; };
    // Vertices have a few influences: those are put in order by insertion, which keeps equal weights in order as
    // the stable sort does, without the buffer the sort allocates for every vertex. Longer lists take the sort.
    constexpr size_t kInsertedInfluences = 16;
    if (influences->size() <= kInsertedInfluences)
    {
        for (size_t i = 1; i < influences->size(); ++i)
        {
            const INFLUENCE moved = (*influences)[i];
            size_t at = i;
            for (; at > 0 && stronger(moved, (*influences)[at - 1]); --at)
            {
                (*influences)[at] = (*influences)[at - 1];
            }
            (*influences)[at] = moved;
        }
    }
    else
    {
        std::stable_sort(influences->begin(), influences->end(), stronger);
    }
    const size_t keep = std::min<size_t>(influences->size(), 4);
    float sum = 0.0f;
    for (size_t k = 0; k < keep; ++k)
    {
        sum += (*influences)[k].weight;
    }
    for (int k = 0; k < 4; ++k)
    {
        const bool kept = size_t(k) < keep && sum > 0.0f;
        vertex->jointIndices[k] = kept ? float((*influences)[size_t(k)].joint) : 0.0f;
        vertex->jointWeights[k] = kept ? (*influences)[size_t(k)].weight / sum : 0.0f;
    }
    if (!(sum > 0.0f))
    {
        vertex->jointIndices[0] = -1.0f;
        vertex->jointWeights[0] = 1.0f;
    }
}

// Influences per position from vertex_weights, through the offsets of its JOINT and WEIGHT inputs.
void ReadWeights(ELEMENT skin, const ARMATURE* armature, MESH* mesh)
{
    ELEMENT vertexWeights = ChildElement(skin, "vertex_weights");
    int jointOffset = 0;
    int weightOffset = 1;
    InputSource(vertexWeights, "JOINT", &jointOffset);
    ELEMENT weightSource = InputSource(vertexWeights, "WEIGHT", &weightOffset);
    const std::vector<float> weights = ReadFloatArray(weightSource ? weightSource : SourceByParam(skin, "WEIGHT"));
    int stride = 0;
    bool offsetsFit = jointOffset >= 0 && jointOffset < kMaxTupleSize && weightOffset >= 0 &&
                      weightOffset < kMaxTupleSize;
    for (ELEMENT input = FirstChildElement(vertexWeights); input; input = NextSiblingElement(input))
    {
        if (ElementIs(input, "input"))
        {
            const int offset = ReadIntAttribute(input, "offset");
            offsetsFit = offsetsFit && offset >= 0 && offset < kMaxTupleSize;
            stride = offsetsFit ? std::max(stride, offset + 1) : stride;
        }
    }
    stride = std::max(stride, 2); // without inputs: joint and weight pairs
    if (!offsetsFit)
    {
        // A negative offset would pick a number before the tuple, a huge one make every tuple a huge run of
        // numbers: no influence is read, and the skin shows its bind shape.
        ReportSkipped("vertex_weights", "an input offset outside 0 to " + std::to_string(kMaxTupleSize - 1) +
                                            ": the vertices keep the bind shape");
    }
    // Both lists are read whole; a number past the end of a list (or past one that does not read) counts as 0.
    const std::vector<int> vcount =
        offsetsFit ? ReadIntList(ElementText(ChildElement(vertexWeights, "vcount"))) : std::vector<int>();
    const std::vector<int> v =
        offsetsFit ? ReadIntList(ElementText(ChildElement(vertexWeights, "v"))) : std::vector<int>();
    size_t nextCount = 0;
    size_t nextField = 0;
    const std::vector<int32_t>& positions = mesh->vertexPositions;
    const int32_t vertexCount = mesh->vertices.count;
    int32_t positionCount = vertexCount;
    if (!positions.empty())
    {
        positionCount = *std::max_element(positions.begin(), positions.end()) + 1;
    }
    std::vector<VERTEX> byPosition(size_t(std::max(positionCount, 0)));
    std::vector<INFLUENCE> influences;
    std::vector<int> fields(static_cast<size_t>(stride), 0);
    for (VERTEX& position : byPosition)
    {
        influences.clear();
        const int count = nextCount < vcount.size() ? vcount[nextCount] : 0;
        ++nextCount;
        // Influences read wholly past the end of v are all alike, and only the first four alike ones can be kept:
        // a count claiming billions of them stops there instead of filling memory with copies.
        int pastTheList = 0;
        for (int i = 0; i < count && pastTheList < 4; ++i)
        {
            pastTheList += nextField >= v.size() ? 1 : 0;
            for (int& field : fields)
            {
                field = nextField < v.size() ? v[nextField] : 0;
                ++nextField;
            }
            const int joint = fields[size_t(jointOffset % stride)];
            const int weight = fields[size_t(weightOffset % stride)];
            if (weight >= 0 && size_t(weight) < weights.size() && (joint == -1 || armature->GetJoint(joint)))
            {
                influences.push_back({joint, weights[size_t(weight)]});
            }
        }
        WriteInfluences(&influences, &position);
    }
    VERTEX* vertices = mesh->vertices.Vertices();
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        const size_t from = positions.empty() ? size_t(i) : size_t(positions[size_t(i)]);
        if (from < byPosition.size())
        {
            std::memcpy(vertices[i].jointIndices, byPosition[from].jointIndices, sizeof(vertices[i].jointIndices));
            std::memcpy(vertices[i].jointWeights, byPosition[from].jointWeights, sizeof(vertices[i].jointWeights));
        }
    }
}
} // namespace

void ImportControllerNodeExtended(MODEL3D* model, bool topLevel, ELEMENT node)
{
    // Done before the exits below, so a node without a usable skin still gets its place.
    ReadNodeTransform(node, topLevel, &model->nodeMatrix);
    // The controller lies further down: the walk makes the model of the node that holds it.
    ELEMENT instanceController = ChildElement(node, "instance_controller");
    if (!instanceController)
    {
        return;
    }
    const std::string label = "controller " + Quoted(ElementAttribute(instanceController, "url"));
    ELEMENT skin = ChildElement(ResolveUrl(instanceController), "skin");
    ELEMENT geometry = SkinGeometry(skin);
    if (!geometry)
    {
        ReportSkipped(label, skin ? "the skin's source names no geometry" : "no skin");
        return;
    }
    MESH* mesh = new MESH;
    mesh->skinned = true;
    model->mesh = mesh;
    ImportMesh(geometry, mesh, instanceController);
    const int controllerNode = CurrentSkeletalLoad().graph.IndexOf(node);
    BuildArmature(model, skin, instanceController, controllerNode, label);
    ReadWeights(skin, model->armature, mesh);
    const int32_t count = mesh->vertices.count;
    // Copied after ReadWeights so that the bind pose carries the joint indices and weights as well
    // as the undeformed positions. When the resize fails, the copy is skipped.
    if (count > 0 && mesh->bindPoseVertices.Resize(count, 0))
    {
        std::memcpy(mesh->bindPoseVertices.data, mesh->vertices.data, size_t(count) * sizeof(VERTEX));
    }
    // One loop over the first root's chain reaches every joint, as BuildArmature makes one root
    // and adds each joint directly to it. Without a parent, a joint's bind matrix is already its
    // world matrix.
    for (ARMATURE_JOINT* joint = model->armature->roots.first->firstJoint; joint; joint = joint->nextSibling)
    {
        joint->worldMatrix = joint->bindMatrix;
    }
    // Comes last, since it needs the bind-pose copy and the joints' world matrices.
    SkinVertices(model);
}
