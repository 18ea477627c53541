/*
 * Copies a render texture's pixels to the CPU as 8-bit RGBA, either at once with Read or later
 * through a ring of pixel buffers. Begin starts a copy into a free slot and sets a fence behind
 * it; Collect hands finished slots to the receiver, oldest first. The queue holds the indices of
 * slots in flight in the order they were begun, and Finish empties a slot while its caller takes
 * it off the queue.
 */
#include "engine/gfx/pixel_readback.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/render_texture.h"

namespace engine {

namespace {

// On success the framebuffer stays bound for reading, and the caller unbinds it. Pack alignment 1
// leaves no padding between rows, matching the width * height * 4 sizes used here.
bool BindForReading(RenderTexture& texture, int width, int height) {
    if (texture.width() != width || texture.height() != height) {
        Debug::LogError("PixelReadback: the texture is not the read-back size");
        return false;
    }
    std::uint32_t fbo = texture.readFramebuffer();
    if (!fbo) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

}  // namespace

// At least one slot is made, because Begin needs one to use.
PixelReadback::PixelReadback(int width, int height, int buffers)
    : width_(width), height_(height), slots_(static_cast<std::size_t>(std::max(1, buffers))) {}

// Copies still in flight are dropped without a call to a receiver.
PixelReadback::~PixelReadback() {
    if (!detail::Device::started()) return;
    for (Slot& s : slots_) {
        if (s.fence) glDeleteSync(static_cast<GLsync>(s.fence));
        if (s.buffer) glDeleteBuffers(1, &s.buffer);
    }
}

// Waits for the GPU to finish drawing the texture. The first row returned is the bottom one, as
// OpenGL counts rows upwards.
bool PixelReadback::Read(RenderTexture& texture, std::vector<std::uint8_t>& pixels) {
    if (!detail::Device::Ensure() || !BindForReading(texture, texture.width(), texture.height())) return false;
    pixels.resize(static_cast<std::size_t>(texture.width()) * texture.height() * 4);
    glReadPixels(0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ENGINE_GL_CHECK("PixelReadback::Read");
    return true;
}

bool PixelReadback::Begin(RenderTexture& texture, std::int64_t tag, const Receiver& receive) {
    if (!detail::Device::Ensure()) return false;
    // With all slots busy the oldest is waited for and delivered here, so the receiver can run
    // inside Begin, even if Begin then fails on a size mismatch.
    if (queue_.size() == slots_.size()) {
        Finish(slots_[queue_.front()], receive);
        queue_.erase(queue_.begin());
    }
    // The queue is now shorter than the slot list, so a free index exists. With two slots and 0
    // just finished, the queue is [1] and 0 is taken again.
    int index = 0;
    while (std::find(queue_.begin(), queue_.end(), index) != queue_.end()) ++index;
    Slot& slot = slots_[index];
    if (!BindForReading(texture, width_, height_)) return false;
    const auto bytes = static_cast<GLsizeiptr>(width_) * height_ * 4;
    if (!slot.buffer) {
        glGenBuffers(1, &slot.buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    } else {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    }
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, not client memory.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Read passes a client pointer, which would be taken as an offset if a pack buffer were still
    // bound.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.tag = tag;
    glFlush();  // the fence must reach the GPU for a later poll to see it signalled
    ENGINE_GL_CHECK("PixelReadback::Begin");
    queue_.push_back(index);
    return true;
}

void PixelReadback::Collect(bool wait, const Receiver& receive) {
    while (!queue_.empty()) {
        Slot& slot = slots_[queue_.front()];
        if (!wait) {
            GLenum state = glClientWaitSync(static_cast<GLsync>(slot.fence), 0, 0);
            // Stopping at the first unfinished slot keeps deliveries in the order of the Begin
            // calls.
            if (state == GL_TIMEOUT_EXPIRED) return;
        }
        Finish(slot, receive);
        queue_.erase(queue_.begin());
    }
}

// The span points into mapped memory and ends with the call, so the receiver must copy what it
// keeps. If mapping fails, the receiver is not called for that tag.
void PixelReadback::Finish(Slot& slot, const Receiver& receive) {
    glClientWaitSync(static_cast<GLsync>(slot.fence), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(static_cast<GLsync>(slot.fence));
    slot.fence = nullptr;
    const auto bytes = static_cast<GLsizeiptr>(width_) * height_ * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (data) {
        receive(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(bytes)), slot.tag);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        Debug::LogError("PixelReadback: cannot map the pixel buffer");
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ENGINE_GL_CHECK("PixelReadback::Finish");
}

}  // namespace engine
