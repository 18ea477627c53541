/*
 * Turns a path into a camera frame source and picks which picture each read returns.
 * OpenFrameSource chooses the opener: capture device, image folder, single image, or video file
 * for the rest. The image and video openers decode everything up front into one
 * FrameSequenceSource, which afterwards only computes an index from the time. Scripted and
 * sequence sources number their pictures from 1, so a reader can tell a new picture from a
 * repeated one. FrameAt returns a pointer into the source itself, so it must not be used after the
 * source is gone.
 */
#include "engine/device/camera_frame_source.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"
#include "engine/media/live_video.h"
#include "engine/media/video_decoder.h"

namespace engine {

bool ScriptedFrameSource::Push(CameraFrame frame) {
    if (!frame.valid()) return false;
    frame.serial = ++pushed_;
    pending_.push_back(std::move(frame));
    return true;
}

// Each read takes one pending frame, whatever the time: after three pushes, three reads show them
// in order and a fourth repeats the last. The next read may overwrite the frame the pointer refers
// to.
const CameraFrame* ScriptedFrameSource::FrameAt(double) {
    if (!pending_.empty()) {
        current_ = std::move(pending_.front());
        pending_.pop_front();
        hasCurrent_ = true;
    }
    return hasCurrent_ ? &current_ : nullptr;
}

FrameSequenceSource::FrameSequenceSource(std::vector<CameraFrame> frames, double frameSeconds)
    : frames_(std::move(frames)), frameSeconds_(frameSeconds > 0 ? frameSeconds : 1.0 / 30.0) {
    // Serials belong to the picture, not to the showing: a looped single still keeps serial 1 and
    // so never looks new again.
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i].serial = i + 1;
}

const CameraFrame* FrameSequenceSource::FrameAt(double seconds) {
    if (frames_.empty()) return nullptr;
    // The 1e-6 stops a time on a frame boundary from falling back to the frame before: 0.3 / 0.1
    // is slightly under 3 in doubles and would floor to 2. Negative times show the first picture.
    const double step = std::floor(std::max(0.0, seconds) / frameSeconds_ + 1e-6);
    // Wraps for the loop: with 4 frames of 0.5 s, 2.75 s gives step 5 and index 1. The remainder
    // is taken on doubles, so a large step is reduced before it becomes an integer.
    const auto index = static_cast<std::size_t>(std::fmod(step, static_cast<double>(frames_.size())));
    return &frames_[index];
}

namespace {

bool HasImageExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char holds for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Decoded images are top row first; camera frames keep the engine's
// bottom-first rows.
CameraFrame FromTopDown(const DecodedImage& image) {
    CameraFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.rgba.resize(image.rgba.size());
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    // Row y from the top goes to height - 1 - y: in a picture of 3 rows, row 0 lands in row 2 and
    // row 1 stays.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.data() + row * y, row, frame.rgba.data() + row * (image.height - 1 - y));
    return frame;
}

}  // namespace

std::unique_ptr<CameraFrameSource> OpenImageSequence(const std::vector<std::string>& files, double frameSeconds,
                                                     std::string* error) {
    std::vector<CameraFrame> frames;
    for (const auto& file : files) {
        auto bytes = File::ReadAllBytes(file);
        // A file that cannot be read or decoded is skipped, so the pictures after it move up and
        // show one step earlier.
        if (!bytes) continue;
        auto image = ImageCodec::Decode(*bytes);
        if (!image || image->width <= 0 || image->height <= 0) continue;
        frames.push_back(FromTopDown(*image));
    }
    if (frames.empty()) {
        if (error) *error = "no image decodes";
        return nullptr;
    }
    return std::make_unique<FrameSequenceSource>(std::move(frames), frameSeconds);
}

std::unique_ptr<CameraFrameSource> OpenVideoFile(const std::string& path, std::string* error) {
    auto video = VideoDecoder::DecodeFile(path, error);
    if (!video || video->frames.empty()) {
        // Covers a decode that succeeds without frames; a message the decoder already wrote is
        // kept.
        if (error && error->empty()) *error = "no video frames";
        return nullptr;
    }
    std::vector<CameraFrame> frames;
    frames.reserve(video->frames.size());
    for (auto& f : video->frames) frames.push_back(CameraFrame{video->width, video->height, std::move(f)});
    return std::make_unique<FrameSequenceSource>(std::move(frames), 1.0 / video->framesPerSecond);
}

namespace {

class CaptureDeviceSource final : public CameraFrameSource {
public:
    explicit CaptureDeviceSource(std::unique_ptr<LiveVideo> video) : video_(std::move(video)) {}
    const CameraFrame* FrameAt(double) override {
        // Works on a copy, so frame_.serial changes only when TakeNewer reports a new picture.
        std::uint64_t serial = frame_.serial;
        if (video_->TakeNewer(serial, frame_.width, frame_.height, frame_.rgba)) frame_.serial = serial;
        return frame_.valid() ? &frame_ : nullptr;
    }

private:
    std::unique_ptr<LiveVideo> video_;
    CameraFrame frame_;
};

}  // namespace

std::unique_ptr<CameraFrameSource> OpenCaptureDevice(const std::string& device, std::string* error) {
    auto video = LiveVideo::Open(device, error);
    if (!video) return nullptr;
    return std::make_unique<CaptureDeviceSource>(std::move(video));
}

std::unique_ptr<CameraFrameSource> OpenFrameSource(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    // Has to come first: a device path is no folder and has no image extension, so it would
    // otherwise end up at the video decoder.
    if (path.rfind("/dev/video", 0) == 0) return OpenCaptureDevice(path, error);
    // With an error code, a path that cannot be examined counts as not being a folder instead of
    // throwing.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(path, ec))
            if (entry.is_regular_file() && HasImageExtension(entry.path())) files.push_back(entry.path().string());
        // Directory order is unspecified, hence the sort. It compares plain strings, so
        // frame10.png comes before frame2.png; numbered files need leading zeros.
        std::sort(files.begin(), files.end());
        return OpenImageSequence(files, 1.0 / 30.0, error);
    }
    if (HasImageExtension(path)) return OpenImageSequence({path}, 1.0 / 30.0, error);
    return OpenVideoFile(path, error);
}

}  // namespace engine
