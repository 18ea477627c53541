#pragma once
// The sample content set as plain data: skeletons, skinned parts, images,
// material descriptions, clips and cloth templates, made by the generators of
// this folder before anything is turned into engine objects or bundle sources.
//
// Conventions (those of the engine, so conversion is a copy):
// - left-handed, Y up, Z forward, metres; a role stands on y = 0 facing +Z,
//   so its left side ("L" bones) lies at negative x;
// - triangles are clockwise seen from the front;
// - every bone starts with the identity rotation and unit scale, so a bind
//   pose is the inverse of the bone's translation in the template's space;
// - images are RGBA8 with row 0 at the BOTTOM (v = 0); pixel (x, y) is
//   counted from the lower left, which is how the makeup decal centres are
//   given; u = (x + 0.5) / width, v = (y + 0.5) / height;
// - blendshape weights are 0..100, the deltas are those of full weight.
// Value types only; the generators are deterministic (no clocks, no random
// devices), so two runs give identical data on the same platform.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sample_content {

enum class Kind { Female, Male };

// "Female" or "Male".
const char* KindName(Kind kind) noexcept;

struct Bone {
    std::string name;
    int parent = -1;  // index into Skeleton::bones; -1: a child of the template root
    glm::vec3 localPosition{0.f};
    glm::quat localRotation{1.f, 0.f, 0.f, 0.f};  // (w, x, y, z)
    glm::vec3 localScale{1.f};
};

// Bones in parent-before-child order.
struct Skeleton {
    std::vector<Bone> bones;

    int Find(const std::string& name) const;  // -1 when absent
    // Position in the template's space (rotations are identity, so a sum).
    glm::vec3 WorldPosition(int bone) const;
    // "Bip001/Bip001 Pelvis/..." from the template root; "" for -1.
    std::string PathOf(int bone) const;
    // Bone index of a '/' path from the template root; -1 when it does not resolve.
    int Resolve(const std::string& path) const;
};

struct BoneWeight {
    std::array<int, 4> bone{0, 0, 0, 0};     // indices into the part's bone list
    std::array<float, 4> weight{0, 0, 0, 0};  // sum 1, largest first
};

struct SubMesh {
    std::vector<std::uint32_t> triangles;
    std::string material;  // name of a MaterialDesc of the same template
};

struct BlendShape {
    std::string name;
    std::vector<glm::vec3> deltaPositions;  // one per vertex
    std::vector<glm::vec3> deltaNormals;    // one per vertex
};

// A mesh, skinned (bones non-empty) or static (bones empty, no weights).
struct Part {
    std::string name;  // the scene object's name ("H", "toufa_mesh", ...)
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> tangents;  // w = handedness
    std::vector<glm::vec2> uvs;
    std::vector<SubMesh> subMeshes;
    // Skinning: names of the bones this mesh uses, in bone-index order, and
    // one bind pose per bone (inverse of the bone's matrix in mesh space).
    std::vector<std::string> bones;
    std::string rootBone;
    std::vector<BoneWeight> weights;  // one per vertex when skinned
    std::vector<glm::mat4> bindPoses;
    std::vector<BlendShape> blendShapes;

    std::size_t vertexCount() const noexcept { return positions.size(); }
};

struct Image {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, bottom row first

    std::uint8_t* at(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// A material as shader name and properties; texture properties name an Image.
struct MaterialDesc {
    std::string name;
    std::string shader;
    std::map<std::string, glm::vec4> colors;
    std::map<std::string, glm::vec4> vectors;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> textures;
};

// A spring-bone chain (hair strand, skirt panel): the chain's first bone and
// the simulation values, plus the names of the collider objects it collides
// with (colliders sit on the cloth's copy of body bones, named like them).
struct SpringChain {
    std::string rootBone;
    float damping = 0.1f;
    float elasticity = 0.08f;
    float stiffness = 0.2f;
    float radius = 0.02f;  // metres
    std::vector<std::string> colliders;
};

enum class ColliderDirection { X = 0, Y = 1, Z = 2 };
enum class ColliderBound { Outside = 0, Inside = 1 };

struct SpringCollider {
    std::string bone;  // the cloth bone it sits on (named like a body bone)
    glm::vec3 center{0.f};
    float radius = 0.05f;
    float height = 0.f;  // 0: a sphere, else a capsule along `direction`
    ColliderDirection direction = ColliderDirection::Y;
    ColliderBound bound = ColliderBound::Outside;
};

// What a curve of a clip drives.
enum class Channel { LocalPositionX, LocalPositionY, LocalPositionZ, LocalEulerX, LocalEulerY, LocalEulerZ, BlendShape };

struct Keyframe {
    float time = 0;   // seconds
    float value = 0;  // metres, degrees or weight 0..100
};

struct Curve {
    std::string path;  // object path from the template root ("Bip001/.../Bip001 Neck", "H")
    Channel channel = Channel::LocalEulerZ;
    std::string blendShape;  // for Channel::BlendShape
    std::vector<Keyframe> keys;
};

// A clip event: a method called by name on the animated object's components.
struct ClipEvent {
    float time = 0;  // seconds
    std::string functionName;
    std::string stringParameter;
};

struct Clip {
    std::string name;
    float length = 1.f;  // seconds
    float frameRate = 30.f;
    bool loop = true;
    std::vector<Curve> curves;
    std::vector<ClipEvent> events;
};

struct ControllerTransition {
    std::string destination;
    std::string trigger;  // "" for none
    bool hasExitTime = false;
    float exitTime = 1.f;
    float duration = 0.25f;  // seconds
};

struct ControllerState {
    std::string name;
    std::string clip;  // "" for an empty state
    std::vector<ControllerTransition> transitions;
};

struct ControllerLayer {
    std::string name;
    float weight = 1.f;
    bool ikPass = false;
    std::string defaultState;
    std::vector<ControllerState> states;
};

struct Controller {
    std::string name;
    std::vector<std::string> triggers;
    std::vector<ControllerLayer> layers;
};

// A role template: the root object's name, its skinned parts (direct
// children of the root, named by one letter), its skeleton under "Bip001",
// materials, textures, clips and the animator controller.
struct RoleTemplate {
    Kind kind = Kind::Female;
    std::string name;        // root object, "FemaleRole"
    std::string bundlePath;  // "Model/FemaleRole.prefab"
    Skeleton skeleton;
    std::vector<Part> parts;
    std::vector<MaterialDesc> materials;
    std::vector<Image> images;
    std::vector<Clip> clips;
    Controller controller;
    // Simple colliders for touch picking: (name, bone, radius, half height).
    struct PickCollider {
        std::string name, bone;
        float radius = 0, halfHeight = 0;
    };
    std::vector<PickCollider> pickColliders;

    const Part* FindPart(const std::string& name) const;
    const MaterialDesc* FindMaterial(const std::string& name) const;
};

// How a cloth sits on the role.
enum class ClothFit {
    Skinned,  // a copy of the body skeleton under "Bip001", meshes skinned to it
    Mounted,  // a plain mesh placed on a mount bone (local Euler (90, 0, 0) after mounting)
};

struct ClothTemplate {
    Kind kind = Kind::Female;
    std::int32_t slot = 0;   // ClothType number
    std::string name;        // template name = bundle name in the slot's folder
    std::string bundlePath;  // "Model/Female/toufa/Female_toufa_01_duan.prefab"
    ClothFit fit = ClothFit::Skinned;
    std::string mountBone;  // Mounted only
    // Skinned: the body skeleton copy plus the cloth's own chain bones
    // (names containing "Bone"), grafted onto the body when worn.
    Skeleton skeleton;
    std::vector<Part> parts;
    std::vector<MaterialDesc> materials;
    std::vector<Image> images;
    std::vector<SpringChain> springChains;
    std::vector<SpringCollider> colliders;
};

// A makeup decal or overlay texture and the record field it is meant for.
struct MakeupTexture {
    std::string field;       // RoleInfoPB field ("EyelinerTexture")
    std::string bundlePath;  // "Texture/MakeUp/eyeliner_01.png"
    Image image;
};

// A texture in a bundle of its own ("Texture/Lut/lut_warm_16.png").
struct BundleImage {
    std::string bundlePath;
    Image image;
};

// A built-in text resource ("CustomeFace/partmaxmin_Female").
struct TextResource {
    std::string path;  // without extension
    std::string text;
};

struct SampleSet {
    std::vector<RoleTemplate> roles;
    std::vector<ClothTemplate> clothes;
    std::vector<MakeupTexture> makeup;
    std::vector<TextResource> tables;
    MaterialDesc blitMaterial;  // "makeup_blit.mat"
    std::vector<Clip> engineClips;  // "Animations/Unity/<name>.anim", one clip each
    std::vector<Clip> cameraClips;  // "Animations/Camera/<name>.anim", the rig's clips
    std::vector<BundleImage> lookupStrips;  // "Texture/Lut/<name>.png", colour lookup strips
};

}  // namespace sample_content
