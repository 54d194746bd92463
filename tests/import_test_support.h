// Fixture documents for the scene-import tests: small COLLADA texts written into a private temporary directory
// of the test process, so that every test can open exactly the document it describes.
#pragma once

#include <string>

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
