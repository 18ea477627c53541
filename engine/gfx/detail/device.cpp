/*
 * Brings up one GLES 3 context without a window surface and hands out the GL objects the graphics
 * layer shares. All state sits in a single DeviceState. Ensure creates the context once, together
 * with four solid textures and a quad, and on later calls just makes the context current again.
 * The accessors that return a GL name go through Ensure and give 0 when there is no context. The
 * screen and copy framebuffers are created on first request, and the screen's storage is allocated
 * again when the configured size changes.
 */
#include "engine/gfx/detail/device.h"

#include <fmt/format.h>

#include <cstdlib>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/gfx/detail/gl.h"

namespace engine::detail {

namespace {

// A GL name of 0 means not created yet; the lazy creation below tests for that.
struct DeviceState {
    bool exiting = false;
    // Set before the first attempt, so a failed set-up is not repeated and its error is logged
    // once.
    bool tried = false;
    bool ok = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string renderer;
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
    int screenW = 0, screenH = 0;
    GLuint quadVao = 0, quadVbo = 0;
    GLuint copyFbo = 0;
    GLuint white = 0, black = 0, gray = 0, bump = 0;
};

// A function-local static is built on first use, so code running during static initialisation can
// call this too.
DeviceState& D() {
    static DeviceState d;
    return d;
}

// Stops at the first step that fails and returns false; the caller then reads the EGL error for
// its log line.
bool CreateContext(DeviceState& d) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) d.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // A device build has a real default display; use it when surfaceless is absent.
    if (d.display == EGL_NO_DISPLAY) d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d.display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d.display, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(d.display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // When no config matched, the context is requested without one, which relies on
    // EGL_KHR_no_config_context.
    d.context = eglCreateContext(d.display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (d.context == EGL_NO_CONTEXT) return false;
    // With no surface attached the default framebuffer has no storage, so drawing needs a
    // framebuffer object such as the one from ScreenFramebuffer.
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context)) return false;
    d.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return true;
}

// Makes a 1x1 texture, which samples to the same colour at every coordinate. Leaves the active
// unit's 2D binding at 0.
GLuint SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const std::uint8_t px[4] = {r, g, b, a};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

}  // namespace

#ifndef NDEBUG
bool CheckGLError(std::string_view where) {
    bool any = false;
    // glGetError hands back and clears one recorded error per call, hence the loop until none is
    // left.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        Debug::LogError(fmt::format("GL error 0x{:04X} in {}", e, where));
        any = true;
    }
    return any;
}
#endif

bool Device::Ensure() {
    DeviceState& d = D();
    // Static destructors at exit skip GL: the driver may already be going.
    if (d.exiting) return false;
    if (d.ok) {
        // Another library may have switched contexts; ours must be current.
        if (eglGetCurrentContext() != d.context) eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context);
        return true;
    }
    if (d.tried) return false;
    d.tried = true;
    d.ok = CreateContext(d);
    // Exit handlers run in reverse order of registration, so statics built before this point are
    // destroyed after the flag is set.
    std::atexit([] { D().exiting = true; });
    if (!d.ok) {
        Debug::LogError(fmt::format("Graphics: no GLES 3 context (EGL error 0x{:04X})", eglGetError()));
        return false;
    }
    d.white = SolidTexture(255, 255, 255, 255);
    d.black = SolidTexture(0, 0, 0, 255);
    d.gray = SolidTexture(128, 128, 128, 255);
    // Decoded as value * 2 - 1, 128/255 gives about 0.004 and 255/255 gives 1, so the normal
    // points along +z.
    d.bump = SolidTexture(128, 128, 255, 255);

    // Six corners without an index buffer, both triangles counter-clockwise, which is GL's default
    // front face.
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &d.quadVao);
    glGenBuffers(1, &d.quadVbo);
    glBindVertexArray(d.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    ENGINE_GL_CHECK("device set-up");
    return true;
}

bool Device::available() { return Ensure(); }
bool Device::started() { return D().ok; }
// Does not create the context: the name is empty until Ensure has succeeded.
const std::string& Device::rendererName() { return D().renderer; }

std::uint32_t Device::ScreenFramebuffer() {
    if (!Ensure()) return 0;
    DeviceState& d = D();
    // Clamped to 1 so that a zero or negative size still yields a complete framebuffer.
    int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    // This path binds nothing, while the rebuild below leaves the framebuffer bound and the
    // viewport set; callers must bind it themselves.
    if (d.screenFbo && d.screenW == w && d.screenH == h) return d.screenFbo;
    if (!d.screenFbo) {
        glGenFramebuffers(1, &d.screenFbo);
        glGenTextures(1, &d.screenColor);
        glGenRenderbuffers(1, &d.screenDepth);
    }
    glBindTexture(GL_TEXTURE_2D, d.screenColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter needs mipmaps, and with level 0 alone the texture would be
    // incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, d.screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, d.screenFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.screenColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.screenDepth);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    // Newly allocated storage has undefined contents, so it starts as opaque black.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    d.screenW = w;
    d.screenH = h;
    ENGINE_GL_CHECK("screen framebuffer");
    return d.screenFbo;
}

// Goes through ScreenFramebuffer so the answer follows a size change; without a context it stays
// 0.
int Device::screenWidth() {
    ScreenFramebuffer();
    return D().screenW;
}
int Device::screenHeight() {
    ScreenFramebuffer();
    return D().screenH;
}

std::uint32_t Device::ReadFramebufferFor(std::uint32_t texture) {
    if (!Ensure() || !texture) return 0;
    DeviceState& d = D();
    if (!d.copyFbo) glGenFramebuffers(1, &d.copyFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.copyFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // A texture that cannot be a colour attachment yields 0 here. The read binding is reset either
    // way, so the caller binds the returned name.
    bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return complete ? d.copyFbo : 0;
}

std::uint32_t Device::QuadVertexArray() { return Ensure() ? D().quadVao : 0; }
std::uint32_t Device::WhiteTexture() { return Ensure() ? D().white : 0; }
std::uint32_t Device::BlackTexture() { return Ensure() ? D().black : 0; }
std::uint32_t Device::GrayTexture() { return Ensure() ? D().gray : 0; }
std::uint32_t Device::BumpTexture() { return Ensure() ? D().bump : 0; }

}  // namespace engine::detail
