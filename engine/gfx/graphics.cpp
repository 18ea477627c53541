/*
 * Copies textures onto the screen or a render target, directly or through a material's passes, and
 * runs the per-frame drawing. Blit calls go to BlitInto, which binds the target, tries a plain
 * texel copy where one will do, otherwise draws a full-screen quad, then resolves and unbinds.
 * Initialize hooks RenderFrame into the player loop; it skins visible meshes, renders the cameras,
 * then draws the UI overlay on top. Hook ids, quality settings and the copy material live in one
 * function-local state, and the UI callbacks in another. Most entry points call Device::Ensure
 * first, since the device may not have been started yet.
 */
#include "engine/gfx/graphics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/detail/gpu_mesh.h"
#include "engine/gfx/detail/render_pass.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/screen_capture.h"

namespace engine {

namespace {

// Hook ids are 0 while nothing is registered. reportedFallbacks remembers the shaders already
// warned about, so a failing blit repeated each frame logs once.
struct GraphicsState {
    bool initialized = false;
    int renderHook = 0, presentHook = 0, captureHook = 0;
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    int antiAliasing = 0;
    std::shared_ptr<Material> copyMaterial;
    std::set<const Shader*> reportedFallbacks;
};

GraphicsState& G() {
    static GraphicsState g;
    return g;
}

// Built on first use, then shared by the plain copies, so whoever draws with it must clear its
// texture afterwards, as CopyTexture does.
Material& CopyMaterial() {
    if (!G().copyMaterial) G().copyMaterial = std::make_shared<Material>(Shader::Find("Hidden/BlitCopy"));
    return *G().copyMaterial;
}

// Gives a raw pointer the shared form that Material::SetTexture takes. For a texture with no
// owner, the aliasing constructor yields a non-null pointer that owns nothing and has a use count
// of 0, which DrawFullScreen tests to know it was lent.
std::shared_ptr<Texture> Share(Texture* t) {
    if (!t) return nullptr;
    if (auto owned = t->weak_from_this().lock()) return owned;
    // Not held by a shared pointer: lend it for this draw only.
    return std::shared_ptr<Texture>(std::shared_ptr<Texture>{}, t);
}

}  // namespace

namespace detail {

// Limits the draws that follow to `clip`, or lifts the limit.
void Scissor(const ClipBox* clip) {
    if (!clip) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // The far edges are exclusive: a box from x 10 to 30 covers 20 pixels, columns 10 to 29.
    glScissor(clip->x0, clip->y0, clip->x1 - clip->x0, clip->y1 - clip->y0);
}

// Null means the screen. The size comes back through the references. Scissoring is switched off
// here, so a clip has to be applied after this call, not before.
void BindTarget(RenderTexture* target, int& width, int& height) {
    if (target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target->drawFramebuffer());
        width = target->width();
        height = target->height();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, Device::ScreenFramebuffer());
        width = Device::screenWidth();
        height = Device::screenHeight();
    }
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
}

// Counterpart of BindTarget: the resolve runs once drawing into the target is done.
void FinishTarget(RenderTexture* target) {
    if (target) target->ResolveAntiAliasing();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws into whatever target, viewport and scissor the caller has set up. A null source leaves the
// material's own _MainTex in use. Returns false, having drawn nothing, when the pass cannot be
// bound.
bool DrawFullScreen(Texture* source, Material& material, int pass, const DrawUniforms& uniforms) {
    std::shared_ptr<Texture> src = Share(source);
    // Non-null with a count of 0 occurs only for the ownerless pointer from Share; an owned
    // texture counts at least 1 here and stays in the material after the draw.
    bool lent = src && src.use_count() == 0;
    auto previous = material.GetTexture("_MainTex");
    if (src) material.SetTexture("_MainTex", src);
    bool ok = BindMaterialPass(material, pass, uniforms, glm::mat4(1.f));
    if (ok) {
        glFrontFace(GL_CCW);
        glBindVertexArray(Device::QuadVertexArray());
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
    }
    // A lent texture must not stay in the material past this draw.
    if (lent) material.SetTexture("_MainTex", previous);
    ENGINE_GL_CHECK("full-screen draw");
    return ok;
}

// Returns false when the shortcut does not apply, and the caller then has to draw instead. On
// success no framebuffer is left bound, so further drawing needs BindTarget again.
bool CopyTexels(Texture* source, RenderTexture* dest, const ClipBox* clip) {
    // Same size, plain 8-bit colour on both sides, no multisampled target
    // (its resolve would overwrite the copy): the device copies the texels
    // without running a shader over every one.
    if (!source || !source->alive() || (dest && !dest->alive())) return false;
    auto plain = [](RenderTexture* t) {
        return t->format() != RenderTextureFormat::R8 && !t->sRGB() && t->antiAliasing() <= 1;
    };
    if (dest && !plain(dest)) return false;
    const int w = dest ? dest->width() : Device::screenWidth();
    const int h = dest ? dest->height() : Device::screenHeight();
    if (source->width() != w || source->height() != h) return false;
    GLuint readFbo = 0;
    if (auto* rt = dynamic_cast<RenderTexture*>(source)) {
        if (!plain(rt)) return false;
        readFbo = rt->readFramebuffer();
    } else {
        GLuint name = source->nativeTexture();
        if (!name) return false;
        readFbo = Device::ReadFramebufferFor(name);
    }
    GLuint drawFbo = dest ? dest->drawFramebuffer() : Device::ScreenFramebuffer();
    if (!readFbo || !drawFbo) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    // glBlitFramebuffer obeys the scissor test; the clip is applied through the copy rectangle
    // instead.
    glDisable(GL_SCISSOR_TEST);
    if (clip)
        glBlitFramebuffer(clip->x0, clip->y0, clip->x1, clip->y1, clip->x0, clip->y0, clip->x1, clip->y1,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ENGINE_GL_CHECK("texel copy");
    return true;
}

// A null material means a plain copy. A negative pass runs the material's passes in order: with
// three passes, 0, 1 and 2. Each pass reads the same source, not the result of the pass before.
void BlitInto(Texture* source, RenderTexture* dest, Material* material, int pass, const ClipBox* clip) {
    if (!Device::Ensure()) return;
    if (source && source == dest) {
        Debug::LogError("Graphics.Blit: source and destination are the same texture");
        return;
    }
    int w = 0, h = 0;
    BindTarget(dest, w, h);
    Scissor(clip);
    DrawUniforms u;
    u.targetSize = {float(w), float(h), 1.f / w, 1.f / h};
    // At time 10 this holds 0.5, 10, 20 and 30.
    u.time = {Time::time() / 20, Time::time(), Time::time() * 2, Time::time() * 3};
    if (!material) {
        if (!CopyTexels(source, dest, clip)) CopyTexture(source, u);
    } else {
        int first = pass < 0 ? 0 : pass;
        int last = pass < 0 ? material->passCount() - 1 : pass;
        const Shader* shader = material->shader().get();
        for (int p = first; p <= last; ++p) {
            // The range check comes before shader->pass(p), because the caller may ask for a pass
            // the shader does not have.
            bool copies = shader && p < shader->passCount() && shader->pass(p).copiesSource;
            if (copies && CopyTexels(source, dest, clip)) {
                // CopyTexels unbound the target and turned the scissor off, so both are set again
                // for the next pass.
                BindTarget(dest, w, h);
                Scissor(clip);
                continue;
            }
            if (!DrawFullScreen(source, *material, p, u)) {
                // insert reports true only the first time a shader is added, so materials sharing
                // a shader give one warning between them. The copy below still happens on each
                // failure.
                if (G().reportedFallbacks.insert(material->shader().get()).second)
                    Debug::LogWarning(fmt::format("Graphics.Blit: material \"{}\" has no usable pass {}; copying instead",
                                                  material->name(), p));
                CopyTexture(source, u);
            }
        }
    }
    Scissor(nullptr);
    FinishTarget(dest);
}

void CopyTexture(Texture* source, const DrawUniforms& uniforms) {
    DrawFullScreen(source, CopyMaterial(), 0, uniforms);
    // The shared copy material must not keep the last source alive.
    CopyMaterial().SetTexture("_MainTex", nullptr);
}

}  // namespace detail

// Without DeviceStart::Now the device is left for the first call that needs it, and true is
// returned without trying it. Can be called again: the old hooks are removed before new ones are
// added, so a frame is not rendered twice.
bool Graphics::Initialize(DeviceStart start) {
    GraphicsState& g = G();
    if (start == DeviceStart::Now) {
        if (!detail::Device::Ensure()) return false;
        detail::Device::ScreenFramebuffer();
    }
    // Hooks die with each player run; dropping stale ids is harmless.
    Player::RemoveHook(g.renderHook);
    Player::RemoveHook(g.presentHook);
    Player::RemoveHook(g.captureHook);
    g.renderHook = Player::AddHook(PlayerHook::Render, [] { RenderFrame(); });
    g.captureHook = Player::AddHook(PlayerHook::EndOfFrame, [] { ScreenCapture::RunPendingCaptures(); });
    g.presentHook = Player::AddHook(PlayerHook::Present, [] { RenderTexture::AgeTemporaryPool(); });
    g.initialized = true;
    return true;
}

bool Graphics::initialized() noexcept { return G().initialized; }

std::string Graphics::deviceName() { return detail::Device::Ensure() ? detail::Device::rendererName() : std::string(); }

int Graphics::maxTextureSize() {
    if (!detail::Device::Ensure()) return 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return static_cast<int>(size);
}

// Unhooks from the player and restores the default settings. The UI passes, the copy material and
// the list of reported shaders are kept.
void Graphics::Reset() {
    GraphicsState& g = G();
    Player::RemoveHook(g.renderHook);
    Player::RemoveHook(g.presentHook);
    Player::RemoveHook(g.captureHook);
    g.renderHook = g.presentHook = g.captureHook = 0;
    g.initialized = false;
    g.ambient = {0.2f, 0.2f, 0.2f, 1};
    g.antiAliasing = 0;
    RenderTexture::setActive(nullptr);
    RenderTexture::ReleaseUnusedTemporaries();
}

void Graphics::Blit(Texture* source, RenderTexture* dest) { Blit(source, dest, nullptr, 0); }

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* material, int pass) {
    detail::BlitInto(source, dest, material, pass, nullptr);
}

// False means nothing was attempted: no device, or a multisampled destination. A clip that ends up
// empty returns true, as there is nothing to draw.
bool Graphics::Blit(Texture* source, RenderTexture* dest, Material* material, int pass, const Rect& clip) {
    if (!detail::Device::Ensure()) return false;
    if (dest && dest->antiAliasing() > 1) return false;
    const int w = dest ? dest->width() : detail::Device::screenWidth();
    const int h = dest ? dest->height() : detail::Device::screenHeight();
    // Outward to whole pixels; a clip that is not a number draws nothing.
    auto cut = [](float v, int hi, bool up) {
        if (!(v == v)) return 0;
        float r = up ? std::ceil(v) : std::floor(v);
        // The bounds are tested before the cast, so huge or infinite values never reach int. With
        // a width of 100, x 10.4 and clip width 5.2 give 10 and 16.
        return r <= 0 ? 0 : r >= float(hi) ? hi : int(r);
    };
    detail::ClipBox box{cut(clip.x, w, false), cut(clip.y, h, false), cut(clip.x + clip.width, w, true),
                        cut(clip.y + clip.height, h, true)};
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return true;
    detail::BlitInto(source, dest, material, pass, &box);
    return true;
}

namespace {
// Callbacks supplied through SetUIPasses; any may be empty. The overlay is drawn only if both
// overlay and overlayWanted are set and the latter returns true.
struct UIPasses {
    std::function<void(Camera&)> camera;
    std::function<void()> overlay;
    std::function<bool()> overlayWanted;
};
UIPasses& UI() {
    static UIPasses passes;
    return passes;
}
}  // namespace

namespace detail {
void RunCameraUIPass(Camera& camera) {
    if (UI().camera) UI().camera(camera);
}
}  // namespace detail

void Graphics::SetUIPasses(std::function<void(Camera&)> cameraPass, std::function<void()> overlayPass,
                           std::function<bool()> overlayWanted) {
    UI().camera = std::move(cameraPass);
    UI().overlay = std::move(overlayPass);
    UI().overlayWanted = std::move(overlayWanted);
}

// Draws sub-mesh 0 with pass 0 into the target already bound, taking its size from the current
// viewport. Without a clip the caller's scissor stays in force; with one, the clip replaces it for
// this draw and the old state is put back.
void Graphics::DrawPixelMesh(Mesh& mesh, Material& material, const Rect* clip) {
    if (!detail::Device::Ensure() || mesh.vertices().empty()) return;
    auto& gpu = mesh.gpu();
    if (!detail::UploadMesh(gpu, mesh)) return;
    GLint vp[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, vp);
    detail::DrawUniforms u;
    u.targetSize = {float(vp[2]), float(vp[3]), 1.f / float(std::max(1, vp[2])), 1.f / float(std::max(1, vp[3]))};
    u.time = {Time::time() / 20, Time::time(), Time::time() * 2, Time::time() * 3};
    GLboolean hadScissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint oldBox[4] = {vp[0], vp[1], vp[2], vp[3]};
    if (hadScissor) glGetIntegerv(GL_SCISSOR_BOX, oldBox);
    if (clip) {
        float x0 = std::max(clip->x, 0.f), y0 = std::max(clip->y, 0.f);
        float x1 = std::min(clip->xMax(), float(vp[2])), y1 = std::min(clip->yMax(), float(vp[3]));
        // Leaves before any scissor state is touched, so nothing needs restoring.
        if (x1 <= x0 || y1 <= y0) return;
        glEnable(GL_SCISSOR_TEST);
        // The clip is relative to the viewport, while glScissor counts from the framebuffer's
        // corner. With the viewport at x 100, a clip from 2.5 to 10.2 starts at 102 and is 9 wide.
        glScissor(vp[0] + GLint(std::floor(x0)), vp[1] + GLint(std::floor(y0)), GLsizei(std::ceil(x1) - std::floor(x0)),
                  GLsizei(std::ceil(y1) - std::floor(y0)));
    }
    if (detail::BindMaterialPass(material, 0, u, glm::mat4(1.f))) detail::DrawSubMesh(gpu, 0);
    if (clip) {
        if (hadScissor) glScissor(oldBox[0], oldBox[1], oldBox[2], oldBox[3]);
        else glDisable(GL_SCISSOR_TEST);
    }
}

void Graphics::RenderFrame() {
    // Skinning after animation, constraints and LateUpdate: the pose of this
    // frame, for the renderers a camera will draw, and only where it changed.
    std::vector<Camera*> cameras = Camera::allCameras();
    // Union of the camera masks: a renderer whose layer no camera draws is not skinned.
    std::uint32_t drawnLayers = 0;
    for (Camera* c : cameras) drawnLayers |= c->cullingMask();
    const bool overlays = UI().overlay && UI().overlayWanted && UI().overlayWanted();
    // No camera and no overlay, nothing to draw: a deferred device stays unstarted.
    if ((cameras.empty() && !overlays) || !detail::Device::Ensure()) return;
    if (drawnLayers != 0) {
        // Walks a copy of the list. Layer 5 tests bit value 32; the & 31 keeps the shift within
        // the 32-bit mask.
        for (SkinnedMeshRenderer* s : std::vector<SkinnedMeshRenderer*>(SkinnedMeshRenderer::AllSkinned()))
            if (s->ShouldDraw() && (drawnLayers & (1u << (s->gameObject()->layer() & 31))))
                s->UpdateSkinningIfChanged();
    }
    for (Camera* c : cameras) c->Render();
    // Runs after the cameras so the overlay lands on top of what they drew to the screen.
    if (overlays) {
        int w = 0, h = 0;
        detail::BindTarget(nullptr, w, h);
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        UI().overlay();
        // The callback may have left a scissor on; it must not carry over into later drawing.
        glDisable(GL_SCISSOR_TEST);
        detail::FinishTarget(nullptr);
    }
}

Color RenderSettings::ambientLight() noexcept { return G().ambient; }
void RenderSettings::setAmbientLight(Color c) noexcept { G().ambient = c; }

int QualitySettings::antiAliasing() noexcept { return G().antiAliasing; }
// Negative counts become 0.
void QualitySettings::setAntiAliasing(int samples) noexcept { G().antiAliasing = std::max(0, samples); }

// Asking can itself start a deferred device, as both queries go through Ensure.
bool SystemInfo::supportsImageEffects() { return detail::Device::Ensure(); }
bool SystemInfo::supportsRenderTextures() { return detail::Device::Ensure(); }

}  // namespace engine
