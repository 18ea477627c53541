#pragma once
// The fixed pace of GIF playback on UI images: a frame change every 0.05 s
// whatever the file's own delays, the gathered time restarting at 0.001 s
// (not 0) after each change.

#include <cstddef>

namespace stage {

struct GifPace {
    static constexpr float kFrameSeconds = 0.05f;
    static constexpr float kRestartSeconds = 0.001f;

    // Adds the frame time; true when a frame change is due (timer restarted).
    static bool Due(float& timer, float deltaTime) {
        timer += deltaTime;
        if (timer < kFrameSeconds) return false;
        timer = kRestartSeconds;
        return true;
    }
};

}  // namespace stage
