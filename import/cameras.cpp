// Cameras import (see cameras.h).
#include "import/cameras.h"

#include <cmath>
#include <string>

#include "import/import_report.h"
#include "import/transforms.h"
#include "scene/scene.h"

namespace
{

// A child's number, or 0 when the child is absent (the optics' values are all positive where they are usable).
float OptionalValue(ELEMENT parent, const char* name)
{
    ELEMENT child = ChildElement(parent, name);
    return child ? ReadElementFloat(child) : 0.0f;
}

double Radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

double Degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

// The optics of a perspective camera onto target; why they are unusable, or empty.
std::string ReadPerspective(ELEMENT perspective, double viewportAspect, double nearPlane, double farPlane,
                            CAMERA3D* target)
{
    const double yfov = OptionalValue(perspective, "yfov");
    const double xfov = OptionalValue(perspective, "xfov");
    double aspect = OptionalValue(perspective, "aspect_ratio");
    if (yfov >= 180.0 || xfov >= 180.0 || (yfov <= 0.0 && xfov <= 0.0))
    {
        return "perspective without a field of view between 0 and 180 degrees (xfov or yfov)";
    }
    if (aspect <= 0.0)
    {
        aspect =
            (yfov > 0.0 && xfov > 0.0) ? std::tan(Radians(xfov) / 2.0) / std::tan(Radians(yfov) / 2.0) : viewportAspect;
    }
    const double fov = yfov > 0.0 ? yfov : Degrees(2.0 * std::atan(std::tan(Radians(xfov) / 2.0) / aspect));
    target->SetPerspective(fov, aspect, nearPlane, farPlane);
    return std::string();
}

// The optics of an orthographic camera onto target; why they are unusable, or empty. xmag and ymag are the
// half-width and half-height of the view.
std::string ReadOrthographic(ELEMENT orthographic, double viewportAspect, double nearPlane, double farPlane,
                             CAMERA3D* target)
{
    const double ymag = OptionalValue(orthographic, "ymag");
    const double xmag = OptionalValue(orthographic, "xmag");
    double aspect = OptionalValue(orthographic, "aspect_ratio");
    if (ymag <= 0.0 && xmag <= 0.0)
    {
        return "orthographic without a magnification (xmag or ymag)";
    }
    if (aspect <= 0.0)
    {
        aspect = (ymag > 0.0 && xmag > 0.0) ? xmag / ymag : viewportAspect;
    }
    target->SetOrthographic(ymag > 0.0 ? ymag : xmag / aspect, aspect, nearPlane, farPlane);
    return std::string();
}

// Why the camera element's optics make no projection, or empty when target now has it.
std::string ReadOptics(ELEMENT camera, CAMERA3D* target)
{
    ELEMENT common = ChildElement(ChildElement(camera, "optics"), "technique_common");
    ELEMENT perspective = ChildElement(common, "perspective");
    ELEMENT orthographic = ChildElement(common, "orthographic");
    ELEMENT projection = perspective ? perspective : orthographic;
    if (!projection)
    {
        return "no perspective or orthographic optics";
    }
    const double nearPlane = ChildElement(projection, "znear") ? OptionalValue(projection, "znear") : target->nearPlane;
    const double farPlane = ChildElement(projection, "zfar") ? OptionalValue(projection, "zfar") : target->farPlane;
    if (!(nearPlane > 0.0) || !(farPlane > nearPlane))
    {
        return "clipping planes that are not 0 < znear < zfar";
    }
    const double viewportAspect = double(target->viewportWidth) / double(target->viewportHeight);
    return perspective ? ReadPerspective(perspective, viewportAspect, nearPlane, farPlane, target)
                       : ReadOrthographic(orthographic, viewportAspect, nearPlane, farPlane, target);
}

std::string CameraLabel(ELEMENT camera, ELEMENT instance)
{
    const std::string_view id = ElementAttribute(camera, "id");
    return "camera \"" + std::string(id.empty() ? ElementAttribute(instance, "url") : id) + "\"";
}

// The world transform of a node of the camera walk, worked out when a camera of the node or of a node below asks
// for it: most nodes hold no camera, and reading the transform of every node for nothing took a good part of a
// small document's load.
class NODE_WORLD
{
public:
    // parent: the world of the enclosing node, or null for a top-level node (placed from the identity).
    NODE_WORLD(NODE_WORLD* parent, ELEMENT node, bool topLevel) : parent(parent), node(node), topLevel(topLevel) {}
    const MATRIX4& Get()
    {
        if (!known)
        {
            MATRIX4 parentWorld;
            if (!parent)
            {
                SetIdentity(&parentWorld);
            }
            MATRIX4 local;
            SetIdentity(&local);
            ReadNodeTransform(node, topLevel, &local);
            Multiply(&world, parent ? &parent->Get() : &parentWorld, &local);
            known = true;
        }
        return world;
    }

private:
    NODE_WORLD* const parent;
    const ELEMENT node;
    const bool topLevel;
    bool known = false;
    MATRIX4 world;
};

// The cameras a node instances, placed by world, then those of its child nodes.
void ImportNodeCameras(NODE_WORLD* parent, ELEMENT node, bool topLevel, SCENE* scene)
{
    NODE_WORLD world(parent, node, topLevel);
    for (ELEMENT child : ChildElements(node))
    {
        if (ElementIs(child, "node"))
        {
            ImportNodeCameras(&world, child, false, scene);
            continue;
        }
        if (!ElementIs(child, "instance_camera"))
        {
            continue;
        }
        ELEMENT camera = ResolveUrl(child);
        if (!ElementIs(camera, "camera"))
        {
            ReportSkipped(CameraLabel(nullptr, child), "unresolved url");
            continue;
        }
        CAMERA3D* made = new CAMERA3D;
        const std::string problem = ReadOptics(camera, made);
        if (!problem.empty())
        {
            delete made;
            ReportSkipped(CameraLabel(camera, child), problem);
            continue;
        }
        std::string_view name = ElementAttribute(node, "name");
        made->SetName(std::string(name.empty() ? ElementAttribute(node, "id") : name).c_str());
        made->SetWorldPlacement(world.Get());
        AppendToList(&scene->cameras, made);
    }
}

} // namespace

bool ImportsCameras()
{
    return g_ImportOptions.extended;
}

void ImportCameras(ELEMENT visualScene, SCENE* scene)
{
    if (!ImportsCameras())
    {
        return;
    }
    CAMERA3D* const active = scene->activeCamera;
    CAMERA3D* last = scene->cameras.first;
    while (last && NextInList(last))
    {
        last = NextInList(last);
    }
    for (ELEMENT node : ChildElements(visualScene))
    {
        if (ElementIs(node, "node"))
        {
            ImportNodeCameras(nullptr, node, true, scene);
        }
    }
    CAMERA3D* first = last ? NextInList(last) : scene->cameras.first;
    scene->activeCamera = active ? active : first;
}
