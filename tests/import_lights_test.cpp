// Lights import: ambient colour, point and spot lights with their slots, placement by the top-level node (turned
// to Y-up in Z-up documents), the max_light parameters, and spot targets found through the ".Target" node.
#include <gtest/gtest.h>

#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/lights.h"
#include "scene/scene.h"
#include "tests/import_test_support.h"

namespace
{

const char* kLights = R"(
<library_lights>
  <light id="ambientA"><technique_common><ambient><color>0.9 0.9 0.9</color></ambient></technique_common></light>
  <light id="ambientB"><technique_common><ambient><color>0.2 0.3 0.4</color></ambient></technique_common></light>
  <light id="plainPoint"><technique_common><point><color>1 0.5 0.25</color></point></technique_common></light>
  <light id="sun"><technique_common><directional><color>1 1 1</color></directional></technique_common></light>
  <light id="farPoint"><technique_common><point><color>0 1 0</color></point></technique_common>
    <extra><technique profile="MAX3D"><max_light>
      <multiplier>2.5</multiplier><use_far_attenuation>1</use_far_attenuation>
      <attenuation_far_start>10</attenuation_far_start><attenuation_far_end>50</attenuation_far_end>
      <hotspot_beam>43</hotspot_beam><falloff>45</falloff>
    </max_light></technique></extra></light>
  <light id="nearPoint"><technique_common><point><color>0 0 1</color></point></technique_common>
    <extra><technique profile="MAX3D"><max_light>
      <use_far_attenuation>0</use_far_attenuation>
      <attenuation_far_start>10</attenuation_far_start><attenuation_far_end>50</attenuation_far_end>
    </max_light></technique></extra></light>
  <light id="spot"><technique_common><spot><color>1 1 0</color></spot></technique_common>
    <extra><technique profile="OTHER"><max_light>
      <use_far_attenuation>0</use_far_attenuation><hotspot_beam>43</hotspot_beam><falloff>45</falloff>
    </max_light></technique></extra></light>
</library_lights>
<library_cameras><camera id="cam"><optics><technique_common><perspective><yfov>45</yfov><znear>1</znear>
  <zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>)";

const char* kNodes = R"(
<node id="Ambient1"><instance_light url="#ambientA"/></node>
<node id="Point01"><rotate>0 1 0 45</rotate><translate>1 2 3</translate><scale>2 2 2</scale>
  <instance_light url="#plainPoint"/></node>
<node id="Sun"><translate>9 9 9</translate><instance_light url="#sun"/></node>
<node id="Camera"><instance_camera url="#cam"/></node>
<node id="Group"><translate>4 5 6</translate>
  <node id="Nested"><translate>100 100 100</translate><instance_light url="#farPoint"/></node></node>
<node id="Near"><matrix>1 0 0 7 0 1 0 8 0 0 1 9 0 0 0 1</matrix><instance_light url="#nearPoint"/></node>
<node id="Spot01"><translate>0 0 5</translate><instance_light url="#spot"/></node>
<node id="Spot01.Target"><translate>1 2 3</translate></node>
<node id="Spot02"><instance_light url="#spot"/></node>
<node id="Spot03"><instance_light url="#spot"/></node>
<node id="Spot03.Target"><matrix>1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</matrix></node>
<node id="Spot04"><instance_light url="#spot"/></node>
<node id="Spot04.Target"><rotate>0 0 1 30</rotate></node>
<node><instance_light url="#spot"/></node>
<node id="Dangling"><instance_light url="#nothing"/></node>
<node id="Ambient2"><instance_light url="#ambientB"/></node>
)";

std::vector<LIGHT*> LightsOf(const SCENE& scene)
{
    std::vector<LIGHT*> lights;
    for (LIGHT* light = scene.lights.first; light; light = NextInList(light))
    {
        lights.push_back(light);
    }
    return lights;
}

void ExpectVector(const VECTOR3& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// The position as the document writes it, turned into the engine's frame.
VECTOR3 Placed(bool zUp, float x, float y, float z)
{
    return zUp ? VECTOR3{x, z, -y} : VECTOR3{x, y, z};
}

TEST(ImportLights, LightsOfTheTopLevelNodes)
{
    for (bool zUp : {false, true})
    {
        std::string axis = zUp ? "Z_UP" : "Y_UP";
        std::string text =
            ColladaDocument(axis, kLights + RequiredLibraries("", "<visual_scene id=\"vs\">" + std::string(kNodes) +
                                                                      "</visual_scene>"));
        SCENE scene;
        ASSERT_TRUE(LoadLightsFileFrom(&scene, WriteFixture("lights.dae", text))) << axis;
        // Light nodes carry no geometry: the map root stays empty, and no camera is created.
        EXPECT_EQ(scene.models.count, 1);
        EXPECT_EQ(scene.models.first->childCount, 0);
        EXPECT_EQ(scene.cameras.count, 0);
        EXPECT_EQ(scene.activeCamera, nullptr);

        // The later ambient light wins.
        EXPECT_FLOAT_EQ(scene.ambient.r, 0.2f);
        EXPECT_FLOAT_EQ(scene.ambient.g, 0.3f);
        EXPECT_FLOAT_EQ(scene.ambient.b, 0.4f);
        EXPECT_FLOAT_EQ(scene.ambient.a, 1.0f);

        std::vector<LIGHT*> lights = LightsOf(scene);
        ASSERT_EQ(lights.size(), 8u) << axis;
        for (size_t i = 0; i < lights.size(); ++i)
        {
            EXPECT_EQ(lights[i]->slot, static_cast<int>(i));
            // Lights keep only their position: the rest of the matrix is identity.
            for (int k = 0; k < 12; ++k)
            {
                EXPECT_EQ(lights[i]->matrix[k], (k % 5 == 0) ? 1.0f : 0.0f) << axis << " light " << i;
            }
            EXPECT_EQ(lights[i]->matrix[15], 1.0f);
            EXPECT_EQ(lights[i]->position.x, lights[i]->matrix[12]);
            EXPECT_EQ(lights[i]->position.y, lights[i]->matrix[13]);
            EXPECT_EQ(lights[i]->position.z, lights[i]->matrix[14]);
        }

        // Point without extra, placed by its translate despite rotation and scale; the directional light
        // before it created nothing, so the next point light has slot 1.
        LIGHT* plain = lights[0];
        EXPECT_EQ(plain->type, 1);
        ExpectVector(plain->position, Placed(zUp, 1, 2, 3).x, Placed(zUp, 1, 2, 3).y, Placed(zUp, 1, 2, 3).z, axis);
        EXPECT_FLOAT_EQ(plain->color.r, 1.0f);
        EXPECT_FLOAT_EQ(plain->color.g, 0.5f);
        EXPECT_FLOAT_EQ(plain->color.b, 0.25f);
        EXPECT_FLOAT_EQ(plain->color.a, 1.0f);
        EXPECT_EQ(plain->multiplier, 1.0f);
        EXPECT_EQ(plain->attenuationStart, 0.0f);
        EXPECT_EQ(plain->attenuationEnd, 0.0f);

        // Nested instance_light: placed by the top-level node; far attenuation on; cone angles not read for a
        // point light.
        LIGHT* far = lights[1];
        EXPECT_EQ(far->type, 1);
        VECTOR3 group = Placed(zUp, 4, 5, 6);
        ExpectVector(far->position, group.x, group.y, group.z, axis);
        EXPECT_FLOAT_EQ(far->multiplier, 2.5f);
        EXPECT_FLOAT_EQ(far->attenuationStart, 10.0f);
        EXPECT_FLOAT_EQ(far->attenuationEnd, 50.0f);
        EXPECT_EQ(far->hotspot, 0.0f);
        EXPECT_EQ(far->falloff, 0.0f);

        // Far attenuation off: the range stays 0. Placed by its matrix.
        LIGHT* nearLight = lights[2];
        EXPECT_EQ(nearLight->attenuationStart, 0.0f);
        EXPECT_EQ(nearLight->attenuationEnd, 0.0f);
        VECTOR3 matrixPlace = Placed(zUp, 7, 8, 9);
        ExpectVector(nearLight->position, matrixPlace.x, matrixPlace.y, matrixPlace.z, axis);

        // Spots: cone angles whatever the far attenuation says, and the four kinds of target.
        LIGHT* spot = lights[3];
        EXPECT_EQ(spot->type, 2);
        EXPECT_FLOAT_EQ(spot->hotspot, 43.0f);
        EXPECT_FLOAT_EQ(spot->falloff, 45.0f);
        VECTOR3 at = Placed(zUp, 0, 0, 5);
        ExpectVector(spot->position, at.x, at.y, at.z, axis);
        VECTOR3 target = Placed(zUp, 1, 2, 3);
        ExpectVector(spot->target, target.x, target.y, target.z, axis + " translate target");
        ExpectVector(lights[4]->target, 0, 0, 1, axis + " no target");
        ExpectVector(lights[5]->target, target.x, target.y, target.z, axis + " matrix target");
        ExpectVector(lights[6]->target, 0, 0, 0, axis + " target without translation");
        // A spot node without id has no target either.
        ExpectVector(lights[7]->target, 0, 0, 1, axis + " no id");
        EXPECT_EQ(lights[7]->type, 2);
    }
}

TEST(ImportLights, ColourAndParametersKeepDefaultsWhereTheDocumentIsSilent)
{
    std::string text = ColladaDocument("Y_UP", R"(<library_lights>
        <light id="bare"><technique_common><point/></technique_common></light>
        <light id="short"><technique_common><point><color>0.5</color></point></technique_common>
          <extra><technique profile="MAX3D"><max_light><multiplier>oops</multiplier>
          <use_far_attenuation>1</use_far_attenuation></max_light></technique></extra></light>
        </library_lights>)" + RequiredLibraries("", "<visual_scene/>"));
    ASSERT_TRUE(OpenDocument(WriteFixture("silent.dae", text)));
    ELEMENT library = DescendantElement(g_ImportContext.root, "library_lights");
    std::vector<ELEMENT> lights = ChildElements(library);
    ASSERT_EQ(lights.size(), 2u);

    LIGHT light;
    light.color = {0.1f, 0.2f, 0.3f, 0.4f};
    light.multiplier = 7.0f;
    light.attenuationEnd = 7.0f;
    ReadLightColor(lights[0], &light.color);
    EXPECT_EQ(light.color.r, 0.1f);
    EXPECT_EQ(light.color.a, 0.4f);
    ReadMaxLightParameters(lights[0], &light, 2);
    EXPECT_EQ(light.multiplier, 1.0f);
    EXPECT_EQ(light.attenuationEnd, 0.0f);

    // Numbers missing from the colour keep their values; alpha becomes 1. A multiplier that is not a number
    // reads as 0; far attenuation on without its values keeps 0.
    ReadLightColor(lights[1], &light.color);
    EXPECT_EQ(light.color.r, 0.5f);
    EXPECT_EQ(light.color.g, 0.2f);
    EXPECT_EQ(light.color.a, 1.0f);
    ReadMaxLightParameters(lights[1], &light, 1);
    EXPECT_EQ(light.multiplier, 0.0f);
    EXPECT_EQ(light.attenuationStart, 0.0f);
}

} // namespace
