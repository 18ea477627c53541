#pragma once
// LutFilter: the colour lookup-table filter, an image effect on a camera's
// object ("Hidden/LutFilter").
//
// The lookup texture is a strip of N slices side by side, N² texels wide
// and N high (256 x 16, 1024 x 32). Slice s (from the left) holds blue =
// s / (N - 1); inside a slice, column x holds red = x / (N - 1) and row y
// (from the bottom) green = y / (N - 1). Each texel is the graded colour of
// that input. The filter samples the two slices around the pixel's blue
// bilinearly and mixes them by the blue in between.
//
// Off when there is no lookup texture or the blend is 0 or less: the image
// passes unchanged. Otherwise each pixel becomes
// original + (graded - original) * blend, unclamped (1.5 overshoots the
// grade; the 8-bit target clips the result). A texture of any other shape
// is refused with an error and leaves the filter off. Alpha passes through.
// Owned by its GameObject; main thread only.

#include <memory>

#include "engine/core/component.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/material.h"
#include "engine/gfx/texture.h"

namespace engine {

class LutFilter final : public Behaviour, public ImageEffect {
    ENGINE_COMPONENT(LutFilter)

public:
    LutFilter() = default;
    LutFilter(const LutFilter& other);

    const std::shared_ptr<Texture2D>& lookupTexture() const noexcept { return lookup_; }
    // Null turns the filter off; a strip that is not N² x N is refused
    // (logged, filter off). False when refused.
    bool setLookupTexture(std::shared_ptr<Texture2D> strip);
    float blend() const noexcept { return blend_; }
    void setBlend(float amount) noexcept { blend_ = amount; }
    // The filter changes the picture this frame.
    bool active() const noexcept { return lookup_ && blend_ > 0; }

    // True for a strip N² wide and N high, N >= 2.
    static bool IsStripShape(int width, int height) noexcept;

    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override;
    // An idle filter costs the camera nothing.
    bool WantsImage() const noexcept override { return active(); }

private:
    std::shared_ptr<Texture2D> lookup_;
    float blend_ = 1;
    std::shared_ptr<Material> material_;
};

}  // namespace engine
