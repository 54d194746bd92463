// The documents of tests/data/exporters/, written the way common exporters write them, imported twice: by the
// engine's extended import and by Assimp (an independent importer, with its own triangulation), and compared as
// a user sees them. Per document: every triangle, with its corners' world positions (the engine turns Z-up and
// X-up documents to Y-up, and so does Assimp), world normals and both texture coordinate sets, and its facing
// (the order of its corners); the total surface area, which a wrong triangulation of a concave outline changes;
// every light's kind, world position, direction and colour, and the ambient colour; every camera's placement.
// Where Assimp reads a document otherwise than the engine, the difference is bridged or excused in one place
// below (the conventions, then kOtherTriangulations), each with its reason. Built only where Assimp is installed.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

// Every compared number (coordinates, unit normals and directions, texture coordinates, colours) may differ by
// this much: both importers pass coordinates through single-precision matrices, the documents span a few units
// and write six significant digits.
constexpr double kTolerance = 1e-3;

// ---------------------------------------------------------------------------------------------------------------
// Where the two importers differ, and how the comparison bridges it.
//
// - Texture rows: Assimp keeps COLLADA's texture coordinates (v = 0 at the bottom row of the image), the engine
//   stores v' = 1 - v (its images start at the top row). Assimp's v is compared as 1 - v.
// - A corner without texture coordinates: Assimp has none, the engine stores (0, 0). A second set missing:
//   the engine's unit 1 repeats set 0, so Assimp's set 0 stands in for it.
// - Normals of a document that has none: Assimp makes none, the engine makes smooth ones (each position the
//   normalised sum of its triangles' area-weighted normals). The comparison derives those from Assimp's own
//   triangles, so a triangle the engine turns the wrong way still shows.
// - The ambient light: Assimp lists it as a light, the engine keeps it as the scene's ambient colour, which is
//   (1, 1, 1) when the document has none: compared only where the document has one.
// - Triangulation: where the two cut a primitive into other triangles (kOtherTriangulations), the triangles
//   cannot be paired. There the distinct corners are paired instead, and either the outlines the triangles
//   leave (each polygon's border in its winding, the same however a polygon is cut) or, where even those
//   differ, each triangle's facing against its corners' normals; the area is compared against the document's.

enum CUT
{
    kOtherDiagonals, // the same polygons cut along other diagonals: the outlines agree
    kOtherFans,      // other fans over the same corners: the outlines do not agree either
};

struct OTHER_TRIANGULATION
{
    const char* file;
    CUT cut;
    double area; // that of the shapes as the generator writes them (it prints it); 0: Assimp's is right
    const char* reason;
};

const OTHER_TRIANGULATION kOtherTriangulations[] = {
    {"duck_polylist.dae", kOtherDiagonals, 0,
     "the engine clips ears starting at a polygon's first corner, so a convex quad becomes (last, first, second) "
     "and (second, third, last); Assimp fans it from its first corner. The quads are flat: the same surface"},
    {"skinned_polylist.dae", kOtherDiagonals, 0, "the same: quads cut along the other diagonal"},
    {"trifans.dae", kOtherFans, 9.522012,
     "Assimp 5.2 turns a trifans element into as many triangles as the fans hold, over the same corners, but "
     "pivots them about each fan's second vertex instead of its first"},
};

// ---------------------------------------------------------------------------------------------------------------
// What a user sees, in world space (Y up), and the placements that put it there.

using VEC2 = std::array<double, 2>;
using VEC3 = std::array<double, 3>;

VEC3 Minus(const VEC3& a, const VEC3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

VEC3 Cross(const VEC3& a, const VEC3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const VEC3& a, const VEC3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

VEC3 Unit(const VEC3& v)
{
    const double length = std::sqrt(Dot(v, v));
    return length > 0.0 ? VEC3{v[0] / length, v[1] / length, v[2] / length} : VEC3{0.0, 0.0, 0.0};
}

// p -> linear p + offset; directions go through linear, normals through its inverse transpose.
struct PLACEMENT
{
    double linear[3][3];
    double offset[3];

    VEC3 Point(const VEC3& p) const
    {
        VEC3 out;
        for (int r = 0; r < 3; ++r)
        {
            out[r] = linear[r][0] * p[0] + linear[r][1] * p[1] + linear[r][2] * p[2] + offset[r];
        }
        return out;
    }
    VEC3 Direction(const VEC3& d) const
    {
        VEC3 out;
        for (int r = 0; r < 3; ++r)
        {
            out[r] = linear[r][0] * d[0] + linear[r][1] * d[1] + linear[r][2] * d[2];
        }
        return Unit(out);
    }
    // The cofactor matrix is the inverse transpose times the determinant, whose sign keeps a mirror's normals
    // pointing out.
    VEC3 Normal(const VEC3& n) const
    {
        const auto& m = linear;
        const double c[3][3] = {{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                                 m[1][0] * m[2][1] - m[1][1] * m[2][0]},
                                {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                                 m[0][1] * m[2][0] - m[0][0] * m[2][1]},
                                {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                                 m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
        const double sign = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2] < 0.0 ? -1.0 : 1.0;
        VEC3 out;
        for (int r = 0; r < 3; ++r)
        {
            out[r] = sign * (c[r][0] * n[0] + c[r][1] * n[1] + c[r][2] * n[2]);
        }
        return Unit(out);
    }
};

// The engine's matrices are column-major (translation at 12, 13, 14).
PLACEMENT PlacementOf(const MATRIX4& m)
{
    PLACEMENT p;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            p.linear[r][c] = m[c * 4 + r];
        }
        p.offset[r] = m[12 + r];
    }
    return p;
}

// Assimp's are row-major.
PLACEMENT PlacementOf(const aiMatrix4x4& m)
{
    PLACEMENT p;
    for (unsigned r = 0; r < 3; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
        {
            p.linear[r][c] = m[r][c];
        }
        p.offset[r] = m[r][3];
    }
    return p;
}

VEC3 Vec(const aiVector3D& v)
{
    return {v.x, v.y, v.z};
}

struct CORNER
{
    VEC3 position;
    VEC3 normal; // unit length
    VEC2 uv0;    // the engine's convention: v = 0 at the image's top row
    VEC2 uv1;
};

struct TRIANGLE
{
    std::array<CORNER, 3> corners; // in drawing order: counter-clockwise seen from the front

    VEC3 Facing() const
    {
        return Cross(Minus(corners[1].position, corners[0].position), Minus(corners[2].position, corners[0].position));
    }
};

struct LIGHT_SEEN
{
    int kind; // kLightTypePoint, kLightTypeSpot or kLightTypeDirectional
    VEC3 position;
    VEC3 direction; // unit; (0, 0, 0) for a point light, which shines every way
    VEC3 colour;
};

struct CAMERA_SEEN
{
    VEC3 eye;
    VEC3 look; // unit
    VEC3 up;   // unit
};

struct SEEN
{
    std::vector<TRIANGLE> triangles;
    std::vector<LIGHT_SEEN> lights;
    bool hasAmbient = false;
    VEC3 ambient = {0.0, 0.0, 0.0};
    std::vector<CAMERA_SEEN> cameras;

    double Area() const
    {
        double area = 0.0;
        for (const TRIANGLE& triangle : triangles)
        {
            area += 0.5 * std::sqrt(Dot(triangle.Facing(), triangle.Facing()));
        }
        return area;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Assimp's side.

// Smooth normals for the meshes of one node that have none, by the engine's rule: each local position the
// normalised sum of the area-weighted normals of the triangles that use it.
std::map<std::array<float, 3>, VEC3> SmoothNormalsOfNode(const aiScene* scene, const aiNode* node)
{
    std::map<std::array<float, 3>, VEC3> sums;
    for (unsigned m = 0; m < node->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
        for (unsigned f = 0; f < mesh->mNumFaces && !mesh->HasNormals(); ++f)
        {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
            {
                continue;
            }
            const aiVector3D* v = mesh->mVertices;
            const VEC3 n = Cross(Minus(Vec(v[face.mIndices[1]]), Vec(v[face.mIndices[0]])),
                                 Minus(Vec(v[face.mIndices[2]]), Vec(v[face.mIndices[0]])));
            for (unsigned k = 0; k < 3; ++k)
            {
                const aiVector3D& p = v[face.mIndices[k]];
                VEC3& sum = sums[{p.x, p.y, p.z}];
                sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
            }
        }
    }
    return sums;
}

VEC2 AssimpUv(const aiMesh* mesh, unsigned set, unsigned vertex)
{
    const aiVector3D& uv = mesh->mTextureCoords[set][vertex];
    return {uv.x, 1.0 - uv.y};
}

void GatherAssimpNode(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, SEEN* seen)
{
    const aiMatrix4x4 world = parent * node->mTransformation;
    const PLACEMENT placement = PlacementOf(world);
    const std::map<std::array<float, 3>, VEC3> smooth = SmoothNormalsOfNode(scene, node);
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
            TRIANGLE triangle;
            for (unsigned k = 0; k < 3; ++k)
            {
                const unsigned i = face.mIndices[k];
                const aiVector3D& p = mesh->mVertices[i];
                CORNER& corner = triangle.corners[k];
                corner.position = placement.Point(Vec(p));
                corner.normal =
                    placement.Normal(mesh->HasNormals() ? Vec(mesh->mNormals[i]) : smooth.at({p.x, p.y, p.z}));
                corner.uv0 = mesh->HasTextureCoords(0) ? AssimpUv(mesh, 0, i) : VEC2{0.0, 0.0};
                corner.uv1 = mesh->HasTextureCoords(1) ? AssimpUv(mesh, 1, i) : corner.uv0;
            }
            seen->triangles.push_back(triangle);
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
    {
        GatherAssimpNode(scene, node->mChildren[c], world, seen);
    }
}

// The world placement of the node of that name (lights and cameras sit in the node that holds them).
aiMatrix4x4 WorldOfNode(const aiScene* scene, const aiString& name)
{
    aiMatrix4x4 world;
    for (const aiNode* node = scene->mRootNode->FindNode(name); node; node = node->mParent)
    {
        world = node->mTransformation * world;
    }
    return world;
}

void GatherAssimpLights(const aiScene* scene, SEEN* seen)
{
    for (unsigned l = 0; l < scene->mNumLights; ++l)
    {
        const aiLight* light = scene->mLights[l];
        if (light->mType == aiLightSource_AMBIENT)
        {
            seen->hasAmbient = true;
            seen->ambient = {light->mColorAmbient.r, light->mColorAmbient.g, light->mColorAmbient.b};
            continue;
        }
        const VEC3 colour = {light->mColorDiffuse.r, light->mColorDiffuse.g, light->mColorDiffuse.b};
        const int kind = light->mType == aiLightSource_POINT         ? kLightTypePoint
                         : light->mType == aiLightSource_SPOT        ? kLightTypeSpot
                         : light->mType == aiLightSource_DIRECTIONAL ? kLightTypeDirectional
                                                                     : kLightTypeNone;
        const PLACEMENT placement = PlacementOf(WorldOfNode(scene, light->mName));
        seen->lights.push_back(
            {kind, placement.Point(Vec(light->mPosition)),
             kind == kLightTypePoint ? VEC3{0.0, 0.0, 0.0} : placement.Direction(Vec(light->mDirection)), colour});
    }
}

void GatherAssimpCameras(const aiScene* scene, SEEN* seen)
{
    for (unsigned c = 0; c < scene->mNumCameras; ++c)
    {
        const aiCamera* camera = scene->mCameras[c];
        const PLACEMENT placement = PlacementOf(WorldOfNode(scene, camera->mName));
        seen->cameras.push_back({placement.Point(Vec(camera->mPosition)), placement.Direction(Vec(camera->mLookAt)),
                                 placement.Direction(Vec(camera->mUp))});
    }
}

SEEN AssimpSees(const std::string& path)
{
    SEEN seen;
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene)
    {
        ADD_FAILURE() << "Assimp refuses " << path << ": " << aiGetErrorString();
        return seen;
    }
    GatherAssimpNode(scene, scene->mRootNode, aiMatrix4x4(), &seen);
    GatherAssimpLights(scene, &seen);
    GatherAssimpCameras(scene, &seen);
    aiReleaseImport(scene);
    return seen;
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's side.

// Every triangle of every loaded mesh, its corners through the model's world matrix.
class TRIANGLE_VISITOR : public MODEL_VISITOR
{
public:
    std::vector<TRIANGLE>* triangles = nullptr;

    bool Enter(MODEL3D* model) override
    {
        if (!model->mesh)
        {
            return true;
        }
        const PLACEMENT placement = PlacementOf(*g_ModelMatrixStack->top);
        const VERTEX* vertices = model->mesh->vertices.Vertices();
        const int vertexCount = model->mesh->vertices.count;
        for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
        {
            const uint16_t* indices = part->indices.Indices();
            for (int i = 0; i + 2 < part->indices.count; i += 3)
            {
                TRIANGLE triangle;
                for (int k = 0; k < 3; ++k)
                {
                    const int index = indices[i + k];
                    EXPECT_LT(index, vertexCount) << (model->name ? model->name : "");
                    if (index >= vertexCount)
                    {
                        return false;
                    }
                    const VERTEX& v = vertices[index];
                    CORNER& corner = triangle.corners[static_cast<size_t>(k)];
                    corner.position = placement.Point({v.position[0], v.position[1], v.position[2]});
                    corner.normal = placement.Normal({v.normal[0], v.normal[1], v.normal[2]});
                    corner.uv0 = {v.texCoord0[0], v.texCoord0[1]};
                    corner.uv1 = {v.texCoord1[0], v.texCoord1[1]};
                }
                triangles->push_back(triangle);
            }
        }
        return true;
    }
};

VEC3 Vec(const VECTOR3& v)
{
    return {v.x, v.y, v.z};
}

void GatherEngineLights(const SCENE& scene, SEEN* seen)
{
    for (const LIGHT* light = scene.lights.first; light; light = NextInList(light))
    {
        const VEC3 position = Vec(light->position);
        seen->lights.push_back(
            {light->type,
             position,
             light->type == kLightTypePoint ? VEC3{0.0, 0.0, 0.0} : Unit(Minus(Vec(light->target), position)),
             {light->color.r, light->color.g, light->color.b}});
    }
    seen->ambient = {scene.ambient.r, scene.ambient.g, scene.ambient.b};
}

// A camera's matrix is its world placement: the eye at its origin, looking down its -Z axis, +Y up.
void GatherEngineCameras(const SCENE& scene, SEEN* seen)
{
    for (const CAMERA3D* camera = scene.cameras.first; camera; camera = NextInList(camera))
    {
        const PLACEMENT placement = PlacementOf(camera->matrix);
        seen->cameras.push_back({placement.Point({0.0, 0.0, 0.0}), placement.Direction({0.0, 0.0, -1.0}),
                                 placement.Direction({0.0, 1.0, 0.0})});
    }
}

SEEN EngineSees(const std::string& path)
{
    SEEN seen;
    EnsureRenderEngine();
    g_ImportOptions.extended = true;
    SCENE scene;
    MODEL3D* root = LoadDocumentIntoScene(&scene, path);
    g_ImportOptions.extended = false;
    if (!root)
    {
        ADD_FAILURE() << "the engine refuses " << path << ": " << ImportFailureReason();
        return seen;
    }
    // No tick: skinned meshes are measured as imported, in their bind shape.
    g_ModelMatrixStack->LoadTop(scene.rootMatrix);
    TRIANGLE_VISITOR visitor;
    visitor.triangles = &seen.triangles;
    WalkModels(root, &visitor);
    GatherEngineLights(scene, &seen);
    GatherEngineCameras(scene, &seen);
    return seen;
}

// ---------------------------------------------------------------------------------------------------------------
// Pairing with a tolerance.

template <size_t N> bool Near(const std::array<double, N>& a, const std::array<double, N>& b)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (std::fabs(a[i] - b[i]) > kTolerance)
        {
            return false;
        }
    }
    return true;
}

bool SameCorner(const CORNER& a, const CORNER& b)
{
    return Near(a.position, b.position) && Near(a.normal, b.normal) && Near(a.uv0, b.uv0) && Near(a.uv1, b.uv1);
}

// The same corners in the same cyclic order, which is the same facing.
bool SameTriangle(const TRIANGLE& a, const TRIANGLE& b)
{
    for (size_t turn = 0; turn < 3; ++turn)
    {
        if (SameCorner(a.corners[0], b.corners[turn]) && SameCorner(a.corners[1], b.corners[(turn + 1) % 3]) &&
            SameCorner(a.corners[2], b.corners[(turn + 2) % 3]))
        {
            return true;
        }
    }
    return false;
}

bool SameLight(const LIGHT_SEEN& a, const LIGHT_SEEN& b)
{
    return a.kind == b.kind && Near(a.position, b.position) && Near(a.direction, b.direction) &&
           Near(a.colour, b.colour);
}

bool SameCamera(const CAMERA_SEEN& a, const CAMERA_SEEN& b)
{
    return Near(a.eye, b.eye) && Near(a.look, b.look) && Near(a.up, b.up);
}

// Sort keys that move by no more than kTolerance when the item does, so that a partner is looked for only among
// the reference items whose key lies that close.
double KeyOf(const TRIANGLE& t)
{
    return (t.corners[0].position[0] + t.corners[1].position[0] + t.corners[2].position[0]) / 3.0;
}
double KeyOf(const CORNER& c)
{
    return c.position[0];
}
double KeyOf(const LIGHT_SEEN& l)
{
    return l.position[0];
}
double KeyOf(const CAMERA_SEEN& c)
{
    return c.eye[0];
}

template <typename T> struct UNPAIRED
{
    std::vector<T> engine;    // engine items no reference item matches
    std::vector<T> reference; // reference items left over
};

// Pairs every engine item with a distinct reference item that `same` accepts.
template <typename T>
UNPAIRED<T> Pair(const std::vector<T>& engine, std::vector<T> reference, bool (*same)(const T&, const T&))
{
    std::sort(reference.begin(), reference.end(), [](const T& a, const T& b) { return KeyOf(a) < KeyOf(b); });
    std::vector<bool> taken(reference.size(), false);
    UNPAIRED<T> unpaired;
    for (const T& item : engine)
    {
        const double key = KeyOf(item);
        auto from = std::lower_bound(reference.begin(), reference.end(), key - 2.0 * kTolerance,
                                     [](const T& r, double k) { return KeyOf(r) < k; });
        bool found = false;
        for (auto it = from; it != reference.end() && KeyOf(*it) <= key + 2.0 * kTolerance && !found; ++it)
        {
            const size_t at = static_cast<size_t>(it - reference.begin());
            if (!taken[at] && same(item, *it))
            {
                taken[at] = true;
                found = true;
            }
        }
        if (!found)
        {
            unpaired.engine.push_back(item);
        }
    }
    for (size_t i = 0; i < reference.size(); ++i)
    {
        if (!taken[i])
        {
            unpaired.reference.push_back(reference[i]);
        }
    }
    return unpaired;
}

// The corners of the triangles, each distinct one once.
std::vector<CORNER> DistinctCorners(const std::vector<TRIANGLE>& triangles)
{
    std::vector<CORNER> all;
    for (const TRIANGLE& triangle : triangles)
    {
        all.insert(all.end(), triangle.corners.begin(), triangle.corners.end());
    }
    std::sort(all.begin(), all.end(), [](const CORNER& a, const CORNER& b) { return KeyOf(a) < KeyOf(b); });
    std::vector<CORNER> distinct;
    for (const CORNER& corner : all)
    {
        bool known = false;
        for (auto it = distinct.rbegin(); it != distinct.rend() && KeyOf(*it) >= KeyOf(corner) - 2.0 * kTolerance; ++it)
        {
            known = known || SameCorner(*it, corner);
        }
        if (!known)
        {
            distinct.push_back(corner);
        }
    }
    return distinct;
}

// Triangles of some area that face away from the side their corners' normals point to.
int FacingAgainstTheirNormals(const std::vector<TRIANGLE>& triangles)
{
    int count = 0;
    for (const TRIANGLE& triangle : triangles)
    {
        const VEC3 facing = triangle.Facing();
        if (Dot(facing, facing) < 1e-12)
        {
            continue;
        }
        VEC3 normals = {0.0, 0.0, 0.0};
        for (const CORNER& corner : triangle.corners)
        {
            normals = {normals[0] + corner.normal[0], normals[1] + corner.normal[1], normals[2] + corner.normal[2]};
        }
        count += Dot(facing, normals) < 0.0 ? 1 : 0;
    }
    return count;
}

std::ostream& operator<<(std::ostream& out, const VEC3& v)
{
    return out << '(' << v[0] << ' ' << v[1] << ' ' << v[2] << ')';
}

std::string Text(const VEC3& v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

std::ostream& operator<<(std::ostream& out, const CORNER& c)
{
    return out << c.position << " normal " << c.normal << " uv (" << c.uv0[0] << ' ' << c.uv0[1] << ") (" << c.uv1[0]
               << ' ' << c.uv1[1] << ')';
}

std::ostream& operator<<(std::ostream& out, const TRIANGLE& t)
{
    return out << t.corners[0] << "\n      " << t.corners[1] << "\n      " << t.corners[2];
}

std::ostream& operator<<(std::ostream& out, const LIGHT_SEEN& l)
{
    return out << "kind " << l.kind << " at " << l.position << " towards " << l.direction << " colour " << l.colour;
}

std::ostream& operator<<(std::ostream& out, const CAMERA_SEEN& c)
{
    return out << "eye " << c.eye << " looking " << c.look << " up " << c.up;
}

// The first few unpaired items of each side, for the failure message.
template <typename T> std::string Listed(const char* what, const UNPAIRED<T>& unpaired)
{
    std::ostringstream text;
    const auto list = [&](const char* side, const std::vector<T>& items)
    {
        text << "\n  " << items.size() << ' ' << what << " only " << side << ':';
        for (size_t i = 0; i < std::min<size_t>(items.size(), 4); ++i)
        {
            text << "\n    " << items[i];
        }
    };
    list("the engine builds", unpaired.engine);
    list("Assimp builds", unpaired.reference);
    return text.str();
}

template <typename T>
void ExpectPaired(const char* what, const std::vector<T>& engine, const std::vector<T>& reference,
                  bool (*same)(const T&, const T&))
{
    const UNPAIRED<T> unpaired = Pair<T>(engine, reference, same);
    EXPECT_TRUE(unpaired.engine.empty() && unpaired.reference.empty()) << Listed(what, unpaired);
}

const OTHER_TRIANGULATION* OtherTriangulationOf(const std::string& file)
{
    for (const OTHER_TRIANGULATION& other : kOtherTriangulations)
    {
        if (file == other.file)
        {
            return &other;
        }
    }
    return nullptr;
}

// The place of a corner among corners sorted by KeyOf, or -1.
int PlaceAmong(const CORNER& corner, const std::vector<CORNER>& sorted)
{
    auto from = std::lower_bound(sorted.begin(), sorted.end(), KeyOf(corner) - 2.0 * kTolerance,
                                 [](const CORNER& c, double k) { return KeyOf(c) < k; });
    for (auto it = from; it != sorted.end() && KeyOf(*it) <= KeyOf(corner) + 2.0 * kTolerance; ++it)
    {
        if (SameCorner(*it, corner))
        {
            return static_cast<int>(it - sorted.begin());
        }
    }
    return -1;
}

// The directed edges of the triangles left once every edge is cancelled by one that runs back between the same
// two corners: the outline of every polygon the triangles were cut from, in its winding, however it was cut.
// Edges are named by the places of their corners among `corners` (sorted by KeyOf), lower place first, with the
// number of times they run that way (negative: the other way).
std::map<std::pair<int, int>, int> Outlines(const std::vector<TRIANGLE>& triangles, const std::vector<CORNER>& corners)
{
    std::map<std::pair<int, int>, int> edges;
    for (const TRIANGLE& triangle : triangles)
    {
        for (size_t k = 0; k < 3; ++k)
        {
            const int from = PlaceAmong(triangle.corners[k], corners);
            const int to = PlaceAmong(triangle.corners[(k + 1) % 3], corners);
            edges[{std::min(from, to), std::max(from, to)}] += from < to ? 1 : -1;
        }
    }
    for (auto it = edges.begin(); it != edges.end();)
    {
        it = it->second == 0 ? edges.erase(it) : std::next(it);
    }
    return edges;
}

std::string ListedEdges(const std::map<std::pair<int, int>, int>& edges, const std::vector<CORNER>& corners)
{
    std::ostringstream text;
    int shown = 0;
    for (const auto& [edge, count] : edges)
    {
        if (shown++ == 4)
        {
            break;
        }
        const auto name = [&](int place)
        { return place < 0 ? std::string("(no such corner)") : Text(corners[static_cast<size_t>(place)].position); };
        text << "\n    " << name(count > 0 ? edge.first : edge.second) << " -> "
             << name(count > 0 ? edge.second : edge.first) << " x " << std::abs(count);
    }
    return text.str();
}

// Triangles cut otherwise than Assimp cuts them: the same corners, and the same outlines or facing.
void ExpectTheSameSurface(const OTHER_TRIANGULATION& other, const SEEN& engine, const SEEN& reference)
{
    SCOPED_TRACE(other.reason);
    std::vector<CORNER> corners = DistinctCorners(reference.triangles);
    const UNPAIRED<CORNER> unpaired = Pair<CORNER>(DistinctCorners(engine.triangles), corners, SameCorner);
    ASSERT_TRUE(unpaired.engine.empty() && unpaired.reference.empty()) << Listed("distinct corners", unpaired);
    if (other.cut == kOtherFans)
    {
        EXPECT_EQ(FacingAgainstTheirNormals(engine.triangles), FacingAgainstTheirNormals(reference.triangles));
        return;
    }
    std::sort(corners.begin(), corners.end(), [](const CORNER& a, const CORNER& b) { return KeyOf(a) < KeyOf(b); });
    const std::map<std::pair<int, int>, int> outlines = Outlines(engine.triangles, corners);
    const std::map<std::pair<int, int>, int> expected = Outlines(reference.triangles, corners);
    std::map<std::pair<int, int>, int> engineOnly;
    std::map<std::pair<int, int>, int> assimpOnly;
    std::set_difference(outlines.begin(), outlines.end(), expected.begin(), expected.end(),
                        std::inserter(engineOnly, engineOnly.end()));
    std::set_difference(expected.begin(), expected.end(), outlines.begin(), outlines.end(),
                        std::inserter(assimpOnly, assimpOnly.end()));
    EXPECT_TRUE(engineOnly.empty() && assimpOnly.empty())
        << "\n  outline edges only the engine's triangles leave:" << ListedEdges(engineOnly, corners)
        << "\n  outline edges only Assimp's triangles leave:" << ListedEdges(assimpOnly, corners);
}

// ---------------------------------------------------------------------------------------------------------------

struct DOCUMENT
{
    const char* file;
};

void PrintTo(const DOCUMENT& document, std::ostream* out)
{
    *out << document.file;
}

class ExporterStyle : public ::testing::TestWithParam<DOCUMENT>
{
};

TEST_P(ExporterStyle, ExtendedImportShowsWhatAssimpShows)
{
    const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/" + GetParam().file;
    const SEEN reference = AssimpSees(path);
    const SEEN engine = EngineSees(path);
    ASSERT_FALSE(reference.triangles.empty()) << "Assimp builds nothing from " << path;

    EXPECT_EQ(engine.triangles.size(), reference.triangles.size());
    const OTHER_TRIANGULATION* other = OtherTriangulationOf(GetParam().file);
    const double area = other && other->area > 0.0 ? other->area : reference.Area();
    EXPECT_NEAR(engine.Area(), area, 1e-4 * area + kTolerance);
    if (other)
    {
        ExpectTheSameSurface(*other, engine, reference);
    }
    else
    {
        ExpectPaired("triangles", engine.triangles, reference.triangles, SameTriangle);
    }
    ExpectPaired("lights", engine.lights, reference.lights, SameLight);
    if (reference.hasAmbient)
    {
        EXPECT_TRUE(Near(engine.ambient, reference.ambient))
            << "ambient: engine " << Text(engine.ambient) << ", Assimp " << Text(reference.ambient);
    }
    ExpectPaired("cameras", engine.cameras, reference.cameras, SameCamera);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExporterStyle,
    ::testing::Values(DOCUMENT{"cube_multi_offset.dae"}, DOCUMENT{"cube_no_normals.dae"}, DOCUMENT{"duck_polylist.dae"},
                      DOCUMENT{"concave_polygons.dae"}, DOCUMENT{"tristrips.dae"}, DOCUMENT{"trifans.dae"},
                      DOCUMENT{"instance_nodes.dae"}, DOCUMENT{"x_up.dae"}, DOCUMENT{"two_uv_sets.dae"},
                      DOCUMENT{"skinned_polylist.dae"}, DOCUMENT{"lights.dae"}, DOCUMENT{"textured_plane.dae"},
                      DOCUMENT{"textured_tga.dae"}, DOCUMENT{"decimal_comma.dae"}, DOCUMENT{"standing_outline.dae"},
                      DOCUMENT{"rotated_nodes.dae"}, DOCUMENT{"x_up_lights.dae"}, DOCUMENT{"double_sided.dae"},
                      DOCUMENT{"one_offset_sheet.dae"}, DOCUMENT{"material_colours.dae"},
                      DOCUMENT{"diffuse_and_bump.dae"}, DOCUMENT{"texcoord_set1.dae"}, DOCUMENT{"jpeg_texture.dae"},
                      DOCUMENT{"empty_material_group.dae"}, DOCUMENT{"camera_view.dae"}),
    [](const ::testing::TestParamInfo<DOCUMENT>& info)
    {
        const std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

} // namespace
