#pragma once
// RenderTexture: a texture the GPU draws into (camera targets, blit targets).
//
// Ownership: an asset shared through std::shared_ptr. Temporary textures
// come from a pool keyed by their descriptor and filter mode: GetTemporary
// hands out a free match or makes one; ReleaseTemporary gives it back; a
// texture left unused in the pool for a few frames is freed.
// The storage is made by Create() (or on first use). Pixels follow the
// layer's convention: origin at the lower left. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/gfx/texture.h"

namespace engine {

// 8-bit channels; R8 holds one channel (masks).
enum class RenderTextureFormat { ARGB32, RGBA32, R8 };

struct RenderTextureDescriptor {
    int width = 0;
    int height = 0;
    RenderTextureFormat colorFormat = RenderTextureFormat::ARGB32;
    int depthBufferBits = 0;  // 0, 16 or 24 (24 also carries an 8-bit stencil)
    bool sRGB = false;
    int msaaSamples = 1;      // 1 = none; larger values are resolved after each draw
    bool operator==(const RenderTextureDescriptor&) const = default;
};

class RenderTexture final : public Texture {
public:
    explicit RenderTexture(const RenderTextureDescriptor& descriptor);
    RenderTexture(int width, int height, int depthBits,
                  RenderTextureFormat format = RenderTextureFormat::ARGB32);
    ~RenderTexture() override;
    RenderTexture(const RenderTexture&) = delete;

    const RenderTextureDescriptor& descriptor() const noexcept { return desc_; }
    int depth() const noexcept { return desc_.depthBufferBits; }
    RenderTextureFormat format() const noexcept { return desc_.colorFormat; }
    bool sRGB() const noexcept { return desc_.sRGB; }
    int antiAliasing() const noexcept { return desc_.msaaSamples; }

    // Makes the GPU storage now; true when it exists.
    bool Create();
    bool IsCreated() const noexcept { return fbo_ != 0; }
    // Frees the GPU storage; a later use makes it again (contents lost).
    void Release();

    // The target ReadPixels reads from; null = the screen.
    static RenderTexture* active() noexcept;
    static void setActive(RenderTexture* target) noexcept;

    static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDescriptor& descriptor,
                                                       FilterMode filter = FilterMode::Bilinear);
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBits = 0,
                                                       RenderTextureFormat format = RenderTextureFormat::ARGB32);
    // Back to the pool; null and textures not from the pool are ignored.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Frees the pooled textures that are not in use (also done over frames).
    static void ReleaseUnusedTemporaries();
    // Frees every pooled texture not in use for more than `frames` frames.
    static void AgeTemporaryPool(int frames = 15);
    static int temporaryPoolSize() noexcept;  // free + in use

    std::uint32_t nativeTexture() override;
    // Framebuffer to draw into (the multisampled one when MSAA is on).
    std::uint32_t drawFramebuffer();
    // Framebuffer holding the resolved colour (for reading and sampling).
    std::uint32_t readFramebuffer();
    // After drawing into an MSAA target: copies the samples to the colour texture.
    void ResolveAntiAliasing();

private:
    void DestroyNow() override;

    RenderTextureDescriptor desc_;
    std::uint32_t color_ = 0, depth_ = 0, fbo_ = 0;
    std::uint32_t msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
};

}  // namespace engine
