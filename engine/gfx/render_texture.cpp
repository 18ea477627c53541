/*
 * Keeps the GPU storage behind a render texture, and a pool of reusable temporaries. A constructed
 * texture holds just a tidied descriptor; Create makes the GL objects, and the accessors for the
 * native texture and the framebuffers call it on demand, so Release merely sends the texture back
 * to that first state. With MSAA, drawing goes to a separate multisampled framebuffer, and
 * ResolveAntiAliasing has to run before the colour texture shows the result. The pool and the
 * active target sit in one process-wide state reached through S().
 */
#include "engine/gfx/render_texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"

namespace engine {

namespace {

struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    RenderTextureDescriptor desc;
    FilterMode filter;
    bool inUse;
    int lastUsedFrame;
};

struct RenderTextureState {
    Ref<RenderTexture> active;
    std::vector<PoolEntry> pool;
};

RenderTextureState& S() {
    static auto* s = new RenderTextureState();  // never freed, see Device
    return *s;
}

void ColorFormat(const RenderTextureDescriptor& d, GLenum& internal, GLenum& format) {
    if (d.colorFormat == RenderTextureFormat::R8) {
        internal = GL_R8;
        format = GL_RED;
    } else {
        internal = d.sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        format = GL_RGBA;
    }
}

// Both helpers switch at 24 bits, because a combined depth-stencil format needs the matching
// attachment point or the stencil would be left out.
GLenum DepthFormat(int bits) { return bits >= 24 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16; }
GLenum DepthAttachment(int bits) { return bits >= 24 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT; }

// Makes equivalent requests compare equal in the pool: a depth of 1 to 16 becomes 16, anything
// above becomes 24, zero or less means none. Sizes are raised to 1, since glTexStorage2D rejects
// smaller ones.
RenderTextureDescriptor Normalised(RenderTextureDescriptor d) {
    d.width = std::max(1, d.width);
    d.height = std::max(1, d.height);
    d.depthBufferBits = d.depthBufferBits <= 0 ? 0 : (d.depthBufferBits <= 16 ? 16 : 24);
    d.msaaSamples = std::max(1, d.msaaSamples);
    return d;
}

}  // namespace

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor) : desc_(Normalised(descriptor)) {
    width_ = desc_.width;
    height_ = desc_.height;
    wrapMode_ = TextureWrapMode::Clamp;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : RenderTexture(RenderTextureDescriptor{width, height, format, depthBits, false, 1}) {}

RenderTexture::~RenderTexture() { Release(); }

// Lets go of the active slot too, so the shared state is not left naming a destroyed target.
void RenderTexture::DestroyNow() {
    Release();
    if (S().active.raw() == this) S().active.reset();
    Object::DestroyNow();
}

bool RenderTexture::Create() {
    // A non-zero fbo_ means created. The drawFramebuffer call further down re-enters Create and
    // relies on this early return.
    if (fbo_) return true;
    if (!alive() || !detail::Device::Ensure()) return false;
    GLenum internal, format;
    ColorFormat(desc_, internal, format);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexStorage2D(GL_TEXTURE_2D, 1, internal, desc_.width, desc_.height);
    ApplySampler(color_, false);
    samplerDirty_ = false;
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    // With MSAA the depth buffer belongs to the multisampled framebuffer instead, so fbo_ carries
    // colour alone.
    if (desc_.depthBufferBits > 0 && desc_.msaaSamples <= 1) {
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthFormat(desc_.depthBufferBits), desc_.width, desc_.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(desc_.depthBufferBits), GL_RENDERBUFFER, depth_);
    }
    if (desc_.msaaSamples > 1) {
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // A request for 8 samples on a device that allows 4 gets 4, while desc_ (and
        // antiAliasing()) still says 8.
        int samples = std::min(desc_.msaaSamples, static_cast<int>(maxSamples));
        glGenFramebuffers(1, &msaaFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
        glGenRenderbuffers(1, &msaaColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, desc_.width, desc_.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
        if (desc_.depthBufferBits > 0) {
            glGenRenderbuffers(1, &msaaDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, DepthFormat(desc_.depthBufferBits),
                                             desc_.width, desc_.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(desc_.depthBufferBits), GL_RENDERBUFFER,
                                      msaaDepth_);
        }
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Debug::LogError(fmt::format("RenderTexture: {}x{} target incomplete (0x{:04X})", desc_.width, desc_.height,
                                    status));
        // Clears the half-built objects, so the next use starts over rather than taking a non-zero
        // fbo_ for a finished target.
        Release();
        return false;
    }
    // New storage starts cleared, as the device would hand it out.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer());
    glViewport(0, 0, desc_.width, desc_.height);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1);
    // glClear obeys the depth mask, so a mask left off by an earlier draw would keep the depth
    // from being cleared.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ENGINE_GL_CHECK("RenderTexture create");
    return true;
}

void RenderTexture::Release() {
    if (!fbo_ && !color_) return;
    if (detail::Device::Ensure()) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
        if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
        if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
    }
    // Zeroed even when the device is gone, since Create and IsCreated judge by fbo_.
    fbo_ = color_ = depth_ = msaaFbo_ = msaaColor_ = msaaDepth_ = 0;
}

std::uint32_t RenderTexture::nativeTexture() {
    if (!alive() || !Create()) return 0;
    if (samplerDirty_) {
        ApplySampler(color_, false);
        samplerDirty_ = false;
    }
    return color_;
}

std::uint32_t RenderTexture::drawFramebuffer() {
    if (!alive() || !Create()) return 0;
    return msaaFbo_ ? msaaFbo_ : fbo_;
}

// Does not resolve: on an MSAA target it shows the colours of the last ResolveAntiAliasing call.
std::uint32_t RenderTexture::readFramebuffer() {
    if (!alive() || !Create()) return 0;
    return fbo_;
}

// Source and target rectangles are the same size, as a multisampled blit requires. Depth is not
// copied. A resolve leaves framebuffer 0 bound, so a caller that goes on drawing must bind its
// target again.
void RenderTexture::ResolveAntiAliasing() {
    if (!msaaFbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, desc_.width, desc_.height, 0, 0, desc_.width, desc_.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ENGINE_GL_CHECK("RenderTexture resolve");
}

RenderTexture* RenderTexture::active() noexcept { return S().active.get(); }
void RenderTexture::setActive(RenderTexture* target) noexcept { S().active = Ref<RenderTexture>(target); }

// Looks for a free, living entry with the same key before making one. A reused texture still holds
// what was last drawn into it, so clear it if old pixels matter.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDescriptor& descriptor,
                                                           FilterMode filter) {
    RenderTextureDescriptor key = Normalised(descriptor);
    int now = Time::frameCount();
    for (auto& e : S().pool) {
        if (!e.inUse && e.desc == key && e.filter == filter && e.texture->alive()) {
            e.inUse = true;
            e.lastUsedFrame = now;
            return e.texture;
        }
    }
    auto texture = std::make_shared<RenderTexture>(key);
    texture->setName("TempBuffer");
    texture->setFilterMode(filter);
    S().pool.push_back({texture, key, filter, true, now});
    return texture;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits,
                                                           RenderTextureFormat format) {
    return GetTemporary(RenderTextureDescriptor{width, height, format, depthBits, false, 1});
}

// Finds the entry by pointer, which is why foreign textures fall through without effect. The new
// stamp starts the idle time that AgeTemporaryPool measures.
void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return;
    for (auto& e : S().pool) {
        if (e.texture == texture) {
            e.inUse = false;
            e.lastUsedFrame = Time::frameCount();
            return;
        }
    }
}

void RenderTexture::ReleaseUnusedTemporaries() {
    std::erase_if(S().pool, [](const PoolEntry& e) { return !e.inUse || !e.texture->alive(); });
}

// With the default of 15, a texture released in frame 100 survives frame 115 and goes in frame
// 116. A living one still on loan stays, however old its stamp.
void RenderTexture::AgeTemporaryPool(int frames) {
    int now = Time::frameCount();
    std::erase_if(S().pool, [&](PoolEntry& e) {
        // Otherwise a stamp of 5000 against a count of 3 would give -4997 and keep an idle texture
        // for thousands of frames.
        if (e.lastUsedFrame > now) e.lastUsedFrame = now;  // a new player run restarted the count
        return !e.texture->alive() || (!e.inUse && now - e.lastUsedFrame > frames);
    });
}

int RenderTexture::temporaryPoolSize() noexcept { return static_cast<int>(S().pool.size()); }

}  // namespace engine
