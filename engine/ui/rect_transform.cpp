#include "engine/ui/rect_transform.h"

#include <memory>

#include "engine/core/game_object.h"

namespace engine {

// The Transform copy takes the name and the local values, never the links.
RectTransform::RectTransform(const Transform& plain) : Transform(plain) {}

Vector2 RectTransform::AnchorReference() const {
    const auto* parentRect = dynamic_cast<const RectTransform*>(parent());
    if (!parentRect) return {};
    const Rect r = parentRect->rect();
    // The point between the anchors where the pivot sits for a zero offset.
    const float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
    const float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
    return {r.x + r.width * ax, r.y + r.height * ay};
}

Vector2 RectTransform::anchoredPosition() const {
    const Vector2 ref = AnchorReference();
    const Vector3 p = localPosition();
    return {p.x - ref.x, p.y - ref.y};
}

void RectTransform::setAnchoredPosition(Vector2 a) {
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
    const Vector3 p = localPosition();
    setLocalPosition({p.x, p.y, a.z});
}

Rect RectTransform::rect() const {
    float width = sizeDelta_.x;
    float height = sizeDelta_.y;
    if (const auto* parentRect = dynamic_cast<const RectTransform*>(parent())) {
        const Rect pr = parentRect->rect();
        width += pr.width * (anchorMax_.x - anchorMin_.x);
        height += pr.height * (anchorMax_.y - anchorMin_.y);
    }
    return {-pivot_.x * width, -pivot_.y * height, width, height};
}

bool RectTransform::IsRect(const Transform* t) noexcept { return dynamic_cast<const RectTransform*>(t) != nullptr; }

RectTransform* RectTransform::ConvertInPlace(GameObject* go) {
    if (!go) return nullptr;
    if (auto* r = dynamic_cast<RectTransform*>(go->transform())) return r;
    auto replacement = std::make_unique<RectTransform>(*go->transform());
    return static_cast<RectTransform*>(go->ReplaceTransform(std::move(replacement)));
}

}  // namespace engine
