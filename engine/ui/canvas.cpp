/*
 * Fits canvases to the screen or to a camera's view, converts between world, pixel and local
 * coordinates, and works out inherited alpha, input flags and clipping. Canvases enter a shared
 * list when constructed and leave it when destroyed, and RootCanvases picks the usable outermost
 * ones from it. UpdateCanvas sizes and places a root canvas from screenSize and scaleFactor, then
 * lays out its children. The group and mask queries are separate walks up the transform parents
 * that combine what they meet.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_render.h"

namespace engine {

namespace {
// Created on first use, so it exists whenever a canvas is constructed. The pointers are not owned;
// the constructors and the destructor keep the list in step.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> all;
    return all;
}
}  // namespace

// The axis-aligned box around four corners in any order. A turned square (0,5), (5,0), (10,5),
// (5,10) gives {0, 0, 10, 10}.
Rect PixelBounds(const Vector2 p[4]) {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Rectangles that do not meet give size 0 rather than a negative one: x ranges 0..10 and
    // 20..30 give x0 = 20, x1 = 10 and width 0.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

Canvas::Canvas() {
    Canvases().push_back(this);
    ui_detail::InstallPasses();
}
// A copy has to register itself too, as the list holds addresses and not settings.
Canvas::Canvas(const Canvas& other)
    : Behaviour(other), renderMode_(other.renderMode_), worldCamera_(other.worldCamera_),
      sortingOrder_(other.sortingOrder_), planeDistance_(other.planeDistance_) {
    Canvases().push_back(this);
    ui_detail::InstallPasses();
}
Canvas::~Canvas() { std::erase(Canvases(), this); }

// This is the live list, including disabled canvases; creating or destroying one during a loop
// over it invalidates the iterators.
const std::vector<Canvas*>& Canvas::All() noexcept { return Canvases(); }

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : Canvases())
        if (c->alive() && c->isActiveAndEnabled() && c->gameObject()->scene() && c->isRootCanvas()) out.push_back(c);
    return out;
}

// Only enabled canvases above count, so disabling the outer canvas turns a nested one into a root.
bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

// Does not stop at the first match: the last enabled canvas met on the way up, the outermost,
// wins.
Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
    return root;
}

// Callers test this result rather than the mode, so a camera canvas whose camera is missing or
// dead behaves as an overlay.
Camera* Canvas::drawCamera() const {
    if (renderMode_ != RenderMode::ScreenSpaceCamera) return nullptr;
    Camera* cam = worldCamera_.get();
    return cam && cam->alive() ? cam : nullptr;
}

// At least 1 in each direction, because UpdateCanvas divides by the height and FactorFor takes
// logarithms of the size.
Vector2 Canvas::screenSize() const {
    if (Camera* cam = drawCamera()) return {std::max(1.f, cam->pixelRect().width), std::max(1.f, cam->pixelRect().height)};
    return {float(std::max(1, Screen::width())), float(std::max(1, Screen::height()))};
}

float Canvas::scaleFactor() const {
    const auto* scaler = gameObject()->GetComponent<CanvasScaler>();
    float f = scaler && scaler->enabled() ? scaler->FactorFor(screenSize()) : 1.f;
    // UpdateCanvas divides by the factor, so zero, negative, infinite and NaN results become 1.
    return f > 0 && std::isfinite(f) ? f : 1.f;
}

// A root canvas is placed before its children are laid out, since their layout depends on its
// size. A nested canvas skips the placement and only runs the layout.
void Canvas::UpdateCanvas() {
    RectTransform* rt = RectTransform::ConvertInPlace(gameObject());
    if (!rt) return;
    if (isRootCanvas()) {
        const Vector2 screen = screenSize();
        const float f = scaleFactor();
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({0, 0});
        rt->setPivot({0.5f, 0.5f});
        // The size is in canvas units: 1920x1080 at factor 2 gives 960x540, and the scale set
        // below brings it back to full size.
        rt->setSizeDelta({screen.x / f, screen.y / f});
        Camera* cam = drawCamera();
        if (!cam) {
            // Overlay: world units are pixels. A root canvas under another
            // object still lands on the screen.
            Transform* parent = rt->parent();
            Vector3 world{screen.x * 0.5f, screen.y * 0.5f, 0};
            rt->setLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
            rt->setLocalRotation(parent ? Quaternion::Inverse(parent->rotation()) : Quaternion::identity());
            // The parent's scale is divided out so that it does not change the canvas's size on
            // screen; a zero axis counts as 1 to avoid dividing by zero.
            Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
            rt->setLocalScale({f / (ps.x ? ps.x : 1), f / (ps.y ? ps.y : 1), f / (ps.z ? ps.z : 1)});
        } else {
            Transform* ct = cam->transform();
            float d = planeDistance_;
            if (!cam->orthographic()) d = std::clamp(d, cam->nearClipPlane(), cam->farClipPlane());
            // The height the camera sees at distance d. A 60 degree field of view at d = 10 gives
            // 2 * 10 * tan(30°), about 11.55.
            float worldHeight = cam->orthographic() ? 2 * cam->orthographicSize()
                                                    : 2 * d * std::tan(cam->fieldOfView() * 0.5f * 3.14159265f / 180.f);
            // World units per canvas unit: the rect is screen.y / f high, and times unit that is
            // exactly worldHeight.
            float unit = worldHeight / screen.y * f;
            Vector3 world = ct->position() + ct->forward() * d;
            Transform* parent = rt->parent();
            rt->setLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
            rt->setLocalRotation(parent ? Quaternion::Inverse(parent->rotation()) * ct->rotation() : ct->rotation());
            Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
            rt->setLocalScale({unit / (ps.x ? ps.x : 1), unit / (ps.y ? ps.y : 1), unit / (ps.z ? ps.z : 1)});
        }
    }
    ApplyLayout(transform());
}

Vector2 Canvas::WorldToPixel(Vector3 world) const {
    if (Camera* cam = drawCamera()) {
        Vector3 s = cam->WorldToScreenPoint(world);
        Rect r = cam->pixelRect();
        // Pixels count from the corner of the camera's own rectangle: with r.x = 100, a screen x
        // of 150 becomes 50.
        return {s.x - r.x, s.y - r.y};
    }
    return {world.x, world.y};
}

bool Canvas::ScreenToLocal(const RectTransform& rect, Vector2 pixel, Vector2& local) const {
    Vector3 origin, dir;
    if (Camera* cam = drawCamera()) {
        Ray ray = cam->ScreenPointToRay({pixel.x, pixel.y, 0});
        origin = ray.origin;
        dir = ray.direction;
    } else {
        origin = {pixel.x, pixel.y, -1000};
        dir = {0, 0, 1};
    }
    // Intersect with the rect's plane (its local z = 0).
    Matrix4x4 toLocal = rect.worldToLocalMatrix();
    Vector3 o = toLocal.MultiplyPoint(origin);
    Vector3 dv = toLocal.MultiplyVector(dir);
    // A ray parallel to the plane never meets it; local is then left untouched. Otherwise o.z =
    // -1000 and dv.z = 1 give t = 1000.
    if (std::fabs(dv.z) < 1e-9f) return false;
    float t = -o.z / dv.z;
    local = {o.x + dv.x * t, o.y + dv.y * t};
    return true;
}

float CanvasScaler::FactorFor(Vector2 size) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    float lw = std::log2(size.x / referenceResolution.x);
    float lh = std::log2(size.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // Blending logarithms treats doubling and halving as equal and opposite. Ratios 2 and 0.5 with
    // m = 0.5 give 2^0 = 1, where a plain average would give 1.25.
    return std::pow(2.f, lw + (lh - lw) * m);
}

// Multiplies the enabled groups from t upwards: 0.5 inside 0.8 gives 0.4. A group that ignores its
// parents still applies its own alpha before the walk ends.
float CanvasGroup::AlphaAt(const Transform* t) {
    float a = 1;
    for (; t; t = t->parent()) {
        if (auto* g = t->gameObject()->GetComponent<CanvasGroup>(); g && g->enabled()) {
            a *= g->alpha();
            if (g->ignoreParentGroups) break;
        }
    }
    return a;
}

// One refusing group is enough. Its own flag is tested before ignoreParentGroups, so ignoring
// parents cannot override the group itself.
bool CanvasGroup::InteractableAt(const Transform* t) {
    for (; t; t = t->parent()) {
        if (auto* g = t->gameObject()->GetComponent<CanvasGroup>(); g && g->enabled()) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    }
    return true;
}

bool CanvasGroup::BlocksRaycastsAt(const Transform* t) {
    for (; t; t = t->parent()) {
        if (auto* g = t->gameObject()->GetComponent<CanvasGroup>(); g && g->enabled()) {
            if (!g->blocksRaycasts) return false;
            if (g->ignoreParentGroups) break;
        }
    }
    return true;
}

// Intersects the pixel boxes of the enabled masks on t and above it. The first mask sets clip and
// later ones shrink it; with no mask the result is false and clip keeps its old value. A rotated
// mask clips to its bounding box.
bool RectMask2D::ClipAt(const Transform* t, const Canvas& canvas, Rect& clip) {
    bool any = false;
    for (; t; t = t->parent()) {
        auto* m = t->gameObject()->GetComponent<RectMask2D>();
        if (!m || !m->enabled()) continue;
        auto* rt = dynamic_cast<const RectTransform*>(t);
        if (!rt) continue;
        Vector3 w[4];
        rt->GetWorldCorners(w);
        Vector2 p[4];
        for (int i = 0; i < 4; ++i) p[i] = canvas.WorldToPixel(w[i]);
        Rect r = PixelBounds(p);
        clip = any ? Intersect(clip, r) : r;
        any = true;
    }
    return any;
}

}  // namespace engine
