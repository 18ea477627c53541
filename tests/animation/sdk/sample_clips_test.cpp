// The sample package's compact clip files, put in persistent storage as the
// host does ("<animPath>.txt"), decode and play on the sample female role:
// the wave raises the right hand above the head, the walk moves the role
// forward, the jump ends back on the ground. The role is rendered at three
// times of the wave and halfway through a crossfade from the idle, to PNGs
// for a person to look at (<build>/animation-renders/, not committed).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/sdk/zk_animator.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animation_clip.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/core/application.h"
#include "engine/core/base64.h"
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
using namespace ZK::Animation;
namespace fs = std::filesystem;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;

class SampleClipsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // As the host does on a phone: the clip files go into persistent storage.
        fs::copy(kPackage + "/Samples/ZKClips", Application::persistentDataPath(), fs::copy_options::recursive);
        RegisterGraphicsAssetTypes();
        RegisterAnimationAssetTypes();
    }
    void TearDown() override {
        for (auto& [key, b] : bundles_) b->Unload(true);
        bundles_.clear();
        Graphics::Reset();
        PlayerFixture::TearDown();
    }

    // The clip of an animation path, read the way the command layer reads it.
    std::shared_ptr<ZKBodyAnimationClip> Clip(const std::string& animPath) {
        auto text = File::ReadAllText(Application::persistentDataPath() + "/" + animPath + ".txt");
        if (!text) return nullptr;
        auto bytes = Base64::Decode(*text);
        if (!bytes) return nullptr;
        return ZKAnimationClipLoader::LoadZKBodyCompressClip(&*bytes);
    }

    GameObject* SpawnFemale() {
        std::string why;
        for (const char* key : {"model/femalerole.prefab.data", "animation/femalerole.anim.data"}) {
            auto b = AssetBundle::LoadFromFile(kPackage + "/BundleAssets/" + key, &why);
            if (!b) return nullptr;
            bundles_[key] = std::move(b);
        }
        auto* templ = dynamic_cast<GameObject*>(bundles_["model/femalerole.prefab.data"]->mainAsset());
        GameObject* role = templ ? Instantiate(templ) : nullptr;
        // The engine animator would win over the compact clips on shared bones; the compact layer switches it off.
        if (role)
            for (auto* b : role->GetComponents<Behaviour>())
                if (b->typeName() == "Animator") b->setEnabled(false);
        return role;
    }

    std::map<std::string, std::unique_ptr<AssetBundle>> bundles_;
};

TEST_F(SampleClipsTest, EveryFileDecodesWithItsLength) {
    struct Case {
        const char* animPath;
        float duration;
        const char* bone;  // one bone it moves
    };
    const Case cases[] = {
        {"idle", 3.f, "Bip001 Spine1"},  {"Male/idle", 3.f, "Bip001 Head"}, {"3", 61.f / 30, "Bip001 R UpperArm"},
        {"4", 37.f / 30, "Bip001 Head"}, {"walk", 1.f, "%ROOT"},          {"jump", 46.f / 30, "%ROOT"},
    };
    for (const Case& c : cases) {
        auto clip = Clip(c.animPath);
        ASSERT_TRUE(clip) << c.animPath;
        EXPECT_FLOAT_EQ(clip->Duration(), c.duration) << c.animPath;
        EXPECT_TRUE((*clip)[c.bone]) << c.animPath;
    }
}

// The idle was sampled from the template's engine clip at 30 fps: at a frame
// time the compact clip gives the pose the engine clip gives.
TEST_F(SampleClipsTest, TheSampledIdleMatchesItsEngineClip) {
    GameObject* role = SpawnFemale();
    ASSERT_TRUE(role);
    auto* engineClip = bundles_["animation/femalerole.anim.data"]->LoadAsset<AnimationClip>("Female_stand");
    ASSERT_TRUE(engineClip);
    auto idle = Clip("idle");
    ASSERT_TRUE(idle);
    for (float t : {0.f, 0.4f, 1.f, 2.3f}) {
        engineClip->SampleAnimation(role, t);
        idle->ForEach([&](const std::string& bone, const std::vector<ZKBodyAnimationClip::AnimData>& entries) {
            Transform* b = nullptr;
            for (Transform* x : role->GetComponentsInChildren<Transform>(true))
                if (x->gameObject()->name() == bone) b = x;
            ASSERT_TRUE(b) << bone;
            for (const auto& e : entries) {
                if (e.animType != ZKBodyAnimationClip::AnimType::Rotation) continue;
                Quaternion q;
                ASSERT_TRUE(ZKAnimationClipExtends::TrySampleQuaternion(&e.curves, t, q));
                EXPECT_LT(Quaternion::Angle(q.normalized(), b->localRotation()), 0.05f) << bone << " at " << t;
            }
        });
    }
}

TEST_F(SampleClipsTest, ClipsMoveTheRoleAsDescribed) {
    GameObject* role = SpawnFemale();
    ASSERT_TRUE(role);
    auto* animator = role->AddComponent<ZKAnimator>();
    auto idle = Clip("idle");
    idle->setLoop(true);
    auto walk = Clip("walk");
    walk->setLoop(true);
    for (auto [name, clip] : {std::pair{"idle", idle}, {"wave", Clip("3")}, {"walk", walk}, {"jump", Clip("jump")}}) {
        animator->AddState(name, animator->CreateState(clip, 1), false);
        animator->AnyState()->AddTrigger(name, name, 0);
    }
    Transform* hand = nullptr;
    auto find = [&](const char* name) {
        for (Transform* t : role->GetComponentsInChildren<Transform>(true))
            if (t->gameObject()->name() == name) return t;
        return static_cast<Transform*>(nullptr);
    };
    hand = find("Bip001 R Hand");
    Transform* head = find("Bip001 Head");
    ASSERT_TRUE(hand && head);
    animator->SetTrigger("wave");
    engine::Player::RunFrames(30);
    EXPECT_GT(hand->position().y, head->position().y) << "the wave raises the right hand above the head";
    EXPECT_GT(hand->position().x, 0.f) << "on the role's right (+x while it faces +z)";

    animator->SetTrigger("walk");
    const Vector3 start = role->transform()->position();
    engine::Player::RunFrames(60);
    const Vector3 walked = role->transform()->position() - start;
    // 31 frames a cycle (frames 0..29, then the end pose once), 0.8 m over
    // frames 0..30: one whole cycle and 29 frames of the next.
    EXPECT_NEAR(walked.z, 0.8f * 29 / 30 + 0.8f * 28 / 30, 1e-3f) << "forward, in the role's own axes";
    EXPECT_NEAR(walked.x, 0, 1e-4f);

    animator->SetTrigger("jump");
    const float ground = role->transform()->position().y;
    float highest = ground;
    for (int i = 0; i < 50; ++i) {
        engine::Player::Frame();
        highest = std::max(highest, role->transform()->position().y);
    }
    EXPECT_GT(highest, ground + 0.3f);
    EXPECT_NEAR(role->transform()->position().y, ground, 1e-4f) << "the jump ends on the ground";
}

TEST_F(SampleClipsTest, TheWaveRendersToPictures) {
    if (!Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    const fs::path folder = STAGE_RENDER_DIR;
    fs::create_directories(folder);
    GameObject* role = SpawnFemale();
    ASSERT_TRUE(role);
    RolePhoto photo(Color(0.55f, 0.6f, 0.68f, 1));
    const auto snapshot = [&](const std::string& file) { ASSERT_TRUE(photo.Take((folder / file).string())); };

    auto* animator = role->AddComponent<ZKAnimator>();
    auto idle = Clip("idle");
    idle->setLoop(true);
    animator->AddState("idle", animator->CreateState(idle, 1), true);
    animator->AddState("wave", animator->CreateState(Clip("3"), 1), false);
    animator->AnyState()->AddTrigger("wave", "wave", 0.5f);
    engine::Player::RunFrames(20);
    animator->SetTrigger("wave");
    // Halfway through the 0.5 s crossfade from the idle: 0.25 s into the wave.
    engine::Player::RunFrames(9);  // the first frame samples time 0
    snapshot("wave_crossfade_half.png");
    for (auto [frames, name] : {std::pair{6, "wave_0.5s.png"}, {15, "wave_1.0s.png"}, {15, "wave_1.5s.png"}}) {
        engine::Player::RunFrames(frames);
        snapshot(name);
        if (HasFatalFailure()) return;
    }
    for (const char* name : {"wave_crossfade_half.png", "wave_0.5s.png", "wave_1.0s.png", "wave_1.5s.png"})
        EXPECT_GT(fs::file_size(folder / name), 1000u) << name;
}

}  // namespace
}  // namespace stage_test
