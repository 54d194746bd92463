// Fixture documents for the scene-import tests.
#include "tests/import_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "scene/model.h"

namespace
{

// Removes the process's fixture directory at exit.
struct FIXTURE_DIRECTORY
{
    std::string path;
    ~FIXTURE_DIRECTORY()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// With TARN_FIXTURE_ARCHIVE set, every distinct document a test writes is kept for the readers' comparison
// (tools/compare-readers.sh): a directory of the archive named for the document's text receives the document and
// the other files of the fixture directory as they stand (so the images it names come along). A text already
// kept, by this process or another test's, is not kept again.
void ArchiveFixture(const std::filesystem::path& document, const std::string& text)
{
    const char* archive = std::getenv("TARN_FIXTURE_ARCHIVE");
    const std::string extension = document.extension().string();
    if (!archive || !*archive || (extension != ".dae" && extension != ".DAE"))
    {
        return;
    }
    char name[17];
    snprintf(name, sizeof(name), "%016zx", std::hash<std::string>{}(text));
    const std::filesystem::path copy = std::filesystem::path(archive) / name;
    std::error_code ignored;
    std::filesystem::create_directories(copy.parent_path(), ignored);
    if (!std::filesystem::create_directory(copy, ignored))
    {
        return;
    }
    const std::filesystem::path from = FixtureDirectory();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from, ignored))
    {
        const std::string kind = entry.path().extension().string();
        const bool otherDocument =
            (kind == ".dae" || kind == ".DAE") && entry.path().lexically_normal() != document.lexically_normal();
        if (!entry.is_regular_file() || otherDocument)
        {
            continue;
        }
        const std::filesystem::path to = copy / std::filesystem::relative(entry.path(), from, ignored);
        std::filesystem::create_directories(to.parent_path(), ignored);
        std::filesystem::copy_file(entry.path(), to, ignored);
    }
}

} // namespace

std::string FixtureDirectory()
{
    static const FIXTURE_DIRECTORY directory{[]
                                             {
                                                 std::filesystem::path path =
                                                     std::filesystem::path(TARN_BINARY_DIR) / "import_fixtures" /
                                                     std::to_string(static_cast<long>(getpid()));
                                                 std::filesystem::remove_all(path);
                                                 std::filesystem::create_directories(path);
                                                 return path.string() + "/";
                                             }()};
    return directory.path;
}

std::string WriteFixture(const std::string& name, const std::string& text)
{
    std::filesystem::path path = FixtureDirectory() + name;
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    ArchiveFixture(path, text);
    return path.string();
}

std::string ColladaDocument(const std::string& upAxis, const std::string& body)
{
    std::string asset = upAxis.empty() ? "<asset/>" : "<asset><up_axis>" + upAxis + "</up_axis></asset>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n" +
           asset + "\n" + body + "\n</COLLADA>\n";
}

std::string RequiredLibraries(const std::string& geometries, const std::string& visualScenes,
                              const std::string& effects, const std::string& materials)
{
    return "<library_geometries>" + geometries + "</library_geometries>\n<library_visual_scenes>" + visualScenes +
           "</library_visual_scenes>\n<library_effects>" + effects + "</library_effects>\n<library_materials>" +
           materials + "</library_materials>\n";
}

std::string StandardGeometries()
{
    return R"(
<geometry id="tri"><mesh>
  <source id="tri-positions"><float_array id="tri-positions-array" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
  <vertices id="tri-vertices"><input semantic="POSITION" source="#tri-positions"/></vertices>
  <triangles count="1"><input semantic="VERTEX" source="#tri-vertices" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry>
<geometry id="quad"><mesh>
  <source id="quad-positions"><float_array id="quad-positions-array" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array></source>
  <vertices id="quad-vertices"><input semantic="POSITION" source="#quad-positions"/></vertices>
  <triangles count="2"><input semantic="VERTEX" source="#quad-vertices" offset="0"/><p>0 1 2 0 2 3</p></triangles>
</mesh></geometry>
<geometry id="poly"><mesh>
  <source id="poly-positions"><float_array id="poly-positions-array" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
  <vertices id="poly-vertices"><input semantic="POSITION" source="#poly-positions"/></vertices>
  <polylist count="1"><input semantic="VERTEX" source="#poly-vertices" offset="0"/><vcount>3</vcount><p>0 1 2</p></polylist>
</mesh></geometry>
<geometry id="zero"><mesh>
  <source id="zero-positions"><float_array id="zero-positions-array" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
  <vertices id="zero-vertices"><input semantic="POSITION" source="#zero-positions"/></vertices>
  <triangles count="0"><input semantic="VERTEX" source="#zero-vertices" offset="0"/></triangles>
</mesh></geometry>
)";
}

std::string ModelTreeShape(const MODEL3D* model)
{
    std::string shape;
    for (const MODEL3D* child = model->firstChild; child; child = static_cast<const MODEL3D*>(child->next))
    {
        if (!shape.empty())
        {
            shape += ",";
        }
        shape += child->name ? child->name : "<null>";
        if (child->firstChild)
        {
            shape += "(" + ModelTreeShape(child) + ")";
        }
    }
    return shape;
}

MODEL3D* ChildAt(const MODEL3D* model, int index)
{
    MODEL3D* child = model->firstChild;
    for (int i = 0; child && i < index; ++i)
    {
        child = static_cast<MODEL3D*>(child->next);
    }
    return child;
}

std::string WriteTga32(const std::string& name, int width, int height, const uint8_t* rgba)
{
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = 32;
    for (int i = 0; i < width * height; ++i)
    {
        const uint8_t* p = rgba + i * 4;
        bytes += static_cast<char>(p[2]);
        bytes += static_cast<char>(p[1]);
        bytes += static_cast<char>(p[0]);
        bytes += static_cast<char>(p[3]);
    }
    return WriteFixture(name, bytes);
}
