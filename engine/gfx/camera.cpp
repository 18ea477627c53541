/*
 * Keeps the process-wide lists of cameras and lights, converts points between world, viewport and
 * pixel space, and draws a camera's image. Constructors append to the lists and destructors erase
 * from them, so list order is creation order, and the choice of main camera, ties in depth and the
 * choice of light rest on it. Render() gathers effects, uniforms and a sorted item list, draws
 * into the target or a scratch texture, then runs the effects and copies their result into the
 * viewport. Drawing and picking share pixelRect(), so they agree on where the viewport lies.
 */
#include "engine/gfx/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/detail/gpu_mesh.h"
#include "engine/gfx/detail/render_pass.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"

namespace engine {

namespace {

std::vector<Camera*>& Cameras() {
    // Never freed: components may outlive static destruction at exit.
    static auto* all = new std::vector<Camera*>();
    return *all;
}
std::vector<Light*>& Lights() {
    // Never freed: components may outlive static destruction at exit.
    static auto* all = new std::vector<Light*>();
    return *all;
}

// Both types are indexed column first, so elements copy across without a transpose.
Matrix4x4 FromGlm(const glm::mat4& g) {
    Matrix4x4 m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m.m[c][r] = g[c][r];
    return m;
}

// Constructors register components unconditionally, so the lists also hold those of template
// objects and those with no object; this filters out both.
bool InScene(const Component* c) {
    GameObject* go = c->gameObject();
    return go && !go->isTemplate();
}

// One material of one renderer. The pointers are not owning and the list is rebuilt in each
// Render() call, so items must not be kept beyond it.
struct DrawItem {
    int queue;
    float distance;
    Renderer* renderer;
    Material* material;
    int subMesh;
    glm::mat4 matrix;
    bool mirrored;
};

}  // namespace

// ---- Camera ----------------------------------------------------------------

Camera::Camera() { Cameras().push_back(this); }
// Written out because the copy has to register itself, which a defaulted copy would not do. A new
// field must be added to this list or clones lose it. The target texture is shared with the
// original, and the main mark is copied too.
Camera::Camera(const Camera& other)
    : Behaviour(other),
      fieldOfView_(other.fieldOfView_), near_(other.near_), far_(other.far_), orthoSize_(other.orthoSize_),
      depth_(other.depth_), orthographic_(other.orthographic_), isMain_(other.isMain_),
      clearFlags_(other.clearFlags_), background_(other.background_), cullingMask_(other.cullingMask_),
      rect_(other.rect_), target_(other.target_), depthMode_(other.depthMode_) {
    Cameras().push_back(this);
}
Camera::~Camera() { std::erase(Cameras(), this); }

const std::vector<Camera*>& Camera::All() noexcept { return Cameras(); }

Camera* Camera::main() {
    for (Camera* c : Cameras())
        if (c->isMain_ && c->isActiveAndEnabled() && InScene(c)) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Cameras())
        if (c->isActiveAndEnabled() && InScene(c)) out.push_back(c);
    // The stable sort keeps creation order among cameras of equal depth.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth_ < b->depth_; });
    return out;
}

// Clamps the two edges, not the size, so a rect hanging off the target is cut instead of shifted:
// x = -0.5 with width 1 on an 800 pixel target gives x 0 and width 400. A rect wholly outside
// gives size 0, which Render() skips.
Rect Camera::pixelRect() const {
    RenderTexture* t = target_ && target_->alive() ? target_.get() : nullptr;
    float tw = t ? float(t->width()) : float(detail::Device::screenWidth());
    float th = t ? float(t->height()) : float(detail::Device::screenHeight());
    float x0 = std::clamp(rect_.x, 0.f, 1.f), y0 = std::clamp(rect_.y, 0.f, 1.f);
    float x1 = std::clamp(rect_.x + rect_.width, 0.f, 1.f), y1 = std::clamp(rect_.y + rect_.height, 0.f, 1.f);
    return {std::round(x0 * tw), std::round(y0 * th), std::round((x1 - x0) * tw), std::round((y1 - y0) * th)};
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }
float Camera::aspect() const {
    Rect r = pixelRect();
    // A viewport of no height reports 1, which avoids a division by zero.
    return r.height > 0 ? r.width / r.height : 1.f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Camera space is right-handed (looking down -Z), as GL projections expect.
    Matrix4x4 flip;
    flip.m[2][2] = -1;
    // Unit scale is passed so that scaling the camera's object does not stretch the view. A point
    // 5 m ahead has local z 5 and view z -5 after the flip.
    return flip * Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    // The size is half the height, so size 5 at aspect 2 shows an area 20 m wide and 10 m high.
    if (orthographic_) return FromGlm(glm::ortho(-orthoSize_ * a, orthoSize_ * a, -orthoSize_, orthoSize_, near_, far_));
    return FromGlm(glm::perspective(glm::radians(fieldOfView_), a, near_, far_));
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    glm::mat4 v = detail::ToGlm(worldToCameraMatrix());
    glm::vec4 view = v * glm::vec4(world.x, world.y, world.z, 1);
    glm::vec4 clip = detail::ToGlm(projectionMatrix()) * view;
    // In perspective, w is 0 for a point in the camera's own plane; the small value keeps the
    // division finite. Behind the camera w is negative and x and y come out mirrored, so callers
    // should check that the returned z is positive.
    float w = clip.w != 0 ? clip.w : 1e-6f;
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 vp = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

// Undoes the projection by hand: in perspective the half height at distance z is tan(fov / 2) * z,
// so with a 90 degree view the top edge at z = 10 lies 10 m up. At z = 0 each pixel maps to the
// camera's position. The local point uses +Z as forward, so the flip of the view matrix does not
// apply here.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Rect r = pixelRect();
    // An empty viewport falls back to the centre instead of dividing by zero.
    float nx = r.width > 0 ? (screen.x - r.x) / r.width * 2 - 1 : 0;
    float ny = r.height > 0 ? (screen.y - r.y) / r.height * 2 - 1 : 0;
    float z = screen.z;
    Vector3 local;
    if (orthographic_) {
        local = {nx * orthoSize_ * aspect(), ny * orthoSize_, z};
    } else {
        float t = std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
        local = {nx * t * aspect() * z, ny * t * z, z};
    }
    return transform()->position() + transform()->rotation() * local;
}

// Starts on the near plane and ignores screen.z. The direction comes from the same pixel taken one
// metre deeper; orthographic rays are parallel, so forward serves directly.
Ray Camera::ScreenPointToRay(Vector3 screen) const {
    Vector3 a = ScreenToWorldPoint({screen.x, screen.y, near_});
    Vector3 b = ScreenToWorldPoint({screen.x, screen.y, near_ + 1});
    if (orthographic_) return {a, transform()->forward()};
    return {a, (b - a).normalized()};
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
    Rect r = pixelRect();
    return ScreenPointToRay({r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z});
}

namespace {

// Draws the opaque items again with one shared material, into a temporary that the caller must
// release. Returns null when the shader is not found, and the lookup is then tried again on the
// next call.
std::shared_ptr<RenderTexture> RenderDepthTexture(const std::vector<DrawItem>& items, const detail::DrawUniforms& u,
                                                  int width, int height, float far) {
    static std::shared_ptr<Material> depthMaterial;
    if (!depthMaterial) {
        auto shader = Shader::Find("Hidden/CameraDepth");
        if (!shader) return nullptr;
        depthMaterial = std::make_shared<Material>(shader);
    }
    // Set on each call because cameras with different far planes share the material.
    depthMaterial->SetFloat("_Far", far);
    auto target = RenderTexture::GetTemporary(
        RenderTextureDescriptor{width, height, RenderTextureFormat::ARGB32, 24, false, 1}, FilterMode::Point);
    int tw = 0, th = 0;
    detail::BindTarget(target.get(), tw, th);
    glViewport(0, 0, width, height);
    // glClear leaves depth untouched while depth writes are masked off, and an earlier draw may
    // have masked them.
    glDepthMask(GL_TRUE);
    glClearDepthf(1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const DrawItem& item : items) {
        // The same limit as in Render()'s sort: transparent items leave no depth here.
        if (item.queue >= 2500) continue;
        detail::GpuMesh* gpu = item.renderer->drawMesh();
        if (!gpu || !detail::BindMaterialPass(*depthMaterial, 0, u, item.matrix)) continue;
        detail::DrawSubMesh(*gpu, item.subMesh);
    }
    detail::FinishTarget(target.get());
    ENGINE_GL_CHECK("camera depth texture");
    return target;
}

}  // namespace

// Does nothing for a destroyed camera, without a device or with an empty viewport; the later
// divisions by vw and vh rely on that last check.
void Camera::Render() {
    if (!alive() || !detail::Device::Ensure()) return;
    RenderTexture* finalTarget = target_ && target_->alive() ? target_.get() : nullptr;
    Rect vp = pixelRect();
    int vw = static_cast<int>(vp.width), vh = static_cast<int>(vp.height);
    if (vw <= 0 || vh <= 0) return;

    std::vector<ImageEffect*> effects;
    if (GameObject* go = gameObject()) {
        for (std::size_t i = 0; i < go->componentCount(); ++i) {
            Component* c = go->componentAt(i);
            // ImageEffect is not a Component, so the cast goes across to the object's other base.
            // A component that is no Behaviour has no enabled state to test and counts as enabled.
            auto* effect = dynamic_cast<ImageEffect*>(c);
            auto* behaviour = dynamic_cast<Behaviour*>(c);
            if (effect && c->alive() && (!behaviour || behaviour->isActiveAndEnabled()) && effect->WantsImage())
                effects.push_back(effect);
        }
    }

    std::shared_ptr<RenderTexture> scratch;
    RenderTexture* drawInto = finalTarget;
    Rect drawRect = vp;
    if (!effects.empty()) {
        // The scratch texture is just the viewport's size, so drawing moves to its origin. A
        // camera covering x 400 to 800 draws at x 0 here, and the final copy puts the image back
        // at 400.
        scratch = RenderTexture::GetTemporary(RenderTextureDescriptor{vw, vh, RenderTextureFormat::ARGB32, 24, false, 1});
        drawInto = scratch.get();
        drawRect = {0, 0, float(vw), float(vh)};
    }

    detail::DrawUniforms u;
    u.view = detail::ToGlm(worldToCameraMatrix());
    u.proj = detail::ToGlm(projectionMatrix());
    u.viewProj = u.proj * u.view;
    u.invViewProj = glm::inverse(u.viewProj);
    Vector3 cp = transform()->position();
    u.cameraPos = {cp.x, cp.y, cp.z};
    u.targetSize = {float(vw), float(vh), 1.f / vw, 1.f / vh};
    float t = Time::time();
    u.time = {t / 20, t, t * 2, t * 3};
    Color amb = RenderSettings::ambientLight();
    u.ambient = {amb.r, amb.g, amb.b, amb.a};
    // Takes the first active light in creation order and stores the direction towards it, opposite
    // to the way it shines. With no such light the uniforms keep their defaults.
    for (Light* light : Lights()) {
        if (!light->isActiveAndEnabled() || !InScene(light)) continue;
        Vector3 towards = -light->transform()->forward();
        u.lightDir = {towards.x, towards.y, towards.z, 0};
        Color c = light->color();
        u.lightColor = {c.r * light->intensity(), c.g * light->intensity(), c.b * light->intensity(), 1};
        break;
    }

    int tw = 0, th = 0;
    detail::BindTarget(drawInto, tw, th);
    GLint x = static_cast<GLint>(drawRect.x), y = static_cast<GLint>(drawRect.y);
    glViewport(x, y, vw, vh);
    // glClear ignores the viewport but obeys the scissor box; without it, clearing would wipe what
    // other cameras drew elsewhere in the target.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, vw, vh);
    glDepthMask(GL_TRUE);
    glClearDepthf(1);
    Skybox* sky = gameObject() ? gameObject()->GetComponent<Skybox>() : nullptr;
    bool drawSky = clearFlags_ == CameraClearFlags::Skybox && sky && sky->isActiveAndEnabled() && sky->material();
    switch (clearFlags_) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            glClearColor(background_.r, background_.g, background_.b, background_.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        // Keeps the colours already there, so this camera draws on top of an earlier one's image.
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    // Drawn before the objects, over the cleared background, so the sky ends up behind them.
    if (drawSky) {
        Material& m = *sky->material();
        for (int p = 0; p < m.passCount(); ++p) detail::DrawFullScreen(nullptr, m, p, u);
    }

    std::vector<DrawItem> items;
    glm::vec3 camPos = u.cameraPos;
    // Loops over a copy, so a change to the renderer list during these calls cannot invalidate the
    // iteration.
    for (Renderer* r : std::vector<Renderer*>(Renderer::All())) {
        if (!r->ShouldDraw() || !(cullingMask_ & (1u << (r->gameObject()->layer() & 31)))) continue;
        if (!r->PrepareDraw()) continue;
        int subs = r->drawSubMeshCount();
        if (subs <= 0) continue;
        glm::mat4 m = detail::ToGlm(r->drawMatrix());
        glm::mat4 own = detail::ToGlm(r->transform()->localToWorldMatrix());
        // A negative determinant means an odd number of flipped axes: scale (-1, 1, 1) is
        // mirrored, (-1, -1, 1) is not. It is taken from the object's own transform, not from the
        // draw matrix.
        bool mirrored = glm::determinant(glm::mat3(own)) < 0;
        glm::vec3 pos = glm::vec3(own[3]);
        float dist = glm::length(pos - camPos);
        const auto& mats = r->sharedMaterials();
        for (std::size_t i = 0; i < mats.size(); ++i) {
            Material* mat = mats[i].get();
            if (!mat || !mat->alive()) continue;
            // Materials beyond the sub-mesh count draw the last sub-mesh again: three materials on
            // two sub-meshes give 0, 1, 1.
            items.push_back({mat->renderQueue(), dist, r, mat, std::min(static_cast<int>(i), subs - 1), m, mirrored});
        }
    }
    // Lower queues draw first. Within a transparent queue an item at 8 m comes before one at 3 m,
    // so blending builds up from the back; opaque ties keep the order of the renderer list.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        // Transparent queues go back to front.
        if (a.queue >= 2500) return a.distance > b.distance;
        return false;
    });
    for (const DrawItem& item : items) {
        detail::GpuMesh* gpu = item.renderer->drawMesh();
        if (!gpu) continue;
        for (int p = 0; p < item.material->passCount(); ++p) {
            if (!detail::BindMaterialPass(*item.material, p, u, item.matrix)) continue;
            // Clockwise front faces; a mirrored object turns its winding over.
            glFrontFace(item.mirrored ? GL_CCW : GL_CW);
            detail::DrawSubMesh(*gpu, item.subMesh);
        }
    }
    // Back to GL's default winding before the UI pass and the later copies.
    glFrontFace(GL_CCW);
    // Screen-space canvases of this camera go with its image, so a camera
    // rendered on demand into a texture carries them.
    detail::RunCameraUIPass(*this);
    // Must be off before the effects run: with effects the box sits at the scratch origin, and
    // would cut off the final copy of a viewport that lies elsewhere.
    glDisable(GL_SCISSOR_TEST);
    detail::FinishTarget(drawInto);
    ENGINE_GL_CHECK("camera render");

    // The depth texture is drawn only for effects to read.
    std::shared_ptr<RenderTexture> depthTexture;
    if (!effects.empty() && depthMode_ == DepthTextureMode::Depth) {
        depthTexture = RenderDepthTexture(items, u, vw, vh, far_);
        Shader::SetGlobalTexture("_CameraDepthTexture", depthTexture);
    }

    if (!effects.empty()) {
        // Each step reads the previous step's output, which is released once read. With two
        // effects the image goes from scratch to A, then from A to B, and B is copied to the
        // target.
        std::shared_ptr<RenderTexture> source = scratch;
        for (ImageEffect* effect : effects) {
            auto dest = RenderTexture::GetTemporary(vw, vh, 0);
            effect->OnRenderImage(source.get(), dest.get());
            RenderTexture::ReleaseTemporary(source);
            source = dest;
        }
        int fw = 0, fh = 0;
        detail::BindTarget(finalTarget, fw, fh);
        // Restricts the copy to this camera's rectangle, leaving the rest of the target as it was.
        glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), vw, vh);
        detail::DrawUniforms cu;
        cu.targetSize = u.targetSize;
        detail::CopyTexture(source.get(), cu);
        detail::FinishTarget(finalTarget);
        RenderTexture::ReleaseTemporary(source);
    }
    if (depthTexture) {
        // Unbound before release, so later draws do not sample a temporary that may since have
        // been reused.
        Shader::SetGlobalTexture("_CameraDepthTexture", nullptr);
        RenderTexture::ReleaseTemporary(depthTexture);
    }
}


// ---- Light -----------------------------------------------------------------

Light::Light() { Lights().push_back(this); }
// Registers the copy as the Camera copy does; new fields need adding here as well.
Light::Light(const Light& other) : Behaviour(other), color_(other.color_), intensity_(other.intensity_) {
    Lights().push_back(this);
}
// Erasing keeps the order of the others, so the next enabled light in creation order takes over.
Light::~Light() { std::erase(Lights(), this); }
const std::vector<Light*>& Light::All() noexcept { return Lights(); }

}  // namespace engine
