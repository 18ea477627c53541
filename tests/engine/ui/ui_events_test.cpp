/*
 * Feeds scripted fingers, a mouse, injected pointers and injected text into a small canvas and
 * checks which handlers and controls answer. The fixture builds a window with two buttons and a
 * masked list, plus a hidden popup; clicks on those buttons and pointer events on the recorders
 * land in one list, events_, so their order can be compared. Pointer and text input is set first
 * and handled when a frame runs, so results are read after Player::Frame. The expected numbers
 * come from positions on a 120 x 200 screen with y going up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

// The running test's events_, set in SetUp and null again after TearDown. Recorders are made by
// AddComponent without arguments, so they reach the list through this pointer.
std::vector<std::string>* gEvents = nullptr;

// Writes "name:event" for every pointer event it gets.
class Recorder final : public MonoBehaviour,
                       public IPointerDownHandler,
                       public IPointerUpHandler,
                       public IPointerClickHandler {
    ENGINE_COMPONENT(Recorder)
public:
    Recorder() = default;
    Recorder(const Recorder&) = default;
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }

private:
    void Note(const char* what) {
        // The check lets a recorder get events while no test has its list set.
        if (gEvents) gEvents->push_back(gameObject()->name() + ":" + what);
    }
};

class UIEventsTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        gEvents = &events_;
        canvas_ = MakeCanvas();
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        // Window: 100 x 150 in the middle of the 120 x 200 screen (x 10..110, y 25..175).
        window_ = Box(canvas_, "window", {100, 150});
        Paint(window_, {0.2f, 0.2f, 0.2f, 1});
        window_->gameObject()->AddComponent<Recorder>();
        // The window's centre is (60, 100), so the offset (0, 50) puts this 40 x 20 button at x
        // 40..80, y 140..160.
        ok_ = MakeButton(window_, "ok", {0, 50});    // around (60, 150)
        off_ = MakeButton(window_, "off", {0, 20});  // around (60, 120)
        // Disabled, yet it still covers the window: a tap on it must neither click nor fall
        // through to the window's Recorder.
        off_->setInteractable(false);
        // A vertical list, 80 x 40 around (60, 60), of ten 20-high buttons.
        RectTransform* view = Box(window_, "view", {80, 40}, {0, -40});
        Paint(view, Color::white());
        view->gameObject()->AddComponent<RectMask2D>();
        scroll_ = view->gameObject()->AddComponent<ScrollRect>();
        scroll_->horizontal = false;
        // Without inertia the list stops with the finger, which keeps the distances in the drag
        // cases exact.
        scroll_->inertia = false;
        // Pinned to the view's top left corner. 200 high in a view of 40, it can scroll by 200 -
        // 40 = 160.
        content_ = Node(view, "content", {0, 1}, {0, 1}, {0, 1}, {80, 200});
        content_->gameObject()->AddComponent<VerticalLayoutGroup>();
        scroll_->setContent(content_);
        // The layout group stacks the items from the top. The view spans y 40..80, so item0 lies
        // at y 60..80 and item1 at y 40..60 while the list is unscrolled.
        for (int i = 0; i < 10; ++i) {
            RectTransform* item = Node(content_, ("item" + std::to_string(i)).c_str(), {0, 0}, {0, 0}, {0.5f, 0.5f}, {80, 20});
            Paint(item, Color::white());
            auto* b = item->gameObject()->AddComponent<Button>();
            std::string name = item->gameObject()->name();
            b->onClick.Add([this, name] { events_.push_back(name + ":click"); });
        }
        // Popup over the ok button, hidden until a case shows it.
        popup_ = Box(canvas_, "popup", {60, 60}, {0, 50});
        // Added to the canvas after the window, so it lies on top. It spans x 30..90, y 120..180
        // and hides the whole ok button.
        Paint(popup_, {0, 0, 1, 1});
        popup_->gameObject()->AddComponent<Recorder>();
        popup_->gameObject()->SetActive(false);
    }
    void TearDown() override {
        // Cleared before the base teardown, so nothing that happens there can write to this test's
        // list.
        gEvents = nullptr;
        UIFixture::TearDown();
    }

    Button* MakeButton(RectTransform* parent, const char* name, Vector2 at) {
        RectTransform* r = Box(parent, name, {40, 20}, at);
        Paint(r, Color::white());
        auto* b = r->gameObject()->AddComponent<Button>();
        // The callback keeps its own copy of the name, so the caller's pointer need not outlive
        // this call.
        b->onClick.Add([this, n = std::string(name)] { events_.push_back(n + ":click"); });
        return b;
    }

    // One finger's path, a position per frame, then lifted.
    void Touch(const std::vector<Vector2>& path) {
        // Each position lasts one frame. The lift needs a frame of its own, in which the up and
        // the click are sent, so a path of n points runs n + 1 frames.
        for (Vector2 p : path) {
            InputDriver::SetFingers({{0, p}});
            Player::Frame();
        }
        InputDriver::SetFingers({});
        Player::Frame();
    }

    Canvas* canvas_ = nullptr;
    RectTransform *window_ = nullptr, *popup_ = nullptr, *content_ = nullptr;
    Button *ok_ = nullptr, *off_ = nullptr;
    ScrollRect* scroll_ = nullptr;
    std::vector<std::string> events_;
};

// Runs each path against the same canvas and compares both the events and how far the list moved,
// so a drag that also clicks, or a tap that also scrolls, fails.
TEST_F(UIEventsTest, ScriptedTouchesReachTheNearestHandler) {
    struct Case {
        const char* name;
        bool popup;
        std::vector<Vector2> path;
        std::vector<std::string> want;
        float contentRise;  // how far the list moved up
    };
    // A release belongs to what was pressed: going from the button to (20, 100) gives the window's
    // Recorder nothing. The first drag moves the finger from y 70 to 110, so the list rises 40.
    // The second moves it 180, from 50 to 230, but the list stops at its range of 160.
    const std::vector<Case> cases = {
        {"tap on a button", false, {{60, 150}}, {"ok:click"}, 0},
        {"a small wobble is still a tap", false, {{60, 150}, {64, 152}, {62, 149}}, {"ok:click"}, 0},
        {"press on a button, release outside it", false, {{60, 150}, {20, 100}}, {}, 0},
        {"tap on a disabled button", false, {{60, 120}}, {}, 0},
        {"tap on the window's background", false, {{15, 30}}, {"window:down", "window:up", "window:click"}, 0},
        {"tap outside every canvas graphic", false, {{3, 3}}, {}, 0},
        {"popup over the window takes the tap", true, {{60, 150}}, {"popup:down", "popup:up", "popup:click"}, 0},
        {"tap on a list item", false, {{60, 70}}, {"item0:click"}, 0},
        {"drag on the list scrolls it and clicks nothing", false, {{60, 70}, {60, 80}, {60, 90}, {60, 110}}, {}, 40},
        {"the list stops at its end", false, {{60, 50}, {60, 110}, {60, 170}, {60, 230}}, {}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        // 1 is the top of the list; an earlier row may have left it scrolled.
        scroll_->setVerticalNormalizedPosition(1);
        popup_->gameObject()->SetActive(c.popup);
        // Lets the scroll position and the popup's state take effect before the starting edge is
        // measured.
        Player::Frame();
        const float topBefore = ScreenRect(content_, *canvas_).yMax();
        Touch(c.path);
        EXPECT_EQ(events_, c.want);
        EXPECT_NEAR(ScreenRect(content_, *canvas_).yMax() - topBefore, c.contentRise, 0.01f);
    }
}

TEST_F(UIEventsTest, InjectedPointersAndTheMouseDriveTheSameEvents) {
    // An injected down and up in one frame make a tap.
    EventSystem::InjectPointerDown(7, {60, 150});
    // Queued before any frame has run, so the down must not be lost when the up arrives in the
    // same frame.
    EventSystem::InjectPointerUp(7, {60, 150});
    Player::Frame();
    EXPECT_EQ(events_, std::vector<std::string>{"ok:click"});
    // The mouse (the desktop window's pointer).
    events_.clear();
    InputDriver::SetPointer({15, 30}, true);
    Player::Frame();
    InputDriver::SetPointer({15, 30}, false);
    Player::Frame();
    EXPECT_EQ(events_, (std::vector<std::string>{"window:down", "window:up", "window:click"}));
    EventSystem* es = EventSystem::current();
    ASSERT_TRUE(es);
    // The button is already released, but the pointer still rests on the window at (15, 30), and
    // hovering is enough.
    EXPECT_TRUE(es->IsPointerOverGameObject());
    InputDriver::SetPointer({3, 3}, false);
    Player::Frame();
    EXPECT_FALSE(es->IsPointerOverGameObject());
}

// The changes add up from row to row, so the order matters. The ok image stays out of raycasts
// after the second row, and the last row must turn blocking back on after the third turned it off.
TEST_F(UIEventsTest, RaycastsSkipWhatCannotTakePointers) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string topmost;  // "" for no hit
    };
    // Sits on the window, so it also governs the buttons and the list inside it.
    auto* group = window_->gameObject()->AddComponent<CanvasGroup>();
    const std::vector<Case> cases = {
        {"the button", [] {}, "ok"},
        {"not a raycast target: the window below", [&] { ok_->GetComponent<Image>()->raycastTarget = false; }, "window"},
        {"a group that does not block lets everything below through", [&] { group->blocksRaycasts = false; }, ""},
        {"outside the list's mask", [&] { group->blocksRaycasts = true; }, "window"},
    };
    // One point per case, matched by index. (60, 30) is below the view's lower edge at y 40 but
    // still inside the window, which starts at y 25.
    const Vector2 at[] = {{60, 150}, {60, 150}, {60, 150}, {60, 30}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].change();
        // The list's items below the view sit under (60, 30) but are masked.
        auto hits = EventSystem::RaycastAll(at[i]);
        // The first hit is the topmost one; an empty list becomes "" to match the table.
        EXPECT_EQ(hits.empty() ? std::string() : hits.front().gameObject->name(), cases[i].topmost);
    }
}

TEST_F(UIEventsTest, ControlsChangeTheirValuesFromPointersAndText) {
    // Slider: 100 wide around (60, 100), handle track = the slider itself.
    RectTransform* sr = Box(canvas_, "slider", {100, 10}, {0, 0});
    Paint(sr, Color::white());
    auto* slider = sr->gameObject()->AddComponent<Slider>();
    slider->setMinValue(1);
    slider->setMaxValue(5);
    std::vector<float> values;
    slider->onValueChanged.Add([&](float v) { values.push_back(v); });
    // The slider spans x 10..110. At 35 the share is 25 / 100, so the value is 1 + 0.25 * 4 = 2;
    // at 85 it is 1 + 0.75 * 4 = 4; 200 lies past the end. Lifting the finger adds no fourth
    // value.
    Touch({{35, 100}, {85, 100}, {200, 100}});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 2, 1e-4f);  // a quarter along 1..5
    EXPECT_NEAR(values[1], 4, 1e-4f);
    EXPECT_NEAR(values[2], 5, 1e-4f);  // clamped at the end
    slider->setWholeNumbers(true);
    slider->setValue(3.6f);
    EXPECT_EQ(slider->value(), 4.f);
    slider->setValue(std::nanf(""));
    EXPECT_EQ(slider->value(), 1.f) << "a NaN value falls back to the minimum";

    // Toggle pair in a group: one stays on.
    auto* groupGo = GameObject::Create("group");
    auto* tg = groupGo->AddComponent<ToggleGroup>();
    RectTransform* ta = Box(canvas_, "a", {20, 20}, {-40, -80});
    RectTransform* tb = Box(canvas_, "b", {20, 20}, {40, -80});
    Paint(ta, Color::white());
    Paint(tb, Color::white());
    auto* a = ta->gameObject()->AddComponent<Toggle>();
    auto* b = tb->gameObject()->AddComponent<Toggle>();
    // Switched off before it joins the group, so the tap at (100, 20) really has to turn it on.
    b->SetIsOnWithoutNotify(false);
    a->setGroup(tg);
    b->setGroup(tg);
    Touch({{100, 20}});  // b
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(a->isOn());
    Touch({{100, 20}});  // b again: the group keeps it on
    EXPECT_TRUE(b->isOn());

    // Input field: selected by a press, fed by injected text, ended by Return.
    RectTransform* fr = Box(canvas_, "field", {60, 20}, {0, -40});
    Paint(fr, Color::white());
    auto* field = fr->gameObject()->AddComponent<InputField>();
    field->characterLimit = 4;
    std::string ended;
    field->onEndEdit.Add([&](const std::string& s) { ended = s; });
    Touch({{60, 60}});
    EXPECT_TRUE(field->isFocused());
    // All three injections are handled in order within one frame. The first text fills the limit
    // of four, "c" is refused and the backspace removes "b". Counted in UTF-8 bytes the first text
    // would be 8 long and would not fit.
    EventSystem::InjectText("名字ab");
    EventSystem::InjectText("c");
    // True stands for backspace; the false further down is Return, which ends the edit.
    EventSystem::InjectEditKey(true);
    Player::Frame();
    EXPECT_EQ(field->text(), "名字a") << "the limit counts characters; backspace takes one whole character";
    EventSystem::InjectEditKey(false);
    Player::Frame();
    EXPECT_EQ(ended, "名字a");
    EXPECT_FALSE(field->isFocused());

    // Dropdown: a click shows the list, a click on an option picks it.
    RectTransform* dr = Box(canvas_, "dropdown", {60, 20}, {0, 80});
    Paint(dr, Color::white());
    auto* dd = dr->gameObject()->AddComponent<Dropdown>();
    dd->itemHeight = 20;
    dd->AddOptions({"一", "二", "三"});
    int picked = -1;
    dd->onValueChanged.Add([&](int v) { picked = v; });
    Touch({{60, 180}});
    ASSERT_TRUE(dd->expanded());
    // The dropdown spans y 170..190 and its rows are 20 high, so they cover 150..170, 130..150 and
    // 110..130. y 120 falls in the third, index 2.
    Touch({{60, 120}});  // the third row below the dropdown
    EXPECT_EQ(picked, 2);
    Player::Frame();
    EXPECT_FALSE(dd->expanded());
}

}  // namespace
}  // namespace stage_test
