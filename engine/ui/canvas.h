#pragma once
// Canvas, CanvasScaler, CanvasGroup and RectMask2D: the roots and modifiers
// of the UI tree.
//
// A root canvas (a Canvas with no Canvas above it) owns the rect transform
// of its object: every frame, before drawing and before raycasts, it sizes
// that rectangle to its screen (the screen, or its camera's target) divided
// by the scale factor, and places it:
// - ScreenSpaceOverlay: world units are screen pixels (origin lower left);
//   overlay canvases draw after every camera, in ascending sort order.
// - ScreenSpaceCamera: the canvas faces its camera `planeDistance` metres in
//   front of it, scaled so that it fills the camera's view; it is drawn
//   inside that camera's Render (so a camera rendered into a texture
//   carries it), in ascending sort order among the camera's canvases.
//   Without a world camera it behaves as an overlay.
// A Canvas below another canvas is part of that canvas's drawing.
// CanvasScaler on the canvas object picks the scale factor: constant
// (`scaleFactor`) or from a reference resolution, matching width (0) or
// height (1) or a log-space blend between them.
// Graphics draw in hierarchy order (depth first), later ones on top.
// Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/gfx/camera.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Camera;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

class Canvas final : public Behaviour {
    ENGINE_COMPONENT(Canvas)

public:
    Canvas();
    Canvas(const Canvas& other);
    ~Canvas() override;
    void RemapReferences(const CloneMap& map) override { map.Remap(worldCamera_); }

    RenderMode renderMode() const noexcept { return renderMode_; }
    void setRenderMode(RenderMode m) noexcept { renderMode_ = m; }
    Camera* worldCamera() const noexcept { return worldCamera_.get(); }
    void setWorldCamera(Camera* c) noexcept { worldCamera_ = c; }
    int sortingOrder() const noexcept { return sortingOrder_; }
    void setSortingOrder(int order) noexcept { sortingOrder_ = order; }
    float planeDistance() const noexcept { return planeDistance_; }
    void setPlaneDistance(float d) noexcept { planeDistance_ = d; }

    // A canvas with no canvas above it.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The camera it draws with: null for an overlay (or a camera canvas
    // with no live camera).
    Camera* drawCamera() const;
    // Pixel size of the canvas's screen: the camera's viewport or the screen.
    Vector2 screenSize() const;
    // Current scale factor (canvas units to pixels).
    float scaleFactor() const;

    // Sizes and places the root rectangle, then applies layout groups and
    // fitters below it. Root canvases only; runs before drawing and raycasts.
    void UpdateCanvas();
    // World point of this canvas's tree to pixels of its screen (origin lower left).
    Vector2 WorldToPixel(Vector3 world) const;
    // Screen point (pixels of the screen, or of the camera's target) to a
    // point in `rect`'s local plane; false when the ray misses the plane.
    bool ScreenToLocal(const RectTransform& rect, Vector2 screen, Vector2& local) const;

    // Live root canvases, in creation order.
    static std::vector<Canvas*> RootCanvases();
    static const std::vector<Canvas*>& All() noexcept;

private:
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera_;
    int sortingOrder_ = 0;
    float planeDistance_ = 100;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class CanvasScaler final : public Behaviour {
    ENGINE_COMPONENT(CanvasScaler)

public:
    CanvasScaler() = default;
    CanvasScaler(const CanvasScaler&) = default;

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;

    // The factor for a screen of `size` pixels.
    float FactorFor(Vector2 size) const;
};

// Fades and gates everything below it: alpha multiplies down the tree;
// `interactable` false turns off selectables below; `blocksRaycasts` false
// lets pointers through everything below.
class CanvasGroup final : public Behaviour {
    ENGINE_COMPONENT(CanvasGroup)

public:
    CanvasGroup() = default;
    CanvasGroup(const CanvasGroup&) = default;

    float alpha() const noexcept { return alpha_; }
    void setAlpha(float a) noexcept { alpha_ = a < 0 ? 0 : a > 1 ? 1 : a; }
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Product of the alphas of the enabled groups on `t` and above it.
    static float AlphaAt(const Transform* t);
    static bool InteractableAt(const Transform* t);
    static bool BlocksRaycastsAt(const Transform* t);

private:
    float alpha_ = 1;
};

// A rectangular viewport mask: what is below it draws and takes pointers
// only inside its rectangle (screen-aligned bounds of its corners).
class RectMask2D final : public Behaviour {
    ENGINE_COMPONENT(RectMask2D)

public:
    RectMask2D() = default;
    RectMask2D(const RectMask2D&) = default;

    // The pixel rectangle masks above `t` leave open (`t`'s own masks
    // included); false when no enabled mask is above.
    static bool ClipAt(const Transform* t, const Canvas& canvas, Rect& clip);
};

// Pixel bounds of four points.
Rect PixelBounds(const Vector2 points[4]);
Rect Intersect(const Rect& a, const Rect& b);

}  // namespace engine
