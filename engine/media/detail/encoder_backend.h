#pragma once
// The format side of a MediaEncoder, run only on the encoder's thread after
// creation. Internal.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/media/media_encoder.h"

namespace engine::detail {

class EncoderBackend {
public:
    virtual ~EncoderBackend() = default;
    // `rgba` bottom row first. False with `error` set stops the encoder.
    virtual bool WriteFrame(const std::uint8_t* rgba, std::int64_t timestampNs, std::string& error) = 0;
    virtual bool WriteSamples(const float* samples, int frames, std::int64_t timestampNs, std::string& error) {
        (void)samples, (void)frames, (void)timestampNs, (void)error;
        return true;
    }
    // Flushes and closes the file.
    virtual bool Close(std::string& error) = 0;
};

std::unique_ptr<EncoderBackend> OpenMP4(const std::string& path, const MP4Settings& s, std::string& error);
std::unique_ptr<EncoderBackend> OpenGIF(const std::string& path, int width, int height, int delayCentiseconds,
                                        std::string& error);

}  // namespace engine::detail
