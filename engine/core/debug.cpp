/*
 * Sends each log message to one console output, then to the threaded listeners and, when the
 * writer is on the main thread, to the main-thread event. The Log functions differ only in the
 * type they pass to Write. One mutex guards the sink, the listener map and the id counter, while
 * the on/off switch is a separate atomic tested before any other work is done.
 */
#include "engine/core/debug.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "engine/core/player.h"

namespace engine {

namespace {

struct LogState {
    std::recursive_mutex mutex;  // a threaded listener may log again
    std::map<int, std::function<void(const LogRecord&)>> threaded;
    int nextId = 1;
    std::function<void(LogType, std::string_view)> sink;
    Event<const std::string&, const std::string&, LogType> mainThread;
};

LogState& State() {
    static LogState state;
    return state;
}

std::atomic<bool> g_enabled{true};

}  // namespace

const char* LogTypeName(LogType type) noexcept {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

void Debug::Log(std::string_view message) { Write(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message); }
void Debug::LogAssertion(std::string_view message) { Write(LogType::Assert, message); }
void Debug::LogException(std::string_view what) { Write(LogType::Exception, what); }

void Debug::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    LogState& s = State();
    // The views are copied because they need not be null-terminated, which the "%s" output relies
    // on, and because the main-thread listeners take strings.
    LogRecord record{type, std::string(message), std::string(stackTrace)};
    {
        std::lock_guard lock(s.mutex);
        if (s.sink) {
            s.sink(type, record.message);
        } else {
            std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), record.message.c_str());
        }
        // Called with the lock held, in order of id. Writers on other threads wait until the last
        // listener returns, so a slow one holds up their logging too.
        for (auto& [id, listener] : s.threaded) listener(record);
    }
    // Main-thread listeners run outside the lock so they may log themselves.
    if (Player::IsMainThread()) s.mainThread.Invoke(record.message, record.stackTrace, type);
}

bool Debug::logEnabled() noexcept { return g_enabled.load(); }
void Debug::setLogEnabled(bool enabled) noexcept { g_enabled.store(enabled); }

Event<const std::string&, const std::string&, LogType>& Debug::logMessageReceived() { return State().mainThread; }

int Debug::AddThreadedListener(std::function<void(const LogRecord&)> listener) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.threaded.emplace(id, std::move(listener));
    return id;
}

// Waits for a Write in progress on another thread, so once this returns the listener is no longer
// running there.
void Debug::RemoveThreadedListener(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.threaded.erase(id);
}

// An empty function brings back the stderr output, since Write tests the sink before calling it.
void Debug::SetConsoleSink(std::function<void(LogType, std::string_view)> sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

}  // namespace engine
