#pragma once
// UnityAtorManager: swaps engine clips into the placeholder states of a
// role's engine animator through the role's own override controller.
//
// This is the part the dressing drives: a cloth that carries an animation
// path plays it on the body placeholder, a two-hand prop puts its pose into
// the default body state, and taking the prop off puts the role's remembered
// default body clip back. The role's engine animator comes from
// ZKAtorManager::UnityAnimators; a role without one changes nothing and logs
// an error. Clips load from the bundles by path + ".anim" and are cached by
// path for the process; override controllers are kept per role id for the
// process too, so a role created again under the same id reuses its own.
// Answers go through CallBackManager; an empty key answers nobody.
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"

namespace animation {

class UnityAtorManager {
public:
    UnityAtorManager() = delete;

    // Role id -> the first clip of the role's controller, written by
    // ZKAtorManager::AddUnityAnimators; it outlives the role's deletion.
    static inline std::map<std::string, std::shared_ptr<engine::AnimationClip>> defaultUnityBodyAnimationClip;
    // Animation path -> clip, for the process.
    static inline std::map<std::string, std::shared_ptr<engine::AnimationClip>> unityAnimationClipMap;
    // Role id -> the role's override controller, made on first use over the
    // animator's controller.
    static inline std::map<std::string, std::shared_ptr<engine::AnimatorOverrideController>>
        unityAnimatorOverrideControllerMap;

    // Puts `clip` in place of the clip named `clipCondition` in the role's
    // override controller and assigns the override to the role's animator.
    // Null when the role has no animator.
    static std::shared_ptr<engine::AnimatorOverrideController> ChangeAtorOverrideClip(
        const std::string& roleID, const std::string& clipCondition, std::shared_ptr<engine::AnimationClip> clip);

    // Loads `animPath` + ".anim" (or takes it from the cache), gives a newly
    // cached clip one event at its end calling "OnUnityCompletedAnimation"
    // with roleID (its own events cleared), puts it into the body
    // placeholder and plays it. Never answers.
    static void AddAndPlayUnityBodyAnimation(const std::string& roleID, const std::string& animPath);
    // The same clip route without the end event, into the default body state
    // "Female_stand", played on the body layer from its start; then answers
    // methodName true. A failed load logs and answers nothing.
    static void AddAndPlayUnityDefaultBodyAnimation(const std::string& roleID, const std::string& animPath,
                                                    const std::string& previousName, const std::string& methodName);
    // Puts the role's remembered default body clip back into "Female_stand",
    // plays it and answers methodName true.
    static void ResetUnityDefaultBodyAnimation(const std::string& roleID, const std::string& methodName);
    // Speed 1, enabled, the body placeholder from its start on the body
    // layer, and the body return trigger, whatever animCondition says. Never
    // answers.
    static void OnPlayUnityBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                         const std::string& methodName);

    static void ResetTables();
};

}  // namespace animation
