// Hostile COLLADA documents, one generator per kind of document that once made the import's work or memory run
// far past what its size justifies: small in the seed corpus of the fuzzer (tools/gen_fuzz_corpus.cpp), at their
// worst in the import-bounds tests and the benchmark. Each is a complete, well-formed document that both the
// default and the extended import open.
#pragma once

#include <cmath>
#include <string>

namespace hostile
{

inline std::string Document(const std::string& geometries, const std::string& scene,
                            const std::string& extraLibraries = "", const std::string& materials = "",
                            const std::string& effects = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><up_axis>Y_UP</up_axis></asset>\n"
           "<library_effects>" +
           effects + "</library_effects>\n<library_materials>" + materials + "</library_materials>\n" +
           "<library_geometries>\n" + geometries + "</library_geometries>\n" + extraLibraries +
           "<library_visual_scenes><visual_scene id=\"Scene\">\n" + scene +
           "</visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
}

// A geometry of one triangle (3 vertices), its triangles bound to material symbol "m".
inline std::string TriangleGeometry(const std::string& id)
{
    return "<geometry id=\"" + id +
           "\"><mesh>"
           "<source id=\"" +
           id + "-positions\"><float_array id=\"" + id +
           "-positions-array\" count=\"9\">"
           "0 0 0 1 0 0 0 1 0</float_array></source>"
           "<vertices id=\"" +
           id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
           "-positions\"/>"
           "</vertices><triangles material=\"m\" count=\"1\"><input semantic=\"VERTEX\" source=\"#" +
           id + "-vertices\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>\n";
}

inline std::string GeometryNode(const std::string& name, const std::string& geometry,
                                const std::string& bindMaterial = "")
{
    return "<node name=\"" + name + "\"><instance_geometry url=\"#" + geometry + "\">" + bindMaterial +
           "</instance_geometry></node>\n";
}

// An input offset near 2^31 beside a sound geometry "kept": the offset once overflowed the corner size and the
// de-indexing read far outside the index list. The triangles and polylist of "offsets" are not read; "kept"
// still makes its model.
inline std::string OffsetOverflow(const std::string& offset = "2147483647")
{
    const std::string inputs = "<input semantic=\"VERTEX\" source=\"#offsets-vertices\" offset=\"0\"/>"
                               "<input semantic=\"NORMAL\" source=\"#offsets-normals\" offset=\"" +
                               offset + "\"/>";
    const std::string geometry =
        "<geometry id=\"offsets\"><mesh>"
        "<source id=\"offsets-positions\"><float_array id=\"op\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>"
        "<technique_common><accessor source=\"#op\" count=\"3\" stride=\"3\"/></technique_common></source>"
        "<source id=\"offsets-normals\"><float_array id=\"on\" count=\"3\">0 0 1</float_array>"
        "<technique_common><accessor source=\"#on\" count=\"1\" stride=\"3\"/></technique_common></source>"
        "<vertices id=\"offsets-vertices\"><input semantic=\"POSITION\" source=\"#offsets-positions\"/></vertices>"
        "<triangles count=\"1\">" +
        inputs + "<p>0 0 1 0 2 0</p></triangles><polylist count=\"1\">" + inputs +
        "<vcount>3</vcount><p>0 0 1 0 2 0</p></polylist></mesh></geometry>\n";
    return Document(geometry + TriangleGeometry("kept"),
                    GeometryNode("offsets", "offsets") + GeometryNode("kept", "kept"));
}

// A node "Holder" with references instance_node elements, each naming one library node of nodes child nodes that
// all instance one triangle: references x (nodes + 1) models from a document of a few bytes per reference.
inline std::string InstanceNodeAmplification(int references, int nodes)
{
    std::string library = "<library_nodes><node id=\"Library\" name=\"Library\">\n";
    for (int i = 0; i < nodes; ++i)
    {
        library += GeometryNode("n" + std::to_string(i), "tri");
    }
    library += "</node></library_nodes>\n";
    std::string scene = "<node name=\"Holder\">\n";
    for (int r = 0; r < references; ++r)
    {
        scene += "<instance_node url=\"#Library\"/>\n";
    }
    return Document(TriangleGeometry("tri"), scene + "</node>\n", library);
}

// polygons outlines of `corners` corners (even), each an annulus cut open: an outer ring counter-clockwise, then
// an inner ring clockwise just inside it, so close that an inner corner lies in every ear of the outer ring and
// the inner corners are all reflex. Ear clipping finds no ear at any step: the cube of the corner count per
// outline.
inline std::string EarClippingWorstCase(int polygons, int corners)
{
    const int half = corners / 2;
    const double pi = std::acos(-1.0);
    std::string positions;
    for (int ring = 0; ring < 2; ++ring)
    {
        // The inner ring sits between the outer ring and the chords that close its ears.
        const double radius = ring == 0 ? 1.0 : (1.0 + std::cos(2.0 * pi / half)) / 2.0;
        for (int i = 0; i < half; ++i)
        {
            const int step = ring == 0 ? i : half - 1 - i;
            const double angle = 2.0 * pi * step / half;
            positions +=
                std::to_string(radius * std::cos(angle)) + " " + std::to_string(radius * std::sin(angle)) + " 0 ";
        }
    }
    std::string outline;
    for (int i = 0; i < corners; ++i)
    {
        outline += std::to_string(i) + " ";
    }
    std::string lists;
    for (int p = 0; p < polygons; ++p)
    {
        lists += "<p>" + outline + "</p>\n";
    }
    const std::string geometry =
        "<geometry id=\"rings\"><mesh><source id=\"rings-positions\"><float_array id=\"rp\" count=\"" +
        std::to_string(corners * 3) + "\">" + positions +
        "</float_array><technique_common><accessor source=\"#rp\" count=\"" + std::to_string(corners) +
        "\" stride=\"3\"/></technique_common></source>"
        "<vertices id=\"rings-vertices\"><input semantic=\"POSITION\" source=\"#rings-positions\"/></vertices>"
        "<polygons count=\"" +
        std::to_string(polygons) + "\"><input semantic=\"VERTEX\" source=\"#rings-vertices\" offset=\"0\"/>\n" + lists +
        "</polygons></mesh></geometry>\n";
    return Document(geometry, GeometryNode("rings", "rings"));
}

// count nodes, each instancing a geometry of its own whose only triangles element counts none: every geometry is
// reported once, and each report once looked through the whole report.
inline std::string ManyEmptyGeometries(int count)
{
    std::string geometries;
    std::string scene;
    for (int i = 0; i < count; ++i)
    {
        const std::string id = "empty" + std::to_string(i);
        geometries += "<geometry id=\"" + id + "\"><mesh><triangles count=\"0\"/></mesh></geometry>\n";
        scene += GeometryNode("n" + std::to_string(i), id);
    }
    return Document(geometries, scene);
}

// A chain of depth nodes, each beside siblings empty nodes, the triangle at its bottom: every node of the chain
// once searched its whole subtree (all the levels below it and their siblings).
inline std::string DeepChainWithSiblings(int depth, int siblings)
{
    std::string scene;
    for (int level = 0; level < depth; ++level)
    {
        for (int s = 0; s < siblings; ++s)
        {
            scene += "<node/>";
        }
        scene += "<node name=\"c" + std::to_string(level) + "\">\n";
    }
    scene += "<instance_geometry url=\"#tri\"/>";
    for (int level = 0; level < depth; ++level)
    {
        scene += "</node>";
    }
    scene += "\n";
    return Document(TriangleGeometry("tri"), scene);
}

// A node "Holder" referring to the first of `length` library nodes, each referring to the next, the last holding
// the triangle: whether the geometry can be reached is a search as long as the chain, far longer than the
// document's nesting.
inline std::string ReferenceChain(int length)
{
    std::string library = "<library_nodes>\n";
    for (int i = 0; i < length; ++i)
    {
        const std::string inside = i + 1 < length ? "<instance_node url=\"#r" + std::to_string(i + 1) + "\"/>"
                                                  : "<instance_geometry url=\"#tri\"/>";
        library += "<node id=\"r" + std::to_string(i) + "\">" + inside + "</node>\n";
    }
    library += "</library_nodes>\n";
    return Document(TriangleGeometry("tri"), "<node name=\"Holder\"><instance_node url=\"#r0\"/></node>\n", library);
}

// `nodes` nodes, each turned by an animation of its own from 0 to `seconds`: a short document whose baked frames
// together once took gigabytes, though each animation stayed within its own limit.
inline std::string ManyLongAnimations(int nodes, int seconds)
{
    std::string animations = "<library_animations>\n";
    std::string scene;
    for (int i = 0; i < nodes; ++i)
    {
        const std::string id = "a" + std::to_string(i);
        animations += "<animation><source id=\"" + id + "-in\"><float_array id=\"" + id + "-times\" count=\"2\">0 " +
                      std::to_string(seconds) + "</float_array></source><source id=\"" + id +
                      "-out\"><float_array id=\"" + id + "-angles\" count=\"2\">0 " + std::to_string(i + 1) +
                      "</float_array></source><sampler id=\"" + id + "-s\"><input semantic=\"INPUT\" source=\"#" + id +
                      "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/></sampler><channel source=\"#" +
                      id + "-s\" target=\"n" + std::to_string(i) + "/turn.ANGLE\"/></animation>\n";
        scene += "<node id=\"n" + std::to_string(i) + "\" name=\"n" + std::to_string(i) +
                 "\"><rotate sid=\"turn\">0 0 1 0</rotate><instance_geometry url=\"#tri\"/></node>\n";
    }
    animations += "</library_animations>\n";
    return Document(TriangleGeometry("tri"), scene, animations);
}

// `count` sibling nodes that each instance one triangle: each model was once appended by walking its parent's
// children from the first, n^2 steps for the scene's n models (28 s for 200,000 in tools/check-hostile-documents.sh,
// whose limit is 10 s; the COLLADA DOM reader takes a minute over them, so the reader comparison gets a few only).
inline std::string ManySiblings(int count)
{
    std::string scene;
    for (int i = 0; i < count; ++i)
    {
        scene += GeometryNode("n", "tri");
    }
    return Document(TriangleGeometry("tri"), scene);
}

// A triangle skinned to one joint whose vertex_weights give the JOINT input the offset `jointOffset` and claim
// `influences` influences for the first vertex from a `v` of one pair: a negative offset once picked a number
// before each tuple, far outside the list, and the claim once made as many copies of the missing influence.
inline std::string SkinWeights(const std::string& jointOffset, const std::string& influences, int unknownJoints = 0)
{
    std::string names = "bone";
    for (int j = 0; j < unknownJoints; ++j)
    {
        names += " unknown" + std::to_string(j);
    }
    const std::string controllers =
        "<library_controllers><controller id=\"skin\"><skin source=\"#tri\">"
        "<source id=\"skin-joints\"><Name_array id=\"sj\" count=\"" +
        std::to_string(unknownJoints + 1) + "\">" + names +
        "</Name_array></source>"
        "<source id=\"skin-binds\"><float_array id=\"sb\" count=\"16\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
        "</float_array><technique_common><accessor source=\"#sb\" count=\"1\" stride=\"16\"/>"
        "</technique_common></source>"
        "<source id=\"skin-weights\"><float_array id=\"sw\" count=\"1\">1</float_array></source>"
        "<joints><input semantic=\"JOINT\" source=\"#skin-joints\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#skin-binds\"/></joints>"
        "<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#skin-joints\" offset=\"" +
        jointOffset +
        "\"/><input semantic=\"WEIGHT\" source=\"#skin-weights\" offset=\"1\"/>"
        "<vcount>" +
        influences + " 1 1</vcount><v>0 0</v></vertex_weights></skin></controller></library_controllers>\n";
    const std::string scene = "<node id=\"bone\" sid=\"bone\" name=\"bone\" type=\"JOINT\"/>\n"
                              "<node name=\"skinned\"><instance_controller url=\"#skin\"><skeleton>#bone</skeleton>"
                              "</instance_controller></node>\n";
    return Document(TriangleGeometry("tri"), scene, controllers);
}

// SkinWeights' triangle with `joints` more joint names that name no node: each was once a report entry of its
// own, a million of them 300 MB.
inline std::string SkinOfUnknownJoints(int joints)
{
    return SkinWeights("0", "1", joints);
}

// One geometry of `vertices` vertices (at most 65,536) in one triangle strip of triangles, instanced by `nodes`
// nodes with a material binding each of their own: every binding needs a mesh of its own, so the load's vertex
// budget decides how many are made.
inline std::string ManyBindings(int vertices, int nodes)
{
    std::string positions;
    std::string indices;
    for (int i = 0; i < vertices; ++i)
    {
        positions += std::to_string(i / 2) + " " + std::to_string(i % 2) + " 0 ";
    }
    for (int i = 0; i + 2 < vertices; ++i)
    {
        indices += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " ";
    }
    const std::string geometry =
        "<geometry id=\"strip\"><mesh><source id=\"strip-positions\"><float_array id=\"sp\" count=\"" +
        std::to_string(vertices * 3) + "\">" + positions +
        "</float_array></source><vertices id=\"strip-vertices\"><input semantic=\"POSITION\" "
        "source=\"#strip-positions\"/></vertices><triangles material=\"m\" count=\"" +
        std::to_string(vertices - 2) + "\"><input semantic=\"VERTEX\" source=\"#strip-vertices\" offset=\"0\"/><p>" +
        indices + "</p></triangles></mesh></geometry>\n";
    std::string scene;
    std::string materials;
    for (int n = 0; n < nodes; ++n)
    {
        const std::string material = "mat" + std::to_string(n);
        materials += "<material id=\"" + material + "\"><instance_effect url=\"#fx\"/></material>";
        scene += GeometryNode("n" + std::to_string(n), "strip",
                              "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#" + material +
                                  "\"/></technique_common></bind_material>");
    }
    const std::string effect = "<effect id=\"fx\"><profile_COMMON><technique sid=\"common\"><phong><diffuse>"
                               "<color>1 1 1 1</color></diffuse></phong></technique></profile_COMMON></effect>";
    return Document(geometry, scene, "", materials, effect);
}

// One triangle per material, each material with an effect and an image of its own, whose file is missing: every
// lookup of a material, its effect, its image, its binding and its texture once walked all the others, so a load
// took time in the square of their number. With oneImageId every effect names the image "shared" instead, and
// the document gives that id to one image per material, without a file, then to one more with a missing file:
// the search for the first that has one walked them all for every material.
inline std::string ManyMaterials(int count, bool oneImageId = false)
{
    std::string images;
    std::string effects;
    std::string materials;
    std::string triangles;
    std::string bindings;
    for (int i = 0; i < count; ++i)
    {
        const std::string n = std::to_string(i);
        const std::string image = oneImageId ? "shared" : "i" + n;
        images += oneImageId ? "<image id=\"shared\"/>"
                             : "<image id=\"" + image + "\"><init_from>missing_" + n + ".png</init_from></image>";
        effects += "<effect id=\"fx" + n + "\"><profile_COMMON><newparam sid=\"s" + n +
                   "\"><surface type=\"2D\"><init_from>" + image +
                   "</init_from></surface></newparam><newparam sid=\"t" + n + "\"><sampler2D><source>s" + n +
                   "</source></sampler2D></newparam><technique sid=\"common\"><phong><diffuse><texture texture=\"t" +
                   n + "\" texcoord=\"uv\"/></diffuse></phong></technique></profile_COMMON></effect>";
        materials += "<material id=\"m" + n + "\"><instance_effect url=\"#fx" + n + "\"/></material>";
        triangles += "<triangles count=\"1\" material=\"b" + n +
                     "\"><input semantic=\"VERTEX\" source=\"#tri-vertices\" offset=\"0\"/><p>0 1 2</p></triangles>";
        bindings += "<instance_material symbol=\"b" + n + "\" target=\"#m" + n + "\"/>";
    }
    if (oneImageId)
    {
        images += "<image id=\"shared\"><init_from>missing_shared.png</init_from></image>";
    }
    const std::string geometry = "<geometry id=\"tri\"><mesh><source id=\"tri-positions\"><float_array id=\"tp\" "
                                 "count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source><vertices id=\"tri-vertices\">"
                                 "<input semantic=\"POSITION\" source=\"#tri-positions\"/></vertices>" +
                                 triangles + "</mesh></geometry>\n";
    return Document(
        geometry,
        GeometryNode("n", "tri",
                     "<bind_material><technique_common>" + bindings + "</technique_common></bind_material>"),
        "<library_images>" + images + "</library_images>\n", materials, effects);
}

} // namespace hostile
