#pragma once
// VideoDecoder: reads a video file's picture stream into RGBA8 frames,
// bottom row first (the engine's pixel order), at the file's own size.
// Any thread; meant for short clips (device-camera stand-ins): at most
// `maxFrames` frames are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct DecodedVideo {
    int width = 0;
    int height = 0;
    double framesPerSecond = 30.0;
    std::vector<std::vector<std::uint8_t>> frames;  // width*height*4 each
};

class VideoDecoder {
public:
    VideoDecoder() = delete;
    // Nothing, with `*error` set, when the file is missing, has no video
    // stream or yields no frame.
    static std::optional<DecodedVideo> DecodeFile(const std::string& path, std::string* error = nullptr,
                                                  int maxFrames = 900);
};

}  // namespace engine
