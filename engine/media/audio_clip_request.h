#pragma once
// AudioClipRequest: fetches a sound file through a WebRequest (a file or a
// network address, used as given) and decodes it as the named audio type on
// the shared worker pool, off the main thread, into an AudioClip named after
// the address's file name.
//
// Polled or awaited like any AsyncOperation; `isDone` turns true once the
// decode has ended too. Results are read once done: `result()` Success with
// `audioClip()`, or the web request's ConnectionError / ProtocolError (its
// error text), or DataProcessingError when the body is no sound of that type.
// Destroying the request at any time is safe: a decode still running keeps
// its own state. Main thread (the owner's thread) only.

#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/async_operation.h"
#include "engine/io/web_request.h"

namespace engine {

enum class AudioType { MPEG, WAV, OGGVORBIS, Unknown };

class AudioClipRequest final : public AsyncOperation {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

    AudioClipRequest(std::string url, AudioType type);
    ~AudioClipRequest() override;

    const std::string& url() const noexcept { return request_.url(); }
    void SendWebRequest() { request_.SendWebRequest(); }
    void Abort() { request_.Abort(); }

    bool isDone() const override;
    float progress() const override;

    Result result() const;
    // Why it failed; "" on success.
    std::string error() const;
    std::shared_ptr<AudioClip> audioClip() const;

private:
    struct Decode;
    void StartDecode() const;

    AudioType type_;
    mutable WebRequest request_;
    std::shared_ptr<Decode> decode_;
    mutable bool decodeStarted_ = false;
};

}  // namespace engine
