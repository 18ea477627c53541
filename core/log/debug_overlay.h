#pragma once
// The debug overlays: the information line (DebugInfoLog) and frame counter
// (FPSCounter) that the overlay template carries on one object with the
// UnityLog hub, and the older panel (DebugLog) with its frame-rate text
// (FPSLog). They draw through the immediate-mode GUI in their GUI pass.
// Main thread.

#include <string>

#include "core/singleton.h"
#include "engine/gui/gui.h"

namespace stage {

namespace CustomDebug {

class FPSCounter final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(FPSCounter)
public:
    FPSCounter() = default;
    bool isShow = false;
    static constexpr float calcRate = 0.5f;  // seconds
    int frameCount = 0;
    float rateDuration = 0;  // seconds
    int fps = 0;

    void Start() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace CustomDebug

// White text, no background, font size 40: the overlay's label style.
engine::GUIStyle OverlayLabelStyle();

class DebugInfoLog final : public MonoSingleton<DebugInfoLog> {
    ENGINE_COMPONENT(DebugInfoLog)
public:
    DebugInfoLog() = default;
    DebugInfoLog(const DebugInfoLog& other) : MonoSingleton<DebugInfoLog>(other), isShow_(other.isShow_) {}

    // Shared with the FPSCounter on the same object. Without one the access
    // is logged as an error and reads false.
    bool IsShow();
    void setIsShow(bool show);

    void Awake() override;
    void OnDestroy() override;

private:
    void DebugGUI();
    CustomDebug::FPSCounter* Counter();

    engine::Ref<CustomDebug::FPSCounter> fpsCounter_;
    bool counterLooked_ = false;
    bool isShow_ = false;
    bool subscribed_ = false;
};

// Frame-rate text of the older panel. `text` is what its text control shows;
// `textObject` is that control's object, shown and hidden by DebugLog.
class FPSLog final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(FPSLog)
public:
    FPSLog() = default;
    std::string text;
    engine::Ref<engine::GameObject> textObject;
    float m_LastUpdateShowTime = 0;  // seconds since start-up
    float m_UpdateShowDeltaTime = 0.1f;
    int m_FrameUpdate = 0;
    float m_FPS = 0;

    void Update() override;
};

class DebugLog final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(DebugLog)
public:
    DebugLog() = default;
    bool isShow = true;
    engine::Ref<FPSLog> fPSLog;

    void Start() override;
    void OnGUI() override;
};

}  // namespace stage
