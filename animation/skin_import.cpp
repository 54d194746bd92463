// Skin controllers of a COLLADA document: skinned mesh, armature, inverse bind matrices and vertex influences.
#include "animation/skin_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation/armature.h"
#include "animation/skin_import_extended.h"
#include "import/document.h"
#include "import/element.h"
#include "import/geometry.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/transforms.h"
#include "render/vertex.h"
#include "scene/model.h"

namespace
{
// One (joint number, weight) pair of a vertex, as listed in the skin's `v` stream.
struct INFLUENCE
{
    int joint;
    float weight;
    bool used;
};

// An id reference such as "#Bone1" without its first character; empty stays empty.
std::string_view WithoutFirstCharacter(std::string_view text)
{
    return text.empty() ? text : text.substr(1);
}

// The skin element of the controller an instance_controller refers to, or null.
ELEMENT SkinOf(ELEMENT instanceController)
{
    return ChildElement(ResolveUrl(instanceController), "skin");
}

// The `name` of the first param (breadth-first) of a skin source: "JOINT", "TRANSFORM", "WEIGHT" or other.
std::string_view SourceParamName(ELEMENT source)
{
    return ElementAttribute(DescendantElement(source, "param"), "name");
}

std::vector<std::string_view> Tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (true)
    {
        at = text.find_first_not_of(" \t\n\r\v\f", at);
        if (at == std::string_view::npos)
        {
            return tokens;
        }
        const size_t end = std::min(text.find_first_of(" \t\n\r\v\f", at), text.size());
        tokens.push_back(text.substr(at, end - at));
        at = end;
    }
}

// The joint numbers of the armature being built: each name of the recorded Name_array (within the joint table)
// with its position, the first position for a repeated name. Built once per armature, so numbering the joints
// of a skeleton stays linear in its size.
std::unordered_map<std::string_view, int> g_JointNumbers;
// The skeleton nodes already made joints of the armature being built: a node named again (by a second skeleton
// element, or inside a tree already built) is not built twice.
std::unordered_set<ELEMENT> g_BuiltJointNodes;

void RecordJointNames(ELEMENT names, int jointCount)
{
    g_JointNumbers.clear();
    g_BuiltJointNodes.clear();
    const std::vector<std::string_view> listed = Tokens(ElementText(names));
    for (int i = 0; i < jointCount && size_t(i) < listed.size(); ++i)
    {
        g_JointNumbers.emplace(listed[size_t(i)], i);
    }
}

// Position of sid among the recorded joint names, or -1.
int JointNumberOf(std::string_view sid)
{
    auto found = g_JointNumbers.find(sid);
    return found == g_JointNumbers.end() ? -1 : found->second;
}

// The armature of a skin's joint names: as many joints as the Name_array's count says, but never more than the
// names its text holds, so a document cannot make the table larger than what it lists.
ARMATURE* CreateArmature(ELEMENT names, ELEMENT skin)
{
    int jointCount = ReadIntAttribute(names, "count");
    const int listed = int(Tokens(ElementText(names)).size());
    if (jointCount > listed)
    {
        jointCount = listed;
    }
    ARMATURE* armature = new ARMATURE(jointCount);
    if (ELEMENT bindShape = ChildElement(skin, "bind_shape_matrix"))
    {
        ReadNodeMatrix(bindShape, false, &armature->bindShapeMatrix);
    }
    return armature;
}

// Reads one matrix per joint number. A joint number without a joint is reported and its 16 numbers skipped,
// so the matrices of the following joints stay aligned.
void ReadInverseBindMatrices(ELEMENT source, ARMATURE* armature)
{
    NUMBER_STREAM numbers(ElementText(DescendantElement(source, "float_array")));
    for (int j = 0; j < armature->jointCount; ++j)
    {
        ARMATURE_JOINT* joint = armature->GetJoint(j);
        if (!joint)
        {
            printf("\nGetJoint(%d) va a fallar: array_total_joints[cual] == NULL", j);
            printf("\nNum total de joints: %d", armature->jointCount);
            float skipped = 0.0f;
            for (int k = 0; k < 16; ++k)
            {
                numbers.ReadFloat(skipped);
            }
            continue;
        }
        ParseMatrixText(numbers, false, &joint->inverseBindMatrix);
        UpdateInverseBindNormal(joint);
    }
}

// The weights of a WEIGHT source: its float_array's count, bounded by the numbers present.
std::vector<float> ReadWeights(ELEMENT source)
{
    ELEMENT array = DescendantElement(source, "float_array");
    NUMBER_STREAM numbers(ElementText(array));
    long long count = ReadIntAttribute(array, "count");
    const long long present = (long long)numbers.CountTokens();
    if (count > present)
    {
        count = present;
    }
    std::vector<float> weights;
    float weight = 0.0f;
    for (long long i = 0; i < count && numbers.ReadFloat(weight); ++i)
    {
        weights.push_back(weight);
    }
    return weights;
}

// True when an influence can be applied at run time: a joint of the table, or -1 (the bind-shape position).
bool UsableJoint(const ARMATURE* armature, int joint)
{
    return joint == -1 || (armature && armature->GetJoint(joint) != nullptr);
}

// Reads the next vertex's influences from the two streams, keeping only usable ones. Reading ends at the
// vertex's count or where a stream runs out.
void ReadInfluences(NUMBER_STREAM& vcount, NUMBER_STREAM& v, const std::vector<float>& weights,
                    const ARMATURE* armature, std::vector<INFLUENCE>* influences)
{
    influences->clear();
    int count = 0;
    vcount.ReadInt(count);
    for (int i = 0; i < count; ++i)
    {
        int joint = 0;
        int weightIndex = 0;
        if (!v.ReadInt(joint) || !v.ReadInt(weightIndex))
        {
            return;
        }
        if (weightIndex < 0 || size_t(weightIndex) >= weights.size() || !UsableJoint(armature, joint))
        {
            continue;
        }
        influences->push_back({joint, weights[size_t(weightIndex)], false});
    }
}

// Slots 0..3 of the vertex: the strongest influences first (the first of equal weights wins), the rest zero.
void WriteInfluences(std::vector<INFLUENCE>* influences, VERTEX* vertex)
{
    const int keep = influences->size() < 4 ? int(influences->size()) : 4;
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        vertex->jointIndices[k] = 0.0f;
        vertex->jointWeights[k] = 0.0f;
    }
    for (int k = 0; k < keep; ++k)
    {
        INFLUENCE* strongest = nullptr;
        float greatest = -1.0f;
        for (INFLUENCE& influence : *influences)
        {
            if (!influence.used && influence.weight > greatest)
            {
                strongest = &influence;
                greatest = influence.weight;
            }
        }
        // Only weights of -1 or less (or not numbers) are left: the slot stays empty.
        if (!strongest)
        {
            break;
        }
        strongest->used = true;
        vertex->jointIndices[k] = float(strongest->joint);
        vertex->jointWeights[k] = strongest->weight;
        sum += strongest->weight;
    }
    if (sum == 0.0f)
    {
        vertex->jointIndices[0] = 0.0f;
        vertex->jointWeights[0] = 1.0f;
    }
}
} // namespace

void ImportControllerNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    if (g_ImportOptions.extended)
    {
        ImportControllerNodeExtended(model, topLevel, node);
        return;
    }
    SetIdentity(&model->nodeMatrix);
    if (topLevel)
    {
        Rotate(&model->nodeMatrix, 90.0f, 1.0f, 0.0f, 0.0f);
    }
    ELEMENT instanceController = ChildElement(node, "instance_controller");
    if (!instanceController)
    {
        return;
    }
    MESH* mesh = new MESH;
    mesh->skinned = true;
    model->mesh = mesh;
    ELEMENT skin = SkinOf(instanceController);
    if (!skin)
    {
        return;
    }
    const std::string_view geometryId = WithoutFirstCharacter(ElementAttribute(skin, "source"));
    ELEMENT geometry = nullptr;
    for (ELEMENT candidate : ChildElements(g_ImportContext.libraryGeometries))
    {
        if (ElementAttribute(candidate, "id") == geometryId)
        {
            geometry = candidate;
            break;
        }
    }
    if (!geometry)
    {
        return;
    }
    ImportMesh(geometry, mesh, instanceController);
    ImportSkin(instanceController, model);
    const int32_t count = mesh->vertices.count;
    if (count > 0 && mesh->bindPoseVertices.Resize(count, 0))
    {
        memcpy(mesh->bindPoseVertices.data, mesh->vertices.data, size_t(count) * sizeof(VERTEX));
    }
}

void ImportSkin(ELEMENT instanceController, MODEL3D* model)
{
    bool hasSkeleton = false;
    for (ELEMENT child : ChildElements(instanceController))
    {
        if (ElementIs(child, "skeleton"))
        {
            hasSkeleton = true;
            ImportSkeleton(child, model, instanceController);
        }
    }
    if (hasSkeleton)
    {
        ImportSkinWeights(instanceController, model);
    }
}

void ImportSkeleton(ELEMENT skeleton, MODEL3D* model, ELEMENT instanceController)
{
    const std::string_view rootId = WithoutFirstCharacter(ElementText(skeleton));
    ELEMENT rootNode = FindElementById(g_ImportContext.visualScene, rootId);
    if (!rootNode)
    {
        return;
    }
    ELEMENT skin = SkinOf(instanceController);
    if (!skin)
    {
        return;
    }
    for (ELEMENT source : ChildElements(skin))
    {
        if (!ElementIs(source, "source") || SourceParamName(source) != "JOINT")
        {
            continue;
        }
        if (!model->armature)
        {
            ELEMENT names = ChildElement(source, "Name_array");
            g_ImportContext.jointNameArray = names;
            model->armature = CreateArmature(names, skin);
            RecordJointNames(names, model->armature->jointCount);
        }
        if (g_BuiltJointNodes.count(rootNode))
        {
            continue;
        }
        ARMATURE_ROOT* root = new ARMATURE_ROOT;
        AppendToList(&model->armature->roots, root);
        BuildJoint(model->armature, root, nullptr, rootNode);
    }
}

void BuildJoint(ARMATURE* armature, ARMATURE_ROOT* root, ARMATURE_JOINT* parent, ELEMENT node, int depth)
{
    ARMATURE_JOINT* joint = new ARMATURE_JOINT;
    if (parent)
    {
        AddChildJoint(parent, joint);
    }
    else
    {
        AddRootJoint(root, joint);
    }
    g_BuiltJointNodes.insert(node);
    joint->name = ElementAttribute(node, "id");
    const int index = JointNumberOf(ElementAttribute(node, "sid"));
    if (index == -1)
    {
        return;
    }
    joint->index = index;
    armature->array_total_joints[index] = joint;
    ReadNodeTransform(node, false, &joint->bindMatrix);
    if (depth + 1 >= kMaxJointDepth)
    {
        return;
    }
    for (ELEMENT child : ChildElements(node))
    {
        if (ElementAttribute(child, "type") == "JOINT" && !g_BuiltJointNodes.count(child))
        {
            BuildJoint(armature, root, joint, child, depth + 1);
        }
    }
}

void ImportSkinWeights(ELEMENT instanceController, MODEL3D* model)
{
    ELEMENT skin = SkinOf(instanceController);
    if (!skin)
    {
        return;
    }
    ARMATURE* armature = model->armature;
    std::vector<float> weights;
    for (ELEMENT source : ChildElements(skin))
    {
        if (!ElementIs(source, "source"))
        {
            continue;
        }
        const std::string_view kind = SourceParamName(source);
        if (kind == "TRANSFORM" && armature)
        {
            ReadInverseBindMatrices(source, armature);
        }
        else if (kind == "WEIGHT")
        {
            weights = ReadWeights(source);
        }
    }
    ELEMENT vertexWeights = ChildElement(skin, "vertex_weights");
    if (!vertexWeights || !model->mesh)
    {
        return;
    }
    NUMBER_STREAM vcount(ElementText(ChildElement(vertexWeights, "vcount")));
    NUMBER_STREAM v(ElementText(ChildElement(vertexWeights, "v")));
    VERTEX* vertices = model->mesh->vertices.Vertices();
    std::vector<INFLUENCE> influences;
    const std::vector<int32_t>& positions = model->mesh->vertexPositions;
    if (positions.empty())
    {
        for (int32_t i = 0; i < model->mesh->vertices.count; ++i)
        {
            ReadInfluences(vcount, v, weights, armature, &influences);
            WriteInfluences(&influences, &vertices[i]);
        }
        return;
    }
    // A de-indexed mesh: the influences are listed per position, and every vertex made from a position takes them.
    std::vector<VERTEX> byPosition(size_t(*std::max_element(positions.begin(), positions.end())) + 1);
    for (VERTEX& position : byPosition)
    {
        ReadInfluences(vcount, v, weights, armature, &influences);
        WriteInfluences(&influences, &position);
    }
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const VERTEX& from = byPosition[size_t(positions[i])];
        std::memcpy(vertices[i].jointIndices, from.jointIndices, sizeof(from.jointIndices));
        std::memcpy(vertices[i].jointWeights, from.jointWeights, sizeof(from.jointWeights));
    }
}
