/*
 * Moves log messages from the threads that make them to a file written by one background thread.
 * Log::Instance hooks two engine callbacks to Output, which hands each record to the outputs;
 * FileLogOutput::Log queues it and WriterLoop writes it. mLogLock guards the waiting queue and,
 * once the writer runs, the mIsRunning flag. Close clears that flag, wakes and joins the writer,
 * and only then closes the file.
 */
#include "core/log/log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/log/unity_log.h"
#include "core/util.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

const std::string kDashes(117, '-');

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so the writer thread and the main thread share no
    // static buffer.
    localtime_r(&t, &local);
    return local;
}

std::string TimeText(const std::tm& t) {
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &t);
    return buf;
}

}  // namespace

LogLevel LevelOf(engine::LogType type) noexcept {
    switch (type) {
        case engine::LogType::Log: return LogLevel::LOG;
        case engine::LogType::Warning: return LogLevel::WARNING;
        case engine::LogType::Assert: return LogLevel::ASSERT;
        case engine::LogType::Error:
        case engine::LogType::Exception: return LogLevel::ERROR;
    }
    return LogLevel::LOG;
}

std::string FileLogOutput::FileNameFor(const std::tm& local) {
    // Zero-padded, so no two start times share a name.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
    return std::string(buf) + ".txt";
}

std::string FileLogOutput::FreePath(const std::string& folder, const std::string& fileName) {
    std::string stem = fileName.substr(0, fileName.rfind('.'));
    std::string path = folder + "/" + fileName;
    // With "a.txt" and "a_1.txt" both present, the loop ends at "a_2.txt".
    for (int n = 1; std::filesystem::exists(path); ++n) path = folder + "/" + stem + "_" + std::to_string(n) + ".txt";
    return path;
}

FileLogOutput::FileLogOutput(std::string* error) {
    std::string folder = UnityPath::DevicePersistentPath() + "/" + LogPath;
    std::string reason;
    if (!engine::Directory::CreateDirectory(folder, &reason)) {
        if (error) *error = reason;
        return;
    }
    path_ = FreePath(folder, FileNameFor(LocalNow()));
    // The "x" makes fopen fail if the file already exists, so one created since the FreePath check
    // is not overwritten.
    file_ = std::fopen(path_.c_str(), "wx");
    if (!file_) {
        if (error) *error = "cannot open " + path_ + ": " + std::strerror(errno);
        return;
    }
    UnityLog::Instance()->onApplicationQuit.Add(this, [this] { Close(); });
    // Must precede the thread's start: with the flag still false and the queue empty, WriterLoop
    // would return at once.
    mIsRunning = true;
    mFileLogThread = std::thread([this] { WriterLoop(); });
}

FileLogOutput::~FileLogOutput() {
    if (UnityLog* hub = UnityLog::Existing()) hub->onApplicationQuit.Remove(this);
    Close();
}

void FileLogOutput::Log(const LogData& logData) {
    {
        std::lock_guard lock(mLogLock);
        // Tested under the lock that Close takes to clear the flag, so a record is either queued
        // in time to be written or dropped.
        if (!mIsRunning) return;
        mWaitingLogQueue.push_back(logData);
    }
    wake_.notify_one();
}

void FileLogOutput::WriterLoop() {
    while (true) {
        {
            std::unique_lock lock(mLogLock);
            // Testing the condition also covers spurious wake-ups and records queued before the
            // wait began.
            wake_.wait(lock, [this] { return !mWaitingLogQueue.empty() || !mIsRunning; });
            // Records handed in before Close are still written: the last
            // lines before a quit are the ones most worth keeping.
            if (mWaitingLogQueue.empty()) return;
            // The writing queue is empty at this point, so the swap hands producers an empty queue
            // and holds the lock only briefly.
            mWritingLogQueue.swap(mWaitingLogQueue);
        }
        for (const LogData& data : mWritingLogQueue) Write(data);
        mWritingLogQueue.clear();
    }
}

void FileLogOutput::Write(const LogData& data) {
    // The stamp is the time of writing, which can be later than the call to Log when records wait
    // in the queue.
    std::string time = TimeText(LocalNow());
    std::string text;
    if (data.Level == LogLevel::ERROR) {
        text = kDashes + "\n" + time + "\t" + data.Log + "\n\n" + data.Track + "\n" + kDashes + "\n";
    } else {
        text = time + "\t" + data.Log + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    // Flushing each record hands it to the system, so it does not sit in the process's buffer if
    // the process dies.
    std::fflush(file_);
}

void FileLogOutput::Close() {
    // The quit list, the Log destructor and this object's destructor can all lead here; the
    // shutdown runs once.
    std::call_once(closed_, [this] {
        {
            std::lock_guard lock(mLogLock);
            // Changing the flag under the lock keeps the writer from missing the wake-up between
            // its test and its sleep.
            mIsRunning = false;
        }
        wake_.notify_all();
        // The join comes before fclose because the writer uses file_ until it returns. The thread
        // is not joinable when the constructor gave up early.
        if (mFileLogThread.joinable()) mFileLogThread.join();
        if (file_) std::fclose(file_);
        file_ = nullptr;
    });
}

Log* Log::Instance() {
    if (instance) return instance.get();
    std::unique_ptr<Log> log(new Log());
    log->mainThreadID = std::this_thread::get_id();
    std::string error;
    auto output = std::make_unique<FileLogOutput>(&error);
    // Checked before anything is subscribed, so a failed start leaves no callback pointing at the
    // discarded logger.
    if (!output->isOpen()) {
        engine::Debug::LogError("Log file not opened: " + error);
        return nullptr;
    }
    log->logOutputList.push_back(std::move(output));
    Log* self = log.get();
    engine::Debug::logMessageReceived().Add(self, [self](const std::string& m, const std::string& t, engine::LogType type) {
        self->LogCallback(m, t, type);
    });
    self->threadedListener_ = engine::Debug::AddThreadedListener([self](const engine::LogRecord& r) { self->LogMultiThreadCallback(r); });
    self->subscribed_ = true;
    UnityLog* hub = UnityLog::Instance();
    hub->onGUI.Add(self, [self] { self->OnGUI(); });
    // Losing the hub ends collection but does not close the file.
    hub->onDestroy.Add(self, [self] { self->OnDestroy(); });
    instance = std::move(log);
    return self;
}

void Log::Assert(bool condition, const std::string& info) {
    if (!condition) engine::Debug::LogError(info);
}

void Log::Reset() { instance.reset(); }

Log::~Log() {
    OnDestroy();
    if (UnityLog* hub = UnityLog::Existing()) {
        hub->onGUI.Remove(this);
        hub->onDestroy.Remove(this);
    }
    for (auto& out : logOutputList) out->Close();
}

void Log::LogCallback(const std::string& log, const std::string& track, engine::LogType type) {
    // This test and the opposite one in LogMultiThreadCallback split messages by thread, so one
    // that arrives by both routes is output once.
    if (std::this_thread::get_id() == mainThreadID) Output(log, track, type);
}

void Log::LogMultiThreadCallback(const engine::LogRecord& record) {
    if (std::this_thread::get_id() != mainThreadID) Output(record.message, record.stackTrace, record.type);
}

void Log::Output(const std::string& log, const std::string& track, engine::LogType type) {
    LogData data{log, track, LevelOf(type)};
    for (auto& out : logOutputList) out->Log(data);
}

void Log::OnGUI() {
    if (onGUICallback) onGUICallback();
}

void Log::OnDestroy() {
    // Runs from the hub's destroy list and again from the destructor; the flag makes the second
    // call do nothing.
    if (!subscribed_) return;
    subscribed_ = false;
    engine::Debug::logMessageReceived().Remove(this);
    engine::Debug::RemoveThreadedListener(threadedListener_);
}

}  // namespace stage
