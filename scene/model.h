// The drawable actor: a model owns an optional mesh (vertex buffer and parts, each with indices and a
// material), an optional skeleton with an optional animation, and its child models. Models are updated once
// per tick and queued for drawing once per frame by the render pass.
#pragma once

#include <cstdint>
#include <vector>

#include "math/matrix.h"
#include "render/buffers.h"
#include "scene/actor.h"
#include "scene/list.h"

struct SHADER_PROGRAM; // render/shader_program.h
struct TEXTURE;        // render/texture.h
struct ARMATURE;       // animation/armature.h
struct ANIMATION;      // animation/animation.h
struct ANIMATION_FRAME;
class SCENE;

// Mode value of the override fields meaning "use the material's own mode".
constexpr int kUseOwnMode = 256;

// Draw settings shared by models, materials and render items. Mode values are those of the render-state
// setters: cull 1 back faces culled, 2 none; depth 1 test only, 2 writes only, 3 both; blend 0 off
// (automatic for a material), 1 premultiplied alpha, 2 alpha.
struct DRAW_PROPERTIES
{
    int cullMode = 1;
    int depthMode = 3;
    int blendMode = 0;
    bool hasAlpha = false; // the surface has transparent texels
    float alpha = 1.0f;    // opacity factor
};

struct DRAWABLE_OBJECT : DRAW_PROPERTIES
{
};

struct MATERIAL : DRAW_PROPERTIES
{
    SHADER_PROGRAM* program = nullptr; // set by the draw path
    int textureCount = 0;
    TEXTURE** textures = nullptr; // array of textureCount pointers, allocated with new[] and owned; the
                                  // textures themselves live in the texture cache
    COLOR4 specular = {0.0f, 0.0f, 0.0f, 1.0f};
    COLOR4 emission = {0.0f, 0.0f, 0.0f, 1.0f};
    // Reflectances (0..1 per channel) that multiply the first texture (or white without one): diffuse under the
    // lights, ambient under the scene's ambient light. White, as the engine's own import leaves them, draws the
    // texture as it is.
    COLOR4 diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    COLOR4 ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    float shininess = 32.0f; // exponent of the specular highlight (Blinn-Phong, half-vector term)
    int texCoordSet0 = 0;    // texture coordinates the first texture samples: 0 the vertex's first set, 1 its second
    float textureOffset0[2] = {0.0f, 0.0f}; // texture-coordinate offset of unit 0
    float textureOffset1[2] = {0.0f, 0.0f}; // texture-coordinate offset of unit 1
    int depthOverride = kUseOwnMode;        // written by the render pass each time the part is queued
    int cullOverride = kUseOwnMode;
    int blendOverride = kUseOwnMode;

    MATERIAL() = default;
    // Frees only the array of texture pointers.
    ~MATERIAL();
    MATERIAL(const MATERIAL&) = delete;
    MATERIAL& operator=(const MATERIAL&) = delete;
};

// One triangles element of a document: its 16-bit indices into the mesh's vertices and its material.
struct SUBMESH
{
    MATERIAL* material = nullptr; // owned; null when the document names none
    INDEXBUFFER indices;
    SUBMESH* next = nullptr;

    ~SUBMESH();
};

struct MESH
{
    bool skinned = false;          // vertices are deformed by an armature
    LIST<SUBMESH> parts;           // owned, document order
    VERTEXBUFFER vertices;         // the vertices drawn (deformed ones for a skinned mesh)
    VERTEXBUFFER bindPoseVertices; // skinned meshes only: untouched imported vertices, input of skinning
    // De-indexed meshes only: the entry of the position source each vertex was made from, which is where its
    // joint weights and morph target positions are listed. Empty when vertex i is position i.
    std::vector<int32_t> vertexPositions;
    // Models holding the mesh: the import gives every instance of one geometry and material binding the same mesh.
    // The last of them to go frees it.
    int owners = 1;

    MESH() = default;
    ~MESH();
    MESH(const MESH&) = delete;
    MESH& operator=(const MESH&) = delete;
};

// posedFrame before the first posing: equal to no frame and to no absence of a frame (all bits set).
inline ANIMATION_FRAME* NotPosedMarker()
{
    return reinterpret_cast<ANIMATION_FRAME*>(~uintptr_t(0));
}

class MODEL3D : public ACTOR, public DRAWABLE_OBJECT
{
public:
    SCENE* scene;                  // children get their parent's
    bool cpuSkinning = true;       // a skinned mesh is deformed on the CPU; false leaves it to the skinned program
    MATRIX4 nodeMatrix;            // document node transform, applied after position/rotation/scale
    MODEL3D* firstChild = nullptr; // owned; linked through ACTOR::next
    int childCount = 0;
    MODEL3D* lastChild = nullptr;                   // where AddChild links the next child
    MESH* mesh = nullptr;                           // owned, shared with the other models of MESH::owners
    ARMATURE* armature = nullptr;                   // owned
    ANIMATION* animation = nullptr;                 // owned
    ANIMATION_FRAME* posedFrame = NotPosedMarker(); // frame of the last posing

    explicit MODEL3D(SCENE* scene);
    // Releases animation, armature, its hold on the mesh (freeing it when it was the last), then the children.
    ~MODEL3D() override;

    // Appends child at the end of the child list.
    void AddChild(MODEL3D* child);
    // Per tick: advance the animation clock, pose the armature (a model without one takes its node matrix from
    // the animation's frame instead), then update the children in order.
    void Update();
};

// One level of a drawing traversal: when g_ModelMatrixStack has room, pushes it, applies the model's transform
// and then its node matrix, so the top is the model's world matrix, and returns true; the caller pops after
// visiting the children. Returns false without touching the stack when it is full: the caller then skips the
// model and its subtree, so a tree deeper than the stack is cut at the stack's depth instead of overflowing.
bool PushModelTransform(MODEL3D* model);

// A drawing traversal over a model tree. Enter is called with the model's world matrix on top of
// g_ModelMatrixStack; returning true visits its children (each the same way) before Leave is called.
class MODEL_VISITOR
{
public:
    virtual bool Enter(MODEL3D* model) = 0;
    virtual void Leave(MODEL3D* model) { (void)model; }

protected:
    ~MODEL_VISITOR() = default;
};

// Walks the list starting at first, in list order: a hidden model is skipped with its subtree, the others go
// through PushModelTransform, Enter, their children, Leave and a Pop. Models below the last slot of the stack
// are skipped with their subtrees (see PushModelTransform). The caller loads the root matrix first.
void WalkModels(MODEL3D* first, MODEL_VISITOR* visitor);
