// Lights import (see lights.h).
#include "import/lights.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "import/element.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/transforms.h"
#include "scene/light.h"
#include "scene/scene.h"

namespace
{

// Turns the lights placed in a COLLADA visual scene into the scene's ambient colour and LIGHT
// objects. ImportLights drives it: for a top-level node it picks one light instance, resolves it
// to the light element, then places the light and reads its parameters and colour. Without the
// extended option, placement comes from the top-level node and parameters from the max_light
// block. With it, a light lacking that block is placed by its full chain of transforms and read
// from COLLADA's own fields. The spot target is read last, because it may replace the aim that
// placement has set.
void ReadSpotTarget(ELEMENT lightNode, LIGHT* light)
{
    const std::string_view id = ElementAttribute(lightNode, "id");
    // The empty id is kept out of the lookup, which would otherwise search for a node called just
    // ".Target". When no node is found, light->target keeps what the caller's placement step left
    // in it.
    ELEMENT targetNode = id.empty() ? nullptr : FindTopLevelNode(std::string(id) + ".Target");
    if (!targetNode)
    {
        return;
    }
    ELEMENT matrix = ChildElement(targetNode, "matrix");
    ELEMENT translate = ChildElement(targetNode, "translate");
    // A matrix wins over a translate when the node has both. A target node with neither, for
    // example one holding just a rotate, puts the target at the origin.
    if (matrix)
    {
        MATRIX4 m;
        SetIdentity(&m);
        ReadNodeMatrix(matrix, true, &m);
        // Elements 12 to 14 hold a matrix's translation throughout this code.
        light->target = {m[12], m[13], m[14]};
    }
    else if (translate)
    {
        float t[3] = {0.0f, 0.0f, 0.0f};
        ReadElementNumbers(translate, t, 3);
        light->target = TurnedToYUp({t[0], t[1], t[2]});
    }
    else
    {
        light->target = {0.0f, 0.0f, 0.0f};
    }
}

// An empty id gives way to the instance's url, so that a report can still name a light whose url
// led nowhere.
std::string LightLabel(ELEMENT light, ELEMENT instance)
{
    const std::string_view id = ElementAttribute(light, "id");
    return "light \"" + std::string(id.empty() ? ElementAttribute(instance, "url") : id) + "\"";
}

// Every instance_light below node (the node itself excluded), in no particular order.
std::vector<ELEMENT> LightInstancesBelow(ELEMENT node)
{
    std::vector<ELEMENT> found;
    // The walk starts from the node's children, which is what excludes the node itself. A stack
    // replaces recursion, so nesting depth does not use up the call stack.
    std::vector<ELEMENT> pending = ChildElements(node);
    while (!pending.empty())
    {
        ELEMENT element = pending.back();
        pending.pop_back();
        if (ElementIs(element, "instance_light"))
        {
            found.push_back(element);
        }
        for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
        {
            pending.push_back(child);
        }
    }
    return found;
}

// The world transform of the node holding a light's instance: the node transforms from the top-level node down
// to it, the top-level one turned to Y-up.
MATRIX4 WorldOfInstance(ELEMENT topLevelNode, ELEMENT instance)
{
    std::vector<ELEMENT> chain;
    // The walk climbs from the instance's parent, so the chain is stored innermost node first. For
    // an instance directly below the top-level node it holds that single node.
    for (ELEMENT node = ParentElement(instance); node; node = ParentElement(node))
    {
        chain.push_back(node);
        if (node == topLevelNode)
        {
            break;
        }
    }
    MATRIX4 world;
    SetIdentity(&world);
    // Going through the chain backwards multiplies from the outermost node inwards.
    for (auto node = chain.rbegin(); node != chain.rend(); ++node)
    {
        MATRIX4 local;
        SetIdentity(&local);
        // The flag that turns to Y-up is true for the top-level node alone; turning the nested
        // nodes as well would apply the same change of axes more than once.
        ReadNodeTransform(*node, *node == topLevelNode, &local);
        // The result goes to a separate matrix because world is also an operand of the
        // multiplication.
        MATRIX4 product;
        Multiply(&product, &world, &local);
        world = product;
    }
    return world;
}

// Places a light read from COLLADA's own fields by the world transform of the node holding its instance: its
// position is that node's origin, and it shines down the node's -Z axis (the target is one unit along it), as
// COLLADA's spot and directional lights do.
void PlaceByWorldTransform(ELEMENT topLevelNode, ELEMENT instance, LIGHT* light)
{
    const MATRIX4 world = WorldOfInstance(topLevelNode, instance);
    const VECTOR3 p = {world[12], world[13], world[14]};
    light->position = p;
    // The light's matrix gets the position without the node's rotation or scale; the direction
    // survives only in target.
    SetIdentity(&light->matrix);
    light->matrix[12] = p.x;
    light->matrix[13] = p.y;
    light->matrix[14] = p.z;
    // Elements 8 to 10 are the node's Z axis in world space. Its length carries the node's scale,
    // hence the division below: with a Z scale of 2 and no rotation, d is (0, 0, -2) and becomes
    // (0, 0, -1), so a light at (5, 0, 0) aims at (5, 0, -1).
    VECTOR3 d = {-world[8], -world[9], -world[10]};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
    {
        d = {d.x / length, d.y / length, d.z / length};
    }
    else
    {
        // A Z scale of zero leaves no axis to normalise; world -Z stands in and avoids a division
        // by zero.
        d = {0.0f, 0.0f, -1.0f};
    }
    light->target = {p.x + d.x, p.y + d.y, p.z + d.z};
}

// The distance at which constant + linear * d + quadratic * d^2 reaches level (above constant), or 0 when it
// never does.
float AttenuationDistance(float constant, float linear, float quadratic, float level)
{
    if (quadratic > 0.0f)
    {
        // This is the larger root of the quadratic equation, the one that is not negative when
        // level is above constant. With constant 1, linear 0, quadratic 0.25 and level 2 it gives
        // sqrt(1) / 0.5 = 2.
        return (-linear + std::sqrt(linear * linear + 4.0f * quadratic * (level - constant))) / (2.0f * quadratic);
    }
    return linear > 0.0f ? (level - constant) / linear : 0.0f;
}

// The fallback applies to a missing child; a child that is present is used whatever number it
// holds.
float ChildValue(ELEMENT element, const char* name, float fallback)
{
    ELEMENT child = ChildElement(element, name);
    return child ? ReadElementFloat(child) : fallback;
}

} // namespace

ELEMENT MaxLightBlock(ELEMENT light)
{
    return ChildElement(ChildElement(ChildElement(light, "extra"), "technique"), "max_light");
}

// Overwrites the multiplier, fade range and cone angles together, so nothing set in them earlier
// survives. Position, target, colour and type are left to the caller.
void ReadCommonLightParameters(ELEMENT light, LIGHT* target, int kind)
{
    ELEMENT common = ChildElement(light, "technique_common");
    ELEMENT fields = ChildElement(common, kind == kLightTypeSpot ? "spot" : "point");
    // Negative coefficients are raised to 0, which keeps the square root in AttenuationDistance
    // real and the distances from turning negative.
    const float constant = std::max(ChildValue(fields, "constant_attenuation", 1.0f), 0.0f);
    const float linear = std::max(ChildValue(fields, "linear_attenuation", 0.0f), 0.0f);
    const float quadratic = std::max(ChildValue(fields, "quadratic_attenuation", 0.0f), 0.0f);
    target->multiplier = constant > 0.0f ? 1.0f / constant : 1.0f;
    target->attenuationStart = 0.0f;
    target->attenuationEnd = 0.0f;
    target->hotspot = 0.0f;
    target->falloff = 0.0f;
    if (kind != kLightTypeDirectional && (linear > 0.0f || quadratic > 0.0f))
    {
        // The levels scale with the constant term because the intensity at the light is 1 /
        // constant. With constant 2 and linear 0.5, the multiplier is 0.5, the fade starts at (4 -
        // 2) / 0.5 = 4 and ends at (40 - 2) / 0.5 = 76.
        const float reference = constant > 0.0f ? constant : 1.0f;
        target->attenuationStart = AttenuationDistance(constant, linear, quadratic, 2.0f * reference);
        target->attenuationEnd = AttenuationDistance(constant, linear, quadratic, 20.0f * reference);
    }
    if (kind == kLightTypeSpot)
    {
        const float falloff = ChildValue(fields, "falloff_angle", 180.0f);
        const float exponent = ChildValue(fields, "falloff_exponent", 0.0f);
        float hotspot = falloff;
        if (exponent > 0.0f)
        {
            // Solves cos(a)^exponent = 0.5 for the half angle a. An exponent of 1 gives 60
            // degrees, so a full angle of 120; an exponent of 10 gives about 42, which stays the
            // hotspot in a 60 degree cone but is cut to 30 in a 30 degree one.
            const double halfAngle = std::acos(std::pow(0.5, 1.0 / double(exponent)));
            hotspot = std::min(falloff, float(2.0 * halfAngle * 180.0 / M_PI));
        }
        target->falloff = falloff;
        target->hotspot = hotspot;
    }
}

void ImportLights(ELEMENT visualScene, SCENE* scene)
{
    const bool extended = g_ImportOptions.extended;
    for (ELEMENT node : ChildElements(visualScene))
    {
        ELEMENT instance = DescendantElement(node, "instance_light");
        if (!instance)
        {
            continue;
        }
        // The extra instances are reported before the chosen one is resolved, so they appear in
        // the report even if that one is then skipped too.
        for (ELEMENT other : LightInstancesBelow(node))
        {
            if (other != instance)
            {
                ReportSkipped(LightLabel(ResolveUrl(other), other),
                              "a top-level node places one light: the first instance_light below it is imported");
            }
        }
        ELEMENT light = ResolveUrl(instance);
        if (!light)
        {
            ReportSkipped(LightLabel(nullptr, instance), "unresolved url");
            continue;
        }
        ELEMENT common = ChildElement(light, "technique_common");
        if (!common)
        {
            ReportSkipped(LightLabel(light, instance), "no technique_common");
            continue;
        }
        // The extended import reads a light without a max_light block from COLLADA's own fields.
        const bool ownFields = extended && !MaxLightBlock(light);
        // The kinds are tested in a fixed order, ambient first. An ambient light adds no LIGHT: it
        // writes straight into the scene, so with several of them the last colour read stands.
        if (ChildElement(common, "ambient"))
        {
            ReadLightColor(light, &scene->ambient);
        }
        else if (ChildElement(common, "directional"))
        {
            if (!extended)
            {
                ReportSkipped(LightLabel(light, instance),
                              "directional lights are not imported (--extended imports them)");
                continue;
            }
            LIGHT* directional = scene->AddLight();
            // A directional light is placed by the world transform even when it has a max_light
            // block; the block affects its multiplier alone.
            PlaceByWorldTransform(node, instance, directional);
            ReadLightColor(light, &directional->color);
            ReadCommonLightParameters(light, directional, kLightTypeDirectional);
            if (!ownFields)
            {
                // Replaces the multiplier that ReadCommonLightParameters has just written, so this
                // must stay after that call.
                directional->multiplier = ChildValue(MaxLightBlock(light), "multiplier", 1.0f);
            }
            directional->type = kLightTypeDirectional;
        }
        else if (ChildElement(common, "point") || ChildElement(common, "spot"))
        {
            const int kind = ChildElement(common, "point") ? kLightTypePoint : kLightTypeSpot;
            LIGHT* placed = scene->AddLight();
            if (ownFields)
            {
                PlaceByWorldTransform(node, instance, placed);
                ReadCommonLightParameters(light, placed, kind);
            }
            else
            {
                // This placement looks at the top-level node alone: transforms of nodes between it
                // and a deeper instance do not count.
                ReadLightPlacement(node, placed);
                ReadMaxLightParameters(light, placed, kind);
            }
            ReadLightColor(light, &placed->color);
            placed->type = kind;
            if (kind == kLightTypeSpot)
            {
                // Has to follow the placement: PlaceByWorldTransform writes a target of its own,
                // which would otherwise overwrite the position of the ".Target" node.
                ReadSpotTarget(node, placed);
            }
        }
        else
        {
            ReportSkipped(LightLabel(light, instance), "no ambient, directional, point or spot light in it");
        }
    }
}

void ReadLightPlacement(ELEMENT node, LIGHT* light)
{
    VECTOR3 p;
    ELEMENT matrix = ChildElement(node, "matrix");
    if (matrix)
    {
        // light->matrix serves as scratch space in both branches; once p has been taken it is
        // reset to identity and given the translation.
        ReadNodeMatrix(matrix, true, &light->matrix);
        p = {light->matrix[12], light->matrix[13], light->matrix[14]};
    }
    else
    {
        VECTOR3 t;
        ComposeNodeTransform(node, true, &light->matrix, &t);
        // The translation comes back separately from the matrix here and is turned on its own,
        // whereas the branch above takes it from a matrix read with the turning flag set.
        p = TurnedToYUp(t);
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
    // Starts from the current colour, so the destination must already hold one. Alpha is not read
    // and ends up as 1.
    float rgb[3] = {destination->r, destination->g, destination->b};
    ReadElementNumbers(color, rgb, 3);
    *destination = {rgb[0], rgb[1], rgb[2], 1.0f};
}

void ReadMaxLightParameters(ELEMENT light, LIGHT* target, int kind)
{
    // The values are gathered in locals and written together at the end, so a light without the
    // block, or with some entries missing, gets defaults instead of keeping older values.
    float multiplier = 1.0f;
    float start = 0.0f;
    float end = 0.0f;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    ELEMENT maxLight = MaxLightBlock(light);
    if (maxLight)
    {
        bool far = ParseDecimalInt(ElementText(ChildElement(maxLight, "use_far_attenuation"))) != 0;
        if (ELEMENT e = ChildElement(maxLight, "multiplier"))
        {
            multiplier = ReadElementFloat(e);
        }
        // Start and end count only while the flag is set: a block with the flag at 0 and an end of
        // 200 still yields 0 and 0, no fade range.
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

// Searches the visual scene held in g_ImportContext, not one passed in, so the context must be
// filled before lights are read. Nodes nested deeper are not found.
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
