// The dispatcher behind the stage's command queue, with the services the
// stage binds: queued commands reach the makeup API one per frame and are
// answered to the host; a command that fails to parse does not hold up the
// next one.

#include <gtest/gtest.h>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "avatar/sculpt_files/make_face.h"
#include "core/callback_manager.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace {

// Runs commands the way the stage does: Queue stores one, a player frame takes it out and
// dispatches it to the bound services, and the recording host keeps the answer.
class DispatcherQueueTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        host = stage_test::InstallRecordingHost();
        stage::CallBackManager::Reset();
        stage::InitNativeInteraction::registerWithHost = [] {};
        stage::BindDispatcherServices();
        queue = engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>();
        component = engine::GameObject::Create("role")->AddComponent<avatar::makeup>();
        // Makeup commands find their target by role id in this table, so "r1" in a command reaches
        // this component.
        avatar::MakeUpManager::makeups()["r1"] = component;
    }
    void TearDown() override {
        avatar::MakeUpManager::ResetTables();
        avatar::MakeFace::ResetSeams();
        avatar::RoleSeams::Reset();
        // The services, callbacks, seams and host factory are shared by the process, so each one
        // set up above is cleared before the base fixture shuts the player down.
        stage::NativeDispatcher::SetServices({});
        stage::InitNativeInteraction::callUnityText = nullptr;
        stage::InitNativeInteraction::callUnityBytes = nullptr;
        stage::InitNativeInteraction::registerWithHost = nullptr;
        stage::CallBackManager::Reset();
        stage::AndroidLink::SetHostFactory(nullptr);
        PlayerFixture::TearDown();
    }
    void Queue(const std::string& name, const std::string& params,
               std::optional<std::vector<std::uint8_t>> data = std::nullopt) {
        // Having a payload, even an empty one, selects the byte form. The test on data holds even
        // if the move happens first, because a moved-from optional still counts as having a value.
        queue->AddCallMethod(data ? "CallUnityBytes" : "CallUnity", name, params, std::move(data));
    }

    std::shared_ptr<stage_test::HostRecord> host;
    stage::InitNativeInteraction* queue = nullptr;
    avatar::makeup* component = nullptr;
};

TEST_F(DispatcherQueueTest, QueuedCommandsRunOnePerFrameAndAnswerTheHost) {
    Queue("SetEyebrowInfoAlpha", "r1#0.5");
    // Placed between good commands to show that a failed one uses up its own frame and the next
    // still runs on the frame after.
    Queue("SetEyebrowInfoAlpha", "r1#oops");  // ends with an error, no answer
    Queue("SetHairColor", "r1#FF0000");
    Queue("SetBlushInfoColor", "r1", std::vector<std::uint8_t>{});  // an empty colour record
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(component->EyebrowAlpha, 0.5f);
    // The host receives the command's name followed by the word "True". Having exactly one entry
    // also shows that the second command has not run yet.
    EXPECT_EQ(host->PayloadsOf("SetEyebrowInfoAlpha"), (std::vector<std::vector<std::string>>{{"SetEyebrowInfoAlpha", "True"}}));
    engine::Player::Frame();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "command SetEyebrowInfoAlpha \"r1#oops\" not run"));
    // Still the one answer from the first frame, so the failed command added none.
    EXPECT_EQ(host->PayloadsOf("SetEyebrowInfoAlpha").size(), 1u);
    engine::Player::Frame();
    // Six hex digits leave the alpha at 1.
    EXPECT_EQ(component->HairColor, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(host->PayloadsOf("SetHairColor").size(), 1u);
    engine::Player::Frame();
    EXPECT_EQ(host->PayloadsOf("SetBlushInfoColor").size(), 1u);
    EXPECT_EQ(queue->pendingCommands(), 0u);
}

TEST_F(DispatcherQueueTest, CommandsThatEndWithAnErrorStayUnanswered) {
    // Both commands parse without trouble and fail inside the service, so the error text names the
    // role and not the parameters. No answer is sent in this case either.
    Queue("SetFollowPoint", "CameraHead");  // no followed role
    Queue("UpdateBones", "r1#Nose#0.5");  // no sculpt controller registered
    engine::Player::RunFrames(2);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "SetFollowPoint: role \"\" has no bone table"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "UpdateBones: role r1 has no sculpt controller"));
    EXPECT_TRUE(host->Answers().empty());
}

}  // namespace

namespace {

TEST_F(DispatcherQueueTest, RegistryHooksAndTablesReachTheMakeupAndSculptSides) {
    auto* other = engine::GameObject::Create("other");
    auto* otherMakeup = other->AddComponent<avatar::makeup>();
    // The hook takes a game object and puts the makeup component found on it into the table under
    // the given id.
    avatar::RoleSeams::addMakeup("r2", other);
    EXPECT_EQ(avatar::MakeUpManager::makeups()["r2"].get(), otherMakeup);
    Queue("SetWhitesLight", "r2#0.75");
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(otherMakeup->WhitesLight, 0.75f);
    avatar::RoleSeams::removeMakeup("r2");
    // Uses count because operator[] would insert an empty entry for the id it looks up.
    EXPECT_EQ(avatar::MakeUpManager::makeups().count("r2"), 0u);

    // The model type is set before the region is chosen. For this female role, region 21 is stored
    // as 154.
    avatar::RoleManager::role_ModelTypes["r1"] = avatar::ModelType::Female;
    avatar::MakeUpManager::SetRegion("r1", 21);
    EXPECT_FLOAT_EQ(component->Region, 154);
    avatar::RoleManager::Roles()["r1"] = other;
    EXPECT_EQ(avatar::MakeFace::findRole("r1"), other);
    // The object is found as a role but has no sculpt controller, so this lookup gives null while
    // the one above succeeds.
    EXPECT_EQ(avatar::MakeFace::findMeshControl("r1"), nullptr);
    // TearDown above does not clear the role tables itself, so the entries made here are removed
    // by hand.
    avatar::RoleManager::ResetTables();
}

}  // namespace
