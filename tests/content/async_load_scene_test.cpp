/*
 * Runs AsyncLoadScene on a scene whose load takes a chosen number of frames, and checks what its
 * slider shows and when the new scene appears. Start() registers the scene, builds the loader and
 * asks it to load. The scene's builder raises builds_, and FramesUntilSwitch() steps the player
 * until that count passes the value Start() saved. Slider values reach log_ through
 * onValueChanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/legacy/async_load_scene.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using stage::AsyncLoadScene;

// What the slider showed, frame by frame.
struct SliderLog {
    engine::Slider* slider = nullptr;
    std::vector<float> values;
};

class AsyncLoadSceneTest : public PlayerFixture {
protected:
    // A loader (with a slider unless `withSlider` is false) that starts
    // loading "Next" (`loadingFrames` long); returns its slider.
    SliderLog* Start(int loadingFrames, bool withSlider = true) {
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild("Next", [this](engine::Scene&) { ++builds_; }, loadingFrames);
        // builds_ keeps growing over the cases of one test, so a switch is judged against the
        // count at this start.
        buildsBefore_ = builds_;
        auto* go = engine::GameObject::Create("Loader");
        log_ = SliderLog{};
        if (withSlider) {
            log_.slider = engine::GameObject::Create("Slider")->AddComponent<engine::Slider>();
            // The listener writes into the log_ member, which each Start() resets, so the returned
            // pointer shows the latest start and not an earlier one.
            log_.slider->onValueChanged.Add([this](float v) { log_.values.push_back(v); });
        }
        loader_ = go->AddComponent<AsyncLoadScene>();
        loader_->slider = log_.slider;
        engine::Player::Frame();  // Start runs
        loader_->OnButtonOPScene("Next");
        return &log_;
    }
    bool Switched() const { return builds_ > buildsBefore_; }
    // Frames until the new scene is there (at most `limit`); -1 if never.
    int FramesUntilSwitch(int limit) {
        // Counting begins after the load was asked for in Start(), so 101 means the 101st frame
        // after that.
        for (int f = 1; f <= limit; ++f) {
            engine::Player::Frame();
            if (Switched()) return f;
        }
        return -1;
    }
    AsyncLoadScene* loader_ = nullptr;
    SliderLog log_;
    int builds_ = 0, buildsBefore_ = 0;
};

TEST_F(AsyncLoadSceneTest, TheDisplayClimbsOnePercentAFrameBeforeTheSceneActivates) {
    struct Case {
        int loadingFrames;
        int minFrames, maxFrames;
    } cases[] = {
        {1, 101, 101},    // loaded at once, yet shown climbing for 100 frames
        {180, 185, 200},  // the display follows the load, then climbs the rest
    };
    for (const Case& c : cases) {
        SliderLog* slider = Start(c.loadingFrames);
        const int frames = FramesUntilSwitch(400);
        EXPECT_GE(frames, c.minFrames) << c.loadingFrames;
        EXPECT_LE(frames, c.maxFrames) << c.loadingFrames;
        ASSERT_FALSE(slider->values.empty());
        EXPECT_FLOAT_EQ(slider->values.back(), 1.f) << c.loadingFrames;
        for (std::size_t i = 1; i < slider->values.size(); ++i) {
            const float step = slider->values[i] - slider->values[i - 1];
            // Each change is nothing or one percent; the tolerance takes up float rounding.
            EXPECT_TRUE(step == 0.f || std::abs(step - 0.01f) < 1e-4f) << c.loadingFrames << " at " << i;
        }
    }
}

TEST_F(AsyncLoadSceneTest, AHeldLoadHoldsTheDisplayWhereTheLoadStands) {
    struct Case {
        float hold;
        float shown;    // the slider once it stops climbing
        bool allowed;   // activation allowed while held
    } cases[] = {
        {0.5f, 0.5f, false},
        {0.89f, 1.f, true},  // 0.89 counts as complete
    };
    for (const Case& c : cases) {
        SliderLog* slider = Start(100);
        loader_->async->Hold(c.hold);
        // 250 frames outlast both the 100-frame load and a full climb of 100 steps, so the value
        // read next is where the slider settled.
        engine::Player::RunFrames(250);
        EXPECT_FALSE(Switched()) << c.hold;
        EXPECT_NEAR(slider->values.back(), c.shown, 1e-5f) << c.hold;
        // At 0.89 activation is allowed and the slider is full, yet the scene does not switch
        // until the load is released.
        EXPECT_EQ(loader_->async->allowSceneActivation, c.allowed) << c.hold;
        loader_->async->Release();
        EXPECT_GT(FramesUntilSwitch(200), 0) << c.hold;
    }
}

TEST_F(AsyncLoadSceneTest, WithoutASliderItStillClimbsAndActivates) {
    Start(1, false);
    EXPECT_EQ(FramesUntilSwitch(150), 101);
}

TEST_F(AsyncLoadSceneTest, TheLogOverlaySurvivesTheSwitchWhenThereIsOne) {
    for (bool overlay : {true, false}) {
        // A Ref turns false once its object is destroyed, so the check after the switch tells
        // whether the overlay outlived the old scene.
        engine::Ref<engine::GameObject> log = overlay ? engine::GameObject::Create("UnityLog(Clone)") : nullptr;
        const int errors = CountLog(engine::LogType::Error);
        Start(1);
        EXPECT_EQ(loader_->debugLogUI.get(), log.get()) << overlay;
        ASSERT_EQ(FramesUntilSwitch(150), 101) << overlay;
        EXPECT_EQ(static_cast<bool>(log), overlay);
        EXPECT_EQ(CountLog(engine::LogType::Error), errors) << overlay;
        // Destroy waits for the end of the frame, hence the Frame() below; the next round must
        // start without an overlay.
        if (log) engine::Destroy(log.get());
        engine::Player::Frame();
    }
}

}  // namespace
}  // namespace stage_test
