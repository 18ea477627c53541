// The sample package's windows on a phone-sized screen: the launcher loads
// the sample module from the app package, and once switched on its LogInMgr
// opens "SamplePanel.prefab" through PopUpWnd from the packaged resource
// package; the screen goes to "sample-panel.png" beside the test program for
// a person to look at, and is probed here. The built-in "CommonConfirm"
// opens over it.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/launch/game_launch.h"
#include "content/launch/launcher_seams.h"
#include "content/package/yoo_asset_manager.h"
#include "content/script_host/ilruntime_manager.h"
#include "content/script_host/script_host_bindings.h"
#include "core/app_const.h"
#include "core/bridge_seams.h"
#include "core/ui/ui_manager.h"
#include "core/ui/ui_seams.h"
#include "core/ui/ui_widgets.h"
#include "engine/assets/resources.h"
#include "engine/assets/template_serialization.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/screen_capture.h"
#include "engine/package/resource_package.h"
#include "engine/script/script_bindings.h"
#include "engine/ui/ui_assets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace stage_test {
namespace {

using stage::UIManager;

class SamplePanelTest : public UIFixture {
protected:
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = 540;
        s.screenHeight = 960;
        s.streamingAssetsPath = STAGE_SAMPLE_PACKAGE;
        s.dataPath = STAGE_SAMPLE_PACKAGE;
    }
    void SetUp() override {
        UIFixture::SetUp();
        Reset();
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        stage::RegisterUIWidgetComponents();
        stage::GameLaunch::InstallSeams();
        stage::RegisterScriptHostBindings();
        stage::InstallModuleWindowSeams();
        stage::UISeams::loadWindowTemplate = [](const std::string& location) {
            return stage::YooAssetManager::Instance().LoadResouceSync<engine::GameObject>(location);
        };
        engine::InitializeParameters p;
        p.mode = engine::EPlayMode::OfflinePlayMode;
        auto init = engine::ResourcePackages::CreatePackage("DefaultPackage")->InitializeAsync(p);
        for (int i = 0; i < 100 && !init->isDone(); ++i) engine::Player::Frame();
        ASSERT_EQ(init->status(), engine::EOperationStatus::Succeed);
        // The stage behind the windows.
        auto* clear = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
        clear->setClearFlags(engine::CameraClearFlags::SolidColor);
        clear->setBackgroundColor({0.2f, 0.3f, 0.4f, 1});
        clear->setCullingMask(0);
    }
    void TearDown() override {
        Reset();
        engine::Resources::UnloadAll();
        engine::ComponentSerialization::Reset();
        UIFixture::TearDown();
    }
    static void Reset() {
        stage::UISeams::Reset();
        stage::LauncherSeams::Reset();
        stage::BridgeSeams::Reset();
        stage::UIManager::Reset();
        stage::GameLaunch::Reset();
        stage::ILRuntimeManager::Reset();
        stage::YooAssetManager::Reset();
        stage::AppConst::Reset();
        engine::ResourcePackages::Reset();
        engine::script::ScriptBindings::Reset();
    }
    template <class F>
    static bool FramesUntil(F done, int limit = 400) {
        for (int i = 0; i < limit && !done(); ++i) engine::Player::Frame();
        return done();
    }
};

TEST_F(SamplePanelTest, TheModuleOpensThePanelWithEveryControlOverTheStage) {
    stage::GameLaunch* launcher = stage::MakeGameStart();
    ASSERT_EQ(launcher->setupSteps(), 6);
    launcher->InitFunc();
    ASSERT_TRUE(FramesUntil([] { return stage::ILRuntimeManager::Instance().loaded() && stage::AppConst::Initializes; }));
    EXPECT_EQ(launcher->m_ManagerList.size(), 11u);
    EXPECT_EQ(UIManager::Instance()->FindWndByName("SamplePanel.prefab"), nullptr) << "nothing opens before StartApp";
    stage::GameLaunch::SwitchOn(*launcher->gameObject());
    engine::Player::Frame();

    auto panel = UIManager::Instance()->FindWndByName("SamplePanel.prefab");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsHotFix);
    EXPECT_EQ(panel->HotFixClassName, "HotFix_Project.SampleUi");
    EXPECT_EQ(panel->Transform->parent(), UIManager::Instance()->wndRoot());
    EXPECT_TRUE(LogContains(engine::LogType::Log, "SampleUi OnShow 示例"));
    engine::GameObject* root = panel->GameObject.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "SamplePanel(Clone)");

    // Every control and widget is there, wired inside its clone.
    const struct {
        const char* path;
        const char* type;
    } parts[] = {
        {"Title/Icon", "RawImage"},        {"Title/Icon", "AspectRatioFitter"}, {"Title/Close", "Button"},
        {"Title/Close", "ButtonHander"},   {"Notice", "MarqueeText"},           {"Snap", "ScrollViewAutoSnap"},
        {"Snap", "RectMask2D"},            {"Toggle", "Toggle"},                {"Toggle", "ToggleExtend"},
        {"Dropdown", "Dropdown"},          {"Volume", "GameSlider"},            {"Nickname", "InputFieldAssist"},
        {"Pages", "ScrollRect"},           {"Pages", "ScrollSnap"},             {"Pages", "ScrollViewHandler"},
        {"Pages/Content", "HorizontalLayoutGroup"}, {"Pages/Content/Item0", "BaseItem"}, {"PagesBar", "Scrollbar"},
        {"Grid/Content", "GridLayoutGroup"}, {"Grid/Content", "GridAdaption"}, {"Progress", "Image"},
        {"Buttons", "HorizontalLayoutGroup"}, {"Buttons/Switch", "Transition_scence"}, {"", "CanvasGroup"},
    };
    for (const auto& part : parts) {
        engine::Transform* t = *part.path ? root->transform()->Find(part.path) : root->transform();
        ASSERT_NE(t, nullptr) << part.path;
        bool found = false;
        for (std::size_t i = 0; i < t->gameObject()->componentCount(); ++i)
            found |= t->gameObject()->componentAt(i)->typeName() == part.type;
        EXPECT_TRUE(found) << part.path << " has no " << part.type;
    }
    auto* scroll = root->transform()->Find("Pages")->gameObject()->GetComponent<engine::ScrollRect>();
    EXPECT_EQ(scroll->horizontalScrollbar(), root->transform()->Find("PagesBar")->gameObject()->GetComponent<engine::Scrollbar>());
    auto* snap = root->transform()->Find("Pages")->gameObject()->GetComponent<stage::ScrollSnap>();
    EXPECT_EQ(snap->totalItemNum(), 8);
    EXPECT_FLOAT_EQ(snap->interval(), 0.25f);
    auto* toggleStyle = root->transform()->Find("Toggle")->gameObject()->GetComponent<stage::ToggleExtend>();
    EXPECT_TRUE(toggleStyle->onStyle->activeSelf());
    EXPECT_FALSE(toggleStyle->normalStyle->activeSelf());
    auto* dropdown = root->transform()->Find("Dropdown")->gameObject()->GetComponent<engine::Dropdown>();
    EXPECT_EQ(dropdown->captionText()->text(), "长发");
    EXPECT_FALSE(LogContains(engine::LogType::Error, "SamplePanel")) << "every component read";

    engine::Player::Frame();
    const std::string png =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "sample-panel.png").string();
    engine::ScreenCapture::CaptureScreenshot(png);
    engine::Player::Frame();
    EXPECT_TRUE(std::filesystem::exists(png));
    // Scale 0.5: the panel spans x 20..520 and y 20..570 from the bottom.
    const struct {
        int x, y;
        engine::Color32 want;
        const char* what;
    } probes[] = {
        {270, 800, {51, 77, 102, 255}, "the stage above the panel"},
        {5, 300, {51, 77, 102, 255}, "the stage beside the panel"},
        {150, 560, {217, 77, 77, 255}, "the title bar"},
        {60, 442, {51, 179, 77, 255}, "the toggle's check mark"},
        {200, 390, {242, 153, 26, 255}, "the slider's filled part (60%)"},
        {420, 390, {179, 179, 179, 255}, "the slider's empty part"},
    };
    for (const auto& p : probes) {
        const engine::Color32 got = Pixel(p.x, p.y);
        EXPECT_TRUE(Near(got, p.want, 8)) << p.what << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }

    // The built-in dialog opens over the panel in the window layer.
    stage::GameLaunch::OpenCommonConfirm("标题", "内容", [] {}, [] {});
    engine::Transform* wndRoot = UIManager::Instance()->wndRoot();
    ASSERT_EQ(wndRoot->childCount(), 2);
    engine::Transform* confirm = wndRoot->GetChild(1);
    EXPECT_EQ(confirm->gameObject()->name(), "CommonConfirm(Clone)");
    ASSERT_NE(confirm->Find("Dialog/Ok"), nullptr);
    EXPECT_NE(confirm->Find("Dialog/Ok")->gameObject()->GetComponent<engine::Button>(), nullptr);
    engine::Player::Frame();
    EXPECT_TRUE(Near(Pixel(90, 580), {255, 255, 255, 255}, 8)) << "the dialog in the middle of the screen";

    // The module wired the controls through the window helpers: the toggle
    // reports and its style follows, the close button closes the window.
    auto* toggle = root->transform()->Find("Toggle")->gameObject()->GetComponent<engine::Toggle>();
    toggle->setIsOn(false);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "SampleUi music false"));
    EXPECT_TRUE(toggleStyle->normalStyle->activeSelf());
    engine::Ref<engine::GameObject> kept(root);
    auto* close = root->transform()->Find("Title/Close")->gameObject()->GetComponent<engine::Button>();
    close->onClick.Invoke();
    int closes = 0;
    for (const auto& r : Log()) closes += r.message == "SampleUi OnClose";
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(close->onClick.empty()) << "the module's OnClose ran the base";
    EXPECT_EQ(UIManager::Instance()->FindWndByName("SamplePanel.prefab"), nullptr);
    engine::Player::Frame();
    EXPECT_FALSE(kept) << "a closed window does not stay on screen";
    EXPECT_TRUE(Near(Pixel(5, 300), {25, 38, 51, 255}, 8)) << "the stage behind the dialog's half-dark veil";
}

}  // namespace
}  // namespace stage_test
