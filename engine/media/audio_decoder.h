#pragma once
// AudioDecoder: reads a sound file (WAV, AAC in MP4/M4A or ADTS, and the
// other formats FFmpeg reads) into an AudioClip at the file's own rate and
// channel count (at most 2; more are mixed down to stereo). Any thread; the
// clip is handed to the main thread's users after.

#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"

namespace engine {

class AudioDecoder {
public:
    AudioDecoder() = delete;
    // Null with `*error` set when the file is missing, has no audio stream or
    // does not decode.
    static std::shared_ptr<AudioClip> DecodeFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace engine
