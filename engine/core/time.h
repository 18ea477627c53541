#pragma once
// Time: the frame clock, read on the main thread. All values in seconds.
// "Scaled" values follow timeScale; unscaled and real values do not.

namespace engine {

class Time {
public:
    static float time() noexcept;                // scaled, since start
    static float deltaTime() noexcept;           // scaled, this frame (fixed delta inside FixedUpdate)
    static float unscaledTime() noexcept;
    static float unscaledDeltaTime() noexcept;
    static float realtimeSinceStartup() noexcept;
    static double timeAsDouble() noexcept;
    static double realtimeSinceStartupAsDouble() noexcept;
    static int frameCount() noexcept;            // frames begun since start
    static float timeScale() noexcept;
    static void setTimeScale(float scale) noexcept;  // 0 pauses scaled time
    static float fixedDeltaTime() noexcept;
    static void setFixedDeltaTime(float seconds) noexcept;
    static float fixedTime() noexcept;
    static bool inFixedTimeStep() noexcept;
    // Longest scaled step one frame may take; longer gaps are clipped.
    static float maximumDeltaTime() noexcept;
};

}  // namespace engine
