// The cost of the player loop itself: a frame of a busy scene where nothing
// happens, and copying a template hierarchy.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"

namespace {

class Spinner final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Spinner)
public:
    Spinner() = default;
    Spinner(const Spinner& other) = default;
    void Update() override { ++ticks; }
    int ticks = 0;
};

void StartPlayer() {
    engine::PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
}

// 10,000 objects in 100 roots of 100 children each; every tenth object has an
// active behaviour.
void BM_EmptyFrame(benchmark::State& state) {
    StartPlayer();
    for (int r = 0; r < 100; ++r) {
        auto* root = engine::GameObject::Create("root" + std::to_string(r));
        for (int c = 0; c < 99; ++c) {
            auto* child = engine::GameObject::Create("child");
            child->transform()->SetParent(root->transform(), false);
            if (c % 10 == 0) child->AddComponent<Spinner>();
        }
        root->AddComponent<Spinner>();
    }
    engine::Player::Frame();  // Start runs here, not in the timed frames
    for (auto _ : state) engine::Player::Frame();
    state.counters["objects"] = static_cast<double>(engine::GameObject::AllSceneObjects().size());
    engine::Player::Shutdown();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// A template of 200 objects: a root with 20 chains of 10 bones below it (the
// last one short), a behaviour on every eleventh bone; copied whole and then
// destroyed again.
void BM_InstantiateHierarchy(benchmark::State& state) {
    StartPlayer();
    auto* tpl = engine::GameObject::CreateTemplate("template");
    int count = 1;
    engine::Transform* parent = tpl->transform();
    for (; count < 200; ++count) {
        if (count % 10 == 1) parent = tpl->transform();
        auto* bone = engine::GameObject::CreateTemplate("bone" + std::to_string(count));
        bone->transform()->SetParent(parent, false);
        bone->transform()->setLocalPosition({0.1f, 0.2f, 0.0f});
        if (count % 11 == 0) bone->AddComponent<Spinner>();
        parent = bone->transform();
    }
    state.counters["objects"] = count;
    for (auto _ : state) {
        auto* copy = engine::Instantiate(tpl);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        engine::DestroyImmediate(copy);
        state.ResumeTiming();
    }
    engine::DestroyImmediate(tpl);
    engine::Player::Shutdown();
}
BENCHMARK(BM_InstantiateHierarchy)->Unit(benchmark::kMicrosecond);

}  // namespace
