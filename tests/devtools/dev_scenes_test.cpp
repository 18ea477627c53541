// The "ConfigPrint" and "ModelView" development scenes on the sample package
// the build makes (its data folder and bundles): the printer's screen wired
// and printing the package's editor records of each kind, and the placed
// models with their parts arriving into the overlay, the hands renamed, and
// the switches acting at build index 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "avatar/makeup/makeup_component.h"
#include "avatar/registry/role_template_components.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "core/app_const.h"
#include "core/utility_tools.h"
#include "devtools/overlay/frame_rate_overlay.h"
#include "devtools/panels/config_print.h"
#include "devtools/scenes/config_print_scene.h"
#include "devtools/scenes/model_view_scene.h"
#include "engine/anim/animation_assets.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// The path is compiled in through a build macro, so it can name a folder that has not been made
// yet. The tests look for one file they need and skip when it is absent, so a tree without the
// sample package still passes.
const fs::path kSamplePackage = STAGE_SAMPLE_PACKAGE;

// Searches the whole subtree below root by object name and then asks that object for a T. Null
// means either that no object has the name or that the object has no T on it.
template <class T>
T* Named(engine::Transform* root, const char* name) {
    auto* t = UtilityTools::FindChildRecursion(root, name);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

class ConfigPrintSceneTest : public stage_test::PlayerFixture {
protected:
    // The records are asked for by relative names such as "Editor/ConfigPrint_role", so the data
    // path must be the package folder for them to be found there.
    void Configure(engine::PlayerSettings& s) override { s.dataPath = kSamplePackage.string(); }
};

TEST_F(ConfigPrintSceneTest, PrintsThePackagesEditorRecords) {
    // One record stands for the whole package here. The check comes before the scene is built, so
    // a skipped run leaves no scene behind.
    if (!fs::exists(kSamplePackage / "Editor/ConfigPrint_color.config")) GTEST_SKIP() << "no sample package yet";
    ConfigPrint* printer = BuildConfigPrintScene();
    engine::Transform* root = printer->transform();
    // The appearance switch shows on at start, as the printer starts.
    EXPECT_TRUE(Named<engine::Toggle>(root, "RoleConfigToggle")->isOn());
    EXPECT_EQ(printer->readConfigType, configType::Role);
    EXPECT_FALSE(printer->ConfigText->gameObject()->activeSelf());

    // Drives the screen as a user would: choose the kind, type the record name, press the read
    // button, then collect the text of the panel's children from top to bottom. The order matters,
    // because the press acts on the toggle and name set before it.
    const auto print = [&](const char* toggle, const char* name) {
        auto* t = Named<engine::Toggle>(root, toggle);
        if (!t->isOn()) t->setIsOn(true);
        Named<engine::InputField>(root, "ConfigInputField")->setText(name);
        Named<engine::Button>(root, "ReadConfigButton")->onClick.Invoke();
        // A frame runs between the press and the reading of the panel. Checks on the whole list,
        // such as the four colour lines, would fail if lines of an earlier print were still there.
        engine::Player::Frame();
        std::vector<std::string> lines;
        engine::Transform* panel = printer->ConfigPanel->transform();
        for (int i = 0; i < panel->childCount(); ++i)
            lines.push_back(panel->GetChild(i)->gameObject()->GetComponent<engine::Text>()->text());
        return lines;
    };
    auto lines = print("RoleConfigToggle", "Editor/Female_configuration");
    // At least three lines are required before the fixed positions are read. The lines between the
    // second and the last are left open, so more fields in the record do not break the test.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "RoleID:     Female_configuration");
    EXPECT_EQ(lines[1], "ModelType:     Female");
    EXPECT_EQ(lines.back(), "Version:     1");

    lines = print("RoleConfigToggle", "Editor/ConfigPrint_role");
    // The face parameters come out as one line of compact JSON, not as one line per parameter.
    EXPECT_EQ(lines[2], "FaceParameter:     {\"chin_length\":-0.25,\"eye_size\":0.6}");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "EyebrowColor:     {\"R\":0.42,\"G\":0.23,\"B\":0.16,\"A\":1}"),
              lines.end());

    lines = print("EmojiConfigToggle", "Editor/ConfigPrint_emoji");
    EXPECT_EQ(lines.front(), "EmojiID:     emoji_wave");
    EXPECT_EQ(lines.back(), "RightShouXin:     shouchi_0_qiu");

    lines = print("ColorConfigToggle", "Editor/ConfigPrint_color");
    EXPECT_EQ(lines, (std::vector<std::string>{"R:     0.9", "G:     0.2", "B:     0.15", "A:     0.5"}));

    // The print before this one left four colour lines, so an empty list shows two things: an
    // unknown record adds no line, and the old lines are cleared even when the read finds nothing.
    EXPECT_TRUE(print("RoleConfigToggle", "Editor/ConfigPrint_not_a_record").empty());
}

// Loads the ModelView scene from the sample bundles with a real frame loop. SetUp points the
// content settings at the package and registers the scenes; the overlay pointer is filled when
// scene 0 is loaded, and the parts then arrive over later frames, which RunUntil waits for.
class ModelViewSceneTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A skip or a failed assertion leaves SetUp at once with started_ still false. TearDown
        // then leaves the engine and bundle state alone and runs just the base part.
        if (!fs::exists(kSamplePackage / "BundleAssets/model/femalerole.prefab.data")) GTEST_SKIP() << "no sample package yet";
        ASSERT_TRUE(engine::Graphics::Initialize());
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterAnimationAssetTypes();
        avatar::RegisterRoleTemplateComponents();
        ContentSettings::bundleOnline = [] { return false; };
        savedMode_ = AppConst::BundleMode;
        AppConst::BundleMode = true;
        AppConst::Initializes = true;  // the bundles are read where the build wrote them
        BundleConfig::setLocalPathRoot((kSamplePackage / "BundleAssets").string() + "/");
        stage::Test::instance = nullptr;
        engine::SceneManager::ClearBuild();
        // The first scene added gets build index 0, which is the index the test loads and the one
        // at which the overlay's switches act. Adding "Elsewhere" first would shift it to 1.
        engine::SceneManager::AddToBuild("ModelView", [this](engine::Scene&) { overlay = BuildModelViewScene(); });
        engine::SceneManager::AddToBuild("Elsewhere", [](engine::Scene&) {});
        // Set last, so TearDown undoes the settings only when they were completely made.
        started_ = true;
    }
    void TearDown() override {
        if (started_) {
            // Destroying a root takes its children with it, so objects with a parent are passed
            // over. The alive check comes first because an entry of the list may have gone with an
            // earlier root.
            for (GameObject* obj : GameObject::AllSceneObjects())
                if (obj->alive() && !obj->transform()->parent()) engine::DestroyImmediate(obj);
            // The scene objects are gone by now, so no object still uses the assets. The manager
            // drops its own bundles first, then whatever is still loaded is unloaded together with
            // its assets.
            BundleManager::Instance().UnloadAllBundle();
            for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
            engine::SceneManager::ClearBuild();
            stage::Test::instance = nullptr;
            AppConst::BundleMode = savedMode_;
            AppConst::Initializes = false;
            ContentSettings::Reset();
            engine::Graphics::Reset();
        }
        PlayerFixture::TearDown();
    }
    // The condition is tested before each frame and once more at the end, so a result that comes
    // in the last permitted frame still counts. If it holds at the start, no frame runs.
    bool RunUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) engine::Player::Frame();
        return done();
    }
    stage::Test* overlay = nullptr;
    bool savedMode_ = true;
    bool started_ = false;
};

TEST_F(ModelViewSceneTest, PlacedModelsAndTheirPartsReachTheOverlay) {
    engine::SceneManager::LoadScene(0);
    ASSERT_NE(overlay, nullptr);
    // The parts come at different times, so the test waits until the shoes, mask, clothes and male
    // are all there, for at most 300 frames, before it looks at their parents.
    ASSERT_TRUE(RunUntil([&] { return overlay->female_xiezi && overlay->Mask && overlay->Yifu && overlay->Male; }, 300));
    engine::Transform* female = overlay->Female.get();
    engine::Transform* male = overlay->Male.get();
    ASSERT_NE(female, nullptr);
    EXPECT_EQ(female->gameObject()->name(), "Female");
    EXPECT_EQ(overlay->female_xiezi->parent(), female);
    EXPECT_EQ(overlay->Yifu->parent(), male);
    EXPECT_EQ(overlay->Mask->parent()->gameObject()->name(), "biliang");
    ASSERT_NE(overlay->Makeup->gameObject()->GetComponent<avatar::makeup>(), nullptr);
    // The renamer runs on the female only, before her clothes arrive (their
    // skeleton copies keep their names).
    engine::Transform* femaleBones = UtilityTools::FindChildRecursion(female, "Bip001");
    ASSERT_NE(femaleBones, nullptr);
    // Both halves are needed: the new name must exist and the old one must be gone. The search
    // starts at her own Bip001, since the skeleton copies that come with the clothes still hold
    // the old name.
    EXPECT_NE(UtilityTools::FindChildRecursion(femaleBones, "Bip001 L Hand_01"), nullptr);
    EXPECT_EQ(UtilityTools::FindChildRecursion(femaleBones, "Bip001 L Hand"), nullptr);
    EXPECT_NE(UtilityTools::FindChildRecursion(male, "Bip001 L Hand"), nullptr);

    // At start: the female shown dressed at her near stand, the male hidden.
    engine::Player::Frame();
    EXPECT_TRUE(female->gameObject()->activeSelf());
    EXPECT_FALSE(male->gameObject()->activeSelf());
    EXPECT_EQ(female->localPosition(), overlay->FemalePos);

    overlay->Mask_T->setIsOn(false);
    overlay->Makeup_T->setIsOn(false);
    overlay->Female_QS_T->setIsOn(true);
    // The switches are read in the frame after they change. The mask is hidden as an object, while
    // makeup only has its component disabled and keeps its object.
    engine::Player::Frame();
    EXPECT_FALSE(overlay->Mask->gameObject()->activeSelf());
    EXPECT_FALSE(overlay->Makeup->gameObject()->GetComponent<avatar::makeup>()->enabled());
    EXPECT_EQ(female->localPosition(), overlay->FemaleQSPos);
    // rfind with position 0 can match at the start only, so this is a prefix test; the figure
    // after "FPS:" changes from run to run and is left open.
    EXPECT_EQ(Named<engine::Text>(overlay->transform(), "Text")->text().rfind("FPS:", 0), 0u);
}

}  // namespace
}  // namespace stage
