// Fixture documents for the scene-import tests.
#include "tests/import_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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

} // namespace

std::string FixtureDirectory()
{
    static const FIXTURE_DIRECTORY directory{[] {
        std::filesystem::path path = std::filesystem::path(TARN_BINARY_DIR) / "import_fixtures" /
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
    std::ofstream out(path, std::ios::binary);
    out << text;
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
