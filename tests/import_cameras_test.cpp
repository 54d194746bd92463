// Cameras of the extended import: each instance_camera becomes a scene camera placed by the world transform of
// its node (the node transforms composed from the top level down, turned to Y-up for a Z-up document) and
// projecting as its optics say; optics that make no usable projection are reported instead, and the default
// import makes no cameras at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/import_report.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// A document whose library_cameras holds one camera "cam" with the given optics, and whose visual scene holds
// nodes.
std::string CameraDocument(const std::string& upAxis, const std::string& optics, const std::string& nodes)
{
    return ColladaDocument(
        upAxis, "<library_cameras><camera id=\"cam\">" + optics + "</camera></library_cameras>" +
                    RequiredLibraries(StandardGeometries(), "<visual_scene id=\"vs\">" + nodes + "</visual_scene>"));
}

// The fields go in verbatim, so a value left out of them is an absent element, not a zero. The
// projection cases rely on that to tell a missing zfar or aspect ratio from a bad one.
std::string Optics(const std::string& kind, const std::string& fields)
{
    return "<optics><technique_common><" + kind + ">" + fields + "</" + kind + "></technique_common></optics>";
}

// Both texts must occur in the same entry, each as a substring, so a case can give just the
// telling part of a reason. It reads the global report, so ask right after the load in question.
bool Reported(const std::string& what, const std::string& reason)
{
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        if (skip.what.find(what) != std::string::npos && skip.reason.find(reason) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// Treats the matrix as column-major, with the translation in elements 12 to 14, and the point as
// having w = 1. The bottom row is ignored and nothing is divided by w, so this suits view and
// world matrices but not a perspective projection.
VECTOR3 Apply(const MATRIX4& m, const VECTOR3& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

VECTOR3 Plus(const VECTOR3& a, const VECTOR3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The tolerance is absolute, which fits the coordinates of a few units used here. Each axis is its
// own expectation, so a failure shows every component that is off.
void ExpectNear(const VECTOR3& v, const VECTOR3& expected, const std::string& what)
{
    EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
}

} // namespace

// The window is 1200 x 768: optics without an aspect ratio take 1.5625 from it.
TEST(ImportCameras, OpticsBecomeTheProjection)
{
    // A refused row fills its numbers with zeros that are never compared: the loop moves on once
    // it has found the reason in the report.
    struct CASE
    {
        const char* name;
        std::string optics;
        bool made;
        bool orthographic;
        double fieldOfView; // perspective: vertical, degrees
        double halfHeight;  // orthographic
        double aspect;
        double nearPlane, farPlane;
        const char* reason; // when not made
    };
    const std::string planes = "<znear>0.5</znear><zfar>50</zfar>";
    // Half angles relate through the aspect ratio: tan(vertical / 2) = tan(horizontal / 2) /
    // aspect. For 90 degrees across that is 1 / 1.5625 = 0.64, which gives about 65.24 degrees
    // vertically.
    const double fromXfov90 = 2.0 * std::atan(1.0 / 1.5625) * 180.0 / M_PI;
    // Whatever pair the document gives, a camera is expected to hold a vertical extent and an
    // aspect. An xfov of 90 with aspect 2 gives 2 * atan(0.5), about 53.13 degrees; xfov 90 with
    // yfov 60 gives aspect tan(45) / tan(30), about 1.732. In the orthographic rows, xmag 3 with
    // ymag 2 gives aspect 1.5, and xmag 3 with aspect 1.5 gives half height 2. Without clipping
    // planes the expected defaults are 0.1 and 10000.
    const CASE cases[] = {
        {"yfov and aspect", Optics("perspective", "<yfov>45</yfov><aspect_ratio>2</aspect_ratio>" + planes), true,
         false, 45.0, 0.0, 2.0, 0.5, 50.0, ""},
        {"xfov and aspect", Optics("perspective", "<xfov>90</xfov><aspect_ratio>2</aspect_ratio>" + planes), true,
         false, 2.0 * std::atan(0.5) * 180.0 / M_PI, 0.0, 2.0, 0.5, 50.0, ""},
        {"both fields of view", Optics("perspective", "<xfov>90</xfov><yfov>60</yfov>" + planes), true, false, 60.0,
         0.0, 1.0 / std::tan(M_PI / 6.0), 0.5, 50.0, ""},
        {"yfov alone", Optics("perspective", "<yfov>30</yfov>" + planes), true, false, 30.0, 0.0, 1.5625, 0.5, 50.0,
         ""},
        {"xfov alone", Optics("perspective", "<xfov>90</xfov>" + planes), true, false, fromXfov90, 0.0, 1.5625, 0.5,
         50.0, ""},
        {"no clipping planes", Optics("perspective", "<yfov>30</yfov>"), true, false, 30.0, 0.0, 1.5625, 0.1, 10000.0,
         ""},
        {"both magnifications", Optics("orthographic", "<xmag>3</xmag><ymag>2</ymag>" + planes), true, true, 0.0, 2.0,
         1.5, 0.5, 50.0, ""},
        {"xmag and aspect", Optics("orthographic", "<xmag>3</xmag><aspect_ratio>1.5</aspect_ratio>" + planes), true,
         true, 0.0, 2.0, 1.5, 0.5, 50.0, ""},
        {"ymag alone", Optics("orthographic", "<ymag>2</ymag>" + planes), true, true, 0.0, 2.0, 1.5625, 0.5, 50.0, ""},
        {"no optics", "", false, false, 0, 0, 0, 0, 0, "no perspective or orthographic optics"},
        {"znear 0", Optics("perspective", "<yfov>30</yfov><znear>0</znear><zfar>50</zfar>"), false, false, 0, 0, 0, 0,
         0, "clipping planes"},
        {"zfar before znear", Optics("perspective", "<yfov>30</yfov><znear>5</znear><zfar>1</zfar>"), false, false, 0,
         0, 0, 0, 0, "clipping planes"},
        {"a field of view of 180", Optics("perspective", "<yfov>180</yfov>" + planes), false, false, 0, 0, 0, 0, 0,
         "field of view"},
        {"no field of view", Optics("perspective", planes), false, false, 0, 0, 0, 0, 0, "field of view"},
        {"no magnification", Optics("orthographic", planes), false, false, 0, 0, 0, 0, 0, "magnification"},
    };
    EnsureGlWindow();
    // Holds for the whole loop; in the default import the rows that expect a camera would find
    // none.
    IMPORT_MODE mode(true);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCENE scene;
        const std::string path =
            WriteFixture("camera_optics.dae",
                         CameraDocument("Y_UP", c.optics, R"(<node name="C"><instance_camera url="#cam"/></node>)"));
        // The load succeeds for the refused rows too: unusable optics cost the document its
        // camera, not the load.
        ASSERT_TRUE(LoadLightsFileFrom(&scene, path));
        // Has to be an assertion, since the made rows go on to dereference the first camera.
        ASSERT_EQ(scene.cameras.count, c.made ? 1 : 0);
        if (!c.made)
        {
            EXPECT_TRUE(Reported("camera \"cam\"", c.reason));
            continue;
        }
        const CAMERA3D* camera = scene.cameras.first;
        // The name comes from the node, not from the id "cam" of the camera element.
        EXPECT_STREQ(camera->name, "C");
        EXPECT_EQ(camera->orthographic, c.orthographic);
        EXPECT_NEAR(camera->aspect, c.aspect, 1e-5);
        EXPECT_NEAR(camera->nearPlane, c.nearPlane, 1e-6);
        EXPECT_NEAR(camera->farPlane, c.farPlane, 1e-3);
        const MATRIX4& p = *camera->projectionStack->top;
        if (c.orthographic)
        {
            // With half height 2 and aspect 1.5 the scales are 1 / 2 vertically and 1 / 3
            // horizontally. A zero in element 11 keeps depth out of w, so size does not change
            // with distance.
            EXPECT_NEAR(camera->halfHeight, c.halfHeight, 1e-5);
            EXPECT_NEAR(p[5], 1.0 / c.halfHeight, 1e-5);
            EXPECT_NEAR(p[0], 1.0 / (c.halfHeight * c.aspect), 1e-5);
            EXPECT_EQ(p[11], 0.0f);
        }
        else
        {
            EXPECT_NEAR(camera->fieldOfView, c.fieldOfView, 1e-3);
            // Dividing by 360 rather than 180 halves the angle while turning it into radians. A
            // field of view of 45 degrees gives 1 / tan(22.5), about 2.414, and with aspect 2 a
            // horizontal scale of about 1.207. The -1 in element 11 makes w the distance ahead of
            // the eye.
            const double focal = 1.0 / std::tan(c.fieldOfView * M_PI / 360.0);
            EXPECT_NEAR(p[5], focal, 1e-4);
            EXPECT_NEAR(p[0], focal / c.aspect, 1e-4);
            EXPECT_EQ(p[11], -1.0f);
        }
    }
}

// The eye is the origin of the node's world transform and the camera looks down its -Z axis with +Y up: the view
// matrix takes the eye to the origin, a point one unit ahead to (0, 0, -1) and one unit above to (0, 1, 0),
// whatever the scale on the way.
TEST(ImportCameras, PlacementIsTheWorldTransformOfTheNode)
{
    // The eye is a point, while ahead and up are unit offsets from it, all in the Y-up world after
    // any turn of the document.
    struct CASE
    {
        const char* name;
        const char* upAxis;
        std::string nodes;
        VECTOR3 eye, ahead, up;
    };
    const char* camera = "<instance_camera url=\"#cam\"/>";
    // In the nested row the parent's quarter turn about Y takes the child's (0, 0, 2) to (2, 0,
    // 0), and the parent's own translation adds (0, 0, 5). In the scaled row the scale stands
    // first, so it doubles the translation to 2. The Z-up row maps (x, y, z) to (x, z, -y), taking
    // (0, -4, 1) to (0, 1, 4).
    const CASE cases[] = {
        {"translated",
         "Y_UP",
         std::string("<node name=\"C\"><translate>1 2 3</translate>") + camera + "</node>",
         {1, 2, 3},
         {0, 0, -1},
         {0, 1, 0}},
        {"nested below a turned node",
         "Y_UP",
         std::string("<node name=\"P\"><translate>0 0 5</translate><rotate>0 1 0 90</rotate>"
                     "<node name=\"C\"><translate>0 0 2</translate>") +
             camera + "</node></node>",
         {2, 0, 5},
         {-1, 0, 0},
         {0, 1, 0}},
        {"a matrix",
         "Y_UP",
         std::string("<node name=\"C\"><matrix>0 0 1 3  0 1 0 0  -1 0 0 0  0 0 0 1</matrix>") + camera + "</node>",
         {3, 0, 0},
         {-1, 0, 0},
         {0, 1, 0}},
        {"scaled",
         "Y_UP",
         std::string("<node name=\"C\"><scale>2 2 2</scale><translate>1 0 0</translate>") + camera + "</node>",
         {2, 0, 0},
         {0, 0, -1},
         {0, 1, 0}},
        {"Z-up, turned to look along +y",
         "Z_UP",
         std::string("<node name=\"C\"><translate>0 -4 1</translate><rotate>1 0 0 90</rotate>") + camera + "</node>",
         {0, 1, 4},
         {0, 0, -1},
         {0, 1, 0}},
    };
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    const std::string optics = Optics("perspective", "<yfov>40</yfov><znear>0.1</znear><zfar>100</zfar>");
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCENE scene;
        ASSERT_TRUE(
            LoadLightsFileFrom(&scene, WriteFixture("camera_placed.dae", CameraDocument(c.upAxis, optics, c.nodes))));
        ASSERT_EQ(scene.cameras.count, 1);
        const CAMERA3D* placed = scene.cameras.first;
        ExpectNear({placed->matrix[12], placed->matrix[13], placed->matrix[14]}, c.eye, "eye");
        EXPECT_FALSE(placed->viewChanged); // a tick keeps the view
        // The offsets are one unit long, so a scale left in the view would show: with the factor 2
        // of the scaled row, the point ahead would land at -0.5 instead of -1.
        const MATRIX4& view = *placed->viewStack->top;
        ExpectNear(Apply(view, c.eye), {0, 0, 0}, "the eye in view space");
        ExpectNear(Apply(view, Plus(c.eye, c.ahead)), {0, 0, -1}, "a point ahead in view space");
        ExpectNear(Apply(view, Plus(c.eye, c.up)), {0, 1, 0}, "a point above in view space");
    }
}

// A scene keeps the active camera it had; one without gets the first camera of the document. The default import
// makes no cameras and says so for each camera node.
TEST(ImportCameras, ActiveCameraAndTheDefaultImport)
{
    EnsureGlWindow();
    const std::string optics = Optics("perspective", "<yfov>40</yfov>");
    // Two nodes instance the same camera element and each must give its own scene camera, one of
    // them from below a group. The third points at an id that does not exist.
    const std::string path =
        WriteFixture("two_cameras.dae", CameraDocument("Y_UP", optics,
                                                       R"(<node name="First"><instance_camera url="#cam"/></node>
                          <node name="Group"><node name="Second"><instance_camera url="#cam"/></node></node>
                          <node name="Lost"><instance_camera url="#nowhere"/></node>)"));
    {
        // Confined to this block so that the last load of the test runs in the default import.
        IMPORT_MODE mode(true);
        SCENE fresh;
        ASSERT_TRUE(LoadLightsFileFrom(&fresh, path));
        ASSERT_EQ(fresh.cameras.count, 2);
        EXPECT_STREQ(fresh.cameras.first->name, "First");
        EXPECT_STREQ(NextInList(fresh.cameras.first)->name, "Second");
        EXPECT_EQ(fresh.activeCamera, fresh.cameras.first);
        EXPECT_TRUE(Reported("camera \"#nowhere\"", "unresolved url"));

        // The camera added before the load counts too: one of its own and two from the document
        // make 3.
        SCENE owned;
        CAMERA3D* own = owned.AddCamera();
        ASSERT_TRUE(LoadLightsFileFrom(&owned, path));
        EXPECT_EQ(owned.cameras.count, 3);
        EXPECT_EQ(owned.activeCamera, own);
    }
    SCENE plain;
    ASSERT_TRUE(LoadLightsFileFrom(&plain, path));
    EXPECT_EQ(plain.cameras.count, 0);
    EXPECT_TRUE(Reported("node \"First\"", "camera node: cameras are not imported"));
    // The instance_camera sits on the child Second, yet the entry expected here names its parent,
    // Group.
    EXPECT_TRUE(Reported("node \"Group\"", "camera node: cameras are not imported"));
}
