/*
 * Carries out the compositor's blits with Graphics::Blit and hands out one shared blitter, made on
 * the first request.
 */
#include "avatar/makeup/makeup_blitter.h"

#include "engine/core/debug.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"

namespace avatar::MakeUp {
namespace {

class GpuBlitter final : public MakeupBlitter {
public:
    std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) override {
        auto target = std::make_shared<engine::RenderTexture>(width, height, 0, engine::RenderTextureFormat::ARGB32);
        // Creating the storage here turns a failure into a null result for the caller instead of a
        // surprise at the first draw.
        if (!target->Create()) {
            engine::Debug::LogError("妆容渲染贴图创建失败");
            return nullptr;
        }
        return target;
    }

    void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& material,
              int pass) override {
        engine::Graphics::Blit(source.get(), &dest, &material, pass);
    }

    // This answer is what permits calls to BlitClipped, so the two overrides belong together: the
    // inherited BlitClipped ignores `clip` and redraws everything.
    bool ClipsBlits() const override { return true; }
    void BlitClipped(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest,
                     engine::Material& material, int pass, const engine::Rect& clip) override {
        engine::Graphics::Blit(source.get(), &dest, &material, pass, clip);
    }
};

}  // namespace

std::shared_ptr<MakeupBlitter> GpuMakeupBlitter() {
    // The blitter has no fields, so sharing it between roles mixes nothing.
    static const std::shared_ptr<MakeupBlitter> blitter = std::make_shared<GpuBlitter>();
    return blitter;
}

}  // namespace avatar::MakeUp
