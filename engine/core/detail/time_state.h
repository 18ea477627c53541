#pragma once
// The numbers behind Time, advanced by the player loop. Internal.

namespace engine::detail {

struct TimeState {
    double time = 0, deltaTime = 0;
    double unscaledTime = 0, unscaledDeltaTime = 0;
    double realtime = 0;
    double timeScale = 1;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    double maximumDeltaTime = 1.0 / 3.0;
    int frameCount = 0;
    bool inFixedStep = false;

    static TimeState& Get();
    static void Reset();
    // realDelta: real seconds since the previous frame; realtime: since start.
    static void BeginFrame(double realDelta, double realtime);
    // Advances fixed time by one step when it lags the frame time.
    static bool NextFixedStep();
    static void EndFixedSteps();
};

}  // namespace engine::detail
