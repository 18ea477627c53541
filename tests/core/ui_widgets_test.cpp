/*
 * Tests the stage UI widgets on a small built scene: paging and snapping scroll views, scrolling
 * text, grid cell fitting, buttons, sliders, input fields, toggles and a scene transition. The
 * fixture supplies a canvas and an event system, and each test hangs its own objects under them.
 * Input is injected as pointer or text events, and time moves on by whole player frames or by
 * stepping the tweens directly, so results don't depend on the real clock. Widgets whose fields
 * are read on waking are built on an inactive object, filled in, and then activated. Several tests
 * run a table of cases, destroying each case's objects and running a frame before the next.
 */
#include <gtest/gtest.h>

#include "core/ui/ui_seams.h"
#include "core/ui/ui_widgets.h"
#include "engine/core/scene.h"
#include "engine/ui/tween.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

using stage::ButtonHander;
using stage::GameSlider;
using stage::GridAdaption;
using stage::InputFieldAssist;
using stage::MarqueeText;
using stage::ScrollSnap;
using stage::ScrollViewAutoSnap;
using stage::ToggleExtend;

// Shares one canvas and one event system per test. The base fixture is set up first and torn down
// last, so the objects made here live inside its lifetime.
class UIWidgetsTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        canvas_ = MakeCanvas();
        // Injected pointer and text events, and the selection read through EventSystem::current(),
        // need an EventSystem in the scene.
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        // The seams are global hooks, and one test fills them with lambdas that refer to its own
        // locals. Resetting them here keeps those from being called after the test body has ended.
        stage::UISeams::Reset();
        UIFixture::TearDown();
    }

    // A horizontal scroll view of `items` cells with a horizontal scrollbar,
    // carrying ScrollSnap (made inactive so the fields go in before Awake).
    ScrollSnap* Snap(int items, float showGridNum) {
        RectTransform* view = Box(canvas_, "view", {100, 40});
        view->gameObject()->SetActive(false);
        auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
        RectTransform* content = Node(view, "content", {0, 1}, {0, 1}, {0, 1}, {100.f * items, 40});
        content->gameObject()->AddComponent<HorizontalLayoutGroup>();
        for (int i = 0; i < items; ++i) Node(content, "item", {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 40});
        // An extra child that must not count: a view made with 5 items has 6 children but still
        // reports 5.
        Node(content, "inactive", {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 40})->gameObject()->SetActive(false);
        scroll->setContent(content);
        RectTransform* barRect = Box(canvas_, "bar", {100, 10}, {0, -50});
        auto* bar = barRect->gameObject()->AddComponent<Scrollbar>();
        scroll->setHorizontalScrollbar(bar);
        auto* snap = view->gameObject()->AddComponent<ScrollSnap>();
        snap->showGridNum = showGridNum;
        // Activation comes last because the widget picks up its content, scrollbar and showGridNum
        // when it wakes.
        view->gameObject()->SetActive(true);
        return snap;
    }

    Canvas* canvas_ = nullptr;
};

TEST_F(UIWidgetsTest, ScrollSnapPagesRoundHalvesToEvenAndJumpsStopEachOther) {
    struct Case {
        int items;
        float showGridNum;
        float interval;
        std::vector<std::pair<float, int>> pages;  // position -> page
    };
    // The interval is 1 / (items - showGridNum): 5 items showing 1 give 1/4, and 3 showing 1.5
    // give 1/1.5. The page is position / interval rounded, with halves going to the even page:
    // 0.625 / 0.25 = 2.5 gives 2, while 0.875 / 0.25 = 3.5 gives 4. When the items all fit, the
    // interval is 0 and the page stays 0 with no division.
    const Case cases[] = {
        {5, 1, 0.25f, {{0.6f, 2}, {0.625f, 2}, {0.875f, 4}, {0.1f, 0}, {1, 4}}},
        {3, 1.5f, 2 / 3.f, {{0.5f, 1}, {1, 2}}},
        {2, 2, 0, {{0.6f, 0}, {1, 0}}},  // no more items than fit: page 0 only
        {1, 3, 0, {{0.9f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, " + std::to_string(c.showGridNum) + " shown");
        ScrollSnap* snap = Snap(c.items, c.showGridNum);
        EXPECT_EQ(snap->totalItemNum(), float(c.items)) << "active items only";
        EXPECT_EQ(snap->childList().size(), std::size_t(c.items));
        EXPECT_NEAR(snap->interval(), c.interval, 1e-6f);
        for (auto [position, page] : c.pages) EXPECT_EQ(snap->PageOf(position), page) << position;
        Destroy(snap->gameObject());
        // The bar is found by name, so the previous case's bar has to be gone before the next call
        // to Snap makes another.
        Destroy(GameObject::Find("bar"));
        Player::Frame();
    }

    ScrollSnap* snap = Snap(5, 1);
    std::vector<int> changed, ended;
    snap->SetChangePageAction([&](int p) { changed.push_back(p); });
    snap->SetEndDragAction([&](int p) { ended.push_back(p); });
    Scrollbar* bar = snap->scrollRect()->horizontalScrollbar();
    // Near a page (within checkOffset of it) reports it; between pages not.
    snap->OnValueChanged({0.26f, 0});
    // 0.26 lies 0.01 from page 1 at 0.25 and is reported. 0.375 is 0.125 from both page 1 and page
    // 2, too far from either, so the list keeps its single entry.
    snap->OnValueChanged({0.375f, 0});
    EXPECT_EQ(changed, std::vector<int>{1});
    // Set without notifying, so that the list of changed pages isn't touched. The end of the drag
    // then reads 0.625 from the bar, which rounds to page 2.
    bar->SetValueWithoutNotify(0.625f);
    PointerEventData e;
    snap->OnEndDrag(e);
    EXPECT_EQ(ended, std::vector<int>{2});
    // Ten steps of 0.02 make 0.2 seconds of tween time, by which the bar must have settled at 2 *
    // 0.25 = 0.5.
    for (int i = 0; i < 10; ++i) Tweens::Step(0.02f);
    EXPECT_NEAR(bar->value(), 0.5f, 1e-5f) << "page 2 of 0.25 steps";
    // A second jump stops the first.
    snap->SkipPage(4, 1);
    snap->SkipPage(1, 1);
    // Two live tweens would both write the bar's value, and the one for page 4 could win. With one
    // left, a step of a full second ends at page 1, or 0.25.
    EXPECT_EQ(Tweens::activeCount(), 1);
    Tweens::Step(1);
    EXPECT_NEAR(bar->value(), 0.25f, 1e-5f);
}

TEST_F(UIWidgetsTest, AutoSnapCentresTheNearestItemAndRefusesTooFewItems) {
    struct Case {
        const char* name;
        std::vector<float> itemsX;  // anchored x of the items
        float centreX;
        int want;       // -1: refused
    };
    // With the centre at 180 the distances are 180, 80 and 20, so item 2 wins. At 50 they are 50,
    // 50 and 150, and the tie between items 0 and 1 goes to 1.
    const Case cases[] = {
        {"nearest", {0, 100, 200}, 180, 2},
        {"a tie goes to the higher index", {0, 100, 200}, 50, 1},
        {"a single item is refused", {0}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* holder = Box(canvas_, "holder", {300, 50});
        holder->gameObject()->SetActive(false);
        RectTransform* panel = Node(holder, "panel", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {300, 50});
        auto* snap = holder->gameObject()->AddComponent<ScrollViewAutoSnap>();
        snap->panel = panel;
        // The centre marker and the panel both hang from the holder's left edge, and the items
        // from the panel's left edge. While the panel is at 0, item and centre x values can
        // therefore be compared directly.
        snap->center = Node(holder, "center", {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {1, 1}, {c.centreX, 0});
        for (float x : c.itemsX) snap->bttns.push_back(Node(panel, "item", {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {10, 10}, {x, 0}));
        holder->gameObject()->SetActive(true);
        Player::Frame();
        Player::Frame();
        if (c.want < 0) {
            EXPECT_TRUE(LogContains(LogType::Error, "at least two items"));
            EXPECT_EQ(panel->anchoredPosition().x, 0.f) << "stays still";
        } else {
            EXPECT_EQ(snap->minButtonNum, c.want);
            // In both accepted cases the chosen item starts to the right of the centre (200
            // against 180, 100 against 50), so the panel has to move left.
            EXPECT_LT(panel->anchoredPosition().x, 0.f) << "moving the item toward the centre";
        }
        // Index 7 is beyond the item list in each case. The message is checked for the accepted
        // cases; for the refused one the call just has to return.
        snap->SetButtonAsCenter(7);
        if (c.want >= 0) EXPECT_TRUE(LogContains(LogType::Error, "Index out of range."));
        Destroy(holder->gameObject());
        Player::Frame();
    }
}

TEST_F(UIWidgetsTest, MarqueeShowsAWindowOfCodePoints) {
    auto* text = Box(canvas_, "marquee", {200, 30})->gameObject()->AddComponent<Text>();
    auto* m = text->gameObject()->AddComponent<MarqueeText>();
    // The window is 10 characters, so 12 characters leave start indices 0, 1 and 2. Each of these
    // characters takes several bytes in UTF-8, so a window counted in bytes would show a
    // different, broken text.
    m->SetText("一二三四五六七八九十甲乙");  // 12 characters
    EXPECT_EQ(text->text(), "一二三四五六七八九十");
    m->StartMarquee();
    // Stepped frames of 1/30 s: the first step lands after half a second.
    struct Check {
        int frames;
        const char* shown;
        int startIndex;
    };
    // Between steps (each 15 or 16 frames after the last).
    const Check checks[] = {{10, "一二三四五六七八九十", 0},
                            {20, "二三四五六七八九十甲", 1},
                            {38, "三四五六七八九十甲乙", 2},
                            {56, "一二三四五六七八九十", 0}};  // past the end: back to 0, shown from the next frame
    int ran = 0;
    for (const Check& c : checks) {
        // Runs just the frames still missing to reach this check's total, for example 38 - 20 = 18
        // for the third.
        Player::RunFrames(c.frames - ran);
        ran = c.frames;
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(text->text(), c.shown);
        EXPECT_EQ(m->startIndex(), c.startIndex);
    }
    m->StopMarquee();
    // A text shorter than the window shows whole.
    m->SetText("短文");
    EXPECT_EQ(text->text(), "短文");
}

TEST_F(UIWidgetsTest, GridAdaptionFitsCellsToTheConstrainedCount) {
    struct Case {
        const char* name;
        GridConstraint constraint;
        int count;
        Vector2 rect, spacing, startCell;
        RectOffset padding;
        Vector2 want;
    };
    // The constrained side is what remains after padding and gaps, divided by the count, and the
    // other side keeps the starting proportions. Two padded columns: (210 - 10 - 10) / 2 = 95
    // wide, and 60 * 95 / 40 = 142.5 high. Two rows: (130 - 10 - 10) / 2 = 55 high, and 30 * 55 /
    // 20 = 82.5 wide. A zero count or zero starting width would be a divisor here, so those cells
    // stay as they were.
    const Case cases[] = {
        {"three columns", GridConstraint::FixedColumnCount, 3, {330, 90}, {15, 0}, {50, 25}, {}, {100, 50}},
        {"columns with padding", GridConstraint::FixedColumnCount, 2, {210, 90}, {10, 0}, {40, 60}, {5, 5, 0, 0}, {95, 142.5f}},
        {"two rows", GridConstraint::FixedRowCount, 2, {300, 130}, {0, 10}, {30, 20}, {0, 0, 4, 6}, {82.5f, 55}},
        {"a constraint count of 0 leaves the cells", GridConstraint::FixedColumnCount, 0, {330, 90}, {15, 0}, {50, 25}, {}, {50, 25}},
        {"a zero starting width leaves the cells", GridConstraint::FixedColumnCount, 3, {330, 90}, {0, 0}, {0, 25}, {}, {0, 25}},
        {"flexible: left as it is", GridConstraint::Flexible, 3, {330, 90}, {0, 0}, {50, 25}, {}, {50, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* r = Box(canvas_, "grid", c.rect);
        auto* grid = r->gameObject()->AddComponent<GridLayoutGroup>();
        grid->constraint = c.constraint;
        grid->constraintCount = c.count;
        grid->spacing = c.spacing;
        grid->cellSize = c.startCell;
        grid->padding = c.padding;
        r->gameObject()->AddComponent<GridAdaption>();
        Player::RunFrames(2);
        EXPECT_NEAR(grid->cellSize.x, c.want.x, 1e-3f);
        EXPECT_NEAR(grid->cellSize.y, c.want.y, 1e-3f);
        if (c.constraint == GridConstraint::Flexible) EXPECT_TRUE(LogContains(LogType::Warning, "grid未做行列约束，无需添加限制脚本"));
        Destroy(r->gameObject());
        Player::Frame();
    }
}

TEST_F(UIWidgetsTest, ControlSubclassesAndHelpersReactToPointers) {
    // ButtonHander scales only an interactable button.
    RectTransform* br = Box(canvas_, "button", {40, 20}, {0, 60});
    Paint(br, Color::white());
    auto* button = br->gameObject()->AddComponent<Button>();
    br->gameObject()->AddComponent<ButtonHander>();
    struct Case {
        bool interactable;
        float pressed;
    };
    // The same press and release is sent to both states. The enabled button grows to 1.2 while
    // held, the disabled one stays at 1, and both must be back at 1 after release.
    for (const Case& c : {Case{true, 1.2f}, Case{false, 1.f}}) {
        SCOPED_TRACE(c.interactable);
        button->setInteractable(c.interactable);
        EventSystem::InjectPointerDown(1, {60, 160});
        Player::Frame();
        EXPECT_FLOAT_EQ(br->localScale().x, c.pressed);
        EventSystem::InjectPointerUp(1, {60, 160});
        Player::Frame();
        EXPECT_FLOAT_EQ(br->localScale().y, 1.f);
    }

    // GameSlider reports its value at drag begin and end.
    RectTransform* sr = Box(canvas_, "slider", {100, 10});
    Paint(sr, Color::white());
    auto* slider = sr->gameObject()->AddComponent<GameSlider>();
    std::vector<std::pair<char, float>> drags;
    slider->beiginDrag = [&](float v) { drags.push_back({'b', v}); };
    slider->endDrag = [&](float v) { drags.push_back({'e', v}); };
    EventSystem::InjectPointerDown(1, {20, 100});
    EventSystem::InjectPointerMove(1, {40, 100});
    // The press at x = 20 sets 0.1 and the release at x = 85 gives 0.75, as the 100-wide track
    // starts at x = 10. The drag begins with the move to 40, yet the value reported is still 0.1,
    // not the 0.3 of that position. This second move must not report another beginning.
    EventSystem::InjectPointerMove(1, {85, 100});
    EventSystem::InjectPointerUp(1, {85, 100});
    Player::Frame();
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[0].first, 'b');
    EXPECT_NEAR(drags[0].second, 0.1f, 1e-4f) << "the value at the press";
    EXPECT_NEAR(drags[1].second, 0.75f, 1e-4f);

    // InputFieldAssist drops the selection, then focuses as an input field.
    RectTransform* fr = Box(canvas_, "field", {60, 20}, {0, -60});
    Paint(fr, Color::white());
    auto* field = fr->gameObject()->AddComponent<InputFieldAssist>();
    // Another object is selected first, so the final check shows that the click really moved the
    // selection to the field.
    EventSystem::current()->SetSelectedGameObject(br->gameObject());
    EventSystem::InjectPointerDown(1, {60, 40});
    EventSystem::InjectPointerUp(1, {60, 40});
    EventSystem::InjectText("好");
    Player::Frame();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "好");
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), fr->gameObject());
}

TEST_F(UIWidgetsTest, ToggleExtendFollowsItsToggleAgainAfterTheHelperClearsListeners) {
    RectTransform* tr = Box(canvas_, "toggle", {20, 20});
    // Kept inactive until both style objects are assigned, so that the first activation can
    // already show the right one.
    tr->gameObject()->SetActive(false);
    auto* toggle = tr->gameObject()->AddComponent<Toggle>();
    auto* ext = tr->gameObject()->AddComponent<ToggleExtend>();
    GameObject* normal = Node(tr, "normal", {0, 0}, {1, 1}, {0.5f, 0.5f}, {})->gameObject();
    GameObject* on = Node(tr, "on", {0, 0}, {1, 1}, {0.5f, 0.5f}, {})->gameObject();
    ext->normalStyle = normal;
    ext->onStyle = on;
    tr->gameObject()->SetActive(true);
    EXPECT_TRUE(on->activeSelf()) << "the toggle starts on";
    EXPECT_FALSE(normal->activeSelf());
    toggle->setIsOn(false);
    EXPECT_TRUE(normal->activeSelf());
    // A window helper removes every listener, adds its own, then asks again.
    toggle->onValueChanged.RemoveAll();
    toggle->setIsOn(true);
    EXPECT_FALSE(on->activeSelf()) << "no listener, no change";
    ext->RegisterListener();
    // The toggle is already on from the unheard change above, so it goes off first to make
    // switching on a real change of value.
    toggle->setIsOn(false);
    toggle->setIsOn(true);
    EXPECT_TRUE(on->activeSelf());
    EXPECT_FALSE(normal->activeSelf());

    // BaseItem's helpers replace the listeners.
    auto* item = GameObject::Create("item")->AddComponent<stage::BaseItem>();
    int old = 0, now = 0;
    toggle->onValueChanged.Add([&](bool) { ++old; });
    item->AddToggleClickListener(toggle, [&](bool) { ++now; });
    toggle->setIsOn(false);
    // The old listener was added just before the helper ran, so a count of 0 proves it was removed
    // and not merely joined by the new one.
    EXPECT_EQ(old, 0);
    EXPECT_EQ(now, 1);
}

TEST_F(UIWidgetsTest, TheTransitionDeletesRoleOneAndLoadsItsScene) {
    std::vector<std::string> calls;
    stage::UISeams::deleteRole = [&](const std::string& id) { calls.push_back("delete " + id); };
    stage::UISeams::forgetRoleModelType = [&](const std::string& id) { calls.push_back("forget " + id); };
    // A second scene in the build list, so that the load has to pick the right one by name.
    SceneManager::AddToBuild("Here", [](Scene&) {});
    bool built = false;
    SceneManager::AddToBuild("Transition_scence", [&](Scene&) { built = true; });
    auto* t = GameObject::Create("go")->AddComponent<stage::Transition_scence>();
    t->OPTransition_scence();
    Player::Frame();
    // Comparing the whole list checks the order too: the role is deleted before its model type is
    // forgotten, and each happens once.
    EXPECT_EQ(calls, (std::vector<std::string>{"delete 1", "forget 1"}));
    EXPECT_TRUE(built);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Transition_scence");
}

}  // namespace
}  // namespace stage_test
