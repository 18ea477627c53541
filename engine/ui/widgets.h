#pragma once
// The UI's controls. Every handler is virtual, so a control subclass (a
// slider that reports drags, an input field that reacts to presses) keeps
// the control's behaviour by calling the base method.
//
// Selectable: `interactable` (and every canvas group above) gates input; its
// target graphic is tinted normal / pressed / disabled. Button raises
// onClick on a click. Toggle flips on a click; a toggle group keeps one on.
// Slider and Scrollbar map the pointer along their rect to a value; setting
// `value` clamps it (rounds it with whole numbers) and raises
// onValueChanged when it changed. ScrollRect moves its content by drags,
// clamped to the viewport, and reports the normalised position (0..1; x 0 =
// content's left edge at the view's left, y 0 = content's bottom at the
// view's bottom). InputField edits text typed or injected while it is
// selected; it ends editing (onEndEdit) on Return or when deselected.
// Dropdown shows its options as a list of buttons under its canvas.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

class Graphic;
class Image;
class RectTransform;
class Sprite;
class Text;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

// A listener stored with a template: calls the method registered under
// `method` (the callable-method registry) on the components of `target`,
// with `argument`. Controls run their stored listeners after the code
// listeners of their main event (Button click, Toggle and Slider and
// Dropdown value change, InputField end of edit).
struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    std::string argument;
    // Set by the layer that owns the registry; unset, stored calls do nothing.
    static inline std::function<void(GameObject& target, const std::string& method, const std::string& argument)> invoker;
};

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable() const noexcept { return interactable_; }
    void setInteractable(bool on);
    // Interactable and no canvas group above forbids it.
    bool IsInteractable() const;
    Graphic* targetGraphic() const noexcept { return targetGraphic_.get(); }
    void setTargetGraphic(Graphic* g) noexcept { targetGraphic_ = g; }
    ColorBlock colors;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnSelect() override {}
    void OnDeselect() override {}
    void Select();

    std::vector<PersistentCall> persistentCalls;

    void RemapReferences(const CloneMap& map) override {
        map.Remap(targetGraphic_);
        for (auto& c : persistentCalls) map.Remap(c.target);
    }
    void OnEnable() override;
    void Update() override;

protected:
    Selectable() = default;
    Selectable(const Selectable& other)
        : Behaviour(other), colors(other.colors), persistentCalls(other.persistentCalls),
          interactable_(other.interactable_), targetGraphic_(other.targetGraphic_) {}
    void ApplyTint();
    void InvokePersistent() const;

    bool interactable_ = true;
    bool pressed_ = false;
    Ref<Graphic> targetGraphic_;
};

class Button : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Button)

public:
    Button() = default;
    Button(const Button& other) : Selectable(other) {}

    Event<> onClick;
    void OnPointerClick(PointerEventData& e) override;
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Toggle)

public:
    Toggle() = default;
    Toggle(const Toggle& other) : Selectable(other), graphic_(other.graphic_), group_(other.group_), isOn_(other.isOn_) {}
    void RemapReferences(const CloneMap& map) override {
        Selectable::RemapReferences(map);
        map.Remap(graphic_);
        map.Remap(group_);
    }

    bool isOn() const noexcept { return isOn_; }
    void setIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    // Shown while on (the check mark).
    Graphic* graphic() const noexcept { return graphic_.get(); }
    void setGraphic(Graphic* g);
    ToggleGroup* group() const noexcept { return group_.get(); }
    void setGroup(ToggleGroup* g);

    Event<bool> onValueChanged;
    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;

private:
    void Set(bool on, bool notify);
    void ShowGraphic();
    Ref<Graphic> graphic_;
    Ref<ToggleGroup> group_;
    bool isOn_ = true;
};

class ToggleGroup final : public Behaviour {
    ENGINE_COMPONENT(ToggleGroup)

public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other) : Behaviour(other), allowSwitchOff(other.allowSwitchOff) {}
    bool allowSwitchOff = false;
    bool AnyTogglesOn() const;
    void SetAllTogglesOff();
    // Live toggles of this group in the order they joined.
    std::vector<Toggle*> toggles() const;

private:
    friend class Toggle;
    std::vector<Ref<Toggle>> toggles_;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
    ENGINE_COMPONENT(Slider)

public:
    Slider() = default;
    Slider(const Slider& other)
        : Selectable(other), fillRect_(other.fillRect_), handleRect_(other.handleRect_), direction_(other.direction_),
          min_(other.min_), max_(other.max_), whole_(other.whole_), value_(other.value_) {}
    void RemapReferences(const CloneMap& map) override {
        Selectable::RemapReferences(map);
        map.Remap(fillRect_);
        map.Remap(handleRect_);
    }

    float minValue() const noexcept { return min_; }
    void setMinValue(float v);
    float maxValue() const noexcept { return max_; }
    void setMaxValue(float v);
    bool wholeNumbers() const noexcept { return whole_; }
    void setWholeNumbers(bool w);
    float value() const noexcept { return value_; }
    void setValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void setNormalizedValue(float n);
    SliderDirection direction() const noexcept { return direction_; }
    void setDirection(SliderDirection d);
    RectTransform* fillRect() const noexcept { return fillRect_.get(); }
    void setFillRect(RectTransform* r);
    RectTransform* handleRect() const noexcept { return handleRect_.get(); }
    void setHandleRect(RectTransform* r);

    Event<float> onValueChanged;
    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

protected:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateFromPointer(const PointerEventData& e);

private:
    Ref<RectTransform> fillRect_, handleRect_;
    SliderDirection direction_ = SliderDirection::LeftToRight;
    float min_ = 0, max_ = 1;
    bool whole_ = false;
    float value_ = 0;
};

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
    ENGINE_COMPONENT(Scrollbar)

public:
    Scrollbar() = default;
    Scrollbar(const Scrollbar& other)
        : Selectable(other), handleRect_(other.handleRect_), direction_(other.direction_), value_(other.value_),
          size_(other.size_) {}
    void RemapReferences(const CloneMap& map) override {
        Selectable::RemapReferences(map);
        map.Remap(handleRect_);
    }

    float value() const noexcept { return value_; }
    void setValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // Handle length as a fraction of the bar.
    float size() const noexcept { return size_; }
    void setSize(float s);
    ScrollbarDirection direction() const noexcept { return direction_; }
    void setDirection(ScrollbarDirection d) {
        direction_ = d;
        UpdateVisuals();
    }
    RectTransform* handleRect() const noexcept { return handleRect_.get(); }
    void setHandleRect(RectTransform* r);

    Event<float> onValueChanged;
    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData&) override {}

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateFromPointer(const PointerEventData& e);
    Ref<RectTransform> handleRect_;
    ScrollbarDirection direction_ = ScrollbarDirection::LeftToRight;
    float value_ = 0, size_ = 0.2f;
};

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Behaviour,
                   public IPointerDownHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
    ENGINE_COMPONENT(ScrollRect)

public:
    ScrollRect() = default;
    ScrollRect(const ScrollRect& other);
    void RemapReferences(const CloneMap& map) override;

    RectTransform* content() const noexcept { return content_.get(); }
    void setContent(RectTransform* r) noexcept { content_ = r; }
    // Null: its own rect.
    RectTransform* viewport() const noexcept { return viewport_.get(); }
    void setViewport(RectTransform* r) noexcept { viewport_ = r; }
    Scrollbar* horizontalScrollbar() const noexcept { return hBar_.get(); }
    void setHorizontalScrollbar(Scrollbar* s);
    Scrollbar* verticalScrollbar() const noexcept { return vBar_.get(); }
    void setVerticalScrollbar(Scrollbar* s);
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    // Keeps moving after a drag, slowing by this factor per second.
    bool inertia = true;
    float decelerationRate = 0.135f;

    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float x);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float y);
    Vector2 velocity() const noexcept { return velocity_; }
    void StopMovement() noexcept { velocity_ = {}; }

    Event<Vector2> onValueChanged;
    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void LateUpdate() override;

private:
    RectTransform* view() const;
    // Content and view bounds in the view's local space.
    void Bounds(Rect& content, Rect& view) const;
    void MoveContent(Vector2 delta);
    void Clamp();
    void Report();

    Ref<RectTransform> content_, viewport_;
    Ref<Scrollbar> hBar_, vBar_;
    Vector2 velocity_;
    Vector2 lastReported_{-1, -1};
    bool dragging_ = false;
};

class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
    ENGINE_COMPONENT(InputField)

public:
    InputField() = default;
    InputField(const InputField& other);
    void RemapReferences(const CloneMap& map) override;

    const std::string& text() const noexcept { return text_; }
    // Raises onValueChanged when it changed.
    void setText(std::string t);
    void SetTextWithoutNotify(std::string t);
    Text* textComponent() const noexcept { return textComponent_.get(); }
    void setTextComponent(Text* t);
    Graphic* placeholder() const noexcept { return placeholder_.get(); }
    void setPlaceholder(Graphic* g);
    // 0: no limit; in code points.
    int characterLimit = 0;
    bool isFocused() const noexcept { return focused_; }

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData&) override {}
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(const std::string& utf8) override;
    void OnEditKey(bool backspace) override;
    void OnEnable() override;

private:
    void Set(std::string t, bool notify);
    void Show();
    std::string text_;
    Ref<Text> textComponent_;
    Ref<Graphic> placeholder_;
    bool focused_ = false;
};

class Dropdown : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Dropdown)

public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };

    Dropdown() = default;
    Dropdown(const Dropdown& other);
    void RemapReferences(const CloneMap& map) override;

    std::vector<OptionData> options;
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    int value() const noexcept { return value_; }
    // Clamped to the options; raises onValueChanged when it changed.
    void setValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    Text* captionText() const noexcept { return caption_.get(); }
    void setCaptionText(Text* t);
    Image* captionImage() const noexcept { return captionImage_.get(); }
    void setCaptionImage(Image* i) noexcept { captionImage_ = i; }
    // Height of one row of the shown list, in canvas units.
    float itemHeight = 60;
    int itemFontSize = 28;

    // The option list, built under the canvas below this dropdown.
    void Show();
    void Hide();
    bool expanded() const noexcept { return static_cast<bool>(list_); }
    GameObject* list() const noexcept { return list_.get(); }
    void RefreshShownValue();

    Event<int> onValueChanged;
    void OnPointerClick(PointerEventData& e) override;
    void OnDestroy() override;

private:
    void Set(int v, bool notify);
    int value_ = 0;
    Ref<Text> caption_;
    Ref<Image> captionImage_;
    Ref<GameObject> list_;
};

}  // namespace engine
