#include "animation/unity_ator_manager.h"

#include <fmt/format.h>

#include <functional>

#include "animation/zk_ator_manager.h"
#include "records/role_setting.h"
#include "core/callback_manager.h"
#include "content/bundle_manager.h"
#include "engine/core/debug.h"

namespace animation {

namespace {

using avatar::RoleSetting;
using ClipPtr = std::shared_ptr<engine::AnimationClip>;

engine::Animator* RoleAnimator(const std::string& roleID) {
    auto it = ZKAtorManager::UnityAnimators.find(roleID);
    engine::Animator* animator = it == ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
    if (!animator) engine::Debug::LogError("no engine animator registered for role " + roleID);
    return animator;
}

void Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok);
}

// The cached clip of animPath, or the clip loaded from animPath + ".anim"
// (cached then, with `onCached` run on it once). `use` gets the clip; a load
// that gives no clip logs and stops.
void WithClip(const std::string& roleID, const std::string& animPath, std::function<void(ClipPtr&)> onCached,
              std::function<void(const ClipPtr&)> use) {
    auto& cache = UnityAtorManager::unityAnimationClipMap;
    if (auto it = cache.find(animPath); it != cache.end()) {
        use(it->second);
        return;
    }
    stage::BundleManager::Instance().LoadObjectAsync(
        animPath, ".anim",
        [roleID, animPath, onCached = std::move(onCached), use = std::move(use)](const stage::HandlerParamPtr& hp) {
            auto* clip = dynamic_cast<engine::AnimationClip*>(hp->assetObj.get());
            if (!clip) {
                engine::Debug::LogError("不存在Unity动画资源：" + animPath);
                return;
            }
            auto& cache = UnityAtorManager::unityAnimationClipMap;
            // Two requests for one path: the first completion caches, the
            // second goes on as a cache hit.
            auto [it, fresh] = cache.try_emplace(animPath, clip->shared_from_this());
            if (fresh && onCached) onCached(it->second);
            use(it->second);
        });
}

void PlayDefaultBodyState(engine::Animator& animator) {
    animator.Play(RoleSetting::DefaultUnityBodyAnimation, RoleSetting::BodyAnimatorLayer, 0.f);
}

}  // namespace

std::shared_ptr<engine::AnimatorOverrideController> UnityAtorManager::ChangeAtorOverrideClip(
    const std::string& roleID, const std::string& clipCondition, std::shared_ptr<engine::AnimationClip> clip) {
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return nullptr;
    auto& over = unityAnimatorOverrideControllerMap[roleID];
    if (!over) over = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    over->SetClip(clipCondition, std::move(clip));
    animator->setRuntimeAnimatorController(over);
    return over;
}

void UnityAtorManager::AddAndPlayUnityBodyAnimation(const std::string& roleID, const std::string& animPath) {
    engine::Debug::Log(fmt::format("##########方法:AddAndPlayUnityBodyAnimation 参数:{} {}", roleID, animPath));
    if (!RoleAnimator(roleID)) return;
    WithClip(
        roleID, animPath,
        [roleID](ClipPtr& clip) {
            clip->ClearEvents();
            engine::AnimationEvent end;
            end.functionName = "OnUnityCompletedAnimation";
            end.stringParameter = roleID;
            end.time = clip->length();
            clip->AddEvent(end);
        },
        [roleID](const ClipPtr& clip) {
            if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultBodyCondition, clip)) return;
            OnPlayUnityBodyAnimation(roleID, "", "");
        });
}

void UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation(const std::string& roleID, const std::string& animPath,
                                                           const std::string& previousName,
                                                           const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:AddAndPlayUnityDefaultBodyAnimation 参数:{} {} {} {}", roleID,
                                   animPath, previousName, methodName));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, animPath, nullptr, [roleID, methodName](const ClipPtr& clip) {
        if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultUnityBodyAnimation, clip)) return;
        if (engine::Animator* animator = RoleAnimator(roleID)) PlayDefaultBodyState(*animator);
        Answer(methodName, true);
    });
}

void UnityAtorManager::ResetUnityDefaultBodyAnimation(const std::string& roleID, const std::string& methodName) {
    auto it = defaultUnityBodyAnimationClip.find(roleID);
    if (it == defaultUnityBodyAnimationClip.end() || !it->second) {
        engine::Debug::LogError("no default body clip remembered for role " + roleID);
        return;
    }
    if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultUnityBodyAnimation, it->second)) return;
    if (engine::Animator* animator = RoleAnimator(roleID)) PlayDefaultBodyState(*animator);
    Answer(methodName, true);
}

void UnityAtorManager::OnPlayUnityBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                                const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:OnPlayUnityBodyAnimation 参数:{} {} {}", roleID, animCondition,
                                   methodName));
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return;
    animator->setSpeed(1.f);
    animator->setEnabled(true);
    animator->Play(RoleSetting::DefaultBodyCondition, RoleSetting::BodyAnimatorLayer, 0.f);
    animator->SetTrigger(RoleSetting::BodyReturnTrigger);
}

void UnityAtorManager::ResetTables() {
    defaultUnityBodyAnimationClip.clear();
    unityAnimationClipMap.clear();
    unityAnimatorOverrideControllerMap.clear();
}

}  // namespace animation
