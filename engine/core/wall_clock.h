#pragma once
// WallClock: the date and time of day the stage puts into file names. It
// reads the system clock unless a test has set a source, so names made "at
// 14:03:09 on 5 January 2026" can be checked. `Local` splits a moment into
// local calendar fields (the process's time zone). Any thread reads; set and
// reset the source before other threads run.

#include <chrono>
#include <ctime>
#include <functional>

namespace engine {

class WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint Now();
    // Replaces the system clock; an empty function restores it.
    static void SetSource(std::function<TimePoint()> source);
    static void Reset() { SetSource(nullptr); }

    static std::tm Local(TimePoint when);
    // The moment that reads as the given local date and time.
    static TimePoint FromLocal(int year, int month, int day, int hour, int minute, int second);

private:
    static std::function<TimePoint()>& Source();
};

}  // namespace engine
