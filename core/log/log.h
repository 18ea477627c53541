#pragma once
// The file logger: from the first `Log::Instance()` on, every engine log
// message, from any thread, is written exactly once to one file per start,
// persistent + "/Log/" + yyyyMMddHHmmss + ".txt", by a writer thread of its
// own. Producers hold the lock only to append one record; the writer swaps
// whole batches out under it and writes outside it.
//
// Record layout (local time, "MM/dd/yyyy HH:mm:ss"):
//   other levels: time TAB message
//   ERROR:        117 '-' / time TAB message / (empty) / stack trace / 117 '-'
// An existing file is never deleted: a second start within the same second
// writes "<name>_1.txt". Close writes what was handed in before it, then
// closes the file; later records are dropped.
//
// `Log::Instance()` is for the main thread; it lives until `Log::Reset()`
// (tests) or the end of the process; its file closes when the application
// quits (the overlay hub's quit list).

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"

namespace stage {

enum class LogLevel { LOG = 0, WARNING = 1, ASSERT = 2, ERROR = 3, MAX = 4 };

LogLevel LevelOf(engine::LogType type) noexcept;

struct LogData {
    std::string Log;
    std::string Track;
    LogLevel Level = LogLevel::LOG;
};

// Kept for the script module's bindings; it has no members.
struct Logger {};

class ILogOutput {
public:
    virtual ~ILogOutput() = default;
    virtual void Log(const LogData& logData) = 0;  // any thread
    virtual void Close() = 0;
};

class FileLogOutput final : public ILogOutput {
public:
    static constexpr const char* LogPath = "Log";

    // Opens the file; `error` is set and `isOpen()` false when it cannot.
    explicit FileLogOutput(std::string* error = nullptr);
    ~FileLogOutput() override;

    void Log(const LogData& logData) override;
    void Close() override;

    bool isOpen() const noexcept { return file_ != nullptr; }
    const std::string& path() const noexcept { return path_; }

    // The file name for a start at this local time, and the first free path.
    static std::string FileNameFor(const std::tm& local);
    static std::string FreePath(const std::string& folder, const std::string& fileName);

private:
    void WriterLoop();
    void Write(const LogData& data);

    std::deque<LogData> mWritingLogQueue;  // writer thread only
    std::deque<LogData> mWaitingLogQueue;  // guarded by mLogLock
    std::mutex mLogLock;
    std::condition_variable wake_;
    std::thread mFileLogThread;
    bool mIsRunning = false;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::once_flag closed_;
};

class Log {
public:
    // Makes the logger on first use; null (error logged) when its file
    // cannot be opened, and the next call tries again.
    static Log* Instance();
    static void Assert(bool condition, const std::string& info);
    // Closes and forgets the logger.
    static void Reset();

    std::function<void()> onGUICallback;
    const std::vector<std::unique_ptr<ILogOutput>>& outputs() const noexcept { return logOutputList; }

    ~Log();

private:
    Log() = default;
    void LogCallback(const std::string& log, const std::string& track, engine::LogType type);
    void LogMultiThreadCallback(const engine::LogRecord& record);
    void Output(const std::string& log, const std::string& track, engine::LogType type);
    void OnGUI();
    void OnDestroy();

    static inline std::unique_ptr<Log> instance;
    std::vector<std::unique_ptr<ILogOutput>> logOutputList;
    std::thread::id mainThreadID;
    int threadedListener_ = 0;
    bool subscribed_ = false;
};

}  // namespace stage
