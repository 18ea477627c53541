/*
 * Joins model parts in two separate ways. The first gathers the sub-meshes, bones and a material
 * of several skinned models into one skinned renderer on a root object, and destroys each model
 * once its data is taken. The second places block-compressed textures in a square atlas buffer:
 * one method sizes the buffer and returns the bytes per block, and the others turn a relative
 * position into a block offset and copy the tile row by row. Pixels are never decoded, so tiles
 * move in whole blocks.
 */
#include "avatar/legacy/merge.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"

namespace avatar {

void merge::Start() { Combine(transform(), targetModels); }

engine::Transform* merge::Combine(engine::Transform* root, const std::vector<engine::Ref<engine::Transform>>& targetModels) {
    if (!root) return root;
    // Taken once, before the loop, as the list in which every model's bones are looked up by name.
    const std::vector<engine::Transform*> collected = root->gameObject()->GetComponentsInChildren<engine::Transform>(false);
    std::vector<engine::CombineInstance> entries;
    std::vector<std::shared_ptr<engine::Texture>> textures;
    std::vector<engine::Ref<engine::Transform>> bones;
    std::shared_ptr<engine::Material> material;
    for (const auto& ref : targetModels) {
        engine::Transform* model = ref.get();
        auto* smr = model ? model->gameObject()->GetComponentInChildren<engine::SkinnedMeshRenderer>(true) : nullptr;
        if (!smr || !smr->sharedMesh()) {
            engine::Debug::LogError(fmt::format("merge: {} has no skinned mesh", model ? model->gameObject()->name() : "(none)"));
            return root;
        }
        // The first material found is copied, so setting the main texture at the end does not
        // alter the material the source model shares with others.
        if (!material && smr->sharedMaterial()) material = std::make_shared<engine::Material>(*smr->sharedMaterial());
        const auto& mesh = smr->sharedMesh();
        for (int i = 0; i < mesh->subMeshCount(); ++i) entries.push_back({mesh, i, engine::Matrix4x4::identity()});
        if (auto m = smr->sharedMaterial(); m && m->mainTexture()) textures.push_back(m->mainTexture());
        // The merged renderer needs bones from the root's own hierarchy, so each one is replaced
        // by the first transform of the same name, in the model's bone order.
        for (const auto& boneRef : smr->bones()) {
            const std::string name = boneRef ? boneRef->gameObject()->name() : "";
            engine::Transform* match = nullptr;
            for (engine::Transform* t : collected)
                if (t->gameObject()->name() == name) {
                    match = t;
                    break;
                }
            if (!match) {
                // Keeping the slot keeps every later bone index pointing at its own bone.
                engine::Debug::LogError(fmt::format("merge: no bone {} below {}; the root stands in", name,
                                                    root->gameObject()->name()));
                match = root;
            }
            bones.emplace_back(match);
        }
        // Has to come last in the loop body, since the mesh, material, texture and bone names are
        // all read from this model.
        engine::Destroy(model->gameObject());
    }
    engine::Debug::Log(fmt::format("merge: {} textures", textures.size()));
    // An existing renderer on the root is reused, so merging again replaces its mesh, bones and
    // material instead of adding a second component.
    auto* target = root->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
    if (!target) target = root->gameObject()->AddComponent<engine::SkinnedMeshRenderer>();
    auto combined = std::make_shared<engine::Mesh>(root->gameObject()->name() + "_merged");
    combined->CombineMeshes(entries, true, false);
    target->setSharedMesh(combined);
    target->setBones(std::move(bones));
    target->setSharedMaterial(material);
    // Mesh, bones and material are already assigned here; only the texture step is skipped.
    if (textures.empty()) {
        engine::Debug::LogError("merge: the models carry no texture");
        return root;
    }
    // The merged mesh has one material, so the first texture collected serves all the models.
    if (material) material->setMainTexture(textures.front());
    return root;
}

// Sizes the buffer for an L by L atlas and returns the bytes per 4x4 block. For L = 1024 there are
// 256 x 256 blocks: at 8 bytes that is 524288, which equals 1024 * 512, and at 16 bytes 1048576,
// which equals 1024 * 1024. An unsupported format clears the buffer and returns 0, which
// CombineBlocks refuses.
int mergeTxMgr::getBlcokBytes(const engine::Texture2D& texture, int L) {
    using F = engine::TextureFormat;
    const std::size_t side = L > 0 ? static_cast<std::size_t>(L) : 0;
    switch (texture.format()) {
        case F::DXT1:
        case F::ETC_RGB4:
        case F::ETC2_RGB:
            data = std::vector<std::uint8_t>(side * (side / 2));
            return 8;
        case F::DXT5:
        case F::ETC2_RGBA8:
        case F::ASTC_4x4:
            data = std::vector<std::uint8_t>(side * side);
            return 16;
        default:
            engine::Debug::LogError(std::string("不支持的合图格式：") + engine::TextureFormatName(texture.format()));
            data.reset();
            return 0;
    }
}

void mergeTxMgr::getByteInTx(float Vx, float Vy, std::vector<std::uint8_t>& dst, int bytes, int L,
                             const engine::Texture2D& texture) {
    const int width = texture.width();
    if (width <= 0) return;
    // Tiles per atlas side. With L = 1024 and width 256, n is 4, so Vx = 0.5 gives column 2 and
    // pixel 512. A tile wider than the atlas gives n = 0 and is dropped by the test below without
    // a message, as are positions of 1 or more.
    const int n = L / width;
    const float c = static_cast<float>(n) * Vx;
    const float r = static_cast<float>(n) * Vy;
    if (c >= static_cast<float>(n) || r >= static_cast<float>(n)) return;
    CombineBlocks(texture.GetRawTextureData(), dst, static_cast<int>(static_cast<float>(width) * c),
                  static_cast<int>(static_cast<float>(width) * r), width, 4, bytes, L);
}

bool mergeTxMgr::CombineBlocks(std::span<const std::uint8_t> src, std::vector<std::uint8_t>& dst, int dstx, int dsty,
                               int width, int block, int bytes, int L) {
    if (block <= 0 || bytes <= 0 || width <= 0 || L <= 0 || dstx < 0 || dsty < 0) {
        engine::Debug::LogError(fmt::format("mergeTxMgr: tile at ({}, {}) is outside the atlas", dstx, dsty));
        return false;
    }
    // From here on everything is counted in blocks, and the tile is taken as square: w blocks per
    // row and w rows. For width 256, block 4, 8 bytes and L 1024, w is 64, a is 256, row is 512
    // and stride is 2048; a tile at (512, 256) starts at 8 * (128 + 256 * 64) = 132096.
    const std::size_t w = static_cast<std::size_t>(width / block);
    const std::size_t a = static_cast<std::size_t>(L / block);
    const std::size_t row = w * static_cast<std::size_t>(bytes);
    const std::size_t stride = a * static_cast<std::size_t>(bytes);
    const std::size_t bx = static_cast<std::size_t>(dstx / block), by = static_cast<std::size_t>(dsty / block);
    const std::size_t start = static_cast<std::size_t>(bytes) * (bx + a * by);
    // The last row must end inside the atlas row it starts in, and inside `dst`.
    if (bx + w > a || w == 0 || start + (w - 1) * stride + row > dst.size()) {
        engine::Debug::LogError(fmt::format("mergeTxMgr: tile at ({}, {}) of width {} does not fit the atlas", dstx, dsty, width));
        return false;
    }
    // A longer source is accepted and only its first w * row bytes are read. Both checks precede
    // the copy, so a refused tile leaves the atlas unchanged.
    if (src.size() < w * row) {
        engine::Debug::LogError(fmt::format("mergeTxMgr: tile has {} bytes, {} needed", src.size(), w * row));
        return false;
    }
    // The source rows lie back to back, while in the atlas each next row is a full atlas row
    // further on, hence the two different steps.
    std::size_t s = 0, d = start;
    for (std::size_t i = 0; i < w; ++i) {
        std::memcpy(dst.data() + d, src.data() + s, row);
        s += row;
        d += stride;
    }
    return true;
}

}  // namespace avatar
