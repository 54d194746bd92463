// Checks the shipped scene documents and their images against what the engine's import and decoders read:
// the documents are generated (tools/gen_*.py), and a regenerated file that drifts out of that subset would
// otherwise only show as a wrong picture. Uses the COLLADA DOM directly, no engine code.

#include <dae.h>
#include <dae/daeElement.h>
#include <dae/daeURI.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// One row of the document table. The fields are filled by position in kDocuments, so their order
// matters.
struct DocumentCase
{
    const char* path;   // relative to the repository root
    const char* upAxis; // expected up_axis text
};

// GoogleTest finds this overload by argument-dependent lookup and prints the path for a parameter
// instead of its raw bytes.
void PrintTo(const DocumentCase& document, std::ostream* out)
{
    *out << document.path;
}

// Each row runs through every AssetDocumentTest case. The light and skin tests at the end name
// their documents themselves, so a row added here doesn't reach them.
const DocumentCase kDocuments[] = {
    {"data/teapot.DAE", "Y_UP"},
    {"data/PruebaLuces.DAE", "Z_UP"},
    {"tests/data/skinned_bend.dae", "Z_UP"},
    {"tests/data/skinned_bend_matrix.dae", "Z_UP"},
};

std::string SourcePath(const std::string& relative)
{
    return std::string(TARN_SOURCE_DIR) + "/" + relative;
}

// Splits on any run of whitespace, so line breaks inside a generated array don't matter. The
// iterator pair selects the vector's range constructor; a default-constructed iterator marks the
// end.
std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Extraction stops at the first token that isn't a number: "1 2 x 3" gives two values. Malformed
// text therefore shows up as a wrong size in the callers' count checks.
std::vector<double> Numbers(const std::string& text)
{
    std::istringstream in(text);
    return {std::istream_iterator<double>(in), std::istream_iterator<double>()};
}

// Direct children only, in document order; a null name matches every element. The raw pointers
// outlive the local array of references because the document still holds the elements, so they are
// good for as long as its DAE object.
std::vector<daeElement*> Children(daeElement* element, const char* name)
{
    std::vector<daeElement*> result;
    daeTArray<daeElementRef> children = element->getChildren();
    for (size_t i = 0; i < children.getCount(); i++)
    {
        if (name == nullptr || std::strcmp(children[i]->getElementName(), name) == 0)
        {
            result.push_back(children[i]);
        }
    }
    return result;
}

// Walks depth first and adds a match before descending into it, so the output is in document
// order. The starting element itself isn't tested, and matches are appended to whatever out
// already holds.
void CollectDescendants(daeElement* element, const char* name, std::vector<daeElement*>& out)
{
    for (daeElement* child : Children(element, nullptr))
    {
        if (std::strcmp(child->getElementName(), name) == 0)
        {
            out.push_back(child);
        }
        CollectDescendants(child, name, out);
    }
}

std::vector<daeElement*> Descendants(daeElement* element, const char* name)
{
    std::vector<daeElement*> out;
    CollectDescendants(element, name, out);
    return out;
}

// The URI is built with the element as its container, so a fragment such as "#id" is looked up in
// that element's own document. The result is null when nothing has that id.
daeElement* Resolve(daeElement* element, const char* attribute)
{
    daeURI uri(*element, element->getAttribute(attribute));
    return uri.getElement();
}

// A file that can't be opened gives an empty vector, which the size checks in ImageProblem then
// report as a bad header.
std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Doesn't check bounds: the caller must have made sure that at + 3 is inside the buffer. The top
// byte is widened to unsigned before the shift, because 0x80 or more would otherwise reach the
// sign bit of an int.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t Le16(const std::vector<unsigned char>& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// Empty when the file is a variant one of the engine's decoders reads in full, else the reason it is not.
std::string ImageProblem(const std::string& path)
{
    std::vector<unsigned char> b = ReadFile(path);
    std::string extension = path.substr(path.find('.'));
    for (char& c : extension)
    {
        // Lower-casing lets ".TGA" and ".tga" take the same branch. The cast to unsigned char is
        // needed because tolower is undefined for negative values.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == ".png")
    {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // 33 bytes are the 8-byte signature plus the complete IHDR chunk (4 length, 4 type, 13
        // data, 4 checksum), so the reads at 24 and 25 below are in range.
        if (b.size() < 33 || std::memcmp(b.data(), signature, 8) != 0)
        {
            return "no PNG signature";
        }
        // Byte 24 is the bit depth and byte 25 the colour type, where 2 is RGB and 6 is RGBA. Grey
        // and palette images are refused.
        int colourType = b[25];
        return (b[24] == 8 && (colourType == 2 || colourType == 6)) ? "" : "PNG is not 8-bit RGB or RGBA";
    }
    if (extension == ".tga")
    {
        // The fixed TGA header is 18 bytes long, and byte 1 is non-zero when a colour map follows.
        if (b.size() < 18 || b[1] != 0)
        {
            return "TGA header missing or colour-mapped";
        }
        size_t width = Le16(b, 12), height = Le16(b, 14), pixelBytes = 0;
        // Byte 2 is the image type and byte 16 the bits per pixel. Run-length encoded files have
        // other type numbers and so end in the last branch.
        if (b[2] == 2 && b[16] == 32)
        {
            pixelBytes = 4;
        }
        else if (b[2] == 3 && b[16] == 8)
        {
            pixelBytes = 1;
        }
        else
        {
            return "TGA is neither 32-bit true colour nor 8-bit grey, uncompressed";
        }
        // Byte 0 is the length of the optional ID field between header and pixels. A 64x64 32-bit
        // image without one needs 18 + 0 + 64 * 64 * 4 = 16402 bytes; extra bytes after the
        // pixels, such as a footer, are accepted.
        return b.size() >= 18 + b[0] + width * height * pixelBytes ? "" : "TGA pixel data truncated";
    }
    if (extension == ".bmp")
    {
        // 54 bytes are the 14-byte file header plus the 40-byte info header. The value at 14 is
        // the info header's own size and the one at 30 the compression, 0 meaning none. The size
        // test comes first, so the later reads stay inside the buffer.
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le32(b, 14) != 40 || Le32(b, 30) != 0)
        {
            return "BMP is not an uncompressed file with the 40-byte info header";
        }
        // Both sizes are signed in the format. A top-down BMP stores a negative height, which the
        // next test refuses.
        int32_t width = int32_t(Le32(b, 18)), height = int32_t(Le32(b, 22));
        int bits = Le16(b, 28);
        if (width <= 0 || height <= 0 || (bits != 24 && bits != 8))
        {
            return "BMP size or bit count not read by the decoder";
        }
        // Rows are padded to a multiple of four bytes: five pixels at 24 bits take 15 bytes and
        // are stored as 16.
        size_t rowBytes = (size_t(width) * bits / 8 + 3) / 4 * 4;
        // A full palette is 256 entries of 4 bytes, placed between the headers and the pixels.
        size_t palette = bits == 8 ? 1024 : 0;
        // The count of used colours may be 0, which stands for the full 256 at this depth. Any
        // other count would make the palette shorter than the 1024 bytes assumed below.
        if (bits == 8 && Le32(b, 46) != 0 && Le32(b, 46) != 256)
        {
            return "8-bit BMP without a full 256-entry palette";
        }
        return b.size() >= 54 + palette + rowBytes * height ? "" : "BMP pixel data truncated";
    }
    return "no decoder for the extension";
}

// Opens the parameter's document afresh for every test. A failed ASSERT in SetUp keeps the test
// body from running, so the bodies use root without checking it.
class AssetDocumentTest : public ::testing::TestWithParam<DocumentCase>
{
protected:
    void SetUp() override
    {
        root = dae.open(SourcePath(GetParam().path));
        ASSERT_NE(root, nullptr) << GetParam().path;
    }

    // Owns every element that root and the helpers point to, so no element pointer may be used
    // after it is destroyed. The null arguments select the library's default database and I/O
    // plugin.
    DAE dae{nullptr, nullptr, "1.4.1"};
    daeElement* root = nullptr;
};

TEST_P(AssetDocumentTest, HeaderAndRequiredLibraries)
{
    daeElement* asset = root->getChild("asset");
    ASSERT_NE(asset, nullptr);
    daeElement* upAxis = asset->getChild("up_axis");
    ASSERT_NE(upAxis, nullptr);
    EXPECT_EQ(upAxis->getCharData(), GetParam().upAxis);
    // EXPECT rather than ASSERT, so one run lists every missing library.
    for (const char* library : {"library_visual_scenes", "library_geometries", "library_effects", "library_materials"})
    {
        EXPECT_NE(root->getDescendant(library), nullptr) << library;
    }
}

// The import takes attribute sources by their id text, per vertex in position order, and one index per corner.
TEST_P(AssetDocumentTest, MeshesUseSharedPerVertexIndices)
{
    std::vector<daeElement*> meshes = Descendants(root, "mesh");
    ASSERT_FALSE(meshes.empty());
    for (daeElement* mesh : meshes)
    {
        size_t vertexCount = 0;
        bool positionsSeen = false;
        for (daeElement* source : Children(mesh, "source"))
        {
            std::string id = source->getAttribute("id");
            daeElement* array = source->getChild("float_array");
            ASSERT_NE(array, nullptr) << id;
            size_t values = Numbers(array->getCharData()).size();
            // The declared count must equal the numbers actually parsed, which catches both a
            // stale count and an unreadable token.
            EXPECT_EQ(values, size_t(std::stoul(array->getAttribute("count")))) << id;
            if (id.find("position") != std::string::npos || id.find("POSITION") != std::string::npos)
            {
                positionsSeen = true;
                // Three coordinates per vertex: 24 values make 8 vertices. The sources that follow
                // are measured against this number, so the position source has to come first.
                vertexCount = values / 3;
                continue;
            }
            ASSERT_TRUE(positionsSeen) << id << " comes before the position source";
            // Values per vertex, chosen by id: "map1" sources have 3, "UV0" sources 2, and all
            // others, such as normals, 3. With 8 vertices a "UV0" source must hold 16 values.
            size_t perVertex = id.find("map1") != std::string::npos ? 3 : id.find("UV0") != std::string::npos ? 2 : 3;
            EXPECT_EQ(values, vertexCount * perVertex) << id;
        }
        ASSERT_GT(vertexCount, 0u);
        // Keeps every valid index within 16 bits.
        EXPECT_LT(vertexCount, 65536u);
        std::vector<daeElement*> triangles = Children(mesh, "triangles");
        ASSERT_FALSE(triangles.empty());
        for (daeElement* list : triangles)
        {
            EXPECT_EQ(Children(list, "input").size(), 1u) << "one shared index per corner";
            EXPECT_FALSE(list->getAttribute("material").empty());
            std::vector<double> indices = Numbers(list->getChild("p")->getCharData());
            // Three corners per triangle and one index per corner, so a count of 12 needs 36
            // numbers. More than one index per corner would break this equality.
            ASSERT_EQ(indices.size(), 3 * size_t(std::stoul(list->getAttribute("count"))));
            for (double index : indices)
            {
                ASSERT_LT(index, double(vertexCount));
            }
        }
    }
}

// Each material reaches its image through the first child of profile_COMMON, and the image file is one the
// decoders read completely; an image path with a second dot would match no decoder.
TEST_P(AssetDocumentTest, MaterialsReachDecodableImages)
{
    std::string directory = GetParam().path;
    // Keeps the trailing slash: "data/teapot.DAE" becomes "data/". Image paths are taken relative
    // to the document's directory.
    directory = directory.substr(0, directory.rfind('/') + 1);
    std::vector<daeElement*> effects = Descendants(root, "effect");
    ASSERT_FALSE(effects.empty());
    for (daeElement* effect : effects)
    {
        daeElement* profile = effect->getChild("profile_COMMON");
        ASSERT_NE(profile, nullptr);
        // Only the first child is looked at, so a surface declared in a later one fails here even
        // though the document may be valid COLLADA.
        daeElement* surface = Children(profile, nullptr).front()->getChild("surface");
        ASSERT_NE(surface, nullptr) << effect->getAttribute("id");
        EXPECT_EQ(surface->getAttribute("type"), "2D");
        std::string imageId = surface->getChild("init_from")->getCharData();
        daeElement* image = nullptr;
        for (daeElement* candidate : Descendants(root, "image"))
        {
            image = candidate->getAttribute("id") == imageId ? candidate : image;
        }
        ASSERT_NE(image, nullptr) << imageId;
        std::string file = image->getChild("init_from")->getCharData();
        // The prefix has to go before the dot check below, since its own dot would count:
        // "./wall.png" becomes "wall.png".
        if (file.rfind("./", 0) == 0)
        {
            file = file.substr(2);
        }
        EXPECT_EQ(file.find('.'), file.rfind('.')) << file;
        EXPECT_EQ(ImageProblem(SourcePath(directory + file)), "") << file;
    }
}

TEST_P(AssetDocumentTest, InstanceReferencesResolve)
{
    for (const char* kind : {"instance_geometry", "instance_controller", "instance_light", "instance_effect"})
    {
        for (daeElement* instance : Descendants(root, kind))
        {
            EXPECT_NE(Resolve(instance, "url"), nullptr) << kind << " " << instance->getAttribute("url");
        }
    }
    // Kept apart from the loop above because this element holds its reference in "target" instead
    // of "url".
    for (daeElement* instance : Descendants(root, "instance_material"))
    {
        EXPECT_NE(Resolve(instance, "target"), nullptr) << instance->getAttribute("target");
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, AssetDocumentTest, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<DocumentCase>& info)
                         {
                             // Test names may not contain slashes or dots, so "data/teapot.DAE"
                             // becomes "teapot_DAE". The directory is dropped, so file names in
                             // the table must differ from each other after this replacement.
                             std::string name = info.param.path;
                             name = name.substr(name.rfind('/') + 1);
                             for (char& c : name)
                             {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The demo's own two lights take shader slots 0 and 1 and the shaders have five, so the room may add three point
// or spot lights at most; each spot light aims at its ".Target" node.
TEST(AssetLightsTest, RoomLightsFitTheShaderSlots)
{
    DAE dae(nullptr, nullptr, "1.4.1");
    daeElement* root = dae.open(SourcePath("data/PruebaLuces.DAE"));
    ASSERT_NE(root, nullptr);
    daeElement* scene = root->getDescendant("visual_scene");
    ASSERT_NE(scene, nullptr);
    int slotLights = 0, ambient = 0;
    // Only top-level nodes of the scene are visited, and each contributes at most one light, the
    // first found beneath it.
    for (daeElement* node : Children(scene, "node"))
    {
        daeElement* instance = node->getDescendant("instance_light");
        if (instance == nullptr)
        {
            continue;
        }
        daeElement* light = Resolve(instance, "url");
        ASSERT_NE(light, nullptr);
        daeElement* common = light->getChild("technique_common");
        ASSERT_NE(common, nullptr);
        ambient += common->getChild("ambient") != nullptr;
        // Ambient and directional lights are not counted against the shader slots.
        if (common->getChild("point") == nullptr && common->getChild("spot") == nullptr)
        {
            continue;
        }
        slotLights++;
        if (common->getChild("spot") != nullptr)
        {
            std::string target = node->getAttribute("id") + ".Target";
            bool found = false;
            for (daeElement* other : Children(scene, "node"))
            {
                found = found || other->getAttribute("id") == target;
            }
            EXPECT_TRUE(found) << target;
        }
    }
    EXPECT_EQ(ambient, 1);
    EXPECT_GE(slotLights, 2);
    EXPECT_LE(slotLights, 3);
}

// The skin's joint names must be the sids (and ids) of the skeleton's joint nodes, and every vertex of the skinned
// mesh needs one vcount entry, or the armature and the weights come out short.
TEST(AssetSkinTest, SkinMatchesSkeletonAndMesh)
{
    for (const char* path : {"tests/data/skinned_bend.dae", "tests/data/skinned_bend_matrix.dae"})
    {
        DAE dae(nullptr, nullptr, "1.4.1");
        daeElement* root = dae.open(SourcePath(path));
        ASSERT_NE(root, nullptr) << path;
        daeElement* skin = root->getDescendant("skin");
        ASSERT_NE(skin, nullptr);
        daeElement* names = skin->getDescendant("Name_array");
        ASSERT_NE(names, nullptr);
        std::vector<std::string> joints = Tokens(names->getCharData());
        std::vector<std::string> sids;
        // Descendants returns nodes in document order, parents before children, so the comparison
        // below checks the order of the joints as well as their names.
        for (daeElement* node : Descendants(root->getDescendant("visual_scene"), "node"))
        {
            if (node->getAttribute("type") == "JOINT")
            {
                EXPECT_EQ(node->getAttribute("sid"), node->getAttribute("id"));
                sids.push_back(node->getAttribute("sid"));
            }
        }
        EXPECT_EQ(sids, joints) << path;
        daeElement* geometry = nullptr;
        for (daeElement* candidate : Descendants(root, "geometry"))
        {
            // The skin refers to its mesh as "#id", hence the prefix before comparing.
            geometry = "#" + candidate->getAttribute("id") == skin->getAttribute("source") ? candidate : geometry;
        }
        ASSERT_NE(geometry, nullptr);
        // Takes the geometry's first float_array as the positions, which relies on the source
        // order that MeshesUseSharedPerVertexIndices checks for these same documents.
        size_t vertexCount = Numbers(geometry->getDescendant("float_array")->getCharData()).size() / 3;
        daeElement* weights = skin->getChild("vertex_weights");
        std::vector<double> vcount = Numbers(weights->getChild("vcount")->getCharData());
        EXPECT_EQ(vcount.size(), vertexCount) << path;
        size_t pairs = 0;
        for (double c : vcount)
        {
            pairs += size_t(c);
        }
        // Each influence is a joint index and a weight index. A vcount of "1 2 2" means 5
        // influences, so v must hold 10 numbers.
        EXPECT_EQ(Numbers(weights->getChild("v")->getCharData()).size(), 2 * pairs) << path;
        EXPECT_EQ(Children(root->getDescendant("library_animations"), "animation").size(), 1u) << path;
    }
}

} // namespace
