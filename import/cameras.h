// Cameras import of the extended import: every instance_camera in the node tree of the visual scene becomes a
// CAMERA3D of the scene, placed by the world transform of the node holding it (looking down that node's -Z axis,
// +Y up) and projecting as the camera's optics say: a perspective from yfov and/or xfov with aspect_ratio, znear
// and zfar; an orthographic camera a parallel projection from ymag and/or xmag. The default import makes no
// cameras. What cannot be made into a camera is reported (import_report.h).
#pragma once

#include "import/element.h"

class SCENE;

// Whether a load makes cameras: the extended import does, the default one does not.
bool ImportsCameras();
// Appends the cameras of the visual scene to the scene's cameras, in document order (depth first); the scene's
// active camera stays what it was, unless it had none: then the first one made becomes active. When the optics
// give no aspect ratio (no aspect_ratio, and not both fields of view or both magnifications), the camera's
// viewport (the window) gives it. A camera without usable optics is reported instead.
void ImportCameras(ELEMENT visualScene, SCENE* scene);
