#pragma once
// Camera, Light, Skybox and the image-effect hook.
//
// Camera conventions: looks along its transform's forward (+Z), Y up,
// left-handed world; field of view is vertical, in degrees; clip planes and
// orthographic size in metres. Screen and pixel coordinates have their origin
// at the lower left of the camera's target (the screen or targetTexture).
// The viewport `rect` is normalised (0..1) within the target.
// The frame's render pass draws every enabled camera in ascending depth
// (creation order among equal depths); Render() draws one camera now, at any
// point of the frame. A camera draws the enabled renderers of active scene
// objects whose layer is in its culling mask.
// Owned by their GameObject. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"

namespace engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
enum class DepthTextureMode { None, Depth };

class Camera final : public Behaviour {
    ENGINE_COMPONENT(Camera)

public:
    Camera();
    Camera(const Camera& other);
    ~Camera() override;

    float fieldOfView() const noexcept { return fieldOfView_; }
    void setFieldOfView(float degrees) noexcept { fieldOfView_ = degrees; }
    float nearClipPlane() const noexcept { return near_; }
    void setNearClipPlane(float metres) noexcept { near_ = metres; }
    float farClipPlane() const noexcept { return far_; }
    void setFarClipPlane(float metres) noexcept { far_ = metres; }
    bool orthographic() const noexcept { return orthographic_; }
    void setOrthographic(bool ortho) noexcept { orthographic_ = ortho; }
    // Half the view's height, in metres.
    float orthographicSize() const noexcept { return orthoSize_; }
    void setOrthographicSize(float metres) noexcept { orthoSize_ = metres; }
    float depth() const noexcept { return depth_; }
    void setDepth(float depth) noexcept { depth_ = depth; }
    CameraClearFlags clearFlags() const noexcept { return clearFlags_; }
    void setClearFlags(CameraClearFlags flags) noexcept { clearFlags_ = flags; }
    Color backgroundColor() const noexcept { return background_; }
    void setBackgroundColor(Color c) noexcept { background_ = c; }
    // Bit i set: objects in layer i are drawn.
    std::uint32_t cullingMask() const noexcept { return cullingMask_; }
    void setCullingMask(std::uint32_t mask) noexcept { cullingMask_ = mask; }
    Rect rect() const noexcept { return rect_; }
    void setRect(Rect r) noexcept { rect_ = r; }
    // Null: the screen.
    const std::shared_ptr<RenderTexture>& targetTexture() const noexcept { return target_; }
    void setTargetTexture(std::shared_ptr<RenderTexture> target) { target_ = std::move(target); }
    DepthTextureMode depthTextureMode() const noexcept { return depthMode_; }
    void setDepthTextureMode(DepthTextureMode mode) noexcept { depthMode_ = mode; }
    // The camera Camera::main returns (the scene's "MainCamera" tag).
    bool isMainCamera() const noexcept { return isMain_; }
    void setMainCamera(bool isMain) noexcept { isMain_ = isMain; }

    // Pixel size of the viewport in its target.
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Pixels (origin lower left of the target) and z = metres in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // z = metres in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    // Draws this camera into its target now (enabled or not).
    void Render();

    // The first enabled camera marked main, in creation order; null when none.
    static Camera* main();
    // Enabled cameras of active scene objects, in ascending depth.
    static std::vector<Camera*> allCameras();
    static const std::vector<Camera*>& All() noexcept;

private:
    float fieldOfView_ = 60, near_ = 0.3f, far_ = 1000, orthoSize_ = 5, depth_ = 0;
    bool orthographic_ = false, isMain_ = false;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 0};
    std::uint32_t cullingMask_ = 0xFFFFFFFFu;
    Rect rect_{0, 0, 1, 1};
    std::shared_ptr<RenderTexture> target_;
    DepthTextureMode depthMode_ = DepthTextureMode::None;
};

enum class LightType { Directional };

// A directional light: shines along its transform's forward. The first
// enabled one lights the lit shaders; the rest are ignored.
class Light final : public Behaviour {
    ENGINE_COMPONENT(Light)

public:
    Light();
    Light(const Light& other);
    ~Light() override;

    LightType type() const noexcept { return LightType::Directional; }
    Color color() const noexcept { return color_; }
    void setColor(Color c) noexcept { color_ = c; }
    float intensity() const noexcept { return intensity_; }
    void setIntensity(float i) noexcept { intensity_ = i; }

    static const std::vector<Light*>& All() noexcept;

private:
    Color color_ = Color::white();
    float intensity_ = 1;
};

// The sky a camera with Skybox clear flags draws behind everything (a
// "Skybox/Gradient" material or any full-screen shader). Without one, or
// with no material, the camera clears to its background colour.
class Skybox final : public Behaviour {
    ENGINE_COMPONENT(Skybox)

public:
    Skybox() = default;
    Skybox(const Skybox& other) = default;

    const std::shared_ptr<Material>& material() const noexcept { return material_; }
    void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

private:
    std::shared_ptr<Material> material_;
};

// A post-process step: a behaviour on a camera's object that also derives
// from ImageEffect gets the camera's finished image. Steps run in component
// order, each reading `source` and writing `destination` (temporaries sized
// to the camera's viewport); a step must write its destination, even if only
// by Graphics::Blit(source, destination). A step whose WantsImage() is false
// this frame is skipped; with no step left the camera draws straight into
// its target (no copies).
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
    virtual bool WantsImage() const noexcept { return true; }
};

}  // namespace engine
