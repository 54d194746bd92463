// tarn-info [OPTIONS] FILE.dae: loads one COLLADA document through the engine's import, from the file named on
// the command line, and prints what the engine built from it: the model tree with node matrices, meshes,
// materials, lights, cameras (which only the extended import makes), armatures and animations, then what the
// import left out and why. It reads with the extended import, which takes what real exporters write;
// --engine-subset reads exactly what the demo's default import reads, and the last line then says how much the
// extended import would add (the document is loaded a second time to find out). --digest adds a checksum of every
// array the import filled (vertices, bind pose, indices, joints, animation frames, camera matrices), so that two
// builds can be compared byte for byte; --time adds where the load's
// time went and the process's peak memory. --summary prints only one line for scripts instead of the tree:
// models, meshes, vertices, triangles, the world-space box of the vertices the triangles use, and the world-space
// area of the triangles (with --digest, one checksum over every array; --time still follows). --pose SECONDS puts
// every animated model at SECONDS into its animation and poses it (skinned meshes deformed) before anything is
// printed, so the tree's digests and the summary describe the posed vertices. --both-modes prints the document as
// --engine-subset reads it, then as the extended import reads it, each load once (no closing line then). --help lists
// the options (tools/command_line.h reads them). A refused document exits with status 1 and one line saying which check
// refused it; usage errors and a missing GL context exit with status 2.
#include <sys/resource.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "import/transforms.h"
#include "math/matrix_stack.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tools/command_line.h"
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
    // The shading the extended import reads; the engine's own import leaves it at the defaults, not printed.
    const MATERIAL defaults;
    const auto same = [](const COLOR4& a, const COLOR4& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (!same(material->diffuse, defaults.diffuse) || !same(material->ambient, defaults.ambient) ||
        !same(material->specular, defaults.specular) || material->shininess != defaults.shininess ||
        material->texCoordSet0 != defaults.texCoordSet0)
    {
        printf("%s    shading: diffuse (%g, %g, %g), ambient (%g, %g, %g), specular (%g, %g, %g), shininess %g, "
               "texture coordinates %d\n",
               indent.c_str(), material->diffuse.r, material->diffuse.g, material->diffuse.b, material->ambient.r,
               material->ambient.g, material->ambient.b, material->specular.r, material->specular.g,
               material->specular.b, material->shininess, material->texCoordSet0);
    }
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
        if (animation->framesPerSecond > 0.0f)
        {
            printf("%s  animation: %d frames of %d matrices, %g per second\n", indent.c_str(), animation->frameCount,
                   animation->matricesPerFrame, double(animation->framesPerSecond));
        }
        else
        {
            printf("%s  animation: %d frames of %d matrices, a cycle of %g ticks\n", indent.c_str(),
                   animation->frameCount, animation->matricesPerFrame,
                   animation->speed > 0.0f ? 1.0 / double(animation->speed) : 0.0);
        }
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
        if (light->type == kLightTypeDirectional)
        {
            printf(", target (%g, %g, %g)", Shown(light->target.x), Shown(light->target.y), Shown(light->target.z));
        }
        if (light->attenuationEnd > 0.0f)
        {
            printf(", attenuation %g to %g", light->attenuationStart, light->attenuationEnd);
        }
        printf("\n");
    }
}

// The document's cameras, numbered from 1 as tarn-view --camera counts them: name, projection, eye and the
// direction it looks in; with --digest a checksum of the view and projection matrices. Nothing for a load that
// made none (the default import never does, so its output stays as it was).
void PrintCameras(const SCENE* scene)
{
    if (scene->cameras.count == 0)
    {
        return;
    }
    printf("cameras: %d\n", scene->cameras.count);
    int number = 1;
    for (const CAMERA3D* camera = scene->cameras.first; camera; camera = NextInList(camera), ++number)
    {
        printf("  camera %d \"%s\": ", number, OrNone(camera->name));
        if (camera->orthographic)
        {
            printf("orthographic, half height %g", camera->halfHeight);
        }
        else
        {
            printf("perspective, vertical field of view %g degrees", camera->fieldOfView);
        }
        const MATRIX4& m = camera->matrix;
        const double length = std::sqrt(double(m[8]) * m[8] + double(m[9]) * m[9] + double(m[10]) * m[10]);
        const double scale = length > 0.0 ? -1.0 / length : 0.0;
        printf(", aspect %g, near %g, far %g, eye (%g, %g, %g), looking (%g, %g, %g)\n", camera->aspect,
               camera->nearPlane, camera->farPlane, Shown(m[12]), Shown(m[13]), Shown(m[14]),
               Shown(float(scale * m[8])), Shown(float(scale * m[9])), Shown(float(scale * m[10])));
        if (g_PrintDigests)
        {
            printf("  digest: view %016llx, projection %016llx\n",
                   (unsigned long long)Digest(camera->viewStack->top, sizeof(MATRIX4)),
                   (unsigned long long)Digest(camera->projectionStack->top, sizeof(MATRIX4)));
        }
    }
}

// What the import left out, identical entries folded into one with their number.
void PrintSkipped(const IMPORT_REPORT& report)
{
    std::vector<std::pair<const IMPORT_SKIP*, int>> folded;
    for (const IMPORT_SKIP& skip : report.skipped)
    {
        auto same = std::find_if(folded.begin(), folded.end(),
                                 [&](const std::pair<const IMPORT_SKIP*, int>& f)
                                 { return f.first->what == skip.what && f.first->reason == skip.reason; });
        if (same != folded.end())
        {
            ++same->second;
        }
        else
        {
            folded.push_back({&skip, 1});
        }
    }
    if (folded.empty() && report.droppedTriangles == 0)
    {
        return;
    }
    printf("not imported: %zu\n", report.skipped.size());
    for (const std::pair<const IMPORT_SKIP*, int>& entry : folded)
    {
        printf("  %s: %s", entry.first->what.c_str(), entry.first->reason.c_str());
        if (entry.second > 1)
        {
            printf(" (%d times)", entry.second);
        }
        printf("\n");
    }
    if (report.droppedTriangles > 0)
    {
        printf("  triangles dropped past the 65,536-vertex limit: %d\n", report.droppedTriangles);
    }
}

// The world-space extent and surface of what the triangles draw: each mesh's vertices through its model's world
// matrix (the node matrices from the document's root down), the box over the vertices the triangles use.
struct WORLD_MEASURE
{
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    double area = 0.0;
};

void MeasureModel(const MODEL3D* model, const MATRIX4& parentWorld, WORLD_MEASURE* measure)
{
    MATRIX4 world;
    Multiply(&world, &parentWorld, &model->nodeMatrix);
    if (const MESH* mesh = model->mesh)
    {
        const VERTEX* vertices = mesh->vertices.Vertices();
        for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
        {
            const uint16_t* indices = part->indices.Indices();
            for (int t = 0; t + 2 < part->indices.count; t += 3)
            {
                double corner[3][3];
                for (int k = 0; k < 3; ++k)
                {
                    const float* p = vertices[indices[t + k]].position;
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        corner[k][axis] = double(world[axis]) * p[0] + double(world[4 + axis]) * p[1] +
                                          double(world[8 + axis]) * p[2] + double(world[12 + axis]);
                        measure->low[axis] = std::min(measure->low[axis], corner[k][axis]);
                        measure->high[axis] = std::max(measure->high[axis], corner[k][axis]);
                    }
                }
                double u[3];
                double v[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    u[axis] = corner[1][axis] - corner[0][axis];
                    v[axis] = corner[2][axis] - corner[0][axis];
                }
                const double cx = u[1] * v[2] - u[2] * v[1];
                const double cy = u[2] * v[0] - u[0] * v[2];
                const double cz = u[0] * v[1] - u[1] * v[0];
                measure->area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
            }
        }
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        MeasureModel(child, world, measure);
    }
}

// One checksum over every array of the model tree that --digest lists line by line, in the same order.
uint64_t DigestOfTree(const MODEL3D* model, uint64_t hash)
{
    if (const MESH* mesh = model->mesh)
    {
        hash = Digest(mesh->vertices.data, sizeof(VERTEX) * size_t(mesh->vertices.count), hash);
        hash = Digest(mesh->bindPoseVertices.data, sizeof(VERTEX) * size_t(mesh->bindPoseVertices.count), hash);
        for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
        {
            hash = Digest(part->indices.Indices(), 2 * size_t(part->indices.count), hash);
        }
    }
    if (model->armature)
    {
        const uint64_t joints = DigestOfJoints(model->armature);
        hash = Digest(&joints, sizeof(joints), hash);
    }
    if (model->animation)
    {
        const uint64_t frames = DigestOfFrames(model->animation);
        hash = Digest(&frames, sizeof(frames), hash);
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        hash = DigestOfTree(child, hash);
    }
    return hash;
}

void PrintSummary(const SCENE* scene, const MODEL3D* root)
{
    const LOAD_COUNTS counts = CountLoad(scene, root);
    WORLD_MEASURE measure;
    MATRIX4 identity;
    SetIdentity(&identity);
    MeasureModel(root, identity, &measure);
    printf("models=%d meshes=%d vertices=%d triangles=%d", counts.models, counts.meshes, counts.vertices,
           counts.triangles);
    if (measure.low[0] > measure.high[0])
    {
        printf(" bounds=none");
    }
    else
    {
        // Adding 0 turns a negative zero, which says nothing about the document, into 0.
        printf(" bounds=%.7g,%.7g,%.7g,%.7g,%.7g,%.7g", measure.low[0] + 0.0, measure.low[1] + 0.0,
               measure.low[2] + 0.0, measure.high[0] + 0.0, measure.high[1] + 0.0, measure.high[2] + 0.0);
    }
    printf(" area=%.7g", measure.area);
    if (g_PrintDigests)
    {
        printf(" digest=%016llx", (unsigned long long)DigestOfTree(root, Digest(nullptr, 0)));
    }
    printf("\n");
}

void PrintDocument(const SCENE* scene, const MODEL3D* root, const std::string& path, const LOAD_COUNTS& counts,
                   const IMPORT_REPORT& report)
{
    printf("document: %s\n", path.c_str());
    printf("up axis: %s\n", DocumentIsXUp()           ? "X_UP (turned to Y-up)"
                            : g_ImportContext.upAxisZ ? "Z_UP (turned to Y-up)"
                                                      : "Y_UP");
    printf("models: %d below the document root, with meshes: %d, vertices: %d, triangles: %d\n", counts.models,
           counts.meshes, counts.vertices, counts.triangles);
    printf("model tree:\n");
    PrintModel(root, 1);
    PrintLights(scene);
    PrintCameras(scene);
    PrintSkipped(report);
}

void PrintTiming(const IMPORT_TIMING& timing)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("load time: %.2f ms (read %.2f, parse %.2f, build %.2f, upload %.2f)\n",
           timing.readMs + timing.parseMs + timing.buildMs + timing.uploadMs, timing.readMs, timing.parseMs,
           timing.buildMs, timing.uploadMs);
    printf("peak resident memory of the process: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
}

// Every animated model of the tree at seconds into its animation, skinned meshes deformed and uploaded.
void PoseTree(MODEL3D* model, double seconds)
{
    if (model->animation)
    {
        SetAnimationTime(model->animation, seconds);
        if (model->armature)
        {
            model->posedFrame = NotPosedMarker();
            PoseArmature(model);
        }
        else
        {
            PoseNodeFrame(model);
        }
    }
    for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        PoseTree(child, seconds);
    }
}

// Loads the document in the current mode and prints what it built; a refused document gives status 1 and the
// check that refused it on standard error. gainLine: the closing line on what the extended import would add (a
// second load) after an --engine-subset load. pose: seconds into the animations, negative for none.
int LoadAndPrint(const std::string& path, bool summary, bool printTiming, double pose, bool gainLine)
{
    // Live until exit, as the engine's scenes do. The list is never destroyed, so they stay reachable for the leak
    // checker after the static destructors have run.
    static std::vector<SCENE*>* const scenes = new std::vector<SCENE*>;
    SCENE* scene = scenes->emplace_back(new SCENE);
    MODEL3D* root = LoadDocumentIntoScene(scene, path);
    if (!root)
    {
        fprintf(stderr, "tarn-info: %s: %s\n", path.c_str(), ImportFailureReason().c_str());
        return 1;
    }
    if (pose >= 0.0)
    {
        // Posing works on the model matrix stack, as a tick does.
        static MATRIXSTACK* const poseStack = new MATRIXSTACK(64);
        g_ModelMatrixStack = poseStack;
        PoseTree(root, pose);
    }
    // A second load (for the extended comparison) replaces what the context and the report say of this one.
    const IMPORT_TIMING timing = g_ImportContext.timing;
    const IMPORT_REPORT report = g_ImportReport;
    const LOAD_COUNTS counts = CountLoad(scene, root);
    if (summary)
    {
        PrintSummary(scene, root);
        if (!g_ImportOptions.extended && counts.triangles == 0)
        {
            fprintf(stderr, "tarn-info: hint: the engine's subset draws nothing of %s; %s (without --engine-subset)\n",
                    path.c_str(), ExtendedGainLine(path, counts).c_str());
        }
    }
    else
    {
        PrintDocument(scene, root, path, counts, report);
    }
    if (printTiming)
    {
        PrintTiming(timing);
    }
    if (gainLine && !summary && !g_ImportOptions.extended)
    {
        printf("%s\n", ExtendedGainLine(path, counts).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool printTiming = false;
    bool summary = false;
    bool bothModes = false;
    double pose = -1.0; // --pose SECONDS; negative: not posed
    TOOL_COMMAND command = {
        "tarn-info", "FILE.dae",
        "Prints what the engine builds from a COLLADA document: model tree, meshes, materials, lights, armatures,\n"
        "animations, and what the import left out. Reads with the extended import unless --engine-subset.\n"
        "Exit status: 0 loaded, 1 refused (the reason on standard error), 2 usage error or no OpenGL.",
        ImportModeOptions()};
    const std::vector<TOOL_OPTION> own = {
        {{"--summary"},
         "",
         "one line for scripts: counts, world box and area (hints on standard error)",
         SetsFlag(&summary)},
        {{"--digest"},
         "",
         "add checksums of every array the import filled (with --summary: one over them all)",
         SetsFlag(&g_PrintDigests)},
        {{"--time"}, "", "add where the load's time went and the peak memory", SetsFlag(&printTiming)},
        {{"--both-modes"},
         "",
         "print what --engine-subset reads, then what the extended import reads, each headed by its mode",
         SetsFlag(&bothModes)},
        {{"--pose", "--animation-time"},
         "SECONDS",
         "pose every animated model at SECONDS into its animation before printing",
         [&pose](const std::string& value)
         {
             char* end = nullptr;
             pose = std::strtod(value.c_str(), &end);
             return end != value.c_str() && *end == '\0' && pose >= 0.0;
         }},
    };
    command.options.insert(command.options.end(), own.begin(), own.end());
    g_ImportOptions.extended = true;
    std::string path;
    const int status = ReadCommandLine(command, argc, argv, &path);
    if (status >= 0)
    {
        return status;
    }
    if (!OpenHiddenGlWindow())
    {
        fprintf(stderr, "tarn-info: %s (a display or Xvfb is needed)\n", g_Window->failure);
        return 2;
    }
    if (!bothModes)
    {
        return LoadAndPrint(path, summary, printTiming, pose, true);
    }
    // Each mode once, each print-out headed by its mode; the status of a refusal in either.
    int worst = 0;
    for (bool extended : {false, true})
    {
        g_ImportOptions.extended = extended;
        printf("== %s import\n", extended ? "extended" : "default");
        fflush(stdout);
        worst = std::max(worst, LoadAndPrint(path, summary, printTiming, pose, false));
        fflush(stderr);
    }
    return worst;
}
