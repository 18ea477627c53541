#include "engine/core/random.h"

#include <chrono>
#include <limits>
#include <utility>

namespace engine {

namespace {

std::uint32_t ClockSeed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

}  // namespace

Random::Random() : engine_(ClockSeed()) {}
Random::Random(std::uint32_t seed) : engine_(seed) {}

void Random::Seed(std::uint32_t seed) {
    source_ = nullptr;
    engine_.seed(seed);
}

void Random::Inject(Source source) { source_ = std::move(source); }

std::uint32_t Random::Next() { return source_ ? source_() : static_cast<std::uint32_t>(engine_()); }

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Raw values at or above the last whole multiple of the span are drawn
    // again, so every result is equally likely.
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    std::uint64_t raw = Next();
    while (raw >= limit) raw = Next();
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(raw % span));
}

float Random::Range(float min, float max) {
    // Dividing by 2^32 - 1 reaches both ends of the closed range.
    const double unit = static_cast<double>(Next()) / static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
}

std::uint8_t Random::Byte() { return static_cast<std::uint8_t>(Range(0, 255)); }

Random& Random::Shared() {
    static Random shared;
    return shared;
}

}  // namespace engine
