#pragma once
// Stopwatch: elapsed real time from the steady clock, in ticks of 100 ns and
// in milliseconds, independent of the frame clock (Time). For time budgets
// inside one frame (a loader that yields after 20 ms) and for measurements.
// A value type; any thread may use its own.

#include <cstdint>

namespace engine {

class Stopwatch {
public:
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;  // one tick = 100 ns
    static constexpr std::int64_t kTicksPerMillisecond = 10'000;

    // The steady clock now, in ticks since an arbitrary fixed point.
    static std::int64_t GetTimestamp() noexcept;
    static Stopwatch StartNew() noexcept {
        Stopwatch s;
        s.Start();
        return s;
    }

    void Start() noexcept;    // resumes; a running watch is left alone
    void Stop() noexcept;     // pauses, keeping the elapsed time
    void Reset() noexcept;    // stopped, zero
    void Restart() noexcept;  // zero, running
    bool isRunning() const noexcept { return running_; }

    std::int64_t ElapsedTicks() const noexcept;
    std::int64_t ElapsedMilliseconds() const noexcept { return ElapsedTicks() / kTicksPerMillisecond; }

private:
    std::int64_t elapsed_ = 0;  // ticks gathered before the current run
    std::int64_t startedAt_ = 0;
    bool running_ = false;
};

}  // namespace engine
