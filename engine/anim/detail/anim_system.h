#pragma once
// The per-frame driver of the animation and rig components. Internal.
//
// Components join while they run (OnEnable) and leave when they stop
// (OnDisable), so the player's hooks exist exactly while something needs
// them: the Animation hook steps legacy players, then animators (each with
// its IK pass), then 2D skeletons; the Constraints hook steps constraints, then spring bones and
// bone cloths. Within a group, components step in the order they joined.

#include "engine/core/component.h"

namespace engine::detail {

enum class AnimGroup { Legacy, Animators, Skeletons2D, Constraints, Springs, Count };

class AnimSystem {
public:
    using Step = void (*)(Behaviour& component, float deltaTime);
    static void Join(AnimGroup group, Behaviour* component, Step step);
    static void Leave(AnimGroup group, Behaviour* component);
    // Runs the groups of one hook now (the hooks call these).
    static void RunAnimation();
    static void RunConstraints();
};

}  // namespace engine::detail
