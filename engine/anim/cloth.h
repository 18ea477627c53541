#pragma once
// Cloth-simulation components as the dressing code sees them: lists of the
// bones a cloth deforms with, re-pointed by name when a cloth is bound to a
// body skeleton. They hold data only; they simulate nothing.
//
// ClothVirtualDeformer keeps several virtual-mesh deformers (each a bone
// list), ClothRenderDeformer and BoneCloth one bone list each. ReplaceBone
// swaps every bone whose name is a key of the map for the mapped transform
// and keeps the others. Owned by their GameObjects; main thread only.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Transform;

using BoneReplacementMap = std::unordered_map<std::string, Transform*>;

// How many bones a replacement changed.
int ReplaceBonesByName(std::vector<Ref<Transform>>& bones, const BoneReplacementMap& map);

struct VirtualMeshDeformer {
    std::string name;
    std::vector<Ref<Transform>> bones;
};

class ClothVirtualDeformer final : public Behaviour {
    ENGINE_COMPONENT(ClothVirtualDeformer)

public:
    ClothVirtualDeformer() = default;
    ClothVirtualDeformer(const ClothVirtualDeformer& other) = default;

    int deformerCount() const noexcept { return static_cast<int>(deformers_.size()); }
    VirtualMeshDeformer* GetDeformer(int index);  // null when out of range
    int AddDeformer(VirtualMeshDeformer deformer);
    // Every deformer's bones; returns how many changed.
    int ReplaceBone(const BoneReplacementMap& map);
    int ReplaceBone(int deformerIndex, const BoneReplacementMap& map);

    void RemapReferences(const CloneMap& map) override;

private:
    std::vector<VirtualMeshDeformer> deformers_;
};

// A bone list with the replace step; base of the single-list cloth parts.
class ClothBoneList : public Behaviour {
public:
    const std::vector<Ref<Transform>>& bones() const noexcept { return bones_; }
    void setBones(std::vector<Ref<Transform>> bones) { bones_ = std::move(bones); }
    int ReplaceBone(const BoneReplacementMap& map) { return ReplaceBonesByName(bones_, map); }
    void RemapReferences(const CloneMap& map) override { map.Remap(bones_); }

protected:
    ClothBoneList() = default;
    ClothBoneList(const ClothBoneList& other) = default;

private:
    std::vector<Ref<Transform>> bones_;
};

class ClothRenderDeformer final : public ClothBoneList {
    ENGINE_COMPONENT(ClothRenderDeformer)

public:
    ClothRenderDeformer() = default;
    ClothRenderDeformer(const ClothRenderDeformer& other) = default;
};

class BoneCloth final : public ClothBoneList {
    ENGINE_COMPONENT(BoneCloth)

public:
    BoneCloth() = default;
    BoneCloth(const BoneCloth& other) = default;
};

}  // namespace engine
