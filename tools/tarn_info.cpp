// tarn-info FILE.dae: loads one COLLADA document through the engine's import, exactly as the demo's loads do
// but from the file named on the command line, and prints what the engine built from it: the model tree with
// node matrices, meshes, materials, lights, armatures and animations. A refused document exits with status 1
// and one line saying which check refused it; usage errors and a missing GL context exit with status 2.
#include <cstdio>
#include <string>

#include "animation/animation.h"
#include "animation/armature.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "tools/tool_support.h"

namespace
{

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
        int index = 0;
        for (const SUBMESH* part = mesh->parts.first; part; part = part->next, ++index)
        {
            printf("%s  submesh %d: %d triangles\n", indent.c_str(), index, part->indices.count / 3);
            PrintMaterial(part->material, indent + "  ");
        }
    }
    if (model->armature)
    {
        PrintArmature(model->armature, indent);
    }
    if (const ANIMATION* animation = model->animation)
    {
        printf("%s  animation: %d frames of %d matrices, a cycle of %g ticks\n", indent.c_str(), animation->frameCount,
               animation->matricesPerFrame, animation->speed > 0.0f ? 1.0 / double(animation->speed) : 0.0);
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
    if (argc != 2)
    {
        fprintf(stderr, "usage: tarn-info FILE.dae\n");
        return 2;
    }
    const std::string path = argv[1];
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
    return 0;
}
