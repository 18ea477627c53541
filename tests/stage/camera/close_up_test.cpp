// The close-up presets: the two tables as the region setter reads them, and
// "PlayPosCamersAnim" step by step for female and male roles, presets with
// and without a camera move, camera-only presets and keys with no preset.

#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/gfx/material.h"
#include "tests/stage/camera/rig_fixture.h"

namespace stage_test {
namespace {

using stage::CameraManager;

// Adds to the rig fixture a role placed and turned away from its reset pose, with a material in
// which the region's centre can be read back.
class CloseUpTest : public RigFixture {
protected:
    // Position (0.5, 0, 0.3) and yaw 40 differ from the reset pose of origin and yaw 180, so a
    // reset and an untouched role can be told apart.
    engine::GameObject* Role(const std::string& id, avatar::ModelType kind) {
        engine::GameObject* root = MakeRole(id, {0.5f, 0, 0.3f}, kind);
        root->transform()->setEulerAngles({0, 40, 0});
        // No shader is needed: the material only has to store the "_Center" vector for the test to
        // read.
        ripples = std::make_shared<engine::Material>(nullptr);
        // Registered under the role's id so that the region code finds it; the fixture holds the
        // same object and sees what is written.
        avatar::RoleManager::Role_Materials()[id]["Ripples"] = ripples;
        return root;
    }
    std::shared_ptr<engine::Material> ripples;
};

// Runs every case on a newly built stage, checks what the command does at once, then lets the move
// and the turn end and checks where things came to rest.
TEST_F(CloseUpTest, PresetsMoveTheCameraSetTheRegionAndResetTheRole) {
    // What one call should lead to. The empty optionals mean "must not change", and center is
    // compared only when gray is given.
    struct Case {
        const char* what;
        avatar::ModelType kind;
        int t;
        const char* isOn;
        bool answered;
        std::optional<engine::Vector3> cameraAt;  // none: the rig stays where it was
        std::optional<int> gray;                  // none: region untouched
        engine::Vector2 center;
        bool highlightShown;
        bool roleReset;
    };
    // The female role is reset whenever a preset exists, the male role is not. A key without a
    // preset loses the answer, the move, the region and the reset, but the clip still stops, the
    // rig is still levelled and the highlight is still switched.
    const Case cases[] = {
        {"female key 3", avatar::ModelType::Female, 3, "true", true, engine::Vector3{0, 1.629f, -0.8f}, 240, {0.65f, 0.44f}, true, true},
        {"male key 3", avatar::ModelType::Male, 3, "true", true, engine::Vector3{0, 1.629f, -0.8f}, 240, {0.63f, 0.48f}, true, false},
        {"female key 21", avatar::ModelType::Female, 21, "true", true, engine::Vector3{0, 1.575f, -0.662f}, 154, {0.5f, 0.53f}, true, true},
        {"male key 26", avatar::ModelType::Male, 26, "false", true, engine::Vector3{0, 1.575f, -0.662f}, 130, {0.5f, 0.48f}, false, false},
        {"key 0 moves nothing", avatar::ModelType::Female, 0, "true", true, std::nullopt, std::nullopt, {}, true, true},
        {"key 20 without a move", avatar::ModelType::Male, 20, "true", true, std::nullopt, std::nullopt, {}, true, false},
        {"key 111 far away", avatar::ModelType::Female, 111, "false", true, engine::Vector3{0, 1.36f, -3.74f}, std::nullopt, {}, false, true},
        {"key 105 camera only", avatar::ModelType::Female, 105, "true", true, engine::Vector3{0, 1.629f, -0.8f}, std::nullopt, {}, true, true},
        {"key 50 has no preset", avatar::ModelType::Female, 50, "true", false, std::nullopt, std::nullopt, {}, true, false},
        {"key 112 has no preset", avatar::ModelType::Female, 112, "true", false, std::nullopt, std::nullopt, {}, true, false},
        {"key -3 has no preset", avatar::ModelType::Female, -3, "true", false, std::nullopt, std::nullopt, {}, true, false},
        {"capital True hides", avatar::ModelType::Female, 0, "True", true, std::nullopt, std::nullopt, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stage for each case.
        engine::DestroyImmediate(rigObject);
        // Table entries can refer to roles that are already gone, so each is tested before it is
        // destroyed.
        for (auto& [id, role] : avatar::RoleManager::Roles())
            if (role) engine::DestroyImmediate(role.get());
        // The objects go first, then the tables and static state that refer to them, and only then
        // is a new rig built; otherwise the new case would start with leftovers of the last one.
        avatar::RoleManager::ResetTables();
        CameraManager::Reset();
        heard.clear();
        rigObject = engine::GameObject::Create("Main Camera");
        rigObject->transform()->setPosition({0, 0.88f, -4.4f});
        // The starting angles and the field of view of 50 differ from the expected 0 and 30, so an
        // unchanged value cannot pass for a set one.
        rigObject->transform()->setEulerAngles({10, 20, 0});
        auto* camera = rigObject->AddComponent<engine::Camera>();
        camera->setMainCamera(true);
        camera->setFieldOfView(50);
        stage::BuildCameraRig(rigObject);
        // A clip is set playing so that the command has something to stop; without it the
        // isPlaying check would pass for nothing.
        OfferClip("Cam_A");
        CameraManager::SetCameraAni("Cam_A", "");
        CameraManager::OnPlayAni("Cam_A", 1, "");
        engine::Player::Frame();
        const std::string id = c.kind == avatar::ModelType::Female ? "1" : "m";
        engine::GameObject* role = Role(id, c.kind);
        // Read after the clip has had a frame and may have moved the rig, so this, and not the
        // position set above, is what "stays where it was" means.
        const engine::Vector3 before = rig()->localPosition();

        CameraManager::PlayPosCamersAnim(id, c.t, c.isOn, Key("PlayPosCamersAnim"));
        // From here to the answer count no frame runs: stopping the clip, the field of view, the
        // levelled rig and the answer all happen inside the call.
        EXPECT_FALSE(player()->isPlaying());
        EXPECT_FLOAT_EQ(camera->fieldOfView(), 30);
        EXPECT_FLOAT_EQ(engine::GameObject::Find("camera0")->GetComponent<engine::Camera>()->fieldOfView(), 30);
        EXPECT_TRUE(NearVec(rig()->localEulerAngles(), {0, 0, 0}));
        EXPECT_EQ(HeardOf("PlayPosCamersAnim").size(), c.answered ? 1u : 0u);
        // 46 frames of 1/30 s are about 1.53 s, just past the longer of the two.
        engine::Player::RunFrames(46);  // the 1.5 s move and the 1 s turn are over

        EXPECT_TRUE(NearVec(rig()->localPosition(), c.cameraAt.value_or(before)));
        auto* mu = avatar::MakeUpManager::makeups()[id].get();
        if (c.gray) {
            EXPECT_FLOAT_EQ(mu->Region, static_cast<float>(*c.gray));
            // The region setter leaves its result in two places, the grey value in the make-up
            // object and the centre in the material, so both are compared.
            const engine::Vector4 center = ripples->GetVector("_Center");
            EXPECT_NEAR(center.x, c.center.x, 1e-5f);
            EXPECT_NEAR(center.y, c.center.y, 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(mu->Region, 0);
        }
        auto* highlight = avatar::RoleManager::Role_Parts[id][u'R'].get();
        EXPECT_EQ(highlight->gameObject()->activeSelf(), c.highlightShown);
        // Showing or hiding has to switch both the object and its renderer; either one left off
        // would keep the highlight invisible.
        EXPECT_EQ(highlight->GetComponent<engine::SkinnedMeshRenderer>()->enabled(), c.highlightShown);
        if (c.roleReset) {
            EXPECT_TRUE(NearVec(role->transform()->position(), {0, 0, 0}));
            EXPECT_NEAR(role->transform()->eulerAngles().y, 180, 1e-2f);
        } else {
            EXPECT_TRUE(NearVec(role->transform()->position(), {0.5f, 0, 0.3f}));
        }
    }
}

// Uses key 0 so that only the role moves. The angles lie on both sides of 180 and outside 0..360:
// -170 is the same as 190, and 540 is 180 plus a full turn, yet the angle read back must be 180
// each time.
TEST_F(CloseUpTest, TheRoleTurnsBackToFaceTheCameraFromAnyAngle) {
    engine::GameObject* role = Role("1", avatar::ModelType::Female);
    for (float yaw : {40.f, 181.f, 300.f, -170.f, 540.f}) {
        SCOPED_TRACE(yaw);
        role->transform()->setEulerAngles({0, yaw, 0});
        // The role is reused, so it is moved away again for each angle; otherwise later rounds
        // would start at the origin and prove nothing about the position.
        role->transform()->setPosition({1, 0.2f, -2});
        CameraManager::PlayPosCamersAnim("1", 0, "false", "");
        engine::Player::RunFrames(31);  // the 1 s turn and a frame
        EXPECT_NEAR(role->transform()->eulerAngles().y, 180, 1e-2f);
        EXPECT_TRUE(NearVec(role->transform()->position(), {0, 0, 0}));
    }
}

// Without parts the region is skipped with a log entry, but the camera move and the answer do not
// depend on it and still happen.
TEST_F(CloseUpTest, ARoleWithoutPartsGetsTheMoveButNoRegion) {
    MakeRole("1");
    avatar::RoleManager::Role_Parts.erase("1");
    CameraManager::PlayPosCamersAnim("1", 9, "true", Key("PlayPosCamersAnim"));
    engine::Player::RunFrames(46);
    EXPECT_TRUE(NearVec(rig()->localPosition(), {0, 1.618f, -0.662f}));
    EXPECT_FLOAT_EQ(avatar::MakeUpManager::makeups()["1"]->Region, 0);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "不存在Role_Parts=1"));
    EXPECT_EQ(HeardOf("PlayPosCamersAnim").size(), 1u);
}

// Calls the setter directly, so it also covers presets without a camera move. Key 20 has a grey
// value here, while playing key 20 leaves the region untouched.
TEST_F(CloseUpTest, TheRegionSetterReadsEveryFacePresetOfBothTables) {
    // Every face key through the region setter, female and male, and the
    // camera-only keys refused as regions.
    MakeRole("f", {}, avatar::ModelType::Female);
    MakeRole("m", {}, avatar::ModelType::Male);
    for (const auto& [key, entry] : CameraManager::FemaleHighLights) {
        SCOPED_TRACE(key);
        for (const char* id : {"f", "m"}) {
            auto* mu = avatar::MakeUpManager::makeups()[id].get();
            // -1 marks "not written", so a key refused as a region can be recognised by the value
            // surviving the call.
            mu->Region = -1;
            avatar::MakeUpManager::SetRegion(id, key, "");
            const auto& table = std::string(id) == "f" ? CameraManager::FemaleHighLights : CameraManager::MaleHighLights;
            // The tables mix two kinds of entry behind one base type. The cast gives null for the
            // camera-only ones, which have no grey value.
            const auto* light = dynamic_cast<const stage::HightLight*>(table.at(key).get());
            if (light) EXPECT_FLOAT_EQ(mu->Region, static_cast<float>(light->FaceGray));
            else EXPECT_FLOAT_EQ(mu->Region, -1);
        }
    }
    // Key 20 is where the two tables differ in grey.
    avatar::MakeUpManager::SetRegion("f", 20, "");
    avatar::MakeUpManager::SetRegion("m", 20, "");
    EXPECT_FLOAT_EQ(avatar::MakeUpManager::makeups()["f"]->Region, 161);
    EXPECT_FLOAT_EQ(avatar::MakeUpManager::makeups()["m"]->Region, 160);
}

// Equal sizes plus a lookup of every female key in the male table mean that both hold the same
// keys; at() throws if one is missing.
TEST_F(CloseUpTest, TablesHoldTheirKeysAndSharePositionsAndFlags) {
    ASSERT_EQ(CameraManager::FemaleHighLights.size(), 39u);
    ASSERT_EQ(CameraManager::MaleHighLights.size(), 39u);
    int moving = 0;
    for (const auto& [key, female] : CameraManager::FemaleHighLights) {
        const auto& male = CameraManager::MaleHighLights.at(key);
        EXPECT_TRUE(NearVec(female->cameraPos, male->cameraPos)) << key;
        const auto* f = dynamic_cast<const stage::HightLight*>(female.get());
        const auto* m = dynamic_cast<const stage::HightLight*>(male.get());
        // Keys up to 31 carry a region and the higher ones only a camera position, so a new entry
        // has to fall on the right side of that limit.
        EXPECT_EQ(f != nullptr, key <= 31) << key;
        if (!f) continue;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(f->isCameraPos, m->isCameraPos) << key;
        // The flag adds 0 or 1, so the sum is the number of presets with a region that also move
        // the camera.
        moving += f->isCameraPos;
        if (key != 20) EXPECT_EQ(f->FaceGray, m->FaceGray) << key;
    }
    EXPECT_EQ(moving, 5);  // keys 3, 9, 14, 21, 26
}

TEST_F(CloseUpTest, HighlightSwitchTakesOnlyTheExactTrueAndAnswers) {
    MakeRole("1");
    auto* part = avatar::RoleManager::Role_Parts["1"][u'R'].get();
    // Each hiding text follows a "true", so the part is visible beforehand and hiding it is a real
    // change.
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"True", false}, {"true", true}, {"", false}};
    for (const auto& [isOn, shown] : cases) {
        SCOPED_TRACE(isOn);
        heard.clear();
        // The role registry's seam reaches the rig's switch.
        EXPECT_TRUE(avatar::RoleSeams::activeHightLight("1", isOn, Key("SetHightLight")));
        // The call returned true even when it hid the part: the result tells that the role was
        // found, not that the highlight is on.
        EXPECT_EQ(part->gameObject()->activeSelf(), shown);
        EXPECT_EQ(HeardOf("SetHightLight").size(), 1u);
    }
    heard.clear();
    // An unknown role gives false and no answer, so the sender hears nothing.
    EXPECT_FALSE(CameraManager::ActiveHightLight("ghost", "true", Key("SetHightLight")));
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace stage_test
