#pragma once
// RealtimeClock: nanoseconds of real time since the clock was created, read
// from the player's clock, so a stepped test clock drives it frame by frame.
// Recording inputs stamp frames and sound with one shared clock. Value type;
// main thread only (the player's clock is).

#include <cstdint>

#include "engine/core/player.h"

namespace engine {

class RealtimeClock {
public:
    RealtimeClock() : start_(Player::clock().NowNanoseconds()) {}
    std::int64_t nanoseconds() const { return Player::clock().NowNanoseconds() - start_; }

private:
    std::int64_t start_;
};

}  // namespace engine
