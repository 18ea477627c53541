/*
 * Builds controls from two kinds of rectangle: Node, fixed in size and measured from the parent's
 * top-left corner, and Fill, stretched over its parent. Backdrop and Caption put an image or a
 * text on these, and the Add functions combine them and hand the pieces to the button, toggle,
 * field or slider component. Child names such as "Label", "Checkmark" and "Placeholder" are part
 * of the result, since objects are looked up by name.
 */
#include "devtools/scenes/ui_kit.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage::devui {

namespace {

// Slightly transparent, so the stage still shows faintly behind buttons, toggles and slider
// tracks.
const engine::Color kControl{0.16f, 0.19f, 0.26f, 0.88f};
const engine::Color kField{0.95f, 0.95f, 0.93f, 1};
const engine::Color kInk{1, 1, 1, 1};
const engine::Color kFieldInk{0.08f, 0.08f, 0.1f, 1};

// Returns the image so the caller can pass it on as a target graphic or a toggle's check mark.
engine::Image* Backdrop(engine::RectTransform* r, engine::Color c) {
    auto* image = r->gameObject()->AddComponent<engine::Image>();
    image->setColor(c);
    return image;
}

// Stretches over the whole control, then gives up `inset` at the left and right: 10 in a 300 wide
// field leaves 280. The height stays the parent's.
engine::Text* Caption(engine::RectTransform* on, const std::string& name, const std::string& text, engine::Color ink,
                      engine::TextAnchor anchor, float inset) {
    auto* r = Fill(on, name);
    r->setSizeDelta({-2 * inset, 0});
    auto* label = r->gameObject()->AddComponent<engine::Text>();
    label->setText(text);
    label->setFontSize(26);
    label->setColor(ink);
    label->setAlignment(anchor);
    return label;
}

}  // namespace

// Makes no event system; the scene has to provide one, as BuildModelViewScene does through
// EnsureTestDispatcher.
engine::Canvas* AddCanvas(const std::string& name, int sortingOrder) {
    auto* go = engine::GameObject::Create(name);
    engine::RectTransform::ConvertInPlace(go);
    auto* canvas = go->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    canvas->setSortingOrder(sortingOrder);
    auto* scaler = go->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {kDesignWidth, kDesignHeight};
    // Weighs width and height equally when the screen's shape differs from the design size.
    scaler->matchWidthOrHeight = 0.5f;
    return canvas;
}

// Anchors and pivot all sit at the top-left, so the position is that of the rectangle's own
// top-left corner. UI y runs upwards, hence the negated y: {20, 140, 320, 80} is placed at (20,
// -140). Without a parent it stays a root object.
engine::RectTransform* Node(engine::Transform* parent, const std::string& name, engine::Rect at) {
    auto* go = engine::GameObject::Create(name);
    auto* r = engine::RectTransform::ConvertInPlace(go);
    if (parent) r->SetParent(parent, false);
    r->setAnchorMin({0, 1});
    r->setAnchorMax({0, 1});
    r->setPivot({0, 1});
    r->setSizeDelta({at.width, at.height});
    r->setAnchoredPosition({at.x, -at.y});
    return r;
}

// A zero size delta on stretched anchors means exactly the parent's size. Callers shrink it with a
// negative delta, which the centred pivot splits evenly between opposite sides.
engine::RectTransform* Fill(engine::Transform* parent, const std::string& name) {
    auto* go = engine::GameObject::Create(name);
    auto* r = engine::RectTransform::ConvertInPlace(go);
    if (parent) r->SetParent(parent, false);
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    r->setPivot({0.5f, 0.5f});
    r->setSizeDelta({0, 0});
    r->setAnchoredPosition({0, 0});
    return r;
}

engine::Text* AddText(engine::Transform* parent, const std::string& name, const std::string& text, engine::Rect at,
                      int fontSize) {
    auto* r = Node(parent, name, at);
    auto* label = r->gameObject()->AddComponent<engine::Text>();
    label->setText(text);
    label->setFontSize(fontSize);
    label->setColor(kInk);
    label->setAlignment(engine::TextAnchor::MiddleLeft);
    return label;
}

engine::Button* AddButton(engine::Transform* parent, const std::string& name, const std::string& label,
                          engine::Rect at) {
    auto* r = Node(parent, name, at);
    auto* button = r->gameObject()->AddComponent<engine::Button>();
    button->setTargetGraphic(Backdrop(r, kControl));
    Caption(r, "Text", label, kInk, engine::TextAnchor::MiddleCenter, 4);
    return button;
}

engine::Toggle* AddToggle(engine::Transform* parent, const std::string& name, const std::string& label,
                          engine::Rect at, bool on) {
    auto* r = Node(parent, name, at);
    auto* toggle = r->gameObject()->AddComponent<engine::Toggle>();
    toggle->setTargetGraphic(Backdrop(r, kControl));
    // Centred vertically: a toggle 80 high puts the 36 box at y 22.
    auto* box = Node(r, "Background", {8, (at.height - 36) / 2, 36, 36});
    Backdrop(box, kField);
    // The 6 offset centres a 24 mark in the 36 box.
    auto* mark = Node(box, "Checkmark", {6, 6, 24, 24});
    toggle->setGraphic(Backdrop(mark, {0.2f, 0.7f, 0.35f, 1}));
    auto* text = Caption(r, "Label", label, kInk, engine::TextAnchor::MiddleLeft, 0);
    // Replaces the caption's even margins to clear the box. Being 56 narrower and moved 24 right
    // leaves 28 + 24 = 52 on the left and 28 - 24 = 4 on the right; the box ends at 44, so the gap
    // is 8.
    text->rectTransform()->setSizeDelta({-56, 0});
    text->rectTransform()->setAnchoredPosition({24, 0});
    // Sets the starting state without running change listeners.
    toggle->SetIsOnWithoutNotify(on);
    return toggle;
}

engine::InputField* AddField(engine::Transform* parent, const std::string& name, const std::string& placeholder,
                             engine::Rect at) {
    auto* r = Node(parent, name, at);
    auto* field = r->gameObject()->AddComponent<engine::InputField>();
    field->setTargetGraphic(Backdrop(r, kField));
    // The hint and the typed text share the same inset and alignment, so the text begins where the
    // hint did.
    auto* hint = Caption(r, "Placeholder", placeholder, {0.45f, 0.45f, 0.5f, 1}, engine::TextAnchor::MiddleLeft, 10);
    field->setPlaceholder(hint);
    field->setTextComponent(Caption(r, "Text", "", kFieldInk, engine::TextAnchor::MiddleLeft, 10));
    return field;
}

engine::Slider* AddSlider(engine::Transform* parent, const std::string& name, engine::Rect at, float min, float max) {
    auto* r = Node(parent, name, at);
    Backdrop(r, kControl);
    auto* slider = r->gameObject()->AddComponent<engine::Slider>();
    auto* area = Fill(r, "Fill Area");
    area->setSizeDelta({-16, -16});
    auto* fill = Fill(area, "Fill");
    Backdrop(fill, {0.3f, 0.55f, 0.9f, 1});
    auto* handleArea = Fill(r, "Handle Slide Area");
    // Keeps half a handle free at each end so the handle stays within the track: at 300 by 40 this
    // area spans 20 to 280, and the handle's extra width of 40 makes it square when its horizontal
    // anchors meet.
    handleArea->setSizeDelta({-at.height, 0});
    auto* handle = Fill(handleArea, "Handle");
    handle->setSizeDelta({at.height, 0});
    slider->setTargetGraphic(Backdrop(handle, kField));
    slider->setFillRect(fill);
    slider->setHandleRect(handle);
    slider->setMinValue(min);
    slider->setMaxValue(max);
    return slider;
}

}  // namespace stage::devui
