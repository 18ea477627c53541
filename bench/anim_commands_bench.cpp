// The animation command layers on the sample "FemaleRole": the add of a
// 10 s, 60-bone Base64 body clip from persistent storage (read, Base64
// decode, clip decode, state and trigger), and one player frame of 20 roles
// each running both animators (a compact state on 60 bones, the engine
// animator playing an engine clip through its placeholders).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/unity_animator_event.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/io/storage.h"
#include "tools/clip-writer/compact_clip_writer.h"

namespace {

using namespace engine;
using animation::UnityAtorManager;
using animation::ZKAtorManager;

// Counts the playing roles only; Build makes one more, role 0, for the add benchmark.
constexpr int kRoles = 20;
constexpr int kBones = 60;
constexpr int kFrames = 300;  // 10 s at 30 fps

struct Scene {
    // Kept open as long as the scene, because the template and the wave clip come out of them.
    std::vector<std::unique_ptr<AssetBundle>> bundles;
    std::size_t fileBytes = 0;
    bool ready = false;
};

// Lists a parent before its children, depth first. The start transform must not be null.
void CollectBones(Transform* t, std::vector<std::string>& names) {
    names.push_back(t->gameObject()->name());
    for (Transform* c : t->children()) CollectBones(c, names);
}

std::vector<std::uint8_t> BodyBlob(const std::vector<std::string>& bones) {
    compact_clip::BodyDescription d;
    d.frameCount = kFrames;
    // Takes at most the first 60 names in CollectBones order; a smaller skeleton simply gives
    // fewer tracks.
    for (std::size_t b = 0; b < bones.size() && b < kBones; ++b) {
        compact_clip::BoneTrack t{bones[b], compact_clip::BoneKind::Rotation, {}, {}};
        for (int f = 0; f < kFrames; ++f) {
            // The phase shift of 0.3 per bone gives each track its own motion. The sine stays
            // within -1 to 1, so the angles stay within 4, 3 and 2 degrees.
            const float s = std::sin(0.2f * f + 0.3f * b);
            t.rotations.push_back(Quaternion::Euler(4 * s, 3 * s, 2 * s));
        }
        d.bones.push_back(std::move(t));
    }
    return compact_clip::WriteBody(d).value();
}

// Both benchmarks share this scene, and a finished one is returned at once. The ready flag is set
// last, so an early return for a missing bundle or asset leaves it false and the benchmarks skip
// with an error.
Scene& Build() {
    static Scene scene;
    if (scene.ready) return scene;
    PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench-anim-commands";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    RegisterAnimationAssetTypes();
    RegisterGraphicsAssetTypes();
    animation::UnityAnimatorEvent::RegisterEventMethods();
    const std::string root = std::string(STAGE_SAMPLE_PACKAGE) + "/BundleAssets/";
    // The order of the keys fixes the indexes used below: 0 is the role template and 2 the wave
    // clip.
    for (const char* key : {"model/femalerole.prefab.data", "animation/femalerole.anim.data",
                            "animations/unity/wave.anim.data"}) {
        auto b = AssetBundle::LoadFromFile(root + key);
        if (!b) return scene;
        scene.bundles.push_back(std::move(b));
    }
    auto* templ = dynamic_cast<GameObject*>(scene.bundles[0]->mainAsset());
    auto* wave = dynamic_cast<AnimationClip*>(scene.bundles[2]->mainAsset());
    // The casts give null when a main asset is missing or of another type, so one test covers both
    // cases.
    if (!templ || !wave) return scene;
    UnityAtorManager::unityAnimationClipMap["wave"] = wave->shared_from_this();

    std::vector<std::string> bones;
    CollectBones(templ->transform()->Find("Bip001"), bones);
    const auto blob = BodyBlob(bones);
    // The text form goes to the file that AddBodyAnimation loads by name; the blob itself is used
    // again below for the looping clip.
    const std::string text = compact_clip::BodyFileText(blob);
    scene.fileBytes = text.size();
    Directory::CreateDirectory(Application::persistentDataPath());
    File::WriteAllText(Application::persistentDataPath() + "/bench_body.txt", text);
    // Decoded once and shared by the 20 playing roles, in place of the clip that each of them adds
    // from the file.
    auto looping = ZK::Animation::ZKAnimationClipLoader::LoadZKBodyCompressClip(&blob);
    looping->setLoop(true);

    // The limit is inclusive: ids 0 to 20 make 21 roles.
    for (int i = 0; i <= kRoles; ++i) {
        const std::string id = std::to_string(i);
        GameObject* role = Instantiate(templ);
        // Rows of ten, 0.8 apart: role 13 stands at x 2.4, z 0.8. The integer division i / 10
        // gives the row.
        role->transform()->setPosition({0.8f * (i % 10), 0, 0.8f * (i / 10)});
        ZKAtorManager::AddAnimators(id, role);
        ZKAtorManager::AddUnityAnimators(id, role);
        role->AddComponent<animation::UnityAnimatorEvent>();
        if (i == 0) {
            role->SetActive(false);  // role 0 only takes the adds
            continue;
        }
        // The order matters: the add creates the entry, the replacement swaps the looping clip in
        // under the key "bench_body#" plus the role id, and only then is it played.
        ZKAtorManager::AddBodyAnimation(id, "bench_body", "AnyState", "");
        ZKAtorManager::ReplaceClip(ZKAtorManager::Animators.at(id).get(), "bench_body#" + id, looping);
        ZKAtorManager::OnPlayZKBodyAnimation(id, "bench_body", "");
        UnityAtorManager::AddUnityAnimation(id, "wave", "AnyState", "");
        UnityAtorManager::OnPlayUnityAnimation(id, "false", "");
    }
    // Lets the newly started animations run three frames before anything is timed.
    engine::Player::RunFrames(3);
    scene.ready = true;
    return scene;
}

void BM_AddBase64BodyClip(benchmark::State& state) {
    Scene& scene = Build();
    if (!scene.ready) {
        // SkipWithError does not leave the function, so the return is needed to keep the loop from
        // running on an unfinished scene.
        state.SkipWithError("the sample package is not built");
        return;
    }
    for (auto _ : state) {
        ZKAtorManager::AddBodyAnimation("0", "bench_body", "AnyState", "");
        // Only the add is measured; the call below is cleanup between two adds of the same clip to
        // role 0.
        state.PauseTiming();
        ZKAtorManager::OnPlayUnityAni("0", "");  // gives the add's report subscription back
        state.ResumeTiming();
    }
    // Size of the text file, not of the smaller binary blob inside it.
    state.counters["file_bytes"] = static_cast<double>(scene.fileBytes);
}
BENCHMARK(BM_AddBase64BodyClip)->Unit(benchmark::kMillisecond);

void BM_BothAnimatorsFrame(benchmark::State& state) {
    if (!Build().ready) {
        state.SkipWithError("the sample package is not built");
        return;
    }
    // A whole player frame is timed, not just the animators; role 0 is inactive and plays nothing.
    for (auto _ : state) engine::Player::Frame();
    state.counters["roles"] = kRoles;
}
BENCHMARK(BM_BothAnimatorsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
