#pragma once
// UnityAnimatorEvent: the receiver of the animation events a role's clips
// carry, added to every 3D role object at creation. Each event becomes a
// game event for the script module, dispatched at once on the message bus
// under GAMEEVENT_INVOCATION as [event name, argument array]. The methods
// are offered to clips by name when the first receiver wakes. Main thread.

#include <string>

#include "engine/core/mono_behaviour.h"

namespace animation {

class UnityAnimatorEvent : public engine::MonoBehaviour {
    ENGINE_COMPONENT(UnityAnimatorEvent)

public:
    UnityAnimatorEvent() = default;
    UnityAnimatorEvent(const UnityAnimatorEvent& other) : engine::MonoBehaviour(other) {}

    // "OnUnityCompletedAnimation" with [str] (the role id the clip-end event carries).
    void OnUnityCompletedAnimation(std::string str);
    // "OnEmojiScreenShot" with an empty argument array.
    void OnEmojiScreenShot();

    // Offers both methods to animation events by name (done on wake; again is harmless).
    static void RegisterEventMethods();

    void Awake() override { RegisterEventMethods(); }
};

}  // namespace animation
