#pragma once
// ZKAtorManager: the class-level registries of the animation command layer,
// keyed by role id (a host-chosen text, never parsed).
//
// - Animators: the role's ZKAnimator component.
// - UnityAnimators: the role's engine animator (the Animator on its object).
// - Role_Animations: the states the command layer added for the role, by
//   state name ("<animPath>#<roleId>").
// Role creation calls AddAnimators then AddUnityAnimators; deletion calls
// RemoveRoleAnimationsById, RemoveAnimatorsById and RemoveUnityAnimatorsById.
// Entries are weak handles: a component destroyed with its role reads null.
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "animation/sdk/zk_animator.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"

namespace animation {

using ZK::Animation::IZKFSMState;
using ZK::Animation::ZKAnimator;
using RoleStateMap = std::map<std::string, std::shared_ptr<IZKFSMState>>;

class ZKAtorManager {
public:
    ZKAtorManager() = delete;

    static inline std::map<std::string, engine::Ref<ZKAnimator>> Animators;
    static inline std::map<std::string, engine::Ref<engine::Animator>> UnityAnimators;
    static inline std::map<std::string, RoleStateMap> Role_Animations;

    // Unless `id` has an animator, adds a new ZKAnimator to `gameObject` and
    // enters it; an id already present keeps its animator.
    static void AddAnimators(const std::string& id, engine::GameObject* gameObject);
    // Enters `gameObject`'s engine animator under `id` unless the id has one,
    // and remembers the first clip of its controller as the role's default
    // body clip (UnityAtorManager::defaultUnityBodyAnimationClip), replacing
    // an earlier one. An object without an animator, or an animator whose
    // controller has no clip, stops with an error.
    static void AddUnityAnimators(const std::string& id, engine::GameObject* gameObject);
    static void RemoveAnimatorsById(const std::string& id);
    // Empties the role's state map and drops it.
    static void RemoveRoleAnimationsById(const std::string& id);
    // The role's default body clip stays remembered.
    static void RemoveUnityAnimatorsById(const std::string& id);

    // Every registry back to empty (tests).
    static void ResetTables();
};

}  // namespace animation
