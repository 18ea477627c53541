#pragma once
// AudioDecoder: reads a sound file (WAV, AAC in MP4/M4A or ADTS, and the
// other formats FFmpeg reads) into an AudioClip at the file's own rate and
// channel count (at most 2; more are mixed down to stereo). Any thread; the
// clip is handed to the main thread's users after.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/audio/audio_clip.h"

namespace engine {

class AudioDecoder {
public:
    AudioDecoder() = delete;
    // Null with `*error` set when the file is missing, has no audio stream or
    // does not decode.
    static std::shared_ptr<AudioClip> DecodeFile(const std::string& path, std::string* error = nullptr);
    // The same from bytes in memory. `format` names the container FFmpeg must
    // read them as ("mp3"); null lets it guess. Bytes of another kind fail.
    static std::shared_ptr<AudioClip> DecodeBytes(std::span<const std::uint8_t> bytes, const std::string& clipName,
                                                  const char* format, std::string* error = nullptr);

private:
    static std::shared_ptr<AudioClip> Decode(const std::string& path, const std::string& clipName, void* memory,
                                             const char* format, std::string* error);
};

}  // namespace engine
