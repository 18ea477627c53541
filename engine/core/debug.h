#pragma once
// Debug: the engine console log.
//
// Texts are UTF-8 and kept byte for byte (the stage's own log texts are
// Chinese). Callable from any thread. The switch (`setLogEnabled`) silences
// the console and both subscriptions alike.
// - logMessageReceived: messages logged on the main thread, delivered there,
//   synchronously.
// - AddThreadedListener: messages of every thread, delivered on the thread
//   that logged them, under the log's lock (keep handlers short).

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/event.h"

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType type) noexcept;

struct LogRecord {
    LogType type;
    std::string message;
    std::string stackTrace;  // the source location the message came from, when known
};

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    static void LogException(std::string_view what);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    static bool logEnabled() noexcept;
    static void setLogEnabled(bool enabled) noexcept;

    // Main-thread subscription. Handlers get (message, stackTrace, type).
    static Event<const std::string&, const std::string&, LogType>& logMessageReceived();

    // Every thread; returns an id for RemoveThreadedListener.
    static int AddThreadedListener(std::function<void(const LogRecord&)> listener);
    static void RemoveThreadedListener(int id);

    // Where the console text goes: stderr by default. Null restores stderr.
    static void SetConsoleSink(std::function<void(LogType, std::string_view)> sink);
};

}  // namespace engine
