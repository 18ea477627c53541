#pragma once
// Device cameras: the device list, the camera permission and WebCamTexture,
// one open camera whose pictures arrive frame by frame.
//
// Devices are set up by the host (stage-player's flags, tests): each has a
// name, a front-facing flag and a frame source (camera_frame_source.h). On a
// phone device 0 is the back camera and device 1 the front one; the default
// set-up follows that, with sources that never deliver a picture.
//
// Pictures come in the sensor's orientation, as on a phone: the sensor's
// upright is the device turned to landscape right, so with the screen in
// portrait an upright scene arrives turned a quarter clockwise, in landscape
// left turned half round, in landscape right upright and upside down in
// portrait a quarter counter-clockwise. Pixels are RGBA8, bottom row first.
//
// Ownership: WebCamTexture is owned by its user; Stop (or destruction) lets
// go of the device. Its preview texture is shared and keeps the last picture.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/math.h"
#include "engine/device/camera_frame_source.h"

namespace engine {

class Texture2D;

struct WebCamDevice {
    std::string name;
    bool isFrontFacing = false;
};

struct WebCamDeviceSetup {
    WebCamDevice device;
    std::shared_ptr<CameraFrameSource> source;  // null: opens, never delivers
};

// The camera permission. The answer is given by the set-up and reaches a
// request one frame after it was made, as a system dialog would.
class CameraPermission {
public:
    CameraPermission() = delete;
    static void setGranted(bool granted) noexcept;
    static bool granted() noexcept;
    // Done from the next frame on; HasUserAuthorization tells the answer.
    static std::shared_ptr<AsyncOperation> RequestUserAuthorization();
    // False until a request has been answered.
    static bool HasUserAuthorization() noexcept;
    static void Reset() noexcept;
};

class WebCamTexture {
public:
    // Below 100 on both sides, as a camera reports before its first picture.
    static constexpr int kPlaceholderSize = 16;

    static const std::vector<WebCamDevice>& devices();
    // Replaces the device list; cameras already open keep their source.
    static void SetDevices(std::vector<WebCamDeviceSetup> setups);
    // Back camera "Camera 0" and front camera "Camera 1", neither delivering.
    static void ResetDevices();

    // A camera on the device with this name; an unknown name opens nothing
    // (isOpen false, Play does nothing).
    explicit WebCamTexture(const std::string& deviceName);
    ~WebCamTexture();
    WebCamTexture(const WebCamTexture&) = delete;
    WebCamTexture& operator=(const WebCamTexture&) = delete;

    const std::string& deviceName() const noexcept { return deviceName_; }
    bool isOpen() const noexcept { return source_ != nullptr; }
    // Pictures arrive from the frame after Play, stepped by stage time since
    // Play; Stop freezes the last one.
    void Play();
    void Stop();
    bool isPlaying() const noexcept { return playing_; }

    // Pixels; kPlaceholderSize until the first picture.
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // True in a frame that brought a new picture.
    bool didUpdateThisFrame() const noexcept;
    // The current picture, width*height entries (empty before the first).
    const std::vector<Color32>& GetPixels32() const noexcept { return pixels_; }
    // The picture as a texture for a raw image; updated every new picture
    // from the first call on.
    std::shared_ptr<Texture2D> texture();

private:
    void Pull();

    std::string deviceName_;
    std::shared_ptr<CameraFrameSource> source_;
    bool playing_ = false;
    double playStart_ = 0;
    int hook_ = 0;
    int width_ = kPlaceholderSize;
    int height_ = kPlaceholderSize;
    int updatedFrame_ = -1;
    std::uint64_t lastSerial_ = 0;
    int lastOrientation_ = -1;
    std::vector<Color32> pixels_;
    std::shared_ptr<Texture2D> texture_;
};

// Turns an upright picture into the sensor's orientation for the current
// screen orientation (see above). Exposed for tests and the estimator checks.
CameraFrame ToSensorOrientation(const CameraFrame& upright);

}  // namespace engine
