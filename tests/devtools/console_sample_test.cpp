// The console's female preset and its cloth buttons on the sample package,
// through the real role registry and dressing, in both bundle modes: the
// names they send find the package's bundles, so the role is created
// dressed and made up, and each button puts its cloth on.
#include <gtest/gtest.h>

#include <filesystem>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "core/app_const.h"
#include "devtools/console/test_interface.h"
#include "engine/anim/animation_assets.h"
#include "engine/assets/resources.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "tests/avatar/registry/role_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothesManager;
using avatar::ClothType;

// The macro comes from the build and names the sample package's folder; the bundle root and the
// resources root in SetUp are both derived from it.
const std::filesystem::path kSamplePackage = STAGE_SAMPLE_PACKAGE;

// Fixture that points the content code at the sample package and wires the console's slots to the
// real RoleManager and ClothesManager, so a press runs the same creation and dressing code as a
// live role.
class ConsoleSampleTest : public RoleFixture {
protected:
    // The roots are set before the manifest is read, because the manifest has to come from the
    // sample package. The current bundle mode is saved here, before the test starts switching it.
    void SetUp() override {
        RoleFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterAnimationAssetTypes();
        stage::BundleConfig::setLocalPathRoot((kSamplePackage / "BundleAssets").string() + "/");
        engine::Resources::setRoot((kSamplePackage / "Resources").string());
        stage::BundleManager::Instance().InitAssetBundleManifest();  // the clips' bundles load as dependencies
        savedBundle_ = stage::AppConst::BundleMode;
        // The lambda reads AppConst::BundleMode on every call instead of capturing its value, so
        // the switch made inside the test loop takes effect without setting this hook again.
        stage::ContentSettings::bundleMode = [] { return stage::AppConst::BundleMode; };
        // The makeup seams as the stage sets them.
        avatar::RoleSeams::addMakeup = [](const std::string& id, engine::GameObject* role) {
            // A null role still leaves an entry, holding a null component. That is why the test
            // checks the entry's pointer as well as its presence.
            avatar::MakeUpManager::makeups()[id] = role ? role->GetComponent<avatar::makeup>() : nullptr;
        };
        avatar::RoleSeams::removeMakeup = [](const std::string& id) { avatar::MakeUpManager::makeups().erase(id); };
        avatar::RoleSeams::initMakeup = &avatar::MakeUpManager::InitMakeup;
        avatar::RoleSeams::initMakeupInfo = &avatar::MakeUpManager::InitMakeupInfo;
        stage::TestInterface::Reset();
        auto& t = stage::TestInterface::targets();
        t.CreateRole = [](auto& id, auto& file, auto& ab, auto& data, auto& key) {
            return avatar::RoleManager::CreateRole(id, file, ab, std::span<const std::uint8_t>(data), key);
        };
        t.DeleteRole = [](auto& id, auto& key) { avatar::RoleManager::DeleteRole(id, key); };
        t.ChangeCloth = [](auto& id, ClothType type, auto& name, auto& anim, auto& key) {
            ClothesManager::ChangeCloth(id, type, name, anim, key, false, nullptr);
        };
    }
    // Scene objects are destroyed before the bundles are unloaded, so no live object is left using
    // an asset whose bundle has gone. The console's slots and the bundle mode are global and are
    // put back first.
    void TearDown() override {
        stage::AppConst::BundleMode = savedBundle_;
        stage::TestInterface::Reset();
        // Only roots are destroyed, since children go with their parent. The alive() check skips
        // objects in the list that an earlier destruction already took.
        for (engine::GameObject* obj : engine::GameObject::AllSceneObjects())
            if (obj->alive() && !obj->transform()->parent()) engine::DestroyImmediate(obj);
        stage::BundleManager::Instance().UnloadAllBundle();
        for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
        ResetAll();
        avatar::MakeUpManager::ResetTables();
        engine::Resources::setRoot("");
        engine::Graphics::Reset();
        RoleFixture::TearDown();
    }
    // The worn cloth's own name in a slot, "" when none.
    static std::string Wearing(const std::string& id, ClothType slot) {
        // Lookups use find, not operator[], so asking about an unknown role or slot adds no empty
        // entry to the dictionary under test. A missing role, a missing slot and a null cloth all
        // give "".
        auto role = ClothesManager::RoleClothDic.find(id);
        if (role == ClothesManager::RoleClothDic.end()) return "";
        auto it = role->second.find(slot);
        return it == role->second.end() || !it->second ? "" : ClothesManager::ClothOwnName(it->second->name());
    }
    bool savedBundle_ = true;
};

TEST_F(ConsoleSampleTest, PresetAndClothButtonsFindThePackagesBundlesInBothModes) {
    // Both passes use role id "1", so the second one depends on the deletion at the end of the
    // first.
    for (bool bundle : {true, false}) {
        SCOPED_TRACE(bundle ? "bundle mode" : "folder mode");
        stage::AppConst::BundleMode = bundle;
        // The host's record of answers grows over both passes. Waiting for more answers than
        // before, rather than for one, keeps the folder pass from accepting the bundle pass's
        // answer.
        const int answersBefore = static_cast<int>(host_->Of("CreateRole").size());
        stage::TestInterface console;
        console.CreateFeMale("1");
        ASSERT_TRUE(RunUntil([&] { return static_cast<int>(host_->Of("CreateRole").size()) > answersBefore; }, 240));
        Frames(3);
        EXPECT_EQ(host_->Of("CreateRole").back().payload[1], "True");
        EXPECT_EQ(Wearing("1", ClothType::Hair), "Female_toufa_03_mawei");
        EXPECT_EQ(Wearing("1", ClothType::UpCloth), "Female_shangyi_BA_01");
        EXPECT_EQ(Wearing("1", ClothType::Shoes), "Female_xie_02_gaogenxie");
        auto entry = avatar::MakeUpManager::makeups().find("1");
        ASSERT_NE(entry, avatar::MakeUpManager::makeups().end());
        ASSERT_TRUE(entry->second);
        EXPECT_TRUE(entry->second->EBrowTexture) << "the preset's eyebrow texture";
        EXPECT_TRUE(entry->second->LipGlossTexture) << "the preset's lip-gloss texture";

        // Two different slots are changed without waiting in between, so both changes are under
        // way together before the frames run.
        console.ChangeHair();
        console.ChangeCloth();
        Frames(20);
        EXPECT_EQ(Wearing("1", ClothType::Hair), "Female_toufa_02_chang");
        EXPECT_EQ(Wearing("1", ClothType::UpCloth), "Female_shangyi_B_02");
        // The dress goes on, then the upper cloth takes its place.
        console.TestSetDressUpCloth();
        Frames(20);
        EXPECT_EQ(Wearing("1", ClothType::UpCloth), "Female_shangyi_BA_01");

        console.DeleteFeMale();
        Frames(3);
        EXPECT_EQ(avatar::RoleManager::Roles().count("1"), 0u);
    }
    // No name the preset or a button sent missed its bundle.
    EXPECT_FALSE(LogContains(engine::LogType::Error, "未找到Bundle资源"));
    // The logs of both passes are searched. The last text is contained in the one checked first,
    // so the last check is the wider of the two and the first tells a missed bundle apart.
    EXPECT_FALSE(LogContains(engine::LogType::Error, "缺少资源"));
    EXPECT_FALSE(LogContains(engine::LogType::Error, "未找到"));
}

}  // namespace
}  // namespace stage_test
