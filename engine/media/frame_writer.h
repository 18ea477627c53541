#pragma once
// FrameWriter: what a frame input commits to: an encoder, or the JPG
// sequence writer. RGBA8 frames of frameWidth() x frameHeight(), bottom row
// first, each with a timestamp in ns (ignored by writers without a clock).

#include <cstdint>
#include <span>

namespace engine {

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;
    // False when the writer no longer takes frames.
    virtual bool CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestampNs) = 0;
};

}  // namespace engine
