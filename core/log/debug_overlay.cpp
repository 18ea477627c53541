/*
 * Measures the frame rate and draws it with version details, in two independent sets. In the
 * first, FPSCounter's isShow also decides whether DebugInfoLog draws its line, which it does from
 * the UnityLog GUI list. In the second, FPSLog builds the text and DebugLog's button shows or
 * hides the object that carries it.
 */
#include "core/log/debug_overlay.h"

#include "core/app_const.h"
#include "core/log/unity_log.h"
#include "core/number_text.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"

namespace stage {

engine::GUIStyle OverlayLabelStyle() {
    engine::GUIStyle style;
    style.drawBackground = false;
    style.textColor = {1, 1, 1, 1};
    style.fontSize = 40;
    return style;
}

namespace CustomDebug {

void FPSCounter::Start() {
    frameCount = 0;
    rateDuration = 0;
    fps = 0;
}

void FPSCounter::Update() {
    // While hidden, nothing is counted; a partly filled interval resumes when the counter is shown
    // again.
    if (!isShow) return;
    ++frameCount;
    rateDuration += engine::Time::deltaTime();
    if (rateDuration > calcRate) {
        // The cast drops the fraction: 31 frames in 0.51 s are 60.78 and show as 60.
        fps = static_cast<int>(static_cast<float>(frameCount) / rateDuration);
        frameCount = 0;
        rateDuration = 0;
    }
}

void FPSCounter::OnGUI() {
    if (!isShow) return;
    engine::GUI::Label({0, 20, 120, 20}, "fps:" + std::to_string(fps), OverlayLabelStyle());
}

}  // namespace CustomDebug

CustomDebug::FPSCounter* DebugInfoLog::Counter() {
    // The lookup runs once and its result is kept even when null, so the FPSCounter must be on the
    // object before the first call.
    if (!counterLooked_) {
        fpsCounter_ = gameObject()->GetComponent<CustomDebug::FPSCounter>();
        counterLooked_ = true;
    }
    if (!fpsCounter_) engine::Debug::LogError("DebugInfoLog: no FPSCounter on " + gameObject()->name());
    return fpsCounter_.get();
}

bool DebugInfoLog::IsShow() {
    auto* counter = Counter();
    return counter ? counter->isShow : false;
}

void DebugInfoLog::setIsShow(bool show) {
    if (auto* counter = Counter()) counter->isShow = show;
    isShow_ = show;
}

void DebugInfoLog::Awake() {
    UnityLog::Instance()->onGUI.Add(this, [this] { DebugGUI(); });
    subscribed_ = true;
}

void DebugInfoLog::OnDestroy() {
    if (!subscribed_) return;
    // With no hub left there is no list to leave, hence the null test.
    if (UnityLog* hub = UnityLog::Existing()) hub->onGUI.Remove(this);
    subscribed_ = false;
}

void DebugInfoLog::DebugGUI() {
    if (!IsShow()) return;
    engine::GUI::Label({0, 100, 600, 20},
                       "游戏帧频:" + std::to_string(AppConst::GameFrameRate) + "  游戏版本号:" + AppConst::GameVesion +
                           "  SVN版本号:" + AppConst::SvnVersion,
                       OverlayLabelStyle());
}

void FPSLog::Update() {
    ++m_FrameUpdate;
    float now = engine::Time::realtimeSinceStartup();
    float elapsed = now - m_LastUpdateShowTime;
    if (elapsed >= m_UpdateShowDeltaTime) {
        // Dividing by the measured time, not the nominal interval, keeps the rate right when a
        // frame overshoots: 7 frames in 0.112 s give 62.5.
        m_FPS = static_cast<float>(m_FrameUpdate) / elapsed;
        m_FrameUpdate = 0;
        m_LastUpdateShowTime = now;
        text = "FPS:" + FormatFloat(m_FPS);
    }
}

void DebugLog::Start() { fPSLog = engine::GameObject::FindObjectOfType<FPSLog>(); }

void DebugLog::OnGUI() {
    // Held by reference, so the sizes and alignment set here remain after this method returns.
    auto& skin = engine::GUI::skin();
    skin.button.fontSize = 25;
    skin.label.fontSize = 25;
    skin.label.alignment = engine::TextAnchor::LowerRight;
    if (engine::GUI::Button({780, 450, 300, 70}, "切换测试信息显示")) isShow = !isShow;
    if (fPSLog && fPSLog->textObject) fPSLog->textObject->SetActive(isShow);
    if (isShow)
        engine::GUI::Label({580, 400, 500, 50}, "游戏版本号:" + AppConst::GameVesion + "  SVN版本号:" + AppConst::SvnVersion);
}

}  // namespace stage
