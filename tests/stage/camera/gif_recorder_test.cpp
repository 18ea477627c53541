// The GIF button tool on a non-square screen, driven by injected clicks:
// start with the top square, label flips, stop without an answer, and the
// missing-button case.

#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/gfx/graphics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "stage/camera/gif_recorder.h"
#include "tests/stage/camera/rig_fixture.h"

namespace stage_test {
namespace {

// Builds the smallest scene that can take a click: a canvas, an event system and a button with a
// label, on a screen taller than it is wide so that the recorded square differs from the full
// picture.
class GifRecorderTest : public RigFixture {
protected:
    static constexpr int kWidth = 120, kHeight = 200;

    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    // The rig comes first. The order within the scene matters too: an object gets its
    // RectTransform before it is given a parent or a size.
    void SetUp() override {
        RigFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        auto* canvasObject = engine::GameObject::Create("Canvas");
        engine::RectTransform::ConvertInPlace(canvasObject);
        canvasObject->AddComponent<engine::Canvas>();
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        button = engine::GameObject::Create("GifButton");
        auto* rect = engine::RectTransform::ConvertInPlace(button);
        rect->SetParent(canvasObject->transform(), false);
        rect->setSizeDelta({80, 40});  // centred: (20..100, 80..120)
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
        auto* labelObject = engine::GameObject::Create("Label");
        engine::RectTransform::ConvertInPlace(labelObject)->SetParent(rect, false);
        label = labelObject->AddComponent<engine::Text>();
        label->setText("录制GIF工具");
    }
    // Undoes the set-up in reverse order, with graphics going before the rig fixture beneath it.
    void TearDown() override {
        engine::Graphics::Reset();
        RigFixture::TearDown();
    }
    // Presses and releases at the button's centre, then runs the frame in which the event system
    // handles both as one click.
    void Click() {
        engine::EventSystem::InjectPointerDown(1, {60, 100});
        engine::EventSystem::InjectPointerUp(1, {60, 100});
        engine::Player::Frame();
    }

    engine::GameObject* button = nullptr;
    engine::Text* label = nullptr;
};

TEST_F(GifRecorderTest, ClicksStartTheTopSquareAndStopWithoutAnAnswer) {
    button->AddComponent<stage::GifRecorder>();
    // The tool needs a frame to start up and listen to the button before the first click.
    engine::Player::Frame();
    calls.clear();
    Click();
    // The square is as wide as the screen, 120, and sits at its top: with y counted upwards it
    // starts at 200 - 120 = 80.
    EXPECT_EQ(calls, std::vector<std::string>{"StartEmojiGifRecording(120x120 at 0,80 120x120)"});
    EXPECT_EQ(label->text(), "停止录制");
    Click();
    EXPECT_EQ(calls.back(), "StopEmojiGifRecording");
    EXPECT_EQ(label->text(), "录制GIF工具");
    // Even when the file is finished, the tool sends no answer, unlike the recording commands.
    FinishAll("out/sticker.gif");
    engine::Player::Frame();
    EXPECT_TRUE(heard.empty());
    // And again: the button alternates for as long as it lives.
    Click();
    EXPECT_EQ(calls.back(), "StartEmojiGifRecording(120x120 at 0,80 120x120)");
}

// The tool sits on an object without a button, and the old button is removed too, so the click
// that follows has nothing to trigger.
TEST_F(GifRecorderTest, WithoutAButtonItLogsAndListensToNothing) {
    engine::DestroyImmediate(button->GetComponent<engine::Button>());
    auto* tool = engine::GameObject::Create("Tool")->AddComponent<stage::GifRecorder>();
    engine::Player::Frame();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "请挂载录制按钮"));
    calls.clear();
    Click();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(tool->recording);
}

}  // namespace
}  // namespace stage_test
