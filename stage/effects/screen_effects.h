#pragma once
// The screen-effect components scenes and templates carry: a base for
// full-screen image effects with its Gaussian blur, a highlight material
// whose centre follows a bone, a switch that makes the main camera render a
// depth texture, and the capture placeholder.
//
// Nothing in the stage creates them; the engine runs them where a scene or
// template object carries them, with the fields read from there
// (RegisterScreenEffectComponents). Template fields:
//   GaussianBlurCtrl   {"enabled": b, "shader": "Hidden/GaussianBlur",
//                       "iterations": 3, "blurSize": 0.6, "downSample": 2}
//   HighLightPoint     {"enabled": b, "m_BoneNode": path, "m_HighlightMaterial": ref}
//   EnableDepthTexture {"enabled": b}
//   Capture            {"enabled": b}
// "shader" names a registered shader; paths go from the template root's
// children down, refs are material references of the template's bundle.
// Owned by their GameObject; main thread only.

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/mono_behaviour.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/material.h"
#include "engine/gfx/shader.h"

namespace stage {

// A full-screen effect on a camera's object. Its material is made from
// `shader` on first use and kept while the shader stays the same.
class ScreenEffectBase : public engine::MonoBehaviour, public engine::ImageEffect {
public:
    std::shared_ptr<engine::Shader> shader;

    // The effect's material, or null when the shader is missing or the
    // device cannot run it.
    engine::Material* Material();

    // Null for a missing or unsupported shader; `material` when it already
    // uses `shader`; otherwise a new material of `shader`, never saved.
    static std::shared_ptr<engine::Material> CheckShaderAndCreatMat(const std::shared_ptr<engine::Shader>& shader,
                                                                    std::shared_ptr<engine::Material> material);

protected:
    ScreenEffectBase() = default;
    ScreenEffectBase(const ScreenEffectBase& other) : MonoBehaviour(other), shader(other.shader) {}

private:
    std::shared_ptr<engine::Material> material_;
};

// Blurs the camera's image at 1 / downSample of its size: each iteration i
// runs the shader's pass 0 then pass 1 with "_BlurSize" 1 + i * blurSize.
class GaussianBlurCtrl final : public ScreenEffectBase {
    ENGINE_COMPONENT(GaussianBlurCtrl)

public:
    GaussianBlurCtrl() = default;
    GaussianBlurCtrl(const GaussianBlurCtrl& other) = default;

    std::int32_t iterations = 3;
    float blurSize = 0.6f;
    // Below 1 counts as 1.
    std::int32_t downSample = 2;

    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
};

// Each frame, with both set: the material's "_Center" = the bone's world
// position (x, y, z, 0).
class HighLightPoint final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(HighLightPoint)

public:
    HighLightPoint() = default;
    HighLightPoint(const HighLightPoint& other) = default;

    engine::Ref<engine::GameObject> m_BoneNode;
    std::shared_ptr<engine::Material> m_HighlightMaterial;

    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override { map.Remap(m_BoneNode); }
};

// On start: the main camera renders a depth texture for its image effects
// ("_CameraDepthTexture"). With no main camera it warns and does nothing.
class EnableDepthTexture final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(EnableDepthTexture)

public:
    EnableDepthTexture() = default;
    EnableDepthTexture(const EnableDepthTexture& other) = default;

    void Start() override;
};

// A placeholder: its start, frame and face data do nothing.
class Capture final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Capture)

public:
    Capture() = default;
    Capture(const Capture& other) = default;

    void Start() override {}
    void Update() override {}
    void GetFaceData() {}
};

// The template writers and readers of the four components; calling again
// changes nothing. Main thread, at start-up.
void RegisterScreenEffectComponents();

}  // namespace stage
