#pragma once
// Binding a clip's float curves to component properties other than the
// transform's: a registry keyed by component type name.
//
// A resolver is asked once per (component, property) when a player binds a
// clip; it fills a FloatBinding with plain function pointers and a slot (a
// blendshape index, say), so that evaluation is a direct call. The graphics
// layer's types (skinned-mesh blendshapes, camera field of view) are
// registered by the animation module itself; other modules register theirs
// at start-up on the main thread. A later registration for the same type
// replaces the earlier one.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"

namespace engine {

class GameObject;

struct FloatBinding {
    Component* component = nullptr;
    void (*set)(Component& component, int slot, float value) = nullptr;
    float (*get)(Component& component, int slot) = nullptr;
    int slot = 0;
};

class AnimationBindings {
public:
    // True when `property` names something on `component`; fills `out.set`,
    // `out.get` and `out.slot` (the caller sets `out.component`).
    using Resolver = std::function<bool(Component& component, std::string_view property, FloatBinding& out)>;

    static void Register(std::string componentType, Resolver resolver);
    static bool IsRegistered(std::string_view componentType);
    // The first component of `target` whose type name is `componentType`,
    // bound to `property`; false when there is none or the property is unknown.
    static bool Resolve(GameObject& target, std::string_view componentType, std::string_view property, FloatBinding& out);
    // Drops the registrations made at run time (tests); the built-in ones stay.
    static void ResetForTests();
};

}  // namespace engine
