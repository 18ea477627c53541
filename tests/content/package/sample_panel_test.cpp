// The sample package's windows on a phone-sized screen: the launcher loads
// the sample module from the app package, and once switched on its LogInMgr
// opens "SamplePanel.prefab" through PopUpWnd from the packaged resource
// package; the screen goes to "sample-panel.png" beside the test program for
// a person to look at, and is probed here. The built-in "CommonConfirm"
// opens over it. The panel slides and fades in through the module's tweens
// ("sample-panel-mid-slide.png" catches it on its way) and spins its title
// icon until it closes.

#include <gtest/gtest.h>

#include <filesystem>

#include "animation/script_bindings.h"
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
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_assets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace stage_test {
namespace {

using stage::UIManager;

// Fixture for the sample package tests. SetUp builds the whole chain a window needs: asset types,
// widget components, launcher and module seams, then a ready "DefaultPackage". OpenPanel then
// drives the launcher up to the open panel, for tests that don't check the way there. Most of what
// it touches is process-wide, so Reset runs both before and after a test.
class SamplePanelTest : public UIFixture {
protected:
    // The probes in the tests are pixel positions on this 540 x 960 screen, where one layout unit
    // is half a pixel. Another size moves them off the controls they name. Both paths point at the
    // sample package, so nothing is read from a real install.
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = 540;
        s.screenHeight = 960;
        s.streamingAssetsPath = STAGE_SAMPLE_PACKAGE;
        s.dataPath = STAGE_SAMPLE_PACKAGE;
    }
    void SetUp() override {
        UIFixture::SetUp();
        // Must come before the registrations below: Reset clears the seams and script bindings, so
        // running it later would undo them. It also drops whatever an earlier test in the same
        // process left behind.
        Reset();
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        stage::RegisterUIWidgetComponents();
        stage::GameLaunch::InstallSeams();
        stage::RegisterScriptHostBindings();
        animation::RegisterAnimationScriptBindings();
        stage::InstallModuleWindowSeams();
        // Set after the module's window seams, so this loader is the one in force: a window
        // location such as "SamplePanel.prefab" is resolved by YooAssetManager, in a single
        // synchronous call.
        stage::UISeams::loadWindowTemplate = [](const std::string& location) {
            return stage::YooAssetManager::Instance().LoadResouceSync<engine::GameObject>(location);
        };
        engine::InitializeParameters p;
        p.mode = engine::EPlayMode::OfflinePlayMode;
        auto init = engine::ResourcePackages::CreatePackage("DefaultPackage")->InitializeAsync(p);
        // Initialization only advances while frames run, so the loop pumps them, at most 100. The
        // status check after it fails both for a package that reported an error and for one that
        // has not finished by then.
        for (int i = 0; i < 100 && !init->isDone(); ++i) engine::Player::Frame();
        ASSERT_EQ(init->status(), engine::EOperationStatus::Succeed);
        // The stage behind the windows.
        auto* clear = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
        clear->setClearFlags(engine::CameraClearFlags::SolidColor);
        // Seen on screen as {51, 77, 102}: 0.2 * 255 = 51, 0.3 * 255 = 76.5 rounded up, 0.4 * 255
        // = 102. The pixel probes use that triple to mean "no window here", so change them
        // together.
        clear->setBackgroundColor({0.2f, 0.3f, 0.4f, 1});
        // With an empty mask the camera draws no objects and only clears the screen.
        clear->setCullingMask(0);
    }
    // Runs in the reverse sense of SetUp: the windows, launcher and managers go first, then the
    // loaded resources and component registrations, and the base fixture last.
    void TearDown() override {
        Reset();
        engine::Resources::UnloadAll();
        engine::ComponentSerialization::Reset();
        UIFixture::TearDown();
    }
    // Static because it touches only process-wide state. A singleton or seam that a new test here
    // starts to use belongs in this list, or its state leaks into the next test.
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
    // Checks the condition before running a frame, so one that already holds costs no frame. The
    // condition is asked once more at the end, so it must be free of side effects. False means it
    // still did not hold after the limit; 400 frames of 1/30 s are about 13 seconds.
    template <class F>
    static bool FramesUntil(F done, int limit = 400) {
        for (int i = 0; i < limit && !done(); ++i) engine::Player::Frame();
        return done();
    }    // The launcher up, the module loaded and switched on: its LogInMgr has
    // opened the panel in the last frame.
    static std::shared_ptr<stage::Window> OpenPanel() {
        stage::GameLaunch* launcher = stage::MakeGameStart();
        launcher->InitFunc();
        // Both halves are needed: the module can be loaded before the launcher's initialization
        // flag is set. On a timeout the caller gets null, which it has to assert on before using
        // the window.
        if (!FramesUntil([] { return stage::ILRuntimeManager::Instance().loaded() && stage::AppConst::Initializes; }))
            return nullptr;
        // Switching on opens nothing by itself; the module's managers first run in the frame that
        // follows, and the lookup finds the window only after it.
        stage::GameLaunch::SwitchOn(*launcher->gameObject());
        engine::Player::Frame();
        return UIManager::Instance()->FindWndByName("SamplePanel.prefab");
    }
};

// Walks the launcher by hand instead of through OpenPanel, so the states on the way can be checked
// too: set-up complete, managers bound, and still no window until the switch-on. The later parts
// build on one another: the dialog opens over the panel, and the panel is then closed beneath it.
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
        // Relative to the panel's root; the empty path stands for the root itself.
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
        // Find is skipped for the empty path, so {"", "CanvasGroup"} is looked up on the root's
        // own transform.
        engine::Transform* t = *part.path ? root->transform()->Find(part.path) : root->transform();
        ASSERT_NE(t, nullptr) << part.path;
        // An object can carry several of the listed components, such as "Pages" with three, so the
        // whole component list is searched by type name.
        bool found = false;
        for (std::size_t i = 0; i < t->gameObject()->componentCount(); ++i)
            found |= t->gameObject()->componentAt(i)->typeName() == part.type;
        EXPECT_TRUE(found) << part.path << " has no " << part.type;
    }
    auto* scroll = root->transform()->Find("Pages")->gameObject()->GetComponent<engine::ScrollRect>();
    // Compares pointers: the scroll view has to refer to the scrollbar in this same clone. A
    // reference still aimed at the template would be a different object and fail.
    EXPECT_EQ(scroll->horizontalScrollbar(), root->transform()->Find("PagesBar")->gameObject()->GetComponent<engine::Scrollbar>());
    auto* snap = root->transform()->Find("Pages")->gameObject()->GetComponent<stage::ScrollSnap>();
    EXPECT_EQ(snap->totalItemNum(), 8);
    EXPECT_FLOAT_EQ(snap->interval(), 0.25f);
    auto* toggleStyle = root->transform()->Find("Toggle")->gameObject()->GetComponent<stage::ToggleExtend>();
    // The toggle starts switched on, which is what makes the change to the normal style further
    // down a real change.
    EXPECT_TRUE(toggleStyle->onStyle->activeSelf());
    EXPECT_FALSE(toggleStyle->normalStyle->activeSelf());
    auto* dropdown = root->transform()->Find("Dropdown")->gameObject()->GetComponent<engine::Dropdown>();
    EXPECT_EQ(dropdown->captionText()->text(), "长发");
    EXPECT_FALSE(LogContains(engine::LogType::Error, "SamplePanel")) << "every component read";

    engine::Player::RunFrames(15);  // past the slide and fade-in (0.4 s)
    // Resolving the link gives the real path of the test binary, so the picture lands beside it
    // whatever the working directory is.
    const std::string png =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "sample-panel.png").string();
    // The picture is only looked for after a further frame has run.
    engine::ScreenCapture::CaptureScreenshot(png);
    engine::Player::Frame();
    EXPECT_TRUE(std::filesystem::exists(png));
    // Scale 0.5: the panel spans x 20..520 and y 20..570 from the bottom.
    const struct {
        // Measured from the bottom left. The two stage probes lie outside the panel's span, at y
        // 800 above its top of 570 and at x 5 left of its edge at 20. The two slider probes share
        // y 390 and sit on either side of the 60% mark.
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
    // Index 1, after the panel at 0: the later sibling is the one drawn on top.
    engine::Transform* confirm = wndRoot->GetChild(1);
    EXPECT_EQ(confirm->gameObject()->name(), "CommonConfirm(Clone)");
    ASSERT_NE(confirm->Find("Dialog/Ok"), nullptr);
    EXPECT_NE(confirm->Find("Dialog/Ok")->gameObject()->GetComponent<engine::Button>(), nullptr);
    engine::Player::Frame();
    // This pixel is 10 above the panel's top edge at 570, so white here can come only from the
    // dialog and not from the panel.
    EXPECT_TRUE(Near(Pixel(90, 580), {255, 255, 255, 255}, 8)) << "the dialog in the middle of the screen";

    // The module wired the controls through the window helpers: the toggle
    // reports and its style follows, the close button closes the window.
    auto* toggle = root->transform()->Find("Toggle")->gameObject()->GetComponent<engine::Toggle>();
    // Set from code, without a pointer event: the module's listener and the widget's style both
    // have to react to the value change itself.
    toggle->setIsOn(false);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "SampleUi music false"));
    EXPECT_TRUE(toggleStyle->normalStyle->activeSelf());
    // A reference that turns false once the object is destroyed. The raw root pointer could not
    // tell that.
    engine::Ref<engine::GameObject> kept(root);
    auto* close = root->transform()->Find("Title/Close")->gameObject()->GetComponent<engine::Button>();
    close->onClick.Invoke();
    // Counted rather than searched for, since a close that ran twice would also leave the message
    // in the log.
    int closes = 0;
    for (const auto& r : Log()) closes += r.message == "SampleUi OnClose";
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(close->onClick.empty()) << "the module's OnClose ran the base";
    // The window leaves the manager's list within the call, while its object is checked for only
    // after the next frame.
    EXPECT_EQ(UIManager::Instance()->FindWndByName("SamplePanel.prefab"), nullptr);
    engine::Player::Frame();
    EXPECT_FALSE(kept) << "a closed window does not stay on screen";
    // Half of the stage colour {51, 77, 102}, rounded down. The dialog is still open, so its veil
    // still covers this spot.
    EXPECT_TRUE(Near(Pixel(5, 300), {25, 38, 51, 255}, 8)) << "the stage behind the dialog's half-dark veil";
}

// Follows the tweens frame by frame from the moment the panel opens, so an extra frame before the
// first check would move the picture it expects. Frames are 1/30 s long.
TEST_F(SamplePanelTest, ThePanelSlidesAndFadesInAndSpinsItsIconUntilClosed) {
    auto panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    engine::GameObject* root = panel->GameObject.get();
    auto* rect = dynamic_cast<engine::RectTransform*>(root->transform());
    ASSERT_NE(rect, nullptr);
    auto* group = root->GetComponent<engine::CanvasGroup>();
    engine::Transform* icon = root->transform()->Find("Title/Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(LogContains(engine::LogType::Error, "ActionManager")) << "every tween found its target";
    const engine::Vector2 home(0, 40);  // where the template rests it
    // The slide starts 1200 units under the rest position: 40 - 1200 = -1160.
    const float below = home.y - 1200;

    // One frame into the 0.4 s slide: on its way up and half see-through.
    const std::string png =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "sample-panel-mid-slide.png").string();
    engine::ScreenCapture::CaptureScreenshot(png);
    engine::Player::Frame();
    const float midY = rect->anchoredPosition().y;
    // With its rest at 40 the panel's top is at pixel 570, so at height y it is at 550 + y / 2.
    // The bounds allow -960 to -160, which puts the top between 70 and 470. The probe at 560 is
    // then still bare stage, while the one at 60 is covered by the panel.
    EXPECT_GT(midY, below + 200);
    EXPECT_LT(midY, home.y - 200);
    EXPECT_GT(group->alpha(), 0.1f);
    EXPECT_LT(group->alpha(), 0.9f);
    EXPECT_TRUE(Near(Pixel(150, 560), {51, 77, 102, 255}, 8)) << "the title bar has not come up yet";
    const engine::Color32 veiled = Pixel(270, 60);
    EXPECT_FALSE(Near(veiled, {51, 77, 102, 255}, 8)) << "the lower panel shows through the fade";
    engine::Player::Frame();
    EXPECT_TRUE(std::filesystem::exists(png));

    // Out-back passes its rest a little, then settles exactly there, opaque.
    float highest = midY;
    // 15 frames are 0.5 s, enough for the 0.4 s slide to end and hold.
    for (int i = 0; i < 15; ++i) {
        engine::Player::Frame();
        highest = std::max(highest, rect->anchoredPosition().y);
    }
    // An ease that merely arrived would peak at 40. Only one that overshoots gets above 60.
    EXPECT_GT(highest, home.y + 20);
    // Exact equality on purpose: the tween has to end on the target value itself, not on a rounded
    // neighbour. The same holds for the alpha.
    EXPECT_EQ(rect->anchoredPosition(), home);
    EXPECT_EQ(group->alpha(), 1.f);
    EXPECT_TRUE(Near(Pixel(150, 560), {217, 77, 77, 255}, 8)) << "the title bar in place";

    // The icon turns a quarter a pass, clockwise at a steady 6 degrees a
    // frame (90 in 0.5 s), restarting from its rest every pass.
    int restarts = 0;
    float last = icon->localEulerAngles().z;
    for (int i = 0; i < 45; ++i) {  // 1.5 s: three passes
        engine::Player::Frame();
        const float now = icon->localEulerAngles().z;
        // Angles wrap at 360, so a turn from 0 to 354 would read as +354. The remainder brings it
        // into -180..180 and gives -6.
        const float step = std::remainder(now - last, 360.f);
        last = now;
        // Going back from about -90 to the start of a pass shows as a large positive step, 84 or
        // more, while the normal step is -6. Any limit between them would do. A pass is 15 frames,
        // so 45 frames hold three restarts wherever the count begins.
        if (step > 45) {
            ++restarts;
            continue;
        }
        EXPECT_NEAR(step, -6.f, 0.01f) << "frame " << i;
    }
    EXPECT_EQ(restarts, 3);

    // Closing kills the spin before the window goes.
    auto* close = root->transform()->Find("Title/Close")->gameObject()->GetComponent<engine::Button>();
    close->onClick.Invoke();
    // Kill returns how many tweens it ended, so 0 shows that closing had already ended the spin.
    // It is asked before the next frame, while the icon can still be used as a key.
    EXPECT_EQ(engine::Tweens::Kill(icon), 0) << "no tween left on the icon";
    // A tween left running on the closed panel would get its chance to log an error in this frame.
    engine::Player::Frame();
    EXPECT_FALSE(LogContains(engine::LogType::Error, "ActionManager"));
}

}  // namespace
}  // namespace stage_test
