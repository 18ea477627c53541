/*
 * Turns an animated skeleton into a mesh on the same object, frame by frame. While enabled, Step
 * advances and applies the state, then UpdatePose works out world transforms, lets child objects
 * drive or follow bones, and rebuilds the mesh from the slots. Initialize makes the skeleton and
 * the state together on first use, and setSkeletonData drops them together, so the pose code calls
 * Initialize first and stops when there is no data. Driven bones are written between two world
 * updates; following and meshing read the result of the last one.
 */
#include "engine/skeleton2d/skeleton_component.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/anim/detail/anim_system.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace engine::skeleton2d {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// The animation system calls a plain function with a Behaviour. The cast holds because OnEnable
// pairs this function with a SkeletonComponent.
void StepComponent(Behaviour& b, float dt) { static_cast<SkeletonComponent&>(b).Step(dt); }

Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// The mesh and the material caches are left out as well, so a copy builds its own and two
// components do not write into one mesh.
SkeletonComponent::SkeletonComponent(const SkeletonComponent& other)
    : MonoBehaviour(other),
      initialSkinName(other.initialSkinName),
      startingAnimation(other.startingAnimation),
      startingLoop(other.startingLoop),
      scale(other.scale),
      drivenBones(other.drivenBones),
      data_(other.data_) {}

SkeletonComponent::~SkeletonComponent() = default;

// Both go together because the state was made for the old data. Pointers obtained earlier from
// skeleton() or state() are invalid after this call.
void SkeletonComponent::setSkeletonData(std::shared_ptr<const SkeletonData> data) {
    data_ = std::move(data);
    skeleton_.reset();
    state_.reset();
}

void SkeletonComponent::Initialize() {
    // Once a skeleton exists this does nothing, so a later change to the initial skin or starting
    // animation waits for setSkeletonData. `scale` and `drivenBones` are read again at every pose.
    if (skeleton_ || !data_) return;
    skeleton_ = std::make_unique<Skeleton>(data_);
    if (!initialSkinName.empty()) {
        if (auto skin = data_->FindSkin(initialSkinName)) skeleton_->SetSkin(skin);
        else Debug::LogWarning("SkeletonComponent: no skin " + initialSkinName + " in " + data_->name());
    }
    // Must follow SetSkin, which leaves the slots as they were; this is what makes the skin's
    // attachments show.
    skeleton_->SetSlotsToSetupPose();
    state_ = std::make_unique<AnimationState>(data_);
    if (!startingAnimation.empty()) state_->SetAnimation(0, startingAnimation, startingLoop);
}

Skeleton* SkeletonComponent::skeleton() {
    Initialize();
    return skeleton_.get();
}

AnimationState* SkeletonComponent::state() {
    Initialize();
    return state_.get();
}

void SkeletonComponent::Awake() {
    // Both components are added before the first pose because BuildMesh looks them up and skips
    // whichever is absent.
    gameObject()->GetOrAddComponent<MeshFilter>();
    gameObject()->GetOrAddComponent<MeshRenderer>();
    Initialize();
    // Poses once without advancing time, so there is a mesh before the first Step.
    if (skeleton_) {
        state_->Apply(*skeleton_);
        UpdatePose();
    }
}

// The system is handed a raw `this`, so every join needs the matching Leave in OnDisable.
void SkeletonComponent::OnEnable() { detail::AnimSystem::Join(detail::AnimGroup::Skeletons2D, this, &StepComponent); }

void SkeletonComponent::OnDisable() { detail::AnimSystem::Leave(detail::AnimGroup::Skeletons2D, this); }

void SkeletonComponent::Step(float seconds) {
    Initialize();
    if (!skeleton_) return;
    state_->Update(seconds);
    // A handler may have changed the data (and so the skeleton) meanwhile.
    if (!skeleton_) return;
    state_->Apply(*skeleton_);
    UpdatePose();
}

void SkeletonComponent::UpdatePose() {
    Initialize();
    if (!skeleton_) return;
    skeleton_->UpdateWorldTransform();
    // DriveBones needs the parents' world transforms from the update above. The second update
    // carries the driven values down to the bones below them.
    if (!drivenBones.empty()) {
        DriveBones();
        skeleton_->UpdateWorldTransform();
    }
    FollowBones();
    BuildMesh();
}

void SkeletonComponent::DriveBones() {
    Transform* t = transform();
    // Converts metres to data units: at scale 0.01 the factor is 100, so a child at 0.5 lands at
    // 50. A zero scale gives 0 instead of a division by zero.
    const float inv = scale != 0 ? 1.0f / scale : 0.0f;
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        const std::string& name = child->gameObject()->name();
        if (std::find(drivenBones.begin(), drivenBones.end(), name) == drivenBones.end()) continue;
        Bone* bone = skeleton_->FindBone(name);
        if (!bone) continue;
        const Vector3 p = child->localPosition();
        const float angle = child->localEulerAngles().z;
        // A root has no parent frame to undo, so the child's values go in directly.
        if (bone->parent < 0) {
            bone->x = p.x * inv;
            bone->y = p.y * inv;
            bone->rotation = angle;
            continue;
        }
        const Bone& parent = skeleton_->bones()[static_cast<std::size_t>(bone->parent)];
        // The child's place counts as a skeleton-space position and is brought into the parent
        // bone's frame. The angle is handled likewise: a child at 90 degrees under a parent turned
        // 30 gives a local rotation of 60.
        const Vector2 local = parent.WorldToLocal(p.x * inv, p.y * inv);
        bone->x = local.x;
        bone->y = local.y;
        bone->rotation = angle - parent.worldRotation();
    }
}

void SkeletonComponent::FollowBones() {
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        const std::string& name = child->gameObject()->name();
        // Skips the names DriveBones handles, so a bone never moves the object that steers it.
        if (std::find(drivenBones.begin(), drivenBones.end(), name) != drivenBones.end()) continue;
        const Bone* bone = skeleton_->FindBone(name);
        if (!bone) continue;
        // At scale 0.01 a bone at (50, 120) puts the child at (0.5, 1.2). The child's own scale is
        // left alone.
        child->setLocalPosition({bone->worldX * scale, bone->worldY * scale, 0});
        child->setLocalRotation(Quaternion::Euler(0, 0, bone->worldRotation()));
    }
}

// One material per page, kept as long as the component. The entry also holds the page itself, so
// its address, used as the key, cannot pass to another texture. A null page is a valid key and
// gets the untextured material.
std::shared_ptr<Material> SkeletonComponent::MaterialFor(const std::shared_ptr<Texture2D>& page) {
    auto it = materials_.find(page.get());
    if (it != materials_.end()) return it->second.second;
    auto material = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    material->setName(page ? page->name() : std::string("untextured"));
    if (page) material->setMainTexture(page);
    materials_.emplace(page.get(), std::pair{page, material});
    return material;
}

void SkeletonComponent::BuildMesh() {
    // The mesh is made once and refilled at each pose, so the filter can keep the same object.
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>();
        mesh_->setName(data_->name() + " mesh");
    }
    std::vector<Vector3> positions;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<std::vector<int>> runs;
    std::vector<std::shared_ptr<Material>> runMaterials;
    const Texture2D* runPage = nullptr;
    // Needed beside `runPage`, because a null page is a legitimate run and could not be told from
    // "no run yet".
    bool haveRun = false;
    for (Slot& slot : skeleton_->slots()) {
        const auto& att = slot.attachment;
        if (!att) continue;
        const Bone& bone = skeleton_->bones()[static_cast<std::size_t>(slot.data->bone)];
        const Color tint = Multiply(Multiply(skeleton_->color, slot.color), att->color);
        // Triangle indices count from 0 within each attachment; this offset moves them to its
        // place in the shared vertex list.
        const int first = static_cast<int>(positions.size());
        std::vector<int> local;
        if (att->type == Attachment::Type::Region) {
            // Corners in the region's own frame, then onto the bone.
            const float r = att->rotation * kDegToRad;
            const float cs = std::cos(r), sn = std::sin(r);
            const float hw = att->width * 0.5f * att->scaleX, hh = att->height * 0.5f * att->scaleY;
            // Corners run lower left, lower right, upper right, upper left, and the texture
            // coordinates below use the same order.
            const float cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
            const float u[4] = {att->u0, att->u1, att->u1, att->u0}, v[4] = {att->v0, att->v0, att->v1, att->v1};
            for (int k = 0; k < 4; ++k) {
                // Turn first, then offset. For a 4 by 2 region at scale 1 turned 90 degrees, the
                // corner (-2, -1) becomes (1, -2) before x and y are added.
                const float lx = att->x + cx[k] * cs - cy[k] * sn, ly = att->y + cx[k] * sn + cy[k] * cs;
                const Vector2 w = bone.LocalToWorld(lx, ly);
                positions.push_back({w.x * scale, w.y * scale, 0});
                uvs.push_back({u[k], v[k]});
                colors.push_back(tint);
            }
            local = {0, 1, 2, 0, 2, 3};
        } else {
            const std::vector<int>* boneMap = nullptr;
            if (att->isWeighted()) {
                boneMap = skeleton_->ResolveBones(att);
                // Leaving here, before any vertex is added, keeps positions, coordinates and
                // colours the same length.
                if (!boneMap) continue;  // a bone of the attachment is missing here (warned with the skin)
            }
            // The coordinates set the vertex count, so `weighted` or `vertices` must have at least
            // as many entries.
            for (std::size_t k = 0; k < att->uvs.size(); ++k) {
                Vector2 w{0, 0};
                if (boneMap) {
                    for (const auto& inf : att->weighted[k].influences) {
                        // Two lookups: the influence indexes the attachment's bone names, and the
                        // map turns that into this skeleton's index. The slot's own bone plays no
                        // part in a weighted vertex.
                        const Bone& b = skeleton_->bones()[static_cast<std::size_t>((*boneMap)[static_cast<std::size_t>(inf.bone)])];
                        const Vector2 p = b.LocalToWorld(inf.x, inf.y);
                        // Weights of 0.75 and 0.25 on bones that place the vertex at x 10 and 20
                        // give 7.5 + 5 = 12.5.
                        w.x += p.x * inf.weight;
                        w.y += p.y * inf.weight;
                    }
                } else {
                    w = bone.LocalToWorld(att->vertices[k].x, att->vertices[k].y);
                }
                positions.push_back({w.x * scale, w.y * scale, 0});
                uvs.push_back(att->uvs[k]);
                colors.push_back(tint);
            }
            local = att->triangles;
        }
        // Runs are not merged across a page change, since that would break draw order: slots on
        // pages A, A, B, A make three runs.
        if (!haveRun || att->page.get() != runPage) {
            runs.emplace_back();
            runMaterials.push_back(MaterialFor(att->page));
            runPage = att->page.get();
            haveRun = true;
        }
        for (int i : local) runs.back().push_back(first + i);
    }
    // Old contents go first because the vertex count may differ from the last pose. The sub-mesh
    // count is set before the triangles that fill each sub-mesh.
    mesh_->Clear();
    mesh_->setVertices(std::move(positions));
    mesh_->setUv(std::move(uvs));
    mesh_->setColors(std::move(colors));
    mesh_->setSubMeshCount(static_cast<int>(runs.size()));
    for (std::size_t i = 0; i < runs.size(); ++i) mesh_->SetTriangles(std::move(runs[i]), static_cast<int>(i));
    mesh_->RecalculateBounds();
    if (auto* filter = gameObject()->GetComponent<MeshFilter>(); filter && filter->sharedMesh() != mesh_)
        filter->setSharedMesh(mesh_);
    // The lists are compared by pointer, which works because MaterialFor returns the same material
    // for the same page. The renderer is touched only when the sequence of pages changes.
    if (auto* renderer = gameObject()->GetComponent<MeshRenderer>(); renderer && runMaterials != runMaterials_) {
        renderer->setSharedMaterials(runMaterials);
        runMaterials_ = std::move(runMaterials);
    }
}

}  // namespace engine::skeleton2d
