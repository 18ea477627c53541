// Taps on the sample female role, as the package builds it: the ray from the
// rig camera picks one of its "Collider_*" shapes in "ClickRoleCllider", and
// the first rule matching the name picks the reaction clip, while the
// home-page switch is on and the body layer stands in "Female_stand".

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "content/cache/offline_data.h"
#include "core/app_const.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/core/input.h"
#include "engine/core/layer_mask.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/physics/collider.h"
#include "records/role_setting.h"
#include "stage/camera/touch_control.h"
#include "tests/stage/camera/rig_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;
using stage::CameraManager;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;
const std::string kRoleBundle = "model/femalerole.prefab.data";
constexpr const char* kHead = "Animations/Unity/10femaleani_toutong";
constexpr const char* kBody = "Animations/Unity/5femaleani_dazhaohu";
constexpr const char* kLimb = "Animations/Unity/16femaleani_shengqi";

engine::Transform* FindBelow(engine::Transform* t, const std::string& name) {
    if (t->gameObject()->name() == name) return t;
    for (engine::Transform* c : t->children())
        if (engine::Transform* hit = FindBelow(c, name)) return hit;
    return nullptr;
}

class SampleRoleTaps : public RigFixture {
public:
    void Configure(engine::PlayerSettings& s) override {
        s.clock = std::make_shared<engine::SteppedClock>(1.0 / 60.0);
        s.screenWidth = 720;
        s.screenHeight = 1280;
    }
    void SetUp() override {
        RigFixture::SetUp();
        engine::InputDriver::Reset();
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterAnimationAssetTypes();
        stage::RegisterOfflineDataTypes();  // the pick shapes' readers
        // The stage names the pick layer at start.
        engine::LayerMask::SetLayerName(avatar::RoleSetting::ClickRoleLayer, avatar::RoleSetting::ClickRoleLayerName);
        UnityAtorManager::ResetTables();
        animation::ZKAtorManager::UnityAnimators.clear();
        std::string why;
        auto manifestBundle = engine::AssetBundle::LoadFromFile(kPackage + "/BundleAssets/BundleAssets", &why);
        ASSERT_TRUE(manifestBundle) << why;
        auto* manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
        ASSERT_TRUE(manifest);
        std::vector<std::string> keys = manifest->GetAllDependencies(kRoleBundle);
        keys.push_back(kRoleBundle);
        manifestBundle->Unload(true);
        for (const std::string& key : keys) {
            auto b = engine::AssetBundle::LoadFromFile(kPackage + "/BundleAssets/" + key, &why);
            ASSERT_TRUE(b) << key << ": " << why;
            bundles_.push_back(std::move(b));
        }
        auto* templ = dynamic_cast<engine::GameObject*>(bundles_.back()->mainAsset());
        ASSERT_TRUE(templ);
        // Registered as role creation registers it: role "1", the current one,
        // standing at the origin facing the rig.
        role_ = engine::Instantiate(templ);
        role_->transform()->setEulerAngles({0, 180, 0});
        avatar::RoleManager::Roles()["1"] = role_;
        animation::ZKAtorManager::AddUnityAnimators("1", role_);
        animator_ = role_->GetComponent<engine::Animator>();
        ASSERT_TRUE(animator_);
        ASSERT_EQ(animation::ZKAtorManager::UnityAnimators["1"].get(), animator_);
        standing_ = animator_->runtimeAnimatorController();
        stage::AppConst::currentRoleID = "1";
        engine::Player::RunFrames(2);
        ASSERT_TRUE(Standing());
    }
    void TearDown() override {
        engine::InputDriver::Reset();
        engine::LayerMask::Reset();
        UnityAtorManager::ResetTables();
        animation::ZKAtorManager::UnityAnimators.clear();
        if (role_) engine::DestroyImmediate(role_);
        for (auto& b : bundles_) b->Unload(true);
        bundles_.clear();
        RigFixture::TearDown();
    }

    bool Standing() const {
        return animator_->GetCurrentAnimatorStateInfo(avatar::RoleSetting::BodyAnimatorLayer).IsName("Female_stand");
    }

    // Back to standing on the plain controller, with the three reactions
    // cached as distinct clips, so a tap plays one in its own frame.
    void Stand() {
        UnityAtorManager::ResetTables();
        animator_->setRuntimeAnimatorController(standing_);
        for (const char* path : {kHead, kBody, kLimb}) {
            auto clip = std::make_shared<engine::AnimationClip>(path);
            clip->SetCurve<engine::Transform>("", "localPosition.y", engine::AnimationCurve::Constant(0, 1, 0));
            reactions_[path] = clip;
            UnityAtorManager::unityAnimationClipMap[path] = clip;
        }
        animator_->Play("Female_stand", avatar::RoleSetting::BodyAnimatorLayer, 0);
        engine::Player::RunFrames(1);
    }

    engine::Vector2 OnScreen(engine::Vector3 world) const {
        const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // The screen point of a pick shape's centre.
    engine::Vector2 ShapeCentre(const std::string& name) const {
        engine::Transform* t = FindBelow(role_->transform(), name);
        EXPECT_TRUE(t) << name;
        if (!t) return {};
        auto* c = t->gameObject()->GetComponent<engine::Collider>();
        return OnScreen(t->TransformPoint(c ? c->center : engine::Vector3{}));
    }
    // Half-way between a bone and the next one down its limb.
    engine::Vector2 Between(const std::string& from, const std::string& to) const {
        engine::Transform* a = FindBelow(role_->transform(), from);
        engine::Transform* b = FindBelow(role_->transform(), to);
        EXPECT_TRUE(a && b) << from << " " << to;
        if (!a || !b) return {};
        return OnScreen((a->position() + b->position()) * 0.5f);
    }

    // One finger down for a frame and lifted; the clip of the reaction the
    // tap started (empty for none).
    std::string Tap(engine::Vector2 at) {
        const std::size_t before = Log().size();
        engine::InputDriver::SetFingers({{0, at}});
        engine::Player::RunFrames(1);
        engine::InputDriver::SetFingers({});
        engine::Player::RunFrames(1);
        const auto log = Log();
        picked_.clear();
        for (std::size_t i = before; i < log.size(); ++i)
            if (log[i].message.rfind("Collider_", 0) == 0) picked_ = log[i].message;
        auto it = UnityAtorManager::unityAnimatorOverrideControllerMap.find("1");
        if (it == UnityAtorManager::unityAnimatorOverrideControllerMap.end()) return {};
        const auto played = (*it->second)[avatar::RoleSetting::DefaultBodyCondition];
        for (const auto& [path, clip] : reactions_)
            if (played == clip) return path;
        return "another clip";
    }

    // A pick shape of the test's own beside the head, in the role's layer.
    void AddShape(const std::string& name, engine::Vector3 local, int layer) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetParent(FindBelow(role_->transform(), "Bip001 Head"), false);
        go->transform()->setLocalPosition(local);
        go->setLayer(layer);
        go->AddComponent<engine::SphereCollider>()->radius = 0.08f;
    }

    std::vector<std::unique_ptr<engine::AssetBundle>> bundles_;
    engine::GameObject* role_ = nullptr;
    engine::Animator* animator_ = nullptr;
    std::shared_ptr<engine::RuntimeAnimatorController> standing_;
    std::map<std::string, std::shared_ptr<engine::AnimationClip>> reactions_;
    std::string picked_;
};

TEST_F(SampleRoleTaps, EachShapePlaysTheReactionOfTheFirstRuleItsNameMatches) {
    CameraManager::isInHomePage = true;
    const int pickLayer = avatar::RoleSetting::ClickRoleLayer;
    // Off the body, where only these shapes are: a name with both "Head" and
    // "Body", another name, and a head shape outside the pick layer in front
    // of the head (the ray passes through it).
    AddShape("Collider_HeadBody", {0.45f, 0, 0}, pickLayer);
    AddShape("Collider_Tail", {-0.45f, 0, 0}, pickLayer);
    AddShape("Collider_Arm_Shield", {0, 0, 0.3f}, 0);
    engine::Player::RunFrames(1);
    struct Case {
        const char* what;
        std::function<engine::Vector2()> at;
        const char* picked;
        std::string clip;
    } cases[] = {
        {"head", [&] { return ShapeCentre("Collider_Head"); }, "Collider_Head", kHead},
        {"body", [&] { return ShapeCentre("Collider_Body"); }, "Collider_Body", kBody},
        {"left upper arm", [&] { return Between("Bip001 L UpperArm", "Bip001 L Forearm"); }, "Collider_Arm_L", kLimb},
        {"right upper arm", [&] { return Between("Bip001 R UpperArm", "Bip001 R Forearm"); }, "Collider_Arm_R", kLimb},
        {"left thigh", [&] { return Between("Bip001 L Thigh", "Bip001 L Calf"); }, "Collider_Leg_L", kLimb},
        {"right thigh", [&] { return Between("Bip001 R Thigh", "Bip001 R Calf"); }, "Collider_Leg_R", kLimb},
        {"Head and Body: the first rule wins", [&] { return ShapeCentre("Collider_HeadBody"); }, "Collider_HeadBody",
         kHead},
        {"another name: logged, nothing played", [&] { return ShapeCentre("Collider_Tail"); }, "Collider_Tail", ""},
        {"a miss", [] { return engine::Vector2{20, 20}; }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stand();
        EXPECT_EQ(Tap(c.at()), c.clip);
        EXPECT_EQ(picked_, c.picked);
    }
}

TEST_F(SampleRoleTaps, NothingReactsOffTheHomePageOffStandOrWithoutAnAnimator) {
    struct Case {
        const char* what;
        std::function<void(SampleRoleTaps&)> arrange;
    } cases[] = {
        {"home page off", [](SampleRoleTaps&) { CameraManager::isInHomePage = false; }},
        {"body layer in another state",
         [](SampleRoleTaps& f) {
             f.animator_->Play(avatar::RoleSetting::DefaultBodyCondition, avatar::RoleSetting::BodyAnimatorLayer, 0);
             engine::Player::RunFrames(1);
             ASSERT_FALSE(f.Standing());
         }},
        {"no engine animator for the current role",
         [](SampleRoleTaps&) { animation::ZKAtorManager::UnityAnimators.erase("1"); }},
        {"the current role is another one", [](SampleRoleTaps&) { stage::AppConst::currentRoleID = "2"; }},
        {"no main camera",
         [](SampleRoleTaps& f) { f.rigObject->GetComponent<engine::Camera>()->setMainCamera(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraManager::isInHomePage = true;
        stage::AppConst::currentRoleID = "1";
        animation::ZKAtorManager::UnityAnimators["1"] = animator_;
        rigObject->GetComponent<engine::Camera>()->setMainCamera(true);
        Stand();
        const engine::Vector2 head = ShapeCentre("Collider_Head");
        c.arrange(*this);
        EXPECT_EQ(Tap(head), "");
        EXPECT_EQ(picked_, "");
    }
    // And with everything in place again, the same tap reacts.
    CameraManager::isInHomePage = true;
    stage::AppConst::currentRoleID = "1";
    animation::ZKAtorManager::UnityAnimators["1"] = animator_;
    rigObject->GetComponent<engine::Camera>()->setMainCamera(true);
    Stand();
    EXPECT_EQ(Tap(ShapeCentre("Collider_Head")), kHead);
}

TEST_F(SampleRoleTaps, OnlyTheFirstFrameOfALoneFingerTaps) {
    CameraManager::isInHomePage = true;
    const engine::Vector2 head = ShapeCentre("Collider_Head");
    // A finger already down that slides onto the head does not tap.
    engine::InputDriver::SetFingers({{0, {20, 20}}});
    Stand();
    EXPECT_EQ(Tap(head), "");
    // Two fingers landing together do not tap either.
    engine::InputDriver::SetFingers({});
    engine::Player::RunFrames(1);
    Stand();
    engine::InputDriver::SetFingers({{0, head}, {1, {20, 20}}});
    engine::Player::RunFrames(1);
    engine::InputDriver::SetFingers({});
    engine::Player::RunFrames(1);
    EXPECT_EQ(UnityAtorManager::unityAnimatorOverrideControllerMap.count("1"), 0u);
}

}  // namespace
}  // namespace stage_test
