// Animation channels of a COLLADA document baked into per-frame joint matrices.
#include "animation/animation_import.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_import_extended.h"
#include "animation/armature.h"
#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/transforms.h"
#include "math/matrix_stack.h"
#include "scene/model.h"

namespace
{
// What a channel does to its joint's frame matrix, chosen by the text after the "/" of its target.
enum class CHANNEL_KIND
{
    None,
    Matrix,      // "matrix": replaced by the 16 numbers read
    Translation, // "translation": times Translate(x, y, z)
    RotationX,   // "rotationX.ANGLE": times Rotate(angle, 1, 0, 0)
    RotationY,   // "rotationY.ANGLE"
    RotationZ,   // "rotationZ.ANGLE"
    Scale,       // "scale": times Scale(x, y, z)
};

CHANNEL_KIND KindOf(std::string_view text)
{
    if (text == "matrix")
    {
        return CHANNEL_KIND::Matrix;
    }
    if (text == "translation")
    {
        return CHANNEL_KIND::Translation;
    }
    if (text == "rotationX.ANGLE")
    {
        return CHANNEL_KIND::RotationX;
    }
    if (text == "rotationY.ANGLE")
    {
        return CHANNEL_KIND::RotationY;
    }
    if (text == "rotationZ.ANGLE")
    {
        return CHANNEL_KIND::RotationZ;
    }
    if (text == "scale")
    {
        return CHANNEL_KIND::Scale;
    }
    return CHANNEL_KIND::None;
}

// The numbers a channel's frames read in turn. A failed read keeps the number last read (or the start value,
// which leaves the matrix unchanged), so a short stream repeats its last value.
struct CHANNEL_VALUES
{
    float x = 0.0f, y = 0.0f, z = 0.0f;    // translation
    float angle = 0.0f;                    // degrees
    float sx = 1.0f, sy = 1.0f, sz = 1.0f; // scale
};

// top := top * (the kind's transform with the next numbers of the stream).
void ApplyChannel(CHANNEL_KIND kind, NUMBER_STREAM& numbers, CHANNEL_VALUES* values, MATRIX4* top)
{
    switch (kind)
    {
    case CHANNEL_KIND::Translation:
        numbers.ReadFloat(values->x);
        numbers.ReadFloat(values->y);
        numbers.ReadFloat(values->z);
        Translate(top, values->x, values->y, values->z);
        break;
    case CHANNEL_KIND::RotationX:
    case CHANNEL_KIND::RotationY:
    case CHANNEL_KIND::RotationZ:
        numbers.ReadFloat(values->angle);
        Rotate(top, RotateAngle(values->angle), kind == CHANNEL_KIND::RotationX ? 1.0f : 0.0f,
               kind == CHANNEL_KIND::RotationY ? 1.0f : 0.0f, kind == CHANNEL_KIND::RotationZ ? 1.0f : 0.0f);
        break;
    case CHANNEL_KIND::Scale:
        numbers.ReadFloat(values->sx);
        numbers.ReadFloat(values->sy);
        numbers.ReadFloat(values->sz);
        Scale(top, values->sx, values->sy, values->sz);
        break;
    case CHANNEL_KIND::Matrix:
    case CHANNEL_KIND::None:
        break;
    }
}

std::string_view WithoutFirstCharacter(std::string_view text)
{
    return text.empty() ? text : text.substr(1);
}

// The animation's sources by id; of equal ids the last one counts.
using SOURCES_BY_ID = std::unordered_map<std::string_view, ELEMENT>;

// The input and output sources a sampler names through its `input` children, looked up among the animation's
// sources. False when the sampler has no children or lacks either one.
bool FindSamplerSources(ELEMENT sampler, const SOURCES_BY_ID& sources, ELEMENT* input, ELEMENT* output)
{
    *input = nullptr;
    *output = nullptr;
    const std::vector<ELEMENT> children = ChildElements(sampler);
    for (ELEMENT child : children)
    {
        const std::string_view semantic = ElementAttribute(child, "semantic");
        const auto source = sources.find(WithoutFirstCharacter(ElementAttribute(child, "source")));
        if (source == sources.end())
        {
            continue;
        }
        const ELEMENT found = source->second;
        if (semantic == "INPUT")
        {
            *input = found;
        }
        else if (semantic == "OUTPUT")
        {
            *output = found;
        }
    }
    return !children.empty() && *input && *output;
}

// The key count of an input source: its float_array's count, never more than the numbers it holds.
int KeyCount(ELEMENT inputSource)
{
    ELEMENT array = ChildElement(inputSource, "float_array");
    const long long count = ReadIntAttribute(array, "count");
    const long long present = (long long)NUMBER_STREAM(ElementText(array)).CountTokens();
    return int(count < present ? count : present);
}

// Writes one channel into joint j of every frame.
void BakeChannel(MODEL3D* model, int j, CHANNEL_KIND kind, std::string_view text, MATRIXSTACK* scratch)
{
    ANIMATION* animation = model->animation;
    ARMATURE_JOINT* joint = model->armature->GetJoint(j);
    NUMBER_STREAM numbers(text);
    CHANNEL_VALUES values;
    for (int f = 0; f < animation->frameCount; ++f)
    {
        ANIMATION_FRAME& frame = animation->frames[f];
        // Frames allocated for a smaller table have no matrix for this joint.
        if (j >= frame.matrixCount)
        {
            continue;
        }
        joint->animated = true;
        MATRIX4& m = frame.matrices[j];
        if (kind == CHANNEL_KIND::Matrix)
        {
            ParseMatrixText(numbers, false, &m);
            continue;
        }
        scratch->LoadTop(m);
        ApplyChannel(kind, numbers, &values, scratch->top);
        m = *scratch->top;
    }
}
} // namespace

ANIMATED_JOINTS::ANIMATED_JOINTS(MODEL3D* root)
{
    Add(root);
}

void ANIMATED_JOINTS::Add(MODEL3D* model)
{
    if (const ARMATURE* armature = model->armature)
    {
        for (int i = 0; i < armature->jointCount; ++i)
        {
            const ARMATURE_JOINT* joint = armature->array_total_joints[i];
            if (!joint)
            {
                continue;
            }
            // The first table entry of a name decides for its model; a model whose entry has no joint number
            // (-1) does not claim the name, so a later model may.
            const auto [entry, added] = byName.emplace(joint->name, ANIMATED_JOINT{model, joint->index});
            if (!added && entry->second.model != model && entry->second.index == -1)
            {
                entry->second = ANIMATED_JOINT{model, joint->index};
            }
        }
    }
    for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        Add(child);
    }
}

ANIMATED_JOINT ANIMATED_JOINTS::Find(std::string_view jointName) const
{
    const auto found = byName.find(jointName);
    return found == byName.end() || found->second.index == -1 ? ANIMATED_JOINT{} : found->second;
}

bool ImportAnimations(MODEL3D* root)
{
    MATRIXSTACK* scratch = g_ImportContext.matrixStack;
    if (!scratch)
    {
        return false;
    }
    scratch->Push();
    ELEMENT animationElement = ChildElement(g_ImportContext.libraryAnimations, "animation");
    std::vector<ELEMENT> channels;
    SOURCES_BY_ID sources;
    std::unordered_set<MODEL3D*> refused; // models whose animation was too large, reported once
    for (ELEMENT child : ChildElements(animationElement))
    {
        if (ElementIs(child, "channel"))
        {
            channels.push_back(child);
        }
        else if (ElementIs(child, "source"))
        {
            sources[ElementAttribute(child, "id")] = child;
        }
    }
    if (channels.empty())
    {
        scratch->Pop();
        return true;
    }
    const ANIMATED_JOINTS jointsByName(root);
    for (ELEMENT channel : channels)
    {
        const std::string_view target = ElementAttribute(channel, "target");
        const size_t slash = target.find('/');
        const std::string jointName(slash == std::string_view::npos ? target : target.substr(0, slash));
        const std::string_view kindText = slash == std::string_view::npos ? target : target.substr(slash + 1);

        const ANIMATED_JOINT found = jointsByName.Find(jointName);
        MODEL3D* model = found.model;
        const int j = found.index;
        if (!model || j == -1)
        {
            continue;
        }
        if (!model->animation)
        {
            model->animation = new ANIMATION;
        }
        const CHANNEL_KIND kind = KindOf(kindText);
        if (kind == CHANNEL_KIND::None)
        {
            continue;
        }
        const std::string_view samplerId = WithoutFirstCharacter(ElementAttribute(channel, "source"));
        ELEMENT sampler = samplerId.empty() ? nullptr : FindElementById(g_ImportContext.root, samplerId);
        ELEMENT input = nullptr;
        ELEMENT output = nullptr;
        if (!FindSamplerSources(sampler, sources, &input, &output))
        {
            scratch->Pop();
            return false;
        }
        if (!model->animation->frames)
        {
            const int keys = KeyCount(input);
            const int joints = model->armature->jointCount;
            if (!AllocateFrames(model->animation, keys, joints) && (long long)keys * joints > kMaxAnimationMatrices &&
                refused.insert(model).second)
            {
                ReportSkipped("animation of \"" + jointName + "\"'s model",
                              std::to_string(keys) + " keys x " + std::to_string(joints) + " joints is more than " +
                                  std::to_string(kMaxAnimationMatrices) + " matrices: the model keeps its bind pose");
            }
        }
        ELEMENT values = ChildElement(output, "float_array");
        const std::string_view text = ElementText(values);
        if (!values || text.empty())
        {
            continue;
        }
        BakeChannel(model, j, kind, text, scratch);
    }
    scratch->Pop();
    return true;
}

void ImportDocumentAnimations(MODEL3D* root)
{
    if (g_ImportOptions.extended)
    {
        ImportAnimationsExtended(root);
    }
    else if (g_ImportContext.libraryAnimations)
    {
        ImportAnimations(root);
    }
}
