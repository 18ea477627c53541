#pragma once
// A small stage for the animation command layers: roles built in code with
// both animators registered as role creation registers them, Base64 body-clip
// files in persistent storage, engine clips packed into real bundles under
// "Animations/Unity/", and a host that records every answer.
//
// Role object: "Bip001" (the one bone every clip turns), "H" (a head with 64
// blendshapes), a ZKAnimator, a UnityAnimatorEvent and an engine animator
// whose controller has the placeholder layers. Each placeholder leaves on its
// return trigger at once to a state named "body_back" / "hand_back", so the
// layer's current state tells whether a trigger was fired. The face layer
// starts in "face_idle", so "stand_face" is current only once it is played.
//
// Body clip files (frames at 30 fps): "4" (30 frames, Bip001 turned 30
// degrees about x), "sub/5" (15 frames), "bad" (not Base64), "junk" (Base64
// of bytes that are no body clip).
// Engine clips: "wave" (1 s, Bip001 at 90 degrees about z), "hand" (0.5 s),
// "pose" (2 s); "empty" is a bundle that holds no clip.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_animator.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/gfx/renderer.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class AnimationCommandFixture : public PlayerFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    static void ResetAll();
    // Every table emptied, then the fixture's bus listener, host and
    // offline bundles set up again (SetUp does it; a table of cases may too).
    void Restart();

    // A role registered under `id` as role creation registers it.
    engine::GameObject* MakeRole(const std::string& id);
    static engine::Animator* EngineAnimator(const std::string& id);
    static ZK::Animation::ZKAnimator* ZK(const std::string& id);
    static engine::SkinnedMeshRenderer* Head(engine::GameObject* role);
    // The engine animator's current state name on a layer.
    static std::string StateOn(const std::string& id, int layer);
    static engine::Transform* Bone(engine::GameObject* role);

    // Answers the host heard under `name`, payload after the flag.
    std::vector<std::vector<std::string>> Heard(const std::string& name) { return host_->PayloadsOf(name); }
    std::size_t Count(const std::string& name) { return Heard(name).size(); }
    // A fresh key for `command` with one pending report.
    static std::string Key(const std::string& command);
    // Game events dispatched on the bus: [event name, arguments].
    std::vector<std::pair<std::string, std::vector<std::string>>> events_;

    static bool RunUntil(const std::function<bool()>& done, int maxFrames = 90);

    std::shared_ptr<HostRecord> host_;
};

}  // namespace stage_test
