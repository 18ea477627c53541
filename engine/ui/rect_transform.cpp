/*
 * Derives a rectangle from the parent's rectangle, anchors, pivot and sizeDelta, and keeps the
 * local position in step with the anchor reference point. Sizes are not cached: rect() climbs
 * through the rect transform parents on each call. Only the last reference point is remembered,
 * and Sync moves the local position by however far that point has travelled since. Code that reads
 * or writes a position therefore syncs first.
 */
#include "engine/ui/rect_transform.h"

#include <memory>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

// The Transform copy takes the name and the local values, never the links.
RectTransform::RectTransform(const Transform& plain) : Transform(plain) {}

Vector2 RectTransform::AnchorReference() const {
    const auto* parentRect = dynamic_cast<const RectTransform*>(parent());
    // With a zero reference the anchored position equals the local one.
    if (!parentRect) return {};
    const Rect r = parentRect->rect();
    // The point between the anchors where the pivot sits for a zero offset.
    const float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
    const float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
    // r.x already counts from the parent's pivot: a parent 200 wide with a centred pivot has r.x
    // -100, so anchors at 1 give 100.
    return {r.x + r.width * ax, r.y + r.height * ay};
}

void RectTransform::Sync() const {
    const Vector2 ref = AnchorReference();
    // The first call only records the reference and trusts the local position as it is. Later, a
    // reference moving from 100 to 150 takes a local x of 130 to 180, leaving the anchored x at
    // 30.
    if (synced_ && (ref.x != lastReference_.x || ref.y != lastReference_.y)) {
        const Vector3 p = localPosition();
        const_cast<RectTransform*>(this)->setLocalPosition(
            {p.x + ref.x - lastReference_.x, p.y + ref.y - lastReference_.y, p.z});
    }
    lastReference_ = ref;
    synced_ = true;
}

void RectTransform::SyncChain() const {
    std::vector<const RectTransform*> chain;
    for (const Transform* t = this; t; t = t->parent())
        if (const auto* r = dynamic_cast<const RectTransform*>(t)) chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Sync();
}

Vector2 RectTransform::anchoredPosition() const {
    Sync();
    const Vector2 ref = AnchorReference();
    const Vector3 p = localPosition();
    return {p.x - ref.x, p.y - ref.y};
}

void RectTransform::setAnchoredPosition(Vector2 a) {
    // Brings the stored reference up to date first; otherwise the next Sync would shift the
    // position written below.
    Sync();
    const Vector2 ref = AnchorReference();
    const Vector3 p = localPosition();
    setLocalPosition({a.x + ref.x, a.y + ref.y, p.z});
}

Vector3 RectTransform::anchoredPosition3D() const {
    const Vector2 a = anchoredPosition();
    return {a.x, a.y, localPosition().z};
}

void RectTransform::setAnchoredPosition3D(Vector3 a) {
    setAnchoredPosition({a.x, a.y});
    // Read again after the call above, so that only z changes.
    const Vector3 p = localPosition();
    setLocalPosition({p.x, p.y, a.z});
}

Rect RectTransform::rect() const {
    float width = sizeDelta_.x;
    float height = sizeDelta_.y;
    if (const auto* parentRect = dynamic_cast<const RectTransform*>(parent())) {
        const Rect pr = parentRect->rect();
        // Spread anchors make sizeDelta a difference: parent width 200, anchors 0 to 1 and
        // sizeDelta -20 give 180.
        width += pr.width * (anchorMax_.x - anchorMin_.x);
        height += pr.height * (anchorMax_.y - anchorMin_.y);
    }
    return {-pivot_.x * width, -pivot_.y * height, width, height};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    const int a = axis == 0 ? 0 : 1;
    float parentSize = 0;
    if (const auto* parentRect = dynamic_cast<const RectTransform*>(parent()))
        parentSize = a == 0 ? parentRect->rect().width : parentRect->rect().height;
    // Solves the size formula of rect() for sizeDelta: size 150 under a parent of 200 with span
    // 0.5 stores 50.
    const float anchorSpan = a == 0 ? anchorMax_.x - anchorMin_.x : anchorMax_.y - anchorMin_.y;
    const Vector2 position = anchoredPosition();
    (a == 0 ? sizeDelta_.x : sizeDelta_.y) = size - parentSize * anchorSpan;
    setAnchoredPosition(position);
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    const Rect r = rect();
    corners[0] = {r.x, r.y, 0};
    corners[1] = {r.x, r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.y, 0};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    // The world matrix depends on the local position of every ancestor, so syncing this node alone
    // would not be enough.
    SyncChain();
    GetLocalCorners(corners);
    const Matrix4x4 m = localToWorldMatrix();
    for (int i = 0; i < 4; ++i) corners[i] = m.MultiplyPoint(corners[i]);
}

bool RectTransform::IsRect(const Transform* t) noexcept { return dynamic_cast<const RectTransform*>(t) != nullptr; }

RectTransform* RectTransform::ConvertInPlace(GameObject* go) {
    if (!go) return nullptr;
    if (auto* r = dynamic_cast<RectTransform*>(go->transform())) return r;
    // The new object starts with default anchors and size and unsynced, so its first Sync leaves
    // the copied position alone.
    auto replacement = std::make_unique<RectTransform>(*go->transform());
    return static_cast<RectTransform*>(go->ReplaceTransform(std::move(replacement)));
}

}  // namespace engine
