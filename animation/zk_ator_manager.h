#pragma once
// ZKAtorManager: the compact-clip command layer and the class-level
// registries of both animation layers, keyed by role id (a host-chosen
// text, never parsed).
//
// - Animators: the role's ZKAnimator component.
// - UnityAnimators: the role's engine animator (the Animator on its object).
// - Role_Animations: the states this layer added for the role, by state
//   name "<animPath>#<roleId>" (the same text is the AnyState trigger that
//   leads to the state).
// Role creation calls AddAnimators then AddUnityAnimators; deletion calls
// RemoveRoleAnimationsById, RemoveAnimatorsById and RemoveUnityAnimatorsById.
// Entries are weak handles: a component destroyed with its role reads null.
//
// Body clips come from Base64 body-clip files, "<persistent>/<animPath>.txt",
// which the host writes; they are read afresh at every use (no cache). A
// path must stay inside persistent storage (subfolders are fine); one that
// does not, a file that is not Base64 and bytes that are not a body clip are
// logged and count as a missing file.
//
// The one state-end handler (OnStateEndDelegate) is subscribed once per add
// and each report removes one subscription, so every add yields one
// "OnStateEndCallback" report at the next state end of the role's animator.
// Answers go through CallBackManager; an empty key answers nobody. Main
// thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "animation/sdk/zk_animation_clip.h"
#include "animation/sdk/zk_animator.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"

namespace animation {

using ZK::Animation::IZKAnimationClip;
using ZK::Animation::IZKFSMState;
using ZK::Animation::ZKAnimator;
using RoleStateMap = std::map<std::string, std::shared_ptr<IZKFSMState>>;
using ZKAnimatorMap = std::map<std::string, engine::Ref<ZKAnimator>>;

class ZKAtorManager {
public:
    ZKAtorManager() = delete;

    static inline ZKAnimatorMap Animators;
    static inline std::map<std::string, engine::Ref<engine::Animator>> UnityAnimators;
    static inline std::map<std::string, RoleStateMap> Role_Animations;
    // The one handler subscribed to (and removed from) each role's
    // OnStateEndEvent; it calls OnStateEndCallback.
    static const std::function<void(const std::string&)> OnStateEndDelegate;

    // --- Role creation and deletion.
    // Unless `id` has an animator, adds a new ZKAnimator to `gameObject` and
    // enters it; an id already present keeps its animator.
    static void AddAnimators(const std::string& id, engine::GameObject* gameObject);
    // Enters `gameObject`'s engine animator under `id` unless the id has one,
    // and remembers the first clip of its controller as the role's default
    // body clip (UnityAtorManager::defaultUnityBodyAnimationClip), replacing
    // an earlier one. A controller without clips leaves the animator
    // registered and records no default clip (logged).
    static void AddUnityAnimators(const std::string& id, engine::GameObject* gameObject);
    static void RemoveAnimatorsById(const std::string& id);
    // Empties the role's state map and drops it.
    static void RemoveRoleAnimationsById(const std::string& id);
    // The role's default body clip stays remembered.
    static void RemoveUnityAnimatorsById(const std::string& id);

    // --- Commands, arrays and consoles.
    // The body clip of the path's Base64 file; null for an empty path
    // (silently) and for a missing, unsafe or malformed file (logged).
    static std::shared_ptr<IZKAnimationClip> GetZKClip(const std::string& animPath);
    // Adds the state "<animPath>#<roleID>" (also without a clip) and its
    // AnyState trigger (fade 0.5 s); with previousName other than "AnyState",
    // the role's state of that name gets an end transition to it (0.5 s).
    // Answers true, or false when previousName names no state of the role
    // (the state and trigger stay added). Subscribes the state-end report.
    static void AddBodyAnimation(const std::string& roleID, const std::string& animPath,
                                 const std::string& previousName, const std::string& methodName);
    // AddBodyAnimation for the arrays: `completion` is called with true
    // (also for a missing file or an unknown previous name), before the log
    // and the answer; a role without a ZKAnimator gets neither.
    static void LoadBodyAnimation(const std::string& roleID, const std::string& animPath,
                                  const std::function<void(bool)>& completion, const std::string& previousName,
                                  const std::string& methodName);
    // Stops and disables the engine animator and fires "<animCondition>#<roleID>"
    // on the role's ZKAnimator (an unknown trigger changes nothing); answers true.
    static void OnPlayZKBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                      const std::string& methodName);
    // Hands the body back: the engine animator runs at speed 1 from
    // "Female_stand" on the body layer; one state-end subscription is given
    // up; the ZKAnimator's state goes on. Answers true.
    static void OnPlayUnityAni(const std::string& roleID, const std::string& methodName);
    // Reports "OnStateEndCallback" with the state name, then removes one
    // subscription from the role named after the name's first '#'.
    static void OnStateEndCallback(const std::string& stateName);
    // The named state of the role's ZKAnimator plays the clip of tarName.
    static void ReplaceBodyAnim(const std::string& id, const std::string& oriName, const std::string& tarName);

    // --- Forwards bound for the script module.
    static void AddZKAnimatorToDic(ZKAnimatorMap& map, const std::string& id, engine::GameObject* gameObject);
    static std::shared_ptr<IZKFSMState> CreateState(ZKAnimator* animator, std::shared_ptr<IZKAnimationClip> clip);
    static void AddState(ZKAnimator* animator, const std::string& name, std::shared_ptr<IZKFSMState> state);
    static void ReplaceClip(ZKAnimator* animator, const std::string& name, std::shared_ptr<IZKAnimationClip> clip);
    static void SetTrigger(ZKAnimator* animator, const std::string& trigger);

    // Every registry back to empty (tests).
    static void ResetTables();

private:
    // Steps 1 to 8 of an add; the success.
    static bool AddStateSteps(const std::string& roleID, const std::string& animPath, const std::string& previousName);
};

}  // namespace animation
