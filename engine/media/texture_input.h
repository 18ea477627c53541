#pragma once
// TextureInput: commits textures to a FrameWriter. Each texture is scaled to
// the frame size on the GPU, read back (bottom row first) and committed with
// its timestamp. Deferred read-back goes through fenced pixel-pack buffers
// and commits a frame later, so the CPU does not wait on the GPU; Immediate
// reads at once. Dispose drains pending read-backs, so a stop loses no
// frame; a second Dispose is harmless. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/media/frame_writer.h"

namespace engine {

class PixelReadback;
class RenderTexture;
class Texture;

enum class ReadbackMode { Immediate, Deferred };

class TextureInput {
public:
    explicit TextureInput(std::shared_ptr<FrameWriter> writer, ReadbackMode mode = ReadbackMode::Deferred);
    ~TextureInput();
    TextureInput(const TextureInput&) = delete;
    TextureInput& operator=(const TextureInput&) = delete;

    // False after Dispose, or when the texture could not be read.
    bool CommitTexture(Texture& texture, std::int64_t timestampNs);
    void Dispose();
    bool disposed() const noexcept { return disposed_; }
    ReadbackMode mode() const noexcept { return mode_; }
    const std::shared_ptr<FrameWriter>& writer() const noexcept { return writer_; }

private:
    void Deliver(std::span<const std::uint8_t> pixels, std::int64_t timestampNs);

    std::shared_ptr<FrameWriter> writer_;
    ReadbackMode mode_;
    bool disposed_ = false;
    std::shared_ptr<RenderTexture> scaled_;
    std::unique_ptr<PixelReadback> readback_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
