// Creating a fully dressed role (twenty cloths in twenty slots) from cold
// bundles, from bundles already loaded, and re-dressing a role whose cloths
// are all in its cache. Each reports the frames until the host hears the
// answer ("frames") besides the time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "avatar/dressing/clothes_manager.h"
#include "avatar/registry/role_manager.h"
#include "core/callback_manager.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "records/cloth_slots.h"
#include "records/protobuf_helper.h"
#include "tests/avatar/registry/role_content.h"

namespace {

// One running player shared by the benchmarks here. The constructor starts the engine, builds the
// bundles in a folder named after the process id and encodes the role's record; the destructor
// shuts the player down before it removes that folder.
struct Stage {
    std::string folder;
    std::vector<std::uint8_t> record;
    Stage() {
        folder = (std::filesystem::temp_directory_path() / ("stage-roles-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/persistent");
        engine::PlayerSettings settings;
        settings.persistentDataPath = folder + "/persistent";
        settings.streamingAssetsPath = folder + "/package";
        settings.dataPath = folder + "/data";
        // Game time moves a fixed 1/30 s per frame however long the frame takes to compute, so
        // frame counts do not follow the machine's speed.
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Start(settings);
        engine::Debug::setLogEnabled(false);
        stage::ContentSettings::bundleOnline = [] { return false; };
        if (auto error = stage_test::BuildRoleBundles(folder, stage::BundleConfig::localPathRoot())) {
            throw std::runtime_error(*error);
        }
        engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
        Tutorial::RoleInfoPB info;
        // Must stay the id that Create and Delete pass.
        info.set_roleid("1");
        info.set_modeltype(Tutorial::Female);
        for (auto& [slot, name] : stage_test::FullOutfit()) records::WriteClothSlot(info, static_cast<int>(slot), name);
        record = records::ProtobufHelper::Serialize1(info);
    }
    ~Stage() {
        engine::Player::Shutdown();
        std::filesystem::remove_all(folder);
    }
};

Stage& Shared() {
    // Built on the first call, which each benchmark makes ahead of its timed loop, so the setup is
    // not measured.
    static Stage stage;
    return stage;
}

// Frames until the key has been answered (the creation's or a re-dress).
int RunUntilAnswered(const std::string& key) {
    int frames = 0;
    // The cap is 600 frames, 20 s of stepped time. A key still pending then returns 600 rather
    // than an error; one already answered returns 0.
    while (stage::CallBackManager::instance().isPending(key) && frames < 600) {
        engine::Player::Frame();
        ++frames;
    }
    return frames;
}

void Create(Stage& s, benchmark::State& state) {
    // The key is registered before the creation starts, so it is already pending whenever the
    // answer comes.
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    avatar::RoleManager::CreateRole("1", "Model", "FemaleTest", std::span<const std::uint8_t>(s.record), key);
    state.counters["frames"] = RunUntilAnswered(key);
    // An answer alone does not show that all twenty slots were filled, so they are counted, and a
    // failure lists the ones that were.
    if (avatar::ClothesManager::RoleClothDic["1"].size() != 20) {
        std::string worn;
        for (auto& [slot, cloth] : avatar::ClothesManager::RoleClothDic["1"]) worn += " " + std::to_string(static_cast<int>(slot));
        throw std::runtime_error("not fully dressed:" + worn);
    }
}

// Deletes the role (and with unloadBundles closes every bundle); untimed
// inside the loop.
void Delete(benchmark::State* timed, bool unloadBundles) {
    // Null for calls outside the timed loop, where there is no running timer to pause.
    if (timed) timed->PauseTiming();
    avatar::RoleManager::DeleteRole("1", "");
    engine::Player::Frame();
    if (unloadBundles) {
        stage::BundleManager::OnDestroy();
        engine::AssetBundle::UnloadUnusedAssets();
    }
    if (timed) timed->ResumeTiming();
}

void BM_CreateDressedRoleColdBundles(benchmark::State& state) {
    Stage& s = Shared();
    for (auto _ : state) {
        Create(s, state);
        // Closing the bundles here is what makes the next iteration's creation cold.
        Delete(&state, true);
    }
}
BENCHMARK(BM_CreateDressedRoleColdBundles)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CreateDressedRoleLoadedBundles(benchmark::State& state) {
    Stage& s = Shared();
    // This untimed creation loads the bundles, and Delete with false keeps them open for the loop.
    Create(s, state);
    Delete(nullptr, false);
    for (auto _ : state) {
        Create(s, state);
        Delete(&state, false);
    }
}
BENCHMARK(BM_CreateDressedRoleLoadedBundles)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RedressFromTheRolesClothCache(benchmark::State& state) {
    Stage& s = Shared();
    Create(s, state);
    // Decoded once, so the loop leaves out protobuf parsing. The role stays alive throughout, and
    // its cloth cache with it.
    const auto info = records::ProtobufHelper::DeSerializeRoleInfoPB(s.record);
    for (auto _ : state) {
        const std::string key = stage::CallBackManager::instance().addMethod("ResetRole", 1);
        avatar::RoleManager::InitRoleInfo(&info, key);
        // The benchmark answers the key itself once InitRoleInfo has returned; if it is still
        // pending after that, the frames below wait for the rest.
        stage::CallBackManager::instance().callBack(key, true);
        state.counters["frames"] = RunUntilAnswered(key);
    }
    Delete(nullptr, true);
}
BENCHMARK(BM_RedressFromTheRolesClothCache)->Unit(benchmark::kMillisecond);

}  // namespace
