/*
 * Keeps a mask texture on the mask camera and draws the camera's image through a material that
 * reads it. Start makes the first mask and turns the component off if the material cannot be used;
 * OnRenderImage checks the mask size again before it draws.
 */
#include "avatar/legacy/skin_blur.h"

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/shader.h"

namespace avatar {

std::shared_ptr<engine::RenderTexture> skinblur::maskTexture() const {
    return m_MaskCamera ? m_MaskCamera->targetTexture() : nullptr;
}

void skinblur::_CreateRenderTexture() {
    if (!m_MaskCamera) return;
    const int width = engine::Screen::width() / 2;
    const int height = engine::Screen::height() / 2;
    const auto& current = m_MaskCamera->targetTexture();
    // Both sides use the same integer halving, so an odd 1125-pixel side compares 562 with 562 and
    // the texture is not rebuilt on each pass.
    if (current && current->width() == width && current->height() == height) return;
    if (current) current->Release();
    auto mask = std::make_shared<engine::RenderTexture>(width, height, 16, engine::RenderTextureFormat::R8);
    m_MaskCamera->setTargetTexture(mask);
    // Without a material the mask is still kept; there is only nothing to hand it to.
    if (material) material->SetTexture("_TexMask", mask);
}

void skinblur::Start() {
    _CreateRenderTexture();
    if (!engine::SystemInfo::supportsImageEffects() || !material || !material->shader() ||
        !material->shader()->isSupported()) {
        engine::Debug::LogWarning("skinblur: no usable post-processing material; switched off");
        setEnabled(false);
    }
}

void skinblur::OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    _CreateRenderTexture();
    // The image must still reach `destination`, so without a material it is copied unchanged.
    if (!material) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    engine::Graphics::Blit(source, destination, material.get());
}

}  // namespace avatar
