// The debug overlays and the log console, read from the GUI's recorded calls.

#include <gtest/gtest.h>

#include "core/log/console.h"
#include "core/log/debug_overlay.h"
#include "core/log/debug_tools.h"
#include "core/log/unity_log.h"
#include "engine/core/application.h"
#include "engine/core/input.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

// Nothing is compared as pixels. A test sets up components, steps a frame and reads the list of
// draw calls that the GUI recorded for it, so what the helpers return describes the last frame
// stepped.
class OverlayTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        engine::GUI::Install();
    }
    // Texts in the order they were drawn, so a comparison also fixes the order. Buttons and
    // windows are left out.
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (auto& call : engine::GUI::lastFrame())
            if (call.kind == engine::GUIDrawKind::Label) out.push_back(call.text);
        return out;
    }
    // Gives the first call of that kind, or null if there was none. The pointer leads into the
    // record of the last frame, so it should be used before the next one is stepped.
    const engine::GUIDrawCall* FindCall(engine::GUIDrawKind kind) {
        for (auto& call : engine::GUI::lastFrame())
            if (call.kind == kind) return &call;
        return nullptr;
    }
    // Takes y from the top, as the GUI lays out its buttons, and turns it round because the
    // pointer counts from the bottom.
    void PressAt(float x, float y) {
        engine::InputDriver::SetPointer({x, static_cast<float>(engine::Screen::height()) - y}, true);
    }
    // Puts the messages straight into the entries, past the log, and draws one frame with the
    // console open. It appends and does not clear, so a test with several passes has to empty the
    // entries itself.
    stage::Console* OpenConsole(std::vector<std::pair<std::string, engine::LogType>> messages) {
        auto* console = stage::Console::Instance();
        for (auto& [m, t] : messages) console->entries.push_back({m, "trace", t});
        console->showGUI = true;
        engine::Player::RunFrames(1);
        return console;
    }
};

// A message is hidden if it equals the one just before it. In m, x, m the two equal ones are not
// neighbours, so all three are drawn. An exception adds its trace after the message, which the
// other types do not.
TEST_F(OverlayTest, CollapseHidesOnlyRepeatsInARow) {
    using engine::LogType;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, LogType>> messages;
        bool collapse;
        std::vector<std::string> shown;
    } cases[] = {
        {"three in a row", {{"m", LogType::Log}, {"m", LogType::Log}, {"m", LogType::Log}}, true, {"m"}},
        {"separated", {{"m", LogType::Log}, {"x", LogType::Log}, {"m", LogType::Log}}, true, {"m", "x", "m"}},
        {"collapse off", {{"m", LogType::Log}, {"m", LogType::Log}}, false, {"m", "m"}},
        {"exception shows its trace", {{"boom", LogType::Exception}}, true, {"boom || trace"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* console = stage::Console::Instance();
        // The console is one shared instance, so the entries of the pass before are still in it.
        console->entries.clear();
        // Must be set before OpenConsole, which already draws the frame that is checked.
        console->collapse = c.collapse;
        OpenConsole(c.messages);
        EXPECT_EQ(Labels(), c.shown);
    }
}

TEST_F(OverlayTest, EntriesAreColouredByType) {
    OpenConsole({{"e", engine::LogType::Error}, {"w", engine::LogType::Warning}, {"l", engine::LogType::Log}});
    std::vector<engine::Color> colours;
    for (auto& call : engine::GUI::lastFrame())
        if (call.kind == engine::GUIDrawKind::Label) colours.push_back(call.color);
    // The lines below index the vector, so the test must stop if a label is missing.
    ASSERT_EQ(colours.size(), 3u);
    // One channel is enough to tell the three apart: the error has no green, the warning almost no
    // blue, and the plain message full blue.
    EXPECT_EQ(colours[0].g, 0.f);
    EXPECT_EQ(colours[1].b, 0.016f);
    EXPECT_EQ(colours[2].b, 1.f);
}

// An empty list has no bottom to scroll to, so the position has to be held at 0 instead of running
// past the content.
TEST_F(OverlayTest, EmptyConsoleScrolledToBottomSitsAtZero) {
    auto* console = OpenConsole({});
    EXPECT_EQ(console->scrollPos.x, 0.f);
    EXPECT_EQ(console->scrollPos.y, 0.f);
    EXPECT_EQ(FindCall(engine::GUIDrawKind::Window)->text, "Console");
    EXPECT_EQ(FindCall(engine::GUIDrawKind::Window)->id, 123456);
}

TEST_F(OverlayTest, ConsoleCollectsFromInitUntilItGoes) {
    auto* console = stage::Console::Instance();
    engine::Debug::Log("before init");
    // Collecting starts here: the message logged one line earlier must not show up among the
    // entries.
    console->Init();
    engine::Debug::LogWarning("after init");
    ASSERT_EQ(console->entries.size(), 1u);
    EXPECT_EQ(console->entries[0].message, "after init");
    engine::Destroy(console->gameObject());
    // Destruction is carried out as the frame is stepped, so the console is really gone before the
    // next message is logged.
    engine::Player::RunFrames(1);
    engine::Debug::Log("after destroy");  // must not reach the destroyed console
}

// The flip belongs to the start of a touch. Holding the fingers down or lifting them changes
// nothing, and the fingers have to be lifted before a new touch can flip the console back.
TEST_F(OverlayTest, FourFingersFlipTheConsoleOncePerTouch) {
    auto* console = stage::Console::Instance();
    // Each pair is a finger's id and its position. Four of them at once make the gesture.
    std::vector<std::pair<int, engine::Vector2>> four{{0, {1, 1}}, {1, {2, 2}}, {2, {3, 3}}, {3, {4, 4}}};
    engine::InputDriver::SetFingers(four);
    engine::Player::RunFrames(5);
    EXPECT_TRUE(console->showGUI);
    engine::InputDriver::SetFingers({});
    engine::Player::RunFrames(2);
    EXPECT_TRUE(console->showGUI);
    engine::InputDriver::SetFingers(four);
    engine::Player::RunFrames(3);
    EXPECT_FALSE(console->showGUI);
}

TEST_F(OverlayTest, CloseButtonHidesTheConsole) {
    auto* console = OpenConsole({});
    // The pointer's origin is the lower left; the button sits at (100..300, 100..200) from the top.
    engine::InputDriver::SetPointer({150, static_cast<float>(engine::Screen::height()) - 150}, true);
    engine::Player::RunFrames(1);
    EXPECT_FALSE(console->showGUI);
}

TEST_F(OverlayTest, InformationLineAndFrameCounterDrawWhenShown) {
    stage::AppConst::GameFrameRate = 30;
    stage::AppConst::GameVesion = "1.2";
    stage::AppConst::SvnVersion = "r9";
    auto* go = engine::GameObject::Create("UnityLog(Clone)");
    go->AddComponent<stage::UnityLog>();
    auto* info = go->AddComponent<stage::DebugInfoLog>();
    auto* counter = go->AddComponent<stage::CustomDebug::FPSCounter>();
    engine::Player::RunFrames(1);
    // Both overlays start hidden and draw nothing until they are switched on.
    EXPECT_TRUE(Labels().empty());

    // Set on the information line alone, yet the counter on the same object follows, so the two
    // are shown together.
    info->setIsShow(true);
    EXPECT_TRUE(counter->isShow);
    engine::Player::RunFrames(20);  // 20 frames of 1/30 s: past the 0.5 s rate window
    auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u);
    // The hub relays the information line first; the counter draws in its own pass.
    EXPECT_EQ(labels[0], "游戏帧频:30  游戏版本号:1.2  SVN版本号:r9");
    // 16 frames over 16/30 s, truncated: 29 or 30 by float rounding.
    EXPECT_TRUE(labels[1] == "fps:30" || labels[1] == "fps:29") << labels[1];
    // FindCall returns the first label, which is the information line.
    EXPECT_EQ(FindCall(engine::GUIDrawKind::Label)->style.fontSize, 40);
}

// The information line takes its shown state from the counter. With none on the object it answers
// false and logs an error instead of failing.
TEST_F(OverlayTest, InformationLineWithoutCounterReadsHidden) {
    auto* info = engine::GameObject::Create("Bare")->AddComponent<stage::DebugInfoLog>();
    EXPECT_FALSE(info->IsShow());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no FPSCounter"));
}

TEST_F(OverlayTest, OlderPanelFlipsItsTextAndShowsTheVersions) {
    stage::AppConst::GameVesion = "1.2";
    stage::AppConst::SvnVersion = "r9";
    auto* text = engine::GameObject::Create("FpsText");
    auto* fps = engine::GameObject::Create("Fps")->AddComponent<stage::FPSLog>();
    fps->textObject = text;
    engine::GameObject::Create("Panel")->AddComponent<stage::DebugLog>();
    engine::Player::RunFrames(4);  // 4 frames of 1/30 s: past the 0.1 s refresh
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the number open.
    EXPECT_EQ(fps->text.rfind("FPS:", 0), 0u);
    EXPECT_EQ(Labels(), std::vector<std::string>{"游戏版本号:1.2  SVN版本号:r9"});

    // The button covers 780 to 1080 across and 450 to 520 down, so the point lies inside it.
    PressAt(800, 460);  // the button "切换测试信息显示" at (780, 450, 300, 70)
    engine::Player::RunFrames(1);
    // One press hides both the separate text object and the line with the versions.
    EXPECT_FALSE(text->activeSelf());
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(engine::GUI::skin().button.fontSize, 25);
}

TEST_F(OverlayTest, SmallLogHelpers) {
    // Without a stored log text the view shows the word "null".
    stage::ToOut::Instance().LogInfo.reset();
    auto* view = engine::GameObject::Create("View")->AddComponent<stage::UpdateText>();
    engine::Player::RunFrames(1);
    EXPECT_EQ(view->text, "null");

    { stage::SSTimer timer("load", true); }
    // The timer logs as its block closes, and at error level. The measured time varies, so the
    // text is matched up to that point.
    EXPECT_TRUE(LogContains(engine::LogType::Error, "load 加载耗时:  毫秒 == "));
    { stage::SSTimer silent; }
    stage::DebugTest::RedDebug("hi");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "<color=red>hi</color>"));
}

}  // namespace
}  // namespace stage_test
