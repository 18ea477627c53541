#pragma once
// UnityAtorManager: plays engine clips on a role through the placeholder
// states of the role's engine animator, and plays animation arrays.
//
// The role's controller carries "body_change_null" and "Female_stand" on the
// body layer (1), "stand_face" on the face layer (2), "hand_change_null" and
// "hand_Idle" on the hand layer (3), each state's clip named like it, and the
// return triggers. A clip swap replaces a clip by that name in the role's own
// override controller (made at the role's first swap, kept for the process,
// reused when a role of the same id comes back). The role's engine animator
// comes from ZKAtorManager::UnityAnimators; a role without one changes
// nothing, logs an error and answers nothing.
//
// Clip routes and the cache. Clips load from the bundle "<source>.anim" and
// are cached for the process under a key (a strong reference: releasing the
// bundle frees no cached clip):
//   host, console and array routes  source "Animations/Unity/<path>", key path
//   dressing and touch routes        source and key the full bundle path
//   sticker route                    the given clip, key the clip's name
// A clip that enters the cache by AddUnityAnimation, AddAndPlayUnityAnimation,
// AddAndPlayUnityBodyAnimation or LoadUnityAnimation has its events cleared
// and gets one event at its length calling "OnUnityCompletedAnimation" with
// the role id of that call; the sticker route adds the event and keeps the
// clip's own; the hand, body-only and default-body routes add none. A cache
// hit adds nothing. A bundle without a clip logs "不存在Unity动画资源：" and
// answers nothing (the key stays pending).
//
// Arrays: a JSON list of entry texts, each a name and a type character
// ('0' a Base64 body clip, '1' an engine clip by the host route). Loads
// report "LoadAnimationArrayCompleted" once every entry has finished (False
// when one could not load), plays report "PlayAnimationArrayCompleted" after
// the last entry. The routines run on HotFixHelper; one array play runs at a
// time in the whole stage.
// Answers go through CallBackManager; an empty key answers nobody. Main
// thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/routine.h"

namespace animation {

class UnityAtorManager {
public:
    UnityAtorManager() = delete;

    static constexpr const char* kUnityAnimationFolder = "Animations/Unity/";

    // Role id -> the first clip of the role's controller, written by
    // ZKAtorManager::AddUnityAnimators; it outlives the role's deletion.
    static inline std::map<std::string, std::shared_ptr<engine::AnimationClip>> defaultUnityBodyAnimationClip;
    // Cache key -> clip, for the process.
    static inline std::map<std::string, std::shared_ptr<engine::AnimationClip>> unityAnimationClipMap;
    // Role id -> the role's override controller.
    static inline std::map<std::string, std::shared_ptr<engine::AnimatorOverrideController>>
        unityAnimatorOverrideControllerMap;
    // The last clip-end event made.
    static inline engine::AnimationEvent onUnityCompleteAnimation;
    // Entry name -> loaded, for the last array load (all roles share it).
    static inline std::map<std::string, bool> animationArrayLoaded;
    // Entry names of the last array load that finished without loading.
    static inline std::map<std::string, bool> animationArrayFailed;
    // The last array play started, whatever the role; never cleared.
    static inline engine::RoutineHandle playRoleAnimationArray;

    // Puts `clip` in place of the clip named `clipCondition` in the role's
    // override controller and assigns the override to the role's animator.
    // Null when the role has no animator.
    static std::shared_ptr<engine::AnimatorOverrideController> ChangeAtorOverrideClip(
        const std::string& roleID, const std::string& clipCondition, std::shared_ptr<engine::AnimationClip> clip);

    // --- Adds (previousName is only logged).
    // Host "AddBodyAnimation" with four or more fields: both placeholders; answers true.
    static void AddUnityAnimation(const std::string& roleID, const std::string& animPath,
                                  const std::string& previousName, const std::string& methodName);
    // The hand placeholder; answers true.
    static void AddUnityHandAnimation(const std::string& roleID, const std::string& animPath,
                                      const std::string& previousName, const std::string& methodName);
    // The body placeholder; answers true.
    static void AddUnityBodyAnimation(const std::string& roleID, const std::string& animPath,
                                      const std::string& previousName, const std::string& methodName);
    // Touch: both placeholders, then OnPlayUnityAnimation; no answer.
    static void AddAndPlayUnityAnimation(const std::string& roleID, const std::string& animPath);
    // Dressing: the body placeholder, then OnPlayUnityBodyAnimation; no answer.
    static void AddAndPlayUnityBodyAnimation(const std::string& roleID, const std::string& animPath);
    // Two-hand prop: into "Female_stand", played on the body layer from its
    // start (speed and enabled flag untouched); answers true.
    static void AddAndPlayUnityDefaultBodyAnimation(const std::string& roleID, const std::string& animPath,
                                                    const std::string& previousName, const std::string& methodName);
    // Puts the role's remembered default body clip back into "Female_stand"
    // and plays it; answers true.
    static void ResetUnityDefaultBodyAnimation(const std::string& roleID, const std::string& methodName);
    // Sticker set-up: both placeholders take the clip cached under the
    // clip's name, else the given clip (cached then). No answer.
    static void AddEmojiBodyUnityAnimation(const std::string& roleID, std::shared_ptr<engine::AnimationClip> clip);
    // Array load: caches the clip, swaps nothing, answers true and then calls
    // `completion` (true); a cache hit calls `completion` first. A bundle
    // without a clip calls neither and tells `failed` instead.
    static void LoadUnityAnimation(const std::string& roleID, const std::string& animName,
                                   const std::function<void(bool)>& completion, const std::string& methodName,
                                   const std::function<void()>& failed = nullptr);

    // --- Plays (none answers).
    // Speed 1, enabled, both placeholders from their start, the face reset
    // unless face capture runs, and both return triggers unless
    // animCondition is exactly "false".
    static void OnPlayUnityAnimation(const std::string& roleID, const std::string& animCondition,
                                     const std::string& methodName);
    // Speed 1, enabled, the hand placeholder from its start; "HandReturnTrigger"
    // only when animCondition is exactly "true".
    static void OnPlayUnityHandAnimation(const std::string& roleID, const std::string& animCondition,
                                         const std::string& methodName);
    // Speed 1, enabled, the body placeholder from its start and the body
    // return trigger, whatever animCondition says.
    static void OnPlayUnityBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                         const std::string& methodName);
    // Head weights 0 to 63 of the role's child "H" back to 0.
    static void InitFaceBlendShape(const std::string& roleID);

    // --- Arrays.
    static void OnLoadAnimationArray(const std::string& roleID, const std::string& animInfoArray,
                                     const std::string& methodName);
    static void OnPlayAnimationArray(const std::string& roleID, const std::string& animInfoArray,
                                     const std::string& methodName);
    static void OnStopAnimationArray(const std::string& roleID, const std::string& methodName);
    static engine::Routine CheckLoadAnimationArray();
    static engine::Routine StartPlayAnimationArray(std::string roleID, std::vector<std::string> entries);

    static void ResetTables();
};

}  // namespace animation
