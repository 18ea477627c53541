#include "core/ui/ui_manager.h"

#include "engine/core/debug.h"

namespace stage {

void UIManager::Init(engine::Transform* uiRoot, engine::Transform* wndRoot, engine::Transform* popWndRoot_,
                     engine::Component* uiCamera, engine::Component* eventSystem) {
    m_UiRoot = uiRoot;
    m_WndRoot = wndRoot;
    popWndRoot = popWndRoot_;
    m_UICamera = uiCamera;
    m_EventSystem = eventSystem;
    initialised_ = true;
}

void UIManager::ShowOrHideUI(bool show) {
    if (auto* root = m_UiRoot.get()) root->gameObject()->SetActive(show);
}

void UIManager::NotBuilt(const std::string& operation, const std::string& name) {
    const std::string key = operation + ":" + name;
    if (warned_[key]) return;
    warned_[key] = true;
    engine::Debug::LogWarning("UIManager." + operation + "(" + name + "): the UI layer is not built");
}

void UIManager::Register(const std::string& name) { NotBuilt("Register", name); }

std::shared_ptr<Window> UIManager::PopUpWnd(const std::string& wndName, bool, bool, UIParam, UIParam, UIParam) {
    NotBuilt("PopUpWnd", wndName);
    return nullptr;
}

void UIManager::ShowWnd(const std::string& name, bool, UIParam, UIParam, UIParam) { NotBuilt("ShowWnd", name); }

void UIManager::HideWnd(const std::string& name) { NotBuilt("HideWnd", name); }

std::shared_ptr<Window> UIManager::FindWndByName(const std::string& name) {
    auto it = m_WindowDic.find(name);
    return it == m_WindowDic.end() ? nullptr : it->second;
}

void UIManager::OnUpdate() {
    for (auto& w : m_WindowList)
        if (w) w->OnUpdate();
}

void UIManager::OnLateUpdate() {
    for (auto& w : m_WindowList)
        if (w) w->OnLateUpdate();
}

void UIManager::OnFixedUpdate() {
    for (auto& w : m_WindowList)
        if (w) w->OnFixedUpdate();
}

}  // namespace stage
