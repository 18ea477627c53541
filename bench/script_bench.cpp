// The script host's costs: one frame's steps driving 22 module managers by
// name (two wake-ups' worth), and host commands through the module to the
// dispatcher queue against the same commands queued natively.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "content/script_host/ilruntime_manager.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/script/module_image.h"
#include "engine/script/script_component.h"

namespace {

// The Lua module under test. Its eleven managers do next to nothing (OnUpdate adds one to a
// counter, the other two steps are empty), so the time measured is mostly the call into the
// script. InvokeFunc forwards to the same AddCallMethod that the native route calls directly.
constexpr const char* kManagers = R"(
    for _, name in ipairs({"CameraMgr", "ScenesMgr", "EmojiMgr", "ObjectMgr", "ZKFaceMgr", "FaceMgr",
                           "GameEffectMgr", "DynamicVideoMgr", "LogInMgr", "RoleLibMgr", "TheaterMgr"}) do
      local M = class("HotFix_Project." .. name, "Manager")
      function M:OnUpdate() self.frames = (self.frames or 0) + 1 end
      function M:OnLateUpdate() end
      function M:OnFixedUpdate() end
    end
    local I = class("HotFix_Project.InterfaceMgr")
    overload(I, "InvokeFunc", {"string", "string"}, function(m, p)
      InitNativeInteraction.AddCallMethod("CallUnity", m, p, nil)
    end)
)";

// A player with the module loaded from a package folder of its own.
struct Stage {
    // Runs anew for each benchmark run, ahead of the timed loop: packs and signs the module,
    // starts a player on that package, then steps frames until the module check has finished.
    Stage() {
        const std::string package = "/tmp/stage-script-bench/package";
        std::filesystem::create_directories(package);
        // The image is signed with the private half and the public half is written beside it, so
        // both files have to come from the same pair.
        auto key = *engine::script::GenerateSigningKey();
        std::ofstream(package + "/HotFix_Project.pub") << engine::script::KeyToHex(key.publicKey);
        auto image = *engine::script::PackModule({{"Bench.lua", kManagers}}, key.privateKey);
        // The temporary stream closes at the end of this statement, so the image is complete on
        // disk before the player starts.
        std::ofstream(package + "/HotFix_Project.dll", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        engine::PlayerSettings settings;
        settings.persistentDataPath = "/tmp/stage-script-bench/persistent";
        settings.streamingAssetsPath = package;
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Start(settings);
        engine::Debug::setLogEnabled(false);
        engine::Application::setDevelopmentBuild(false);
        stage::AppConst::HFDllUrl.clear();
        // The manager is a single instance that outlives a Stage, so what an earlier run left in
        // it is dropped before this package is loaded.
        stage::ILRuntimeManager::Reset();
        auto* host = engine::GameObject::Create("host")->AddComponent<engine::script::ScriptComponent>();
        auto routine = host->StartCoroutine(stage::ILRuntimeManager::Instance().CheckHotUpdate({}));
        while (!routine.isDone()) engine::Player::Frame();
    }
    ~Stage() {
        // Reset while the player is still up; Shutdown comes last.
        stage::ILRuntimeManager::Reset();
        engine::Debug::setLogEnabled(true);
        engine::Player::Shutdown();
    }
};

void BM_FrameDriving22ModuleManagers(benchmark::State& state) {
    Stage stage;
    auto& host = stage::ILRuntimeManager::Instance();
    std::vector<std::shared_ptr<stage::Manager>> managers;
    // Two sets of the eleven names give the 22 managers.
    for (int set = 0; set < 2; ++set)
        for (const char* name : {"CameraMgr", "ScenesMgr", "EmojiMgr", "ObjectMgr", "ZKFaceMgr", "FaceMgr",
                                 "GameEffectMgr", "DynamicVideoMgr", "LogInMgr", "RoleLibMgr", "TheaterMgr"}) {
            auto m = host.Instantiate<stage::ManagerAdapter::Adapter>(std::string("HotFix_Project.") + name);
            // The loop below finds the script class by this name, so it needs the full prefixed
            // form the module declares.
            m->HotFixClassName = std::string("HotFix_Project.") + name;
            managers.push_back(m);
        }
    // One iteration makes 3 x 22 = 66 calls, each step reaching all the managers before the next
    // step begins. No player frame runs here.
    for (auto _ : state) {
        // The launcher's three steps of one frame (one fixed step).
        for (const char* step : {"OnUpdate", "OnLateUpdate", "OnFixedUpdate"})
            for (auto& m : managers) host.InvokeOn(m->HotFixClassName, step, m.get(), {});
    }
    // An item is one manager's whole frame, that is three calls.
    state.SetItemsProcessed(state.iterations() * 22);
}
BENCHMARK(BM_FrameDriving22ModuleManagers)->Unit(benchmark::kMicrosecond);

// Shared body of the two command benchmarks. Both routes end in the same queue and are drained
// alike, so the difference between their times is the cost of going through the script.
void RunCommands(benchmark::State& state, bool throughModule) {
    Stage stage;
    // Replaced before the component is created, so any registration it makes goes to this empty
    // function.
    stage::InitNativeInteraction::registerWithHost = [] {};
    stage::BindDispatcherServices();
    auto* queue = engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>();
    auto& host = stage::ILRuntimeManager::Instance();
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Each batch starts with fresh callback state, so nothing builds up from one iteration to
        // the next.
        stage::CallBackManager::Reset();
        for (int i = 0; i < 1000; ++i) {
            // A command no subsystem serves: the route's own cost, not the work.
            if (throughModule) {
                // The two std::string arguments match the ("string", "string") overload declared
                // in the module.
                host.InvokeHotFixFunc("HotFix_Project.InterfaceMgr", "InvokeFunc",
                                      {std::string("NoSuchCommand_12345"), std::string("a#b")});
            } else {
                queue->AddCallMethod("CallUnity", "NoSuchCommand_12345", "a#b", std::nullopt);
            }
        }
        // Draining is part of the measured time, and the next batch starts from an empty queue.
        while (queue->pendingCommands() > 0) {
            engine::Player::Frame();
            ++frames;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // An average over all batches: if 1000 commands took 50 frames to drain, it would read 0.05.
    state.counters["frames_per_command"] =
        benchmark::Counter(static_cast<double>(frames) / (static_cast<double>(state.iterations()) * 1000.0));
}

void BM_HostCommandsThroughModule(benchmark::State& state) { RunCommands(state, true); }
void BM_HostCommandsNative(benchmark::State& state) { RunCommands(state, false); }
BENCHMARK(BM_HostCommandsThroughModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCommandsNative)->Unit(benchmark::kMillisecond);

}  // namespace
