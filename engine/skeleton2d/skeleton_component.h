#pragma once
// SkeletonComponent: a 2D skeleton on a scene object, with its animation
// state, drawn as one mesh in the object's XY plane.
//
// Each frame, in the Animation hook after the animators, the component
// advances its state by the scaled frame time, applies it, poses the bones
// and rebuilds its mesh: the slots' attachments in draw order, data units
// times `scale` (metres per unit), x to the right and y up, z = 0, tinted by
// skeleton, slot and attachment colours. The mesh goes to a `MeshFilter` and
// `MeshRenderer` on the same object (added when missing), one sub-mesh and
// one "Sprites/Default" material per run of consecutive slots sampling the
// same atlas page.
//
// Bone objects: a direct child named after a bone follows it (its local
// position and Z rotation are set to the bone's, in the object's space),
// unless the bone is listed in `drivenBones`; then the child drives it: the
// child's local position and Z rotation become the bone's world values
// before the mesh is built (a head bone turned by face capture).
//
// Owned by its GameObject; the skeleton and state are made from the data on
// first use and remade when the data changes. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/skeleton2d/animation_state.h"
#include "engine/skeleton2d/skeleton.h"

namespace engine {
class Mesh;
class Material;
class Texture2D;
}  // namespace engine

namespace engine::skeleton2d {

class SkeletonComponent final : public MonoBehaviour {
    ENGINE_COMPONENT(SkeletonComponent)

public:
    SkeletonComponent() = default;
    // A copy shares the data and settings; its skeleton and state start afresh.
    SkeletonComponent(const SkeletonComponent& other);
    ~SkeletonComponent() override;

    const std::shared_ptr<const SkeletonData>& skeletonData() const noexcept { return data_; }
    void setSkeletonData(std::shared_ptr<const SkeletonData> data);

    // Settings read when the skeleton is made.
    std::string initialSkinName;    // "" for none (the default skin only)
    std::string startingAnimation;  // "" for none; played on track 0
    bool startingLoop = true;
    float scale = 0.01f;                // metres per data unit
    std::vector<std::string> drivenBones;  // bones their child objects drive

    // Null without data.
    Skeleton* skeleton();
    AnimationState* state();

    // One frame's work: update, apply, pose, mesh (the Animation hook calls it).
    void Step(float seconds);
    // Poses the bones and rebuilds the mesh from the current local values.
    void UpdatePose();
    const std::shared_ptr<Mesh>& mesh() const noexcept { return mesh_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Initialize();
    void BuildMesh();
    void DriveBones();
    void FollowBones();
    std::shared_ptr<Material> MaterialFor(const std::shared_ptr<Texture2D>& page);

    std::shared_ptr<const SkeletonData> data_;
    std::unique_ptr<Skeleton> skeleton_;
    std::unique_ptr<AnimationState> state_;
    std::shared_ptr<Mesh> mesh_;
    std::map<const Texture2D*, std::pair<std::shared_ptr<Texture2D>, std::shared_ptr<Material>>> materials_;
    std::vector<std::shared_ptr<Material>> runMaterials_;
};

}  // namespace engine::skeleton2d
