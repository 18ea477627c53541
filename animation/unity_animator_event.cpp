/*
 * Turns animation event callbacks into script-side messages: each handler wraps its own name and
 * arguments in one dispatch.
 */
#include "animation/unity_animator_event.h"

#include "core/message_manager.h"
#include "engine/anim/animation_events.h"

namespace animation {

namespace {

void SendGameEvent(const std::string& name, std::vector<std::string> args) {
    stage::MessageManager::Dispatch(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                    stage::ArgArray{name, std::move(args)});
}

}  // namespace

void UnityAnimatorEvent::OnUnityCompletedAnimation(std::string str) {
    SendGameEvent("OnUnityCompletedAnimation", {std::move(str)});
}

void UnityAnimatorEvent::OnEmojiScreenShot() { SendGameEvent("OnEmojiScreenShot", {}); }

void UnityAnimatorEvent::RegisterEventMethods() {
    // The text has to equal the functionName that clip-end events are given in AddEndEvent, or
    // those events find no handler.
    engine::AnimationEventMethods::Register("OnUnityCompletedAnimation", &UnityAnimatorEvent::OnUnityCompletedAnimation);
    engine::AnimationEventMethods::Register("OnEmojiScreenShot", &UnityAnimatorEvent::OnEmojiScreenShot);
}

}  // namespace animation
