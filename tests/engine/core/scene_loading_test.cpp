/*
 * Drives asynchronous scene loads one Player::Frame at a time and checks the progress they report.
 * A scene is registered with a loading-frame count, the load is started and paused before any
 * frame runs, and Climb records progress after each frame. One test pauses through
 * allowSceneActivation, the other through Hold and Release, and both then let the load run to
 * activation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

class SceneLoading : public stage_test::PlayerFixture {};

// Progress read after each frame until it holds at 0.9.
std::vector<float> Climb(std::shared_ptr<SceneLoadOperation> op, int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        Player::Frame();
        out.push_back(op->progress());
    }
    return out;
}

TEST_F(SceneLoading, AScenesLoadingFramesClimbEvenlyToNinetyPercent) {
    struct Case {
        int loadingFrames;
        std::vector<float> expected;
    } cases[] = {
        {1, {0.9f, 0.9f, 0.9f}},
        {0, {0.9f, 0.9f}},  // below one counts as one
        {3, {0.3f, 0.6f, 0.9f, 0.9f}},
        {4, {0.225f, 0.45f, 0.675f, 0.9f, 0.9f}},
    };
    for (const Case& c : cases) {
        const std::string name = "Load" + std::to_string(c.loadingFrames);
        // Progress after frame n is 0.9 * n / loadingFrames, capped at 0.9, so four frames step by
        // 0.225.
        SceneManager::AddToBuild(name, [](Scene&) { GameObject::Create("loaded"); }, c.loadingFrames);
        auto op = SceneManager::LoadSceneAsync(name);
        ASSERT_NE(op, nullptr);
        // Cleared before the first frame, so the load can wait at 0.9 with isDone still false.
        op->allowSceneActivation = false;
        const auto got = Climb(op, static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << name << " frame " << i + 1;
        EXPECT_FALSE(op->isDone()) << name;
        op->allowSceneActivation = true;
        Player::Frame();
        EXPECT_TRUE(op->isDone()) << name;
        EXPECT_FLOAT_EQ(op->progress(), 1.f) << name;
    }
}

TEST_F(SceneLoading, AHeldLoadStopsAtItsMarkAndClimbsOnOnceReleased) {
    int builds = 0;
    SceneManager::AddToBuild("Slow", [&builds](Scene&) { ++builds; }, 10);
    // Ten loading frames step by 0.09, so 0.5 falls between 0.45 and 0.54 and progress must be cut
    // to the mark itself.
    for (float mark : {0.5f, 0.89f, 0.f}) {
        const int before = builds;
        auto op = SceneManager::LoadSceneAsync("Slow");
        op->Hold(mark);
        const auto got = Climb(op, 15);
        EXPECT_FLOAT_EQ(got.back(), mark) << mark;
        EXPECT_LE(*std::max_element(got.begin(), got.end()), mark) << mark;
        // Held below 0.9 it never activates, even when allowed.
        EXPECT_FALSE(op->isDone()) << mark;
        EXPECT_EQ(builds, before) << mark;
        op->Release();
        // Enough frames for a full climb from 0 plus one to activate.
        Climb(op, 11);
        EXPECT_TRUE(op->isDone()) << mark;
        EXPECT_EQ(builds, before + 1) << mark;
    }
}

}  // namespace
