#pragma once
// JPGRecorder: writes committed frames as a folder of JPG files "1.jpg",
// "2.jpg", ... named by the recording rule (recording_names.h), created at
// once. Each frame is encoded on the calling thread and written on a pool
// task; FinishWriting completes on the main thread once every write has
// ended, with the folder, or with the first write error. Frames are RGBA8,
// bottom row first (as the frame inputs read them); the files are upright.
// Timestamps are not used; there is no sound. Main thread, except commits.

#include <memory>
#include <string>

#include "engine/media/frame_writer.h"
#include "engine/media/media_encoder.h"

namespace stage {

class JPGRecorder final : public engine::FrameWriter {
public:
    JPGRecorder(int width, int height, int quality);  // quality clamped to 1..100
    ~JPGRecorder() override;

    int frameWidth() const override { return width_; }
    int frameHeight() const override { return height_; }
    int quality() const noexcept { return quality_; }
    const std::string& recordingPath() const noexcept { return recordingPath_; }
    int frameCount() const noexcept { return frameCount_; }

    // False for a buffer of the wrong size or after FinishWriting.
    bool CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestampNs) override;
    // Always false, with an error logged: the writer has no sound.
    bool CommitSamples(std::span<const float> samples, std::int64_t timestampNs);
    void FinishWriting(engine::MediaEncoder::FinishCallback done);

private:
    struct Writes;
    int width_, height_, quality_;
    std::string recordingPath_;
    int frameCount_ = 0;
    bool finished_ = false;
    std::shared_ptr<Writes> writes_;
};

}  // namespace stage
