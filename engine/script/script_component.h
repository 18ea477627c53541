#pragma once
// ScriptComponent: the scene component that stands for a module class on a
// scene object (the script-component adaptor). It holds the module instance,
// whose domain it keeps alive, and forwards the engine's callbacks to the
// instance's methods of the same name (Awake once, Start, Update,
// LateUpdate, FixedUpdate, OnEnable, OnDisable, OnDestroy), each looked up
// on first use and kept. A method the class lacks is skipped.
//
// Module routines: `StartScriptRoutine` runs a module function as a Lua
// coroutine driven by an engine routine on a host behaviour. What the
// function yields decides its wait: nothing or nil the next frame, a number
// that many seconds of scaled time, a function a wait until it returns true
// (tested once a frame). An error ends the routine with its traceback logged.
//
// Main thread only.

#include <array>
#include <optional>
#include <string>

#include "engine/core/mono_behaviour.h"
#include "engine/script/script_domain.h"

namespace engine::script {

class ScriptComponent final : public MonoBehaviour {
    ENGINE_COMPONENT(ScriptComponent)
public:
    ScriptComponent() = default;
    ScriptComponent(const ScriptComponent& other) : MonoBehaviour(other), instance_(other.instance_) {}

    // Binds the module instance; its domain is the instance's own.
    void Bind(ScriptRef instance);
    const ScriptRef& instance() const noexcept { return instance_; }
    std::optional<ScriptType> instanceType() const;
    // The module's Awake, at most once per component.
    void RunAwake();

    void Awake() override;
    void OnEnable() override { Forward(Slot::OnEnable); }
    void Start() override { Forward(Slot::Start); }
    void Update() override { Forward(Slot::Update); }
    void LateUpdate() override { Forward(Slot::LateUpdate); }
    void FixedUpdate() override { Forward(Slot::FixedUpdate); }
    void OnDisable() override { Forward(Slot::OnDisable); }
    void OnDestroy() override { Forward(Slot::OnDestroy); }

private:
    enum class Slot { Awake, OnEnable, Start, Update, LateUpdate, FixedUpdate, OnDisable, OnDestroy, Count };
    void Forward(Slot slot);

    ScriptRef instance_;
    bool woke_ = false;
    std::array<bool, static_cast<std::size_t>(Slot::Count)> looked_{};
    std::array<std::optional<ScriptMethod>, static_cast<std::size_t>(Slot::Count)> methods_{};
};

RoutineHandle StartScriptRoutine(MonoBehaviour& host, ScriptRef function, std::vector<ScriptValue> args = {});

// The module's generic component calls. `typeArg` is a native type (its
// bound class table, or its type name as text) or a module class table.
// Native: the engine component of that type is added (by the component
// registry, so a type without a reader fails by name) or found. Module: a
// ScriptComponent is added with a new instance (no constructor) bound to it,
// the component made the instance's native counterpart and its Awake run;
// the instance is returned. Lookup returns the instance of the first
// ScriptComponent whose instance's class is that class, or nil.
// A null receiver raises a null-reference script error.
ScriptValue AddCompontent(GameObject* receiver, const ScriptValue& typeArg);
ScriptValue GetCompontent(GameObject* receiver, const ScriptValue& typeArg);

// Binds the engine types a module needs (Debug, GameObject, Transform,
// Component, Behaviour, MonoBehaviour, ScriptComponent, Time,
// Application). Idempotent.
void RegisterEngineBindings();

}  // namespace engine::script
