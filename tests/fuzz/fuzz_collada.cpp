// Fuzz target: a whole COLLADA document import through the entry points the demo uses (geometry, materials,
// textures, lights, skin controllers, animations), with the GL uploads done for real on the test display.
// The bytes become a document in the scratch directory; each input is imported into a fresh scene that is then
// deleted again, so anything a load leaves behind shows up as a leak.
#include <cstddef>
#include <cstdint>

#include "import/document.h"
#include "scene/scene.h"
#include "tests/fuzz/support.h"
#include "tests/gl_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureGlWindow();
    const std::string path = WriteFuzzFile("input.dae", data, size);
    SCENE* scene = new SCENE;
    MODEL3D* root = scene->AddModel(&scene->models);
    LoadModelFileFrom(root, path);
    LoadLightsFileFrom(scene, path);
    delete scene;
    return 0;
}
