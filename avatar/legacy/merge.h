#pragma once
// Two tools that combine content; nothing in the stage reaches them.
//
// `merge`: a scene component that at start merges the skinned meshes of
// `targetModels` into one skinned renderer on its own object: one mesh whose
// sub-meshes are all merged, the models' vertices as they are (no matrices),
// bones matched by name among the active transforms under the root, the
// first model's material (copied) with the first model texture. The models'
// objects are destroyed. Main thread only.
//
// `mergeTxMgr`: copies square block-compressed textures tile by tile into
// the byte image of a larger atlas (`data`) without decompressing them.
// Positions are fractions of the atlas side; every copy is bounds-checked.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/singleton.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/gfx/texture.h"

namespace avatar {

class merge : public engine::MonoBehaviour {
    ENGINE_COMPONENT(merge)

public:
    std::vector<engine::Ref<engine::Transform>> targetModels;  // set on the scene object

    void Start() override;
    // Merges the models onto `root`'s object and returns `root`.
    static engine::Transform* Combine(engine::Transform* root, const std::vector<engine::Ref<engine::Transform>>& targetModels);
};

class mergeTxMgr : public stage::singleton<mergeTxMgr> {
public:
    std::optional<std::vector<std::uint8_t>> data;  // the atlas image being filled
    std::shared_ptr<engine::Texture2D> texture128, texture256, texture512, texture1024;  // unused slots

    // Allocates `data` for an atlas of side L pixels in the texture's format
    // and returns its bytes per 4x4 block (8 or 16); another format logs an
    // error, leaves `data` none and returns 0.
    int getBlcokBytes(const engine::Texture2D& texture, int L);
    // Copies the texture's first mip level into `dst` as the tile at
    // (Vx, Vy), fractions of the atlas side.
    void getByteInTx(float Vx, float Vy, std::vector<std::uint8_t>& dst, int bytes, int L, const engine::Texture2D& texture);
    // The block copy: false (with an error) when the tile would leave `dst`
    // or `src` is short; nothing is copied then.
    bool CombineBlocks(std::span<const std::uint8_t> src, std::vector<std::uint8_t>& dst, int dstx, int dsty, int width,
                       int block, int bytes, int L);
};

}  // namespace avatar
