// The overlay GUI: what it records, how controls answer the pointer.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/mono_behaviour.h"
#include "engine/gui/gui.h"
#include "tests/support/player_fixture.h"

namespace {

using engine::GUI;
using engine::GUIDrawKind;

// Runs whatever the test puts in `draw` in its GUI pass.
class Painter final : public engine::MonoBehaviour {
    // Tests swap this callback between frames to change what is drawn. An empty one is allowed and
    // makes the GUI pass record nothing, which is how a test lets a frame go by with no controls.
    ENGINE_COMPONENT(Painter)
public:
    Painter() = default;
    std::function<void()> draw;
    void OnGUI() override {
        if (draw) draw();
    }
};

struct CountingRenderer final : engine::GUIRenderer {
    int frames = 0;
    std::size_t lastCount = 0;
    engine::Vector2 CalcSize(std::string_view text, const engine::GUIStyle&) override {
        return {10.f * static_cast<float>(text.size()), 20};
    }
    // Counts frames rather than calls, so a frame with three labels still adds 1. The size is
    // overwritten each time and describes the latest frame alone.
    void Draw(const std::vector<engine::GUIDrawCall>& calls) override {
        ++frames;
        lastCount = calls.size();
    }
};

// Gives each test one Painter inside a running player. The GUI is reached through static
// functions, so what one test leaves there would reach the next; hence the Reset on both sides.
class GuiTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Reset comes before Install, so that the GUI is hooked in from an empty state. The slider
        // test repeats this pair in the same order between its cases.
        GUI::Reset();
        GUI::Install();
        painter_ = engine::GameObject::Create("Painter")->AddComponent<Painter>();
    }
    void TearDown() override {
        // The GUI is cleared while the player fixture is still up, the reverse of the order in
        // SetUp.
        GUI::Reset();
        PlayerFixture::TearDown();
    }
    // Presses the pointer at a GUI point (origin upper left) for the next frame.
    void PressAt(float x, float y) {
        // The input driver counts y from the bottom of the screen, so GUI y 50 on a screen of
        // height h is passed as h - 50. The pointer stays down until Release or another
        // SetPointer.
        engine::InputDriver::SetPointer({x, static_cast<float>(engine::Screen::height()) - y}, true);
    }
    // Also moves the pointer to the lower left corner, so a control that kept following it after
    // the release would visibly jump.
    void Release() { engine::InputDriver::SetPointer({0, 0}, false); }

    Painter* painter_ = nullptr;
};

// Records one label in the first frame and three in the second. If calls piled up across frames,
// the list would hold four at the end.
TEST_F(GuiTest, EachFrameRecordsItsOwnCallsAndHandsThemToTheRenderer) {
    auto renderer = std::make_shared<CountingRenderer>();
    GUI::SetRenderer(renderer);
    int n = 1;
    // Captures n by reference, so changing n between frames changes the next recording without a
    // new callback.
    painter_->draw = [&] {
        for (int i = 0; i < n; ++i) GUI::Label({0, float(i) * 20, 100, 20}, "line " + std::to_string(i));
    };
    engine::Player::RunFrames(1);
    n = 3;
    engine::Player::RunFrames(1);
    ASSERT_EQ(GUI::lastFrame().size(), 3u);
    EXPECT_EQ(GUI::lastFrame()[2].text, "line 2");
    EXPECT_EQ(GUI::lastFrame()[2].rect, (engine::Rect{0, 40, 100, 20}));
    EXPECT_EQ(renderer->frames, 2);
    EXPECT_EQ(renderer->lastCount, 3u);
}

TEST_F(GuiTest, ButtonAnswersAPressInsideItOnce) {
    struct Case {
        const char* name;
        float x, y;
        // True makes the loop spend one frame with the pointer down and no button drawn, so the
        // press is already old when the button appears.
        bool held;  // already down the frame before
        int clicks;
    } cases[] = {
        {"press inside", 50, 50, false, 1},
        {"press outside", 250, 50, false, 0},
        {"held from before", 50, 50, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        painter_->draw = [&] {
            // Two overlapping buttons: only the first under the pointer takes the press.
            if (GUI::Button({0, 0, 100, 100}, "a")) ++clicks;
            // Adds 10 rather than 1, so the total tells who answered: 1 is the first button alone,
            // 10 the second alone, 11 both.
            if (GUI::Button({0, 0, 100, 100}, "b")) clicks += 10;
        };
        // The previous case leaves the pointer down. Without a frame in the released state, the
        // next PressAt would continue that hold and not count as a new press.
        Release();
        engine::Player::RunFrames(1);
        if (c.held) {
            PressAt(c.x, c.y);
            painter_->draw = nullptr;
            engine::Player::RunFrames(1);
            painter_->draw = [&] {
                if (GUI::Button({0, 0, 100, 100}, "a")) ++clicks;
            };
        }
        PressAt(c.x, c.y);
        // The second frame has the pointer still down at the same place. A button that answered
        // while held, and not just on the press, would count 2 here.
        engine::Player::RunFrames(2);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// The callback stores the rect Window returns and passes it in again next frame, and this is how a
// drag adds up. Dropping the result would leave the window where it started.
TEST_F(GuiTest, WindowContentIsRelativeAndTheTitleStripDrags) {
    engine::Rect window{100, 100, 300, 200};
    painter_->draw = [&] {
        window = GUI::Window(7, window, [](int) {
            GUI::Label({10, 30, 50, 20}, "inside");
            // The strip is given in window coordinates: with the window at y 100 it covers y 100
            // to 120 on screen. Its width is far more than the window's 300, so it spans the title
            // whatever the window's size.
            GUI::DragWindow({0, 0, 10000, 20});
        }, "Title");
    };
    engine::Player::RunFrames(1);
    ASSERT_EQ(GUI::lastFrame().size(), 2u);
    EXPECT_EQ(GUI::lastFrame()[0].kind, GUIDrawKind::Window);
    // The window's corner is added to the label's own position: 100 + 10 and 100 + 30. Size is
    // unchanged.
    EXPECT_EQ(GUI::lastFrame()[1].rect, (engine::Rect{110, 130, 50, 20}));

    PressAt(110, 105);  // in the title strip
    engine::Player::RunFrames(1);
    // Moves the held pointer from (110, 105) to (160, 155), 50 each way, so the window goes from
    // (100, 100) to (150, 150). The press had a frame of its own first, to take hold of the strip.
    engine::InputDriver::SetPointer({160, static_cast<float>(engine::Screen::height()) - 155}, true);
    engine::Player::RunFrames(1);
    EXPECT_EQ(window.x, 150);
    EXPECT_EQ(window.y, 150);
    Release();
    engine::Player::RunFrames(2);
    EXPECT_EQ(window.x, 150);
}

// The callback asks for the same offset each frame and never feeds the result back, so `got` shows
// the clamping itself and not a position that settled over time.
TEST_F(GuiTest, ScrollPositionIsClampedToTheContent) {
    int lines = 0;
    engine::Vector2 asked{0, 1e6f}, got;
    painter_->draw = [&] {
        GUI::Window(1, {0, 0, 400, 300}, [&](int) {
            got = engine::GUILayout::BeginScrollView(asked);
            for (int i = 0; i < lines; ++i) engine::GUILayout::Label("row");
            engine::GUILayout::EndScrollView();
        }, "w");
    };
    engine::Player::RunFrames(2);
    EXPECT_EQ(got.y, 0.f) << "content that fits does not scroll";
    lines = 100;
    engine::Player::RunFrames(2);
    EXPECT_GT(got.y, 0.f);
    // The bound is 2400, far below the 1,000,000 asked for, so an offset passed through unclamped
    // fails here.
    EXPECT_LT(got.y, 100 * 24.f);
    // The lower end is held too: a negative offset comes back as 0.
    asked = {0, -5};
    engine::Player::RunFrames(1);
    EXPECT_EQ(got.y, 0.f);
}

// The row itself records no call, so the three entries are the button, the toggle and the label
// below, in drawing order.
TEST_F(GuiTest, ToggleFlipsOnPressAndLayoutRowsSitSideBySide) {
    bool on = false;
    painter_->draw = [&] {
        engine::GUILayout::BeginHorizontal();
        engine::GUILayout::Button({"Clear", ""});
        on = engine::GUILayout::Toggle(on, {"Collapse", ""}, engine::GUILayout::ExpandWidth(false));
        engine::GUILayout::EndHorizontal();
        engine::GUILayout::Label("below");
    };
    engine::Player::RunFrames(1);
    const auto& calls = GUI::lastFrame();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rect.y, calls[1].rect.y);
    EXPECT_GT(calls[1].rect.x, calls[0].rect.x);
    EXPECT_GT(calls[2].rect.y, calls[0].rect.y);
    // Copied out before the next frame runs, because `calls` may refer to the list which that
    // frame replaces.
    engine::Rect toggle = calls[1].rect;
    PressAt(toggle.x + 1, toggle.y + 1);
    engine::Player::RunFrames(1);
    EXPECT_TRUE(on);
    // The call recorded in the frame of the press already carries the flipped state, so the
    // picture does not lag a frame behind `on`.
    EXPECT_TRUE(GUI::lastFrame()[1].value);
}

// Two named fields: the pressed one takes the keyboard, typed text and
// Backspace edit it (a multi-byte character goes whole), Return gives the
// keyboard up, a press elsewhere takes it away; names stay in the calls.
TEST_F(GuiTest, TextFieldsTakeTheKeyboardByNameAndEditTypedText) {
    std::string a = "ab", b;
    painter_->draw = [&] {
        GUI::SetNextControlName("first");
        a = GUI::TextField({10, 10, 200, 30}, a);
        GUI::SetNextControlName("second");
        b = GUI::TextField({10, 50, 200, 30}, b);
        GUI::Label({10, 90, 200, 30}, "no name");
    };
    engine::Player::RunFrames(1);
    ASSERT_EQ(GUI::lastFrame().size(), 3u);
    EXPECT_EQ(GUI::lastFrame()[0].name, "first");
    EXPECT_EQ(GUI::lastFrame()[1].name, "second");
    EXPECT_EQ(GUI::lastFrame()[2].name, "") << "a name is for the next control only";
    engine::Rect r;
    ASSERT_TRUE(GUI::FindNamedControl("second", r));
    EXPECT_EQ(r, (engine::Rect{10, 50, 200, 30}));
    EXPECT_FALSE(GUI::FindNamedControl("third", r));

    // Text typed with no field focused is dropped, not kept for later: the "x" shows up neither
    // here nor in the second field once that is pressed.
    engine::InputDriver::TypeText("x");
    engine::Player::RunFrames(1);
    EXPECT_EQ(a, "ab") << "typing reaches no field before one is pressed";

    PressAt(20, 60);
    engine::Player::RunFrames(1);
    Release();
    // Release above just sets the pointer for the next frame, so this still reads the focus as the
    // press left it.
    EXPECT_EQ(GUI::GetNameOfFocusedControl(), "second");
    engine::InputDriver::TypeText("小明");
    // Two pieces typed before one frame are both taken in that frame, in the order they were
    // typed.
    engine::InputDriver::TypeText("!");
    engine::Player::RunFrames(1);
    EXPECT_EQ(b, "小明!");
    EXPECT_TRUE(GUI::lastFrame()[1].focused);
    engine::InputDriver::TapKey(engine::KeyCode::Backspace);
    engine::Player::RunFrames(1);
    // The first Backspace took the "!", this one takes a character of three bytes in UTF-8.
    // Removing a single byte would leave a broken string.
    engine::InputDriver::TapKey(engine::KeyCode::Backspace);
    engine::Player::RunFrames(1);
    EXPECT_EQ(b, "小");
    engine::InputDriver::TapKey(engine::KeyCode::Return);
    engine::Player::RunFrames(1);
    EXPECT_FALSE(GUI::hasKeyboardFocus());
    engine::InputDriver::TypeText("y");
    engine::Player::RunFrames(1);
    EXPECT_EQ(b, "小") << "Return gave the keyboard up";

    // Focus can also be set by name, without a press. The "c" then lands after the existing "ab".
    GUI::FocusControl("first");
    engine::InputDriver::TypeText("c");
    engine::Player::RunFrames(1);
    EXPECT_EQ(a, "abc");
    PressAt(500, 500);  // on nothing
    engine::Player::RunFrames(1);
    Release();
    EXPECT_EQ(GUI::GetNameOfFocusedControl(), "");
    EXPECT_EQ(a, "abc");
}

// The track runs from x 100 to 200, and the value depends on where the pointer is, not how far it
// moved: x 150 is halfway, giving 5 for 0 to 10 and also for 10 to 0. Beyond either end it stays
// at that end.
TEST_F(GuiTest, HorizontalSliderFollowsThePointerWithinItsRange) {
    struct Case {
        float left, right, pressX, dragX, expected;
    } cases[] = {
        {0, 10, 110, 150, 5},       // press near the start, drag to the middle
        {-2, 2, 150, 400, 2},       // dragged past the end: held at the right
        {10, 0, 100, 150, 5},       // a reversed range
        {0, 1, 150, 0, 0},          // past the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressX);
        GUI::Reset();
        GUI::Install();
        float value = c.left;
        painter_->draw = [&] { value = GUI::HorizontalSlider({100, 100, 100, 20}, value, c.left, c.right); };
        engine::Player::RunFrames(1);
        PressAt(c.pressX, 110);
        engine::Player::RunFrames(1);
        engine::InputDriver::SetPointer({c.dragX, static_cast<float>(engine::Screen::height()) - 110}, true);
        engine::Player::RunFrames(1);
        EXPECT_FLOAT_EQ(value, c.expected);
        Release();
        engine::Player::RunFrames(1);
        // Moves the released pointer back over the middle of the track. In the second case a
        // slider still following it would fall from 2 to 0.
        engine::InputDriver::SetPointer({150, static_cast<float>(engine::Screen::height()) - 110}, false);
        engine::Player::RunFrames(1);
        EXPECT_FLOAT_EQ(value, c.expected) << "a released thumb stays";
    }
}

// IsOverWindow takes screen points with y counted from the bottom. The window covers GUI y 200 to
// 300, so h - 250 is inside and h - 310 is below it. The answer comes from the last finished
// frame, hence false before the first one.
TEST_F(GuiTest, WindowsOfTheLastFrameClaimTheirArea) {
    painter_->draw = [&] { GUI::Window(2, {100, 200, 300, 100}, [](int) {}, "w"); };
    const float h = static_cast<float>(engine::Screen::height());
    EXPECT_FALSE(GUI::IsOverWindow({150, h - 250})) << "nothing drawn yet";
    engine::Player::RunFrames(1);
    EXPECT_TRUE(GUI::IsOverWindow({150, h - 250}));
    EXPECT_TRUE(GUI::IsOverWindow({100, h - 201}));
    EXPECT_FALSE(GUI::IsOverWindow({99, h - 250}));
    EXPECT_FALSE(GUI::IsOverWindow({150, h - 310}));
    painter_->draw = nullptr;
    engine::Player::RunFrames(1);
    EXPECT_FALSE(GUI::IsOverWindow({150, h - 250})) << "a window not drawn any more claims nothing";
}

TEST_F(GuiTest, TheWheelScrollsTheViewUnderThePointer) {
    engine::Vector2 scroll;
    painter_->draw = [&] {
        GUI::Window(1, {0, 0, 400, 300}, [&](int) {
            scroll = engine::GUILayout::BeginScrollView(scroll);
            for (int i = 0; i < 100; ++i) engine::GUILayout::Label("row");
            engine::GUILayout::EndScrollView();
        }, "w");
    };
    engine::Player::RunFrames(2);
    const float h = static_cast<float>(engine::Screen::height());
    // x 600 lies right of the window, which ends at 400. The wheel step given here is used up in
    // its frame and does not move the view later.
    engine::InputDriver::SetPointer({600, h - 100}, false);  // outside the view
    engine::InputDriver::AddScroll({0, -1});
    engine::Player::RunFrames(1);
    EXPECT_EQ(scroll.y, 0.f);
    engine::InputDriver::SetPointer({100, h - 100}, false);
    engine::InputDriver::AddScroll({0, -1});
    // Steps added before a frame are summed, so `down` stands for two steps. One step back then
    // leaves exactly half of it.
    engine::InputDriver::AddScroll({0, -1});
    engine::Player::RunFrames(1);
    EXPECT_GT(scroll.y, 0.f);
    const float down = scroll.y;
    engine::InputDriver::AddScroll({0, 1});
    engine::Player::RunFrames(1);
    EXPECT_FLOAT_EQ(scroll.y, down / 2) << "one line of three back up";
}

// Uses TEST and not the fixture, so no player drives the frames and BeginFrame and EndFrame are
// called by hand. EndFrame hands the recording over to lastFrame and leaves the current one empty.
TEST(GuiWithoutPlayerHooks, RecordingClosesAtTheNextFrame) {
    GUI::Reset();
    GUI::BeginFrame();
    GUI::Box({0, 0, 1, 1}, "x");
    EXPECT_EQ(GUI::currentFrame().size(), 1u);
    GUI::EndFrame();
    EXPECT_EQ(GUI::lastFrame().size(), 1u);
    EXPECT_TRUE(GUI::currentFrame().empty());
    GUI::Reset();
}

}  // namespace
