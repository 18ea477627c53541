#pragma once
// ScreenShotManager: the watermarked PNG of the main camera's view.
//
// ScreenShotPNG renders the main camera once into an imageWidth x imageHeight
// texture, then (in the watermark texture's load callback, within the call
// once the bundle was requested before) sizes the watermark panel to rect,
// draws the watermark over the image, crops rect (pixels of the image,
// origin at the lower left; clamped to the image) and writes it to
// "<persistent>/yyyy-MM-dd_HH-mm-ss.png" (local time; a second shot in the
// same second replaces the first). A non-empty methodName is answered with
// true and [path]. Until the callback ran, the main camera draws into the
// shot's texture rather than the screen.
// No main camera, a size under 1 pixel or over the device's largest texture,
// an empty crop or a failed write: an error in the log and no answer.
// Main thread only.

#include <chrono>
#include <string>

#include "engine/core/math.h"

namespace stage {

class ScreenShotManager {
public:
    ScreenShotManager() = delete;
    static void ScreenShotPNG(int imageWidth, int imageHeight, engine::Rect rect, const std::string& methodName);
    // The file name for a moment, without the folder.
    static std::string FileName(std::chrono::system_clock::time_point when);
};

}  // namespace stage
