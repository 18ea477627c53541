// The makeup API against the sample package's bundles through the real
// bundle facade: the female sample record's makeup lands on a role, and the
// texture commands answer once their bundles have loaded.

#include <gtest/gtest.h>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/makeup_api/makeup_commands.h"
#include "core/callback_manager.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/io/storage.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace {

// The macro must expand to a string, and the appended paths begin with a slash, so the package
// path needs none at its end.
const std::string kPackage = STAGE_SAMPLE_PACKAGE;

// Puts a bare makeup component into the manager's table by hand, without creating a role. Table
// entry, record id and command argument all use "1", and that shared id is what joins them.
class SampleMakeupTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::RegisterGraphicsAssetTypes();
        host = stage_test::InstallRecordingHost();
        stage::CallBackManager::Reset();
        stage::ContentSettings::bundleOnline = [] { return false; };
        // The local root is set before the manifest is initialised; keep this order.
        stage::BundleConfig::setLocalPathRoot(kPackage + "/BundleAssets/");
        stage::BundleManager::Instance().InitAssetBundleManifest();
        component = engine::GameObject::Create("female")->AddComponent<avatar::makeup>();
        avatar::MakeUpManager::makeups()["1"] = component;
        const auto bytes = engine::File::ReadAllBytes(kPackage + "/Samples/female.bytes");
        // A failed assertion here ends SetUp before the dereference below. GoogleTest then skips
        // the test body but still runs TearDown, so the cleanup has to cope with an unparsed
        // record.
        ASSERT_TRUE(bytes);
        record = records::Parse<Tutorial::RoleInfoPB>(*bytes);
        record.set_roleid("1");
    }
    void TearDown() override {
        // These tables and settings are static and outlive the fixture object, so each is put back
        // before the next test. The base class is torn down last, mirroring SetUp.
        avatar::MakeUpManager::ResetTables();
        stage::BundleManager::OnDestroy();
        stage::BundleConfig::Reset();
        stage::ContentSettings::Reset();
        stage::CallBackManager::Reset();
        stage::AndroidLink::SetHostFactory(nullptr);
        PlayerFixture::TearDown();
    }

    std::shared_ptr<stage_test::HostRecord> host;
    // Not owned here: the component belongs to the game object made in SetUp.
    avatar::makeup* component = nullptr;
    Tutorial::RoleInfoPB record;
};

TEST_F(SampleMakeupTest, TheSampleRecordsMakeupLandsOnTheRole) {
    avatar::MakeUpManager::InitMakeupInfo(record, false);
    engine::Player::RunFrames(10);
    // The pairs hold references, not copies, so each row sees the component's texture as it stands
    // after the ten frames. The record's name serves only to say which texture failed.
    const std::pair<const avatar::TexturePtr&, const std::string&> textures[] = {
        {component->EBrowTexture, record.ebrowtexture()},
        {component->FaceLineTexture, record.facelinetexture()},
        {component->EyelinerTexture, record.eyelinertexture()},
        {component->EyeMakeupeTexture, record.eyemakeupetexture()},
        {component->EyeLidTexture, record.eyelidtexture()},
        {component->EyeLidBumpTexture, record.eyelidbumptexture()},
        {component->EyeLashesTexture, record.eyelashestexture()},
        {component->PupilTexture, record.pupiltexture()},
        {component->PupilMaskTexture, record.pupilmasktexture()},
        {component->BlushTexture, record.blushtexture()},
        {component->LipGlossTexture, record.lipglosstexture()},
        {component->DyeRegion, record.dyeregiontexture()},
    };
    for (const auto& [texture, name] : textures) EXPECT_TRUE(texture) << name << " did not load";
    EXPECT_FLOAT_EQ(component->EyebrowAlpha, record.eyebrowalpha());
    EXPECT_FLOAT_EQ(component->HairColor.r, record.haircolor().r());
    EXPECT_FLOAT_EQ(component->PermFrequency, record.permfrequency());
    // InitMakeupInfo is given no callback key, so applying a whole record must not send the host
    // anything.
    EXPECT_TRUE(host->Answers().empty());
}

TEST_F(SampleMakeupTest, TextureCommandsAnswerOnceTheBundleHasLoaded) {
    avatar::MakeupCommands::SetTexture("SetEyeLashesInfoTexture", "1", record.eyelashestexture(), "SetEyeLashesInfoTexture_1");
    // The second command names a texture that does not exist. Answers are expected in the order of
    // the commands, the first True and the second False, and the failure must leave the lashes set
    // by the first in place.
    avatar::MakeupCommands::SetTexture("SetEyeLashesInfoTexture", "1", "texture/no_such_lashes", "SetEyeLashesInfoTexture_2");
    engine::Player::RunFrames(10);
    const auto answers = host->PayloadsOf("SetEyeLashesInfoTexture");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0][1], "True");
    EXPECT_EQ(answers[1][1], "False");
    EXPECT_TRUE(component->EyeLashesTexture);
}

}  // namespace
