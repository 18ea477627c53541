/*
 * Turns GPU textures into frames for a writer: a blit scales the texture into scaled_, the pixels
 * are read back, and Deliver passes them on. In Deferred mode a commit first collects earlier
 * reads and then begins its own, so Dispose has to collect the rest before the buffers go.
 */
#include "engine/media/texture_input.h"

#include "engine/core/debug.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/pixel_readback.h"
#include "engine/gfx/render_texture.h"

namespace engine {

// A null writer makes the object disposed from the start, so CommitTexture returns false and
// nothing is allocated.
TextureInput::TextureInput(std::shared_ptr<FrameWriter> writer, ReadbackMode mode)
    : writer_(std::move(writer)), mode_(mode) {
    if (!writer_) {
        disposed_ = true;
        return;
    }
    scaled_ = std::make_shared<RenderTexture>(writer_->frameWidth(), writer_->frameHeight(), 0,
                                              RenderTextureFormat::RGBA32);
    if (mode_ == ReadbackMode::Deferred)
        readback_ = std::make_unique<PixelReadback>(writer_->frameWidth(), writer_->frameHeight());
}

TextureInput::~TextureInput() { Dispose(); }

bool TextureInput::CommitTexture(Texture& texture, std::int64_t timestampNs) {
    if (disposed_) return false;
    Graphics::Blit(&texture, scaled_.get());
    auto deliver = [this](std::span<const std::uint8_t> pixels, std::int64_t ts) { Deliver(pixels, ts); };
    if (mode_ == ReadbackMode::Deferred) {
        // Last frame's reads are done by now: commit them before starting this one's.
        readback_->Collect(false, deliver);
        return readback_->Begin(*scaled_, timestampNs, deliver);
    }
    if (!PixelReadback::Read(*scaled_, pixels_)) return false;
    Deliver(pixels_, timestampNs);
    return true;
}

// A refused frame is only logged; an immediate CommitTexture still returns true.
void TextureInput::Deliver(std::span<const std::uint8_t> pixels, std::int64_t timestampNs) {
    if (!writer_->CommitFrame(pixels, timestampNs)) Debug::LogWarning("TextureInput: the writer refused a frame");
}

void TextureInput::Dispose() {
    if (disposed_) return;
    // Deliver does not look at this flag, so the frames drained below still reach the writer.
    disposed_ = true;
    if (readback_) {
        readback_->Collect(true, [this](std::span<const std::uint8_t> pixels, std::int64_t ts) { Deliver(pixels, ts); });
        readback_.reset();
    }
    scaled_.reset();
}

}  // namespace engine
