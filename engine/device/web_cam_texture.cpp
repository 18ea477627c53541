/*
 * Plays a frame source into a pixel buffer and, once asked for, a texture; also holds the
 * process-wide device table and permission answer. The constructor finds the source by device
 * name. Play registers Pull as an Input hook, and Pull fetches the picture for the time since
 * Play, turns it to the sensor's orientation and stores it. Stop removes the hook and leaves the
 * last picture in place. The picture's serial and the screen orientation together decide whether a
 * pull has work to do.
 */
#include "engine/device/web_cam_texture.h"

#include <algorithm>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/gfx/texture.h"

namespace engine {

namespace {

// devices repeats the device part of setups in the same order, so that WebCamTexture::devices can
// hand out a reference. Code that changes setups has to rebuild devices too, as SetDevices does.
struct DeviceTable {
    std::vector<WebCamDeviceSetup> setups;
    std::vector<WebCamDevice> devices;
};

DeviceTable& Table() {
    static DeviceTable table = [] {
        DeviceTable t;
        t.setups = {{{"Camera 0", false}, nullptr}, {{"Camera 1", true}, nullptr}};
        for (const auto& s : t.setups) t.devices.push_back(s.device);
        return t;
    }();
    return table;
}

struct PermissionState {
    bool granted = true;
    bool answered = false;
};
PermissionState& Permission() {
    static PermissionState state;
    return state;
}

// The answer is published by polling: for a request made in frame 10, isDone is false throughout
// frame 10, and the first call in frame 11 or later writes the shared state. A request nobody
// polls publishes nothing.
class PermissionRequest final : public AsyncOperation {
public:
    PermissionRequest() : frame_(Time::frameCount()), answer_(Permission().granted) {}
    bool isDone() const override {
        if (Time::frameCount() <= frame_) return false;
        // The answer is the one set when the request was made.
        Permission().answered = true;
        Permission().granted = answer_;
        return true;
    }

private:
    int frame_;
    bool answer_;
};

// Pixel (x, y) of a bottom-first picture, counted from its top-left corner.
inline std::size_t TopLeftIndex(int x, int yFromTop, int width, int height) {
    // Flips the row and scales to bytes: in a 4 by 3 picture, (1, 0) from the top left lies in
    // stored row 2, so (2 * 4 + 1) * 4 = 36.
    return (static_cast<std::size_t>(height - 1 - yFromTop) * width + x) * 4;
}

}  // namespace

void CameraPermission::setGranted(bool granted) noexcept { Permission().granted = granted; }
bool CameraPermission::granted() noexcept { return Permission().granted; }
std::shared_ptr<AsyncOperation> CameraPermission::RequestUserAuthorization() {
    return std::make_shared<PermissionRequest>();
}
bool CameraPermission::HasUserAuthorization() noexcept { return Permission().answered && Permission().granted; }
void CameraPermission::Reset() noexcept { Permission() = PermissionState{}; }

const std::vector<WebCamDevice>& WebCamTexture::devices() { return Table().devices; }

void WebCamTexture::SetDevices(std::vector<WebCamDeviceSetup> setups) {
    DeviceTable& t = Table();
    t.setups = std::move(setups);
    t.devices.clear();
    for (const auto& s : t.setups) t.devices.push_back(s.device);
}

void WebCamTexture::ResetDevices() {
    SetDevices({{{"Camera 0", false}, nullptr}, {{"Camera 1", true}, nullptr}});
}

WebCamTexture::WebCamTexture(const std::string& deviceName) : deviceName_(deviceName) {
    for (const auto& s : Table().setups) {
        // The first entry with the name wins. Without a match source_ stays null, which is what
        // isOpen, Play and Pull test.
        if (s.device.name != deviceName) continue;
        // A device without a source still opens; it just never delivers.
        source_ = s.source ? s.source : std::make_shared<ScriptedFrameSource>();
        break;
    }
}

// The hook captures this, so it has to be removed before the object goes.
WebCamTexture::~WebCamTexture() { Stop(); }

void WebCamTexture::Play() {
    if (!source_ || playing_) return;
    playing_ = true;
    // Time restarts with each Play, so a file sequence begins again at its first picture.
    playStart_ = Time::timeAsDouble();
    updatedFrame_ = Time::frameCount();  // nothing arrives in the frame of the call
    hook_ = Player::AddHook(PlayerHook::Input, [this] { Pull(); });
}

void WebCamTexture::Stop() {
    if (!playing_) return;
    playing_ = false;
    if (hook_ && Player::HasHook(hook_)) Player::RemoveHook(hook_);
    hook_ = 0;
}

bool WebCamTexture::didUpdateThisFrame() const noexcept {
    return playing_ && lastSerial_ != 0 && updatedFrame_ == Time::frameCount();
}

// Made on the first call, with the current picture if there is one; before that it has the
// placeholder size and no pixels written. Pull later changes this same object, so holders of the
// pointer see each new picture.
std::shared_ptr<Texture2D> WebCamTexture::texture() {
    if (!texture_) {
        texture_ = std::make_shared<Texture2D>(width_, height_, TextureFormat::RGBA32, false);
        texture_->setName("WebCamTexture " + deviceName_);
        if (!pixels_.empty()) {
            texture_->SetPixels32(pixels_);
            texture_->Apply(false);
        }
    }
    return texture_;
}

void WebCamTexture::Pull() {
    if (!playing_ || !source_) return;
    const CameraFrame* frame = source_->FrameAt(Time::timeAsDouble() - playStart_);
    const int orientation = static_cast<int>(Screen::orientation());
    if (!frame || !frame->valid()) return;
    // Orientation counts as well as the serial: the stored pixels depend on both, so a still
    // picture has to be turned again when the screen rotates.
    if (frame->serial == lastSerial_ && orientation == lastOrientation_) return;
    lastSerial_ = frame->serial;
    lastOrientation_ = orientation;
    const CameraFrame sensor = ToSensorOrientation(*frame);
    width_ = sensor.width;
    height_ = sensor.height;
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
    // Relies on Color32 being four bytes in RGBA order. valid() has already matched bytes to size,
    // so a 640 by 480 picture fills 307200 entries with exactly 1228800 bytes.
    std::memcpy(pixels_.data(), sensor.rgba.data(), sensor.rgba.size());
    updatedFrame_ = Time::frameCount();
    if (texture_) {
        // The size changes with orientation too: a 640 by 480 source arrives as 480 by 640 in
        // portrait, so the texture is resized before it takes the pixels.
        if (texture_->width() != width_ || texture_->height() != height_) texture_->Reinitialize(width_, height_);
        texture_->SetPixels32(pixels_);
        texture_->Apply(false);
    }
}

// Expects a picture that passes valid(), since the copy loop reads width * height * 4 bytes.
CameraFrame ToSensorOrientation(const CameraFrame& upright) {
    // Quarter turns clockwise that take the upright picture to the sensor's.
    int turns = 0;
    switch (Screen::orientation()) {
        case ScreenOrientation::Portrait: turns = 1; break;
        case ScreenOrientation::LandscapeLeft: turns = 2; break;
        case ScreenOrientation::PortraitUpsideDown: turns = 3; break;
        default: turns = 0; break;
    }
    if (turns == 0) return upright;
    const int w = upright.width, h = upright.height;
    CameraFrame out;
    out.serial = upright.serial;
    // Quarter turns swap the sides; a half turn keeps them.
    out.width = turns == 2 ? w : h;
    out.height = turns == 2 ? h : w;
    out.rgba.resize(upright.rgba.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The source pixel that lands on (x, y), both from the top left.
            int sx = 0, sy = 0;
            // For a 4 by 3 picture turned once, the output's top-left pixel comes from (0, 2), the
            // source's bottom left, which is a clockwise quarter. With three turns it comes from
            // (3, 0), the top right.
            if (turns == 1) { sx = y; sy = h - 1 - x; }
            else if (turns == 2) { sx = w - 1 - x; sy = h - 1 - y; }
            else { sx = w - 1 - y; sy = x; }
            std::memcpy(&out.rgba[TopLeftIndex(x, y, out.width, out.height)], &upright.rgba[TopLeftIndex(sx, sy, w, h)], 4);
        }
    }
    return out;
}

}  // namespace engine
