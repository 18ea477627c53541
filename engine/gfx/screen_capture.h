#pragma once
// ScreenCapture: the finished frame (cameras, then the GUI) as an image.
// Main thread only.

#include <memory>
#include <string>

#include "engine/gfx/texture.h"

namespace engine {

class ScreenCapture {
public:
    // Writes the frame as a PNG file at the end of this frame (after the GUI
    // and the end-of-frame routines), replacing a file of that name. Needs
    // Graphics::Initialize; failures are logged.
    static void CaptureScreenshot(std::string path);
    // The screen as it is now, RGBA32, bottom row first.
    static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
    // Writes the pending captures (the end-of-frame hook runs this).
    static void RunPendingCaptures();
};

}  // namespace engine
