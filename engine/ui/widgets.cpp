/*
 * Turns pointer, selection and text events into widget values and shows those values through other
 * UI objects. Most value changes go through a widget's Set, which corrects the value, updates the
 * visuals and only then raises events, and only if the value changed and notice is wanted. Slider
 * and Scrollbar show their value by moving the anchors of a fill or handle, and read the pointer
 * back with the reverse of the same formula. ScrollRect derives its position from the content's
 * place in the view and keeps its bars in step without setting off their events. Widgets hold
 * other objects through references that may be empty, so these are tested before use.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/gfx/font.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

// Finds the nearest enabled canvas at or above the transform and returns its root; null when there
// is none.
Canvas* CanvasOf(const Transform* from) {
    for (const Transform* t = from; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return c->rootCanvas();
    return nullptr;
}

// The pointer in `rect`'s local plane as fractions of its rect (0..1).
bool PointerFraction(const RectTransform& rect, Vector2 screen, Vector2& fraction) {
    Canvas* canvas = CanvasOf(&rect);
    Vector2 local;
    if (!canvas || !canvas->ScreenToLocal(rect, screen, local)) return false;
    Rect r = rect.rect();
    if (r.width <= 0 || r.height <= 0) return false;
    // Not clamped: a pointer outside the rect gives less than 0 or more than 1. With r.x = -50 and
    // a width of 100, local x = 25 gives 75 / 100 = 0.75.
    fraction = {(local.x - r.x) / r.width, (local.y - r.y) / r.height};
    return true;
}

// Infinity and NaN both become 0, so positive infinity does not end up as 1.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }

}  // namespace

// ---- Selectable ------------------------------------------------------------

void Selectable::setInteractable(bool on) {
    interactable_ = on;
    ApplyTint();
}

// Both the widget's own flag and the canvas groups above it must allow interaction.
bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::InteractableAt(transform()); }

void Selectable::ApplyTint() {
    Graphic* g = targetGraphic_.get();
    if (!g) return;
    // Disabled wins over pressed, so a widget switched off while held down shows the disabled
    // colour.
    Color c = !IsInteractable() ? colors.disabledColor : pressed_ ? colors.pressedColor : colors.normalColor;
    g->setTint(c);
}

void Selectable::OnEnable() {
    // A graphic that was set explicitly is kept; otherwise the one on this object is used, if it
    // has one.
    if (!targetGraphic_) targetGraphic_ = gameObject()->GetComponent<Graphic>();
    ApplyTint();
}

// Polled each frame, because a canvas group higher up can change the result of IsInteractable
// without a call to this widget.
void Selectable::Update() { ApplyTint(); }

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pressed_ = true;
    Select();
    ApplyTint();
}

// Releases without asking IsInteractable, so a widget disabled during the press does not stay
// pressed.
void Selectable::OnPointerUp(PointerEventData&) {
    pressed_ = false;
    ApplyTint();
}

void Selectable::InvokePersistent() const {
    if (!PersistentCall::invoker) return;
    // Loops over a copy, because an invoked method may change persistentCalls. Calls whose target
    // is gone are skipped.
    for (const PersistentCall& c : std::vector<PersistentCall>(persistentCalls))
        if (GameObject* t = c.target.get()) PersistentCall::invoker(*t, c.method, c.argument);
}

// Does nothing when there is no current event system.
void Selectable::Select() {
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

// ---- Button ----------------------------------------------------------------

void Button::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // Listeners added in code run before the persistent calls.
    onClick.Invoke();
    InvokePersistent();
}

// ---- Toggle ----------------------------------------------------------------

void Toggle::setGraphic(Graphic* g) {
    graphic_ = g;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    // The graphic is the check mark: it is enabled exactly while the toggle is on.
    if (Graphic* g = graphic_.get()) g->setEnabled(isOn_);
}

// Leaves the old group, dropping dead entries on the way, then joins the new one. Setting the same
// group again therefore does not list the toggle twice.
void Toggle::setGroup(ToggleGroup* g) {
    if (ToggleGroup* old = group_.get())
        std::erase_if(old->toggles_, [&](const Ref<Toggle>& t) { return t.get() == this || !t; });
    group_ = g;
    if (g) {
        // The toggle must be listed, with group_ set, before the others are switched off:
        // Set(false) refuses when no other listed toggle is on, and this one is what lets them go
        // off.
        g->toggles_.push_back(this);
        if (isOn_)
            for (Toggle* other : g->toggles())
                if (other != this && other->isOn_) other->Set(false, true);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) {
        bool known = false;
        // The toggle may hold a group that does not list it yet; the search keeps it from being
        // added twice.
        for (auto& t : g->toggles_) known |= t.get() == this;
        if (!known) g->toggles_.push_back(this);
    }
    ShowGraphic();
}

void Toggle::setIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

// Changes the state and keeps the group's rules. Setting the present state only refreshes the
// graphic and raises no event.
void Toggle::Set(bool on, bool notify) {
    if (isOn_ == on) {
        ShowGraphic();
        return;
    }
    ToggleGroup* g = group_.get();
    // The last toggle of a group that must keep one on stays on.
    if (!on && g && !g->allowSwitchOff && isActiveAndEnabled()) {
        bool otherOn = false;
        for (Toggle* t : g->toggles()) otherOn |= t != this && t->isOn_;
        // The request is dropped without an event: with A on and B off, switching A off leaves A
        // on. Inactive toggles skip this rule.
        if (!otherOn) return;
    }
    // The new state is stored before any listener runs. The others in the group then go off
    // directly, not through Set, and their false events come before this toggle's true.
    isOn_ = on;
    ShowGraphic();
    if (on && g)
        for (Toggle* t : g->toggles())
            if (t != this && t->isOn_) {
                t->isOn_ = false;
                t->ShowGraphic();
                if (notify) t->onValueChanged.Invoke(false);
            }
    if (notify) {
        onValueChanged.Invoke(isOn_);
        InvokePersistent();
    }
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    setIsOn(!isOn_);
}

// Returns a separate list of the live toggles that still name this group, so callers can loop over
// it while listeners change toggles_.
std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (auto& t : toggles_)
        if (Toggle* p = t.get(); p && p->group() == this) out.push_back(p);
    return out;
}

bool ToggleGroup::AnyTogglesOn() const {
    for (Toggle* t : toggles())
        if (t->isOn()) return true;
    return false;
}

void ToggleGroup::SetAllTogglesOff() {
    bool old = allowSwitchOff;
    // Without this, Set would refuse to switch off the last toggle that is on. The group's own
    // setting comes back after the loop.
    allowSwitchOff = true;
    for (Toggle* t : toggles()) t->setIsOn(false);
    allowSwitchOff = old;
}

// ---- Slider ----------------------------------------------------------------

void Slider::setMinValue(float v) {
    min_ = v;
    // Passes the value through the new limits, which can change it and raise the event: with a
    // value of 2 and a maximum of 10, a new minimum of 5 makes it 5.
    Set(value_, true);
}
void Slider::setMaxValue(float v) {
    max_ = v;
    Set(value_, true);
}
void Slider::setWholeNumbers(bool w) {
    whole_ = w;
    Set(value_, true);
}
void Slider::setDirection(SliderDirection d) {
    direction_ = d;
    UpdateVisuals();
}
void Slider::setFillRect(RectTransform* r) {
    fillRect_ = r;
    UpdateVisuals();
}
void Slider::setHandleRect(RectTransform* r) {
    handleRect_ = r;
    UpdateVisuals();
}

// Works for swapped limits too: min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75. Nearly equal
// limits give 0 instead of a division by almost zero.
float Slider::normalizedValue() const {
    if (std::fabs(max_ - min_) < 1e-12f) return 0;
    return Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float n) { setValue(min_ + (max_ - min_) * Clamp01(n)); }

// A value that is not finite falls back to min_. In a range of 0 to 10 with whole numbers, 12.4 is
// clamped to 10, and 2.5 rounds away from zero to 3.
void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) v = min_;
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed && notify) {
        onValueChanged.Invoke(value_);
        InvokePersistent();
    }
}

// Writes the value into the anchors along the slider's axis and leaves the other axis alone. At
// 0.25, left to right fills 0 to 0.25 with the handle at 0.25; right to left fills 0.75 to 1 with
// the handle at 0.75.
void Slider::UpdateVisuals() {
    float n = normalizedValue();
    bool reverse = direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom;
    int axis = direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft ? 0 : 1;
    if (RectTransform* f = fillRect_.get()) {
        Vector2 lo = f->anchorMin(), hi = f->anchorMax();
        if (axis == 0) {
            lo.x = reverse ? 1 - n : 0;
            hi.x = reverse ? 1 : n;
        } else {
            lo.y = reverse ? 1 - n : 0;
            hi.y = reverse ? 1 : n;
        }
        f->setAnchorMin(lo);
        f->setAnchorMax(hi);
    }
    if (RectTransform* h = handleRect_.get()) {
        Vector2 lo = h->anchorMin(), hi = h->anchorMax();
        float p = reverse ? 1 - n : n;
        if (axis == 0) lo.x = hi.x = p;
        else lo.y = hi.y = p;
        h->setAnchorMin(lo);
        h->setAnchorMax(hi);
    }
}

void Slider::UpdateFromPointer(const PointerEventData& e) {
    // Along the handle's track (its parent) when there is one, else the slider.
    const RectTransform* track = nullptr;
    // The handle's anchors are fractions of its parent, so measuring the pointer in that same rect
    // puts the handle under the pointer.
    if (RectTransform* h = handleRect_.get()) track = dynamic_cast<RectTransform*>(h->parent());
    if (!track) track = dynamic_cast<RectTransform*>(transform());
    if (!track) return;
    Vector2 f;
    if (!PointerFraction(*track, e.position, f)) return;
    int axis = direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft ? 0 : 1;
    float n = axis == 0 ? f.x : f.y;
    // Mirrors the fraction as UpdateVisuals does for the reversed directions. setNormalizedValue
    // clamps a pointer beyond the ends.
    if (direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom) n = 1 - n;
    setNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    // A press on the track moves the value there at once, without waiting for a drag.
    UpdateFromPointer(e);
}
// Nothing to prepare: OnDrag works from the pointer's position, not from its movement.
void Slider::OnBeginDrag(PointerEventData&) {}
void Slider::OnDrag(PointerEventData& e) {
    if (!IsInteractable()) return;
    UpdateFromPointer(e);
}
void Slider::OnEndDrag(PointerEventData&) {}

// ---- Scrollbar -------------------------------------------------------------

void Scrollbar::setSize(float s) {
    // The size is the handle's share of the track, from 0 to 1.
    size_ = Clamp01(s);
    UpdateVisuals();
}
void Scrollbar::setHandleRect(RectTransform* r) {
    handleRect_ = r;
    UpdateVisuals();
}

void Scrollbar::Set(float v, bool notify) {
    v = Clamp01(v);
    bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Scrollbar::UpdateVisuals() {
    RectTransform* h = handleRect_.get();
    if (!h) return;
    bool reverse = direction_ == ScrollbarDirection::RightToLeft || direction_ == ScrollbarDirection::TopToBottom;
    int axis = direction_ == ScrollbarDirection::LeftToRight || direction_ == ScrollbarDirection::RightToLeft ? 0 : 1;
    // The handle travels only over the part of the track it does not cover. With size 0.2, value
    // 0.5 spans 0.4 to 0.6 and value 1 spans 0.8 to 1.
    float start = (1 - size_) * (reverse ? 1 - value_ : value_);
    Vector2 lo = h->anchorMin(), hi = h->anchorMax();
    if (axis == 0) {
        lo.x = start;
        hi.x = start + size_;
    } else {
        lo.y = start;
        hi.y = start + size_;
    }
    h->setAnchorMin(lo);
    h->setAnchorMax(hi);
}

void Scrollbar::UpdateFromPointer(const PointerEventData& e) {
    const auto* track = dynamic_cast<RectTransform*>(handleRect_ ? handleRect_->parent() : transform());
    if (!track) track = dynamic_cast<RectTransform*>(transform());
    if (!track) return;
    Vector2 f;
    if (!PointerFraction(*track, e.position, f)) return;
    int axis = direction_ == ScrollbarDirection::LeftToRight || direction_ == ScrollbarDirection::RightToLeft ? 0 : 1;
    float along = axis == 0 ? f.x : f.y;
    float room = 1 - size_;
    // Reverses the formula in UpdateVisuals with the handle centred on the pointer: at 0.5 with
    // size 0.2, (0.5 - 0.1) / 0.8 = 0.5. A handle that fills the track leaves no room to divide
    // by.
    float v = room > 0 ? (along - size_ / 2) / room : 0;
    if (direction_ == ScrollbarDirection::RightToLeft || direction_ == ScrollbarDirection::TopToBottom) v = 1 - v;
    setValue(v);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) UpdateFromPointer(e);
}
void Scrollbar::OnBeginDrag(PointerEventData&) {}
void Scrollbar::OnDrag(PointerEventData& e) {
    if (IsInteractable()) UpdateFromPointer(e);
}

// ---- ScrollRect ------------------------------------------------------------

ScrollRect::ScrollRect(const ScrollRect& o)
    : Behaviour(o), horizontal(o.horizontal), vertical(o.vertical), movementType(o.movementType), inertia(o.inertia),
      decelerationRate(o.decelerationRate), content_(o.content_), viewport_(o.viewport_), hBar_(o.hBar_), vBar_(o.vBar_) {}

// The copy constructor takes these references over from the source, so each is passed through the
// clone map. Velocity and drag state are not copied.
void ScrollRect::RemapReferences(const CloneMap& map) {
    map.Remap(content_);
    map.Remap(viewport_);
    map.Remap(hBar_);
    map.Remap(vBar_);
}

void ScrollRect::setHorizontalScrollbar(Scrollbar* s) {
    hBar_ = s;
    // The bar's event scrolls the content. Report answers with SetValueWithoutNotify, which keeps
    // the two from calling each other in a loop.
    if (s) s->onValueChanged.Add(this, [this](float v) { setHorizontalNormalizedPosition(v); });
}
void ScrollRect::setVerticalScrollbar(Scrollbar* s) {
    vBar_ = s;
    if (s) s->onValueChanged.Add(this, [this](float v) { setVerticalNormalizedPosition(v); });
}

// Without a viewport, the object's own rect is the view.
RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport_.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

// Gives both rects in the view's local space, so that they can be compared directly. The content's
// is the box around its four transformed corners, which takes in its scale and rotation. Without
// content it stays empty.
void ScrollRect::Bounds(Rect& content, Rect& viewRect) const {
    RectTransform* v = view();
    RectTransform* c = content_.get();
    viewRect = v ? v->rect() : Rect{};
    content = {};
    if (!v || !c) return;
    Vector3 w[4];
    c->GetWorldCorners(w);
    Matrix4x4 toView = v->worldToLocalMatrix();
    Vector2 p[4];
    for (int i = 0; i < 4; ++i) {
        Vector3 l = toView.MultiplyPoint(w[i]);
        p[i] = {l.x, l.y};
    }
    content = PixelBounds(p);
}

// 0 means the low edges (left, bottom) of content and view meet, 1 the high edges. With the view
// from 0 to 100 and content 300 wide starting at -50, x is 50 / 200 = 0.25.
Vector2 ScrollRect::normalizedPosition() const {
    Rect c, v;
    Bounds(c, v);
    auto axis = [](float cMin, float cSize, float vMin, float vSize) {
        float room = cSize - vSize;
        // Content that fits has no range to divide by, so the answer is just one end or the other.
        if (room <= 0) return vMin > cMin ? 1.f : 0.f;
        return (vMin - cMin) / room;
    };
    return {axis(c.x, c.width, v.x, v.width), axis(c.y, c.height, v.y, v.height)};
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    // Each axis reports for itself, so one call can raise onValueChanged twice.
    setHorizontalNormalizedPosition(p.x);
    setVerticalNormalizedPosition(p.y);
}

void ScrollRect::setHorizontalNormalizedPosition(float x) {
    Rect c, v;
    Bounds(c, v);
    float room = c.width - v.width;
    if (room <= 0 || !std::isfinite(x)) return;
    // The reverse of normalizedPosition: x = 0.25 with 200 of room puts the content's left edge 50
    // left of the view's. x is not clamped here; LateUpdate brings the content back if the
    // movement type asks for it.
    float want = v.x - x * room;  // content min
    MoveContent({want - c.x, 0});
    Report();
}

void ScrollRect::setVerticalNormalizedPosition(float y) {
    Rect c, v;
    Bounds(c, v);
    float room = c.height - v.height;
    if (room <= 0 || !std::isfinite(y)) return;
    // y grows upwards, so 1 shows the top of the content and 0 the bottom.
    float want = v.y - y * room;
    MoveContent({0, want - c.y});
    Report();
}

void ScrollRect::MoveContent(Vector2 delta) {
    RectTransform* c = content_.get();
    RectTransform* v = view();
    if (!c || !v || (delta.x == 0 && delta.y == 0)) return;
    // delta is in the view's space; the content moves in its parent's.
    Vector3 worldDelta = v->TransformVector({delta.x, delta.y, 0});
    Transform* parent = c->parent();
    Vector3 local = parent ? parent->worldToLocalMatrix().MultiplyVector(worldDelta) : worldDelta;
    Vector3 p = c->localPosition();
    c->setLocalPosition({p.x + local.x, p.y + local.y, p.z});
}

// Puts the content back within its limits at once, for each movement type but Unrestricted.
void ScrollRect::Clamp() {
    if (movementType == MovementType::Unrestricted) return;
    Rect c, v;
    Bounds(c, v);
    Vector2 d{};
    // Inside the view when larger than it; a smaller one sits at the
    // view's left and top.
    auto axis = [](float cMin, float cSize, float vMin, float vSize) {
        // Closes a gap at either end: content starting at 10 in a view starting at 0 moves by -10,
        // and content ending at 80 in a view ending at 100 moves by 20.
        if (cMin > vMin) return vMin - cMin;
        if (cMin + cSize < vMin + vSize) return vMin + vSize - (cMin + cSize);
        return 0.f;
    };
    d.x = c.width <= v.width ? v.x - c.x : axis(c.x, c.width, v.x, v.width);
    d.y = c.height <= v.height ? v.yMax() - c.yMax() : axis(c.y, c.height, v.y, v.height);
    // An axis that is switched off is not corrected either.
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    MoveContent(d);
    // Reaching a limit ends the coasting on that axis, or inertia would push against it each
    // frame.
    if (d.x != 0) velocity_.x = 0;
    if (d.y != 0) velocity_.y = 0;
}

// Brings the bars in step with the content, then raises the event if the position differs from the
// last one reported.
void ScrollRect::Report() {
    Vector2 n = normalizedPosition();
    if (Scrollbar* h = hBar_.get()) h->SetValueWithoutNotify(n.x);
    if (Scrollbar* vb = vBar_.get()) vb->SetValueWithoutNotify(n.y);
    if (n.x != lastReported_.x || n.y != lastReported_.y) {
        // Stored before the event, so a listener that scrolls again is compared with the new
        // position.
        lastReported_ = n;
        onValueChanged.Invoke(n);
    }
}

// A press stops content that is still coasting.
void ScrollRect::OnPointerDown(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData&) {
    dragging_ = true;
    velocity_ = {};
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* v = view();
    Canvas* canvas = CanvasOf(transform());
    if (!v || !canvas) return;
    Vector2 a, b;
    // Converts the previous and the present pointer position and subtracts them in the view's
    // space, so the content follows the pointer whatever the canvas scale.
    if (!canvas->ScreenToLocal(*v, {e.position.x - e.delta.x, e.position.y - e.delta.y}, a)) return;
    if (!canvas->ScreenToLocal(*v, e.position, b)) return;
    Vector2 d{horizontal ? b.x - a.x : 0, vertical ? b.y - a.y : 0};
    MoveContent(d);
    float dt = 1.f / 60;
    // Speed per second at a fixed step of 1/60: a move of 6 units gives 360. LateUpdate uses the
    // same step, so the first coasting frame moves 6 again.
    velocity_ = {d.x / dt, d.y / dt};
    // Must follow the velocity, because Clamp clears it on an axis that has reached its limit.
    Clamp();
    Report();
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
    // With inertia the last drag velocity stays, and LateUpdate carries on from it.
    if (!inertia) velocity_ = {};
}

void ScrollRect::LateUpdate() {
    if (!content_) return;
    if (!dragging_ && inertia && (velocity_.x != 0 || velocity_.y != 0)) {
        float dt = 1.f / 60;
        MoveContent({velocity_.x * dt, velocity_.y * dt});
        // decelerationRate is the share of speed left after one second, so a frame keeps its 60th
        // root: a rate of 0.135 keeps about 0.967.
        float k = std::pow(decelerationRate, dt);
        velocity_ = {velocity_.x * k, velocity_.y * k};
        // The decay alone would only creep towards zero, so speeds below one unit per second are
        // cut off.
        if (std::fabs(velocity_.x) < 1) velocity_.x = 0;
        if (std::fabs(velocity_.y) < 1) velocity_.y = 0;
    }
    // Runs even when nothing coasts, so content or a view that was resized or moved elsewhere is
    // also brought back and reported. During a drag, OnDrag clamps.
    if (!dragging_) Clamp();
    Report();
}

// ---- InputField ------------------------------------------------------------

InputField::InputField(const InputField& o)
    : Selectable(o), characterLimit(o.characterLimit), text_(o.text_), textComponent_(o.textComponent_),
      placeholder_(o.placeholder_) {}

void InputField::RemapReferences(const CloneMap& map) {
    Selectable::RemapReferences(map);
    map.Remap(textComponent_);
    map.Remap(placeholder_);
}

void InputField::setTextComponent(Text* t) {
    textComponent_ = t;
    Show();
}
void InputField::setPlaceholder(Graphic* g) {
    placeholder_ = g;
    Show();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    Show();
}

void InputField::Show() {
    if (Text* t = textComponent_.get()) t->setText(text_);
    // The placeholder shows only while the text is empty.
    if (Graphic* p = placeholder_.get()) p->setEnabled(text_.empty());
}

void InputField::setText(std::string t) { Set(std::move(t), true); }
void InputField::SetTextWithoutNotify(std::string t) { Set(std::move(t), false); }

// Cuts the text to characterLimit code points, not bytes; a limit of 0 or less means none. "é" is
// two bytes in UTF-8 but counts as one.
void InputField::Set(std::string t, bool notify) {
    if (characterLimit > 0) {
        std::u32string cps = Font::DecodeUtf8(t);
        if (static_cast<int>(cps.size()) > characterLimit) {
            // Cut at a code point, never inside one.
            std::size_t i = 0;
            int n = 0;
            while (i < t.size() && n < characterLimit) {
                unsigned char c = static_cast<unsigned char>(t[i]);
                // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two
                // bytes. A byte that starts no valid sequence counts as one, which keeps the loop
                // moving.
                std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
                i += len;
                ++n;
            }
            // A sequence broken off at the end can carry i past the string.
            t.resize(std::min(i, t.size()));
        }
    }
    // Compared before the move, which gives up t's contents.
    bool changed = t != text_;
    text_ = std::move(t);
    Show();
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    // Set here as well as in OnSelect, so a press gives focus even without an event system.
    focused_ = true;
}

void InputField::OnSelect() {
    if (IsInteractable()) focused_ = true;
}

void InputField::OnDeselect() {
    // OnEditKey has already cleared the focus when Return ended the edit, so losing the selection
    // later does not raise onEndEdit a second time.
    if (!focused_) return;
    focused_ = false;
    onEndEdit.Invoke(text_);
    InvokePersistent();
}

void InputField::OnTextInput(const std::string& utf8) {
    if (!focused_ || !IsInteractable()) return;
    // Input is appended at the end; there is no caret position. setText applies the limit and
    // raises the event.
    setText(text_ + utf8);
}

// True deletes the last code point; false ends the edit as submitting does.
void InputField::OnEditKey(bool backspace) {
    if (!focused_) return;
    if (backspace) {
        if (text_.empty()) return;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte: in "aé", bytes 61 C3 A9,
        // i goes from 2 to 1 and "a" remains.
        std::size_t i = text_.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
        setText(text_.substr(0, i));
        return;
    }
    focused_ = false;
    onEndEdit.Invoke(text_);
    InvokePersistent();
}

// ---- Dropdown --------------------------------------------------------------

Dropdown::Dropdown(const Dropdown& o)
    : Selectable(o), options(o.options), itemHeight(o.itemHeight), itemFontSize(o.itemFontSize), value_(o.value_),
      caption_(o.caption_), captionImage_(o.captionImage_) {}

// The caption references come from the source and go through the clone map. An open list is not
// among the copied members.
void Dropdown::RemapReferences(const CloneMap& map) {
    Selectable::RemapReferences(map);
    map.Remap(caption_);
    map.Remap(captionImage_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.push_back({t, nullptr});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    // Resets the index without raising onValueChanged.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::setCaptionText(Text* t) {
    caption_ = t;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    // An index outside the options, as with an empty list, shows an empty caption and no image.
    const OptionData* o = value_ >= 0 && value_ < static_cast<int>(options.size()) ? &options[value_] : nullptr;
    if (Text* t = caption_.get()) t->setText(o ? o->text : std::string());
    if (Image* i = captionImage_.get()) {
        i->setSprite(o ? o->image : nullptr);
        // Disabled when the option has no image, so that no blank image is drawn in its place.
        i->setEnabled(o && o->image);
    }
}

void Dropdown::Set(int v, bool notify) {
    int n = static_cast<int>(options.size());
    // clamp needs its low bound not above its high one, so an empty list is handled apart. With
    // three options, 7 becomes 2.
    v = n == 0 ? 0 : std::clamp(v, 0, n - 1);
    bool changed = v != value_;
    value_ = v;
    RefreshShownValue();
    if (changed && notify) {
        onValueChanged.Invoke(value_);
        InvokePersistent();
    }
}

// Builds the list afresh from the present options each time it opens. Nothing happens when it is
// already open or the dropdown is not interactable.
void Dropdown::Show() {
    if (list_ || !IsInteractable()) return;
    auto* self = dynamic_cast<RectTransform*>(transform());
    if (!self) return;
    GameObject* list = GameObject::Create("Dropdown List");
    RectTransform* lr = RectTransform::ConvertInPlace(list);
    lr->SetParent(self, false);
    // Below the dropdown, as wide as it.
    lr->setAnchorMin({0, 0});
    lr->setAnchorMax({1, 0});
    lr->setPivot({0.5f, 1});
    // The anchors span the full width, so the width delta is 0. The height holds all the items:
    // three of 20 make 60.
    lr->setSizeDelta({0, itemHeight * float(options.size())});
    lr->setAnchoredPosition({0, 0});
    list->AddComponent<Image>()->setColor(Color::white());
    for (std::size_t i = 0; i < options.size(); ++i) {
        GameObject* item = GameObject::Create("Item " + std::to_string(i) + ": " + options[i].text);
        RectTransform* ir = RectTransform::ConvertInPlace(item);
        ir->SetParent(lr, false);
        ir->setAnchorMin({0, 1});
        ir->setAnchorMax({1, 1});
        ir->setPivot({0.5f, 1});
        ir->setSizeDelta({0, itemHeight});
        // Each item hangs from the list's top edge by its own top: at a height of 20, item 2 sits
        // at -40.
        ir->setAnchoredPosition({0, -itemHeight * float(i)});
        auto* img = item->AddComponent<Image>();
        img->setColor(static_cast<int>(i) == value_ ? Color{0.8f, 0.9f, 1, 1} : Color::white());
        auto* button = item->AddComponent<Button>();
        button->setTargetGraphic(img);
        int index = static_cast<int>(i);
        // The index is captured by value, since the loop variable is gone when the click comes.
        // The captured dropdown has to outlive the list, and OnDestroy closes the list for that
        // reason.
        button->onClick.Add([this, index] {
            setValue(index);
            Hide();
        });
        GameObject* label = GameObject::Create("Item Label");
        RectTransform* tr = RectTransform::ConvertInPlace(label);
        tr->SetParent(ir, false);
        tr->setAnchorMin({0, 0});
        tr->setAnchorMax({1, 1});
        // Leaves the label 20 units narrower than its item.
        tr->setSizeDelta({-20, 0});
        auto* text = label->AddComponent<Text>();
        text->setText(options[i].text);
        text->setFontSize(itemFontSize);
        text->setColor(Color::black());
        text->setAlignment(TextAnchor::MiddleLeft);
        // The label takes no raycasts, so the pointer meets the item's image behind it.
        text->raycastTarget = false;
    }
    list_ = list;
}

void Dropdown::Hide() {
    if (GameObject* l = list_.get()) Destroy(l);
    // Cleared at once, so that the next click opens a new list.
    list_ = nullptr;
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    if (list_) Hide();
    else Show();
}

void Dropdown::OnDestroy() { Hide(); }

}  // namespace engine
