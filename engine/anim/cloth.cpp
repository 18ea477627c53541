/*
 * Re-points cloth bone references to other transforms by object name. Both ReplaceBone overloads
 * pass a deformer's list to ReplaceBonesByName and report its count, while RemapReferences hands
 * the same lists to a clone map.
 */
#include "engine/anim/cloth.h"

#include "engine/core/game_object.h"

namespace engine {

int ReplaceBonesByName(std::vector<Ref<Transform>>& bones, const BoneReplacementMap& map) {
    int changed = 0;
    for (auto& bone : bones) {
        Transform* t = bone.get();
        if (!t) continue;
        auto it = map.find(t->gameObject()->name());
        // A null or identical target leaves the bone alone and is not counted, so running the same
        // map again can return 0.
        if (it == map.end() || !it->second || it->second == t) continue;
        bone = it->second;
        ++changed;
    }
    return changed;
}

VirtualMeshDeformer* ClothVirtualDeformer::GetDeformer(int index) {
    if (index < 0 || index >= deformerCount()) return nullptr;
    // Points into the vector, so AddDeformer may invalidate it.
    return &deformers_[static_cast<std::size_t>(index)];
}

int ClothVirtualDeformer::AddDeformer(VirtualMeshDeformer deformer) {
    deformers_.push_back(std::move(deformer));
    return deformerCount() - 1;
}

int ClothVirtualDeformer::ReplaceBone(const BoneReplacementMap& map) {
    int changed = 0;
    for (auto& d : deformers_) changed += ReplaceBonesByName(d.bones, map);
    return changed;
}

int ClothVirtualDeformer::ReplaceBone(int deformerIndex, const BoneReplacementMap& map) {
    VirtualMeshDeformer* d = GetDeformer(deformerIndex);
    return d ? ReplaceBonesByName(d->bones, map) : 0;
}

void ClothVirtualDeformer::RemapReferences(const CloneMap& map) {
    for (auto& d : deformers_) map.Remap(d.bones);
}

}  // namespace engine
