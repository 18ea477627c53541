/*
 * Builds the geometry of sprites, images and raw textures, and tests pixels against a graphic's
 * rectangle. Graphic::mesh() is the way in: it keeps the built mesh and calls the concrete type's
 * PopulateMesh only when something has changed. Image's version fits the aspect ratio, then emits
 * a nine-cell grid, a radial fan or one quad; RawImage's emits one quad. Raycast works from the
 * rectangle's corners and not from the mesh, so a partly filled image takes pointers over its
 * whole rectangle.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// ---- Sprite ------------------------------------------------------------------

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border) {
    auto s = std::make_shared<Sprite>();
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    // Zero, negative and NaN values all fail the comparison and become 100.
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    s->border_ = border;
    return s;
}

Rect Sprite::uv() const {
    // A missing or empty texture gives the full range and avoids a division by zero. Otherwise
    // pixels become fractions: rect (32, 0, 16, 16) in a 64 by 32 texture gives (0.5, 0, 0.25,
    // 0.5).
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {0, 0, 1, 1};
    float w = float(texture_->width()), h = float(texture_->height());
    return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
    // Linear search that skips null entries; of two sprites with the same name the first wins.
    for (auto& s : sprites)
        if (s && s->name() == name) return s;
    return nullptr;
}

// ---- mesh --------------------------------------------------------------------

void UIMesh::AddQuad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color c) {
    // Corners run lower left, upper left, upper right, lower right, with matching texture corners.
    vertices.push_back({{min.x, min.y}, {uvMin.x, uvMin.y}, c});
    vertices.push_back({{min.x, max.y}, {uvMin.x, uvMax.y}, c});
    vertices.push_back({{max.x, max.y}, {uvMax.x, uvMax.y}, c});
    vertices.push_back({{max.x, min.y}, {uvMax.x, uvMin.y}, c});
}

// ---- Graphic -----------------------------------------------------------------

RectTransform* Graphic::rectTransform() const { return RectTransform::ConvertInPlace(gameObject()); }

Canvas* Graphic::canvas() const {
    // Disabled canvases are passed over; the nearest enabled one leads to the root.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return c->rootCanvas();
    return nullptr;
}

void Graphic::OnEnable() { SetVerticesDirty(); }

const UIMesh& Graphic::mesh() {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    // Comparing with builtFor_ catches a resize that nobody reported through SetVerticesDirty. The
    // mesh is cleared first because PopulateMesh appends to it.
    if (dirty_ || !(r == builtFor_) || MeshStale()) {
        mesh_.Clear();
        PopulateMesh(mesh_, r);
        builtFor_ = r;
        dirty_ = false;
    }
    return mesh_;
}

namespace {
bool PointInQuad(const Vector2 q[4], Vector2 p) {
    // Same side of every edge (either winding).
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        Vector2 a = q[i], b = q[(i + 1) % 4];
        // The sign tells on which side of the edge the point lies. For the square (0,0), (0,10),
        // (10,10), (10,0), point (5,5) gives -50 on every edge; point (15,5) gives -150, -50, then
        // +50, and is rejected.
        float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        // A point on an edge's line decides nothing for that edge, so points on the border count
        // as inside.
        if (s == 0) continue;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}
}  // namespace

bool Graphic::Raycast(Vector2 pixel, const Canvas& canvas) const {
    RectTransform* rt = rectTransform();
    if (!rt) return false;
    Vector3 w[4];
    rt->GetWorldCorners(w);
    Vector2 p[4];
    // Corners are projected one by one, so a rotated rectangle is tested as the shape it has on
    // screen.
    for (int i = 0; i < 4; ++i) p[i] = canvas.WorldToPixel(w[i]);
    Rect b = PixelBounds(p);
    // A quad collapsed to one point has only zero cross products and would accept any pixel, so
    // empty bounds are refused first.
    if (b.width <= 0 || b.height <= 0) return false;
    if (!PointInQuad(p, pixel)) return false;
    Rect clip;
    // ClipAt returns false when no mask applies, and then `clip` is not consulted.
    if (RectMask2D::ClipAt(rt, canvas, clip) && !clip.Contains(pixel)) return false;
    return true;
}

// ---- Image -------------------------------------------------------------------

Texture* Image::mainTexture() const { return sprite_ && sprite_->texture() ? sprite_->texture().get() : nullptr; }

void Image::setFillAmount(float f) noexcept {
    // std::clamp would let NaN through. Infinity also becomes 0 here, while a finite 1.5 is
    // clamped to 1.
    if (!std::isfinite(f)) f = 0;
    fillAmount_ = std::clamp(f, 0.f, 1.f);
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !sprite_) return;
    // With both anchors at one point the parent's size no longer contributes, so the size delta is
    // the size itself: one unit per sprite pixel, without regard to pixelsPerUnit_.
    rt->setAnchorMax(rt->anchorMin());
    rt->setSizeDelta({sprite_->rect().width, sprite_->rect().height});
}

namespace {

// Cuts the rectangle at four positions on each axis, giving nine cells. Corner cells keep the
// border size, edge cells stretch along one axis and the middle one along both.
void Sliced(UIMesh& out, const Rect& r, const Sprite& s, Color c) {
    const Rect uv = s.uv();
    const Vector4 b = s.border();  // left, bottom, right, top (pixels)
    const float tw = s.texture() ? float(s.texture()->width()) : 1.f;
    const float th = s.texture() ? float(s.texture()->height()) : 1.f;
    // Borders shrink together when the rect is smaller than they are.
    float sx = b.x + b.z > r.width && b.x + b.z > 0 ? r.width / (b.x + b.z) : 1.f;
    float sy = b.y + b.w > r.height && b.y + b.w > 0 ? r.height / (b.y + b.w) : 1.f;
    // With left and right borders of 20 in a rect 30 wide, sx is 0.75 and the cuts fall at 0, 15,
    // 15 and 30, leaving an empty middle column.
    float xs[4] = {r.x, r.x + b.x * sx, r.xMax() - b.z * sx, r.xMax()};
    float ys[4] = {r.y, r.y + b.y * sy, r.yMax() - b.w * sy, r.yMax()};
    // Texture cuts use the unshrunk borders, so a shrunk border still shows its whole part of the
    // texture.
    float us[4] = {uv.x, uv.x + b.x / tw, uv.xMax() - b.z / tw, uv.xMax()};
    float vs[4] = {uv.y, uv.y + b.y / th, uv.yMax() - b.w / th, uv.yMax()};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
            out.AddQuad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, c);
        }
}

// The part of the quad (pos, uv) swept by `amount` of a full turn around
// its centre, starting at `origin` (0 bottom, 1 right, 2 top, 3 left).
void Radial(UIMesh& out, const Rect& r, const Rect& uv, float amount, int origin, bool clockwise, Color c) {
    if (amount <= 0) return;
    const float pi = 3.14159265f;
    // An origin outside 0 to 3 is clamped to the nearest valid entry, which keeps the array index
    // in range.
    const float start = std::array<float, 4>{-pi / 2, 0, pi / 2, pi}[std::clamp(origin, 0, 3)];
    // A full turn has 32 segments, so an amount of 0.25 gives 8 of 11.25 degrees each; tiny
    // amounts still get one.
    const int segments = std::max(1, int(std::ceil(amount * 32)));
    const Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};
    auto at = [&](float angle) {
        // The point on the rect's edge in that direction.
        float dx = std::cos(angle), dy = std::sin(angle);
        // kx and ky are the distances along the ray to the vertical and horizontal sides; the
        // smaller is met first. In a 100 by 60 rect at 45 degrees they are about 70.7 and 42.4,
        // giving an offset of (30, 30) on the top edge. The huge fallback avoids dividing by
        // almost zero.
        float kx = std::fabs(dx) > 1e-6f ? (r.width / 2) / std::fabs(dx) : 1e30f;
        float ky = std::fabs(dy) > 1e-6f ? (r.height / 2) / std::fabs(dy) : 1e30f;
        float k = std::min(kx, ky);
        return Vector2{centre.x + dx * k, centre.y + dy * k};
    };
    auto uvOf = [&](Vector2 p) {
        float fx = r.width > 0 ? (p.x - r.x) / r.width : 0, fy = r.height > 0 ? (p.y - r.y) / r.height : 0;
        return Vector2{uv.x + fx * uv.width, uv.y + fy * uv.height};
    };
    const float dir = clockwise ? -1.f : 1.f;
    // Each segment is a degenerate quad: centre, a, b, b (a triangle).
    for (int i = 0; i < segments; ++i) {
        // Each segment's end angle uses the same formula as the next one's start, so neighbours
        // share an edge without a gap.
        float a0 = start + dir * 2 * pi * amount * float(i) / segments;
        float a1 = start + dir * 2 * pi * amount * float(i + 1) / segments;
        Vector2 p0 = at(a0), p1 = at(a1);
        UIVertex v[4] = {{centre, uvOf(centre), c}, {p0, uvOf(p0), c}, {p1, uvOf(p1), c}, {p1, uvOf(p1), c}};
        out.AddQuad(v);
    }
}

}  // namespace

void Image::PopulateMesh(UIMesh& out, const Rect& rect) {
    Rect r = rect;
    Rect uv = sprite_ ? sprite_->uv() : Rect{0, 0, 1, 1};
    if (preserveAspect_ && sprite_ && sprite_->rect().height > 0 && r.height > 0 &&
        (type_ == ImageType::Simple || type_ == ImageType::Filled)) {
        // Shrinks the longer direction and centres the result. A 2:1 sprite in a 100 by 100 rect
        // has want 2 and have 1, so the height becomes 50 and y moves up by 25.
        float want = sprite_->rect().width / sprite_->rect().height;
        float have = r.width / r.height;
        if (have > want) {
            float w = r.height * want;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        } else {
            float h = r.width / want;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        }
    }
    const Color c = color_;
    switch (type_) {
        case ImageType::Sliced:
        case ImageType::Tiled:
            if (sprite_) {
                Sliced(out, r, *sprite_, c);
                return;
            }
            // Without a sprite there are no borders to cut, so the plain quad at the end is drawn.
            break;
        case ImageType::Filled: {
            float f = fillAmount_;
            if (f <= 0) return;
            if (fillMethod_ == FillMethod::Radial360) {
                // A full circle covers the whole rectangle, so the plain quad replaces the fan.
                if (f >= 1) break;
                Radial(out, r, uv, f, fillOrigin_, fillClockwise_, c);
                return;
            }
            // Position and texture are cut by the same fraction, so the image is revealed and not
            // squeezed. At 0.25 of a rect 200 wide with origin 1, x covers 150 to 200 and the
            // texture its last quarter. Any origin other than 1 fills from the left or bottom.
            Rect pr = r, pu = uv;
            if (fillMethod_ == FillMethod::Horizontal) {
                pr.width *= f;
                pu.width *= f;
                if (fillOrigin_ == 1) {
                    pr.x = r.xMax() - pr.width;
                    pu.x = uv.xMax() - pu.width;
                }
            } else {
                pr.height *= f;
                pu.height *= f;
                if (fillOrigin_ == 1) {
                    pr.y = r.yMax() - pr.height;
                    pu.y = uv.yMax() - pu.height;
                }
            }
            out.AddQuad({pr.x, pr.y}, {pr.xMax(), pr.yMax()}, {pu.x, pu.y}, {pu.xMax(), pu.yMax()}, c);
            return;
        }
        case ImageType::Simple: break;
    }
    out.AddQuad({r.x, r.y}, {r.xMax(), r.yMax()}, {uv.x, uv.y}, {uv.xMax(), uv.yMax()}, c);
}

// ---- RawImage ----------------------------------------------------------------

Texture* RawImage::mainTexture() const { return texture_ && texture_->alive() ? texture_.get() : nullptr; }

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !texture_) return;
    rt->setAnchorMax(rt->anchorMin());
    // Sized to the part of the texture shown: a uvRect_ width of 0.5 on a texture 256 wide gives
    // 128 units.
    rt->setSizeDelta({texture_->width() * uvRect_.width, texture_->height() * uvRect_.height});
}

void RawImage::PopulateMesh(UIMesh& out, const Rect& r) {
    out.AddQuad({r.x, r.y}, {r.xMax(), r.yMax()}, {uvRect_.x, uvRect_.y}, {uvRect_.xMax(), uvRect_.yMax()}, color_);
}

}  // namespace engine
