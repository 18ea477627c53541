/*
 * Runs coroutines for their owning behaviours. Starting one takes over its frame, registers it and
 * runs it to its first suspension, where the awaiter writes into the promise what it waits for.
 * Two passes per frame then walk the routines in start order and step those whose wait is over.
 * The id map holds just the unfinished routines and decides whether a handle is done, while the
 * list owns the records and drops finished ones at the end of a pass. A routine may start or stop
 * others, or itself, from inside a step, so removal is delayed wherever something is still in use.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/detail/world.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/time.h"

namespace engine {

namespace {

struct RoutineState {
    std::uint64_t id = 0;
    Ref<MonoBehaviour> owner;
    Routine::Handle handle;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
};

// Records are held by pointer, so references to them and the pointers in byId survive growth of
// the vector. Ids start at 1 because 0 marks a handle that names nothing.
struct Scheduler {
    std::vector<std::unique_ptr<RoutineState>> routines;  // start order
    std::unordered_map<std::uint64_t, RoutineState*> byId;
    std::uint64_t nextId = 1;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

// Destroys the frame and removes the id at once, so waiters see the routine as done. The record
// itself stays in the list, since a pass may be indexing it. A second call returns early and
// cannot destroy the frame twice.
void Finish(RoutineState& st) {
    if (st.finished) return;
    st.finished = true;
    if (st.handle) {
        st.handle.destroy();
        st.handle = nullptr;
    }
    S().byId.erase(st.id);
}

// Runs one step. Ends the routine when it returns, throws or was stopped
// from inside the step.
void Step(RoutineState& st) {
    // While this is set, Stop and StopAll only leave a request, because destroying a coroutine
    // that is executing is undefined behaviour.
    st.running = true;
    // Clears the old wait, along with its predicate, before the routine can write a new one.
    st.handle.promise().wait = {};
    st.handle.resume();
    st.running = false;
    if (auto error = st.handle.promise().error) {
        st.handle.promise().error = nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Debug::LogException(std::string("Routine: ") + e.what());
        } catch (...) {
            Debug::LogException("Routine: unknown exception");
        }
        Finish(st);
        return;
    }
    // A routine stopped during its own step has just suspended or returned, so its frame can now
    // be destroyed.
    if (st.stopRequested || st.handle.done()) Finish(st);
}

bool OwnerCanRun(const RoutineState& st) {
    MonoBehaviour* owner = st.owner.get();
    return owner && owner->gameObject()->activeInHierarchy() && !owner->markedForDestroy();
}

bool Ready(const RoutineState& st, bool endOfFrame) {
    const detail::RoutineWait& w = st.handle.promise().wait;
    int frame = Time::frameCount();
    if (endOfFrame) return w.kind == detail::WaitKind::EndOfFrame;
    if (w.kind == detail::WaitKind::EndOfFrame) return false;
    // Keeps a routine from resuming in the frame it suspended in. WaitForSeconds{0} in frame 10
    // has already reached its time, but 10 <= 10 holds it back until frame 11.
    if (frame <= w.suspendedFrame) return false;
    switch (w.kind) {
        case detail::WaitKind::None:
        case detail::WaitKind::NextFrame: return true;
        // The tolerance absorbs the rounding of summed frame steps (15 x 1/30 s is 0.5 s).
        case detail::WaitKind::Seconds: return Time::timeAsDouble() + 1e-7 >= w.until;
        case detail::WaitKind::RealSeconds: return Time::realtimeSinceStartupAsDouble() + 1e-7 >= w.until;
        case detail::WaitKind::Until: {
            bool ok = false;
            // If the predicate throws, ok stays false, so the routine keeps waiting and the test
            // is repeated next frame. An empty predicate also counts as false.
            InvokeGuarded("WaitUntil", [&] { ok = w.predicate && w.predicate(); });
            return ok;
        }
        // A nested child sits after its parent in the list. When it ends during a pass, the parent
        // has already been checked, so the parent resumes in the next frame.
        case detail::WaitKind::Routine: return !S().byId.contains(w.routineId);
        case detail::WaitKind::EndOfFrame: return false;
    }
    return false;
}

void ResumePass(bool endOfFrame) {
    Scheduler& s = S();
    // Routines started during the pass have run their first step already.
    std::size_t count = s.routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineState& st = *s.routines[i];
        if (st.finished) continue;
        // The weak handle reads null once the owner is destroyed, which ends the routine. An owner
        // that exists but cannot run is only skipped by this pass.
        if (!st.owner) {
            Finish(st);
            continue;
        }
        if (!OwnerCanRun(st)) continue;
        if (Ready(st, endOfFrame)) Step(st);
    }
    // Erased after the loop because removal shifts the indexes. The remaining routines keep their
    // start order.
    std::erase_if(s.routines, [](auto& st) { return st->finished; });
}

}  // namespace

namespace detail {
int CurrentFrame() noexcept { return Time::frameCount(); }
double CurrentTime() noexcept { return Time::timeAsDouble(); }
double CurrentRealTime() noexcept { return Time::realtimeSinceStartupAsDouble(); }
}  // namespace detail

bool RoutineHandle::isDone() const { return !S().byId.contains(id); }

// Starts the child on the caller's owner and runs its first step right here. Returning false
// resumes the caller without suspending it. That also happens when the child could not be started,
// since an empty handle counts as done.
bool Routine::NestedAwaiter::await_suspend(Handle caller) {
    auto it = S().byId.find(caller.promise().id);
    MonoBehaviour* owner = it == S().byId.end() ? nullptr : it->second->owner.get();
    RoutineHandle child = owner ? RoutineScheduler::Start(owner, Routine(this->child)) : RoutineHandle{};
    // Start has taken over the child's frame, so the awaiter gives up its pointer.
    this->child = nullptr;
    if (child.isDone()) return false;  // finished within its first step: go straight on
    caller.promise().wait = {detail::WaitKind::Routine, 0, {}, child.id, Time::frameCount()};
    return true;
}

RoutineHandle RoutineScheduler::Start(MonoBehaviour* owner, Routine routine) {
    ENGINE_MAIN_THREAD_ONLY();
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner || !owner->alive() || !owner->gameObject()->activeInHierarchy() || owner->gameObject()->isTemplate()) {
        Debug::LogError("StartCoroutine: the routine cannot start because its object is not active");
        // release() has already taken the frame from the Routine, whose destructor will no longer
        // free it, so a refusal must destroy it here.
        h.destroy();
        return {};
    }
    Scheduler& s = S();
    auto st = std::make_unique<RoutineState>();
    st->id = s.nextId++;
    st->owner = owner;
    st->handle = h;
    h.promise().id = st->id;
    RoutineState* raw = st.get();
    s.routines.push_back(std::move(st));
    s.byId[raw->id] = raw;
    RoutineHandle handle{raw->id};
    // Registration comes before the first step because a nested await looks its caller up by id,
    // and a routine that stops itself must be found too. The returned handle may already be done.
    Step(*raw);
    return handle;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    auto it = S().byId.find(handle.id);
    if (it == S().byId.end()) return;
    RoutineState& st = *it->second;
    if (st.running) {
        st.stopRequested = true;  // the frame goes once the step returns
    } else {
        Finish(st);
    }
}

void RoutineScheduler::StopAll(const MonoBehaviour* owner) {
    for (auto& st : S().routines)
        if (!st->finished && st->owner.raw() == owner) {
            if (st->running) st->stopRequested = true;
            else Finish(*st);
        }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) { return S().byId.contains(handle.id); }

// Counts the map, because the list can still hold finished routines until the next pass.
std::size_t RoutineScheduler::count() { return S().byId.size(); }

void RoutineScheduler::ResumeFrameWaits() { ResumePass(false); }
void RoutineScheduler::ResumeEndOfFrameWaits() { ResumePass(true); }

// The id counter is not restarted, so handles from before the reset keep reading as done and never
// match a new routine.
void RoutineScheduler::Reset() {
    Scheduler& s = S();
    for (auto& st : s.routines)
        if (st->handle && !st->running) {
            st->handle.destroy();
            st->handle = nullptr;
        }
    s.routines.clear();
    s.byId.clear();
}

RoutineHandle MonoBehaviour::StartCoroutine(Routine routine) { return RoutineScheduler::Start(this, std::move(routine)); }
void MonoBehaviour::StopCoroutine(RoutineHandle handle) { RoutineScheduler::Stop(handle); }
void MonoBehaviour::StopAllCoroutines() { RoutineScheduler::StopAll(this); }

}  // namespace engine
