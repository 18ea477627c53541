/*
 * Holds the frame clock in one TimeState, which Time's functions read. BeginFrame advances it once
 * per frame; NextFixedStep is then called until it returns false, and EndFixedSteps clears the
 * flag that makes deltaTime report the fixed step.
 */
#include "engine/core/time.h"

#include <algorithm>

#include "engine/core/detail/time_state.h"

namespace engine {

namespace detail {

TimeState& TimeState::Get() {
    static TimeState t;
    return t;
}

void TimeState::Reset() { Get() = TimeState{}; }

void TimeState::BeginFrame(double realDelta, double realNow) {
    TimeState& t = Get();
    ++t.frameCount;
    // A negative delta counts as 0 and a long gap is cut to the maximum. unscaledTime adds the
    // clipped value too, so it can fall behind realtime.
    double unscaled = std::clamp(realDelta, 0.0, t.maximumDeltaTime);
    t.unscaledDeltaTime = unscaled;
    t.unscaledTime += unscaled;
    t.deltaTime = unscaled * t.timeScale;
    t.time += t.deltaTime;
    t.realtime = realNow;
}

bool TimeState::NextFixedStep() {
    TimeState& t = Get();
    // With a step of 0.02 and time at 0.05, fixedTime goes to 0.02 and 0.04, then stops; the rest
    // carries over to later frames. The 1e-9 keeps rounding from delaying a step that is just due.
    // A step of 0 or less would never catch up, so it runs none.
    if (t.fixedDeltaTime <= 0 || t.fixedTime + t.fixedDeltaTime > t.time + 1e-9) return false;
    t.fixedTime += t.fixedDeltaTime;
    t.inFixedStep = true;
    return true;
}

void TimeState::EndFixedSteps() { Get().inFixedStep = false; }

}  // namespace detail

using detail::TimeState;

float Time::time() noexcept { return static_cast<float>(TimeState::Get().time); }
float Time::deltaTime() noexcept {
    const TimeState& t = TimeState::Get();
    return static_cast<float>(t.inFixedStep ? t.fixedDeltaTime : t.deltaTime);
}
float Time::unscaledTime() noexcept { return static_cast<float>(TimeState::Get().unscaledTime); }
float Time::unscaledDeltaTime() noexcept { return static_cast<float>(TimeState::Get().unscaledDeltaTime); }
float Time::realtimeSinceStartup() noexcept { return static_cast<float>(TimeState::Get().realtime); }
double Time::timeAsDouble() noexcept { return TimeState::Get().time; }
double Time::realtimeSinceStartupAsDouble() noexcept { return TimeState::Get().realtime; }
int Time::frameCount() noexcept { return TimeState::Get().frameCount; }
float Time::timeScale() noexcept { return static_cast<float>(TimeState::Get().timeScale); }
// Negative scales become 0, so scaled time cannot run backwards.
void Time::setTimeScale(float scale) noexcept { TimeState::Get().timeScale = std::max(0.f, scale); }
float Time::fixedDeltaTime() noexcept { return static_cast<float>(TimeState::Get().fixedDeltaTime); }
void Time::setFixedDeltaTime(float seconds) noexcept { TimeState::Get().fixedDeltaTime = seconds; }
float Time::fixedTime() noexcept { return static_cast<float>(TimeState::Get().fixedTime); }
bool Time::inFixedTimeStep() noexcept { return TimeState::Get().inFixedStep; }
float Time::maximumDeltaTime() noexcept { return static_cast<float>(TimeState::Get().maximumDeltaTime); }

}  // namespace engine
