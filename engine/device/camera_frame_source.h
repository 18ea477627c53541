#pragma once
// Where a device camera's pictures come from. A source hands out upright
// pictures (RGBA8, bottom row first) by stage time; the camera turns them
// into the sensor's orientation itself.
//
// Sources made here: scripted frames a test or script pushes, a looped image
// sequence and a looped video file, both stepped by stage time, and a live
// V4L2 capture device.
// Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width*height*4, bottom row first
    std::uint64_t serial = 0;        // set by the source: changes with every new picture
    bool valid() const noexcept {
        return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

class CameraFrameSource {
public:
    virtual ~CameraFrameSource() = default;
    // The picture to show at `seconds` of stage time since the camera began
    // playing; null while there is none yet.
    virtual const CameraFrame* FrameAt(double seconds) = 0;
};

// Frames handed in one by one: each Push shows from the next read on and
// stays until the next Push.
class ScriptedFrameSource final : public CameraFrameSource {
public:
    // Refused (false) when the frame's size and bytes disagree.
    bool Push(CameraFrame frame);
    const CameraFrame* FrameAt(double seconds) override;

private:
    std::deque<CameraFrame> pending_;
    CameraFrame current_;
    bool hasCurrent_ = false;
    std::uint64_t pushed_ = 0;
};

// Pictures shown one after the other, `frameSeconds` each, looping. Also
// serves a single still picture.
class FrameSequenceSource final : public CameraFrameSource {
public:
    FrameSequenceSource(std::vector<CameraFrame> frames, double frameSeconds);
    const CameraFrame* FrameAt(double seconds) override;
    std::size_t frameCount() const noexcept { return frames_.size(); }

private:
    std::vector<CameraFrame> frames_;
    double frameSeconds_;
};

// Image files (PNG or JPG) or a video file (anything FFmpeg reads) as a
// looped source; null with `*error` set when nothing decodes. An image
// folder's files are taken in name order.
std::unique_ptr<CameraFrameSource> OpenImageSequence(const std::vector<std::string>& files, double frameSeconds,
                                                     std::string* error = nullptr);
std::unique_ptr<CameraFrameSource> OpenVideoFile(const std::string& path, std::string* error = nullptr);
// A live capture device ("/dev/videoN", V4L2) read on its own thread; each
// new picture shows from the next read on.
std::unique_ptr<CameraFrameSource> OpenCaptureDevice(const std::string& device, std::string* error = nullptr);
// A path naming a capture device ("/dev/video..."), a folder of images, one
// image or a video file.
std::unique_ptr<CameraFrameSource> OpenFrameSource(const std::string& path, std::string* error = nullptr);

}  // namespace engine
