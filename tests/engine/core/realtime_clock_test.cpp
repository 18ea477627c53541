#include <gtest/gtest.h>

#include "engine/core/realtime_clock.h"
#include "tests/support/player_fixture.h"

namespace {

class RealtimeClockTest : public stage_test::PlayerFixture {};

TEST_F(RealtimeClockTest, CountsNanosecondsOfTheSteppedClockSinceItsCreation) {
    engine::Player::RunFrames(4);  // the clock is not created at the player's start
    engine::RealtimeClock clock;
    EXPECT_EQ(clock.nanoseconds(), 0);
    struct Step {
        int frames;
        std::int64_t expected;
    };
    // 1/30 s a frame: whole nanoseconds, no drift from summing rounded steps.
    const Step steps[] = {{1, 33'333'333}, {2, 100'000'000}, {27, 1'000'000'000}, {30 * 60, 61'000'000'000}};
    for (const Step& s : steps) {
        engine::Player::RunFrames(s.frames);
        EXPECT_NEAR(static_cast<double>(clock.nanoseconds()), static_cast<double>(s.expected), 1.0) << s.frames;
    }
    engine::RealtimeClock later;
    EXPECT_EQ(later.nanoseconds(), 0);
    EXPECT_GT(clock.nanoseconds(), later.nanoseconds());
}

}  // namespace
