/*
 * Writes elapsed times, object names and coloured text to the log, and copies a shared string into
 * a view on each update. SSTimer's clock starts in its tagged constructor, and Dispose stops it
 * before reading the total. UpdateText polls the one ToOut instance.
 */
#include "core/log/debug_tools.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace stage {

SSTimer::SSTimer(std::string tag, bool isRed)
    : m_tag(std::move(tag)), m_bRed(isRed), hasWatch_(true), running_(true), start_(std::chrono::steady_clock::now()) {}

// Inside a destructor the virtual call resolves to SSTimer's own Dispose, not to an override in a
// derived class.
SSTimer::~SSTimer() { Dispose(); }

void SSTimer::Stop() {
    if (!hasWatch_ || !running_) return;
    elapsed_ += std::chrono::steady_clock::now() - start_;
    running_ = false;
}

long long SSTimer::elapsedMilliseconds() const {
    auto total = elapsed_ + (running_ ? std::chrono::steady_clock::now() - start_ : std::chrono::steady_clock::duration{});
    return std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
}

void SSTimer::Dispose() {
    if (!hasWatch_ || disposed_) return;
    // Set first, so an explicit Dispose followed by the destructor logs once.
    disposed_ = true;
    Stop();
    std::string text = m_tag + " 加载耗时:  毫秒 == " + std::to_string(elapsedMilliseconds());
    if (m_bRed) engine::Debug::LogError(text);
    else engine::Debug::Log(text);
}

void DebugExtension::W(const engine::GameObject* obj) { engine::Debug::Log(obj ? obj->name() : "null"); }

void DebugTest::RedDebug(const std::string& str) { engine::Debug::Log("<color=red>" + str + "</color>"); }

ToOut& ToOut::Instance() {
    static ToOut instance;
    return instance;
}

void UpdateText::Update() { text = ToOut::Instance().LogInfo.value_or("null"); }

}  // namespace stage
