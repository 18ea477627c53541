// The built-in dispatcher's cost per frame: 1,000 queued commands of mixed
// kinds (makeup values, colours, textures, records, commands of subsystems
// not built, parse failures) taken one per frame from the command queue.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "core/callback_manager.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"

namespace {

// Fills the command queue from a fixed mix of commands and times the player frames that empty it.
// Each entry holds a command name, its parameter text and a flag that sends it through the call
// with a byte payload. The services are bound and the role "r1" is entered in the makeup table
// before the first command is queued. Filling is untimed; only the draining frames count.
struct Queued {
    const char* name;
    const char* params;
    bool bytes;
};

// The ten entries are queued in turn, so 1,000 commands contain each one 100 times. Most name
// "r1", the role the benchmark registers.
const Queued kMix[] = {
    {"SetEyebrowInfoAlpha", "r1#0.5", false},   {"SetFacelinerInfoPositionX", "r1#0.25", false},
    {"SetHairColor", "r1#FF8800", false},       {"SetHairColor", "r1", true},
    {"SetBlushInfoTexture", "r1#", false},      {"SetFlashPoint", "r1#true", false},
    {"DeleteRole", "r1", false},                {"SetCameraMode", "r1#0", false},
    {"SetEyebrowInfoAlpha", "r1#bad", false},   {"NoSuchCommand", "a#b#c", false},
};

void BM_QueuedCommandsPerFrame(benchmark::State& state) {
    engine::PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    engine::Debug::setLogEnabled(false);
    // Set before the component is added, so a call through this hook does nothing from the start.
    stage::InitNativeInteraction::registerWithHost = [] {};
    stage::BindDispatcherServices();
    auto* queue = engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>();
    // The key has to match the role name at the front of the parameters.
    avatar::MakeUpManager::makeups()["r1"] = engine::GameObject::Create("role")->AddComponent<avatar::makeup>();
    const std::vector<std::uint8_t> colour;  // an empty colour record

    for (auto _ : state) {
        // Queueing 1,000 commands builds many strings, which would otherwise count as dispatch
        // cost.
        state.PauseTiming();
        stage::CallBackManager::Reset();
        for (int i = 0; i < 1000; ++i) {
            const Queued& q = kMix[i % std::size(kMix)];
            // A byte command gets an optional that holds an empty vector, which is not the same as
            // the nullopt passed for the others.
            queue->AddCallMethod(q.bytes ? "CallUnityBytes" : "CallUnity", q.name, q.params,
                                 q.bytes ? std::optional(colour) : std::nullopt);
        }
        // At one command a frame, emptying the queue takes about 1,000 frames, so an iteration's
        // time is that of all those frames together.
        state.ResumeTiming();
        while (queue->pendingCommands() > 0) engine::Player::Frame();
    }
    // Turns the result into commands per second, independent of how many are queued in an
    // iteration.
    state.SetItemsProcessed(state.iterations() * 1000);
    // The table is static and outlives the player, so the entry for this run's role is cleared
    // before the player shuts down.
    avatar::MakeUpManager::ResetTables();
    // The log switch is global too; restoring it keeps this benchmark from silencing others in the
    // process.
    engine::Debug::setLogEnabled(true);
    engine::Player::Shutdown();
}
BENCHMARK(BM_QueuedCommandsPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
