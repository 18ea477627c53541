/*
 * Checks the stopwatch against real sleeps, using lower bounds only, since a sleep may last longer
 * than asked but not shorter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/stopwatch.h"

using engine::Stopwatch;

namespace {

TEST(Stopwatch, CountsHundredNanosecondTicksOnlyWhileRunning) {
    Stopwatch w;
    EXPECT_EQ(w.ElapsedTicks(), 0);
    w.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    w.Stop();
    const auto stopped = w.ElapsedTicks();
    // At least 3 ms = 30000 ticks: the unit is 100 ns, not ns or us.
    EXPECT_GE(stopped, 30'000);
    // Milliseconds are whole and rounded down: 34,999 ticks give 3.
    EXPECT_EQ(w.ElapsedMilliseconds(), stopped / 10'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(w.ElapsedTicks(), stopped);
    w.Start();
    // Starting again adds to the earlier total; only Reset returns it to zero.
    EXPECT_GE(w.ElapsedTicks(), stopped);
    w.Reset();
    EXPECT_FALSE(w.isRunning());
    EXPECT_EQ(w.ElapsedTicks(), 0);
    const auto t0 = Stopwatch::GetTimestamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(Stopwatch::GetTimestamp() - t0, 10'000);
}

}  // namespace
