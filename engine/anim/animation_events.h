#pragma once
// Delivering animation events by function name: the registry of methods that
// components offer to clips (our stand-in for sending a message by name).
//
// A component type registers, once at start-up on the main thread, the
// methods a clip may call on it by name:
//   AnimationEventMethods::Register<CameraRig>("AnimatonMoveEvent", &CameraRig::AnimatonMoveEvent);
// The method takes nothing, the event's string (std::string or
// const std::string&), its float, its int, or the whole event. An event is
// delivered to every live component of the animated object that is-a a type
// registered for its function name, in component order; registering the same
// type and name again replaces the method. An event nobody receives logs a
// warning. Exceptions escaping a method are logged and delivery goes on.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"

namespace engine {

class GameObject;

class AnimationEventMethods {
public:
    // True when `component` is of the method's type (and was called).
    using Method = std::function<bool(Component& component, const AnimationEvent& event)>;

    static void RegisterMethod(std::string functionName, std::type_index type, Method method);

    template <class T>
    static void Register(std::string functionName, void (T::*method)()) {
        RegisterMethod(std::move(functionName), typeid(T), [method](Component& c, const AnimationEvent&) {
            auto* t = dynamic_cast<T*>(&c);
            if (t) (t->*method)();
            return t != nullptr;
        });
    }
    template <class T, class Arg>
    static void Register(std::string functionName, void (T::*method)(Arg)) {
        using A = std::remove_cvref_t<Arg>;
        static_assert(std::is_same_v<A, std::string> || std::is_same_v<A, float> || std::is_same_v<A, int> ||
                          std::is_same_v<A, AnimationEvent>,
                      "an animation event method takes nothing, a string, a float, an int or the event");
        RegisterMethod(std::move(functionName), typeid(T), [method](Component& c, const AnimationEvent& e) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            if constexpr (std::is_same_v<A, std::string>) (t->*method)(e.stringParameter);
            else if constexpr (std::is_same_v<A, float>) (t->*method)(e.floatParameter);
            else if constexpr (std::is_same_v<A, int>) (t->*method)(e.intParameter);
            else (t->*method)(e);
            return true;
        });
    }

    static bool IsRegistered(std::string_view functionName);
    // Delivers `event` to `target`'s components; returns how many received it.
    // `clipName` only names the clip in the no-receiver warning.
    static int Send(GameObject& target, const AnimationEvent& event, std::string_view clipName = {});
    static void ResetForTests();
};

}  // namespace engine
