#pragma once
// Small widgets the script module's window templates carry: paged and
// snapping scroll views, a grid that sizes its cells to fit, a marquee
// text, a slider and an input field with extra events, a two-state toggle
// style, a press-scale for buttons, a base for list items, and the action
// that leaves the stage for the transition scene.
//
// Their configuration comes from the templates (see RegisterUIWidgetComponents);
// the script module sets their callbacks. They hold no system state.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace stage {

// Pages a horizontal scroll view: reports the page while scrolling and
// snaps to the nearest page when a drag ends.
class ScrollSnap final : public engine::MonoBehaviour, public engine::IEndDragHandler {
    ENGINE_COMPONENT(ScrollSnap)

public:
    ScrollSnap() = default;
    ScrollSnap(const ScrollSnap& o)
        : MonoBehaviour(o), showGridNum(o.showGridNum), delay(o.delay), checkOffset(o.checkOffset) {}

    float showGridNum = 1;
    float delay = 0.1f;
    float checkOffset = 0.4f;
    std::function<void(int)> onEndDrag;
    std::function<void(int)> onChangePage;

    void SetEndDragAction(std::function<void(int)> action) { onEndDrag = std::move(action); }
    void SetChangePageAction(std::function<void(int)> action) { onChangePage = std::move(action); }
    // Tweens the horizontal scrollbar to page `index` over `value` seconds
    // (-1: `delay`); a new jump stops the one before.
    void SkipPage(int index, float value);

    engine::ScrollRect* scrollRect() const noexcept { return scrollRect_.get(); }
    engine::Transform* content() const noexcept { return content_.get(); }
    float totalItemNum() const noexcept { return totalItemNum_; }
    // Scroll distance of one item; 0 when there are no more items than fit
    // (then there is page 0 only).
    float interval() const noexcept { return interval_; }
    const std::vector<engine::Ref<engine::Transform>>& childList() const noexcept { return childList_; }
    // Page of a normalised position (halves go to the even page).
    int PageOf(float position) const;

    void Awake() override;
    void OnDestroy() override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnValueChanged(engine::Vector2 position);

private:
    engine::Ref<engine::ScrollRect> scrollRect_;
    engine::Ref<engine::Transform> content_;
    std::vector<engine::Ref<engine::Transform>> childList_;
    float totalItemNum_ = 0, interval_ = 0;
};

// Centres the item nearest to `center` by moving `panel`.
class ScrollViewAutoSnap final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ScrollViewAutoSnap)

public:
    ScrollViewAutoSnap() = default;
    ScrollViewAutoSnap(const ScrollViewAutoSnap&) = default;
    void RemapReferences(const engine::CloneMap& map) override {
        map.Remap(panel);
        map.Remap(center);
        map.Remap(bttns);
    }

    engine::Ref<engine::RectTransform> panel;
    engine::Ref<engine::RectTransform> center;
    std::vector<engine::Ref<engine::RectTransform>> bttns;
    std::vector<float> distance;
    bool dragging = false;
    float bttnDistance = 0;
    int minButtonNum = 0;
    engine::Vector2 contentInitialPosition;

    void StartDrag() { dragging = true; }
    void EndDrag();
    void SetButtonAsCenter(int index);

    void Start() override;
    void Update() override;

private:
    void LerpToButton(float target);
    bool ready_ = false;
};

// Hands the script module the drags of its object.
class ScrollViewHandler final : public engine::MonoBehaviour,
                                public engine::IBeginDragHandler,
                                public engine::IDragHandler,
                                public engine::IEndDragHandler {
    ENGINE_COMPONENT(ScrollViewHandler)

public:
    ScrollViewHandler() = default;
    ScrollViewHandler(const ScrollViewHandler&) : MonoBehaviour() {}
    std::function<void()> dragFunc;
    std::function<void()> dragEndFunc;
    void OnBeginDrag(engine::PointerEventData&) override;
    void OnDrag(engine::PointerEventData&) override;
    void OnEndDrag(engine::PointerEventData&) override;
};

// Sizes its grid's cells every frame to fill its rectangle across the
// constrained columns (or rows), keeping the starting cell's proportions.
class GridAdaption final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(GridAdaption)

public:
    GridAdaption() = default;
    GridAdaption(const GridAdaption&) : MonoBehaviour() {}
    engine::Vector2 ratio;
    void Start() override;
    void Update() override;
    // One adaption now (what each frame runs).
    void Adapt();

private:
    engine::Ref<engine::RectTransform> m_parent;
    engine::Ref<engine::GridLayoutGroup> m_grid;
};

// Shows `visibleCharacters` characters of a longer text at a time, moving
// on by one character `scrollSpeed` times a second while scrolling.
class MarqueeText final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MarqueeText)

public:
    MarqueeText() = default;
    MarqueeText(const MarqueeText& o)
        : MonoBehaviour(o), visibleCharacters(o.visibleCharacters), scrollSpeed(o.scrollSpeed) {}

    int visibleCharacters = 10;
    float scrollSpeed = 2;
    const std::string& displayedText() const noexcept { return displayedText_; }
    int startIndex() const noexcept { return startIndex_; }
    bool isScrolling() const noexcept { return isScrolling_; }

    void SetText(const std::string& text);
    void StartMarquee() { isScrolling_ = true; }
    void StopMarquee() { isScrolling_ = false; }

    void Awake() override;
    void Update() override;

private:
    void Show();
    engine::Ref<engine::Text> textComponent_;
    std::string displayedText_;
    int startIndex_ = 0;
    bool isScrolling_ = false;
    float timer_ = 0;
};

// A slider that tells the script module when a drag begins and ends.
class GameSlider final : public engine::Slider {
    ENGINE_COMPONENT(GameSlider)

public:
    GameSlider() = default;
    GameSlider(const GameSlider& o) : Slider(o) {}
    std::function<void(float)> beiginDrag;
    std::function<void(float)> endDrag;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
};

// Shows `onStyle` while its toggle is on and `normalStyle` while it is off.
class ToggleExtend final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ToggleExtend)

public:
    ToggleExtend() = default;
    ToggleExtend(const ToggleExtend& o) : MonoBehaviour(o), normalStyle(o.normalStyle), onStyle(o.onStyle) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.Remap(normalStyle);
        map.Remap(onStyle);
    }

    engine::Ref<engine::GameObject> normalStyle;
    engine::Ref<engine::GameObject> onStyle;
    engine::Toggle* toggle() const noexcept { return toggle_.get(); }

    void RegisterListener();
    void _OnValueChange(bool isON);
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Toggle> toggle_;
};

// Scales its button up while pressed.
class ButtonHander final : public engine::MonoBehaviour,
                           public engine::IPointerDownHandler,
                           public engine::IPointerUpHandler {
    ENGINE_COMPONENT(ButtonHander)

public:
    ButtonHander() = default;
    ButtonHander(const ButtonHander&) : MonoBehaviour() {}
    void OnPointerDown(engine::PointerEventData&) override;
    void OnPointerUp(engine::PointerEventData&) override;
};

// An input field that drops the current selection before it takes a press.
class InputFieldAssist final : public engine::InputField {
    ENGINE_COMPONENT(InputFieldAssist)

public:
    InputFieldAssist() = default;
    InputFieldAssist(const InputFieldAssist& o) : InputField(o) {}
    void OnPointerDown(engine::PointerEventData& e) override;
};

// Base of list items: control listeners with the (silent) sound hooks.
class BaseItem : public engine::MonoBehaviour {
    ENGINE_COMPONENT(BaseItem)

public:
    BaseItem() = default;
    BaseItem(const BaseItem&) : MonoBehaviour() {}
    void AddButtonClickListener(engine::Button* btn, std::function<void()> action);
    void AddToggleClickListener(engine::Toggle* toggle, std::function<void(bool)> action);
    void BtnPlaySound() {}
    void TogglePlaySound(bool) {}
};

// Leaves the stage for the transition scene.
class Transition_scence final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Transition_scence)

public:
    Transition_scence() = default;
    Transition_scence(const Transition_scence&) : MonoBehaviour() {}
    void OPTransition_scence();
};

// Template fields of the widgets (configuration only; callbacks are the
// script module's), and their methods for stored control listeners
// ("OPTransition_scence", "StartMarquee", "StopMarquee", "StartDrag",
// "EndDrag", "SetButtonAsCenter" with the index as text, "SkipPage").
//   ScrollSnap {"showGridNum", "delay", "checkOffset"}
//   ScrollViewAutoSnap {"panel", "center": path, "bttns": [path...]}
//   MarqueeText {"visibleCharacters", "scrollSpeed"}
//   ToggleExtend {"normalStyle", "onStyle": path}
//   GameSlider, InputFieldAssist: as Slider and InputField
//   ScrollViewHandler, GridAdaption, ButtonHander, BaseItem, Transition_scence: {}
void RegisterUIWidgetComponents();

}  // namespace stage
