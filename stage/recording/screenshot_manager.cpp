/*
 * Renders the main camera once into an off-screen texture, then finishes the picture in the
 * callback of the watermark texture's load: overlay, read-back of the crop, PNG file, answer. Size
 * and crop are checked before anything is rendered, so a rejected request leaves the camera as it
 * was. The target, crop and path are captured by value, which keeps the texture alive until the
 * callback and fixes the file name at the time of the request.
 */
#include "stage/recording/screenshot_manager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "content/asset_path_utility.h"
#include "content/bundle_manager.h"
#include "core/callback_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "stage/recording/camera_input.h"
#include "stage/recording/record_manager.h"

namespace stage {

std::string ScreenShotManager::FileName(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.png", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

void ScreenShotManager::ScreenShotPNG(int imageWidth, int imageHeight, engine::Rect rect, const std::string& methodName) {
    engine::Camera* mainCamera = engine::Camera::main();
    if (!mainCamera) {
        engine::Debug::LogError("ScreenShotPNG: no main camera");
        return;
    }
    const int largest = engine::Graphics::maxTextureSize();
    if (imageWidth < 1 || imageHeight < 1 || imageWidth > largest || imageHeight > largest) {
        engine::Debug::LogError(fmt::format("ScreenShotPNG: no image of {}x{} (1 to {} pixels a side)", imageWidth,
                                            imageHeight, largest));
        return;
    }
    // The crop is read from the image: clamp it there, whole pixels.
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.y)));
    // The right edge is the floored left edge plus the truncated width: x = 10.7 with width 100.9
    // covers pixels 10 to 110. A rectangle starting at -5 with width 100 covers 0 to 95, so
    // clamping cuts it rather than shifting it.
    const int x1 = std::min(imageWidth, static_cast<int>(std::floor(rect.x)) + static_cast<int>(rect.width));
    const int y1 = std::min(imageHeight, static_cast<int>(std::floor(rect.y)) + static_cast<int>(rect.height));
    if (x1 - x0 < 1 || y1 - y0 < 1) {
        engine::Debug::LogError(fmt::format("ScreenShotPNG: the rectangle ({}, {}, {}, {}) lies outside the {}x{} image",
                                            rect.x, rect.y, rect.width, rect.height, imageWidth, imageHeight));
        return;
    }
    const engine::Rect crop{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};

    const std::string path = engine::Application::persistentDataPath() + "/" + FileName(std::chrono::system_clock::now());
    auto target = std::make_shared<engine::RenderTexture>(imageWidth, imageHeight, 24);
    mainCamera->setTargetTexture(target);
    mainCamera->Render();

    // The camera can be destroyed before the callback runs, so it is captured as a Ref and tested
    // there instead of as a raw pointer.
    engine::Ref<engine::Camera> main(mainCamera);
    BundleManager::Instance().LoadTextureAsync(
        AssetPathUtiity::AssetPath_WaterMark, [main, target, crop, path, methodName](const HandlerParamPtr&) {
            RecordManager* recorder = RecordManager::Instance();
            recorder->InitWaterMark(static_cast<int>(crop.width), static_cast<int>(crop.height));
            RenderWaterMarkPass(recorder->waterMarkCamera(), target);

            engine::RenderTexture* previous = engine::RenderTexture::active();
            engine::RenderTexture::setActive(target.get());
            engine::Texture2D image(static_cast<int>(crop.width), static_cast<int>(crop.height),
                                    engine::TextureFormat::ARGB32, false);
            const bool read = image.ReadPixels(crop, 0, 0, false);
            image.Apply(false);
            // Detaches the camera only from this shot's own texture. A second shot requested
            // before this callback has already given the camera another target, which that shot's
            // callback takes off.
            if (engine::Camera* camera = main.get(); camera && camera->targetTexture() == target)
                camera->setTargetTexture(nullptr);
            // Had the target itself been active on entry, putting it back would leave a released
            // texture active, so null goes in instead.
            engine::RenderTexture::setActive(previous == target.get() ? nullptr : previous);
            target->Release();
            // Tested only after the clean-up, so a failed read still frees the camera and the
            // texture.
            if (!read) {
                engine::Debug::LogError("ScreenShotPNG: nothing could be read for " + path);
                return;
            }

            std::string error;
            if (!engine::File::WriteAllBytes(path, image.EncodeToPNG(), &error)) {
                engine::Debug::LogError("ScreenShotPNG: cannot write " + path + ": " + error);
                return;
            }
            engine::Debug::Log("截图成功: " + path);
            if (!methodName.empty()) CallBackManager::instance().callBack(methodName, true, {path});
        });
}

}  // namespace stage
