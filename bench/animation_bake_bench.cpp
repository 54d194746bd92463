// Baking a character's animation in the extended import: a generated character of about 3 MB (64 joints in eight
// chains placed by matrix elements, a tube of rings around each chain bound to two joints per vertex, and one
// whole-matrix channel per joint with 480 keys over 16 s, as Blender writes them) loaded whole, side by side with
// the same document without its library_animations. The difference between the two is the animation import:
// reading the channels, evaluating them 60 times a second and composing every joint's matrix per frame. Then the
// baked animation played: every frame of the cycle posed and skinned, as ticks would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "animation/animation.h"
#include "animation/armature.h"
#include "bench/support/bench_support.h"
#include "import/document.h"
#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"

namespace
{
// Generates a skinned COLLADA character as text, writes it to the temporary directory and times
// what the engine does with it. Character builds the document, WriteCharacter stores it, and Body
// picks the skinned model out of the loaded tree. The load benchmark makes a fresh scene for each
// iteration and times only the load; the playback benchmark loads once and then poses and skins
// the whole cycle repeatedly. Both switch on the global g_ImportOptions.extended for their loads
// and switch it off again afterwards.
constexpr int kChains = 8;
constexpr int kJointsPerChain = 8;
constexpr int kKeys = 480;        // 30 keys a second over 16 s
constexpr int kRingsPerJoint = 4;
// With the counts above this gives 8 * 8 * 4 * 24 = 6144 vertices.
constexpr int kSides = 24;

// Values that are only rounding noise are written as a plain 0: the cosine of 90 degrees comes out
// near 6e-17 and would otherwise appear in exponent form. Negative zero also becomes "0".
std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.6g", std::fabs(value) < 5e-7 ? 0.0 : value);
    return text;
}

// Row by row: a turn of angle degrees about z, then a step of length up its own y.
std::string MatrixText(double angle, double length)
{
    // The translation column is the link step already turned by the angle. For 90 degrees and
    // length 0.25 the first two rows are "0 -1 0 -0.25" and "1 0 0 0".
    const double c = std::cos(angle * M_PI / 180.0);
    const double s = std::sin(angle * M_PI / 180.0);
    return Number(c) + " " + Number(-s) + " 0 " + Number(-s * length) + " " + Number(s) + " " + Number(c) + " 0 " +
           Number(c * length) + " 0 0 1 0 0 0 0 1";
}

// The same name serves as node id, node sid, entry in the skin's joint list and channel target, so
// all of them must come from here. It must hold no space, because the joint list is separated by
// spaces.
std::string JointName(int chain, int link)
{
    return "J" + std::to_string(chain) + "_" + std::to_string(link);
}

// The character; without animations when animated is false.
std::string Character(bool animated)
{
    constexpr double kLink = 0.25;
    std::string positions, normals, triangles, vcount, v, names, inverseBinds, nodes, animations;
    int vertex = 0;
    for (int chain = 0; chain < kChains; ++chain)
    {
        const double x = chain * 1.0;
        for (int link = 0; link < kJointsPerChain; ++link)
        {
            const int joint = chain * kJointsPerChain + link;
            names += JointName(chain, link) + " ";
            // At rest a joint stands at (x, (link + 1) * kLink, 0) without rotation, so its
            // inverse is just the negated translation. Link 3 of chain 2 rests at (2, 1, 0) and
            // gets -2 and -1. Changing the rest matrices of the nodes below means changing this
            // too.
            inverseBinds += "1 0 0 " + Number(-x) + " 0 1 0 " + Number(-(link + 1) * kLink) + " 0 0 1 0 0 0 0 1 ";
            for (int ring = 0; ring < kRingsPerJoint; ++ring)
            {
                // Rings start at the joint and stop short of the next one, whose own first ring
                // continues the tube. For link 0 they lie at 0.25, 0.3125, 0.375 and 0.4375.
                const double along = (link + 1 + double(ring) / kRingsPerJoint) * kLink;
                for (int side = 0; side < kSides; ++side)
                {
                    const double phi = 2.0 * M_PI * side / kSides;
                    positions += Number(x + 0.1 * std::cos(phi)) + " " + Number(along) + " " +
                                 Number(0.1 * std::sin(phi)) + " ";
                    normals += Number(std::cos(phi)) + " 0 " + Number(std::sin(phi)) + " ";
                    // The last link has no successor and names itself twice; its two weights still
                    // add up to 1.
                    const int next = link + 1 < kJointsPerChain ? joint + 1 : joint;
                    vcount += "2 ";
                    // Two pairs of joint index and weight index. Each vertex owns two consecutive
                    // weights, so vertex 5 refers to weights 10 and 11.
                    v += std::to_string(joint) + " " + std::to_string(2 * vertex) + " " + std::to_string(next) + " " +
                         std::to_string(2 * vertex + 1) + " ";
                    ++vertex;
                }
            }
        }
        // Nodes nest: each link inside the previous one.
        std::string nested;
        // Runs from the tip to the root, so that the finished text of the children can be wrapped
        // in their parent. Link 0 carries the chain's place in the world; the others are one link
        // above their parent.
        for (int link = kJointsPerChain - 1; link >= 0; --link)
        {
            nested = "<node id=\"" + JointName(chain, link) + "\" sid=\"" + JointName(chain, link) +
                     "\" type=\"JOINT\"><matrix sid=\"transform\">" +
                     (link == 0 ? "1 0 0 " + Number(x) + " 0 1 0 " + Number(kLink) + " 0 0 1 0 0 0 0 1"
                                : MatrixText(0.0, kLink)) +
                     "</matrix>" + nested + "</node>";
        }
        nodes += nested;
        // Without animation the loop body never runs, while the mesh, skin and nodes stay
        // identical, which keeps the two documents comparable.
        for (int link = 0; link < kJointsPerChain && animated; ++link)
        {
            const std::string id = JointName(chain, link) + "-anim";
            std::string times, outputs;
            for (int k = 0; k < kKeys; ++k)
            {
                times += Number(k / 30.0) + " ";
                // The first link keeps its rest matrix in all 480 keys, so it costs a full channel
                // without moving. The others swing up to 20 degrees either way, shifted by chain +
                // link radians so that they don't move in step.
                const double angle = link == 0 ? 0.0 : 20.0 * std::sin(k / 30.0 * 2.0 + chain + link);
                outputs += (link == 0 ? "1 0 0 " + Number(x) + " 0 1 0 " + Number(kLink) + " 0 0 1 0 0 0 0 1"
                                      : MatrixText(angle, kLink)) +
                           "\n";
            }
            // The target joins the node's id to the sid "transform" given to its matrix above; if
            // either changes, the channel no longer finds its matrix. The output array holds 16
            // numbers per key, 7680 in all.
            animations += "<animation id=\"" + id + "\"><source id=\"" + id + "-in\"><float_array id=\"" + id +
                          "-in-a\" count=\"" + std::to_string(kKeys) + "\">" + times + "</float_array></source>" +
                          "<source id=\"" + id + "-out\"><float_array id=\"" + id + "-out-a\" count=\"" +
                          std::to_string(16 * kKeys) + "\">" + outputs + "</float_array></source><sampler id=\"" +
                          id + "-s\"><input semantic=\"INPUT\" source=\"#" + id +
                          "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/></sampler><channel source=\"#" +
                          id + "-s\" target=\"" + JointName(chain, link) + "/transform\"/></animation>";
        }
    }
    for (int chain = 0; chain < kChains; ++chain)
    {
        // A chain has 32 rings and therefore 31 bands between them. Stopping one ring early keeps
        // the last ring of one chain from being joined to the first ring of the next.
        for (int ring = 0; ring + 1 < kJointsPerChain * kRingsPerJoint; ++ring)
        {
            for (int side = 0; side < kSides; ++side)
            {
                const int a = (chain * kJointsPerChain * kRingsPerJoint + ring) * kSides + side;
                // The remainder closes the tube: side 23 is joined to side 0. Adding kSides to an
                // index gives the same side one ring higher, because vertices are numbered ring by
                // ring within each chain.
                const int b = (chain * kJointsPerChain * kRingsPerJoint + ring) * kSides + (side + 1) % kSides;
                triangles += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + kSides) + " " +
                             std::to_string(a) + " " + std::to_string(b + kSides) + " " + std::to_string(a + kSides) +
                             " ";
            }
        }
    }
    const int joints = kChains * kJointsPerChain;
    // Must agree with the loops above: 8 chains * 31 bands * 24 sides * 2 = 11904 triangles.
    const int triangleCount = kChains * (kJointsPerChain * kRingsPerJoint - 1) * kSides * 2;
    std::string weights;
    for (int i = 0; i < vertex; ++i)
    {
        // One pair per vertex, in the order the weight indices in v expect.
        weights += "0.75 0.25 ";
    }
    // Positions and normals are both inputs of the vertices element, so the triangle list needs
    // just one index per corner.
    return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset>"
           "<library_effects/><library_materials/><library_geometries><geometry id=\"g\"><mesh>"
           "<source id=\"g-p\"><float_array id=\"g-pa\" count=\"" +
           std::to_string(3 * vertex) + "\">" + positions + "</float_array></source><source id=\"g-n\"><float_array "
           "id=\"g-na\" count=\"" + std::to_string(3 * vertex) + "\">" + normals +
           "</float_array></source><vertices id=\"g-v\"><input semantic=\"POSITION\" source=\"#g-p\"/>"
           "<input semantic=\"NORMAL\" source=\"#g-n\"/></vertices><triangles count=\"" +
           std::to_string(triangleCount) + "\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><p>" +
           triangles + "</p></triangles></mesh></geometry></library_geometries><library_controllers>"
           "<controller id=\"skin\"><skin source=\"#g\"><source id=\"j\"><Name_array id=\"ja\" count=\"" +
           std::to_string(joints) + "\">" + names + "</Name_array></source><source id=\"m\"><float_array id=\"ma\" "
           "count=\"" + std::to_string(16 * joints) + "\">" + inverseBinds + "</float_array></source>"
           "<source id=\"w\"><float_array id=\"wa\" count=\"" + std::to_string(2 * vertex) + "\">" + weights +
           "</float_array></source><joints><input semantic=\"JOINT\" source=\"#j\"/><input "
           "semantic=\"INV_BIND_MATRIX\" source=\"#m\"/></joints><vertex_weights count=\"" + std::to_string(vertex) +
           "\"><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" "
           "offset=\"1\"/><vcount>" + vcount + "</vcount><v>" + v + "</v></vertex_weights></skin></controller>"
           "</library_controllers>" +
           (animated ? "<library_animations>" + animations + "</library_animations>" : std::string()) +
           "<library_visual_scenes><visual_scene id=\"s\"><node id=\"Rig\">" + nodes +
           "</node><node id=\"Body\" name=\"Body\"><instance_controller url=\"#skin\"><skeleton>#Rig</skeleton>"
           "</instance_controller></node></visual_scene></library_visual_scenes><scene><instance_visual_scene "
           "url=\"#s\"/></scene></COLLADA>";
}

// The skinned model: the rig itself draws nothing and makes no model.
MODEL3D* Body(MODEL3D* root)
{
    // Returns null when there is no child or the child has no armature, which the callers report
    // as a failed load.
    MODEL3D* body = root->firstChild;
    return body && body->armature ? body : nullptr;
}

std::filesystem::path WriteCharacter(bool animated)
{
    // Separate names keep the two variants from overwriting each other.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (animated ? "tarn-character-animated.dae" : "tarn-character.dae");
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the caller loads or measures it. The caller removes it.
    std::ofstream(path) << Character(animated);
    return path;
}

// The whole extended load; range(0) 1 with the animations, 0 without.
void BM_CharacterLoad(benchmark::State& state)
{
    EnsureGlWindow();
    const bool animated = state.range(0) != 0;
    const std::filesystem::path path = WriteCharacter(animated);
    g_ImportOptions.extended = true;
    double seconds = 0.0;
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        MODEL3D* root = scene->AddModel(&scene->models);
        // Creating the scene and its root model stays outside the measured time, as do the check
        // and the deletion below.
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = LoadModelFileFrom(root, path.string());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The benchmark is registered with manual time, so this value is what gets reported.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        const MODEL3D* body = Body(root);
        // Keys up to (kKeys - 1) / 30 s (written to six digits), sampled 60 times a second.
        const bool baked = body && body->animation && body->animation->frameCount >= 2 * (kKeys - 1) + 1;
        // The model belongs to the scene, so its animation had to be examined before this. The
        // last key, number 479, falls on sample 958, which makes at least 959 frames.
        delete scene;
        // Checked both ways: a missing animation fails the animated variant, and an unexpected one
        // fails the plain variant, as either would spoil the comparison.
        if (!loaded || baked != animated)
        {
            state.SkipWithError("the character did not load with its animation baked as expected");
            break;
        }
    }
    g_ImportOptions.extended = false;
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_CharacterLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every frame of the baked cycle posed and its mesh skinned on the CPU, as that many ticks would, without the upload.
void BM_CharacterPlayback(benchmark::State& state)
{
    EnsureGlWindow();
    const std::filesystem::path path = WriteCharacter(true);
    g_ImportOptions.extended = true;
    SCENE* scene = new SCENE;
    MODEL3D* root = scene->AddModel(&scene->models);
    const bool loaded = LoadModelFileFrom(root, path.string());
    // Restored before the check below, so the early return can't leave the option switched on for
    // other benchmarks.
    g_ImportOptions.extended = false;
    std::filesystem::remove(path);
    MODEL3D* body = loaded ? Body(root) : nullptr;
    if (!body || !body->animation)
    {
        state.SkipWithError("the character did not load");
        delete scene;
        return;
    }
    // Static, because the global keeps pointing at it after this function returns. The top is
    // reset on each call, since the stack itself is constructed only once.
    static MATRIXSTACK stack(64);
    g_ModelMatrixStack = &stack;
    SetIdentity(stack.top);
    body->cpuSkinning = false; // skinned below without the upload PoseArmature would add
    for (auto _ : state)
    {
        for (int f = 0; f < body->animation->frameCount; ++f)
        {
            // The animation is baked at 60 frames a second, so f / 60 lands on frame f.
            SetAnimationTime(body->animation, f / 60.0);
            PoseArmature(body);
            SkinVertices(body);
        }
    }
    // The library multiplies the count by the iterations and divides by the time: 959 frames in an
    // iteration of 0.1 s would show as 9590. It is read here because the scene, and the animation
    // with it, goes away next.
    state.counters["frames_per_s"] =
        benchmark::Counter(double(body->animation->frameCount), benchmark::Counter::kIsIterationInvariantRate);
    delete scene;
}
BENCHMARK(BM_CharacterPlayback)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Nothing is measured when the source root can't be entered; the program ends with status 1.
    if (!EnterSourceRoot())
    {
        return 1;
    }
    RunBenchmarks(&argc, argv);
    return 0;
}
