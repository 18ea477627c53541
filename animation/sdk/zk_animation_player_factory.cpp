/*
 * Routes a clip to the player of its kind in the shared list, making that player when the list has
 * none, and walks a group member by member, so nested groups come apart the same way.
 */
#include "animation/sdk/zk_animation_player.h"
#include "animation/sdk/zk_body_animation_player.h"
#include "animation/sdk/zk_face_animation_player.h"

namespace ZK::Animation::Player {

namespace {

template <class P>
P* FindOrAdd(PlayerList& players, engine::GameObject* role) {
    if (P* p = ZKAnimationPlayerFactory::FindFirst<P>(&players)) return p;
    auto player = std::make_shared<P>(role);
    // The plain pointer is taken before the move empties the owner; from then on the list keeps
    // the player alive.
    P* raw = player.get();
    players.push_back(std::move(player));
    return raw;
}

}  // namespace

void ZKAnimationPlayerFactory::SetupPlayer(const std::shared_ptr<IZKAnimationClip>& clip, PlayerList* players,
                                           engine::GameObject* role) const {
    if (!clip || !players) return;
    if (dynamic_cast<ZKBodyAnimationClip*>(clip.get())) {
        FindOrAdd<ZKBodyAnimationPlayer>(*players, role)->SetupClip(clip);
    } else if (dynamic_cast<ZKFaceAnimationClip*>(clip.get())) {
        FindOrAdd<ZKFaceAnimationPlayer>(*players, role)->SetupClip(clip);
    } else if (auto* group = dynamic_cast<ZKAnimationClipGroup*>(clip.get())) {
        group->ForEach([&](const std::shared_ptr<IZKAnimationClip>& member) { SetupPlayer(member, players, role); });
    }
}

}  // namespace ZK::Animation::Player
