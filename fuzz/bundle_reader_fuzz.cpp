// The ".data" bundle container (index, then every asset through the reader
// its type registered) and the bundle manifest's JSON.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_assets.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});
    engine::PlayerSettings settings;
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    engine::RegisterAnimationAssetTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the reader, so one corpus feeds both.
    if (size == 0) return 0;
    if (data[0] & 1) {
        std::string error;
        engine::AssetBundleManifest::Parse(std::string(data + 1, data + size), &error);
        return 0;
    }
    auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<std::uint8_t>(data + 1, data + size));
    if (!bundle) return 0;
    bundle->LoadAllAssets();
    bundle->Unload(true);
    // Templates are destroyed at the end of a frame.
    engine::Player::Frame();
    return 0;
}
