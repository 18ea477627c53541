/*
 * Joins a download and a decode into one operation that moves forward as it is polled. The first
 * poll that finds the web request finished starts the decode: a failed request ends at once,
 * otherwise a copy of the body goes to a worker. The worker publishes a clip or an error text in a
 * shared state, and the accessors go through isDone() before they read it.
 */
#include "engine/media/audio_clip_request.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "engine/core/worker_pool.h"
#include "engine/media/audio_decoder.h"

namespace engine {

// Shared by the request and the worker's job, so it lasts until both let go. The mutex guards clip
// and error; done can be polled without it.
struct AudioClipRequest::Decode {
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::shared_ptr<AudioClip> clip;
    std::string error;
};

namespace {

// Null, as for Unknown, leaves FFmpeg to guess the container.
const char* FormatOf(AudioType type) {
    switch (type) {
        case AudioType::MPEG: return "mp3";
        case AudioType::WAV: return "wav";
        case AudioType::OGGVORBIS: return "ogg";
        default: return nullptr;
    }
}

// "sounds/door.ogg?v=2" becomes "door.ogg?v=2", then "door.ogg", then "door". Without a slash,
// npos + 1 wraps to 0 and the whole text is kept.
std::string ClipName(const std::string& url) {
    std::string name = url.substr(url.find_last_of('/') + 1);
    name = name.substr(0, name.find_first_of("?#"));
    return std::filesystem::path(name).stem().string();
}

}  // namespace

AudioClipRequest::AudioClipRequest(std::string url, AudioType type)
    : type_(type), request_(std::move(url)), decode_(std::make_shared<Decode>()) {}

AudioClipRequest::~AudioClipRequest() = default;

void AudioClipRequest::StartDecode() const {
    decodeStarted_ = true;
    if (request_.error() != WebRequest::Error::None) {
        decode_->done = true;
        return;
    }
    // The worker keeps the body and the state alive on its own.
    auto body = std::make_shared<std::vector<std::uint8_t>>(request_.bytes());
    WorkerPool::Shared().Submit([state = decode_, body, type = type_, name = ClipName(request_.url())] {
        std::string error;
        auto clip = AudioDecoder::DecodeBytes(*body, name, FormatOf(type), &error);
        std::lock_guard lock(state->mutex);
        state->clip = std::move(clip);
        if (!state->clip) state->error = error.empty() ? "Unable to decode the audio data" : error;
        // Set after the results, so a poll that sees true finds them in place.
        state->done = true;
    });
}

bool AudioClipRequest::isDone() const {
    if (!request_.isDone()) return false;
    if (!decodeStarted_) StartDecode();
    return decode_->done;
}

// A finished download shows 0.9 until the decode has ended too.
float AudioClipRequest::progress() const { return isDone() ? 1.f : 0.9f * request_.downloadProgress(); }

AudioClipRequest::Result AudioClipRequest::result() const {
    if (!isDone()) return Result::InProgress;
    switch (request_.error()) {
        case WebRequest::Error::ConnectionError: return Result::ConnectionError;
        case WebRequest::Error::ProtocolError: return Result::ProtocolError;
        default: break;
    }
    std::lock_guard lock(decode_->mutex);
    return decode_->clip ? Result::Success : Result::DataProcessingError;
}

std::string AudioClipRequest::error() const {
    if (!isDone()) return "";
    if (request_.error() != WebRequest::Error::None) return request_.errorText();
    std::lock_guard lock(decode_->mutex);
    return decode_->error;
}

std::shared_ptr<AudioClip> AudioClipRequest::audioClip() const {
    if (!isDone()) return nullptr;
    std::lock_guard lock(decode_->mutex);
    return decode_->clip;
}

}  // namespace engine
