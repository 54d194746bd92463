// Fuzz target: a whole COLLADA document import through the entry points the demo uses (geometry, materials,
// textures, lights, skin controllers, animations), with the GL uploads done for real on the test display.
// The bytes become a document in the scratch directory; each input is imported into a fresh scene that is then
// deleted again, so anything a load leaves behind shows up as a leak. The input's last byte chooses the import:
// odd (a trailing tab or carriage return, say) the extended one, even (a trailing newline) the default one, so
// that every document of the corpus is explored both ways and a finding reproduces from its bytes alone.
#include <cstddef>
#include <cstdint>

#include "import/document.h"
#include "import/import_report.h"
#include "scene/scene.h"
#include "tests/fuzz/support.h"
#include "tests/gl_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureGlWindow();
    g_ImportOptions.extended = size > 0 && (data[size - 1] & 1) != 0;
    const std::string path = WriteFuzzFile("input.dae", data, size);
    SCENE* scene = new SCENE;
    MODEL3D* root = scene->AddModel(&scene->models);
    LoadModelFileFrom(root, path);
    LoadLightsFileFrom(scene, path);
    delete scene;
    g_ImportOptions.extended = false;
    return 0;
}
