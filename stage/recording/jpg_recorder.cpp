/*
 * Each committed frame is checked, flipped and encoded on the calling thread, then handed to a
 * pool task that writes one file. The tasks and the recorder share one state block, whose lock
 * guards the count of open writes and the first error. The finish is reported once that count is
 * zero and finishing has been asked for, whichever comes last.
 */
#include "stage/recording/jpg_recorder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/core/worker_pool.h"
#include "engine/gfx/image_codec.h"
#include "stage/recording/recording_names.h"

namespace stage {

// Shared with the pool tasks, which may outlive the recorder.
struct JPGRecorder::Writes {
    std::mutex mutex;
    int pending = 0;
    bool finishing = false;
    std::string error;
    std::string path;
    engine::MediaEncoder::FinishCallback done;

    // Under the lock: the finish completes when the last write has ended.
    void CompleteIfDone() {
        // Without a callback nothing is posted; clearing `done` below makes the report happen at
        // most once.
        if (!finishing || pending > 0 || !done) return;
        auto callback = std::move(done);
        done = nullptr;
        std::string result = error.empty() ? path : std::string();
        // Posted, not called, because the lock is still held here. An empty path tells the
        // receiver that a write failed.
        engine::Player::Post([callback = std::move(callback), result, error = error] { callback(result, error); });
    }
};

JPGRecorder::JPGRecorder(int width, int height, int quality)
    : width_(width), height_(height), quality_(std::clamp(quality, 1, 100)),
      recordingPath_(RecordingNames::Next("")), writes_(std::make_shared<Writes>()) {
    writes_->path = recordingPath_;
    std::error_code ec;
    std::filesystem::create_directories(recordingPath_, ec);
    if (ec) engine::Debug::LogError("JPGRecorder: cannot create " + recordingPath_ + ": " + ec.message());
}

JPGRecorder::~JPGRecorder() = default;

bool JPGRecorder::CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t) {
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    if (finished_ || width_ <= 0 || height_ <= 0 || pixels.size() != row * height_) return false;
    // Bottom row first in: top row first for the file.
    std::vector<std::uint8_t> upright(pixels.size());
    // With a height of 3, output row 0 is input row 2 and row 2 is input row 0.
    for (int y = 0; y < height_; ++y)
        std::memcpy(&upright[row * y], &pixels[row * (height_ - 1 - y)], row);
    auto bytes = engine::ImageCodec::EncodeJPG(upright, width_, height_, quality_);
    int number = ++frameCount_;
    std::string file = (std::filesystem::path(recordingPath_) / (std::to_string(number) + ".jpg")).string();
    {
        // Counted before the submit: a quick task could otherwise lower the count first, and a
        // finish could complete too early.
        std::lock_guard lock(writes_->mutex);
        ++writes_->pending;
    }
    engine::WorkerPool::Shared().Submit([writes = writes_, file, bytes = std::move(bytes)] {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so a late write failure also shows in the stream test below.
        out.close();
        std::lock_guard lock(writes->mutex);
        if ((bytes.empty() || !out) && writes->error.empty()) writes->error = "cannot write " + file;
        --writes->pending;
        writes->CompleteIfDone();
    });
    return true;
}

bool JPGRecorder::CommitSamples(std::span<const float>, std::int64_t) {
    engine::Debug::LogError("JPGRecorder: a JPG sequence has no sound");
    return false;
}

void JPGRecorder::FinishWriting(engine::MediaEncoder::FinishCallback done) {
    if (finished_) return;
    finished_ = true;
    std::lock_guard lock(writes_->mutex);
    writes_->finishing = true;
    writes_->done = std::move(done);
    // Completes here when no write is open, otherwise the last task does it.
    writes_->CompleteIfDone();
}

}  // namespace stage
