#pragma once
// The process-wide GLES 3 context on a surfaceless EGL display (Mesa's
// llvmpipe here, the phone's GPU on a device). Made on first use and kept for
// the life of the process: EGL objects are never torn down, so textures and
// meshes that outlive a player run stay valid. Main thread only.

#include <cstdint>
#include <string>

namespace engine::detail {

class Device {
public:
    // Makes the context current, creating it on the first call. False (and
    // an error logged once) when no GLES 3 context can be made.
    static bool Ensure();
    static bool available();
    // Whether the context has been made, without making it.
    static bool started();
    static const std::string& rendererName();

    // The screen: an off-screen framebuffer of the configured size, resized
    // lazily to Screen::width() x Screen::height().
    static std::uint32_t ScreenFramebuffer();
    static int screenWidth();
    static int screenHeight();

    // A framebuffer reading `texture` (a 2D RGBA8 texture) as its colour,
    // for copies; one shared object, re-pointed on every call.
    static std::uint32_t ReadFramebufferFor(std::uint32_t texture);

    // Small shared resources.
    static std::uint32_t QuadVertexArray();  // two triangles, pos xy in -1..1
    static std::uint32_t WhiteTexture();
    static std::uint32_t BlackTexture();
    static std::uint32_t GrayTexture();
    static std::uint32_t BumpTexture();  // flat normal (0.5, 0.5, 1)
};

}  // namespace engine::detail
