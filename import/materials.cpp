// Materials import: the symbol's chain to the effect, shared by both readings, and the engine's own reading
// (see materials.h); the extended import's reading is in materials_extended.cpp.
#include "import/materials.h"

#include <cctype>
#include <cmath>

#include "import/child_lookup.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "render/texture.h"
#include "scene/model.h"

namespace
{

// Gives a submesh its MATERIAL by following the material symbol of its triangles through the
// document's libraries. BindSubmeshMaterial creates the object and hands it to one of two
// readings, chosen by the extended option. The engine's reading looks up textures twice with
// FindMaterialTexture, requests the files found, then lets ReadEffectParameters copy emission and
// transparency and apply the glow rule. The libraries and the base directory come from
// g_ImportContext, which must be filled beforehand. A broken link in the chain ends that lookup
// quietly and leaves the material's defaults.
constexpr float kGlowTransparencyBelow = 0.8f;
constexpr float kGlowEmissionAbove = 1.35f;
constexpr float kGlowEmissionScale = 0.75f;
constexpr int kGlowBlendMode = 1; // premultiplied

// Drops the leading "#" of a reference without checking that it is one: "#wood" gives "wood". The
// empty case is handled apart because substr(1) throws on an empty view.
std::string_view WithoutFirstCharacter(std::string_view text)
{
    return text.empty() ? text : text.substr(1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens the count to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view WithoutPrefix(std::string_view text, std::string_view prefix)
{
    return StartsWith(text, prefix) ? text.substr(prefix.size()) : text;
}

// first is where the search begins, not the one child examined. With surfaces at children 0 and 2,
// starting at 0 finds the former and starting at 1 the latter; with a single surface at 0,
// starting at 1 finds none.
std::string_view ImageNameFromSurface(ELEMENT profile, int first)
{
    std::vector<ELEMENT> children = ChildElements(profile);
    for (size_t i = static_cast<size_t>(first); i < children.size(); ++i)
    {
        ELEMENT surface = ChildElement(children[i], "surface");
        ELEMENT initFrom = ChildElement(surface, "init_from");
        if (surface && ElementAttribute(surface, "type") == "2D" && initFrom)
        {
            // The first 2D surface with an init_from ends the search, even if its text is empty.
            return TrimmedText(ElementText(initFrom));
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
            // The attribute is returned as it is written, without following a sampler, so it leads
            // to a file only when it matches an image's id.
            return ElementAttribute(texture, "texture");
        }
    }
    return {};
}

// The file of the first image, in document order, whose id is imageName or "Map_" followed by it, and that has
// an init_from.
std::string_view FindImageFile(std::string_view imageName)
{
    const auto hasFile = [](ELEMENT image) { return ChildElement(image, "init_from") != nullptr; };
    const FOUND_CHILD named = FirstChildWhere(g_ImportContext.libraryImages, "id", imageName, hasFile);
    const FOUND_CHILD mapped =
        FirstChildWhere(g_ImportContext.libraryImages, "id", "Map_" + std::string(imageName), hasFile);
    const FOUND_CHILD& first = !mapped.element || (named.element && named.position < mapped.position) ? named : mapped;
    return first.element ? WithoutPrefix(ElementText(ChildElement(first.element, "init_from")), "file://")
                         : std::string_view();
}

// FindImageFile, looked for once per name and load.
std::string_view ImageFile(std::string_view imageName)
{
    return FindOnce(g_ImportContext.lookups.imageFilesByName, imageName, FindImageFile);
}

// The extension of a file name in capitals ("TGA"), to name the format in a report; empty without one.
std::string FormatName(std::string_view name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a directory: "maps.v2/wood" has no extension,
    // while "maps.v2/wood.tga" gives "TGA".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    {
        return std::string();
    }
    std::string format(name.substr(dot + 1));
    for (char& c : format)
    {
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold in names outside ASCII.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return format;
}

} // namespace

// Meant for a texture that came back without pixels: any load result not listed falls into the
// default case and is described as a broken file.
std::string ImageProblem(const TEXTURE* texture)
{
    const std::string format = FormatName(texture->fullPath);
    switch (texture->loadResult)
    {
    case kImageMissingFile:
        return "missing file";
    case kImageNoDecoder:
        return "no image decoder for its extension";
    case kImageUnsupportedVariant:
        return "unsupported " + format + " variant";
    default:
        // With the extended decoder, a TGA or JPEG failure is put down to the file alone; in other
        // cases the wording leaves open that the decoder does not read the variant.
        return texture->decode == kImageDecodeExtended && (format == "TGA" || format == "JPG" || format == "JPEG")
                   ? "broken " + format + " file"
                   : "broken " + format + " file, or a variant its decoder does not read";
    }
}

ELEMENT InstanceMaterial(ELEMENT instance, std::string_view symbol)
{
    ELEMENT common = ChildElement(ChildElement(instance, "bind_material"), "technique_common");
    return ChildWithAttribute(common, "symbol", symbol);
}

std::string_view MaterialTarget(ELEMENT instance, std::string_view symbol)
{
    ELEMENT binding = InstanceMaterial(instance, symbol);
    // A missing binding and an empty target give the same empty result, which the callers treat as
    // having no material.
    return binding ? WithoutFirstCharacter(ElementAttribute(binding, "target")) : std::string_view();
}

ELEMENT ChildWithId(ELEMENT library, std::string_view id)
{
    return ChildWithAttribute(library, "id", id);
}

namespace
{
// Requests the texture the engine's own way. A texture whose file gave no pixels is reported (when report is
// set) and kept: it samples as an empty texture.
TEXTURE* RequestMaterialTexture(const std::string& name, std::string_view materialId, bool report)
{
    // The leading "./" is cut before the request, so "./wood.tga" and "wood.tga" ask for the same
    // name, and the report shows the shorter form.
    const std::string file(WithoutPrefix(name, "./"));
    TEXTURE* texture = RequestTexture(file.c_str(), g_ImportContext.baseDirectory.c_str(), kImageDecodeEngine);
    if (texture->image->pixels == nullptr && report)
    {
        ReportSkipped("texture \"" + file + "\" of material \"" + std::string(materialId) + "\"",
                      ImageProblem(texture) + ": samples as an empty texture (black)");
    }
    return texture;
}

// The engine's own reading: up to two textures by the position of their surfaces, emission and transparency.
void ReadEngineMaterial(ELEMENT instance, const std::string& symbol, MATERIAL* material)
{
    // The two lookups differ in where the surface search starts. When the second finds no surface
    // it falls back to the diffuse texture, which may name the first image again.
    std::string name0 = FindMaterialTexture(instance, symbol, 0);
    std::string name1 = FindMaterialTexture(instance, symbol, 1);
    const std::string_view materialId = MaterialTarget(instance, symbol);
    TEXTURE* first = name0.empty() ? nullptr : RequestMaterialTexture(name0, materialId, true);
    // Both lookups may find the same image; a problem with it is reported once.
    TEXTURE* second = name1.empty() ? nullptr : RequestMaterialTexture(name1, materialId, name1 != name0);
    material->textureCount = (first ? 1 : 0) + (second ? 1 : 0);
    if (material->textureCount > 0)
    {
        // The array exists only when there is something to put in it; otherwise the pointer keeps
        // its MATERIAL default, and textureCount is what tells how many entries may be read.
        material->textures = new TEXTURE*[material->textureCount];
    }
    // The textures fill the array from its start: when only the second lookup finds a file, it is the
    // material's one texture.
    int slot = 0;
    if (first)
    {
        material->textures[slot++] = first;
        // The scan comes first because the next line reads the hasTransparency flag for this
        // texture.
        ScanTransparency(first);
        material->hasAlpha = first->hasTransparency;
    }
    if (second)
    {
        material->textures[slot++] = second;
        // A second texture always marks the material as see-through (it goes to the transparent pass).
        material->hasAlpha = true;
    }
    // Runs whether or not a texture was found, so an untextured material still gets its emission
    // and alpha.
    ReadEffectParameters(instance, symbol, material);
}
} // namespace

void BindSubmeshMaterial(ELEMENT triangles, SUBMESH* submesh, ELEMENT instance)
{
    const std::string symbol(ElementAttribute(triangles, "material"));
    if (symbol.empty())
    {
        // Triangles without a symbol leave submesh->material as it was.
        return;
    }
    MATERIAL* material = new MATERIAL;
    // The material is attached before it is filled, so a symbol that leads nowhere still gives the
    // submesh a MATERIAL with default values.
    submesh->material = material;
    if (g_ImportOptions.extended)
    {
        ReadCommonProfileMaterial(triangles, instance, symbol, material);
    }
    else
    {
        ReadEngineMaterial(instance, symbol, material);
    }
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
    // A technique is required even when a surface alone would name the image, so an effect without
    // one yields no texture.
    if (!profile || !technique)
    {
        return std::string();
    }
    std::string_view imageName = ImageNameFromSurface(profile, first);
    // The diffuse texture is consulted only when no surface gave a name. A surface whose name
    // matches no image does not get this second chance.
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

namespace
{
// The blinn or phong element of the first effect of that id that has one, or null.
ELEMENT FindEffectShading(std::string_view effectId)
{
    ELEMENT shading = nullptr;
    FirstChildWhere(g_ImportContext.libraryEffects, "id", effectId,
                    [&shading](ELEMENT effect)
                    {
                        ELEMENT technique = ChildElement(ChildElement(effect, "profile_COMMON"), "technique");
                        shading = ChildElement(technique, "blinn");
                        if (!shading)
                        {
                            shading = ChildElement(technique, "phong");
                        }
                        return shading != nullptr;
                    });
    return shading;
}
} // namespace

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

    const ELEMENT shading = FindOnce(g_ImportContext.lookups.shadingsByEffectId, effectId, FindEffectShading);
    if (!shading)
    {
        return;
    }

    ReadColorElement(ChildElement(ChildElement(shading, "emission"), "color"), &material->emission);
    ELEMENT transparency = ChildElement(shading, "transparency");
    ELEMENT opacity = ChildElement(transparency, "float");
    if (opacity)
    {
        material->alpha = ReadElementFloat(opacity);
        ApplyGlowRule(material);
    }
}

void ReadColorElement(ELEMENT color, COLOR4* colour)
{
    NUMBER_STREAM numbers(ElementText(color));
    // The reading stops at the first number that fails, so the components not read keep their values.
    float read[4];
    const size_t count = numbers.ReadFloats(read, 4);
    float* const components[4] = {&colour->r, &colour->g, &colour->b, &colour->a};
    for (size_t k = 0; k < count; ++k)
    {
        *components[k] = read[k];
    }
}

// Needs alpha and emission to be final, and should run once per material, since a very bright
// emission can pass the test again after scaling. The extended reading uses the result to keep an
// alpha of 0 on a glowing material.
bool ApplyGlowRule(MATERIAL* material)
{
    const COLOR4& e = material->emission;
    // Brightness is the length of the colour vector: emission (1, 1, 0) measures about 1.41 and
    // passes, so at alpha 0.5 it becomes (0.75, 0.75, 0). Pure red at 1 measures 1 and does not.
    // An alpha of exactly 0.8 or a length of exactly 1.35 leaves the material unchanged.
    const float emissionLength = std::sqrt(e.r * e.r + e.g * e.g + e.b * e.b);
    if (material->alpha >= kGlowTransparencyBelow || emissionLength <= kGlowEmissionAbove)
    {
        return false;
    }
    material->blendMode = kGlowBlendMode;
    material->emission.r *= kGlowEmissionScale;
    material->emission.g *= kGlowEmissionScale;
    material->emission.b *= kGlowEmissionScale;
    return true;
}
