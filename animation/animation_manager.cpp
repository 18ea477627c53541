/*
 * Keeps a table of clip players by name and forwards clip and playback calls to them. Calls that
 * need a player go through Player, which resolves the weak handle and logs a miss, so its callers
 * just skip their work on null. Adding, removing and clearing names work on the table alone and do
 * not look at whether a player is alive.
 */
#include "animation/animation_manager.h"

#include "engine/anim/animation_clip.h"
#include "engine/core/debug.h"

namespace animation {

// Because a dead entry is erased here, a name that AddAnimation refused becomes free once a call
// such as Play has looked it up.
engine::Animation* AnimationManager::Player(const std::string& name) {
    auto it = animationDic.find(name);
    if (it != animationDic.end()) {
        if (engine::Animation* player = it->second.get()) return player;
        // Its player went with its object: the entry can never work again.
        animationDic.erase(it);
    }
    engine::Debug::LogError("动画字典不存在" + name);
    return nullptr;
}

void AnimationManager::AddAnimation(const std::string& name, engine::Animation* player) {
    if (animationDic.contains(name)) {
        engine::Debug::LogError("动画字典已存在" + name);
        return;
    }
    animationDic.emplace(name, engine::Ref<engine::Animation>(player));
}

void AnimationManager::RemoveAnimation(const std::string& name) {
    // A dead entry still counts as one erased, so it goes without a message.
    if (animationDic.erase(name) == 0) engine::Debug::LogError("动画字典不存在" + name);
}

void AnimationManager::AddAnimationClip(const std::string& name, std::shared_ptr<engine::AnimationClip> clip,
                                        const std::string& clipName) {
    if (engine::Animation* player = Player(name)) player->AddClip(std::move(clip), clipName);
}

void AnimationManager::AddAnimationClip(const std::string& name, const std::shared_ptr<engine::Object>& object,
                                        const std::string& clipName) {
    AddAnimationClip(name, std::dynamic_pointer_cast<engine::AnimationClip>(object), clipName);
}

void AnimationManager::RemoveAnimationClip(const std::string& name, const std::string& clipName) {
    engine::Animation* player = Player(name);
    if (!player) return;
    // An unknown clip name stops at the first test, before IsPlaying is asked.
    if (!player->GetState(clipName) || player->IsPlaying(clipName)) {
        engine::Debug::LogWarning("没有该动画或者该动画正在播放： " + clipName);
        return;
    }
    player->RemoveClip(clipName);
}

void AnimationManager::Play(const std::string& name) {
    if (engine::Animation* player = Player(name)) player->Play();
}

void AnimationManager::Stop(const std::string& name) {
    if (engine::Animation* player = Player(name)) player->Stop();
}

// Drops weak handles only; nothing here stops the players.
void AnimationManager::ClearAnimation() { animationDic.clear(); }

}  // namespace animation
