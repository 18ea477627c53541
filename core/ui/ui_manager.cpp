/*
 * Opens, shows, hides, closes and updates windows by name. PopUpWnd makes a window object and its
 * game object, enters both into a name table and an ordered list, then runs Awake, Start and
 * OnShow; CloseWnd runs OnDisable and OnClose and takes the window out again. The LifecycleCall
 * functions sit between the manager and the windows and send each step either to the C++ virtual
 * method or by name to the script module. Window code may open or close windows during any such
 * step, so loops work on copies of the list and callers hold a shared_ptr across the call.
 */
#include "core/ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ui/ui_seams.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/gfx/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace stage {

namespace {

// `from` must not be empty, or the loop would never end. The search resumes after the inserted
// text, so a `to` that contains `from` is not replaced again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A call into a module object; the missing seam counts as a missing method.
ModuleCall InvokeModule(LifecycleObject& o, const char* method, const UIParamList& args) {
    if (!UISeams::invokeModule) {
        // Once: the frame steps would repeat it every frame.
        static bool warned = false;
        // The flag is shared by all methods and windows, so the log names just the first method
        // that was tried.
        if (!std::exchange(warned, true))
            engine::Debug::LogWarning(std::string("UIManager: no script host in this build for ") + method);
        return {};
    }
    return UISeams::invokeModule(o, o.HotFixClassName, method, args);
}

UIParamList Three(const UIParam& p1, const UIParam& p2, const UIParam& p3) { return {p1, p2, p3}; }

}  // namespace

namespace LifecycleCall {

// This and the next six steps choose by IsHotFix alone and drop the module's result, so a method
// the module lacks is skipped silently.
void Awake(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3) {
    if (o.IsHotFix) InvokeModule(o, "Awake", Three(p1, p2, p3));
    else o.Awake(p1, p2, p3);
}
void Start(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3) {
    if (o.IsHotFix) InvokeModule(o, "Start", Three(p1, p2, p3));
    else o.Start(p1, p2, p3);
}
void OnShow(LifecycleObject& o, const UIParam& p1, const UIParam& p2, const UIParam& p3) {
    if (o.IsHotFix) InvokeModule(o, "OnShow", Three(p1, p2, p3));
    else o.OnShow(p1, p2, p3);
}
void OnDisable(LifecycleObject& o) {
    if (o.IsHotFix) InvokeModule(o, "OnDisable", {});
    else o.OnDisable();
}
void OnUpdate(LifecycleObject& o) {
    if (o.IsHotFix) InvokeModule(o, "OnUpdate", {});
    else o.OnUpdate();
}
void OnLateUpdate(LifecycleObject& o) {
    if (o.IsHotFix) InvokeModule(o, "OnLateUpdate", {});
    else o.OnLateUpdate();
}
void OnFixedUpdate(LifecycleObject& o) {
    if (o.IsHotFix) InvokeModule(o, "OnFixedUpdate", {});
    else o.OnFixedUpdate();
}
void OnClose(LifecycleObject& o) {
    // The native call is virtual, so an override that wants the listeners dropped has to call the
    // base itself.
    if (!o.IsHotFix) return o.OnClose();
    // Without a module OnClose the base still drops the control listeners.
    if (!InvokeModule(o, "OnClose", {}).found) o.LifecycleObject::OnClose();
}
bool OnMessage(LifecycleObject& o, UIMsgID msgID, const UIParamList& paralist) {
    if (!o.IsHotFix) return o.OnMessage(msgID, paralist);
    const ModuleCall call = InvokeModule(o, "OnMessage", {});
    if (!call.found || !call.hasResult) return true;  // the base answer
    // An answer that is not a bool counts as true, like no answer at all.
    const bool* answer = std::get_if<bool>(&call.value);
    return answer ? *answer : true;
}
EWindowType GetWindowType(Window& w) {
    if (!w.IsHotFix) return w.GetWindowType();
    const ModuleCall call = InvokeModule(w, "GetWindowType", {});
    if (!call.found || !call.hasResult) return EWindowType::Normal;
    // A script number can arrive as an integer or a double, so both are tried: 1 and 1.0 give
    // Popup, while 0, 2 or a text give Normal.
    if (const auto* i = std::get_if<std::int64_t>(&call.value))
        return *i == static_cast<int>(EWindowType::Popup) ? EWindowType::Popup : EWindowType::Normal;
    if (const auto* d = std::get_if<double>(&call.value))
        return *d == static_cast<int>(EWindowType::Popup) ? EWindowType::Popup : EWindowType::Normal;
    return EWindowType::Normal;
}

}  // namespace LifecycleCall

// "LoginPanel.prefab" becomes "HotFix_Project.LoginUi". A name without "Panel.prefab" is only
// prefixed: "Login.prefab" becomes "HotFix_Project.Login.prefab".
std::string UIManager::ModuleClassName(const std::string& wndName) {
    return "HotFix_Project." + ReplaceAll(wndName, "Panel.prefab", "Ui");
}

// "LoginPanel.prefab" becomes "LoginPanel".
std::string UIManager::TemplateLocation(const std::string& wndName) { return ReplaceAll(wndName, ".prefab", ""); }

void UIManager::Init(engine::RectTransform* uiRoot, engine::RectTransform* wndRoot, engine::Transform* popWndRoot_,
                     engine::Camera* uiCamera, engine::EventSystem* eventSystem) {
    m_UiRoot = uiRoot;
    m_WndRoot = wndRoot;
    popWndRoot = popWndRoot_;
    m_UICamera = uiCamera;
    m_EventSystem = eventSystem;
    m_CanvasRate = 0.f;
    // A camera without an orthographic size gives no rate rather than infinity.
    if (uiCamera && uiCamera->orthographicSize() > 0.f)
        m_CanvasRate = static_cast<float>(engine::Screen::height()) / (2.f * uiCamera->orthographicSize());
    initialised_ = true;
}

void UIManager::ShowOrHideUI(bool show) {
    if (auto* root = m_UiRoot.get()) root->gameObject()->SetActive(show);
}

void UIManager::SetNormalSelectObj(engine::GameObject* obj) {
    engine::EventSystem* es = m_EventSystem.get();
    // Falls back to the current event system when none was given to Init or the given one is gone.
    if (!es) es = engine::EventSystem::current();
    if (es) es->setFirstSelectedGameObject(obj);
}

std::shared_ptr<Window> UIManager::FindWndByName(const std::string& name) const {
    auto it = m_WindowDic.find(name);
    return it == m_WindowDic.end() ? nullptr : it->second;
}

// Turns a raw pointer into an owner by comparing addresses in the open list. It gives null for a
// window that is not listed; such a window must be kept alive by the caller.
std::shared_ptr<Window> UIManager::Held(const Window* w) const {
    for (const auto& open : m_WindowList)
        if (open.get() == w) return open;
    return nullptr;
}

bool UIManager::IsOpen(const Window* w) const {
    return std::any_of(m_WindowList.begin(), m_WindowList.end(), [w](const auto& open) { return open.get() == w; });
}

std::shared_ptr<Window> UIManager::PopUpWnd(const std::string& wndName, bool bTop, bool resources, UIParam param1,
                                            UIParam param2, UIParam param3) {
    // 1. Open already: shown again with the new parameters.
    if (auto open = FindWndByName(wndName)) {
        // OnShow may close the window, so the one returned below is not certain to be open still.
        ShowWnd(wndName, bTop, param1, param2, param3);
        return open;
    }
    // 2. Registered?
    auto registration = m_RegisterDic.find(wndName);
    // Module windows need an entry too, though its factory may be empty.
    if (registration == m_RegisterDic.end()) {
        engine::Debug::LogError("找不到窗口对应的脚本，窗口名是：" + wndName);
        return nullptr;
    }
    // 3. The window object: the registered native class, or the module's.
    std::shared_ptr<Window> wnd;
    // The native class is used only when `resources` is set and a factory was registered;
    // otherwise the module makes the window.
    if (resources && registration->second) {
        wnd = registration->second();
    } else {
        const std::string className = ModuleClassName(wndName);
        if (UISeams::makeModuleWindow) wnd = UISeams::makeModuleWindow(className);
        if (!wnd) {
            engine::Debug::LogError("PopUpWnd: the script module cannot make window class " + className + " for " +
                                    wndName);
            return nullptr;
        }
        // Both fields must be set before the first life-cycle call: IsHotFix selects the module
        // route and the class name tells it which class to call.
        wnd->HotFixClassName = className;
        wnd->IsHotFix = true;
    }
    // 4. The template.
    engine::GameObject* prefab = nullptr;
    if (UISeams::loadWindowTemplate) prefab = UISeams::loadWindowTemplate(TemplateLocation(wndName));
    else engine::Debug::LogWarning("PopUpWnd: no resource package in this build");
    // Up to here nothing has been entered in the tables, so a failure just drops the new window
    // object.
    if (!prefab) {
        engine::Debug::LogError("创建窗口Prefab失败：" + wndName);
        return nullptr;
    }
    // 5. Open from here on.
    engine::GameObject* go = engine::Instantiate(prefab);
    // Entered before Awake, so that Awake and Start can already find, message or close this window
    // by name. Name must match the table key, because CloseWnd looks the entry up by it.
    m_WindowList.push_back(wnd);
    m_WindowDic[wndName] = wnd;
    wnd->GameObject = go;
    wnd->Transform = go->transform();
    wnd->Name = wndName;
    // 6.
    LifecycleCall::Awake(*wnd, param1, param2, param3);
    LifecycleCall::Start(*wnd, param1, param2, param3);
    // 7.
    wnd->Resource = resources;
    // 8. The layer; Awake or Start may have closed it or destroyed its object.
    if (engine::GameObject* placed = wnd->GameObject.get()) {
        // The type is asked for after Awake and Start, so a window may settle it there.
        engine::Transform* layer = LifecycleCall::GetWindowType(*wnd) == EWindowType::Popup
                                       ? popWndRoot.get()
                                       : static_cast<engine::Transform*>(m_WndRoot.get());
        placed->transform()->SetParent(layer, false);
        if (bTop) placed->transform()->SetAsLastSibling();
    }
    // 9.
    LifecycleCall::OnShow(*wnd, param1, param2, param3);
    // The local shared_ptr has kept the window alive through all the steps, but one of them may
    // have closed it.
    return wnd;
}

void UIManager::ShowWnd(const std::string& name, bool bTop, UIParam param1, UIParam param2, UIParam param3) {
    if (auto w = FindWndByName(name)) ShowWnd(w.get(), bTop, param1, param2, param3);
}

void UIManager::ShowWnd(Window* wnd, bool bTop, UIParam param1, UIParam param2, UIParam param3) {
    if (!wnd) return;
    const std::shared_ptr<Window> keep = Held(wnd);  // OnShow may close it
    if (engine::GameObject* go = wnd->GameObject.get()) {
        // OnShow runs below even if the object was active already, so showing an open window again
        // still delivers the new parameters.
        if (!go->activeSelf()) go->SetActive(true);
        if (bTop) go->transform()->SetAsLastSibling();
    }
    LifecycleCall::OnShow(*wnd, param1, param2, param3);
}

void UIManager::HideWnd(const std::string& name) {
    if (auto w = FindWndByName(name)) HideWnd(w.get());
}

// The window stays in both tables: PopUpWnd shows the same one again, and the frame steps go on
// reaching it while it is hidden.
void UIManager::HideWnd(Window* wnd) {
    if (!wnd) return;
    const std::shared_ptr<Window> keep = Held(wnd);
    if (engine::GameObject* go = wnd->GameObject.get()) go->SetActive(false);
    LifecycleCall::OnDisable(*wnd);
}

void UIManager::CloseWnd(const std::string& name, bool destory) {
    if (auto w = FindWndByName(name)) CloseWnd(w.get(), destory);
}

void UIManager::CloseWnd(Window* window, bool destory) {
    if (!window) return;
    // Held for the call: the table may hold the last owner.
    const std::shared_ptr<Window> keep = Held(window);
    // Both steps run while the window is still listed and has its object, so its code can use them
    // for cleanup.
    LifecycleCall::OnDisable(*window);
    LifecycleCall::OnClose(*window);
    auto entry = m_WindowDic.find(window->Name);
    // The entry goes only if it is this very window; another one held under the same name stays.
    if (entry != m_WindowDic.end() && entry->second.get() == window) m_WindowDic.erase(entry);
    // Out of the list in every case: a closed window is never driven again.
    m_WindowList.erase(std::remove_if(m_WindowList.begin(), m_WindowList.end(),
                                      [window](const auto& w) { return w.get() == window; }),
                       m_WindowList.end());
    if (engine::GameObject* go = window->GameObject.get()) {
        // A window opened with `resources` set is destroyed whatever `destory` says; the flag
        // matters only for the cache release below.
        if (window->Resource) {
            engine::Destroy(go);
        } else {
            // Asked before the object is released. Without the hook the object counts as not made
            // by the cache and is destroyed below.
            const bool cacheMade = UISeams::isObjectManagerCreat && UISeams::isObjectManagerCreat(go);
            if (UISeams::releaseObject) {
                if (destory) UISeams::releaseObject(go, 0, true, true);
                else UISeams::releaseObject(go, -1, false, false);
            }
            // The cache leaves what it did not make where it is; a closed
            // window must not stay on screen.
            if (!cacheMade) engine::Destroy(go);
        }
    }
    // Others may still hold the window; with the reference cleared, later show or hide calls skip
    // the object part.
    window->GameObject = nullptr;
}

void UIManager::CloseAllWnd() {
    // Works on a copy, newest window first, because CloseWnd changes the list. IsOpen skips
    // windows that an earlier close took along, and windows opened meanwhile are not in the copy
    // and stay open.
    const auto open = m_WindowList;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (IsOpen(it->get())) CloseWnd(it->get(), false);
}

void UIManager::SwitchStateByName(const std::string& name, bool bTop, bool resource, UIParam param1, UIParam param2,
                                  UIParam param3) {
    // Closing first means a window already open under `name` is normally made anew instead of
    // shown again. If PopUpWnd then fails, the others are closed all the same.
    CloseAllWnd();
    PopUpWnd(name, bTop, resource, param1, param2, param3);
}

// False can mean that no such window is open or that the window itself answered false.
bool UIManager::SendMessageToWnd(const std::string& name, UIMsgID msgID, const UIParamList& paralist) {
    auto w = FindWndByName(name);
    if (!w) return false;
    return LifecycleCall::OnMessage(*w, msgID, paralist);
}

void UIManager::Drive(Step step) {
    // The copy fixes the set for this step and keeps its windows alive. With A, B and C open, if A
    // closes B and opens D, then A and C run now and D starts with the next step.
    const auto open = m_WindowList;
    for (const auto& w : open) {
        if (!w || !IsOpen(w.get())) continue;
        if (step == Step::Update) LifecycleCall::OnUpdate(*w);
        else if (step == Step::LateUpdate) LifecycleCall::OnLateUpdate(*w);
        else LifecycleCall::OnFixedUpdate(*w);
    }
}

void UIManager::OnUpdate() { Drive(Step::Update); }
void UIManager::OnLateUpdate() { Drive(Step::LateUpdate); }
void UIManager::OnFixedUpdate() { Drive(Step::FixedUpdate); }

}  // namespace stage
