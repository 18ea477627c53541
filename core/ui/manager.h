#pragma once
// Manager and Window: the two life-cycle bases of the system's managers and
// windows. A driver (the launcher for managers, the UI manager for windows)
// calls their operations; one that comes from the script module
// (`IsHotFix`) is driven through the interpreter by name instead, by its
// `HotFixClassName`.
//
// Both are engine Objects, so the script module holds them by weak handle;
// their owner (the launcher's manager list, the UI manager's window table)
// holds them by shared_ptr. Operation parameters are untyped values
// (ScriptValue: nil, texts, numbers, objects). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/script/script_value.h"

namespace engine {
class Button;
class Image;
class Toggle;
}  // namespace engine

namespace stage {

using UIParam = engine::script::ScriptValue;
using UIParamList = std::vector<engine::script::ScriptValue>;

enum class UIMsgID { None = 0 };
enum class EWindowType { Normal = 0, Popup = 1 };

// The members and operations Manager and Window share.
class LifecycleObject : public engine::Object {
public:
    ~LifecycleObject() override = default;

    engine::Ref<engine::GameObject> GameObject;
    engine::Ref<engine::Transform> Transform;
    std::string Name;
    bool Resource = false;
    bool IsHotFix = false;
    std::string HotFixClassName;
    // Controls given a listener through this object.
    std::vector<engine::Ref<engine::Button>> m_AllButton;
    std::vector<engine::Ref<engine::Toggle>> m_AllToggle;

    // In slot order. The base bodies do nothing but OnMessage (true) and
    // OnClose (drops the listeners of the remembered controls).
    virtual bool OnMessage(UIMsgID, const UIParamList&) { return true; }
    virtual void Awake(UIParam, UIParam, UIParam) {}
    virtual void Start(UIParam, UIParam, UIParam) {}
    virtual void OnShow(UIParam, UIParam, UIParam) {}
    virtual void OnDisable() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnClose();
    virtual std::string ToString() const { return Name; }

    // Nothing without a button; else remembers it (once), drops its click
    // listeners and adds `action`, then the (silent) click sound.
    void AddButtonClickListener(engine::Button* btn, std::function<void()> action);
    // The same for a toggle's value change and its sound.
    void AddToggleClickListener(engine::Toggle* toggle, std::function<void(bool)> action);
    void RemoveAllButtonListener();
    void RemoveAllToggleListener();
    void BtnPlaySound() {}
    void TogglePlaySound(bool) {}

    // Sets the sprite at `path` of the resource cache on `image` (sized to
    // it when asked). False without an image or a sprite there.
    bool ChangeImageSprite(const std::string& path, engine::Image* image, bool setNativeSize = false);
    // The same, loaded asynchronously at the middle priority; the image may
    // be gone by the time the sprite arrives.
    void ChangImageSpriteAsync(const std::string& path, engine::Image* image, bool setNativeSize = false);
    // Runs the routine on the IEnumeratorHelper singleton.
    engine::RoutineHandle InvokeCoroutine(engine::Routine enumerator);

protected:
    LifecycleObject() = default;
    static void OnLoadSpriteFinish(engine::Object* obj, const engine::Ref<engine::Image>& image, bool setNativeSize);
};

class Manager : public LifecycleObject {
public:
    Manager() = default;
};

class Window : public LifecycleObject {
public:
    Window() = default;
    virtual EWindowType GetWindowType() { return EWindowType::Normal; }
    // As the base's, then a toggle style on the toggle's object follows the
    // toggle again (the listener removal dropped its listener too).
    void AddToggleClickListener(engine::Toggle* toggle, std::function<void(bool)> action);
};

}  // namespace stage
