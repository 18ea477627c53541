#pragma once
// ZKAnimator: the per-role state machine of the compact clips, a scene
// component on the role's object. The command layer adds one to every role
// when the role is created and keeps it in ZKAtorManager::Animators; it goes
// with the role's object. Its states, players and transitions arrive with
// the compact clip players; until then it carries no behaviour.
// Main thread only.

#include "engine/core/mono_behaviour.h"

namespace ZK::Animation {

// A state of a ZKAnimator (defined with the states).
class IZKFSMState;

class ZKAnimator : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ZKAnimator)

public:
    ZKAnimator() = default;
    ZKAnimator(const ZKAnimator& other) : engine::MonoBehaviour(other) {}
};

}  // namespace ZK::Animation
