#pragma once
// Plays a parsed script against the running player, as the Android app
// would drive the stage: host calls come from a thread of their own, frames
// run on the calling (main) thread, and every answer the host receives is
// written as one JSON line:
//   {"frame":N,"name":"...","payload":["...", ...]}
// The byte and value calls also print what the call returned:
//   {"frame":N,"call":"METHOD","result":true}
//   {"frame":N,"call":"METHOD","value":"..."}   (null when there was none)

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/player/script.h"
#include "host/player/stage_services.h"

namespace stage_player {

// One thread standing in for the host app's own threads.
class HostThread {
public:
    HostThread();
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Runs `work` on the host thread and returns when it has run.
    void Call(std::function<void()> work);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

class Runner {
public:
    struct Options {
        int fps = 30;
        std::string dataFolder;     // '@FILE' paths are relative to it,
        std::string packageFolder;  // or else to the app package (its sample records)
        std::ostream* out = nullptr;
        std::ostream* err = nullptr;
    };

    Runner(Options options, StageServices services);

    // The host's receiving end; any thread.
    void OnAnswer(const std::string& name, const std::vector<std::string>& payload);

    // 0 when every line ran, 1 at the first verb that failed (the rest is
    // skipped).
    int Run(const std::vector<ScriptLine>& lines);

    int answersReceived(const std::string& name) const;

private:
    bool RunLine(const ScriptLine& line);
    bool Fail(const ScriptLine& line, const std::string& message);
    bool ReadData(const ScriptLine& line, Bytes& data);
    // A value call's line: "value" (UTF-8 text or null) or "base64".
    void PrintValue(const ScriptLine& line, const std::optional<Bytes>& value);
    void WriteLine(const std::string& json);
    int FramesFor(double seconds) const;

    Options options_;
    StageServices services_;
    HostThread host_;
    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
    std::map<std::string, int> waited_;  // answers a wait has already claimed
};

}  // namespace stage_player
