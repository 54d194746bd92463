// The extended import's reading of a material: the shading model's colours, shininess and opacity, and the
// diffuse texture followed by reference (texture -> sampler2D -> surface -> image), sampled with the texture
// coordinate set the instance binds. Maps the engine cannot draw (bump, specular, emission and the like) are
// reported and never take the diffuse texture's place or make the material see-through.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "import/directory_listings.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/materials.h"
#include "render/texture.h"
#include "scene/model.h"

namespace
{

// Exporters that write shininess as a glossiness between 0 and 1 mean a fraction of this exponent.
constexpr float kGlossinessScale = 128.0f;
// Below an exponent of 1 the highlight would cover the whole lit side.
constexpr float kLowestShininess = 1.0f;

// The effect of a symbol and where its parameters are declared.
struct SHADING
{
    std::string_view materialId;
    ELEMENT effect = nullptr;
    ELEMENT profile = nullptr;   // profile_COMMON
    ELEMENT technique = nullptr; // its technique
    ELEMENT model = nullptr;     // constant, lambert, phong or blinn
};

SHADING FindShading(ELEMENT instance, std::string_view symbol)
{
    SHADING shading;
    shading.materialId = MaterialTarget(instance, symbol);
    if (shading.materialId.empty())
    {
        return shading;
    }
    ELEMENT material = ChildWithId(g_ImportContext.libraryMaterials, shading.materialId);
    shading.effect = ResolveUrl(ChildElement(material, "instance_effect"));
    shading.profile = ChildElement(shading.effect, "profile_COMMON");
    shading.technique = ChildElement(shading.profile, "technique");
    for (ELEMENT child : ChildElements(shading.technique))
    {
        if (ElementIs(child, "constant") || ElementIs(child, "lambert") || ElementIs(child, "phong") ||
            ElementIs(child, "blinn"))
        {
            shading.model = child;
            break;
        }
    }
    return shading;
}

// The newparam whose sid is sid: the profile's own first, then the effect's.
ELEMENT NewParam(const SHADING& shading, std::string_view sid)
{
    for (ELEMENT scope : {shading.profile, shading.effect})
    {
        for (ELEMENT child : ChildElements(scope))
        {
            if (ElementIs(child, "newparam") && ElementAttribute(child, "sid") == sid)
            {
                return child;
            }
        }
    }
    return nullptr;
}

// The image id a `texture` element's texture attribute leads to: through its sampler2D's source to the surface's
// init_from, or the attribute itself when no sampler has that sid (some exporters name the image directly).
std::string_view TextureImageId(const SHADING& shading, ELEMENT texture)
{
    const std::string_view name = ElementAttribute(texture, "texture");
    ELEMENT sampler = ChildElement(NewParam(shading, name), "sampler2D");
    if (!sampler)
    {
        return name;
    }
    ELEMENT source = ChildElement(sampler, "source");
    ELEMENT surface = ChildElement(NewParam(shading, TrimmedText(ElementText(source))), "surface");
    return TrimmedText(ElementText(ChildElement(surface, "init_from")));
}

// The URI an image id names, as written ("" when there is no such image): the init_from of the first image
// element with that id, wherever the document declares it; a `ref` inside init_from is read too.
std::string_view FindImageUri(std::string_view imageId)
{
    for (ELEMENT image : ElementsWithId(imageId))
    {
        if (!ElementIs(image, "image"))
        {
            continue;
        }
        ELEMENT initFrom = ChildElement(image, "init_from");
        ELEMENT ref = ChildElement(initFrom, "ref");
        return TrimmedText(ElementText(ref ? ref : initFrom));
    }
    return {};
}

// FindImageUri, looked for once per id and load.
std::string_view ImageUri(std::string_view imageId)
{
    return FindOnce(g_ImportContext.lookups.imageUrisById, imageId, FindImageUri);
}

// One colour-or-texture parameter of the shading model (<diffuse>, <ambient>, ...).
struct PARAMETER
{
    ELEMENT element = nullptr; // the parameter; null when the model does not write it
    ELEMENT texture = nullptr; // its `texture`, or null
    bool hasColor = false;
    COLOR4 color = {0.0f, 0.0f, 0.0f, 1.0f};
};

PARAMETER ReadParameter(ELEMENT model, const char* name)
{
    PARAMETER parameter;
    parameter.element = ChildElement(model, name);
    parameter.texture = ChildElement(parameter.element, "texture");
    ELEMENT color = ChildElement(parameter.element, "color");
    parameter.hasColor = color != nullptr;
    ReadColorElement(color, &parameter.color);
    return parameter;
}

void SetRgb(COLOR4* target, const COLOR4& from)
{
    target->r = from.r;
    target->g = from.g;
    target->b = from.b;
}

float Luminance(const COLOR4& c)
{
    return 0.212671f * c.r + 0.715160f * c.g + 0.072169f * c.b;
}

// The opacity `transparent` and `transparency` describe in the `opaque` mode of `transparent` (A_ONE when not
// written): A_ONE and A_ZERO read the colour's alpha, RGB_ZERO and RGB_ONE its luminance. A `transparent` that is
// a texture counts as white: the diffuse texture's own alpha is the only per-texel opacity the engine draws.
float Opacity(ELEMENT model)
{
    const PARAMETER transparent = ReadParameter(model, "transparent");
    ELEMENT amount = ChildElement(ChildElement(model, "transparency"), "float");
    const float transparency = amount ? ReadElementFloat(amount) : 1.0f;
    const COLOR4 colour = transparent.hasColor ? transparent.color : COLOR4{1.0f, 1.0f, 1.0f, 1.0f};
    const std::string_view mode = ElementAttribute(transparent.element, "opaque");
    if (mode == "RGB_ZERO")
    {
        return 1.0f - transparency * Luminance(colour);
    }
    if (mode == "RGB_ONE")
    {
        return transparency * Luminance(colour);
    }
    if (mode == "A_ZERO")
    {
        return 1.0f - transparency * colour.a;
    }
    return transparency * colour.a;
}

float Shininess(ELEMENT model, float fallback)
{
    ELEMENT value = ChildElement(ChildElement(model, "shininess"), "float");
    if (!value)
    {
        return fallback;
    }
    float exponent = ReadElementFloat(value);
    if (exponent > 0.0f && exponent < 1.0f)
    {
        exponent *= kGlossinessScale;
    }
    return std::max(exponent, kLowestShininess);
}

// Coordinates the texture samples: 0 for the vertex's first set (the lowest set of the primitive), 1 for its
// second (the next set). The set is the input_set of the instance_material's bind_vertex_input whose semantic is
// the texture's texcoord; without one, the lowest.
int CoordinateSet(ELEMENT triangles, ELEMENT binding, std::string_view texcoord, std::string_view what)
{
    int bound = -1;
    for (ELEMENT input : ChildElements(binding))
    {
        if (ElementIs(input, "bind_vertex_input") && ElementAttribute(input, "semantic") == texcoord &&
            ElementAttribute(input, "input_semantic") == "TEXCOORD")
        {
            bound = ReadIntAttribute(input, "input_set");
            break;
        }
    }
    if (bound < 0)
    {
        return 0;
    }
    std::vector<int> sets;
    for (ELEMENT input : ChildElements(triangles))
    {
        const std::string_view semantic = ElementAttribute(input, "semantic");
        if (semantic == "TEXCOORD")
        {
            sets.push_back(ReadIntAttribute(input, "set"));
        }
        for (ELEMENT inner : semantic == "VERTEX" ? ChildElements(ResolveUrl(input)) : std::vector<ELEMENT>())
        {
            if (ElementAttribute(inner, "semantic") == "TEXCOORD")
            {
                sets.push_back(0);
            }
        }
    }
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    const auto found = std::find(sets.begin(), sets.end(), bound);
    const int rank = static_cast<int>(found - sets.begin());
    if (rank > 1)
    {
        ReportSkippedOnce(std::string(what), "texture coordinate set " + std::to_string(bound) +
                                                 " is past the two sets a vertex holds: the lowest set is used");
        return 0;
    }
    return found == sets.end() ? 0 : rank;
}

// Whether the file could be opened for reading: one system call, where opening and closing it took two and a
// stream's allocation.
bool FileExists(const std::string& path)
{
    return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool SameLetters(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// The names of a directory's entries, asked for once per load however many of its files are looked for: a
// document naming many files in each of many large directories would otherwise list each again and again.
const std::vector<std::string>& DirectoryNames(const std::string& directory)
{
    return *FindOnce(g_ImportContext.lookups.directoryNames, directory, ListDirectory);
}

// The file at path, or else a file of its directory whose name differs only in letter case (documents written on
// systems that ignore case often do); empty when there is neither.
std::string FindExistingFile(const std::string& path)
{
    if (FileExists(path))
    {
        return path;
    }
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& entry : DirectoryNames(directory))
    {
        if (SameLetters(entry, name))
        {
            return (slash == std::string::npos ? std::string() : directory) + entry;
        }
    }
    return std::string();
}

// FindExistingFile, looked up once per path and load.
std::string ExistingFile(const std::string& path)
{
    return FindOnce(g_ImportContext.lookups.imageFiles, path, FindExistingFile);
}

// The diffuse image as a texture with pixels, or null (reported) when its file gives none. An image that is not
// where its URI says (in any letter case) but beside the document, as happens to absolute paths of the author's
// machine, is taken from there.
TEXTURE* RequestDiffuseTexture(std::string_view uri, std::string_view materialId)
{
    std::string path = ResolveImageUri(uri, g_ImportContext.baseDirectory);
    const size_t slash = path.find_last_of('/');
    for (const std::string& candidate :
         {path, g_ImportContext.baseDirectory + (slash == std::string::npos ? path : path.substr(slash + 1))})
    {
        const std::string found = ExistingFile(candidate);
        if (!found.empty())
        {
            path = found;
            break;
        }
    }
    TEXTURE* texture = RequestTexture(path.c_str(), nullptr, kImageDecodeExtended);
    if (texture->image->pixels != nullptr)
    {
        return texture;
    }
    const std::string_view label = uri.substr(0, 2) == "./" ? uri.substr(2) : uri;
    ReportSkippedOnce("texture \"" + std::string(label) + "\" of material \"" + std::string(materialId) + "\"",
                      ImageProblem(texture) + ": the material is drawn untextured");
    return nullptr;
}

// Textures of the shading model other than the diffuse one, and bump maps wherever the technique's extras hold
// them: the engine draws none of them.
void ReportUndrawnMaps(const SHADING& shading, std::string_view diffuseImage)
{
    std::vector<ELEMENT> maps;
    for (ELEMENT parameter : ChildElements(shading.model))
    {
        if (!ElementIs(parameter, "diffuse") && ChildElement(parameter, "texture"))
        {
            maps.push_back(parameter);
        }
    }
    if (ELEMENT bump = DescendantElement(shading.effect, "bump"))
    {
        maps.push_back(bump);
    }
    for (ELEMENT map : maps)
    {
        const std::string_view image = TextureImageId(shading, ChildElement(map, "texture"));
        if (image.empty() || image == diffuseImage)
        {
            continue;
        }
        const std::string_view uri = ImageUri(image);
        ReportSkippedOnce("texture \"" + std::string(uri.empty() ? image : uri) + "\" of material \"" +
                              std::string(shading.materialId) + "\"",
                          std::string(ElementName(map)) + " map, not drawn");
    }
}

void ReadColours(const SHADING& shading, MATERIAL* material)
{
    ELEMENT model = shading.model;
    const bool constant = ElementIs(model, "constant");
    const PARAMETER emission = ReadParameter(model, "emission");
    const PARAMETER diffuse = ReadParameter(model, "diffuse");
    const PARAMETER ambient = ReadParameter(model, "ambient");
    const PARAMETER specular = ReadParameter(model, "specular");
    const COLOR4 black = {0.0f, 0.0f, 0.0f, 1.0f};
    SetRgb(&material->emission, emission.hasColor ? emission.color : black);
    // A constant surface shows its emission alone; a texture stands for a white diffuse reflectance.
    SetRgb(&material->diffuse, constant ? black : diffuse.hasColor ? diffuse.color : material->diffuse);
    // Without an ambient colour of its own, the surface reflects ambient light as it reflects the lights.
    SetRgb(&material->ambient, constant ? black : ambient.hasColor ? ambient.color : material->diffuse);
    SetRgb(&material->specular, specular.hasColor ? specular.color : black);
    material->shininess = Shininess(model, material->shininess);
}

} // namespace

namespace
{
// True when path names a drive at offset at ("C:/").
bool NamesDrive(const std::string& path, size_t at)
{
    return path.size() >= at + 3 && std::isalpha(static_cast<unsigned char>(path[at])) && path[at + 1] == ':' &&
           path[at + 2] == '/';
}

// The path a URI writes: the "file:" scheme removed, percent escapes decoded, backslashes taken as separators.
std::string PathOfUri(std::string_view uri)
{
    std::string text(TrimmedText(uri));
    if (text.compare(0, 5, "file:") == 0)
    {
        // "file://" is followed by a path ("file:///abs" keeps its "/"), "file:" alone by the path itself.
        text.erase(0, text.compare(5, 2, "//") == 0 ? 7 : 5);
    }
    // A path that starts with a backslash but names no drive (as "\..\maps\x.jpg") was written relative to the
    // document by an exporter on a system where it means "this drive"; it is taken as relative.
    if (!text.empty() && text[0] == '\\')
    {
        text.erase(0, 1);
    }
    std::string path;
    for (size_t i = 0; i < text.size(); ++i)
    {
        unsigned int byte = 0;
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::sscanf(text.c_str() + i + 1, "%2x", &byte) == 1)
        {
            path += static_cast<char>(byte);
            i += 2;
            continue;
        }
        path += text[i] == '\\' ? '/' : text[i];
    }
    // "file:///C:/dir" names the drive path C:/dir.
    if (!path.empty() && path[0] == '/' && NamesDrive(path, 1))
    {
        path.erase(0, 1);
    }
    return path;
}

// The path with its "." and empty segments dropped and each ".." taking away the segment before it (at the root
// of a rooted path, nothing); done in the text, so the directories named need not exist.
std::string WithoutDotSegments(const std::string& path)
{
    const bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
        {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment == "..")
        {
            if (!segments.empty() && segments.back() != "..")
            {
                segments.pop_back();
            }
            else if (!rooted)
            {
                segments.push_back(segment);
            }
        }
        else if (!segment.empty() && segment != ".")
        {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved = rooted ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i)
    {
        resolved += (i ? "/" : "") + segments[i];
    }
    return resolved;
}
} // namespace

std::string ResolveImageUri(std::string_view uri, std::string_view baseDirectory)
{
    std::string path = PathOfUri(uri);
    const bool absolute = NamesDrive(path, 0) || (!path.empty() && path[0] == '/');
    if (!absolute)
    {
        path = std::string(baseDirectory) + path;
    }
    return WithoutDotSegments(path);
}

namespace
{
void ApplyShading(const SHADING& shading, MATERIAL* material)
{
    if (!shading.model)
    {
        return;
    }
    ReadColours(shading, material);
    material->alpha = Opacity(shading.model);
    // Several exporters write a transparency of 0 for "not transparent" on every opaque material. A surface that
    // can never be seen is no document's intent, so it is drawn opaque, unless it glows.
    if (!ApplyGlowRule(material) && material->alpha <= 0.0f)
    {
        material->alpha = 1.0f;
    }
}
} // namespace

void ReadShadingParameters(ELEMENT instance, const std::string& symbol, MATERIAL* material)
{
    ApplyShading(FindShading(instance, symbol), material);
}

void ReadCommonProfileMaterial(ELEMENT triangles, ELEMENT instance, const std::string& symbol, MATERIAL* material)
{
    const SHADING shading = FindShading(instance, symbol);
    ApplyShading(shading, material);
    ELEMENT texture = ChildElement(ChildElement(shading.model, "diffuse"), "texture");
    const std::string_view image = texture ? TextureImageId(shading, texture) : std::string_view();
    ReportUndrawnMaps(shading, image);
    const std::string_view uri = ImageUri(image);
    if (uri.empty())
    {
        return;
    }
    TEXTURE* diffuse = RequestDiffuseTexture(uri, shading.materialId);
    if (!diffuse)
    {
        return;
    }
    material->textureCount = 1;
    material->textures = new TEXTURE* [1] { diffuse };
    ScanTransparency(diffuse);
    material->hasAlpha = diffuse->hasTransparency;
    const std::string what =
        "texture \"" + std::string(uri) + "\" of material \"" + std::string(shading.materialId) + "\"";
    material->texCoordSet0 =
        CoordinateSet(triangles, InstanceMaterial(instance, symbol), ElementAttribute(texture, "texcoord"), what);
}
