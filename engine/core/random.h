#pragma once
// The engine's pseudo-random source: a 32-bit Mersenne twister seeded from
// the clock at construction, or from a given seed, or replaced wholesale by an
// injected source of raw 32-bit draws (tests pin exact values that way).
//
// `Random::Shared()` is the process's one default source (callback keys draw
// from it); code that needs its own sequence (a cipher run) makes a local
// `Random`. A `Random` is not locked: use one from one thread at a time; the
// shared one belongs to the main thread.

#include <cstdint>
#include <functional>
#include <random>

namespace engine {

class Random {
public:
    // Raw draws, each uniform over the whole 32-bit range.
    using Source = std::function<std::uint32_t()>;

    Random();  // seeded from the clock
    explicit Random(std::uint32_t seed);

    // Restarts the built-in generator from `seed` (and drops an injected source).
    void Seed(std::uint32_t seed);
    // Every later draw takes its raw value from `source`; an empty source puts
    // the built-in generator back. Integer draws map a raw value r below the
    // largest multiple of the span to min + r % span, so small raw values give
    // predictable results.
    void Inject(Source source);

    std::uint32_t Next();
    // Uniform integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // Uniform float in the closed range [min, max].
    float Range(float min, float max);
    // Uniform byte in 0..254 (255 is never drawn).
    std::uint8_t Byte();

    static Random& Shared();

private:
    std::mt19937 engine_;
    Source source_;
};

}  // namespace engine
