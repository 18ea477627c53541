#pragma once
// A small synthetic stage for the role registry and the dressing: a female
// test template and a cloth set built in code, packed into real bundles in
// the test's persistent root, the shared instantiation queue in the scene,
// every registry table emptied, and a host that records each answer with
// what the role looked like when it arrived.
//
// Templates: the bundles hold a template node whose one component,
// "TestRig", names a builder here; reading the bundle runs the builder, so
// the meshes, skeletons, spring bones and controllers are made in code.
//
// Body "FemaleTest" (Model/FemaleTest.prefab): parts 'H' (head with face,
// lash and eye materials), 'B' body, 'C' and 'c' legs (blendshape 0 lifts
// the heels), 'R' highlight ("female_high light"), 'S' hands; a "Bip001"
// skeleton with the mount bones; an animator with the placeholder states.
// Cloths "Female_<folder>_<letters>_<variant>" (see kCloths).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "avatar/dressing/clothes_manager.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "core/callback_manager.h"
#include "bridge/host_interface.h"
#include "core/message_manager.h"
#include "content/init_native_interaction.h"
#include "engine/core/game_object.h"
#include "engine/gfx/renderer.h"
#include "records/role_info.pb.h"
#include "tests/avatar/registry/role_content.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

// One answer as the host heard it, with the state of the probed role then.
struct HeardAnswer {
    std::string name;
    std::vector<std::string> payload;
    bool roleActive = false;  // the probed role's object was active
    std::size_t worn = 0;     // entries in its worn table
    int frame = 0;
};

struct RoleHostRecord {
    std::mutex mutex;
    std::vector<HeardAnswer> answers;
    std::string probeRole = "1";
    std::vector<HeardAnswer> Of(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<HeardAnswer> out;
        for (auto& a : answers)
            if (a.name == name) out.push_back(a);
        return out;
    }
};


class RoleFixture : public PlayerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static void ResetAll();
    // Runs frames until `done` holds or `maxFrames` ran; true when it held.
    static bool RunUntil(const std::function<bool()>& done, int maxFrames = 60);
    static void Frames(int n);

    // A record for role `id` with the given slots dressed.
    static Tutorial::RoleInfoPB Record(const std::string& id, const std::map<avatar::ClothType, std::string>& slots,
                                       Tutorial::ModelType kind = Tutorial::Female);
    static std::vector<std::uint8_t> Bytes(const Tutorial::RoleInfoPB& record);

    // Creates role `id` from the test template, with a fresh "CreateRole"
    // key (returned) and the record's bytes; runs until the host hears it.
    std::string CreateAndWait(const std::string& id, const std::map<avatar::ClothType, std::string>& slots = {});
    // Puts one cloth on through ChangeCloth with a fresh "ChangeCloth" key and
    // runs until it is answered.
    void PutOn(const std::string& id, avatar::ClothType slot, const std::string& name);

    static engine::GameObject* Role(const std::string& id) { return avatar::RoleManager::FindRole(id); }
    static engine::GameObject* Worn(const std::string& id, avatar::ClothType slot);
    static engine::SkinnedMeshRenderer* Part(const std::string& id, char16_t letter);
    static bool PartShown(const std::string& id, char16_t letter);
    static engine::Transform* Bone(const std::string& id, const std::string& name);

    std::shared_ptr<RoleHostRecord> host_;
    engine::GameObject* queueObject_ = nullptr;
};

}  // namespace stage_test
