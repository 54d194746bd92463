// The state of the COLLADA load in progress, shared by the steps of the scene import (document checks, node
// walk, transforms, geometry, materials, lights, skin controllers and animations).
#pragma once

#include "import/child_lookup.h"
#include "import/element.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct MATRIXSTACK;

// Why the last load refused its document, for tools that report it; the engine itself only uses the results.
enum IMPORT_FAILURE : int
{
    kImportOk = 0,
    kImportUnreadable,     // the file cannot be opened or parsed
    kImportNoUpAxis,       // no asset/up_axis
    kImportXUp,            // up_axis X_UP
    kImportMissingLibrary, // one of the four required libraries is absent (its field below is null)
    kImportNoVisualScene,  // no visual_scene below library_visual_scenes
};

// Where the last load's wall-clock time went, in milliseconds: reading the file, parsing it, building the engine's
// objects (walk, geometry, materials with their images, skins, animations), and the GL upload.
struct IMPORT_TIMING
{
    double readMs = 0.0;
    double parseMs = 0.0;
    double buildMs = 0.0;
    double uploadMs = 0.0;
};

// The children of one parent by the value of one of their attributes, each value's in document order
// (import/child_lookup.h).
using CHILD_INDEX = std::unordered_map<std::string_view, std::vector<FOUND_CHILD>>;
struct CHILD_INDEX_KEY
{
    ELEMENT parent;
    std::string_view attribute;
    bool operator==(const CHILD_INDEX_KEY& other) const
    {
        return parent == other.parent && attribute == other.attribute;
    }
};
struct CHILD_INDEX_KEY_HASH
{
    size_t operator()(const CHILD_INDEX_KEY& key) const
    {
        return std::hash<const void*>()(key.parent) ^ std::hash<std::string_view>()(key.attribute);
    }
};

// Answers the load works out once, however many times its materials, bindings and images ask. All of them depend
// on the open document alone, and many point into it: OpenDocument resets them together with the document.
struct LOAD_LOOKUPS
{
    // Image files looked up by the load, so that each path is looked for once however many materials name it:
    // each path asked for with the file found for it ("" when none), and the entry names of each directory
    // listed for a name in another letter case (import/directory_listings.h).
    std::unordered_map<std::string, std::string> imageFiles;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> directoryNames;
    // The parents with many children looked up by an attribute, each with its index.
    std::unordered_map<CHILD_INDEX_KEY, CHILD_INDEX, CHILD_INDEX_KEY_HASH> childIndexes;
    // The file of an image name by the engine's reading, the URI of an image id by the extended one, the blinn or
    // phong element of an effect id: a document may name one image or effect from any number of materials and give
    // any number of elements one id. Keys and values point into the open document.
    std::unordered_map<std::string_view, std::string_view> imageFilesByName;
    std::unordered_map<std::string_view, std::string_view> imageUrisById;
    std::unordered_map<std::string_view, ELEMENT> shadingsByEffectId;
};

struct IMPORT_CONTEXT
{
    ELEMENT root = nullptr;                 // COLLADA element of the document opened last
    ELEMENT libraryVisualScenes = nullptr;  // first of each library element, breadth-first (required)
    ELEMENT libraryGeometries = nullptr;    // required
    ELEMENT libraryEffects = nullptr;       // required
    ELEMENT libraryMaterials = nullptr;     // required
    ELEMENT libraryImages = nullptr;        // optional
    ELEMENT libraryControllers = nullptr;   // optional, recorded only
    ELEMENT libraryAnimations = nullptr;    // optional; its presence runs the animation import
    ELEMENT libraryLights = nullptr;        // optional, recorded only
    ELEMENT libraryCameras = nullptr;       // optional, recorded only
    ELEMENT visualScene = nullptr;          // first visual_scene below libraryVisualScenes
    ELEMENT jointNameArray = nullptr;       // joint Name_array recorded by the skin controller import for the
                                            // animation import; cleared when a document is opened
    bool upAxisZ = false;                   // the document is Z-up (its top-level nodes are turned to Y-up)
    bool upAxisX = false;                   // the document is X-up; only the extended import opens (and turns) it
    std::string baseDirectory;              // directory of the document's path, ending in a separator; image
                                            // files are resolved against it
    MATRIXSTACK* matrixStack = nullptr;     // 64 slots of scratch space, owned, alive only while a load runs
    IMPORT_FAILURE lastFailure = kImportOk; // set by OpenDocument and the load operations on every outcome
    std::string failureDetail;              // the reader's plain words for kImportUnreadable, else empty
    IMPORT_TIMING timing;                   // of the last load operation, for tools
    LOAD_LOOKUPS lookups;                   // reset when a document is opened
};

// Written by OpenDocument and the load operations (import/document.h), read by every import step. The element
// fields point into the last document opened and stay valid until the next open; the reader owns them.
extern IMPORT_CONTEXT g_ImportContext;

// The answer for key in one of the load's maps above, found with find(key) the first time it is asked for.
template <typename MAP, typename KEY, typename FIND>
const typename MAP::mapped_type& FindOnce(MAP& map, const KEY& key, FIND find)
{
    const auto [known, added] = map.try_emplace(key);
    if (added)
    {
        known->second = find(key);
    }
    return known->second;
}
