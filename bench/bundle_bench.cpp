// Bundle loading: opening a bundle, reading its 300-object template and
// instantiating it, against reading the same bytes raw.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"

namespace {

using nlohmann::json;

// 1 root, 20 limbs of 1 + 14 objects each, minus one: 300 objects.
json MakeTemplate() {
    json root{{"name", "Role"}, {"children", json::array()}};
    // Starts at 1 for the root. Nineteen full limbs of 15 objects bring it to 286, the last limb
    // makes 287, and its bones stop after 13, at 300.
    int count = 1;
    for (int limb = 0; limb < 20 && count < 300; ++limb) {
        json node{{"name", "limb_" + std::to_string(limb)}, {"position", {0.1 * limb, 1.0, 0.0}}, {"children", json::array()}};
        ++count;
        // Both the bone index and the total advance here, so the limit of 300 can end a limb
        // early.
        for (int bone = 0; bone < 14 && count < 300; ++bone, ++count) {
            node["children"].push_back(json{{"name", "bone_" + std::to_string(bone)},
                                            {"position", {0.0, 0.05 * bone, 0.0}},
                                            {"rotation", {0.0, 0.0, 0.0, 1.0}},
                                            {"scale", {1.0, 1.0, 1.0}}});
        }
        // The limb is moved into the root only after its bones are added; the local node is not
        // usable afterwards.
        root["children"].push_back(std::move(node));
    }
    return root;
}

struct Setup {
    std::string folder;
    std::string bundlePath;
    std::string rawPath;
    Setup() {
        // The process id keeps two runs at the same time from sharing, and at the end deleting,
        // one folder.
        folder = (std::filesystem::temp_directory_path() / ("stage-bundle-bench-" + std::to_string(::getpid()))).string();
        engine::Directory::CreateDirectory(folder + "/persistent");
        engine::PlayerSettings settings;
        settings.persistentDataPath = folder + "/persistent";
        settings.streamingAssetsPath = folder;
        settings.dataPath = folder;
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Start(settings);
        // The same text goes into the bundle and into the plain file, so the timings differ by how
        // it is loaded and not by its content.
        const std::string text = MakeTemplate().dump();
        engine::BundleWriter writer("model/role.prefab.data", "role.prefab");
        writer.AddAsset("role.prefab", engine::AssetTypeName::kGameObject, text, ".json");
        bundlePath = folder + "/role.prefab.data";
        rawPath = folder + "/role.prefab.json";
        writer.WriteFile(bundlePath);
        engine::File::WriteAllText(rawPath, text);
    }
    ~Setup() {
        // The player stops first, since its persistent and data paths lie in the folder removed
        // next.
        engine::Player::Shutdown();
        std::filesystem::remove_all(folder);
    }
};

// Destroyed objects are freed at the end of a frame; run one, untimed, so
// the world does not grow across iterations.
void FreeDestroyed(benchmark::State& state) {
    state.PauseTiming();
    engine::Player::Frame();
    state.ResumeTiming();
}

Setup& Shared() {
    // Built on first use and destroyed at program exit, so the benchmarks share one player and one
    // set of files, and the setup runs before their timed loops.
    static Setup setup;
    return setup;
}

void BM_LoadAndInstantiateTemplateBundle(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        auto bundle = engine::AssetBundle::LoadFromFile(s.bundlePath);
        auto* templ = dynamic_cast<engine::GameObject*>(bundle->mainAsset());
        engine::GameObject* copy = engine::Instantiate(templ);
        benchmark::DoNotOptimize(copy);
        // The copy goes before its bundle, so that no instance is left when the template it was
        // made from is unloaded.
        engine::DestroyImmediate(copy);
        bundle->Unload(true);
        FreeDestroyed(state);
    }
}
BENCHMARK(BM_LoadAndInstantiateTemplateBundle)->Unit(benchmark::kMicrosecond);

void BM_InstantiateLoadedTemplate(benchmark::State& state) {
    Setup& s = Shared();
    // Opened once, outside the loop, so the timing covers only making and destroying a copy.
    auto bundle = engine::AssetBundle::LoadFromFile(s.bundlePath);
    auto* templ = dynamic_cast<engine::GameObject*>(bundle->mainAsset());
    for (auto _ : state) {
        engine::GameObject* copy = engine::Instantiate(templ);
        benchmark::DoNotOptimize(copy);
        engine::DestroyImmediate(copy);
        FreeDestroyed(state);
    }
    // Has to wait until after the loop, because each iteration copies the template that came from
    // this bundle.
    bundle->Unload(true);
}
BENCHMARK(BM_InstantiateLoadedTemplate)->Unit(benchmark::kMicrosecond);

void BM_ReadBundleFileRaw(benchmark::State& state) {
    Setup& s = Shared();
    // Reads the bytes without interpreting them: the lower bound against which the full bundle
    // load can be judged.
    for (auto _ : state) benchmark::DoNotOptimize(engine::File::ReadAllBytes(s.bundlePath));
}
BENCHMARK(BM_ReadBundleFileRaw)->Unit(benchmark::kMicrosecond);

void BM_ReadAndParseTemplateJsonRaw(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        auto text = engine::File::ReadAllText(s.rawPath);
        // Parses into a JSON tree but creates no game objects. The gap to the bundle benchmark
        // therefore includes building, copying and destroying the objects.
        benchmark::DoNotOptimize(json::parse(*text));
    }
}
BENCHMARK(BM_ReadAndParseTemplateJsonRaw)->Unit(benchmark::kMicrosecond);

}  // namespace
