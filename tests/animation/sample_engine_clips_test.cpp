// The sample package's engine clips ("Animations/Unity/<name>.anim") on the
// sample female role, played through the engine-animator command layer:
// each is a whole number of frames, plays once and moves the bones it is
// made for; mid-wave the right hand is above the shoulder. The wave is
// rendered to <build>/animation-renders/engine_wave.png for a person to
// look at (not committed).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "animation/unity_animator_event.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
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

}  // namespace
}  // namespace stage_test
