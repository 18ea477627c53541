#pragma once
// PixelReadback: reads a render texture's RGBA8 pixels back to memory, rows
// bottom first (the layer's origin at the lower left).
// - Read: at once, stalling until the GPU has drawn them.
// - Begin / Collect: through a ring of pixel-pack buffers, each fenced; a
//   read begun this frame is normally collected the next, so the CPU does
//   not wait on the GPU. When every buffer is busy, Begin waits for the
//   oldest first. Collect(true) drains every read still pending.
// Owned by its user; its buffers die with it (reads not collected are
// lost). Main thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace engine {

class RenderTexture;

class PixelReadback {
public:
    using Receiver = std::function<void(std::span<const std::uint8_t> pixels, std::int64_t tag)>;

    PixelReadback(int width, int height, int buffers = 3);
    ~PixelReadback();
    PixelReadback(const PixelReadback&) = delete;
    PixelReadback& operator=(const PixelReadback&) = delete;

    // `texture` must be width x height. False (logged) when it cannot be read.
    static bool Read(RenderTexture& texture, std::vector<std::uint8_t>& pixels);

    // Starts a read of `texture` (width x height) carrying `tag`; reads that
    // had to finish to make room are handed to `receive` first.
    bool Begin(RenderTexture& texture, std::int64_t tag, const Receiver& receive);
    // Hands over, oldest first, the reads that are done; with `wait`, all.
    void Collect(bool wait, const Receiver& receive);
    int pending() const noexcept { return static_cast<int>(queue_.size()); }

private:
    struct Slot {
        std::uint32_t buffer = 0;
        void* fence = nullptr;
        std::int64_t tag = 0;
    };
    void Finish(Slot& slot, const Receiver& receive);

    int width_, height_;
    std::vector<Slot> slots_;
    std::vector<int> queue_;  // slot indices, oldest first
};

}  // namespace engine
