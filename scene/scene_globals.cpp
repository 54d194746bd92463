// Storage of the scene-level globals; see scene/scene_globals.h for who writes them and when.
#include "scene/scene_globals.h"

MATRIXSTACK* g_ModelMatrixStack = nullptr;
CAMERA3D* g_DefaultCamera = nullptr;
CAMERA3D* g_ActiveCamera = nullptr;
SCENE* g_Scene = nullptr;
SCENE* g_LitScene = nullptr;
