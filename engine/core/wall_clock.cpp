/*
 * Now asks the replaceable function kept in one function-local static and falls back to the system
 * clock while that function is empty; Local and FromLocal convert between moments and calendar
 * fields through the C library's time zone rules.
 */
#include "engine/core/wall_clock.h"

namespace engine {

std::function<WallClock::TimePoint()>& WallClock::Source() {
    static std::function<TimePoint()> source;
    return source;
}

WallClock::TimePoint WallClock::Now() {
    const auto& source = Source();
    return source ? source() : std::chrono::system_clock::now();
}

void WallClock::SetSource(std::function<TimePoint()> source) { Source() = std::move(source); }

std::tm WallClock::Local(TimePoint when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

WallClock::TimePoint WallClock::FromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Negative lets mktime work out whether daylight saving applies on that date; 0 would read a
    // summer time as standard time and land off by the shift.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

}  // namespace engine
