#pragma once
// UIManager: the window driver. It opens windows by name from templates of
// the resource package, places them in the normal or the popup layer, shows,
// hides and closes them, and forwards the per-frame steps to every open
// window in opening order.
//
// A window is native (a class registered with Register<T>, made when
// PopUpWnd is asked for `resources`) or the script module's: the class
// "HotFix_Project." + the window name with every "Panel.prefab" made "Ui",
// made by the interpreter and driven through it by name. Its template is
// the package location of the window name without ".prefab".
//
// Closing hands the object of a module window to the object cache's
// release, and destroys it when the cache did not make it (windows are
// instantiated directly), so no closed window stays on screen; a native
// window's object is destroyed. The per-frame steps and CloseAllWnd walk a
// copy of the window list: windows opened or closed meanwhile neither break
// nor skip it, a closed one is not called again, a new one is driven from
// the next step.
//
// The interpreter, the package and the cache are reached through UISeams.
// A component singleton on the launcher's object; main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "core/ui/manager.h"

namespace engine {
class Camera;
class EventSystem;
class RectTransform;
}  // namespace engine

namespace stage {

class UIManager final : public MonoSingleton<UIManager> {
    ENGINE_COMPONENT(UIManager)
public:
    using WindowFactory = std::function<std::shared_ptr<Window>()>;

    UIManager() = default;
    UIManager(const UIManager& other) : MonoSingleton<UIManager>(other) {}

    // The launcher's roots; computes m_CanvasRate from the camera.
    void Init(engine::RectTransform* uiRoot, engine::RectTransform* wndRoot, engine::Transform* popWndRoot,
              engine::Camera* uiCamera, engine::EventSystem* eventSystem);

    void SetUIPrefabPath(const std::string& path) { m_UIPrefabPath = path; }
    // Activates or deactivates the UI root's object (when there is one).
    void ShowOrHideUI(bool show);
    // The event system's first selected object (the current event system's
    // when none is stored).
    void SetNormalSelectObj(engine::GameObject* obj);

    // Registers window class T under `name`, replacing an earlier one.
    template <class T>
    void Register(const std::string& name) {
        m_RegisterDic[name] = [] { return std::static_pointer_cast<Window>(std::make_shared<T>()); };
    }
    // A registration without a native class (the script module's): the
    // window is always its module class.
    void RegisterModuleWindow(const std::string& name) { m_RegisterDic[name] = nullptr; }
    bool IsRegistered(const std::string& name) const { return m_RegisterDic.count(name) > 0; }

    std::shared_ptr<Window> FindWndByName(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> FindWndByName(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(FindWndByName(name));
    }

    std::shared_ptr<Window> PopUpWnd(const std::string& wndName, bool bTop = true, bool resources = false,
                                     UIParam param1 = {}, UIParam param2 = {}, UIParam param3 = {});
    void ShowWnd(const std::string& name, bool bTop = true, UIParam param1 = {}, UIParam param2 = {},
                 UIParam param3 = {});
    void ShowWnd(Window* wnd, bool bTop = true, UIParam param1 = {}, UIParam param2 = {}, UIParam param3 = {});
    void HideWnd(const std::string& name);
    void HideWnd(Window* wnd);
    void CloseWnd(const std::string& name, bool destory = false);
    void CloseWnd(Window* window, bool destory = false);
    void CloseAllWnd();
    void SwitchStateByName(const std::string& name, bool bTop = true, bool resource = false, UIParam param1 = {},
                           UIParam param2 = {}, UIParam param3 = {});
    // The open window's OnMessage; false when none is open under `name`.
    bool SendMessageToWnd(const std::string& name, UIMsgID msgID, const UIParamList& paralist = {});

    void OnUpdate();
    void OnLateUpdate();
    void OnFixedUpdate();

    // The naming rules: the module class and the template location of a window name.
    static std::string ModuleClassName(const std::string& wndName);
    static std::string TemplateLocation(const std::string& wndName);

    engine::RectTransform* uiRoot() const noexcept { return m_UiRoot.get(); }
    engine::RectTransform* wndRoot() const noexcept { return m_WndRoot.get(); }
    engine::Transform* popupRoot() const noexcept { return popWndRoot.get(); }
    engine::Camera* uiCamera() const noexcept { return m_UICamera.get(); }
    engine::EventSystem* eventSystem() const noexcept { return m_EventSystem.get(); }
    float canvasRate() const noexcept { return m_CanvasRate; }
    const std::string& uiPrefabPath() const noexcept { return m_UIPrefabPath; }
    bool initialised() const noexcept { return initialised_; }
    const std::vector<std::shared_ptr<Window>>& windows() const noexcept { return m_WindowList; }

private:
    enum class Step { Update, LateUpdate, FixedUpdate };
    void Drive(Step step);
    bool IsOpen(const Window* w) const;
    // The table's owner of an open window (null for one not open).
    std::shared_ptr<Window> Held(const Window* w) const;

    engine::Ref<engine::RectTransform> m_UiRoot;
    engine::Ref<engine::RectTransform> m_WndRoot;
    engine::Ref<engine::Transform> popWndRoot;
    engine::Ref<engine::Camera> m_UICamera;
    engine::Ref<engine::EventSystem> m_EventSystem;
    float m_CanvasRate = 0.f;
    std::string m_UIPrefabPath;
    std::map<std::string, WindowFactory> m_RegisterDic;
    std::map<std::string, std::shared_ptr<Window>> m_WindowDic;
    std::vector<std::shared_ptr<Window>> m_WindowList;
    bool initialised_ = false;
};

// Calls a window or manager operation: a module object's through the
// interpreter by name (three-parameter operations with [p1, p2, p3], the
// others with none), a native one's directly. OnClose of a module object
// without the method runs the base. GetWindowType of a module window reads
// its answer: 1 is Popup, anything else (or none) Normal.
namespace LifecycleCall {
void Awake(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3);
void Start(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3);
void OnShow(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3);
void OnDisable(LifecycleObject& o);
void OnUpdate(LifecycleObject& o);
void OnLateUpdate(LifecycleObject& o);
void OnFixedUpdate(LifecycleObject& o);
void OnClose(LifecycleObject& o);
bool OnMessage(LifecycleObject& o, UIMsgID msgID, const UIParamList& paralist);
EWindowType GetWindowType(Window& w);
}  // namespace LifecycleCall

}  // namespace stage
