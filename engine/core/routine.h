#pragma once
// Routines: per-frame coroutines started on a MonoBehaviour.
//
//   Routine FadeIn(Image* img) {
//       for (float t = 0; t < 1; t += Time::deltaTime()) { img->setAlpha(t); co_await NextFrame{}; }
//   }
//   RoutineHandle h = behaviour->StartCoroutine(FadeIn(img));
//
// The first step runs inside StartCoroutine. Later steps resume on the main
// loop, in start order, after the frame's Update (end-of-frame waits after
// rendering). A routine ends when it returns, when it is stopped, when an
// exception escapes it (logged), or when its owner is destroyed or its object
// deactivated. Waits: NextFrame, WaitForSeconds (scaled time; 0 = next frame),
// WaitForSecondsRealtime, WaitUntil / WaitWhile (tested once per frame from
// the next frame on), WaitForEndOfFrame, a RoutineHandle (wait for that
// routine), another Routine (runs it nested on the same owner and waits), and
// WaitFor(AsyncOperation). Main thread only.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/core/async_operation.h"

namespace engine {

class MonoBehaviour;

namespace detail {
enum class WaitKind { None, NextFrame, Seconds, RealSeconds, Until, EndOfFrame, Routine };
struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double until = 0;
    std::function<bool()> predicate;
    std::uint64_t routineId = 0;
    int suspendedFrame = 0;
};
}  // namespace detail

// Identifies a started routine. Default-constructed handles name nothing;
// stopping or awaiting a finished or foreign handle is harmless.
struct RoutineHandle {
    std::uint64_t id = 0;
    bool valid() const noexcept { return id != 0; }
    // True once the routine ended for any reason (or the handle names nothing).
    bool isDone() const;
    bool operator==(const RoutineHandle&) const = default;
};

class Routine {
public:
    struct promise_type {
        detail::RoutineWait wait;
        std::exception_ptr error;
        std::uint64_t id = 0;
        Routine get_return_object() noexcept { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&&) = delete;
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Nested: starts this routine on the caller's owner and waits for it.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle caller);
        void await_resume() const noexcept {}
    };
    NestedAwaiter operator co_await() && noexcept {
        Handle h = handle_;
        handle_ = nullptr;
        return NestedAwaiter{h};
    }

    // Hands the coroutine over to the scheduler.
    Handle release() noexcept {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    explicit Routine(Handle h) noexcept : handle_(h) {}
    Handle handle_;
};

namespace detail {
int CurrentFrame() noexcept;
double CurrentTime() noexcept;
double CurrentRealTime() noexcept;
}  // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {detail::WaitKind::NextFrame, 0, {}, 0, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};

// Seconds of scaled time.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {detail::WaitKind::Seconds, detail::CurrentTime() + seconds, {}, 0, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};

// Seconds of real time, unaffected by the time scale.
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {detail::WaitKind::RealSeconds, detail::CurrentRealTime() + seconds, {}, 0, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = {detail::WaitKind::Until, 0, std::move(predicate), 0, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};

inline WaitUntil WaitWhile(std::function<bool()> predicate) {
    return WaitUntil{[p = std::move(predicate)] { return !p(); }};
}

// Resumes once `op` is done. The operation must outlive the wait.
inline WaitUntil WaitFor(const AsyncOperation& op) {
    return WaitUntil{[&op] { return op.isDone(); }};
}
inline WaitUntil WaitFor(std::shared_ptr<const AsyncOperation> op) {
    return WaitUntil{[op = std::move(op)] { return op->isDone(); }};
}

// Resumes after this frame has rendered.
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {detail::WaitKind::EndOfFrame, 0, {}, 0, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};

struct RoutineHandleAwaiter {
    RoutineHandle target;
    bool await_ready() const { return target.isDone(); }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {detail::WaitKind::Routine, 0, {}, target.id, detail::CurrentFrame()};
    }
    void await_resume() const noexcept {}
};
inline RoutineHandleAwaiter operator co_await(RoutineHandle h) noexcept { return {h}; }

// The scheduler behind StartCoroutine; the player loop drives it.
class RoutineScheduler {
public:
    static RoutineHandle Start(MonoBehaviour* owner, Routine routine);
    static void Stop(RoutineHandle handle);
    static void StopAll(const MonoBehaviour* owner);
    static bool IsRunning(RoutineHandle handle);
    static std::size_t count();

    // Player loop phases.
    static void ResumeFrameWaits();
    static void ResumeEndOfFrameWaits();
    static void Reset();
};

}  // namespace engine
