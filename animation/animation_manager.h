#pragma once
// AnimationManager: named legacy clip players (`engine::Animation`) for the
// script module's own use; a scene-component singleton ("_AnimationManager"
// when none is in the scene). Nothing in the stage calls it and the module
// has no binding for it.
//
// `animationDic` maps a name to a player, held by weak handle. An operation
// on a name that is not there logs "动画字典不存在" + name; one on a name
// whose player has been destroyed since logs the same and drops the entry.
// `AddAnimation` of a name already taken logs "动画字典已存在" + name and
// changes nothing, whether or not that player is still alive. Main thread.

#include <map>
#include <memory>
#include <string>

#include "core/singleton.h"
#include "engine/anim/animation.h"

namespace animation {

class AnimationManager final : public stage::MonoSingleton<AnimationManager> {
    ENGINE_COMPONENT(AnimationManager)

public:
    AnimationManager() = default;
    AnimationManager(const AnimationManager& other)
        : stage::MonoSingleton<AnimationManager>(other), animationDic(other.animationDic) {}

    std::map<std::string, engine::Ref<engine::Animation>> animationDic;

    void AddAnimation(const std::string& name, engine::Animation* player);
    void RemoveAnimation(const std::string& name);
    // Adds `clip` to the named player under `clipName`.
    void AddAnimationClip(const std::string& name, std::shared_ptr<engine::AnimationClip> clip,
                          const std::string& clipName);
    // Any object: passed on when it is an animation clip, else no clip is
    // passed (the player logs that it got none).
    void AddAnimationClip(const std::string& name, const std::shared_ptr<engine::Object>& object,
                          const std::string& clipName);
    // Warns "没有该动画或者该动画正在播放： " + clipName and keeps the clip
    // when the player has no such clip or is playing it.
    void RemoveAnimationClip(const std::string& name, const std::string& clipName);
    // The named player's default clip.
    void Play(const std::string& name);
    // Every clip of the named player.
    void Stop(const std::string& name);
    void ClearAnimation();

private:
    // The live player under `name`, else null after the message.
    engine::Animation* Player(const std::string& name);
};

}  // namespace animation
