#pragma once
// MakeupBlitter: the two graphics operations the makeup compositor needs,
// behind one narrow interface so the compositor can be checked against a
// recording blitter as well as run on the GPU.
//
// Owned by the compositor that uses it (shared, so one blitter may serve
// several roles). Main thread only.

#include <memory>

#include "engine/core/math.h"

namespace engine {
class Material;
class RenderTexture;
class Texture;
}  // namespace engine

namespace avatar::MakeUp {

class MakeupBlitter {
public:
    virtual ~MakeupBlitter() = default;

    // A colour target of width x height pixels, four 8-bit channels, no depth
    // buffer, its storage made at once. Null when it cannot be made.
    virtual std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) = 0;

    // Draws `source` into `dest` through pass `pass` of `material`, at once.
    // The material's properties are read at the time of the call.
    virtual void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest,
                      engine::Material& material, int pass) = 0;

    // Whether BlitClipped is offered. Without it every pass redraws the
    // whole target.
    virtual bool ClipsBlits() const { return false; }
    // Blit, changing only the `dest` pixels inside `clip` (pixels, lower-left
    // origin), each exactly as the unclipped Blit would make it. Called only
    // when ClipsBlits() answers true, and only for single-sampled targets.
    virtual void BlitClipped(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest,
                             engine::Material& material, int pass, const engine::Rect& clip) {
        (void)clip;
        Blit(source, dest, material, pass);
    }
};

// The blitter over the engine's graphics layer.
std::shared_ptr<MakeupBlitter> GpuMakeupBlitter();

}  // namespace avatar::MakeUp
