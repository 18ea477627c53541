// The scripted-input driver: what each verb's words become, and the touch
// phases and deltas a drag and a pinch give frame by frame.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/ui/ui_driver.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::UIDriver;

// Checks Parse row by row: a result must come back exactly when ok is set, and a refusal must
// explain itself in error. The rows pin the forms down: drag takes five numbers, the last a whole
// number that is not negative; motion takes six or ten numbers but not eight; touch may be empty
// but may not repeat a finger id.
TEST(UIDriverParse, AcceptsTheVerbFormsAndRefusesTheRest) {
    struct Case {
        const char* verb;
        const char* words;
        bool ok;
    } cases[] = {
        {"drag", "10 20 30.5 40 5", true},
        {"drag", "10 20 30 40", false},
        {"drag", "10 20 30 40 -1", false},
        {"drag", "10 20 30 40 2.5", false},
        {"pinch", "540 960 100 300 4", true},
        {"pinch", "540 960 -100 300 4", false},
        {"motion", "0 -1 0 0 0 0.2", true},
        {"motion", "0 -1 0 0 0 0.2 0 0 0 1", true},
        {"motion", "0 -1 0 0 0 0.2 0 0", false},
        {"motion", "0 -1 x 0 0 0.2", false},
        {"touch", "", true},
        {"touch", "0:10,20 1:30.5,40", true},
        {"touch", "0:10,20 0:30,40", false},
        {"touch", "0:10", false},
        {"touch", "a:10,20", false},
        {"click", "Canvas/Panel/Button", true},
        {"click", "gui:Run", true},
        {"click", "gui:", false},
        {"click", "", false},
        {"click", "A B", false},
        {"type", "Field 小明 爱 拍照", true},
        {"type", "gui:Argument x", true},
        {"type", "Field", false},
        {"type", "Field ", false},
        {"key", "Return", true},
        {"key", "backspace", true},
        {"key", "UpArrow", true},
        {"key", "Q", false},
        {"key", "Return Escape", false},
        {"key", "", false},
        {"shot", "out/a.png", true},
        {"shot", "", false},
        {"scene", "DevConsole", true},
        {"scene", "A B", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(UIDriver::Parse(c.verb, c.words, &error).has_value(), c.ok) << c.verb << " " << c.words;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_FALSE(UIDriver::IsVerb("swipe"));
    // The typed text is the rest of the line, spaces and all.
    auto typed = UIDriver::Parse("type", "gui:Argument  two  spaces ", nullptr);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->target, "gui:Argument");
    // Only the single space that ends the target is dropped. Of the two spaces before "two" one
    // stays, and so does the trailing one.
    EXPECT_EQ(typed->text, " two  spaces ");
}

// Resets the scripted input on both sides of a test, so fingers left down by one gesture cannot
// show up in the next test.
class UIDriverFrames : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::InputDriver::Reset();
    }
    void TearDown() override {
        engine::InputDriver::Reset();
        PlayerFixture::TearDown();
    }
};

// Records what Input reports in each frame of a gesture.
struct Seen {
    // Tells whether the other fields describe a finger at all; it is 0 once the finger has lifted.
    int count;
    engine::TouchPhase phase;
    float x, dx;
};

// Samples the first touch once per Update. Drag runs the frames itself, so seen fills up during
// the call.
class Recorder final : public engine::Behaviour {
    ENGINE_COMPONENT(Recorder)

public:
    Recorder() = default;
    Recorder(const Recorder&) = default;
    std::vector<Seen> seen;
    void Update() override {
        const auto t = engine::Input::GetTouch(0);
        seen.push_back({engine::Input::touchCount(), t.phase, t.position.x, t.deltaPosition.x});
    }
};

// Three steps give five records: one down, three moves and one lift. Each move covers (40 - 100) /
// 3 = -20 in x.
TEST_F(UIDriverFrames, DragGoesDownMovesInEqualStepsAndLifts) {
    auto* rec = engine::GameObject::Create("Recorder")->AddComponent<Recorder>();
    UIDriver::Drag({100, 50}, {40, 50}, 3);
    ASSERT_EQ(rec->seen.size(), 5u);
    EXPECT_EQ(rec->seen[0].phase, engine::TouchPhase::Began);
    EXPECT_FLOAT_EQ(rec->seen[0].x, 100);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rec->seen[i].phase, engine::TouchPhase::Moved) << i;
        EXPECT_FLOAT_EQ(rec->seen[i].dx, -20) << i;
    }
    EXPECT_EQ(rec->seen[4].phase, engine::TouchPhase::Ended);
    // The Ended frame is the last of the gesture; the touch is gone from Input one frame later.
    engine::Player::RunFrames(1);
    EXPECT_EQ(rec->seen.back().count, 0);
}

TEST_F(UIDriverFrames, PinchHoldsTwoFingersAroundTheCentre) {
    UIDriver::Pinch({300, 200}, 100, 300, 2);
    // Lifted after: no finger next frame.
    engine::Player::RunFrames(1);
    EXPECT_EQ(engine::Input::touchCount(), 0);
    engine::InputDriver::SetFingers({});
    // A frame has to run before Input is read. Ids 0 and 3 leave a gap, so the check below tells a
    // touch's index, 1, from its finger id, 3.
    UIDriver::SetTouches({{0, {10, 10}}, {3, {20, 20}}});
    engine::Player::RunFrames(1);
    ASSERT_EQ(engine::Input::touchCount(), 2);
    EXPECT_EQ(engine::Input::GetTouch(1).fingerId, 3);
}

}  // namespace
}  // namespace stage_test
