// The skinned, animated documents of tests/data/exporters/ (written as Blender, 3ds Max/OpenCOLLADA and Maya write
// them) posed at several times by the engine's extended import and by Assimp, an independent importer: Assimp's
// node animation evaluated at the time (its position, rotation and scaling keys interpolated), each bone's node
// matrix through the hierarchy times the bone's offset matrix, blended by the bone weights. Every vertex Assimp
// builds must find an engine vertex made from the same written position, posed where Assimp poses it. Built only
// where Assimp is installed.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "import/import_report.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

// One vertex: where the document writes it (before any skinning) and where it is posed, in world space (Y up).
struct POSED_VERTEX
{
    double written[3];
    double posed[3];
};

// The node's local matrix at time t: its animation channel's keys interpolated, else its own transformation.
aiMatrix4x4 AnimatedLocal(const aiScene* scene, const aiNode* node, double t)
{
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* animation = scene->mAnimations[a];
        const double ticks = t * (animation->mTicksPerSecond > 0.0 ? animation->mTicksPerSecond : 1.0);
        for (unsigned c = 0; c < animation->mNumChannels; ++c)
        {
            const aiNodeAnim* channel = animation->mChannels[c];
            if (channel->mNodeName != node->mName)
            {
                continue;
            }
            auto find = [ticks](auto* keys, unsigned count, double* f) -> unsigned
            {
                unsigned k = 0;
                while (k + 1 < count && keys[k + 1].mTime <= ticks)
                {
                    ++k;
                }
                *f = 0.0;
                if (k + 1 < count && ticks > keys[k].mTime)
                {
                    *f = (ticks - keys[k].mTime) / (keys[k + 1].mTime - keys[k].mTime);
                }
                return k;
            };
            double f = 0.0;
            unsigned k = find(channel->mPositionKeys, channel->mNumPositionKeys, &f);
            aiVector3D position = channel->mPositionKeys[k].mValue;
            if (f > 0.0)
            {
                position += (channel->mPositionKeys[k + 1].mValue - position) * ai_real(f);
            }
            k = find(channel->mRotationKeys, channel->mNumRotationKeys, &f);
            aiQuaternion rotation = channel->mRotationKeys[k].mValue;
            if (f > 0.0)
            {
                aiQuaternion::Interpolate(rotation, channel->mRotationKeys[k].mValue,
                                          channel->mRotationKeys[k + 1].mValue, ai_real(f));
            }
            k = find(channel->mScalingKeys, channel->mNumScalingKeys, &f);
            aiVector3D scaling = channel->mScalingKeys[k].mValue;
            if (f > 0.0)
            {
                scaling += (channel->mScalingKeys[k + 1].mValue - scaling) * ai_real(f);
            }
            return aiMatrix4x4(scaling, rotation.Normalize(), position);
        }
    }
    return node->mTransformation;
}

aiMatrix4x4 AnimatedGlobal(const aiScene* scene, const aiNode* node, double t)
{
    aiMatrix4x4 global = AnimatedLocal(scene, node, t);
    for (const aiNode* up = node->mParent; up; up = up->mParent)
    {
        global = AnimatedLocal(scene, up, t) * global;
    }
    return global;
}

std::vector<POSED_VERTEX> AssimpPosed(const std::string& path, double t)
{
    std::vector<POSED_VERTEX> posed;
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene)
    {
        ADD_FAILURE() << "Assimp refuses " << path << ": " << aiGetErrorString();
        return posed;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        std::vector<aiVector3D> sum(mesh->mNumVertices, aiVector3D(0, 0, 0));
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            const aiBone* bone = mesh->mBones[b];
            const aiNode* node = scene->mRootNode->FindNode(bone->mName);
            EXPECT_NE(node, nullptr) << "bone " << bone->mName.C_Str();
            if (!node)
            {
                continue;
            }
            const aiMatrix4x4 skinning = AnimatedGlobal(scene, node, t) * bone->mOffsetMatrix;
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
            {
                const aiVertexWeight& weight = bone->mWeights[w];
                sum[weight.mVertexId] += (skinning * mesh->mVertices[weight.mVertexId]) * weight.mWeight;
            }
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        {
            const aiVector3D& written = mesh->mVertices[v];
            posed.push_back({{written.x, written.y, written.z}, {sum[v].x, sum[v].y, sum[v].z}});
        }
    }
    aiReleaseImport(scene);
    return posed;
}

// Every skinned vertex of the tree, posed through its model's world matrix.
void GatherEngine(const MODEL3D* model, const MATRIX4& parentWorld, std::vector<POSED_VERTEX>* posed)
{
    MATRIX4 world;
    Multiply(&world, &parentWorld, &model->nodeMatrix);
    if (model->mesh && model->mesh->skinned)
    {
        const VERTEX* vertices = model->mesh->vertices.Vertices();
        const VERTEX* written = model->mesh->bindPoseVertices.Vertices();
        for (int i = 0; i < model->mesh->vertices.count && i < model->mesh->bindPoseVertices.count; ++i)
        {
            POSED_VERTEX vertex;
            for (int axis = 0; axis < 3; ++axis)
            {
                vertex.written[axis] = written[i].position[axis];
                const float* p = vertices[i].position;
                vertex.posed[axis] = double(world[axis]) * p[0] + double(world[4 + axis]) * p[1] +
                                     double(world[8 + axis]) * p[2] + double(world[12 + axis]);
            }
            posed->push_back(vertex);
        }
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        GatherEngine(child, world, posed);
    }
}

// Poses every animated model of the tree at t seconds.
void PoseAt(MODEL3D* model, double t)
{
    if (model->animation && model->armature)
    {
        SetAnimationTime(model->animation, t);
        model->posedFrame = NotPosedMarker();
        PoseArmature(model);
    }
    for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        PoseAt(child, t);
    }
}

std::vector<POSED_VERTEX> EnginePosed(const std::string& path, double t)
{
    EnsureRenderEngine();
    g_ImportOptions.extended = true;
    SCENE scene;
    MODEL3D* root = LoadDocumentIntoScene(&scene, path);
    g_ImportOptions.extended = false;
    std::vector<POSED_VERTEX> posed;
    if (!root)
    {
        ADD_FAILURE() << "the engine refuses " << path << ": " << ImportFailureReason();
        return posed;
    }
    EXPECT_TRUE(g_ImportReport.skipped.empty()) << g_ImportReport.skipped.front().what << ": "
                                                << g_ImportReport.skipped.front().reason;
    PoseAt(root, t);
    MATRIX4 identity;
    SetIdentity(&identity);
    GatherEngine(root, identity, &posed);
    return posed;
}

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct POSED_CASE
{
    const char* file;
    double seconds; // multiples of 1/60: the engine samples its frames 60 times a second
};

void PrintTo(const POSED_CASE& c, std::ostream* out)
{
    *out << c.file << " at " << c.seconds << " s";
}

class SkinnedPose : public ::testing::TestWithParam<POSED_CASE>
{
};

TEST_P(SkinnedPose, EnginePosesEveryVertexWhereAssimpDoes)
{
    const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/" + GetParam().file;
    const double t = GetParam().seconds;
    const std::vector<POSED_VERTEX> reference = AssimpPosed(path, t);
    const std::vector<POSED_VERTEX> engine = EnginePosed(path, t);
    ASSERT_FALSE(reference.empty());
    // Coordinates are written with six significant digits and pass through float matrices in both importers.
    constexpr double kWritten = 1e-4;
    constexpr double kPosed = 2e-3;
    int worst = -1;
    double worstDistance = 0.0;
    for (size_t r = 0; r < reference.size(); ++r)
    {
        bool found = false;
        for (const POSED_VERTEX& candidate : engine)
        {
            if (Distance(candidate.written, reference[r].written) > kWritten)
            {
                continue;
            }
            found = true;
            const double distance = Distance(candidate.posed, reference[r].posed);
            if (distance > worstDistance)
            {
                worstDistance = distance;
                worst = int(r);
            }
        }
        ASSERT_TRUE(found) << "no engine vertex is made from the written position (" << reference[r].written[0]
                           << ", " << reference[r].written[1] << ", " << reference[r].written[2] << ")";
    }
    EXPECT_LT(worstDistance, kPosed) << "worst vertex, written at (" << reference[size_t(worst)].written[0] << ", "
                                     << reference[size_t(worst)].written[1] << ", "
                                     << reference[size_t(worst)].written[2] << "): Assimp poses it at ("
                                     << reference[size_t(worst)].posed[0] << ", " << reference[size_t(worst)].posed[1]
                                     << ", " << reference[size_t(worst)].posed[2] << ")";
}

// t = 0 and the second key, and between keys (a quarter, a third and three quarters of the cycle).
INSTANTIATE_TEST_SUITE_P(Documents, SkinnedPose,
                         ::testing::Values(POSED_CASE{"blender_walk.dae", 0.0}, POSED_CASE{"blender_walk.dae", 0.25},
                                           POSED_CASE{"blender_walk.dae", 0.5}, POSED_CASE{"blender_walk.dae", 0.75},
                                           POSED_CASE{"max_walk.dae", 0.0}, POSED_CASE{"max_walk.dae", 20.0 / 60.0},
                                           POSED_CASE{"max_walk.dae", 0.5}, POSED_CASE{"max_walk.dae", 0.75},
                                           POSED_CASE{"maya_walk.dae", 0.0}, POSED_CASE{"maya_walk.dae", 0.25},
                                           POSED_CASE{"maya_walk.dae", 0.5}, POSED_CASE{"maya_walk.dae", 1.0}),
                         [](const ::testing::TestParamInfo<POSED_CASE>& info)
                         {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.')) + "_frame" +
                                    std::to_string(int(std::lround(info.param.seconds * 60.0)));
                         });

// The comparison means something only when the documents move: between the first key and mid-stride Assimp's
// own poses of every document differ by far more than the tolerance above.
TEST(SkinnedPoseReference, AssimpSeesEachDocumentMove)
{
    for (const char* file : {"blender_walk.dae", "max_walk.dae", "maya_walk.dae"})
    {
        const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/" + file;
        const std::vector<POSED_VERTEX> rest = AssimpPosed(path, 0.0);
        const std::vector<POSED_VERTEX> moved = AssimpPosed(path, 0.5);
        ASSERT_EQ(rest.size(), moved.size()) << file;
        double largest = 0.0;
        for (size_t i = 0; i < rest.size(); ++i)
        {
            largest = std::max(largest, Distance(rest[i].posed, moved[i].posed));
        }
        EXPECT_GT(largest, 0.2) << file;
    }
}

} // namespace
