// The sample package's engine clips ("Animations/Unity/<name>.anim") on the
// sample female role, played through the engine-animator command layer:
// each is a whole number of frames, plays once and moves the bones it is
// made for; mid-wave the right hand is above the shoulder. The wave is
// rendered to <build>/animation-renders/engine_wave.png for a person to
// look at (not committed). A face recording on the sample role plays back
// through the template's root clip player.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "animation/create_face_animation_tool.h"
#include "animation/unity_animator_event.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"
#include "tests/support/role_photo.h"


namespace stage_test {
namespace {

using namespace engine;
using animation::UnityAtorManager;
using animation::ZKAtorManager;
namespace fs = std::filesystem;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;

class SampleEngineClips : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        RegisterGraphicsAssetTypes();
        RegisterAnimationAssetTypes();
        ZKAtorManager::ResetTables();
        UnityAtorManager::ResetTables();
    }
    void TearDown() override {
        ZKAtorManager::ResetTables();
        UnityAtorManager::ResetTables();
        for (auto& [key, b] : bundles_) b->Unload(true);
        bundles_.clear();
        Graphics::Reset();
        PlayerFixture::TearDown();
    }
    AssetBundle* Bundle(const std::string& key) {
        auto& b = bundles_[key];
        if (!b) b = AssetBundle::LoadFromFile(kPackage + "/BundleAssets/" + key);
        return b.get();
    }
    // The engine clip of a sample bundle, put in the cache under its name
    // as the host route keeps it.
    std::shared_ptr<AnimationClip> Cached(const std::string& name) {
        AssetBundle* b = Bundle("animations/unity/" + name + ".anim.data");
        auto* clip = b ? dynamic_cast<AnimationClip*>(b->mainAsset()) : nullptr;
        if (!clip) return nullptr;
        auto shared = clip->shared_from_this();
        UnityAtorManager::unityAnimationClipMap[name] = shared;
        return shared;
    }
    GameObject* SpawnFemale(const std::string& id) {
        if (!Bundle("model/femalerole.prefab.data") || !Bundle("animation/femalerole.anim.data")) return nullptr;
        auto* templ = dynamic_cast<GameObject*>(bundles_["model/femalerole.prefab.data"]->mainAsset());
        GameObject* role = templ ? Instantiate(templ) : nullptr;
        if (!role) return nullptr;
        ZKAtorManager::AddAnimators(id, role);
        ZKAtorManager::AddUnityAnimators(id, role);
        role->AddComponent<animation::UnityAnimatorEvent>();
        return role;
    }
    static Transform* Find(GameObject* role, const char* name) {
        for (Transform* t : role->GetComponentsInChildren<Transform>(true))
            if (t->gameObject()->name() == name) return t;
        return nullptr;
    }

    std::map<std::string, std::unique_ptr<AssetBundle>> bundles_;
};

TEST_F(SampleEngineClips, EveryClipIsWholeFramesAndMovesItsBones) {
    struct Case {
        const char* name;
        const char* bone;  // a bone it turns
    };
    const Case cases[] = {
        {"wave", "Bip001 R Finger1_01"}, {"hand_ok", "Bip001 R Finger21_01"},
        {"hold_ball", "Bip001 L UpperArm"}, {"10femaleani_toutong", "Bip001 Head"},
        {"5femaleani_dazhaohu", "Bip001 R Forearm"}, {"16femaleani_shengqi", "Bip001 L Forearm"},
    };
    GameObject* role = SpawnFemale("1");
    ASSERT_TRUE(role);
    // The template's rest pose, put back after each clip.
    std::map<Transform*, Quaternion> rest;
    for (Transform* t : role->GetComponentsInChildren<Transform>(true)) rest[t] = t->localRotation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = Cached(c.name);
        ASSERT_TRUE(clip);
        const float frames = clip->length() * 30;
        EXPECT_GT(frames, 0.f);
        EXPECT_NEAR(frames, std::round(frames), 1e-3f) << "a whole number of frames";
        EXPECT_FALSE(clip->isLooping());
        Transform* bone = Find(role, c.bone);
        ASSERT_TRUE(bone);
        clip->SampleAnimation(role, clip->length() / 2);
        EXPECT_GT(Quaternion::Angle(rest.at(bone), bone->localRotation()), 5.f) << c.bone;
        for (auto& [t, q] : rest) t->setLocalRotation(q);
    }
}

TEST_F(SampleEngineClips, MidWaveTheRightHandIsAboveTheShoulder) {
    GameObject* role = SpawnFemale("1");
    ASSERT_TRUE(role);
    ASSERT_TRUE(Cached("wave"));
    Transform* hand = Find(role, "Bip001 R Hand");
    Transform* shoulder = Find(role, "Bip001 R UpperArm");
    ASSERT_TRUE(hand && shoulder);
    EXPECT_LT(hand->position().y, shoulder->position().y);
    UnityAtorManager::AddUnityAnimation("1", "wave", "AnyState", "");
    UnityAtorManager::OnPlayUnityAnimation("1", "", "");
    engine::Player::RunFrames(24);  // 0.8 s: the arm is up
    EXPECT_GT(hand->position().y, shoulder->position().y + 0.2f);
    EXPECT_GT(hand->position().x, shoulder->position().x) << "out on the role's right (+x while it faces +z)";

    if (!Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device for the picture";
    const fs::path folder = STAGE_RENDER_DIR;
    fs::create_directories(folder);
    RolePhoto photo(Color(0.55f, 0.6f, 0.68f, 1));
    ASSERT_TRUE(photo.Take((folder / "engine_wave.png").string()));
    EXPECT_GT(fs::file_size(folder / "engine_wave.png"), 1000u);
}

// The sample role records its head while its engine animator's face state
// runs; played back on the template's root clip player, the recording gives
// back the weights of blendshapes the face state leaves alone.
TEST_F(SampleEngineClips, FaceRecordingPlaysBackOnTheRootPlayer) {
    using animation::CreateFaceAnimationTool;
    CreateFaceAnimationTool::ResetClassState();
    GameObject* role = SpawnFemale("1");
    ASSERT_NE(role, nullptr);
    auto* player = role->GetComponent<Animation>();
    ASSERT_NE(player, nullptr) << "the template's root carries a legacy clip player";
    auto* head = role->transform()->Find("H")->gameObject()->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(head, nullptr);
    animation::ZKFaceManager::skins["1"] = Ref<SkinnedMeshRenderer>(head);
    const int jaw = head->sharedMesh()->GetBlendShapeIndex("jawOpen");
    const int wide = head->sharedMesh()->GetBlendShapeIndex("eyeWideLeft");
    ASSERT_GE(jaw, 0);
    ASSERT_GE(wide, 0);
    auto* tool = GameObject::Create("ZKFaceObj")->AddComponent<CreateFaceAnimationTool>();
    Player::RunFrames(1);

    // 0.2 s of recording: the jaw opens 8 a step, the eye stays at 35.
    head->SetBlendShapeWeight(jaw, 0);
    head->SetBlendShapeWeight(wide, 35);
    CreateFaceAnimationTool::StartRecordAnim("1", "rec", "");
    for (int k = 0; k <= 10; ++k) {
        head->SetBlendShapeWeight(jaw, 8.f * static_cast<float>(k));
        tool->FixedUpdate();
    }
    CreateFaceAnimationTool::StopRecordAnim("");
    tool->FixedUpdate();
    ASSERT_TRUE(player->GetClip("rec"));

    head->SetBlendShapeWeight(jaw, 0);
    head->SetBlendShapeWeight(wide, 0);
    CreateFaceAnimationTool::PlayFaceAnim("1", "rec", "");
    // Three frames of 1/30 s: 0.1 s into the clip, the key of step 5 (the
    // steps after the first, which shares time 0 with the start frame, are
    // keyed at 0.02 s each).
    Player::RunFrames(3);
    EXPECT_NEAR(head->GetBlendShapeWeight(jaw), 8.f * 5, 0.5f);
    EXPECT_NEAR(head->GetBlendShapeWeight(wide), 35, 1e-3);
    CreateFaceAnimationTool::ResetClassState();
    animation::ZKFaceManager::ResetTables();
}

}  // namespace
}  // namespace stage_test
