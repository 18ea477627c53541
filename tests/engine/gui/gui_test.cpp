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
    void Draw(const std::vector<engine::GUIDrawCall>& calls) override {
        ++frames;
        lastCount = calls.size();
    }
};

class GuiTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        GUI::Reset();
        GUI::Install();
        painter_ = engine::GameObject::Create("Painter")->AddComponent<Painter>();
    }
    void TearDown() override {
        GUI::Reset();
        PlayerFixture::TearDown();
    }
    // Presses the pointer at a GUI point (origin upper left) for the next frame.
    void PressAt(float x, float y) {
        engine::InputDriver::SetPointer({x, static_cast<float>(engine::Screen::height()) - y}, true);
    }
    void Release() { engine::InputDriver::SetPointer({0, 0}, false); }

    Painter* painter_ = nullptr;
};

TEST_F(GuiTest, EachFrameRecordsItsOwnCallsAndHandsThemToTheRenderer) {
    auto renderer = std::make_shared<CountingRenderer>();
    GUI::SetRenderer(renderer);
    int n = 1;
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
            if (GUI::Button({0, 0, 100, 100}, "b")) clicks += 10;
        };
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
        engine::Player::RunFrames(2);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(GuiTest, WindowContentIsRelativeAndTheTitleStripDrags) {
    engine::Rect window{100, 100, 300, 200};
    painter_->draw = [&] {
        window = GUI::Window(7, window, [](int) {
            GUI::Label({10, 30, 50, 20}, "inside");
            GUI::DragWindow({0, 0, 10000, 20});
        }, "Title");
    };
    engine::Player::RunFrames(1);
    ASSERT_EQ(GUI::lastFrame().size(), 2u);
    EXPECT_EQ(GUI::lastFrame()[0].kind, GUIDrawKind::Window);
    EXPECT_EQ(GUI::lastFrame()[1].rect, (engine::Rect{110, 130, 50, 20}));

    PressAt(110, 105);  // in the title strip
    engine::Player::RunFrames(1);
    engine::InputDriver::SetPointer({160, static_cast<float>(engine::Screen::height()) - 155}, true);
    engine::Player::RunFrames(1);
    EXPECT_EQ(window.x, 150);
    EXPECT_EQ(window.y, 150);
    Release();
    engine::Player::RunFrames(2);
    EXPECT_EQ(window.x, 150);
}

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
    EXPECT_LT(got.y, 100 * 24.f);
    asked = {0, -5};
    engine::Player::RunFrames(1);
    EXPECT_EQ(got.y, 0.f);
}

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
    engine::Rect toggle = calls[1].rect;
    PressAt(toggle.x + 1, toggle.y + 1);
    engine::Player::RunFrames(1);
    EXPECT_TRUE(on);
    EXPECT_TRUE(GUI::lastFrame()[1].value);
}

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
