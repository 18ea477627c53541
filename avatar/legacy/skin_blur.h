#pragma once
// skinblur: a post-process step on a camera. A second camera (`m_MaskCamera`)
// renders the skin mask into a single-channel texture of half the screen's
// size (integer halves, 16-bit depth), handed to `material` as "_TexMask";
// the camera's finished image is then copied through `material` (its
// shader, e.g. "Hidden/SkinBlur", blurs where the mask is bright). Both
// fields are set on the scene object. The mask texture follows the screen:
// a new size (rotation) replaces it before the next pass. Main thread only.

#include <memory>

#include "engine/core/mono_behaviour.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"

namespace avatar {

class skinblur : public engine::MonoBehaviour, public engine::ImageEffect {
    ENGINE_COMPONENT(skinblur)

public:
    std::shared_ptr<engine::Material> material;
    engine::Ref<engine::Camera> m_MaskCamera;

    void Start() override;
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;

    // The mask texture: the mask camera's target (null without one).
    std::shared_ptr<engine::RenderTexture> maskTexture() const;

private:
    void _CreateRenderTexture();
};

}  // namespace avatar
