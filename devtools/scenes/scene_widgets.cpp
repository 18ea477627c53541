/*
 * Builds canvases and controls from game objects whose transform is converted in place to a
 * RectTransform. Node is the base step: it pins a rectangle to a single anchor point, and the
 * builders then add images, texts and the control component. Rectangles that should follow their
 * parent start as a Node too and have their anchors stretched afterwards, which turns the size
 * already given into a difference from the parent's size. Click and change handlers are left to
 * the caller, who gets the finished component back.
 */
#include "devtools/scenes/scene_widgets.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage::devscene {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

RectTransform* BuildCanvas(const std::string& name, int sortingOrder) {
    if (!engine::EventSystem::current()) GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* go = GameObject::Create(name);
    RectTransform* rect = RectTransform::ConvertInPlace(go);
    auto* canvas = go->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    canvas->setSortingOrder(sortingOrder);
    auto* scaler = go->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    return rect;
}

// With both anchors on one point, the size delta is the plain width and height, and the position
// is an offset from that point. Parenting with false keeps the local values instead of preserving
// the world placement.
RectTransform* Node(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 position, Vector2 anchor) {
    GameObject* go = GameObject::Create(name);
    RectTransform* r = RectTransform::ConvertInPlace(go);
    r->SetParent(parent, false);
    r->setAnchorMin(anchor);
    r->setAnchorMax(anchor);
    r->setSizeDelta(size);
    r->setAnchoredPosition(position);
    return r;
}

RectTransform* Fill(engine::Transform* parent, const std::string& name, float inset, engine::Color color) {
    // Once the anchors are stretched below, the negative size becomes the margin: inset 20 gives
    // -40, so a 1080 wide parent leaves 1040, 20 free on each side.
    RectTransform* r = Node(parent, name, {-2 * inset, -2 * inset}, {0, 0});
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    r->gameObject()->AddComponent<engine::Image>()->setColor(color);
    return r;
}

engine::Text* Label(engine::Transform* parent, const std::string& text, int fontSize, engine::TextAnchor alignment) {
    RectTransform* r = Node(parent, "Text", {0, 0}, {0, 0});
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    auto* t = r->gameObject()->AddComponent<engine::Text>();
    t->setText(text);
    t->setFontSize(fontSize);
    t->setAlignment(alignment);
    // Keeps the text out of pointer hits, so the control's own image behind it receives them.
    t->raycastTarget = false;
    return t;
}

engine::Button* MakeButton(engine::Transform* parent, const std::string& name, const std::string& caption, Vector2 size,
                           Vector2 position) {
    RectTransform* r = Node(parent, name, size, position);
    auto* image = r->gameObject()->AddComponent<engine::Image>();
    image->setColor({0.22f, 0.42f, 0.7f, 1});
    auto* b = r->gameObject()->AddComponent<engine::Button>();
    b->setTargetGraphic(image);
    Label(r, caption, 40);
    return b;
}

engine::Toggle* MakeToggle(engine::Transform* parent, const std::string& name, const std::string& caption, Vector2 size,
                           Vector2 position, bool on, engine::ToggleGroup* group) {
    RectTransform* r = Node(parent, name, size, position);
    auto* back = r->gameObject()->AddComponent<engine::Image>();
    back->setColor({0.18f, 0.2f, 0.24f, 1});
    // The box on the left, its check mark shown while on.
    const float box = size.y * 0.6f;
    // Anchored to the middle of the left edge. For a height of 80 the box is 48 and its centre
    // lies 40 in, leaving 16 free to its left.
    RectTransform* frame = Node(r, "Background", {box, box}, {size.y * 0.5f, 0}, {0, 0.5f});
    frame->gameObject()->AddComponent<engine::Image>()->setColor({0.9f, 0.9f, 0.9f, 1});
    RectTransform* mark = Node(frame, "Checkmark", {box * 0.6f, box * 0.6f}, {0, 0});
    auto* check = mark->gameObject()->AddComponent<engine::Image>();
    check->setColor({0.15f, 0.6f, 0.3f, 1});
    check->raycastTarget = false;
    // Leaves a square of the control's height for the box: at 320 by 80 the label is 240 wide and
    // moved 40 right, so it spans 80 to 320.
    RectTransform* labelRect = Node(r, "Label", {size.x - size.y, size.y}, {size.y * 0.5f, 0});
    auto* label = labelRect->gameObject()->AddComponent<engine::Text>();
    label->setText(caption);
    label->setFontSize(static_cast<int>(size.y * 0.5f));
    label->setAlignment(engine::TextAnchor::MiddleLeft);
    label->raycastTarget = false;
    auto* t = r->gameObject()->AddComponent<engine::Toggle>();
    t->setTargetGraphic(back);
    t->setGraphic(check);
    // The starting state is set without running change listeners, after the check mark is assigned
    // and before any group is joined.
    t->SetIsOnWithoutNotify(on);
    if (group) t->setGroup(group);
    return t;
}

engine::InputField* MakeField(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 position) {
    RectTransform* r = Node(parent, name, size, position);
    auto* image = r->gameObject()->AddComponent<engine::Image>();
    image->setColor({0.95f, 0.95f, 0.95f, 1});
    // The width of -24 only makes sense with the stretched anchors set next: the text is then 12
    // short of the field at either end.
    RectTransform* textRect = Node(r, "Text", {-24, 0}, {0, 0});
    textRect->setAnchorMin({0, 0});
    textRect->setAnchorMax({1, 1});
    auto* text = textRect->gameObject()->AddComponent<engine::Text>();
    text->setFontSize(static_cast<int>(size.y * 0.45f));
    text->setAlignment(engine::TextAnchor::MiddleLeft);
    text->setColor({0.1f, 0.1f, 0.1f, 1});
    // Typed markup must show as the characters entered, not as formatting.
    text->setSupportRichText(false);
    text->raycastTarget = false;
    auto* f = r->gameObject()->AddComponent<engine::InputField>();
    f->setTargetGraphic(image);
    f->setTextComponent(text);
    return f;
}

}  // namespace stage::devscene
