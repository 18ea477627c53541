// The face keyframe recorder: ten minutes of recording at 50 Hz (30,000
// fixed steps of 64 weights) from a 64-blendshape head whose weights change
// every step, against a bare copy of the same weights into one flat array.
// Reports the time of a step, the memory the record and curves hold at the
// end, the finishing step (the clip) and the record's serialisation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/create_face_animation_tool.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"

namespace {

using animation::CreateFaceAnimationTool;
using Tool = CreateFaceAnimationTool;
using namespace engine;

constexpr int kShapes = 64;
constexpr int kSteps = 10 * 60 * 50;  // ten minutes at 50 Hz

struct Stage {
    Stage() {
        PlayerSettings settings;
        settings.persistentDataPath = "/tmp/stage-bench";
        settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
        Player::Start(settings);
        Time::setFixedDeltaTime(0.02f);
        Debug::setLogEnabled(false);
        GameObject* role = GameObject::Create("role");
        GameObject* head = GameObject::Create("H");
        head->transform()->SetParent(role->transform(), false);
        auto mesh = std::make_shared<Mesh>("head");
        mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        for (int i = 0; i < kShapes; ++i) {
            std::string name("shape");
            name.append(std::to_string(i));
            mesh->AddBlendShapeFrame(name, 100, {{0, 0, 0.1f}, {0, 0, 0}, {0, 0, 0}});
        }
        skin = head->AddComponent<SkinnedMeshRenderer>();
        skin->setSharedMesh(mesh);
        animation::ZKAtorManager::UnityAnimators["1"] = Ref<Animator>(role->AddComponent<Animator>());
        player = role->AddComponent<Animation>();
        animation::ZKFaceManager::skins["1"] = Ref<SkinnedMeshRenderer>(skin);
        tool = GameObject::Create("ZKFaceObj")->AddComponent<CreateFaceAnimationTool>();
    }
    ~Stage() {
        Tool::ResetClassState();
        animation::ZKFaceManager::ResetTables();
        animation::ZKAtorManager::ResetTables();
        Player::Shutdown();
    }
    // What face capture would have written before step k.
    void Drive(int k) {
        for (int i = 0; i < kShapes; ++i) skin->SetBlendShapeWeight(i, 50 + 50 * std::sin(0.01f * k + i));
    }
    SkinnedMeshRenderer* skin = nullptr;
    Animation* player = nullptr;
    CreateFaceAnimationTool* tool = nullptr;
};

// Bytes the record and the curves hold (heap, by their own accounting).
double HeldBytes() {
    double curves = 0;
    for (const auto& c : Tool::animationCurves) curves += static_cast<double>(c.keys().capacity() * sizeof(Keyframe));
    return static_cast<double>(Tool::customKeyFrames.SpaceUsedLong()) + curves;
}

// One recording of ten minutes; the manual time of an iteration is the sum
// of its fixed steps (the weights written by the stand-in capture between
// steps are not timed).
void BM_RecordTenMinutes(benchmark::State& state) {
    Stage stage;
    double held = 0, total = 0;
    for (auto _ : state) {
        Tool::StartRecordAnim("1", "long", "");
        double seconds = 0;
        for (int k = 0; k < kSteps; ++k) {
            stage.Drive(k);
            const auto t0 = std::chrono::steady_clock::now();
            stage.tool->FixedUpdate();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        held = HeldBytes();
        Tool::StopRecordAnim("");
        stage.tool->FixedUpdate();  // the finishing step
        Tool::AnimationClipDatas.clear();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["step_us"] = total * 1e6 / (static_cast<double>(state.iterations()) * kSteps);
    state.counters["held_MB"] = held / (1024.0 * 1024.0);
    state.counters["bytes_per_step"] = held / kSteps;
}
BENCHMARK(BM_RecordTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The floor: the same weights copied into one growing flat array, timed
// the same way.
void BM_BareCopyTenMinutes(benchmark::State& state) {
    Stage stage;
    double held = 0, total = 0;
    for (auto _ : state) {
        std::vector<float> weights;
        double seconds = 0;
        for (int k = 0; k < kSteps; ++k) {
            stage.Drive(k);
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kShapes; ++i) weights.push_back(stage.skin->GetBlendShapeWeight(i));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        benchmark::DoNotOptimize(weights.data());
        held = static_cast<double>(weights.capacity() * sizeof(float));
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["step_us"] = total * 1e6 / (static_cast<double>(state.iterations()) * kSteps);
    state.counters["held_MB"] = held / (1024.0 * 1024.0);
}
BENCHMARK(BM_BareCopyTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The finishing step of a ten-minute recording (filing the record, making
// the 64-curve clip) and "GetAnimationClipData" on it.
void BM_FinishAndFetchTenMinutes(benchmark::State& state) {
    Stage stage;
    double finishMs = 0, fetchMs = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Tool::AnimationClipDatas.clear();
        stage.player->RemoveClip("long");
        Tool::StartRecordAnim("1", "long", "");
        for (int k = 0; k < kSteps; ++k) {
            if (k % 50 == 0) stage.Drive(k);
            stage.tool->FixedUpdate();
        }
        Tool::StopRecordAnim("");
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        stage.tool->FixedUpdate();
        auto t1 = std::chrono::steady_clock::now();
        auto record = Tool::GetAnimationClipData("1", "long", "");
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(record.data());
        finishMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        fetchMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        bytes = static_cast<double>(record.size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["finish_ms"] = finishMs / n;
    state.counters["fetch_ms"] = fetchMs / n;
    state.counters["record_MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_FinishAndFetchTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
