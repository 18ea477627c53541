// 1,000 tweens a frame through ActionManager against the bare tween runner
// doing the same work: started and completed within the frame (a move with
// a completion action each, as a module's slide-ins), and kept running
// (looping rotations, as busy icons). The module's own route, the same calls
// from a Lua loop through the binding table, is the third line.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/action_manager.h"
#include "animation/script_bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "engine/ui/tween.h"

namespace {

using namespace engine;

constexpr int kTweens = 1000;
constexpr float kFrame = 1.f / 60;

struct Scene {
    std::vector<Transform*> targets;
    animation::ActionManager* actions = nullptr;
    std::unique_ptr<script::ScriptDomain> domain;
};

Scene& Build() {
    static Scene scene;
    if (scene.actions) return scene;
    Debug::setLogEnabled(false);
    PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 60.0);
    Player::Start(settings);
    for (int i = 0; i < kTweens; ++i) scene.targets.push_back(GameObject::Create("t" + std::to_string(i))->transform());
    scene.actions = animation::ActionManager::Instance();
    script::RegisterEngineBindings();
    animation::RegisterAnimationScriptBindings();
    scene.domain = std::make_unique<script::ScriptDomain>();
    std::string error;
    scene.domain->RunChunk("bench.lua", R"(
        done = 0
        local targets = {}
        for i = 0, 999 do targets[#targets + 1] = GameObject.Find("t" .. i).transform end
        local function finished() done = done + 1 end
        function frame(duration)
          local A = ActionManager.Instance
          local to = Vector3(1, 2, 3)
          for i = 1, #targets do A:DOLocalMove(targets[i], to, duration, finished) end
        end
    )", &error);
    return scene;
}

void Reset(Scene& s) {
    Tweens::KillAll();
    for (Transform* t : s.targets) {
        t->setLocalPosition({});
        t->setLocalRotation(Quaternion::identity());
    }
}

void BM_StartAndCompleteActionManager(benchmark::State& state) {
    Scene& s = Build();
    Reset(s);
    int done = 0;
    for (auto _ : state) {
        for (Transform* t : s.targets) s.actions->DOLocalMove(t, {1, 2, 3}, kFrame, [&done] { ++done; });
        Tweens::Step(kFrame);
    }
    benchmark::DoNotOptimize(done);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_StartAndCompleteRunner(benchmark::State& state) {
    Scene& s = Build();
    Reset(s);
    int done = 0;
    for (auto _ : state) {
        for (Transform* t : s.targets)
            Tweens::LocalMove(t, {1, 2, 3}, kFrame)->SetEase(Ease::InOutCubic).OnComplete([&done] { ++done; });
        Tweens::Step(kFrame);
    }
    benchmark::DoNotOptimize(done);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_StartAndCompleteFromLua(benchmark::State& state) {
    Scene& s = Build();
    Reset(s);
    auto frame = std::get<script::ScriptRef>(s.domain->Global("frame"));
    const std::vector<script::ScriptValue> args{static_cast<double>(kFrame)};
    for (auto _ : state) {
        s.domain->Call(frame, args);
        Tweens::Step(kFrame);
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}

// 1,000 looping rotations kept running; each iteration is one frame's step.
void BM_RunningLoopsActionManager(benchmark::State& state) {
    Scene& s = Build();
    Reset(s);
    for (Transform* t : s.targets) s.actions->DOLocalRotate(t, {0, 0, 90}, 1.f, true, {});
    for (auto _ : state) Tweens::Step(kFrame);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_RunningLoopsRunner(benchmark::State& state) {
    Scene& s = Build();
    Reset(s);
    for (Transform* t : s.targets) Tweens::LocalRotate(t, {0, 0, 90}, 1.f)->SetEase(Ease::Linear).SetLoops(-1);
    for (auto _ : state) Tweens::Step(kFrame);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

BENCHMARK(BM_StartAndCompleteActionManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartAndCompleteRunner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartAndCompleteFromLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningLoopsActionManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningLoopsRunner)->Unit(benchmark::kMicrosecond);

}  // namespace
