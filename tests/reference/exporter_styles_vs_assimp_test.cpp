// The documents of tests/data/exporters/, written the way common exporters write them, imported twice: by the
// engine's extended import and by Assimp (an independent importer, with its own triangulation). Per document
// both must build the same number of triangles over the same world-space box (the engine turns Z-up and X-up
// documents to Y-up, and so does Assimp) and the same world-space surface area, which a wrong triangulation of
// a concave outline changes; both must place the same kinds of lights and make as many cameras. Built only where
// Assimp is installed.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

// What an importer built from one document, in world space (Y up).
struct FIGURES
{
    int triangles = 0;
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    double area = 0.0;           // sum of the triangles' areas
    std::vector<int> lightTypes; // 1 point, 2 spot, 3 directional, sorted; ambient light is not a light here
    int cameras = 0;

    void AddTriangle(const double (&corner)[3][3])
    {
        ++triangles;
        for (const auto& p : corner)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
        const double u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1], corner[1][2] - corner[0][2]};
        const double v[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1], corner[2][2] - corner[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
};

std::ostream& operator<<(std::ostream& out, const FIGURES& figures)
{
    out << figures.triangles << " triangles, box (" << figures.low[0] << ' ' << figures.low[1] << ' ' << figures.low[2]
        << ") .. (" << figures.high[0] << ' ' << figures.high[1] << ' ' << figures.high[2] << "), area " << figures.area
        << ", lights";
    for (int type : figures.lightTypes)
    {
        out << ' ' << type;
    }
    return out << ", cameras " << figures.cameras;
}

void GatherAssimpNode(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, FIGURES* figures)
{
    const aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned m = 0; m < node->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
            {
                continue; // points and lines
            }
            double corner[3][3];
            for (int k = 0; k < 3; ++k)
            {
                const aiVector3D p = world * mesh->mVertices[face.mIndices[k]];
                corner[k][0] = p.x;
                corner[k][1] = p.y;
                corner[k][2] = p.z;
            }
            figures->AddTriangle(corner);
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
    {
        GatherAssimpNode(scene, node->mChildren[c], world, figures);
    }
}

FIGURES AssimpFigures(const std::string& path)
{
    FIGURES figures;
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene)
    {
        ADD_FAILURE() << "Assimp refuses " << path << ": " << aiGetErrorString();
        return figures;
    }
    GatherAssimpNode(scene, scene->mRootNode, aiMatrix4x4(), &figures);
    for (unsigned l = 0; l < scene->mNumLights; ++l)
    {
        switch (scene->mLights[l]->mType)
        {
        case aiLightSource_POINT:
            figures.lightTypes.push_back(kLightTypePoint);
            break;
        case aiLightSource_SPOT:
            figures.lightTypes.push_back(kLightTypeSpot);
            break;
        case aiLightSource_DIRECTIONAL:
            figures.lightTypes.push_back(kLightTypeDirectional);
            break;
        default:
            break;
        }
    }
    std::sort(figures.lightTypes.begin(), figures.lightTypes.end());
    figures.cameras = int(scene->mNumCameras);
    aiReleaseImport(scene);
    return figures;
}

// Every triangle of every loaded mesh, its corners through the model's world matrix.
class TRIANGLE_VISITOR : public MODEL_VISITOR
{
public:
    FIGURES figures;

    bool Enter(MODEL3D* model) override
    {
        if (!model->mesh)
        {
            return true;
        }
        const VERTEX* vertices = model->mesh->vertices.Vertices();
        const int vertexCount = model->mesh->vertices.count;
        for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
        {
            const uint16_t* indices = part->indices.Indices();
            for (int i = 0; i + 2 < part->indices.count; i += 3)
            {
                double corner[3][3];
                for (int k = 0; k < 3; ++k)
                {
                    const int index = indices[i + k];
                    EXPECT_LT(index, vertexCount) << (model->name ? model->name : "");
                    if (index >= vertexCount)
                    {
                        return false;
                    }
                    const VECTOR4 local = {vertices[index].position[0], vertices[index].position[1],
                                           vertices[index].position[2], 1.0f};
                    VECTOR4 world;
                    TransformVector4(&world, g_ModelMatrixStack->top, &local);
                    corner[k][0] = world.x;
                    corner[k][1] = world.y;
                    corner[k][2] = world.z;
                }
                figures.AddTriangle(corner);
            }
        }
        return true;
    }
};

FIGURES EngineFigures(const std::string& path)
{
    EnsureRenderEngine();
    g_ImportOptions.extended = true;
    SCENE scene;
    MODEL3D* root = LoadDocumentIntoScene(&scene, path);
    g_ImportOptions.extended = false;
    TRIANGLE_VISITOR visitor;
    if (!root)
    {
        ADD_FAILURE() << "the engine refuses " << path << ": " << ImportFailureReason();
        return visitor.figures;
    }
    // No tick: skinned meshes are measured as imported, in their bind shape.
    g_ModelMatrixStack->LoadTop(scene.rootMatrix);
    WalkModels(root, &visitor);
    for (const LIGHT* light = scene.lights.first; light; light = NextInList(light))
    {
        visitor.figures.lightTypes.push_back(light->type);
    }
    std::sort(visitor.figures.lightTypes.begin(), visitor.figures.lightTypes.end());
    visitor.figures.cameras = scene.cameras.count;
    return visitor.figures;
}

// One document, and the surface area its shapes have where Assimp's differs from the document (0: Assimp's).
struct DOCUMENT
{
    const char* file;
    double area;
};

void PrintTo(const DOCUMENT& document, std::ostream* out)
{
    *out << document.file;
}

class ExporterStyle : public ::testing::TestWithParam<DOCUMENT>
{
};

TEST_P(ExporterStyle, ExtendedImportBuildsWhatAssimpBuilds)
{
    const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/" + GetParam().file;
    const FIGURES reference = AssimpFigures(path);
    const FIGURES engine = EngineFigures(path);
    ASSERT_GT(reference.triangles, 0) << "Assimp builds nothing from " << path;
    SCOPED_TRACE(::testing::Message() << "\nAssimp: " << reference << "\nengine: " << engine);
    EXPECT_EQ(engine.triangles, reference.triangles);
    // Coordinates pass through single-precision matrices in both importers; the documents span a few units.
    constexpr double kTolerance = 1e-3;
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(engine.low[axis], reference.low[axis], kTolerance) << "axis " << axis;
        EXPECT_NEAR(engine.high[axis], reference.high[axis], kTolerance) << "axis " << axis;
    }
    const double area = GetParam().area > 0.0 ? GetParam().area : reference.area;
    EXPECT_NEAR(engine.area, area, 1e-4 * area + 1e-3);
    EXPECT_EQ(engine.lightTypes, reference.lightTypes);
    EXPECT_EQ(engine.cameras, reference.cameras);
}

// morph_base.dae is not compared: Assimp 5.2 keeps the '#' of a morph's source as the geometry's id, finds no
// geometry and builds nothing from the morph controller.
// Assimp 5.2 turns a trifans element into as many triangles as the fans hold, over the same corners, but pivots
// them about each fan's second vertex instead of its first: the count and box agree, the area does not. The
// area of trifans.dae is that of its disc and cone as the generator writes them (tools/gen_exporter_styles.py
// prints it).
INSTANTIATE_TEST_SUITE_P(Documents, ExporterStyle,
                         ::testing::Values(DOCUMENT{"cube_multi_offset.dae", 0}, DOCUMENT{"cube_no_normals.dae", 0},
                                           DOCUMENT{"duck_polylist.dae", 0}, DOCUMENT{"concave_polygons.dae", 0},
                                           DOCUMENT{"tristrips.dae", 0}, DOCUMENT{"trifans.dae", 9.522012},
                                           DOCUMENT{"instance_nodes.dae", 0}, DOCUMENT{"x_up.dae", 0},
                                           DOCUMENT{"two_uv_sets.dae", 0}, DOCUMENT{"skinned_polylist.dae", 0},
                                           DOCUMENT{"lights.dae", 0}, DOCUMENT{"textured_plane.dae", 0},
                                           DOCUMENT{"textured_tga.dae", 0}, DOCUMENT{"decimal_comma.dae", 0},
                                           DOCUMENT{"standing_outline.dae", 0}, DOCUMENT{"rotated_nodes.dae", 0},
                                           DOCUMENT{"material_colours.dae", 0}, DOCUMENT{"diffuse_and_bump.dae", 0},
                                           DOCUMENT{"texcoord_set1.dae", 0}, DOCUMENT{"jpeg_texture.dae", 0},
                                           DOCUMENT{"empty_material_group.dae", 0}, DOCUMENT{"camera_view.dae", 0}),
                         [](const ::testing::TestParamInfo<DOCUMENT>& info)
                         {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
