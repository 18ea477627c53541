// Backdrops, spots and the face-capture view through the scene manager, with
// real bundles, the instantiation queue and the replaying estimator.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "animation/mobile_zk.h"
#include "animation/ik_controller.h"
#include "avatar/registry/role_manager.h"
#include "content/bundle_config.h"
#include "content/init_native_interaction.h"
#include "engine/assets/resources.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/material.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_assets.h"
#include "stage/scenes/scenes_manager.h"
#include "tests/animation/command_fixture.h"
#include "tests/animation/face_capture/replay_library.h"
#include "tests/support/bundle_build.h"

namespace stage_test {
namespace {

using json = nlohmann::json;
using stage::ScenesManager;

// The content of Picture.png, kept as base64 text for the bundle builder. The picture test expects
// a texture one pixel wide from it.
constexpr const char* kPixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Describes a backdrop prefab whose children are its spots, in the order given. SetRolePos picks a
// spot by child index, so the order of the vector decides which position a number means.
json Backdrop(const std::string& name, std::vector<std::array<float, 3>> spots) {
    json children = json::array();
    for (std::size_t i = 0; i < spots.size(); ++i)
        children.push_back({{"name", "spot" + std::to_string(i)}, {"position", spots[i]}});
    return {{"name", name}, {"children", children}};
}

// Builds a small stage for each test: bundles on disk, a view template, a camera with a skybox,
// the picture and backdrop branches under one root, and a role ready for face capture. Much of
// what it touches is static, so SetUp and TearDown both reset class state.
class ScenesTest : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        replay_ = std::make_unique<ReplayLibrary>();
        animation::Mobile_ZK::ResetClassState();
        ScenesManager::ResetClassState();
        engine::CameraPermission::Reset();
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        // Has to come before WriteViewTemplate, which serializes an object carrying a Mobile_ZK.
        animation::Mobile_ZK::RegisterSerialization();
        WriteBundles();
        WriteViewTemplate();

        auto* queueObject = engine::GameObject::Create("InitNativeInteraction");
        queueObject->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
        auto* cameraObject = engine::GameObject::Create("Main Camera");
        cameraObject->AddComponent<engine::Camera>()->setMainCamera(true);
        sky_ = cameraObject->AddComponent<engine::Skybox>();

        auto* root = engine::GameObject::Create("Scenes");
        sprite_ = engine::GameObject::Create("SpriteTra");
        sprite_->transform()->SetParent(root->transform(), false);
        auto* canvas = engine::GameObject::Create("Canvas");
        canvas->transform()->SetParent(sprite_->transform(), false);
        auto* image = engine::GameObject::Create("Image");
        image->transform()->SetParent(canvas->transform(), false);
        image_ = image->AddComponent<engine::Image>();
        sprite_->SetActive(false);  // the stage starts with a 3D backdrop
        skyRoot_ = engine::GameObject::Create("SkyboxTra");
        skyRoot_->transform()->SetParent(root->transform(), false);
        start_ = engine::GameObject::Create("StartBackdrop");
        start_->transform()->SetParent(skyRoot_->transform(), false);
        manager_ = root->AddComponent<ScenesManager>();
        // Both roots, with their children in place, are handed over before the first frame,
        // because the manager's Start looks through them for the picture image and the starting
        // backdrop.
        manager_->SpriteTra = sprite_->transform();
        manager_->SkyboxTra = skyRoot_->transform();
        engine::Player::Frame();  // Start

        role_ = MakeRole("1");
        auto* neck = engine::GameObject::Create("Bip001 Neck");
        neck->transform()->SetParent(role_->transform()->Find("Bip001"), false);
        auto* ik = role_->AddComponent<animation::IKController>();
        // Left off so that the capture test can tell that opening the view is what switches it on.
        ik->setEnabled(false);
        // The capture view needs the role's neck and its controller from these static tables. A
        // role missing from them is refused, as the test with role 2 shows.
        avatar::RoleManager::Role_BonesDic["1"]["Bip001 Neck"] = neck->transform();
        avatar::RoleManager::Role_IKCtrlDic["1"] = ik;
        ik_ = ik;
        auto frames = std::make_shared<engine::ScriptedFrameSource>();
        // One plain frame of 200 * 120 * 4 = 96000 bytes, shared by both cameras, so either one
        // can deliver a picture.
        engine::CameraFrame f{200, 120, std::vector<std::uint8_t>(200 * 120 * 4, 100)};
        frames->Push(f);
        engine::WebCamTexture::SetDevices({{{"back", false}, frames}, {{"front", true}, frames}});
    }
    void TearDown() override {
        engine::Resources::setRoot("");
        engine::WebCamTexture::ResetDevices();
        // The tables hold raw pointers to this test's objects and would dangle in the next test,
        // so they are emptied before the base fixture tears down.
        avatar::RoleManager::Role_BonesDic.clear();
        avatar::RoleManager::Role_IKCtrlDic.clear();
        animation::Mobile_ZK::ResetClassState();
        ScenesManager::ResetClassState();
        replay_.reset();
        AnimationCommandFixture::TearDown();
    }

    void WriteBundles() {
        json bundles = json::array();
        // The path is made of the folder and name that the switch commands take: "Scene" and
        // "Spots" lead to this bundle. Its two spots are (1, 0, 2) at index 0 and (-3, 0.5, 5) at
        // index 1.
        bundles.push_back({{"path", "Scene/Spots.prefab"},
                           {"assets", {{{"name", "Spots.prefab"}, {"type", "GameObject"},
                                        {"object", Backdrop("Spots", {{1, 0, 2}, {-3, 0.5f, 5}})}}}}});
        bundles.push_back({{"path", "Scene/Sky.prefab"},
                           {"assets", {{{"name", "Sky.prefab"}, {"type", "GameObject"},
                                        {"object", Backdrop("Sky", {{0, 0, 1}})}}}}});
        bundles.push_back({{"path", "Backdrop/Picture.png"},
                           {"assets", {{{"name", "Picture.png"}, {"type", "Texture2D"}, {"extension", ".png"},
                                        {"base64", kPixel}}}}});
        // A bundle that loads although its asset has the wrong type. It tests the step after
        // loading, where a picture switch finds no texture.
        bundles.push_back({{"path", "Backdrop/Text.png"},
                           {"assets", {{{"name", "Text.png"}, {"type", "TextAsset"}, {"text", "no picture"}}}}});
        ASSERT_TRUE(stage_test::BuildBundles(tempDir_ / "scene-src", bundles));
    }
    // The view's template as a built-in resource, written the way the
    // sample package's is.
    void WriteViewTemplate() {
        const auto folder = tempDir_ / "resources";
        std::filesystem::create_directories(folder);
        engine::GameObject* templ = animation::Mobile_ZK::BuildTemplate("Arf");
        std::ofstream(folder / "Arf.prefab.json") << engine::ComponentSerialization::WriteTemplate(*templ).dump();
        // Destroyed at once instead of at the end of a frame. The capture test counts the
        // Mobile_ZK objects in the scene and must find just the opened view, not this leftover.
        engine::DestroyImmediate(templ);
        engine::Resources::setRoot(folder.string());
    }
    // Counts the replies to a command whose second field is "True" or "False"; shorter replies are
    // passed over. The count runs over the whole test, so callers compare with a running total or
    // with a value taken before.
    std::size_t Answers(const std::string& name, bool ok) {
        std::size_t n = 0;
        for (const auto& p : Heard(name)) n += p.size() > 1 && p[1] == (ok ? "True" : "False");
        return n;
    }
    engine::Transform* Shown() { return manager_->SkyboxParticle ? manager_->SkyboxParticle->transform() : nullptr; }

    std::unique_ptr<ReplayLibrary> replay_;
    ScenesManager* manager_ = nullptr;
    engine::GameObject* sprite_ = nullptr;
    engine::GameObject* skyRoot_ = nullptr;
    engine::GameObject* start_ = nullptr;
    engine::GameObject* role_ = nullptr;
    engine::Image* image_ = nullptr;
    engine::Skybox* sky_ = nullptr;
    animation::IKController* ik_ = nullptr;
};

TEST_F(ScenesTest, StartFindsTheStartBackdropAndThePictureImage) {
    EXPECT_EQ(ScenesManager::Instance(), manager_);
    // The image lies two levels below the sprite root, under Canvas, and that root is inactive.
    // The search has to reach it all the same.
    EXPECT_EQ(manager_->SpriteImg.get(), image_);
    EXPECT_EQ(Shown(), start_->transform());
    // Start files the backdrop under its object's name, so a switch to it is served from the map
    // and needs no load.
    ASSERT_TRUE(manager_->scenes.count("StartBackdrop"));
    // Named without any bundle, it answers in the same frame.
    manager_->SwitchScene3D("1", "Scene", "StartBackdrop", Key("SwitchScene3D"));
    EXPECT_EQ(Answers("SwitchScene3D", true), 1u);
}

TEST_F(ScenesTest, ALoadedBackdropIsShownCachedAndSwitchedBack) {
    // A backdrop that is not in the map has to be loaded first: the call returns false and no
    // answer is heard until a later frame.
    EXPECT_FALSE(manager_->SwitchScene3D("1", "Scene", "Spots", Key("SwitchScene3D")));
    EXPECT_EQ(Count("SwitchScene3D"), 0u);
    ASSERT_TRUE(RunUntil([&] { return Count("SwitchScene3D") == 1; }));
    EXPECT_EQ(Answers("SwitchScene3D", true), 1u);
    engine::Transform* spots = manager_->scenes.at("Spots").get();
    ASSERT_TRUE(spots);
    EXPECT_EQ(Shown(), spots);
    EXPECT_EQ(spots->parent(), skyRoot_->transform());
    // The backdrop being replaced is only deactivated, not destroyed, which is why switching back
    // to it further down can be immediate.
    EXPECT_FALSE(start_->activeSelf());
    EXPECT_TRUE(sky_->enabled());

    // The same name again: no load, an answer in this frame, shown again.
    manager_->SwitchScene3D("1", "Scene", "Spots", Key("SwitchScene3D"));
    EXPECT_EQ(Answers("SwitchScene3D", true), 2u);
    EXPECT_TRUE(spots->gameObject()->activeSelf());
    manager_->SwitchScene3D("1", "Scene", "StartBackdrop", Key("SwitchScene3D"));
    EXPECT_FALSE(spots->gameObject()->activeSelf());
    EXPECT_TRUE(start_->activeSelf());
}

TEST_F(ScenesTest, PicturesAndBackdropsTakeTurns) {
    manager_->SwitchScene2D("1", "Backdrop", "Picture", Key("SwitchScene2D"));
    ASSERT_TRUE(RunUntil([&] { return Count("SwitchScene2D") == 1; }));
    EXPECT_EQ(Answers("SwitchScene2D", true), 1u);
    EXPECT_TRUE(sprite_->activeSelf());
    // A picture hides the whole backdrop branch and the camera's skybox, not the single backdrop,
    // whose own active flag is left out of the switch.
    EXPECT_FALSE(skyRoot_->activeSelf());
    EXPECT_FALSE(sky_->enabled());
    ASSERT_TRUE(image_->sprite());
    EXPECT_EQ(image_->sprite()->texture()->width(), 1);
    EXPECT_EQ(manager_->SkyboxParticle.get(), start_);  // still recorded while the picture shows

    // Going back has to undo all three changes: sprite root off, backdrop root on, skybox on. The
    // backdrop needs no load, so this can be checked without running a frame.
    manager_->SwitchScene3D("1", "Scene", "StartBackdrop", Key("SwitchScene3D"));
    EXPECT_FALSE(sprite_->activeSelf());
    EXPECT_TRUE(skyRoot_->activeSelf());
    EXPECT_TRUE(sky_->enabled());
    EXPECT_TRUE(start_->activeSelf());
}

TEST_F(ScenesTest, ABundleWithoutTheAssetAnswersFalseAndKeepsTheStage) {
    struct Case {
        const char* command;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"SwitchScene3D", "Scene", "Missing"},
        {"SwitchScene2D", "Backdrop", "Missing"},
        {"SwitchScene2D", "Backdrop", "Text"},  // an asset that is no texture
    };
    for (const auto& c : cases) {
        // Two cases share the SwitchScene2D command and answers add up, so each case waits for one
        // more than it started with.
        const std::size_t before = Answers(c.command, false);
        if (std::string(c.command) == "SwitchScene3D")
            manager_->SwitchScene3D("1", c.folder, c.name, Key(c.command));
        else
            manager_->SwitchScene2D("1", c.folder, c.name, Key(c.command));
        ASSERT_TRUE(RunUntil([&] { return Answers(c.command, false) == before + 1; })) << c.name;
        // A failed switch must leave the stage as it was: the same backdrop recorded, its branch
        // visible and the picture branch hidden.
        EXPECT_EQ(Shown(), start_->transform()) << c.name;
        EXPECT_TRUE(skyRoot_->activeSelf()) << c.name;
        EXPECT_FALSE(sprite_->activeSelf()) << c.name;
    }
}

TEST_F(ScenesTest, ABackdropLoadedTwiceKeepsItsFirstCopy) {
    manager_->SwitchScene3D("1", "Scene", "Sky", Key("SwitchScene3D"));
    // Sent before the first load has finished, so the map cannot serve it yet and both requests go
    // through loading. Each gets its own answer, but one backdrop may remain.
    manager_->SwitchScene3D("1", "Scene", "Sky", Key("SwitchScene3D"));
    ASSERT_TRUE(RunUntil([&] { return Count("SwitchScene3D") == 2; }));
    EXPECT_EQ(Answers("SwitchScene3D", true), 2u);
    engine::Player::Frame();  // the second copy's destruction
    int copies = 0;
    for (int i = 0; i < skyRoot_->transform()->childCount(); ++i)
        copies += skyRoot_->transform()->GetChild(i)->gameObject()->name().rfind("Sky", 0) == 0;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(Shown(), manager_->scenes.at("Sky").get());
}

TEST_F(ScenesTest, SpotsCopyLocalPositionsAndBadSpotsEndWithoutAnAnswer) {
    // Spots are looked up among the backdrops already loaded, so this one has to be in the map
    // before the table below is run.
    manager_->SwitchScene3D("1", "Scene", "Spots", Key("SwitchScene3D"));
    ASSERT_TRUE(RunUntil([&] { return Count("SwitchScene3D") == 1; }));
    // The role hangs under another parent: local positions are copied as numbers.
    auto* holder = engine::GameObject::Create("holder");
    // The offset tells local from world positions. Were spot 1 copied as a world position, the
    // role's local position would come out as (-13, -9.5, -5) instead of (-3, 0.5, 5).
    holder->transform()->setPosition({10, 10, 10});
    role_->transform()->SetParent(holder->transform(), false);
    struct Case {
        const char* what;
        const char* id;
        const char* scene;
        const char* pos;
        bool answered;
        engine::Vector3 position;  // the role's local position after
    };
    // The rows depend on their order. The second leaves the role at spot 0, and all later rows
    // expect it there still, since none of them may move it. An unknown role or backdrop is
    // answered all the same, while a spot that is no number or lies outside 0 to 1 ends without an
    // answer. Blanks around the number are accepted.
    const Case cases[] = {
        {"spot 1", "1", "Spots", "1", true, {-3, 0.5f, 5}},
        {"spot 0", "1", "Spots", " 0 ", true, {1, 0, 2}},
        {"unknown role", "9", "Spots", "1", true, {1, 0, 2}},
        {"unknown backdrop", "1", "Nowhere", "1", true, {1, 0, 2}},
        {"spot not a number", "1", "Spots", "one", false, {1, 0, 2}},
        {"spot beyond the children", "1", "Spots", "2", false, {1, 0, 2}},
        {"negative spot", "1", "Spots", "-1", false, {1, 0, 2}},
    };
    for (const auto& c : cases) {
        const std::size_t before = Count("SetRolePos");
        manager_->SetRolePos(c.id, c.scene, c.pos, Key("SetRolePos"));
        // No frame runs between the call and this check, so an answer has to be given within the
        // call itself.
        EXPECT_EQ(Count("SetRolePos"), before + (c.answered ? 1 : 0)) << c.what;
        const engine::Vector3 p = role_->transform()->localPosition();
        EXPECT_NEAR(p.x, c.position.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.position.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.position.z, 1e-5f) << c.what;
    }
    // Failures never show up as "False" here: a bad spot leaves only an error in the log.
    EXPECT_EQ(Answers("SetRolePos", false), 0u);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "SetRolePos"));
}

TEST_F(ScenesTest, TheCaptureViewOpensOnceAndClosesOnce) {
    // Closing with nothing open, and switching without a view.
    manager_->ToggleAni(false, false, "1", Key("CaptureExpression"));
    manager_->SwitchCamera("1", true, Key("SwitchCamera"));
    // Closing with no view open gives no answer at all, unlike the camera switch, which answers
    // "False" and logs a message.
    EXPECT_EQ(Count("CaptureExpression"), 0u);
    EXPECT_EQ(Answers("SwitchCamera", false), 1u);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "请先开启摄像头！"));

    manager_->ToggleAni(true, true, "1", Key("CaptureExpression"));
    EXPECT_TRUE(manager_->viewQueued());
    manager_->ToggleAni(true, true, "1", Key("CaptureExpression"));  // while queued: nothing
    ASSERT_TRUE(RunUntil([&] { return Count("CaptureExpression") == 1; }));
    // Gives a second view or a second answer time to turn up, had the repeated request been queued
    // as well.
    engine::Player::RunFrames(3);
    EXPECT_EQ(Answers("CaptureExpression", true), 1u);
    ASSERT_TRUE(manager_->captrue);
    // The suffix shows that the view is an instance of the template loaded from the resources, not
    // the object it was written from.
    EXPECT_EQ(manager_->captrue->gameObject()->name(), "Arf(Clone)");
    auto* zk = manager_->captrue->gameObject()->GetComponent<animation::Mobile_ZK>();
    ASSERT_TRUE(zk);
    EXPECT_TRUE(zk->image);  // the template's references survive its file
    EXPECT_TRUE(zk->arf);
    EXPECT_TRUE(ik_->enabled());
    EXPECT_FLOAT_EQ(zk->m_YFactor, 3);
    EXPECT_FLOAT_EQ(zk->m_ZFactor, 2);
    // Two requests were made by now, and there must still be just one view.
    EXPECT_EQ(engine::GameObject::FindObjectsOfType<animation::Mobile_ZK>().size(), 1u);

    manager_->ToggleAni(true, true, "1", Key("CaptureExpression"));  // while open: nothing
    engine::Player::Frame();
    EXPECT_EQ(Count("CaptureExpression"), 1u);

    manager_->SwitchCamera("1", false, Key("SwitchCamera"));
    EXPECT_EQ(Answers("SwitchCamera", true), 1u);

    manager_->ToggleAni(false, false, "1", Key("CaptureExpression"));
    EXPECT_EQ(Answers("CaptureExpression", true), 2u);
    // The reference is cleared and the answer given within the call, but the object itself is gone
    // only after the next frame, so the search for leftovers waits for one.
    EXPECT_FALSE(manager_->captrue);
    engine::Player::Frame();
    EXPECT_TRUE(engine::GameObject::FindObjectsOfType<animation::Mobile_ZK>().empty());
    // This flag is static and outlives the view, so closing has to lower it explicitly.
    EXPECT_FALSE(animation::Mobile_ZK::aniOn);
}

TEST_F(ScenesTest, AViewForARoleWithoutNeckOrControllerIsRefused) {
    MakeRole("2");  // no bone table entry, no IK controller
    manager_->ToggleAni(true, false, "2", Key("CaptureExpression"));
    engine::Player::RunFrames(3);
    // The refused request must not stay marked as queued, because a request made while one is
    // queued is ignored. The caller gets no answer, only the error in the log.
    EXPECT_FALSE(manager_->viewQueued());
    EXPECT_FALSE(manager_->captrue);
    EXPECT_EQ(Count("CaptureExpression"), 0u);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "CaptureExpression"));
}

TEST_F(ScenesTest, WithoutTheViewTemplateNothingOpens) {
    // Replaces the folder set up by the fixture with one where no template was written. TearDown
    // resets the root, so other tests are not affected.
    engine::Resources::setRoot((tempDir_ / "empty").string());
    manager_->ToggleAni(true, false, "1", Key("CaptureExpression"));
    engine::Player::RunFrames(3);
    EXPECT_FALSE(manager_->captrue);
    EXPECT_EQ(Count("CaptureExpression"), 0u);
    // The log entry has to name the template, as no answer tells the caller why the view did not
    // open.
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Arf"));
}

}  // namespace
}  // namespace stage_test
