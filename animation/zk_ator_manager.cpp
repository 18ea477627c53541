#include "animation/zk_ator_manager.h"

#include "animation/unity_ator_manager.h"
#include "engine/core/debug.h"

namespace animation {

void ZKAtorManager::AddAnimators(const std::string& id, engine::GameObject* gameObject) {
    if (Animators.contains(id)) return;
    if (!gameObject) {
        engine::Debug::LogError("AddAnimators: no role object for " + id);
        return;
    }
    Animators[id] = gameObject->AddComponent<ZKAnimator>();
}

void ZKAtorManager::AddUnityAnimators(const std::string& id, engine::GameObject* gameObject) {
    engine::Animator* animator = gameObject ? gameObject->GetComponent<engine::Animator>() : nullptr;
    if (!animator) {
        engine::Debug::LogError("AddUnityAnimators: the role object has no animator: " + id);
        return;
    }
    if (!UnityAnimators.contains(id)) UnityAnimators[id] = animator;
    const auto& controller = animator->runtimeAnimatorController();
    const auto clips = controller ? controller->animationClips() : std::vector<std::shared_ptr<engine::AnimationClip>>{};
    if (clips.empty()) {
        engine::Debug::LogError("AddUnityAnimators: the role's animator controller has no clip: " + id);
        return;
    }
    UnityAtorManager::defaultUnityBodyAnimationClip[id] = clips.front();
}

void ZKAtorManager::RemoveAnimatorsById(const std::string& id) { Animators.erase(id); }

void ZKAtorManager::RemoveRoleAnimationsById(const std::string& id) {
    auto it = Role_Animations.find(id);
    if (it == Role_Animations.end()) return;
    it->second.clear();
    Role_Animations.erase(it);
}

void ZKAtorManager::RemoveUnityAnimatorsById(const std::string& id) { UnityAnimators.erase(id); }

void ZKAtorManager::ResetTables() {
    Animators.clear();
    UnityAnimators.clear();
    Role_Animations.clear();
}

}  // namespace animation
