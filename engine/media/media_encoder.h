#pragma once
// MediaEncoder: writes a video (MP4: H.264 + AAC) or an animated GIF from
// frames and sound committed on any thread, encoded on the encoder's own
// thread behind a bounded queue.
//
// Conventions:
// - Frames are RGBA8, `frameWidth() * frameHeight() * 4` bytes, rows in the
//   engine's order (bottom row first, as ReadPixels gives them); the encoder
//   flips at its edge without another copy.
// - Sound is float samples in -1..1, interleaved by channel, at the rate and
//   channel count the encoder was created with.
// - Timestamps are nanoseconds on one clock (RealtimeClock); the file starts
//   at its first frame and sound is shifted by the same amount. GIF frames
//   take the fixed delay and ignore timestamps.
// - When the queue is full a commit waits: no frame is dropped. Commits
//   after FinishWriting, or after the encoder failed, are refused (false).
// - FinishWriting completes later on the main thread (Player::Post) with the
//   path, or with an error text and an empty path.
// Destroying an encoder that was not finished stops its thread and leaves
// the unfinished file behind. Create, FinishWriting and destruction: main
// thread; commits: any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/media/frame_writer.h"

namespace engine {

namespace detail {
class EncoderBackend;
struct EncoderQueue;
}  // namespace detail

struct MP4Settings {
    int width = 0, height = 0;            // even, 2..kMaxVideoSize
    int frameRate = 30;                   // frames a second
    int sampleRate = 0, channels = 0;     // 0 and 0: no audio track
    int videoBitRate = 10'000'000;        // bits a second
    int keyFrameInterval = 2;             // seconds between key frames (fixed)
    int audioBitRate = 96'000;            // bits a second
};

class MediaEncoder final : public FrameWriter {
public:
    using FinishCallback = std::function<void(const std::string& path, const std::string& error)>;
    static constexpr int kMaxVideoSize = 4096;  // per side
    static constexpr std::size_t kQueueFrames = 6;

    // Null with `*error` set for a bad size, bad audio settings or a file
    // that cannot be created.
    static std::unique_ptr<MediaEncoder> CreateMP4(const std::string& path, const MP4Settings& settings,
                                                   std::string* error = nullptr);
    // `frameDuration` seconds a frame, rounded to whole centiseconds (at least
    // 1); a palette per frame; loops forever.
    static std::unique_ptr<MediaEncoder> CreateGIF(const std::string& path, int width, int height,
                                                   float frameDuration, std::string* error = nullptr);

    ~MediaEncoder() override;
    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    int frameWidth() const noexcept override { return width_; }
    int frameHeight() const noexcept override { return height_; }
    int sampleRate() const noexcept { return sampleRate_; }
    int channels() const noexcept { return channels_; }
    const std::string& path() const noexcept { return path_; }

    // `pixels` must hold exactly one frame.
    bool CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestampNs) override;
    // Whole sample frames (a multiple of channels()); refused without audio.
    bool CommitSamples(std::span<const float> samples, std::int64_t timestampNs);
    // Once; a second call is ignored.
    void FinishWriting(FinishCallback done);
    bool finishing() const noexcept { return finishRequested_; }

    // Where recordings go. Empty until set; UseDefaultOutputFolder() sets it
    // to the app's persistent storage while it is empty.
    static const std::string& outputFolder();
    static void setOutputFolder(std::string folder);
    static const std::string& UseDefaultOutputFolder();

private:
    MediaEncoder(std::string path, int width, int height, int sampleRate, int channels,
                 std::unique_ptr<detail::EncoderBackend> backend);
    void Run();

    std::string path_;
    int width_, height_, sampleRate_, channels_;
    bool finishRequested_ = false;
    std::unique_ptr<detail::EncoderBackend> backend_;
    std::unique_ptr<detail::EncoderQueue> queue_;
};

}  // namespace engine
