/*
 * Wires buttons, toggles and images for managers and windows, and undoes the listener part at
 * close. Each control that gets a listener is remembered on the object, and OnClose walks those
 * lists to strip the listeners again. Sprites come through the loader hooks in UISeams, either at
 * once or by callback. The callbacks built here hold weak references and test them when they run,
 * since their target may be gone by then.
 */
#include "core/ui/manager.h"

#include <algorithm>

#include "core/hotfix_helper.h"
#include "core/ui/ui_seams.h"
#include "core/ui/ui_widgets.h"
#include "engine/core/debug.h"
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace {

template <class T>
void RememberOnce(std::vector<engine::Ref<T>>& list, T* control) {
    for (auto& r : list)
        if (r.get() == control) return;
    list.emplace_back(control);
}

// The sprite must already be owned by a shared_ptr, or shared_from_this throws.
void SetSprite(engine::Image& image, engine::Sprite& sprite, bool setNativeSize) {
    image.setSprite(nullptr);
    image.setSprite(sprite.shared_from_this());
    if (setNativeSize) image.SetNativeSize();
}

}  // namespace

// The lists are the only record of which controls to clean, so they are cleared last.
void LifecycleObject::OnClose() {
    RemoveAllButtonListener();
    RemoveAllToggleListener();
    m_AllButton.clear();
    m_AllToggle.clear();
}

void LifecycleObject::AddButtonClickListener(engine::Button* btn, std::function<void()> action) {
    if (!btn) return;
    RememberOnce(m_AllButton, btn);
    // Drops every click listener, including ones added elsewhere, so a second call replaces the
    // action instead of stacking it.
    btn->onClick.RemoveAll();
    if (action) btn->onClick.Add(std::move(action));
    engine::Ref<LifecycleObject> self(this);
    btn->onClick.Add([self] {
        if (LifecycleObject* s = self.get()) s->BtnPlaySound();
    });
}

void LifecycleObject::AddToggleClickListener(engine::Toggle* toggle, std::function<void(bool)> action) {
    if (!toggle) return;
    RememberOnce(m_AllToggle, toggle);
    toggle->onValueChanged.RemoveAll();
    if (action) toggle->onValueChanged.Add(std::move(action));
    engine::Ref<LifecycleObject> self(this);
    toggle->onValueChanged.Add([self](bool isOn) {
        if (LifecycleObject* s = self.get()) s->TogglePlaySound(isOn);
    });
}

void LifecycleObject::RemoveAllButtonListener() {
    for (auto& b : m_AllButton)
        if (engine::Button* button = b.get()) button->onClick.RemoveAll();
}

void LifecycleObject::RemoveAllToggleListener() {
    for (auto& t : m_AllToggle)
        if (engine::Toggle* toggle = t.get()) toggle->onValueChanged.RemoveAll();
}

bool LifecycleObject::ChangeImageSprite(const std::string& path, engine::Image* image, bool setNativeSize) {
    if (!image) return false;
    if (!UISeams::loadSprite) {
        engine::Debug::LogWarning("ChangeImageSprite: no resource cache in this build");
        return false;
    }
    // The cast gives null both for a failed load and for an object that is not a sprite; the image
    // then keeps its old picture.
    auto* sprite = dynamic_cast<engine::Sprite*>(UISeams::loadSprite(path));
    if (!sprite) return false;
    SetSprite(*image, *sprite, setNativeSize);
    return true;
}

void LifecycleObject::ChangImageSpriteAsync(const std::string& path, engine::Image* image, bool setNativeSize) {
    if (!image) return;
    if (!UISeams::loadSpriteAsync) {
        engine::Debug::LogWarning("ChangImageSpriteAsync: no resource cache in this build");
        return;
    }
    engine::Ref<engine::Image> target(image);
    constexpr int kMiddlePriority = 1;
    UISeams::loadSpriteAsync(path, kMiddlePriority, [target, setNativeSize](engine::Object* obj) {
        OnLoadSpriteFinish(obj, target, setNativeSize);
    });
}

// Static, so a late callback needs only the image and not the object that asked for it.
void LifecycleObject::OnLoadSpriteFinish(engine::Object* obj, const engine::Ref<engine::Image>& image,
                                         bool setNativeSize) {
    if (!obj) return;
    engine::Image* target = image.get();
    if (!target) return;  // the window closed while the sprite loaded
    // An object of another type therefore leaves the image empty, while a null one leaves it
    // untouched.
    target->setSprite(nullptr);
    if (auto* sprite = dynamic_cast<engine::Sprite*>(obj)) SetSprite(*target, *sprite, setNativeSize);
}

engine::RoutineHandle LifecycleObject::InvokeCoroutine(engine::Routine enumerator) {
    return IEnumeratorHelper::Instance()->StartCoroutine(std::move(enumerator));
}

// Not virtual: a call through a LifecycleObject pointer runs the base version and skips the style
// step. RegisterListener has to come second, because the base call wipes all listeners.
void Window::AddToggleClickListener(engine::Toggle* toggle, std::function<void(bool)> action) {
    LifecycleObject::AddToggleClickListener(toggle, std::move(action));
    if (!toggle) return;
    if (auto* style = toggle->gameObject()->GetComponent<ToggleExtend>()) style->RegisterListener();
}

}  // namespace stage
