// Building state machines from a controller graph: 50 animators, each on a
// small role (ten bones), loading one graph of 40 state nodes (each with a
// body clip of those bones, 30 frames, in a text asset) and 80 trigger
// transitions (each state to the next two). Every load decodes the 40 clips
// again, as the build does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_animator.h"
#include "animation/sdk/zk_animator_controller.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "tools/clip-writer/compact_clip_writer.h"

namespace {

using namespace engine;
using namespace ZK::Animation;
using namespace ZK::Animation::Node;

constexpr int kRoles = 50, kStates = 40, kBones = 10;

struct Scene {
    std::shared_ptr<ZKAnimatorController> graph;
    std::vector<ZKAnimator*> animators;
};

std::vector<std::uint8_t> Blob(int seed) {
    compact_clip::BodyDescription d;
    d.frameRate = 30;
    d.frameCount = 30;
    for (int b = 0; b < kBones; ++b) {
        compact_clip::BoneTrack t;
        t.name = "bone" + std::to_string(b);
        t.kind = compact_clip::BoneKind::Rotation;
        for (int f = 0; f < d.frameCount; ++f) t.rotations.push_back(Quaternion::Euler(0, 0, float(seed + b + f)));
        d.bones.push_back(std::move(t));
    }
    return *compact_clip::WriteBody(d);
}

Scene& Build() {
    static Scene scene;
    if (scene.graph) return scene;
    Debug::setLogEnabled(false);
    PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    scene.graph = std::make_shared<ZKAnimatorController>("bench");
    auto* entry = scene.graph->AddNode<ZKEntryNode>();
    std::vector<ZKStateNode*> states;
    for (int i = 0; i < kStates; ++i) {
        auto* s = scene.graph->AddNode<ZKStateNode>();
        s->bodyClip = {std::make_shared<TextAsset>("clip" + std::to_string(i), Blob(i)), true};
        states.push_back(s);
    }
    entry->GetPort("out")->Connect(states[0]->GetPort("in"));
    for (int i = 0; i < kStates; ++i) {
        for (int step : {1, 2}) {
            auto* t = scene.graph->AddNode<ZKTriggerTransitionNode>();
            t->trigger = "to" + std::to_string((i + step) % kStates);
            states[i]->GetPort("out")->Connect(t->GetPort("in"));
            t->GetPort("out")->Connect(states[(i + step) % kStates]->GetPort("in"));
        }
    }
    for (int r = 0; r < kRoles; ++r) {
        GameObject* role = GameObject::Create("role" + std::to_string(r));
        Transform* parent = role->transform();
        for (int b = 0; b < kBones; ++b) {
            auto* bone = GameObject::Create("bone" + std::to_string(b));
            bone->transform()->SetParent(parent, false);
            parent = bone->transform();
        }
        auto* animator = role->AddComponent<ZKAnimator>();
        scene.animators.push_back(animator);
    }
    engine::Player::RunFrames(2);
    return scene;
}

void BM_LoadController(benchmark::State& state) {
    Scene& scene = Build();
    for (auto _ : state) {
        for (ZKAnimator* a : scene.animators) {
            a->ClearState();
            a->LoadController(scene.graph.get());
        }
    }
    state.counters["states"] = static_cast<double>(scene.animators.front()->stateCount());
}
BENCHMARK(BM_LoadController)->Unit(benchmark::kMillisecond);

}  // namespace
