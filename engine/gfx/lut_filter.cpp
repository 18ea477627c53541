/*
 * Redraws a camera image through a material that receives a lookup strip and a blend value, or
 * copies it unchanged while the filter is not active.
 */
#include "engine/gfx/lut_filter.h"

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/shader.h"

namespace engine {

// Shares the lookup texture but not the material, so the copy makes its own on first render.
LutFilter::LutFilter(const LutFilter& other)
    : Behaviour(other), lookup_(other.lookup_), blend_(other.blend_) {}

// 256 x 16 passes because 16 * 16 is 256; the 64-bit product avoids overflow for large heights.
bool LutFilter::IsStripShape(int width, int height) noexcept {
    return height >= 2 && static_cast<long long>(height) * height == width;
}

bool LutFilter::setLookupTexture(std::shared_ptr<Texture2D> strip) {
    if (strip && !IsStripShape(strip->width(), strip->height())) {
        Debug::LogError(fmt::format("LutFilter: lookup texture {} is {}x{}, not a strip of N*N x N; filter off",
                                    strip->name(), strip->width(), strip->height()));
        // A refused strip also removes the earlier one, whereas null clears it and counts as
        // success.
        lookup_.reset();
        return false;
    }
    lookup_ = std::move(strip);
    if (lookup_) {
        // Samples sit on texel centres inside one slice; clamping keeps the
        // last column from reaching into the first.
        lookup_->setWrapMode(TextureWrapMode::Clamp);
        lookup_->setFilterMode(FilterMode::Bilinear);
    }
    return true;
}

void LutFilter::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    if (!active()) {
        Graphics::Blit(source, destination);
        return;
    }
    if (!material_) material_ = std::make_shared<Material>(Shader::Find("Hidden/LutFilter"));
    material_->SetTexture("_LutTex", lookup_);
    material_->SetFloat("_Blend", blend_);
    Graphics::Blit(source, destination, material_.get());
}

}  // namespace engine
