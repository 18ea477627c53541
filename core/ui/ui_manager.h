#pragma once
// UIManager: the window driver, as far as the launcher and the script module
// reach it before the UI layer is built. It keeps the roots the launcher
// hands it and drives the open windows each frame, late step and fixed step
// (none are open yet); the window operations the module calls (Register,
// PopUpWnd, ShowWnd, HideWnd, FindWndByName) log once per name that the UI
// layer is not built and answer nothing. The UI layer replaces this class.
// A component singleton on the launcher's set-up; main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "core/ui/manager.h"

namespace stage {

class UIManager final : public MonoSingleton<UIManager> {
    ENGINE_COMPONENT(UIManager)
public:
    UIManager() = default;
    UIManager(const UIManager& other) : MonoSingleton<UIManager>(other) {}

    // The launcher's roots: the UI root and window root (null unless they
    // are UI rectangles), the popup root, the UI camera and event system.
    void Init(engine::Transform* uiRoot, engine::Transform* wndRoot, engine::Transform* popWndRoot,
              engine::Component* uiCamera, engine::Component* eventSystem);

    void SetUIPrefabPath(const std::string& path) { m_UIPrefabPath = path; }
    void ShowOrHideUI(bool show);

    void Register(const std::string& name);
    std::shared_ptr<Window> PopUpWnd(const std::string& wndName, bool bTop, bool resources, UIParam param1 = {},
                                     UIParam param2 = {}, UIParam param3 = {});
    void ShowWnd(const std::string& name, bool bTop, UIParam param1 = {}, UIParam param2 = {}, UIParam param3 = {});
    void HideWnd(const std::string& name);
    std::shared_ptr<Window> FindWndByName(const std::string& name);

    void OnUpdate();
    void OnLateUpdate();
    void OnFixedUpdate();

    engine::Transform* uiRoot() const noexcept { return m_UiRoot.get(); }
    engine::Transform* wndRoot() const noexcept { return m_WndRoot.get(); }
    engine::Transform* popupRoot() const noexcept { return popWndRoot.get(); }
    engine::Component* uiCamera() const noexcept { return m_UICamera.get(); }
    engine::Component* eventSystem() const noexcept { return m_EventSystem.get(); }
    bool initialised() const noexcept { return initialised_; }

private:
    void NotBuilt(const std::string& operation, const std::string& name);

    engine::Ref<engine::Transform> m_UiRoot;
    engine::Ref<engine::Transform> m_WndRoot;
    engine::Ref<engine::Transform> popWndRoot;
    engine::Ref<engine::Component> m_UICamera;
    engine::Ref<engine::Component> m_EventSystem;
    float m_CanvasRate = 0.f;  // set by the UI layer, which knows the screen
    std::string m_UIPrefabPath;
    std::map<std::string, std::shared_ptr<Window>> m_WindowDic;
    std::vector<std::shared_ptr<Window>> m_WindowList;
    std::map<std::string, bool> warned_;
    bool initialised_ = false;
};

}  // namespace stage
