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

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/script/script_value.h"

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

    // In slot order. The base bodies do nothing but OnMessage (true) and
    // OnClose; the button and toggle listener lists come with the UI layer.
    virtual bool OnMessage(UIMsgID, const UIParamList&) { return true; }
    virtual void Awake(UIParam, UIParam, UIParam) {}
    virtual void Start(UIParam, UIParam, UIParam) {}
    virtual void OnShow(UIParam, UIParam, UIParam) {}
    virtual void OnDisable() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnClose() {}
    virtual std::string ToString() const { return Name; }

protected:
    LifecycleObject() = default;
};

class Manager : public LifecycleObject {
public:
    Manager() = default;
};

class Window : public LifecycleObject {
public:
    Window() = default;
    virtual EWindowType GetWindowType() { return EWindowType::Normal; }
};

}  // namespace stage
