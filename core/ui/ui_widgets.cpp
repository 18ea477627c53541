/*
 * Gives UI objects paging, snapping, cell sizing, scrolling text and press or toggle feedback.
 * Several widgets look up the component they act on in Awake or Start, hold it as a Ref and test
 * that Ref before use, so a missing component turns the work into a no-op. Engine events or the
 * per-frame Update then drive them, and results leave through optional callbacks. ScrollSnap
 * measures its page step once and moves by a tween, while ScrollViewAutoSnap, GridAdaption and
 * MarqueeText recompute in Update. The widgets share no state with one another, and only
 * Transition_scence goes through UISeams.
 */
#include "core/ui/ui_widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/ui/ui_seams.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/gfx/font.h"
#include "engine/ui/tween.h"

namespace stage {

using namespace engine;

// ---- ScrollSnap ----------------------------------------------------------------

void ScrollSnap::Awake() {
    scrollRect_ = gameObject()->GetComponent<ScrollRect>();
    if (auto* group = gameObject()->GetComponentInChildren<LayoutGroup>(true)) content_ = group->transform();
    if (ScrollRect* s = scrollRect_.get()) s->onValueChanged.Add(this, [this](Vector2 p) { OnValueChanged(p); });
    // Only children active at this moment count as items. The count and the interval are not
    // refreshed later, so items added or hidden after Awake leave the paging as it was.
    childList_.clear();
    if (Transform* c = content_.get())
        for (Transform* child : c->children())
            if (child->gameObject()->activeSelf()) childList_.push_back(child);
    totalItemNum_ = float(childList_.size());
    // No more items than fit: one page, never a division by zero.
    const float pages = totalItemNum_ - showGridNum;
    // Five items with one showing need four jumps, so a page is 0.25 of the normalised range; with
    // three showing it is 0.5.
    interval_ = pages > 0 ? 1.f / pages : 0.f;
}

void ScrollSnap::OnDestroy() {
    // The listener captures this, so it has to come off before the widget goes. The tween is
    // stopped through the same transform SkipPage starts it on.
    if (ScrollRect* s = scrollRect_.get()) s->onValueChanged.Remove(this);
    Tweens::Kill(transform());
}

int ScrollSnap::PageOf(float position) const {
    // A NaN or infinite position must not reach the cast below, where converting it to int is
    // undefined.
    if (interval_ <= 0 || !std::isfinite(position)) return 0;
    // Halves go to the even page (the default rounding mode).
    return static_cast<int>(std::nearbyint(position / interval_));
}

// Reports a page only while the position is near one, by the fractional part of the page count.
// With interval 0.25 and checkOffset 0.4, position 0.3 is 1.2 pages and reports page 1, while
// 0.375 is 1.5 pages and reports nothing. Successive changes near the same page report it again,
// so the callback must accept repeats.
void ScrollSnap::OnValueChanged(Vector2 position) {
    if (interval_ <= 0) return;
    const float steps = position.x / interval_;
    const float f = steps - std::floor(steps);
    if ((f < checkOffset || f > 1 - checkOffset) && onChangePage) onChangePage(PageOf(position.x));
}

void ScrollSnap::OnEndDrag(PointerEventData&) {
    ScrollRect* s = scrollRect_.get();
    float value = 0;
    if (s && s->horizontalScrollbar()) value = s->horizontalScrollbar()->value();
    else if (s) value = s->horizontalNormalizedPosition();
    const int page = PageOf(value);
    // The -1 selects the default duration. The callback below runs once the tween has been
    // requested, not when the bar arrives.
    SkipPage(page, -1);
    if (onEndDrag) onEndDrag(page);
}

void ScrollSnap::SkipPage(int index, float value) {
    const float duration = value == -1 ? delay : value;
    // Stopping comes before the scrollbar check, so a jump that cannot move anything still ends
    // the previous one.
    Tweens::Kill(transform());
    ScrollRect* s = scrollRect_.get();
    if (!s || !s->horizontalScrollbar()) return;
    // The tween can outlive the scrollbar, so its lambdas hold a Ref and test it on each call
    // instead of keeping a raw pointer.
    Ref<Scrollbar> bar(s->horizontalScrollbar());
    Tweens::To(
        transform(), [bar] { return bar ? bar->value() : 0.f; },
        [bar](float v) {
            if (Scrollbar* b = bar.get()) b->setValue(v);
        },
        interval_ * float(index), duration);
}

// ---- ScrollViewAutoSnap --------------------------------------------------------

void ScrollViewAutoSnap::Start() {
    if (bttns.size() < 2 || !panel || !center) {
        Debug::LogError(fmt::format("ScrollViewAutoSnap on {}: needs a panel, a centre and at least two items",
                                    gameObject()->name()));
        return;
    }
    // Update indexes distance by the positions in bttns, so bttns must not grow after this.
    distance.assign(bttns.size(), 0);
    if (!bttns[0] || !bttns[1]) return;
    // The gap between the first two items stands for every gap, so the items need even spacing,
    // laid out left to right in index order.
    bttnDistance = std::fabs(bttns[1]->anchoredPosition().x - bttns[0]->anchoredPosition().x);
    contentInitialPosition = panel->anchoredPosition();
    ready_ = true;
}

void ScrollViewAutoSnap::Update() {
    // The pull pauses during a drag so that it does not work against the user's movement.
    if (!ready_ || dragging || !panel || !center) return;
    const float cx = center->position().x;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < bttns.size(); ++i) {
        // An item that is gone counts as infinitely far and so loses to any live one.
        distance[i] = bttns[i] ? std::fabs(cx - bttns[i]->position().x) : std::numeric_limits<float>::infinity();
        // The last index with the smallest distance wins a tie.
        if (distance[i] <= best) {
            best = distance[i];
            minButtonNum = static_cast<int>(i);
        }
    }
    // The panel moves left as the index grows: with items 200 apart and item 2 nearest, the offset
    // is -400 from the panel's starting x.
    LerpToButton(-bttnDistance * float(minButtonNum));
}

// Covers part of the remaining distance per call, so the panel eases in: at a frame time of 0.02 s
// k is 0.2, a fifth of the way. The cap at 1 keeps frames longer than 0.1 s from overshooting.
void ScrollViewAutoSnap::LerpToButton(float target) {
    RectTransform* p = panel.get();
    if (!p) return;
    const float k = std::min(1.f, Time::deltaTime() * 10);
    Vector2 a = p->anchoredPosition();
    const float want = contentInitialPosition.x + target;
    p->setAnchoredPosition({a.x + (want - a.x) * k, a.y});
}

void ScrollViewAutoSnap::EndDrag() {
    dragging = false;
    Debug::Log(fmt::format("Drag Ended. Closest button is: {}", minButtonNum));
}

void ScrollViewAutoSnap::SetButtonAsCenter(int index) {
    if (index < 0 || index >= static_cast<int>(bttns.size())) {
        Debug::LogError("Index out of range.");
        return;
    }
    LerpToButton(-bttnDistance * float(index));
    minButtonNum = index;
}

// ---- ScrollViewHandler ---------------------------------------------------------

void ScrollViewHandler::OnBeginDrag(PointerEventData&) {
    Debug::Log("被拖拽");
    if (dragFunc) dragFunc();
}
void ScrollViewHandler::OnDrag(PointerEventData&) { Debug::Log("被拖拽"); }
void ScrollViewHandler::OnEndDrag(PointerEventData&) {
    Debug::Log("被拖拽");
    if (dragEndFunc) dragEndFunc();
}

// ---- GridAdaption --------------------------------------------------------------

void GridAdaption::Start() {
    m_parent = dynamic_cast<RectTransform*>(transform());
    m_grid = gameObject()->GetComponent<GridLayoutGroup>();
    // The starting cell size is kept because Adapt overwrites cellSize; taking proportions from
    // this fixed copy avoids rounding drift over many frames.
    if (GridLayoutGroup* g = m_grid.get()) ratio = g->cellSize;
}

void GridAdaption::Update() { Adapt(); }

void GridAdaption::Adapt() {
    GridLayoutGroup* g = m_grid.get();
    RectTransform* r = m_parent.get();
    if (!g || !r) return;
    const int n = g->constraintCount;
    const Rect rect = r->rect();
    switch (g->constraint) {
        case GridConstraint::Flexible:
            Debug::LogWarning(gameObject()->name() + "未做行列约束，无需添加限制脚本");
            return;
        case GridConstraint::FixedColumnCount: {
            // A zero starting side or no columns leaves the cells as they are.
            if (n < 1 || ratio.x == 0) return;
            // Takes gaps and padding off before dividing: width 430, four columns, spacing 10 and
            // no padding give (430 - 30) / 4 = 100. A starting cell of 80 by 40 then becomes 100
            // by 50.
            const float w = (rect.width - (g->spacing.x * float(n - 1) + float(g->padding.left + g->padding.right))) / float(n);
            g->cellSize = {w, w * ratio.y / ratio.x};
            return;
        }
        case GridConstraint::FixedRowCount: {
            if (n < 1 || ratio.y == 0) return;
            const float h = (rect.height - (g->spacing.y * float(n - 1) + float(g->padding.top + g->padding.bottom))) / float(n);
            g->cellSize = {h * ratio.x / ratio.y, h};
            return;
        }
    }
}

// ---- MarqueeText ---------------------------------------------------------------

namespace {
// `count` code points of `text` from code point `from`.
std::string Slice(const std::string& text, int from, int count) {
    // Cutting by code points rather than bytes keeps multi-byte characters whole. Each one is
    // encoded back into one to four bytes; U+4E2D, for example, becomes E4 B8 AD. A range running
    // past the end is clipped.
    std::u32string cps = Font::DecodeUtf8(text);
    std::string out;
    for (int i = from; i < from + count && i < static_cast<int>(cps.size()); ++i) {
        char32_t c = cps[i];
        if (c < 0x80) out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
int Length(const std::string& text) { return static_cast<int>(Font::DecodeUtf8(text).size()); }
}  // namespace

void MarqueeText::Awake() { textComponent_ = gameObject()->GetComponent<Text>(); }

void MarqueeText::SetText(const std::string& text) {
    displayedText_ = text;
    startIndex_ = 0;
    Text* t = textComponent_.get();
    if (!t) return;
    // A text shorter than the window shows whole.
    if (Length(text) >= visibleCharacters) t->setText(Slice(text, 0, visibleCharacters));
    else t->setText(text);
}

void MarqueeText::Show() {
    if (Text* t = textComponent_.get()) t->setText(Slice(displayedText_, startIndex_, visibleCharacters));
}

void MarqueeText::Update() {
    if (!isScrolling_) return;
    timer_ += Time::deltaTime();
    // A speed of 2 steps every 0.5 s. Zero or negative speeds never step, which also avoids
    // dividing by zero.
    if (scrollSpeed > 0 && timer_ >= 1 / scrollSpeed) {
        ++startIndex_;
        timer_ = 0;
    }
    // Twelve characters in a window of ten show from 0, 1 and 2; index 3 would need thirteen, so
    // it wraps to 0 and the last slice stays until the next frame. A text shorter than the window
    // keeps what SetText showed.
    if (startIndex_ + visibleCharacters <= Length(displayedText_)) Show();
    else startIndex_ = 0;
}

// ---- GameSlider, ToggleExtend, ButtonHander, InputFieldAssist ------------------

void GameSlider::OnBeginDrag(PointerEventData& e) {
    Slider::OnBeginDrag(e);
    // The base handler runs first, so the callback gets the value as it stands afterwards.
    if (beiginDrag) beiginDrag(value());
}

void GameSlider::OnEndDrag(PointerEventData& e) {
    Slider::OnEndDrag(e);
    if (endDrag) endDrag(value());
}

void ToggleExtend::Awake() {
    toggle_ = gameObject()->GetComponent<Toggle>();
    if (Toggle* t = toggle_.get()) {
        // The listener hears only later changes, so the current state is applied by hand first.
        _OnValueChange(t->isOn());
        RegisterListener();
    }
}

void ToggleExtend::OnDestroy() {
    if (Toggle* t = toggle_.get())
        while (t->onValueChanged.Remove(this)) {
        }
}

void ToggleExtend::RegisterListener() {
    if (Toggle* t = toggle_.get()) t->onValueChanged.Add(this, [this](bool on) { _OnValueChange(on); });
}

void ToggleExtend::_OnValueChange(bool isON) {
    if (GameObject* n = normalStyle.get()) n->SetActive(!isON);
    if (GameObject* o = onStyle.get()) o->SetActive(isON);
}

void ButtonHander::OnPointerDown(PointerEventData&) {
    auto* b = gameObject()->GetComponent<Button>();
    // The scale is set outright rather than multiplied, so repeated presses do not add up.
    if (b && b->IsInteractable()) transform()->setLocalScale({1.2f, 1.2f, 1.2f});
}

void ButtonHander::OnPointerUp(PointerEventData&) {
    auto* b = gameObject()->GetComponent<Button>();
    if (b && b->IsInteractable()) transform()->setLocalScale({1, 1, 1});
}

void InputFieldAssist::OnPointerDown(PointerEventData& e) {
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(nullptr);
    InputField::OnPointerDown(e);
}

// ---- BaseItem, Transition_scence -----------------------------------------------

void BaseItem::AddButtonClickListener(Button* btn, std::function<void()> action) {
    if (!btn) return;
    // Clearing first lets a reused item be bound again without its old action firing too, but it
    // also drops listeners added elsewhere. An empty action leaves just the sound hook, which
    // captures this, so the item must outlive the button's clicks.
    btn->onClick.RemoveAll();
    if (action) btn->onClick.Add(std::move(action));
    btn->onClick.Add([this] { BtnPlaySound(); });
}

void BaseItem::AddToggleClickListener(Toggle* toggle, std::function<void(bool)> action) {
    if (!toggle) return;
    toggle->onValueChanged.RemoveAll();
    if (action) toggle->onValueChanged.Add(std::move(action));
    toggle->onValueChanged.Add([this](bool on) { TogglePlaySound(on); });
}

void Transition_scence::OPTransition_scence() {
    // Neither slot is required: the scene loads even when the role could not be removed.
    if (UISeams::deleteRole) UISeams::deleteRole("1");
    else Debug::LogWarning("Transition_scence: no role registry to delete role 1");
    if (UISeams::forgetRoleModelType) UISeams::forgetRoleModelType("1");
    SceneManager::LoadScene("Transition_scence");
}

}  // namespace stage
