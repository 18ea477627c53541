/*
 * Drives the engine one frame at a time from a single process-wide state that holds the clock, the
 * hooks and the queue of posted work. Start must come before Frame, because it records the main
 * thread, picks the clock and resets the subsystems that a frame uses. Each frame passes control
 * through fixed phases, mixing registered hooks, behaviour callbacks and routine resumption, and
 * leaves deferred destruction and scene switches to its end. Behaviour callbacks, hooks and posted
 * work go through a guarded call, so one failure does not end the frame. Only the posted queue is
 * locked, since other threads may add to it.
 */
#include "engine/core/player.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "engine/core/application.h"
#include "engine/core/detail/component_access.h"
#include "engine/core/detail/time_state.h"
#include "engine/core/detail/world.h"
#include "engine/core/input.h"
#include "engine/core/layer_mask.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// Entries stay in the order they were added, which is also the order in which hooks of the same
// phase run.
struct HookEntry {
    int id;
    PlayerHook hook;
    std::function<void()> fn;
};

struct PlayerState {
    bool started = false;
    std::shared_ptr<Clock> clock;
    double lastReal = 0;
    double startReal = 0;
    std::vector<HookEntry> hooks;
    int nextHookId = 1;
    std::mutex postMutex;
    std::deque<std::function<void()>> posted;
};

// The function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals.
PlayerState& P() {
    static PlayerState p;
    return p;
}

// The text labels the guarded call. The final return covers a value outside the enumeration.
const char* HookName(PlayerHook h) {
    switch (h) {
        case PlayerHook::Input: return "Input hook";
        case PlayerHook::AsyncCompletions: return "AsyncCompletions hook";
        case PlayerHook::Tweens: return "Tweens hook";
        case PlayerHook::Animation: return "Animation hook";
        case PlayerHook::Constraints: return "Constraints hook";
        case PlayerHook::Render: return "Render hook";
        case PlayerHook::GUIBegin: return "GUIBegin hook";
        case PlayerHook::GUIEnd: return "GUIEnd hook";
        case PlayerHook::EndOfFrame: return "EndOfFrame hook";
        case PlayerHook::Present: return "Present hook";
    }
    return "hook";
}

// Because the phase runs from a copy, a hook removed by an earlier one still runs this time, and a
// hook added now first runs when the phase comes round again.
void RunHooks(PlayerHook hook) {
    // Copy: a hook may add or remove hooks.
    std::vector<HookEntry> snapshot;
    for (auto& h : P().hooks)
        if (h.hook == hook) snapshot.push_back(h);
    for (auto& h : snapshot) InvokeGuarded(HookName(hook), h.fn);
}

void DrainPosted() {
    PlayerState& p = P();
    // Work posted while draining waits for the next frame.
    std::deque<std::function<void()>> batch;
    {
        // The lock covers only the swap. Work runs unlocked, so it can call Post itself without
        // deadlocking on this non-recursive mutex, and other threads are not held up by slow work.
        std::lock_guard lock(p.postMutex);
        batch.swap(p.posted);
    }
    for (auto& work : batch) InvokeGuarded("Posted work", work);
}

template <class F>
void ForEachRunning(F&& f) {
    World& w = World::Get();
    // Behaviours added during the pass join from the next frame on.
    std::size_t count = w.behaviours.size();
    // Indexing instead of iterating stays valid if a callback adds a behaviour and the vector
    // reallocates. The slot is read again each time and may be null, and the active state is
    // tested just before the call, so a behaviour disabled earlier in the pass is skipped.
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = w.behaviours[i];
        if (b && b->isActiveAndEnabled()) f(b);
    }
}

}  // namespace

using BehaviourStarter = ComponentAccess;

SteadyClock::SteadyClock()
    : start_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) {}

double SteadyClock::Now() {
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Subtracting as integers before converting keeps nanosecond precision that a large absolute
    // tick count could lose in a double. A difference of 1,500,000,000 gives 1.5 seconds.
    return static_cast<double>(now - start_) * 1e-9;
}

void Player::Start(const PlayerSettings& settings) {
    if (P().started) Shutdown();
    PlayerState& p = P();
    World& w = World::Get();
    w.mainThread = std::this_thread::get_id();
    p.clock = settings.clock ? settings.clock : std::make_shared<SteadyClock>();
    // Both marks start at the same reading, so the first frame measures its delta from here. With
    // a stepped clock of 0.02 the reading is 0 now and 0.02 in the first frame, giving a delta and
    // a total of 0.02.
    p.startReal = p.lastReal = p.clock->Now();
    detail::TimeState::Reset();
    // Must follow the reset so that the configured step is the value left in place.
    detail::TimeState::Get().fixedDeltaTime = settings.fixedDeltaTime;

    Application::Reset();
    std::string persistent = settings.persistentDataPath;
    if (persistent.empty()) persistent = (std::filesystem::temp_directory_path() / "stage-persistent").string();
    std::error_code ec;
    // The error_code overload reports failure without throwing, so startup carries on if the
    // folder cannot be created.
    std::filesystem::create_directories(persistent, ec);
    Application::Configure(persistent, settings.streamingAssetsPath, settings.dataPath);
    Screen::SetResolution(settings.screenWidth, settings.screenHeight);
    InputDriver::Reset();
    LayerMask::Reset();
    SceneManager::Reset();
    p.started = true;
}

// Does nothing unless started, so repeated calls are harmless. Objects are torn down first, while
// the scheduler, hooks and world lists still exist for their teardown code to use. The hook id
// counter is kept, so an id from an earlier run can never match a hook of a later one.
void Player::Shutdown() {
    PlayerState& p = P();
    if (!p.started) return;
    WorldAccess::DestroyAll(true);
    RoutineScheduler::Reset();
    SceneManager::Reset();
    World& w = World::Get();
    w.scenes.clear();
    w.activeScene = nullptr;
    w.objects.clear();
    w.behaviours.clear();
    p.hooks.clear();
    {
        std::lock_guard lock(p.postMutex);
        p.posted.clear();
    }
    p.started = false;
}

bool Player::started() noexcept { return P().started; }
bool Player::inFrame() noexcept { return World::Get().inFrame; }

void Player::Frame() {
    ENGINE_MAIN_THREAD_ONLY();
    PlayerState& p = P();
    World& w = World::Get();
    w.inFrame = true;

    // 1. time and input
    if (auto* stepped = dynamic_cast<SteppedClock*>(p.clock.get())) stepped->Advance();
    double now = p.clock->Now();
    detail::TimeState::BeginFrame(now - p.lastReal, now - p.startReal);
    p.lastReal = now;
    InputDriver::SampleFrame();
    RunHooks(PlayerHook::Input);

    // 2. posted work
    DrainPosted();

    // 3. fixed steps
    while (detail::TimeState::NextFixedStep()) {
        ForEachRunning([](Behaviour* b) {
            // Start runs later in the frame than this loop, so a new behaviour gets its first
            // FixedUpdate in a following frame at the earliest.
            if (BehaviourStarter::started(b)) InvokeGuarded("FixedUpdate", [&] { b->FixedUpdate(); });
        });
    }
    detail::TimeState::EndFixedSteps();

    // 4. Start, for behaviours that run and have not started (those added by a Start join in)
    for (std::size_t i = 0; i < w.behaviours.size(); ++i) {
        Behaviour* b = w.behaviours[i];
        if (b && b->isActiveAndEnabled() && !BehaviourStarter::started(b)) {
            // Set before the call, so a Start that throws is not tried again and the behaviour
            // still receives its later callbacks.
            BehaviourStarter::started(b) = true;
            InvokeGuarded("Start", [&] { b->Start(); });
        }
    }

    // 5. Update
    ForEachRunning([](Behaviour* b) {
        // A behaviour enabled after the Start loop has passed its slot is still unstarted here. It
        // is skipped until the next frame starts it.
        if (BehaviourStarter::started(b)) InvokeGuarded("Update", [&] { b->Update(); });
    });

    // 6. async completions, scene loads
    SceneManager::AdvanceLoads();
    RunHooks(PlayerHook::AsyncCompletions);

    // 7. routines
    RoutineScheduler::ResumeFrameWaits();

    // 8-10. tweens, animation, constraints
    RunHooks(PlayerHook::Tweens);
    RunHooks(PlayerHook::Animation);
    RunHooks(PlayerHook::Constraints);

    // 11. LateUpdate
    ForEachRunning([](Behaviour* b) {
        if (BehaviourStarter::started(b)) InvokeGuarded("LateUpdate", [&] { b->LateUpdate(); });
    });

    // 12-13. rendering and the GUI pass
    RunHooks(PlayerHook::Render);
    RunHooks(PlayerHook::GUIBegin);
    ForEachRunning([](Behaviour* b) {
        if (BehaviourStarter::started(b)) InvokeGuarded("OnGUI", [&] { b->OnGUI(); });
    });
    RunHooks(PlayerHook::GUIEnd);

    // 14. end of frame
    RoutineScheduler::ResumeEndOfFrameWaits();
    RunHooks(PlayerHook::EndOfFrame);

    // 15. destroys, then a scene switch between frames
    WorldAccess::RunDestroyPass();
    WorldAccess::FreeDead();
    // Cleared before the pending load, so the scene switch and the Present hooks see inFrame() as
    // false.
    w.inFrame = false;
    SceneManager::ApplyPendingLoad();
    RunHooks(PlayerHook::Present);
}

void Player::RunFrames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// Work posted by an Input hook still runs in the current frame, because the queue is drained after
// those hooks. Work posted from Update waits for the next frame.
void Player::Post(std::function<void()> work) {
    PlayerState& p = P();
    std::lock_guard lock(p.postMutex);
    p.posted.push_back(std::move(work));
}

int Player::AddHook(PlayerHook hook, std::function<void()> fn) {
    PlayerState& p = P();
    int id = p.nextHookId++;
    p.hooks.push_back({id, hook, std::move(fn)});
    return id;
}

bool Player::HasHook(int id) {
    return std::any_of(P().hooks.begin(), P().hooks.end(), [&](const HookEntry& h) { return h.id == id; });
}

// An unknown or already removed id matches nothing and is ignored.
void Player::RemoveHook(int id) { std::erase_if(P().hooks, [&](const HookEntry& h) { return h.id == id; }); }

// A default thread id means no main thread has been recorded yet, and then every thread passes.
bool Player::IsMainThread() noexcept {
    auto main = World::Get().mainThread;
    return main == std::thread::id() || main == std::this_thread::get_id();
}

// Needs an earlier Start, which sets the pointer. Shutdown leaves the clock in place.
Clock& Player::clock() { return *P().clock; }

}  // namespace engine
