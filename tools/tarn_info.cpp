// tarn-info [--digest] [--time] FILE.dae: loads one COLLADA document through the engine's import, exactly as the
// demo's loads do but from the file named on the command line, and prints what the engine built from it: the
// model tree with node matrices, meshes, materials, lights, armatures and animations. --digest adds a checksum of
// every array the import filled (vertices, bind pose, indices, joints, animation frames), so that two builds can
// be compared byte for byte; --time adds where the load's time went and the process's peak memory. A refused
// document exits with status 1 and one line saying which check refused it; usage errors and a missing GL
// context exit with status 2.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/animation.h"
#include "animation/armature.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "tools/tool_support.h"

namespace
{

bool g_PrintDigests = false; // --digest

// FNV-1a over raw bytes: enough to tell whether two imports filled an array identically.
uint64_t Digest(const void* data, size_t bytes, uint64_t hash = 1469598103934665603ull)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
    {
        hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

unsigned long long DigestOfJoints(const ARMATURE* armature)
{
    uint64_t hash = Digest(nullptr, 0);
    for (int j = 0; j < armature->jointCount; ++j)
    {
        const ARMATURE_JOINT* joint = armature->array_total_joints[j];
        if (!joint)
        {
            hash = Digest("-", 1, hash);
            continue;
        }
        const int parent = joint->parent ? joint->parent->index : -2;
        hash = Digest(joint->name.data(), joint->name.size() + 1, hash);
        hash = Digest(&joint->index, sizeof(joint->index), hash);
        hash = Digest(&parent, sizeof(parent), hash);
        hash = Digest(&joint->bindMatrix, sizeof(MATRIX4), hash);
        hash = Digest(&joint->inverseBindMatrix, sizeof(MATRIX4), hash);
    }
    return hash;
}

unsigned long long DigestOfFrames(const ANIMATION* animation)
{
    uint64_t hash = Digest(nullptr, 0);
    for (int f = 0; f < animation->frameCount; ++f)
    {
        const ANIMATION_FRAME& frame = animation->frames[f];
        hash = Digest(frame.matrices, sizeof(MATRIX4) * size_t(frame.matrixCount), hash);
    }
    return hash;
}

const char* OrNone(const char* text)
{
    return text ? text : "";
}

// Negative zeros print as "-0"; they say nothing about the document.
double Shown(float value)
{
    return value == 0.0f ? 0.0 : double(value);
}

bool IsIdentity(const MATRIX4& m)
{
    for (int i = 0; i < 16; ++i)
    {
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
        {
            return false;
        }
    }
    return true;
}

// Row by row, as a document writes a matrix.
void PrintMatrix(const MATRIX4& m)
{
    if (IsIdentity(m))
    {
        printf("identity");
        return;
    }
    for (int row = 0; row < 4; ++row)
    {
        printf("%s%g %g %g %g", row ? " | " : "[", Shown(m[row]), Shown(m[4 + row]), Shown(m[8 + row]),
               Shown(m[12 + row]));
    }
    printf("]");
}

int TriangleCount(const MESH* mesh)
{
    int triangles = 0;
    for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
    {
        triangles += part->indices.count / 3;
    }
    return triangles;
}

void PrintMaterial(const MATERIAL* material, const std::string& indent)
{
    if (!material)
    {
        printf("%s  material: none\n", indent.c_str());
        return;
    }
    printf("%s  material: hasAlpha %s, blend mode %d, alpha %g, emission (%g, %g, %g)\n", indent.c_str(),
           material->hasAlpha ? "yes" : "no", material->blendMode, material->alpha, material->emission.r,
           material->emission.g, material->emission.b);
    for (int t = 0; t < material->textureCount; ++t)
    {
        const TEXTURE* texture = material->textures[t];
        if (!texture)
        {
            continue;
        }
        if (texture->image && texture->image->pixels)
        {
            printf("%s    texture %d: %s (%d x %d%s)\n", indent.c_str(), t, OrNone(texture->fullPath),
                   texture->image->width, texture->image->height,
                   texture->hasTransparency ? ", transparent texels" : "");
        }
        else
        {
            printf("%s    texture %d: %s (not decoded)\n", indent.c_str(), t, OrNone(texture->fullPath));
        }
    }
}

void PrintArmature(const ARMATURE* armature, const std::string& indent)
{
    printf("%s  armature: %d joints, roots:", indent.c_str(), armature->jointCount);
    for (const ARMATURE_ROOT* root = armature->roots.first; root; root = root->next)
    {
        for (const ARMATURE_JOINT* joint = root->firstJoint; joint; joint = joint->nextSibling)
        {
            printf(" %s", joint->name.c_str());
        }
    }
    printf("\n");
}

void PrintModel(const MODEL3D* model, int depth)
{
    const std::string indent(size_t(depth) * 2, ' ');
    printf("%s\"%s\" node matrix ", indent.c_str(), OrNone(model->name));
    PrintMatrix(model->nodeMatrix);
    printf("\n");
    if (const MESH* mesh = model->mesh)
    {
        printf("%s  mesh: %d vertices, %d triangles, %d submeshes%s\n", indent.c_str(), mesh->vertices.count,
               TriangleCount(mesh), mesh->parts.count, mesh->skinned ? ", skinned" : "");
        if (g_PrintDigests)
        {
            printf("%s  digest: vertices %016llx, bind pose %016llx\n", indent.c_str(),
                   (unsigned long long)Digest(mesh->vertices.data, sizeof(VERTEX) * size_t(mesh->vertices.count)),
                   (unsigned long long)Digest(mesh->bindPoseVertices.data,
                                              sizeof(VERTEX) * size_t(mesh->bindPoseVertices.count)));
        }
        int index = 0;
        for (const SUBMESH* part = mesh->parts.first; part; part = part->next, ++index)
        {
            printf("%s  submesh %d: %d triangles\n", indent.c_str(), index, part->indices.count / 3);
            if (g_PrintDigests)
            {
                printf("%s  digest: indices %016llx\n", indent.c_str(),
                       (unsigned long long)Digest(part->indices.Indices(), 2 * size_t(part->indices.count)));
            }
            PrintMaterial(part->material, indent + "  ");
        }
    }
    if (model->armature)
    {
        PrintArmature(model->armature, indent);
        if (g_PrintDigests)
        {
            printf("%s  digest: joints %016llx\n", indent.c_str(), DigestOfJoints(model->armature));
        }
    }
    if (const ANIMATION* animation = model->animation)
    {
        printf("%s  animation: %d frames of %d matrices, a cycle of %g ticks\n", indent.c_str(), animation->frameCount,
               animation->matricesPerFrame, animation->speed > 0.0f ? 1.0 / double(animation->speed) : 0.0);
        if (g_PrintDigests)
        {
            printf("%s  digest: frames %016llx\n", indent.c_str(), DigestOfFrames(animation));
        }
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        PrintModel(child, depth + 1);
    }
}

const char* LightTypeName(int type)
{
    switch (type)
    {
    case kLightTypePoint:
        return "point";
    case kLightTypeSpot:
        return "spot";
    case kLightTypeDirectional:
        return "directional";
    default:
        return "none";
    }
}

void PrintLights(const SCENE* scene)
{
    printf("lights: %d, ambient (%g, %g, %g)\n", scene->lights.count, scene->ambient.r, scene->ambient.g,
           scene->ambient.b);
    for (const LIGHT* light = scene->lights.first; light; light = NextInList(light))
    {
        printf("  slot %d: %s, colour (%g, %g, %g) x %g, position (%g, %g, %g)", light->slot,
               LightTypeName(light->type), light->color.r, light->color.g, light->color.b, light->multiplier,
               Shown(light->position.x), Shown(light->position.y), Shown(light->position.z));
        if (light->type == kLightTypeSpot)
        {
            printf(", target (%g, %g, %g), hotspot %g, falloff %g", Shown(light->target.x), Shown(light->target.y),
                   Shown(light->target.z), light->hotspot, light->falloff);
        }
        if (light->attenuationEnd > 0.0f)
        {
            printf(", attenuation %g to %g", light->attenuationStart, light->attenuationEnd);
        }
        printf("\n");
    }
}

struct TOTALS
{
    int models = 0;
    int meshes = 0;
    int vertices = 0;
    int triangles = 0;
};

void Count(const MODEL3D* model, TOTALS* totals)
{
    ++totals->models;
    if (model->mesh)
    {
        ++totals->meshes;
        totals->vertices += model->mesh->vertices.count;
        totals->triangles += TriangleCount(model->mesh);
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        Count(child, totals);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool printTiming = false;
    std::string path;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--digest") == 0)
        {
            g_PrintDigests = true;
        }
        else if (std::strcmp(argv[i], "--time") == 0)
        {
            printTiming = true;
        }
        else if (path.empty() && argv[i][0] != '-')
        {
            path = argv[i];
        }
        else
        {
            path.clear();
            break;
        }
    }
    if (path.empty())
    {
        fprintf(stderr, "usage: tarn-info [--digest] [--time] FILE.dae\n");
        return 2;
    }
    if (!OpenHiddenGlWindow())
    {
        fprintf(stderr, "tarn-info: %s (a display or Xvfb is needed)\n", g_Window->failure);
        return 2;
    }
    // Lives until exit, as the engine's scenes do; a static keeps it reachable for the leak checker.
    static SCENE* const scene = new SCENE;
    MODEL3D* root = LoadDocumentIntoScene(scene, path);
    if (!root)
    {
        fprintf(stderr, "tarn-info: %s: %s\n", path.c_str(), ImportFailureReason().c_str());
        return 1;
    }

    TOTALS totals;
    Count(root, &totals);
    printf("document: %s\n", path.c_str());
    printf("up axis: %s\n", g_ImportContext.upAxisZ ? "Z_UP (turned to Y-up)" : "Y_UP");
    printf("models: %d below the document root, with meshes: %d, vertices: %d, triangles: %d\n", totals.models - 1,
           totals.meshes, totals.vertices, totals.triangles);
    printf("model tree:\n");
    PrintModel(root, 1);
    PrintLights(scene);
    if (printTiming)
    {
        const IMPORT_TIMING& t = g_ImportContext.timing;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        printf("load time: %.2f ms (read %.2f, parse %.2f, build %.2f, upload %.2f)\n",
               t.readMs + t.parseMs + t.buildMs + t.uploadMs, t.readMs, t.parseMs, t.buildMs, t.uploadMs);
        printf("peak resident memory of the process: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    }
    return 0;
}
