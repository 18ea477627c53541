#pragma once
// Player: the main loop. One Frame() runs, in this order:
//   1. time advances; input is sampled for the frame       (hook Input)
//   2. work posted from other threads runs                  (Post)
//   3. fixed steps at the fixed delta, 0..n times           (FixedUpdate)
//   4. Start of behaviours that have not started
//   5. Update
//   6. async completions                                    (hook AsyncCompletions)
//   7. routines waiting for the next frame, seconds, predicates, routines
//   8. tweens                                               (hook Tweens)
//   9. animation evaluation, clip events and IK             (hook Animation)
//  10. constraints                                          (hook Constraints)
//  11. LateUpdate
//  12. rendering                                            (hook Render)
//  13. GUI pass                                             (OnGUI, bracketed by hooks GUIBegin / GUIEnd)
//  14. end-of-frame routines                                (then hook EndOfFrame)
//  15. deferred destroys, then a pending scene switch       (hook Present after)
// An exception escaping any callback, hook or routine step is logged as an
// error and the frame goes on with the next one.
//
// Start() makes the calling thread the main thread; everything but Post and
// the log is main-thread only. Tests use a stepped clock so frames are fast
// and deterministic.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

enum class PlayerHook {
    Input,
    AsyncCompletions,
    Tweens,
    Animation,
    Constraints,
    Render,
    GUIBegin,
    GUIEnd,
    EndOfFrame,
    Present,
};

// Where real time comes from. Seconds since an arbitrary start.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;
};

// Real time from the steady clock.
class SteadyClock final : public Clock {
public:
    SteadyClock();
    double Now() override;

private:
    std::int64_t start_;
};

// Advances by a fixed step each time the player starts a frame: deterministic
// frame times for tests and scripted runs.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(double step) : step_(step) {}
    double Now() override { return now_; }
    void Advance() { now_ += step_; }
    double step() const noexcept { return step_; }

private:
    double step_;
    double now_ = 0;
};

struct PlayerSettings {
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::string persistentDataPath;   // writable; created if missing
    std::string streamingAssetsPath;  // the app package folder
    std::string dataPath;             // application data folder
    double fixedDeltaTime = 0.02;
    // Null: steady real time. Tests and stage-player pass a SteppedClock.
    std::shared_ptr<Clock> clock;
};

class Player {
public:
    // Sets up time, input, application values and an empty active scene.
    // Calling it again first shuts the previous run down.
    static void Start(const PlayerSettings& settings);
    // OnApplicationQuit to every behaviour, then every object torn down
    // children first; hooks and routines are dropped.
    static void Shutdown();
    static bool started() noexcept;

    static void Frame();
    static void RunFrames(int count);
    static bool inFrame() noexcept;

    // Runs `work` on the main thread at the start of the next frame. Any thread.
    static void Post(std::function<void()> work);

    static int AddHook(PlayerHook hook, std::function<void()> fn);
    static void RemoveHook(int id);
    // The hook is still in place (ids are never reused; a new run drops every hook).
    static bool HasHook(int id);

    static bool IsMainThread() noexcept;
    static Clock& clock();
};

}  // namespace engine
