/*
 * Queues copies of frames and sound for one worker thread, which feeds them in commit order to an
 * MP4 or GIF backend. The Create functions check the settings, open the backend and start the
 * worker through the constructor. Producers and worker share the queue under its mutex and wait on
 * one condition variable: producers for room, the worker for items. FinishWriting closes the queue
 * behind a last item, on which the worker closes the backend and posts the result to the main
 * thread.
 */
#include "engine/media/media_encoder.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/media/detail/encoder_backend.h"

namespace engine {

namespace detail {

struct EncoderItem {
    enum class Kind { Frame, Samples, Finish } kind;
    std::vector<std::uint8_t> pixels;
    std::vector<float> samples;
    std::int64_t timestampNs = 0;
};

struct EncoderQueue {
    std::mutex mutex;
    // Serves both waits, for room and for items, so it is signalled with notify_all; notify_one
    // could wake the wrong side.
    std::condition_variable changed;
    std::deque<EncoderItem> items;
    std::size_t frames = 0;  // frame items queued: only they count against the bound
    bool closed = false;      // no more commits (finish requested or failed)
    bool failed = false;
    bool stop = false;        // destruction: leave at once
    // Written by FinishWriting and moved out by the worker, both under the mutex.
    MediaEncoder::FinishCallback done;
    std::thread worker;
};

}  // namespace detail

namespace {

// The folder string is built on first use and shared by the whole process. No lock guards it.
struct OutputFolder {
    static std::string& Value() {
        static std::string folder;
        return folder;
    }
};

}  // namespace

MediaEncoder::MediaEncoder(std::string path, int width, int height, int sampleRate, int channels,
                           std::unique_ptr<detail::EncoderBackend> backend)
    : path_(std::move(path)), width_(width), height_(height), sampleRate_(sampleRate), channels_(channels),
      backend_(std::move(backend)), queue_(std::make_unique<detail::EncoderQueue>()) {
    // Started in the body, once the members that Run uses are initialised.
    queue_->worker = std::thread([this] { Run(); });
}

MediaEncoder::~MediaEncoder() {
    {
        std::lock_guard lock(queue_->mutex);
        // Set under the mutex so that a thread about to wait cannot miss the change. Items still
        // queued are dropped, and a Finish among them no longer posts its callback.
        queue_->stop = true;
        queue_->closed = true;
    }
    queue_->changed.notify_all();
    if (queue_->worker.joinable()) queue_->worker.join();
}

std::unique_ptr<MediaEncoder> MediaEncoder::CreateMP4(const std::string& path, const MP4Settings& s,
                                                      std::string* error) {
    std::string why;
    auto fail = [&](std::string text) -> std::unique_ptr<MediaEncoder> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (s.width <= 0 || s.height <= 0 || s.width > kMaxVideoSize || s.height > kMaxVideoSize)
        return fail("video size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " out of range");
    if (s.width % 2 || s.height % 2)
        return fail("video size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " must be even");
    if (s.frameRate <= 0 || s.videoBitRate <= 0 || s.keyFrameInterval <= 0) return fail("bad video settings");
    // One non-zero value is enough to ask for audio, so 48000 Hz with 0 channels is refused below
    // instead of quietly giving a silent file.
    bool audio = s.sampleRate != 0 || s.channels != 0;
    if (audio && (s.sampleRate < 8000 || s.sampleRate > 96000 || s.channels < 1 || s.channels > 2 ||
                  s.audioBitRate <= 0))
        return fail("bad audio settings " + std::to_string(s.sampleRate) + " Hz, " + std::to_string(s.channels) +
                    " channels");
    auto backend = detail::OpenMP4(path, s, why);
    if (!backend) return fail(why);
    // Without audio both values are stored as 0, which is what makes CommitSamples refuse.
    return std::unique_ptr<MediaEncoder>(new MediaEncoder(path, s.width, s.height, audio ? s.sampleRate : 0,
                                                          audio ? s.channels : 0, std::move(backend)));
}

std::unique_ptr<MediaEncoder> MediaEncoder::CreateGIF(const std::string& path, int width, int height,
                                                      float frameDuration, std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<MediaEncoder> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (width <= 0 || height <= 0 || width > kMaxVideoSize || height > kMaxVideoSize)
        return fail("image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range");
    // Written as a negation so that NaN is refused too. The upper bound keeps the delay at 60000
    // centiseconds or less, within GIF's 16-bit field.
    if (!(frameDuration > 0) || frameDuration > 600) return fail("bad frame duration");
    // 0.033 s gives 3.3 and becomes 3; 0.004 s rounds to 0 and is raised to 1.
    int delay = std::max(1, static_cast<int>(std::lround(frameDuration * 100.0)));
    std::string why;
    auto backend = detail::OpenGIF(path, width, height, delay, why);
    if (!backend) return fail(why);
    return std::unique_ptr<MediaEncoder>(new MediaEncoder(path, width, height, 0, 0, std::move(backend)));
}

bool MediaEncoder::CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestampNs) {
    // The cast makes the product size_t arithmetic; 1280x720 needs exactly 3686400 bytes.
    if (pixels.size() != static_cast<std::size_t>(width_) * height_ * 4) return false;
    auto& q = *queue_;
    std::unique_lock lock(q.mutex);
    // With six frames queued, the next commit sleeps here until the worker takes one out. Closing
    // the queue ends the wait as well, hence the second test of `closed` below.
    q.changed.wait(lock, [&] { return q.closed || q.frames < kQueueFrames; });
    if (q.closed) return false;
    // The copy is made under the lock only after there is room, so a waiting
    // producer holds no second frame in memory.
    detail::EncoderItem item{detail::EncoderItem::Kind::Frame, {pixels.begin(), pixels.end()}, {}, timestampNs};
    q.items.push_back(std::move(item));
    ++q.frames;
    lock.unlock();
    q.changed.notify_all();
    return true;
}

bool MediaEncoder::CommitSamples(std::span<const float> samples, std::int64_t timestampNs) {
    // Zero channels is tested first, which also keeps the remainder from dividing by zero. Five
    // samples on two channels are refused.
    if (channels_ == 0 || samples.size() % channels_) return false;
    auto& q = *queue_;
    // Sound does not wait for room, so a queue full of frames does not block the thread that
    // delivers it.
    std::unique_lock lock(q.mutex);
    if (q.closed) return false;
    q.items.push_back({detail::EncoderItem::Kind::Samples, {}, {samples.begin(), samples.end()}, timestampNs});
    lock.unlock();
    q.changed.notify_all();
    return true;
}

void MediaEncoder::FinishWriting(FinishCallback done) {
    // A plain flag without a lock, which relies on the calls coming from one thread. The callback
    // of a repeated call is dropped.
    if (finishRequested_) return;
    finishRequested_ = true;
    auto& q = *queue_;
    {
        std::lock_guard lock(q.mutex);
        q.done = std::move(done);
        // Still queued when the encoder failed: the worker reports the failure.
        q.items.push_back({detail::EncoderItem::Kind::Finish, {}, {}, 0});
        // Closed under the same lock as the push, so no commit can slip in behind the Finish item
        // and what was accepted earlier is handled first.
        q.closed = true;
    }
    q.changed.notify_all();
}

// Worker loop: takes one item at a time under the lock and encodes it outside, so commits can go
// on meanwhile. `ok` and `error` are local and keep the first failure until the Finish item
// reports it.
void MediaEncoder::Run() {
    auto& q = *queue_;
    std::string error;
    bool ok = true;
    for (;;) {
        detail::EncoderItem item;
        {
            std::unique_lock lock(q.mutex);
            q.changed.wait(lock, [&] { return q.stop || !q.items.empty(); });
            // Tested before the items, so destruction does not wait for the backlog to be encoded.
            if (q.stop) return;
            item = std::move(q.items.front());
            q.items.pop_front();
            // The count drops before encoding starts, so up to seven frame copies can exist: six
            // queued and one in work.
            if (item.kind == detail::EncoderItem::Kind::Frame) --q.frames;
        }
        q.changed.notify_all();
        if (item.kind == detail::EncoderItem::Kind::Finish) {
            // Skipped after a failed write, so the callback gets that write's error text.
            if (ok) ok = backend_->Close(error);
            FinishCallback done;
            {
                std::lock_guard lock(q.mutex);
                done = std::move(q.done);
            }
            if (done) {
                std::string path = ok ? path_ : std::string();
                // The lambda owns copies of path and error and does not touch the encoder, which
                // may be gone when the main thread runs it.
                Player::Post([done = std::move(done), path, error] { done(path, error); });
            }
            return;
        }
        if (!ok) continue;  // drain until the finish arrives
        // The backend takes sample frames, not floats: 960 floats on two channels are passed as
        // 480.
        if (item.kind == detail::EncoderItem::Kind::Frame)
            ok = backend_->WriteFrame(item.pixels.data(), item.timestampNs, error);
        else
            ok = backend_->WriteSamples(item.samples.data(), static_cast<int>(item.samples.size()) / channels_,
                                        item.timestampNs, error);
        if (!ok) {
            // Closing here makes later commits return false, while FinishWriting can still queue
            // its item.
            std::lock_guard lock(q.mutex);
            q.closed = true;
            q.failed = true;
        }
        if (!ok) q.changed.notify_all();  // producers waiting for room give up
    }
}

const std::string& MediaEncoder::outputFolder() { return OutputFolder::Value(); }
void MediaEncoder::setOutputFolder(std::string folder) { OutputFolder::Value() = std::move(folder); }
const std::string& MediaEncoder::UseDefaultOutputFolder() {
    auto& folder = OutputFolder::Value();
    // Fills the folder only while it is empty, so one set earlier is kept.
    if (folder.empty()) folder = Application::persistentDataPath();
    return folder;
}

}  // namespace engine
