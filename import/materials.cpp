// Materials, effects and textures import (see materials.h).
#include "import/materials.h"

#include <cmath>

#include "import/element.h"
#include "import/import_context.h"
#include "render/texture.h"
#include "scene/model.h"

namespace
{

constexpr float kGlowTransparencyBelow = 0.8f;
constexpr float kGlowEmissionAbove = 1.35f;
constexpr float kGlowEmissionScale = 0.75f;
constexpr int kGlowBlendMode = 1; // premultiplied

std::string_view WithoutFirstCharacter(std::string_view text)
{
    return text.empty() ? text : text.substr(1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view WithoutPrefix(std::string_view text, std::string_view prefix)
{
    return StartsWith(text, prefix) ? text.substr(prefix.size()) : text;
}

// The material id an instance binds to symbol ("#id" without the "#"), or empty.
std::string_view MaterialTarget(ELEMENT instance, std::string_view symbol)
{
    ELEMENT common = ChildElement(ChildElement(instance, "bind_material"), "technique_common");
    for (ELEMENT binding : ChildElements(common))
    {
        if (ElementAttribute(binding, "symbol") == symbol)
        {
            return WithoutFirstCharacter(ElementAttribute(binding, "target"));
        }
    }
    return std::string_view();
}

ELEMENT ChildWithId(ELEMENT library, std::string_view id)
{
    for (ELEMENT child : ChildElements(library))
    {
        if (ElementAttribute(child, "id") == id)
        {
            return child;
        }
    }
    return nullptr;
}

std::string_view ImageNameFromSurface(ELEMENT profile, int first)
{
    std::vector<ELEMENT> children = ChildElements(profile);
    for (size_t i = static_cast<size_t>(first); i < children.size(); ++i)
    {
        ELEMENT surface = ChildElement(children[i], "surface");
        ELEMENT initFrom = ChildElement(surface, "init_from");
        if (surface && ElementAttribute(surface, "type") == "2D" && initFrom)
        {
            return ElementText(initFrom);
        }
    }
    return {};
}

std::string_view ImageNameFromDiffuse(ELEMENT technique)
{
    for (ELEMENT shading : ChildElements(technique))
    {
        ELEMENT texture = ChildElement(ChildElement(shading, "diffuse"), "texture");
        if (texture)
        {
            return ElementAttribute(texture, "texture");
        }
    }
    return {};
}

std::string_view ImageFile(std::string_view imageName)
{
    for (ELEMENT image : ChildElements(g_ImportContext.libraryImages))
    {
        std::string_view id = ElementAttribute(image, "id");
        if (id != imageName && StartsWith(id, "Map_"))
        {
            id = id.substr(4);
        }
        ELEMENT initFrom = ChildElement(image, "init_from");
        if (id == imageName && initFrom)
        {
            return WithoutPrefix(ElementText(initFrom), "file://");
        }
    }
    return {};
}

TEXTURE* RequestMaterialTexture(const std::string& name)
{
    return RequestTexture(std::string(WithoutPrefix(name, "./")).c_str(), g_ImportContext.baseDirectory.c_str());
}

} // namespace

void BindSubmeshMaterial(ELEMENT triangles, SUBMESH* submesh, ELEMENT instance)
{
    const std::string symbol(ElementAttribute(triangles, "material"));
    if (symbol.empty())
    {
        return;
    }
    MATERIAL* material = new MATERIAL;
    submesh->material = material;

    std::string name0 = FindMaterialTexture(instance, symbol, 0);
    std::string name1 = FindMaterialTexture(instance, symbol, 1);
    material->textureCount = (name0.empty() ? 0 : 1) + (name1.empty() ? 0 : 1);
    if (material->textureCount > 0)
    {
        material->textures = new TEXTURE*[material->textureCount];
    }
    // The textures fill the array from its start: when only the second lookup finds a file, it is the
    // material's one texture.
    int slot = 0;
    if (!name0.empty())
    {
        TEXTURE* texture = RequestMaterialTexture(name0);
        material->textures[slot++] = texture;
        ScanTransparency(texture);
        material->hasAlpha = texture->hasTransparency;
    }
    if (!name1.empty())
    {
        material->textures[slot++] = RequestMaterialTexture(name1);
        // A second texture always marks the material as see-through (it goes to the transparent pass).
        material->hasAlpha = true;
    }
    ReadEffectParameters(instance, symbol, material);
}

std::string FindMaterialTexture(ELEMENT instance, const std::string& symbol, int first)
{
    const std::string_view target = MaterialTarget(instance, symbol);
    if (target.empty())
    {
        return std::string();
    }
    ELEMENT materialElement = ChildWithId(g_ImportContext.libraryMaterials, target);
    ELEMENT effect = ResolveUrl(ChildElement(materialElement, "instance_effect"));
    ELEMENT profile = ChildElement(effect, "profile_COMMON");
    ELEMENT technique = ChildElement(profile, "technique");
    if (!profile || !technique)
    {
        return std::string();
    }
    std::string_view imageName = ImageNameFromSurface(profile, first);
    if (imageName.empty())
    {
        imageName = ImageNameFromDiffuse(technique);
    }
    if (imageName.empty())
    {
        return std::string();
    }
    return std::string(ImageFile(imageName));
}

void ReadEffectParameters(ELEMENT instance, const std::string& symbol, MATERIAL* material)
{
    const std::string_view target = MaterialTarget(instance, symbol);
    if (target.empty())
    {
        return;
    }
    ELEMENT instanceEffect = ChildElement(ChildWithId(g_ImportContext.libraryMaterials, target), "instance_effect");
    if (!instanceEffect)
    {
        return;
    }
    const std::string_view effectId = WithoutFirstCharacter(ElementAttribute(instanceEffect, "url"));

    ELEMENT shading = nullptr;
    for (ELEMENT effect : ChildElements(g_ImportContext.libraryEffects))
    {
        if (ElementAttribute(effect, "id") != effectId)
        {
            continue;
        }
        ELEMENT technique = ChildElement(ChildElement(effect, "profile_COMMON"), "technique");
        shading = ChildElement(technique, "blinn");
        if (!shading)
        {
            shading = ChildElement(technique, "phong");
        }
        if (shading)
        {
            break;
        }
    }
    if (!shading)
    {
        return;
    }

    ELEMENT color = ChildElement(ChildElement(shading, "emission"), "color");
    if (color)
    {
        NUMBER_STREAM numbers(ElementText(color));
        COLOR4& e = material->emission;
        // A failed read fails every later one, so the components not written keep their defaults.
        numbers.ReadFloat(e.r);
        numbers.ReadFloat(e.g);
        numbers.ReadFloat(e.b);
        numbers.ReadFloat(e.a);
    }
    ELEMENT transparency = ChildElement(shading, "transparency");
    ELEMENT opacity = ChildElement(transparency, "float");
    if (opacity)
    {
        material->alpha = ReadElementFloat(opacity);
        const COLOR4& e = material->emission;
        float emissionLength = std::sqrt(e.r * e.r + e.g * e.g + e.b * e.b);
        if (material->alpha < kGlowTransparencyBelow && emissionLength > kGlowEmissionAbove)
        {
            material->blendMode = kGlowBlendMode;
            material->emission.r *= kGlowEmissionScale;
            material->emission.g *= kGlowEmissionScale;
            material->emission.b *= kGlowEmissionScale;
        }
    }
}
