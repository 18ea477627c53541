/*
 * Measures time by summing finished runs in elapsed_ and adding the current run on each read.
 */
#include "engine/core/stopwatch.h"

#include <chrono>

namespace engine {

std::int64_t Stopwatch::GetTimestamp() noexcept {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    // The cast truncates to whole ticks: 250 ns counts as 2.
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Stopwatch::Start() noexcept {
    // Setting startedAt_ again would lose the time since the first Start.
    if (running_) return;
    startedAt_ = GetTimestamp();
    running_ = true;
}

void Stopwatch::Stop() noexcept {
    if (!running_) return;
    elapsed_ += GetTimestamp() - startedAt_;
    running_ = false;
}

void Stopwatch::Reset() noexcept {
    elapsed_ = 0;
    running_ = false;
}

void Stopwatch::Restart() noexcept {
    elapsed_ = 0;
    startedAt_ = GetTimestamp();
    running_ = true;
}

std::int64_t Stopwatch::ElapsedTicks() const noexcept {
    return running_ ? elapsed_ + (GetTimestamp() - startedAt_) : elapsed_;
}

}  // namespace engine
