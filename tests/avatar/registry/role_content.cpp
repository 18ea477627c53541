/*
 * Builds a humanoid test body and a set of cloths from boxes in code, and writes bundle sources
 * that only name these builders. BuildRoleBundles fills the table behind Builders(), registers the
 * "TestRig" reader that searches it, then hands a JSON source to the content builder. The geometry
 * is made whenever a template is read, so the table must still be filled at that time. The body
 * and the skinned cloths both lay out kSkeleton, box some of its bones with MeshBuilder and bind
 * them through Skin. Cloths() is the one list behind the cloth builders and their bundle paths.
 */
#include "tests/avatar/registry/role_content.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/anim/animator.h"
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/anim/spring_bone.h"
#include "engine/assets/template_serialization.h"
#include "core/utility_tools.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {

using avatar::ClothType;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {

struct BoneSpec {
    const char* name;
    const char* parent;
    Vector3 local;
};

// The body skeleton; cloths carry a copy of it under their own "Bip001".
const BoneSpec kSkeleton[] = {
    {"Bip001", nullptr, {0, 0.95f, 0}},
    {"Bip001 Pelvis", "Bip001", {0, 0, 0}},
    {"Bip001 Spine", "Bip001 Pelvis", {0, 0.1f, 0}},
    {"Bip001 Neck", "Bip001 Spine", {0, 0.45f, 0}},
    {"Bip001 Head", "Bip001 Neck", {0, 0.1f, 0}},
    {"biliang", "Bip001 Head", {0, 0.1f, 0.1f}},
    {"xiachunzhong", "Bip001 Head", {0, 0.02f, 0.1f}},
    {"Bip001 L UpperArm", "Bip001 Spine", {-0.2f, 0.4f, 0}},
    {"Bip001 L Hand", "Bip001 L UpperArm", {-0.45f, 0, 0}},
    {"Bip001 L Finger0_01", "Bip001 L Hand", {-0.06f, 0, 0}},
    {"Bip001 L shouxin", "Bip001 L Hand", {-0.04f, -0.03f, 0}},
    {"Bip001 L shouwan", "Bip001 L Hand", {0.02f, 0, 0}},
    {"Bip001 R UpperArm", "Bip001 Spine", {0.2f, 0.4f, 0}},
    {"Bip001 R Hand", "Bip001 R UpperArm", {0.45f, 0, 0}},
    {"Bip001 R shouxin", "Bip001 R Hand", {0.04f, -0.03f, 0}},
    {"Bip001 R shouwan", "Bip001 R Hand", {-0.02f, 0, 0}},
    {"Bip001 L Thigh", "Bip001 Pelvis", {-0.1f, 0, 0}},
    {"Bip001 L Calf", "Bip001 L Thigh", {0, -0.45f, 0}},
    {"Bip001 L Foot", "Bip001 L Calf", {0, -0.45f, 0}},
    {"Bip001 R Thigh", "Bip001 Pelvis", {0.1f, 0, 0}},
    {"Bip001 R Calf", "Bip001 R Thigh", {0, -0.45f, 0}},
    {"Bip001 R Foot", "Bip001 R Calf", {0, -0.45f, 0}},
};

// The local position is set after the parenting, so it is measured from the parent. Without
// `local` the child sits on its parent's origin.
GameObject* Child(Transform* parent, const std::string& name, Vector3 local = {}) {
    GameObject* go = GameObject::CreateTemplate(name);
    go->transform()->SetParent(parent, false);
    go->transform()->setLocalPosition(local);
    return go;
}

// The skeleton below `parent`, by name.
std::map<std::string, Transform*> BuildSkeleton(Transform* parent) {
    std::map<std::string, Transform*> bones;
    for (const BoneSpec& b : kSkeleton) {
        // at() throws when the parent has not been made yet, so a row placed above its parent's
        // fails here instead of hanging in the wrong place.
        Transform* p = b.parent ? bones.at(b.parent) : parent;
        bones[b.name] = Child(p, b.name, b.local)->transform();
    }
    return bones;
}

// Each call makes a new material, so recolouring one part or cloth does not touch another.
std::shared_ptr<engine::Material> Mat(const std::string& name, engine::Color color) {
    auto m = std::make_shared<engine::Material>(engine::Shader::Find("Unlit/Color"));
    m->setName(name);
    m->setColor(color);
    return m;
}

// Boxes skinned each to one bone, in sub-meshes.
struct MeshBuilder {
    // Runs in step with `weights`: Box adds eight entries to both, and a vertex finds its weight
    // by its own index.
    std::vector<Vector3> vertices;
    std::vector<engine::BoneWeight> weights;
    // Starts with one empty list, so sub-mesh 0 exists before the first box.
    std::vector<std::vector<int>> subMeshes{{}};

    // Adds one box tied with full weight to a single bone. `bone` is an index into the bone list
    // later given to Make. `half` is the half extent, so 0.1 gives a box 0.2 wide.
    void Box(Vector3 center, Vector3 half, int bone, int subMesh = 0) {
        // Grows the list just far enough: asking for sub-mesh 2 when only 0 exists resizes it to 3
        // and leaves 1 empty.
        if (static_cast<int>(subMeshes.size()) <= subMesh) subMeshes.resize(subMesh + 1);
        // Taken before the corners are added, so the face indices below point at this box: the
        // second box has base 8, and its corner 3 is vertex 11.
        const int base = static_cast<int>(vertices.size());
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z.
            // Corner 5 (binary 101) lies at +x, -y, +z. The face table depends on this numbering.
            vertices.push_back({center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                                center.z + ((i & 4) ? half.z : -half.z)});
            engine::BoneWeight w;
            w.boneIndex0 = bone;
            w.weight0 = 1;
            weights.push_back(w);
        }
        // Each row walks around the rim of one face: {0, 1, 3, 2} is the -z face, the corners
        // without bit 2. The order matters, because the quad is split along the diagonal from its
        // first to its third entry; a row that zigzags would give overlapping triangles and a gap.
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (auto& f : faces) {
            // Both windings, so every face shows whichever way it is seen.
            for (int t : {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]}) {
                // Two triangles in two windings make 12 indices a face, so 72 for a whole box.
                subMeshes[subMesh].push_back(base + t);
            }
        }
    }

    // Turns the collected boxes into a mesh. `bones` must be in the order of the indices passed to
    // Box, and the bones must still stand where they stood then, as the bind poses are read from
    // their present pose. An empty list gives a mesh without bind poses, which is what the mounted
    // cloths use.
    std::shared_ptr<engine::Mesh> Make(const std::string& name, const std::vector<Transform*>& bones, int blendShapes) {
        auto mesh = std::make_shared<engine::Mesh>(name);
        mesh->setVertices(vertices);
        mesh->setBoneWeights(weights);
        mesh->setSubMeshCount(static_cast<int>(subMeshes.size()));
        for (int i = 0; i < static_cast<int>(subMeshes.size()); ++i) mesh->SetTriangles(subMeshes[i], i);
        std::vector<engine::Matrix4x4> bind;
        // The skinned boxes are laid out at the bones' world positions, so this matrix alone takes
        // a corner into bone space. That holds while the object carrying the mesh has no offset of
        // its own.
        for (Transform* b : bones) bind.push_back(b->worldToLocalMatrix());
        mesh->setBindposes(bind);
        for (int s = 0; s < blendShapes; ++s) {
            // Every shape is the same lift under another name: 0.02 upwards on all vertices at
            // weight 100, so 0.01 at weight 50. The delta list needs one entry for each vertex.
            mesh->AddBlendShapeFrame("shape" + std::to_string(s), 100,
                                     std::vector<Vector3>(vertices.size(), Vector3{0, 0.02f, 0}));
        }
        return mesh;
    }
};

// Binds the boxes to their bones. One list feeds both the bind poses and the renderer, which keeps
// index i on the same bone in the weights, the bind poses and the bone array. The list must not be
// empty, because its first bone becomes the root bone. Materials go to the sub-meshes by position.
engine::SkinnedMeshRenderer* Skin(GameObject* go, const std::vector<Transform*>& bones, MeshBuilder& mb,
                                  int blendShapes, std::vector<std::shared_ptr<engine::Material>> materials) {
    auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
    skin->setSharedMesh(mb.Make(go->name(), bones, blendShapes));
    std::vector<engine::Ref<Transform>> refs(bones.begin(), bones.end());
    skin->setBones(refs);
    skin->setRootBone(bones.front());
    skin->setSharedMaterials(std::move(materials));
    return skin;
}

Vector3 WorldOf(Transform* t) { return t->position(); }

// Made once, on first use, and shared by every body built here, so a change to the controller made
// through one animator reaches the others too. The clips are given a name and no curves.
std::shared_ptr<engine::AnimatorController> Controller() {
    static auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("FemaleTest_Controller");
        c->AddParameter("BodyReturnTrigger", engine::AnimatorControllerParameterType::Trigger);
        c->AddParameter("HandReturnTrigger", engine::AnimatorControllerParameterType::Trigger);
        const auto clip = [](const char* n) { return std::make_shared<engine::AnimationClip>(n); };
        {
            // The layer reference is used only inside its own block, so none is held across the
            // next AddLayer call.
            auto& l = c->AddLayer("Base Layer");
            l.iKPass = true;
            l.stateMachine.AddState("Empty");
        }
        {
            auto& l = c->AddLayer("Body");
            l.stateMachine.AddState("Female_stand", clip("Female_stand"));
            l.stateMachine.AddState("body_change_null", clip("body_change_null"));
            // Named outright, so the start of this layer does not hang on the order of the
            // AddState calls.
            l.stateMachine.defaultState = "Female_stand";
        }
        {
            auto& l = c->AddLayer("Face");
            l.stateMachine.AddState("stand_face", clip("stand_face"));
        }
        {
            auto& l = c->AddLayer("Hand");
            l.stateMachine.AddState("hand_Idle", clip("hand_Idle"));
            l.stateMachine.AddState("hand_change_null", clip("hand_change_null"));
        }
        return c;
    }();
    return controller;
}

// The skeleton comes first, since every part takes its box centres from the bones' world
// positions. The parts are direct children of the root named by one letter, and case counts: "C"
// and "c" are two different children.
void BuildBody(GameObject& root) {
    auto bones = BuildSkeleton(root.transform());
    const auto part = [&](const char* letter, std::vector<const char*> boneNames, std::vector<Vector3> halves,
                          int blendShapes, std::vector<std::shared_ptr<engine::Material>> mats) {
        GameObject* go = Child(root.transform(), letter);
        MeshBuilder mb;
        std::vector<Transform*> used;
        for (std::size_t i = 0; i < boneNames.size(); ++i) {
            Transform* b = bones.at(boneNames[i]);
            used.push_back(b);
            // Box i belongs to bone i, so `halves` needs an entry for each bone. Boxes get their
            // own sub-mesh while there are materials for them, and the rest share the last: "H"
            // has three bones and three materials and fills sub-meshes 0, 1 and 2, while "C" has
            // four bones and one material, so all four go to 0. `mats` must not be empty, or
            // size() - 1 would wrap around.
            mb.Box(WorldOf(b), halves[i], static_cast<int>(i), static_cast<int>(std::min(i, mats.size() - 1)));
        }
        return Skin(go, used, mb, blendShapes, std::move(mats));
    };
    const engine::Color skin{0.95f, 0.8f, 0.7f, 1};
    part("H", {"Bip001 Head", "biliang", "xiachunzhong"}, {{0.1f, 0.12f, 0.1f}, {0.08f, 0.01f, 0.01f}, {0.03f, 0.02f, 0.02f}},
         64, {Mat("Female_head", skin), Mat("Female_eyelash", {0.1f, 0.1f, 0.1f, 1}), Mat("Female_eye", {0.2f, 0.3f, 0.8f, 1})});
    part("B", {"Bip001 Spine", "Bip001 Neck"}, {{0.16f, 0.22f, 0.09f}, {0.04f, 0.05f, 0.04f}}, 0, {Mat("Female_body", skin)});
    part("C", {"Bip001 L Calf", "Bip001 R Calf", "Bip001 L Thigh", "Bip001 R Thigh"},
         {{0.05f, 0.22f, 0.05f}, {0.05f, 0.22f, 0.05f}, {0.06f, 0.22f, 0.06f}, {0.06f, 0.22f, 0.06f}}, 1,
         {Mat("Female_leg", skin)});
    part("c", {"Bip001 L Foot", "Bip001 R Foot"}, {{0.04f, 0.03f, 0.08f}, {0.04f, 0.03f, 0.08f}}, 1, {Mat("Female_foot", skin)});
    part("S", {"Bip001 L Hand", "Bip001 R Hand", "Bip001 L UpperArm", "Bip001 R UpperArm"},
         {{0.04f, 0.04f, 0.03f}, {0.04f, 0.04f, 0.03f}, {0.2f, 0.035f, 0.035f}, {0.2f, 0.035f, 0.035f}}, 0,
         {Mat("Female_hand", skin)});
    // Has the head's centre but is 0.01 larger on each side (0.11, 0.13, 0.11 against 0.1, 0.12,
    // 0.1), so it encloses the head box instead of sharing its faces.
    part("R", {"Bip001 Head"}, {{0.11f, 0.13f, 0.11f}}, 0, {Mat("female_high light", {1, 1, 0.6f, 1})});

    auto* animator = root.AddComponent<engine::Animator>();
    animator->setRuntimeAnimatorController(Controller());
    auto avatar = std::make_shared<engine::Avatar>("FemaleTest_Avatar");
    // Human bones are mapped by name, so the strings must match kSkeleton exactly.
    avatar->SetHumanBone(engine::HumanBodyBones::Neck, "Bip001 Neck");
    avatar->SetHumanBone(engine::HumanBodyBones::Spine, "Bip001 Spine");
    animator->setAvatar(avatar);
}

// Derives a colour from the name, so a cloth keeps its colour however often it is built in one
// run. Each of the three lowest hash bytes becomes a channel between 0.2 and 0.8: 0 gives 0.2, 255
// gives 0.8 and 51 gives 0.2 + 0.6 * 51 / 255 = 0.32. std::hash promises equal results only within
// one run of the program, so no exact colour should be expected.
engine::Color ClothColor(const std::string& name) {
    const auto h = std::hash<std::string>{}(name);
    return {0.2f + 0.6f * ((h >> 0) & 0xFF) / 255.f, 0.2f + 0.6f * ((h >> 8) & 0xFF) / 255.f,
            0.2f + 0.6f * ((h >> 16) & 0xFF) / 255.f, 1};
}

// Builds one cloth from its spec. A mounted cloth is a plain mesh without a skeleton and returns
// early, so its bone, spring, collider, constraint and deformer fields are not read. A skinned
// cloth gets the whole skeleton plus its own extra bones. Bone names in the spec are looked up
// with at(), so a misspelt one throws.
void BuildCloth(GameObject& root, const ClothSpec& desc) {
    if (desc.kind == ClothSpec::Kind::Mounted) {
        GameObject* mesh = Child(root.transform(), "mesh", {0, 0.02f, 0});
        MeshBuilder mb;
        // Box wants a bone index even here, but no bone stands behind it: Make gets an empty list
        // and a plain MeshRenderer shows the mesh.
        mb.Box({0, 0, 0}, {0.05f, 0.02f, 0.02f}, 0);
        auto m = mb.Make(desc.name, {}, 0);
        mesh->AddComponent<engine::MeshFilter>()->setSharedMesh(m);
        mesh->AddComponent<engine::MeshRenderer>()->setSharedMaterial(Mat(std::string(desc.name) + "_mat", ClothColor(desc.name)));
        return;
    }
    GameObject* meshObject = Child(root.transform(), "mesh");
    GameObject* bip = GameObject::CreateTemplate("Bip001");
    bip->transform()->SetParent(root.transform(), false);
    std::map<std::string, Transform*> bones;
    bones["Bip001"] = bip->transform();
    bip->transform()->setLocalPosition(kSkeleton[0].local);
    for (const BoneSpec& b : kSkeleton) {
        // The top bone was made above from row 0, the only row without a parent.
        if (!b.parent) continue;
        bones[b.name] = Child(bones.at(b.parent), b.name, b.local)->transform();
    }
    for (const char* extra : desc.extraBones) {
        const std::string text = extra;
        // Splits "name<parent": "hair_Bone01<Bip001 Head" has its '<' at 11, giving "hair_Bone01"
        // and, from 12 on, "Bip001 Head". The '<' is required, as without it the whole text is
        // taken for both name and parent. The parent may also be an extra bone listed earlier.
        const auto at = text.find('<');
        const std::string name = text.substr(0, at);
        bones[name] = Child(bones.at(text.substr(at + 1)), name, {0, -0.1f, 0.05f})->transform();
    }
    MeshBuilder mb;
    std::vector<Transform*> used;
    for (const char* name : desc.bones) {
        Transform* b = bones.at(name);
        // used.size() is read before the push, so the box gets the index its bone is about to
        // take.
        mb.Box(b->position(), {0.12f, 0.12f, 0.11f}, static_cast<int>(used.size()));
        used.push_back(b);
    }
    Skin(meshObject, used, mb, desc.blendShapes, {Mat(std::string(desc.name) + "_mat", ClothColor(desc.name))});

    if (desc.collider) {
        // The collider has to be in place before the spring bone below is set up, because that
        // fetches it from this bone with GetComponent.
        auto* c = bones.at(desc.collider)->gameObject()->AddComponent<engine::SpringBoneCollider>();
        c->setRadius(0.07f);
        c->setHeight(0.3f);
        c->setCenter({0, -0.2f, 0});
    }
    if (desc.springRoot) {
        auto* spring = root.AddComponent<engine::SpringBone>();
        spring->setRoot(bones.at(desc.springRoot));
        if (desc.collider) spring->AddCollider(bones.at(desc.collider)->GetComponent<engine::SpringBoneCollider>());
    }
    if (desc.constraintSource) {
        GameObject* badge = Child(root.transform(), "badge");
        auto* c = badge->AddComponent<engine::PositionConstraint>();
        c->AddSource({bones.at(desc.constraintSource), 0.5f});
    }
    if (desc.deformerBone) {
        auto* d = root.AddComponent<engine::ClothVirtualDeformer>();
        // The pelvis is part of kSkeleton and so is there for every skinned cloth; only
        // `deformerBone` depends on the spec.
        d->AddDeformer({"skirt", {bones.at(desc.deformerBone), bones.at("Bip001 Pelvis")}});
    }
}

// Maps a build name to the function that fills a template. BuildRoleBundles empties and refills
// it, and the "TestRig" reader searches it at each read.
std::map<std::string, std::function<void(GameObject&)>>& Builders() {
    static std::map<std::string, std::function<void(GameObject&)>> builders;
    return builders;
}


}  // namespace

// Entries are positional, so unused fields before a set one need a placeholder: in
// "Female_shangshen_B_01" the two nullptrs skip `collider` and `springRoot`, which makes "Bip001
// Neck" the `constraintSource`. The list is static and constant, which lets the cloth builders
// keep references to its entries.
const std::vector<ClothSpec>& Cloths() {
    using K = ClothSpec::Kind;
    static const std::vector<ClothSpec> cloths = {
        {K::Skinned, "toufa", "Female_toufa_0_01", {"Bip001 Head"}, {"hair_Bone01<Bip001 Head"}, 1, "Bip001 Head",
         "hair_Bone01"},
        {K::Skinned, "maozi", "Female_maozi_0_01", {"Bip001 Head"}},
        {K::Skinned, "shangshen", "Female_shangshen_B_01", {"Bip001 Spine", "Bip001 Neck"}, {}, 0, nullptr, nullptr,
         "Bip001 Neck"},
        {K::Skinned, "shangshen", "Female_shangshen_X_02", {"Bip001 Spine"}},
        {K::Skinned, "xiashen", "Female_xiashen_C_01", {"Bip001 Pelvis", "Bip001 L Thigh", "skirt_Bone01"},
         {"skirt_Bone01<Bip001 Pelvis"}, 0, "Bip001 L Thigh", "skirt_Bone01", nullptr, "skirt_Bone01"},
        // The letters end the name: only the own name (without "(Clone)") shows them.
        {K::Skinned, "xiashen", "Female_xiashen_C", {"Bip001 Pelvis"}},
        {K::Skinned, "lianyiqun", "Female_lianyiqun_BC_01", {"Bip001 Spine", "Bip001 Pelvis"}},
        {K::Skinned, "taozhuang", "Female_taozhuang_BC_gaogenxie", {"Bip001 Spine", "Bip001 Pelvis", "Bip001 L Foot"}},
        {K::Skinned, "taozhuang", "Female_taozhuang_BC_01", {"Bip001 Spine", "Bip001 Pelvis"}},
        {K::Skinned, "wazi", "Female_wazi_0_01", {"Bip001 L Calf", "Bip001 R Calf"}, {}, 1},
        {K::Skinned, "wazi", "Female_wazi_C_02", {"Bip001 L Calf", "Bip001 R Calf"}, {}, 1},
        {K::Skinned, "xie", "Female_xie_0_01", {"Bip001 L Foot", "Bip001 R Foot"}},
        {K::Skinned, "xie", "Female_xie_0_gaogenxie", {"Bip001 L Foot", "Bip001 R Foot"}},
        // "Hand" takes "_01" by the bone rule and so matches nothing; the
        // finger gains "_01" and matches the body's finger.
        {K::Skinned, "shoutao", "Female_shoutao_S_01", {"Bip001 L Hand", "Bip001 L Finger0"},
         {"Bip001 L Finger0<Bip001 L Hand", "glove_Bone01<Bip001 L Hand"}},
        {K::Mounted, "yanbu", "Female_yanbu_0_01"},
        {K::Mounted, "zuibu", "Female_zuibu_0_01"},
        {K::Mounted, "mianju", "Female_mianju_0_01"},
        {K::Mounted, "shouxin_L", "Female_shouxin_0_ball"},
        {K::Mounted, "shouxin_R", "Female_shouxin_0_ball"},
        {K::Mounted, "shouxin_R", "Female_shouxin_0_fan"},
        {K::Mounted, "shouxin_L", "Female_shouxin_0_fan"},
        {K::Mounted, "shouwan_L", "Female_shouwan_0_ring"},
        {K::Mounted, "shouwan_R", "Female_shouwan_0_ring"},
        {K::Mounted, "erchui", "Female_erchui_0_01"},
        {K::Skinned, "yaobu", "Female_yaobu_0_01", {"Bip001 Pelvis"}},
        {K::Skinned, "jianbang_L", "Female_jianbang_0_L", {"Bip001 L UpperArm"}},
        {K::Skinned, "jianbang_R", "Female_jianbang_0_R", {"Bip001 R UpperArm"}},
        {K::Skinned, "beibu", "Female_beibu_0_01", {"Bip001 Spine"}},
        {K::Skinned, "toushi", "Female_toushi_0_01", {"Bip001 Head"}},
        {K::Skinned, "jingbu", "Female_jingbu_0_01", {"Bip001 Neck"}},
        {K::Mounted, "shouwan_R", "Female_shouwan_0_band"},
    };
    return cloths;
}

std::optional<std::string> BuildRoleBundles(const std::filesystem::path& workFolder, const std::string& outputFolder) {
    Builders().clear();
    Builders()["FemaleTest"] = BuildBody;
    // Templates that each lack one thing creation needs.
    for (const char* missing : {"R", "H", "Bip001"}) {
        // The variants run the full BuildBody and then take something away, so they follow any
        // change to the body by themselves.
        Builders()[std::string("FemaleWithout") + missing] = [missing](GameObject& root) {
            BuildBody(root);
            // Find is enough, as all three names are direct children of the root. The result is
            // used at once, so a name added to this list must be one that BuildBody makes there.
            engine::DestroyImmediate(root.transform()->Find(missing)->gameObject());
        };
    }
    Builders()["FemaleWithoutMounts"] = [](GameObject& root) {
        BuildBody(root);
        for (const char* mount : {"biliang", "Bip001 L shouxin"}) {
            // The mounts sit deep in the skeleton, "biliang" below the head for one, so they need
            // the recursive search.
            engine::DestroyImmediate(stage::UtilityTools::FindChildRecursion(root.transform(), mount)->gameObject());
        }
    };
    // The key is the cloth name alone. "Female_shouxin_0_ball" is listed in two folders, and its
    // second entry replaces the first; that does no harm while both are mounted, as such a build
    // uses only the name. Skinned cloths sharing a name would need equal specs.
    for (const ClothSpec& c : Cloths()) Builders()[c.name] = [&c](GameObject& root) { BuildCloth(root, c); };
    engine::ComponentSerialization::Register(
        "TestRig", [](const engine::Component&) { return nlohmann::json::object(); },
        [](GameObject& owner, const nlohmann::json& fields, engine::TemplateReadContext&, std::string* error) {
            // Looked up by name at read time, so a template whose name is not in the table fails
            // with "no builder" and leaves the owner as it was.
            auto it = Builders().find(fields.value("build", ""));
            if (it == Builders().end()) {
                if (error) *error = "no builder";
                return false;
            }
            it->second(owner);
            return true;
        });

    // The bundle sources: one template bundle per body and cloth.
    nlohmann::json bundles = nlohmann::json::array();
    // The braces decide the JSON shape: a list made up only of pairs that begin with a string
    // becomes an object, and one more pair of braces around it makes an array. "assets" and
    // "components" are therefore arrays with one object each.
    const auto add = [&](const std::string& path, const std::string& name) {
        bundles.push_back({{"path", path},
                           {"assets",
                            {{{"name", name + ".prefab"},
                              {"type", "GameObject"},
                              {"object", {{"name", name}, {"components", {{{"type", "TestRig"}, {"build", name}}}}}}}}}});
    };
    add("Model/FemaleTest.prefab", "FemaleTest");
    for (const char* missing : {"R", "H", "Bip001"}) {
        add(std::string("Model/FemaleWithout") + missing + ".prefab", std::string("FemaleWithout") + missing);
    }
    add("Model/FemaleWithoutMounts.prefab", "FemaleWithoutMounts");
    // The test body with a makeup component and an IK controller placed on
    // the template (their readers are the registry's own).
    bundles.push_back(
        {{"path", "Model/FemaleCarrying.prefab"},
         {"assets",
          {{{"name", "FemaleCarrying.prefab"},
            {"type", "GameObject"},
            {"object",
             {{"name", "FemaleCarrying"},
              {"components",
               {{{"type", "TestRig"}, {"build", "FemaleTest"}},
                {{"type", "makeup"}, {"Gender", "Male"}, {"m_HairMaterial", nullptr}},
                {{"type", "IKController"}, {"quaternion", {0, 0, 0.5, 0.8660254}}}}}}}}}}});
    // The folder is part of the path but not of the asset name, so a cloth name used in two
    // folders still gives two bundles, such as those below shouxin_L and shouxin_R.
    for (const ClothSpec& c : Cloths()) add(std::string("Model/Female/") + c.folder + "/" + c.name + ".prefab", c.name);
    const auto source = workFolder / "bundle-src";
    std::filesystem::create_directories(source);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the content builder reads the folder.
    std::ofstream(source / "bundles.json") << nlohmann::json{{"bundles", bundles}}.dump();
    content_builder::Options options;
    options.sourceFolder = source.string();
    options.outputFolder = outputFolder;
    const auto result = content_builder::Build(options);
    // Only the first error is passed on. The fixed text covers a failure without messages, since
    // front() must not be called on an empty list.
    if (!result.ok) return result.errors.empty() ? std::string("build failed") : result.errors.front();
    return std::nullopt;

}

// The names must also occur in Cloths(), or no bundle exists for them. A map holds one cloth a
// slot and would drop a repeated key without a word; here the left shoulder piece has OrnShoulder
// and the right one is entered under ShouWan.
const std::map<ClothType, std::string>& FullOutfit() {
    static const std::map<ClothType, std::string> outfit = {
        {ClothType::Hair, "Female_toufa_0_01"},          {ClothType::Hat, "Female_maozi_0_01"},
        {ClothType::UpCloth, "Female_shangshen_B_01"},   {ClothType::DownCloth, "Female_xiashen_C_01"},
        {ClothType::Socks, "Female_wazi_0_01"},          {ClothType::Shoes, "Female_xie_0_gaogenxie"},
        {ClothType::Gloves, "Female_shoutao_S_01"},      {ClothType::OrnEye, "Female_yanbu_0_01"},
        {ClothType::OrnMouth, "Female_zuibu_0_01"},      {ClothType::OrnMianJu, "Female_mianju_0_01"},
        {ClothType::OrnEar, "Female_erchui_0_01"},       {ClothType::OrnWaist, "Female_yaobu_0_01"},
        {ClothType::OrnShoulder, "Female_jianbang_0_L"}, {ClothType::ShouWan, "Female_jianbang_0_R"},
        {ClothType::OrnBack, "Female_beibu_0_01"},       {ClothType::OrnHead, "Female_toushi_0_01"},
        {ClothType::OrnBoZi, "Female_jingbu_0_01"},      {ClothType::LeftShouWan, "Female_shouwan_0_ring"},
        {ClothType::RightShouWan, "Female_shouwan_0_band"}, {ClothType::LeftShouXin, "Female_shouxin_0_ball"},
    };
    return outfit;
}

}  // namespace stage_test
