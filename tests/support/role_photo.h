#pragma once
// A camera and a sun that frame a whole role standing at the origin and
// facing +z (raised hands included), rendering into a portrait target, and
// `Take(path)` writing what they see as a PNG for a person to look at.
// Needs a started graphics device; main thread.

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"

namespace stage_test {

class RolePhoto {
public:
    static constexpr int kWidth = 384, kHeight = 768;

    explicit RolePhoto(engine::Color background) : target_(std::make_shared<engine::RenderTexture>(kWidth, kHeight, 24)) {
        auto* camObject = engine::GameObject::Create("Camera");
        camObject->transform()->setPosition({0, 1.0f, 3.9f});  // far enough back for a raised hand
        camObject->transform()->setEulerAngles({0, 180, 0});
        auto* cam = camObject->AddComponent<engine::Camera>();
        cam->setFieldOfView(36);
        cam->setClearFlags(engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(background);
        cam->setTargetTexture(target_);
        auto* sun = engine::GameObject::Create("Sun");
        sun->transform()->setEulerAngles({25, 160, 0});
        sun->AddComponent<engine::Light>()->setIntensity(1.1f);
    }

    // Renders a frame and writes the target; false when reading or writing fails.
    bool Take(const std::string& path) {
        engine::Graphics::RenderFrame();
        engine::Texture2D picture(kWidth, kHeight, engine::TextureFormat::RGBA32, false);
        engine::RenderTexture* previous = engine::RenderTexture::active();
        engine::RenderTexture::setActive(target_.get());
        const bool read = picture.ReadPixels({0, 0, float(kWidth), float(kHeight)}, 0, 0);
        engine::RenderTexture::setActive(previous);
        return read && engine::File::WriteAllBytes(path, picture.EncodeToPNG());
    }

private:
    std::shared_ptr<engine::RenderTexture> target_;
};

}  // namespace stage_test
