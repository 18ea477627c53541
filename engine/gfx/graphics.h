#pragma once
// Graphics: the device start, blits and the frame's render pass.
//
// Start-up: after Player::Start, call Graphics::Initialize() once per player
// run. It makes the GLES 3 context (process-wide; now, or deferred to its
// first use with DeviceStart::OnFirstUse), sizes the
// screen (an off-screen framebuffer of Screen::width() x Screen::height()) and
// hooks the frame: in the Render hook every skinned mesh a camera will draw
// is deformed (when its pose, weights or mesh changed), then
// every enabled camera draws into its target or the screen in ascending
// depth; the EndOfFrame hook writes pending screen captures; the Present
// hook ages the temporary render-texture pool. Everything in the layer also
// works without Initialize (textures, blits, on-demand Camera::Render); only
// the per-frame passes need it.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {

class Camera;
class Material;
class Mesh;
class RenderTexture;
class Texture;

// When Graphics::Initialize makes the GLES 3 context: at once, or at its
// first use (the first draw, upload or read-back), so a host's start-up does
// not wait for the GL stack to load.
enum class DeviceStart { Now, OnFirstUse };

class Graphics {
public:
    // False (logged) when no GLES 3 context can be made; the player still
    // runs, nothing is drawn. With OnFirstUse it answers true and a missing
    // device is logged at its first use.
    static bool Initialize(DeviceStart start = DeviceStart::Now);
    static bool initialized() noexcept;
    // The GL renderer string ("llvmpipe ..." here).
    static std::string deviceName();
    // The largest texture side the device takes, in pixels; 0 without a device.
    static int maxTextureSize();

    // Copies `source` into `dest` (null = the screen), scaled to fill it.
    static void Blit(Texture* source, RenderTexture* dest);
    // Draws a full-target quad through `material`, with `source` as its
    // "_MainTex"; pass -1 runs every pass in order. A missing material or a
    // pass that does not compile falls back to a plain copy (logged once).
    static void Blit(Texture* source, RenderTexture* dest, Material* material, int pass = -1);
    // The same draw, changing only the target pixels inside `clip` (target
    // pixels, lower-left origin, rounded outward to whole pixels and cut to
    // the target); inside it every pixel comes out as the unclipped draw
    // would make it. An empty clip draws nothing. A multisampled target is
    // refused (false, nothing drawn): its samples do not follow a pixel
    // rectangle exactly on every device.
    static bool Blit(Texture* source, RenderTexture* dest, Material* material, int pass, const Rect& clip);
    static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest) {
        Blit(source.get(), dest.get());
    }
    static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                     Material* material, int pass = -1) {
        Blit(source.get(), dest.get(), material, pass);
    }

    // Deforms the skinned meshes a camera will draw whose pose, weights or
    // mesh changed, then renders every enabled camera (the Render hook).
    static void RenderFrame();
    // Drops the hooks and the frame state (tests).
    static void Reset();

    // The UI layer's passes. `cameraPass` runs inside every Camera::Render
    // once the scene is drawn (the camera's target bound, its viewport set,
    // before image effects); `overlayPass` runs after every camera of the
    // frame with the whole screen bound, when `overlayWanted` says there is
    // something to draw. Any may be empty.
    static void SetUIPasses(std::function<void(Camera&)> cameraPass, std::function<void()> overlayPass,
                            std::function<bool()> overlayWanted);
    // Draws `mesh` through pass 0 of `material` into the bound target; the
    // vertices are pixels of the bound viewport, origin at its lower left.
    // `clip` (same pixels) narrows the drawing; null for none. Only inside
    // the UI passes.
    static void DrawPixelMesh(Mesh& mesh, Material& material, const Rect* clip);
};

// Values shared by every camera.
class RenderSettings {
public:
    static Color ambientLight() noexcept;
    static void setAmbientLight(Color c) noexcept;
};

class QualitySettings {
public:
    // MSAA samples asked for camera inputs: 0 = off, 2, 4, 8.
    static int antiAliasing() noexcept;
    static void setAntiAliasing(int samples) noexcept;
};

class SystemInfo {
public:
    static bool supportsImageEffects();
    static bool supportsRenderTextures();
};

}  // namespace engine
