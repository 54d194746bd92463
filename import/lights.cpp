// Lights import (see lights.h).
#include "import/lights.h"

#include "import/element.h"
#include "import/import_context.h"
#include "import/transforms.h"
#include "scene/light.h"
#include "scene/scene.h"

namespace
{

void ReadThreeNumbers(ELEMENT element, float* values)
{
    NUMBER_STREAM numbers(ElementText(element));
    for (int i = 0; i < 3; ++i)
    {
        numbers.ReadFloat(values[i]);
    }
}

void ReadSpotTarget(ELEMENT lightNode, LIGHT* light)
{
    const std::string_view id = ElementAttribute(lightNode, "id");
    ELEMENT targetNode = id.empty() ? nullptr : FindTopLevelNode(std::string(id) + ".Target");
    if (!targetNode)
    {
        return;
    }
    ELEMENT matrix = ChildElement(targetNode, "matrix");
    ELEMENT translate = ChildElement(targetNode, "translate");
    if (matrix)
    {
        MATRIX4 m;
        SetIdentity(&m);
        ReadNodeMatrix(matrix, true, &m);
        light->target = {m[12], m[13], m[14]};
    }
    else if (translate)
    {
        float t[3] = {0.0f, 0.0f, 0.0f};
        ReadThreeNumbers(translate, t);
        light->target = g_ImportContext.upAxisZ ? VECTOR3{t[0], t[2], -t[1]} : VECTOR3{t[0], t[1], t[2]};
    }
    else
    {
        light->target = {0.0f, 0.0f, 0.0f};
    }
}

} // namespace

void ImportLights(ELEMENT visualScene, SCENE* scene)
{
    for (ELEMENT node : ChildElements(visualScene))
    {
        ELEMENT light = ResolveUrl(DescendantElement(node, "instance_light"));
        ELEMENT common = ChildElement(light, "technique_common");
        if (!common)
        {
            continue;
        }
        if (ChildElement(common, "ambient"))
        {
            ReadLightColor(light, &scene->ambient);
        }
        else if (ChildElement(common, "directional"))
        {
            continue;
        }
        else if (ChildElement(common, "point"))
        {
            LIGHT* point = scene->AddLight();
            ReadLightPlacement(node, point);
            ReadLightColor(light, &point->color);
            ReadMaxLightParameters(light, point, kLightTypePoint);
            point->type = kLightTypePoint;
        }
        else if (ChildElement(common, "spot"))
        {
            LIGHT* spot = scene->AddLight();
            ReadLightPlacement(node, spot);
            ReadLightColor(light, &spot->color);
            ReadMaxLightParameters(light, spot, kLightTypeSpot);
            spot->type = kLightTypeSpot;
            ReadSpotTarget(node, spot);
        }
    }
}

void ReadLightPlacement(ELEMENT node, LIGHT* light)
{
    VECTOR3 p;
    ELEMENT matrix = ChildElement(node, "matrix");
    if (matrix)
    {
        ReadNodeMatrix(matrix, true, &light->matrix);
        p = {light->matrix[12], light->matrix[13], light->matrix[14]};
    }
    else
    {
        VECTOR3 t;
        ComposeNodeTransform(node, true, &light->matrix, &t);
        p = g_ImportContext.upAxisZ ? VECTOR3{t.x, t.z, -t.y} : t;
    }
    light->position = p;
    SetIdentity(&light->matrix);
    light->matrix[12] = p.x;
    light->matrix[13] = p.y;
    light->matrix[14] = p.z;
}

void ReadLightColor(ELEMENT light, COLOR4* destination)
{
    ELEMENT color = DescendantElement(light, "color");
    if (!color)
    {
        return;
    }
    float rgb[3] = {destination->r, destination->g, destination->b};
    ReadThreeNumbers(color, rgb);
    *destination = {rgb[0], rgb[1], rgb[2], 1.0f};
}

void ReadMaxLightParameters(ELEMENT light, LIGHT* target, int kind)
{
    float multiplier = 1.0f;
    float start = 0.0f;
    float end = 0.0f;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    ELEMENT maxLight = ChildElement(ChildElement(ChildElement(light, "extra"), "technique"), "max_light");
    if (maxLight)
    {
        bool far = ParseDecimalInt(ElementText(ChildElement(maxLight, "use_far_attenuation"))) != 0;
        if (ELEMENT e = ChildElement(maxLight, "multiplier"))
        {
            multiplier = ReadElementFloat(e);
        }
        if (far)
        {
            if (ELEMENT e = ChildElement(maxLight, "attenuation_far_start"))
            {
                start = ReadElementFloat(e);
            }
            if (ELEMENT e = ChildElement(maxLight, "attenuation_far_end"))
            {
                end = ReadElementFloat(e);
            }
        }
        if (kind == kLightTypeSpot)
        {
            if (ELEMENT e = ChildElement(maxLight, "hotspot_beam"))
            {
                hotspot = ReadElementFloat(e);
            }
            if (ELEMENT e = ChildElement(maxLight, "falloff"))
            {
                falloff = ReadElementFloat(e);
            }
        }
    }
    target->multiplier = multiplier;
    target->attenuationStart = start;
    target->attenuationEnd = end;
    target->hotspot = hotspot;
    target->falloff = falloff;
}

ELEMENT FindTopLevelNode(const std::string& id)
{
    for (ELEMENT node : ChildElements(g_ImportContext.visualScene))
    {
        if (ElementAttribute(node, "id") == id)
        {
            return node;
        }
    }
    return nullptr;
}
