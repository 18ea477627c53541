/*
 * Queues file paths, then on the end-of-frame run reads the screen back once and writes the same
 * PNG to each queued path. Requests and the run share the Pending list, so asking for a capture
 * does no GL work itself.
 */
#include "engine/gfx/screen_capture.h"

#include <fmt/format.h>

#include <vector>

#include "engine/core/debug.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/render_texture.h"
#include "engine/io/storage.h"

namespace engine {

namespace {
std::vector<std::string>& Pending() {
    static std::vector<std::string> p;
    return p;
}
}  // namespace

void ScreenCapture::CaptureScreenshot(std::string path) { Pending().push_back(std::move(path)); }

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    if (!detail::Device::Ensure()) return nullptr;
    int w = detail::Device::screenWidth(), h = detail::Device::screenHeight();
    auto tex = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
    RenderTexture* previous = RenderTexture::active();
    // ReadPixels takes its source from the active render texture, and null selects the screen; the
    // caller's target is put back afterwards.
    RenderTexture::setActive(nullptr);
    tex->ReadPixels({0, 0, float(w), float(h)}, 0, 0, false);
    RenderTexture::setActive(previous);
    tex->Apply(false);
    return tex;
}

void ScreenCapture::RunPendingCaptures() {
    std::vector<std::string> paths;
    // Taking the whole list first means a request is tried once, even when the capture fails.
    paths.swap(Pending());
    if (paths.empty()) return;
    auto tex = CaptureScreenshotAsTexture();
    if (!tex) return;
    std::vector<std::uint8_t> png = tex->EncodeToPNG();
    for (auto& path : paths) {
        std::string error;
        if (png.empty() || !File::WriteAllBytes(path, png, &error))
            Debug::LogError(fmt::format("ScreenCapture: cannot write \"{}\": {}", path, png.empty() ? "encoding failed" : error));
    }
}

}  // namespace engine
