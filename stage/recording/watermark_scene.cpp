/*
 * Builds the watermark's object tree in code: a disabled camera, its canvas, and a panel holding
 * two labels and an emblem whose pixels are computed rather than loaded. The panel's children hang
 * on its lower right corner at fixed offsets, so resizing the panel moves them along without
 * scaling them. The labels get their style here but no text, and the panel and the emblem start
 * switched off.
 */
#include "stage/recording/watermark_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace stage {

namespace {

constexpr int kEmblemSize = 48;
constexpr float kMargin = 16;

// Both anchors get the same point, so the size delta is the node's real size and the position is
// the distance from that anchor to the pivot. The transform is converted before it is parented,
// and the converted one is returned.
engine::RectTransform* UINode(const char* name, engine::Transform* parent, engine::Vector2 anchor,
                              engine::Vector2 pivot, engine::Vector2 position, engine::Vector2 size) {
    engine::GameObject* go = engine::GameObject::Create(name);
    engine::RectTransform* rect = engine::RectTransform::ConvertInPlace(go);
    rect->SetParent(parent, false);
    rect->setAnchorMin(anchor);
    rect->setAnchorMax(anchor);
    rect->setPivot(pivot);
    rect->setSizeDelta(size);
    rect->setAnchoredPosition(position);
    return rect;
}

// A white ring around a "play" triangle, soft at the edges.
std::shared_ptr<engine::Sprite> Emblem() {
    auto texture = std::make_shared<engine::Texture2D>(kEmblemSize, kEmblemSize, engine::TextureFormat::RGBA32, false);
    texture->setName("WaterMarkEmblem");
    std::vector<engine::Color32> pixels(kEmblemSize * kEmblemSize);
    // For 48 pixels the centre falls between two pixels at 23.5, the outer radius is 23 and the
    // inner one 19.
    const float c = (kEmblemSize - 1) / 2.f, outer = kEmblemSize / 2.f - 1, inner = outer - 4;
    for (int y = 0; y < kEmblemSize; ++y)
        for (int x = 0; x < kEmblemSize; ++x) {
            const float dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
            // The distance to the nearer edge of the ring plus a half serves as coverage: r = 21
            // clamps to 1, r = 23 gives 0.5, and from 23.5 outwards it is 0.
            float a = std::clamp(std::min(outer - r, r - inner) + 0.5f, 0.f, 1.f);
            // The triangle points right: |dy| shrinks as x grows.
            const float tx = dx + 4, half = (12 - tx) * 0.6f;
            // The half height falls from 12 at the left edge (tx = -8) to 0 at the tip (tx = 12).
            // Taking the larger alpha keeps whatever the ring has already put into the pixel.
            if (tx > -8 && tx < 12 && std::abs(dy) < half) a = std::max(a, std::clamp(half - std::abs(dy), 0.f, 1.f));
            // Full coverage ends at alpha 230 of 255, so the emblem stays slightly see-through.
            pixels[static_cast<std::size_t>(y) * kEmblemSize + x] =
                engine::Color32(255, 255, 255, static_cast<std::uint8_t>(std::lround(a * 230)));
        }
    texture->SetPixels32(pixels);  // uploaded when first drawn
    return engine::Sprite::Create(texture, {0, 0, float(kEmblemSize), float(kEmblemSize)});
}

engine::Text* Label(engine::RectTransform* rect, int fontSize, engine::TextAnchor alignment) {
    auto* text = rect->gameObject()->AddComponent<engine::Text>();
    text->setFontSize(fontSize);
    text->setAlignment(alignment);
    text->setHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    text->setVerticalOverflow(engine::VerticalWrapMode::Overflow);
    text->setSupportRichText(false);  // a user's name is shown as typed
    text->setColor({1, 1, 1, 0.9f});
    text->raycastTarget = false;
    return text;
}

}  // namespace

engine::GameObject* BuildWaterMarkCamera() {
    engine::GameObject* go = engine::GameObject::Create("WaterMarkCamera");
    auto* camera = go->AddComponent<engine::Camera>();
    camera->setOrthographic(true);
    camera->setClearFlags(engine::CameraClearFlags::Depth);
    camera->setCullingMask(0);
    camera->setDepth(100);
    camera->setEnabled(false);

    engine::GameObject* canvasObject = engine::GameObject::Create("WaterMarkCanvas");
    engine::RectTransform::ConvertInPlace(canvasObject)->SetParent(go->transform(), false);
    auto* canvas = canvasObject->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->setWorldCamera(camera);
    canvas->setPlaneDistance(1);

    // Top left corner of the canvas; InitWaterMark gives it its size.
    engine::RectTransform* panel = UINode("WaterMarkPanel", canvasObject->transform(), {0, 1}, {0.5f, 0.5f}, {0, 0},
                                          {100, 100});
    panel->gameObject()->SetActive(false);

    engine::RectTransform* text = UINode("WaterMarkText", panel, {1, 0}, {1, 0}, {-kMargin, kMargin}, {480, 36});
    Label(text, 28, engine::TextAnchor::LowerRight);

    // The name below fills heights 16 to 52 above the panel's bottom edge; the emblem starts at
    // 56, which leaves 4 units between them.
    engine::RectTransform* image = UINode("WaterMarkImage", panel, {1, 0}, {1, 0}, {-kMargin, kMargin + 40},
                                          {float(kEmblemSize), float(kEmblemSize)});
    auto* emblem = image->gameObject()->AddComponent<engine::Image>();
    emblem->setSprite(Emblem());
    emblem->raycastTarget = false;
    image->gameObject()->SetActive(false);

    // The title's right edge lies 16 + 48 + 8 = 72 units from the panel's right edge, 8 units left
    // of the emblem. It shares the emblem's height, so the middle alignment centres the two on one
    // line.
    engine::RectTransform* title = UINode("WaterMarkTittle", panel, {1, 0}, {1, 0},
                                          {-(kMargin + kEmblemSize + 8), kMargin + 40}, {320, float(kEmblemSize)});
    Label(title, 34, engine::TextAnchor::MiddleRight);
    return go;
}

}  // namespace stage
