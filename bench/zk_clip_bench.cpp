// The compact-clip animation step: 50 sample roles, each with a ZKAnimator
// playing a 10 s body clip on every bone of its skeleton and a face clip on
// all 64 head blendshapes, one frame of the player loop (half the roles, or
// none, in the middle of a crossfade); and the decoding of one such body clip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/sdk/zk_animator.h"
#include "engine/anim/animation_assets.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/renderer.h"
#include "tools/clip-writer/compact_clip_writer.h"

namespace {

using namespace engine;
using namespace ZK::Animation;

constexpr int kRoles = 50;
constexpr int kFrames = 300;  // 10 s at 30 fps

struct Scene {
    std::unique_ptr<AssetBundle> bundle;
    std::vector<std::uint8_t> bodyBlob;
    std::shared_ptr<ZKBodyAnimationClip> body, other;
    std::shared_ptr<ZKFaceAnimationClip> face;
    std::vector<ZKAnimator*> animators;
};

void CollectBones(Transform* t, std::vector<std::string>& names) {
    names.push_back(t->gameObject()->name());
    for (Transform* c : t->children()) CollectBones(c, names);
}

// Every bone turning on its own sine, the hips moving too.
std::vector<std::uint8_t> BodyBlob(const std::vector<std::string>& bones, float phase) {
    compact_clip::BodyDescription d;
    d.frameRate = 30;
    d.frameCount = kFrames;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        compact_clip::BoneTrack t{bones[b], b == 0 ? compact_clip::BoneKind::PositionAndRotation
                                                  : compact_clip::BoneKind::Rotation, {}, {}};
        for (int f = 0; f < kFrames; ++f) {
            const float s = std::sin(0.2f * f + 0.3f * b + phase);
            if (b == 0) t.positions.push_back({0, 0.95f + 0.02f * s, 0});
            t.rotations.push_back(Quaternion::Euler(4 * s, 3 * s, 2 * s));
        }
        d.bones.push_back(std::move(t));
    }
    return compact_clip::WriteBody(d).value();
}

std::shared_ptr<ZKFaceAnimationClip> FaceClip() {
    compact_clip::FaceDescription d;
    d.frameCount = kFrames;
    for (int c = 0; c < 64; ++c) {
        std::vector<compact_clip::FaceKey> keys;
        for (int f = 0; f <= kFrames; f += 3)
            keys.push_back({static_cast<std::int16_t>(f),
                            static_cast<std::uint16_t>(50 + 50 * std::sin(0.1f * f + c))});
        d.curves.push_back(std::move(keys));
    }
    const auto blob = compact_clip::WriteFace(d).value();
    return ZKAnimationClipLoader::LoadZKFaceCompressClip(&blob);
}

Scene& Build() {
    static Scene scene;
    if (!scene.animators.empty()) return scene;
    PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    RegisterAnimationAssetTypes();
    RegisterGraphicsAssetTypes();
    scene.bundle = AssetBundle::LoadFromFile(std::string(STAGE_SAMPLE_PACKAGE) + "/BundleAssets/model/femalerole.prefab.data");
    auto* templ = scene.bundle ? dynamic_cast<GameObject*>(scene.bundle->mainAsset()) : nullptr;
    if (!templ) return scene;
    std::vector<std::string> bones;
    CollectBones(templ->transform()->Find("Bip001"), bones);
    scene.bodyBlob = BodyBlob(bones, 0);
    scene.body = ZKAnimationClipLoader::LoadZKBodyCompressClip(&scene.bodyBlob);
    scene.body->setLoop(true);
    const auto otherBlob = BodyBlob(bones, 1.5f);
    scene.other = ZKAnimationClipLoader::LoadZKBodyCompressClip(&otherBlob);
    scene.other->setLoop(true);
    scene.face = FaceClip();
    scene.face->setLoop(true);
    for (int i = 0; i < kRoles; ++i) {
        GameObject* role = Instantiate(templ);
        role->transform()->setPosition({0.8f * (i % 10), 0, 0.8f * (i / 10)});
        for (auto* b : role->GetComponents<Behaviour>())
            if (b->typeName() == "Animator") b->setEnabled(false);
        auto* animator = role->AddComponent<ZKAnimator>();
        animator->AddState("a", animator->CreateState(ZKAnimationClipGroup::Create({scene.body, scene.face}), 1), true);
        animator->AddState("b", animator->CreateState(ZKAnimationClipGroup::Create({scene.other, scene.face}), 1), false);
        animator->AnyState()->AddTrigger("b", "b", 0.5f);
        animator->AnyState()->AddTrigger("a", "a", 0.5f);
        scene.animators.push_back(animator);
    }
    engine::Player::RunFrames(3);
    return scene;
}

// Arg 0: every role plays one clip; arg 1: half of them are crossfading.
void BM_ZKAnimatorsFrame(benchmark::State& state) {
    Scene& scene = Build();
    if (scene.animators.empty()) {
        state.SkipWithError("the sample package is not built");
        return;
    }
    const bool fade = state.range(0) != 0;
    int frame = 0;
    bool toB = true;
    for (auto _ : state) {
        // Every 10 frames half the roles start a 0.5 s fade, so they are always in one.
        if (fade && frame % 10 == 0) {
            state.PauseTiming();
            for (int i = 0; i < kRoles; i += 2) scene.animators[i]->SetTrigger(toB ? "b" : "a");
            toB = !toB;
            state.ResumeTiming();
        }
        engine::Player::Frame();
        ++frame;
    }
    state.counters["bones"] = static_cast<double>(scene.body->BoneCount());
}
BENCHMARK(BM_ZKAnimatorsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DecodeBodyClip(benchmark::State& state) {
    Scene& scene = Build();
    if (scene.bodyBlob.empty()) {
        state.SkipWithError("the sample package is not built");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ZKAnimationClipLoader::UnCompressBodyData(scene.bodyBlob));
    state.counters["bytes"] = static_cast<double>(scene.bodyBlob.size());
}
BENCHMARK(BM_DecodeBodyClip)->Unit(benchmark::kMicrosecond);

}  // namespace
