// Materials, effects and textures import (see materials.h).
#include "import/materials.h"

#include <cmath>

#include "import/dom.h"
#include "import/import_context.h"
#include "render/texture.h"
#include "scene/model.h"

namespace
{

constexpr float kGlowTransparencyBelow = 0.8f;
constexpr float kGlowEmissionAbove = 1.35f;
constexpr float kGlowEmissionScale = 0.75f;
constexpr int kGlowBlendMode = 1; // premultiplied

std::string WithoutFirstCharacter(const std::string& text)
{
    return text.empty() ? text : text.substr(1);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string WithoutPrefix(const std::string& text, const char* prefix)
{
    return StartsWith(text, prefix) ? text.substr(std::char_traits<char>::length(prefix)) : text;
}

// The material id an instance binds to symbol ("#id" without the "#"), or empty.
std::string MaterialTarget(daeElement* instance, const std::string& symbol)
{
    daeElement* common = ChildElement(ChildElement(instance, "bind_material"), "technique_common");
    for (daeElement* binding : ChildElements(common))
    {
        if (ElementAttribute(binding, "symbol") == symbol)
        {
            return WithoutFirstCharacter(ElementAttribute(binding, "target"));
        }
    }
    return std::string();
}

daeElement* ChildWithId(daeElement* library, const std::string& id)
{
    for (daeElement* child : ChildElements(library))
    {
        if (ElementAttribute(child, "id") == id)
        {
            return child;
        }
    }
    return nullptr;
}

std::string ImageNameFromSurface(daeElement* profile, int first)
{
    std::vector<daeElement*> children = ChildElements(profile);
    for (size_t i = static_cast<size_t>(first); i < children.size(); ++i)
    {
        daeElement* surface = ChildElement(children[i], "surface");
        daeElement* initFrom = ChildElement(surface, "init_from");
        if (surface && ElementAttribute(surface, "type") == "2D" && initFrom)
        {
            return ElementText(initFrom);
        }
    }
    return std::string();
}

std::string ImageNameFromDiffuse(daeElement* technique)
{
    for (daeElement* shading : ChildElements(technique))
    {
        daeElement* texture = ChildElement(ChildElement(shading, "diffuse"), "texture");
        if (texture)
        {
            return ElementAttribute(texture, "texture");
        }
    }
    return std::string();
}

std::string ImageFile(const std::string& imageName)
{
    for (daeElement* image : ChildElements(g_ImportContext.libraryImages))
    {
        std::string id = ElementAttribute(image, "id");
        if (id != imageName && StartsWith(id, "Map_"))
        {
            id = id.substr(4);
        }
        daeElement* initFrom = ChildElement(image, "init_from");
        if (id == imageName && initFrom)
        {
            return WithoutPrefix(ElementText(initFrom), "file://");
        }
    }
    return std::string();
}

TEXTURE* RequestMaterialTexture(const std::string& name)
{
    return RequestTexture(WithoutPrefix(name, "./").c_str(), g_ImportContext.baseDirectory.c_str());
}

} // namespace

void BindSubmeshMaterial(daeElement* triangles, SUBMESH* submesh, daeElement* instance)
{
    std::string symbol = ElementAttribute(triangles, "material");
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

std::string FindMaterialTexture(daeElement* instance, const std::string& symbol, int first)
{
    std::string target = MaterialTarget(instance, symbol);
    if (target.empty())
    {
        return std::string();
    }
    daeElement* materialElement = ChildWithId(g_ImportContext.libraryMaterials, target);
    daeElement* effect = ResolveUrl(ChildElement(materialElement, "instance_effect"));
    daeElement* profile = ChildElement(effect, "profile_COMMON");
    daeElement* technique = ChildElement(profile, "technique");
    if (!profile || !technique)
    {
        return std::string();
    }
    std::string imageName = ImageNameFromSurface(profile, first);
    if (imageName.empty())
    {
        imageName = ImageNameFromDiffuse(technique);
    }
    if (imageName.empty())
    {
        return std::string();
    }
    return ImageFile(imageName);
}

void ReadEffectParameters(daeElement* instance, const std::string& symbol, MATERIAL* material)
{
    std::string target = MaterialTarget(instance, symbol);
    if (target.empty())
    {
        return;
    }
    daeElement* instanceEffect = ChildElement(ChildWithId(g_ImportContext.libraryMaterials, target), "instance_effect");
    if (!instanceEffect)
    {
        return;
    }
    std::string effectId = WithoutFirstCharacter(ElementAttribute(instanceEffect, "url"));

    daeElement* shading = nullptr;
    for (daeElement* effect : ChildElements(g_ImportContext.libraryEffects))
    {
        if (ElementAttribute(effect, "id") != effectId)
        {
            continue;
        }
        daeElement* technique = ChildElement(ChildElement(effect, "profile_COMMON"), "technique");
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

    daeElement* color = ChildElement(ChildElement(shading, "emission"), "color");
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
    daeElement* transparency = ChildElement(shading, "transparency");
    daeElement* opacity = ChildElement(transparency, "float");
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
