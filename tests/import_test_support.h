// Fixture documents for the scene-import tests: small COLLADA texts written into a private temporary directory
// of the test process, so that every test can open exactly the document it describes.
#pragma once

#include <cstdint>
#include <string>

#include "import/import_report.h"

class MODEL3D;

// Directory (ending in '/') private to this test process, created on first use.
std::string FixtureDirectory();
// Writes text to FixtureDirectory() + name (creating sub-directories) and returns that path.
std::string WriteFixture(const std::string& name, const std::string& text);
// A COLLADA 1.4.1 document: an asset with the given up_axis element text (none at all when upAxis is empty),
// followed by body.
std::string ColladaDocument(const std::string& upAxis, const std::string& body);
// The four libraries every loadable document needs, empty except for what is passed in.
std::string RequiredLibraries(const std::string& geometries, const std::string& visualScenes,
                              const std::string& effects = "", const std::string& materials = "");

// Geometry library entries used across the tests: "tri" (3 vertices, one triangle), "quad" (4 vertices, two
// triangles), "poly" (a polylist only) and "zero" (a triangles element with count 0).
std::string StandardGeometries();

// The shape of a model tree as text: each child's name, followed by its children in parentheses, separated by
// commas; e.g. "a,b(c,d)".
std::string ModelTreeShape(const MODEL3D* model);
// The index-th child of model (0 = first), or null.
MODEL3D* ChildAt(const MODEL3D* model, int index);

// Writes an uncompressed 32-bit TGA of width x height pixels given as red, green, blue, alpha bytes.
std::string WriteTga32(const std::string& name, int width, int height, const uint8_t* rgba);

// Sets the import mode (g_ImportOptions.extended) for one scope; the default mode again after it.
class IMPORT_MODE
{
public:
    explicit IMPORT_MODE(bool extended) { g_ImportOptions.extended = extended; }
    ~IMPORT_MODE() { g_ImportOptions.extended = false; }
    IMPORT_MODE(const IMPORT_MODE&) = delete;
    IMPORT_MODE& operator=(const IMPORT_MODE&) = delete;
};
