#pragma once
// Small log helpers: a stopwatch that logs its time (SSTimer), one-line log
// operations (DebugExtension, DebugTest), and the debug-output sink ToOut with
// its text view UpdateText.

#include <chrono>
#include <optional>
#include <string>

#include "engine/core/mono_behaviour.h"

namespace engine {
class GameObject;
}

namespace stage {

// Logs tag + " 加载耗时:  毫秒 == " + elapsed whole milliseconds on Dispose
// (or destruction), as an error when `isRed`. A timer made without
// arguments has no stopwatch and logs nothing.
class SSTimer {
public:
    SSTimer() = default;
    SSTimer(std::string tag, bool isRed);
    virtual ~SSTimer();
    SSTimer(const SSTimer&) = delete;
    SSTimer& operator=(const SSTimer&) = delete;

    void Stop();
    virtual void Dispose();
    long long elapsedMilliseconds() const;

private:
    std::string m_tag;
    bool m_bRed = false;
    bool hasWatch_ = false;
    bool running_ = false;
    bool disposed_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration elapsed_{};
};

struct DebugExtension {
    // The object (its name) to the log.
    static void W(const engine::GameObject* obj);
};

struct DebugTest {
    static void RedDebug(const std::string& str);
};

// Debug-output sink; nothing sets `LogInfo`. Main thread.
class ToOut {
public:
    static ToOut& Instance();
    std::optional<std::string> LogInfo;
    void TestMethod(const std::string&) {}
};

// Shows ToOut's LogInfo, or "null" while it is unset. `text` is what its
// text control shows.
class UpdateText final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(UpdateText)
public:
    UpdateText() = default;
    std::string text;
    void Update() override;
};

}  // namespace stage
