/*
 * Builds the stage the effect tests run on, with bundles written to a temporary directory and a
 * host that records what it is told. ResetAll clears the static state of the managers, loaders and
 * settings, and runs both before a test is set up and after it ends. A test takes a callback key
 * from Key, passes it with a request, runs frames and reads the recorded answers back through
 * Flags.
 */
#include "tests/stage/effects/effect_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "content/bundle_config.h"
#include "content/bundle_loader.h"
#include "content/bundle_manager.h"
#include "content/cache/offline_data.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/audio/audio_mixer.h"
#include "stage/effects/game_effect_manager.h"
#include "stage/effects/music_manager.h"
#include "tests/support/bundle_build.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {

namespace {

using json = nlohmann::json;

// With playOnAwake off, a system does not start by itself on activation, so one seen playing was
// started by the effect code.
json System(float duration, bool loop) {
    return {{"type", "ParticleSystem"}, {"duration", duration}, {"loop", loop}, {"playOnAwake", false}};
}

void WriteEffectBundles(const std::filesystem::path& work) {
    const json sparkle = {
        {"name", "sparkle"},
        {"components", {System(2, true)}},
        {"children",
         {{{"name", "ring"}, {"components", {System(2, true)}}, {"children", {{{"name", "dust"}}}}}}}};
    const json burst = {{"name", "burst"}, {"components", {System(1, false)}}};
    const json bare = {{"name", "bare"}};
    json bundles = json::array();
    // The path and the asset name both come from the effect's name: "burst" becomes the asset
    // "burst.prefab" in the bundle "Effect/burst.prefab".
    for (const auto& [name, root] : {std::pair{"sparkle", sparkle}, {"burst", burst}, {"bare", bare}})
        bundles.push_back({{"path", std::string("Effect/") + name + ".prefab"},
                           {"assets", {{{"name", std::string(name) + ".prefab"}, {"type", "GameObject"}, {"object", root}}}}});
    // This bundle exists but holds no GameObject, which gives the tests a load that fails
    // differently from a missing bundle.
    bundles.push_back({{"path", "Effect/text.prefab"},
                       {"assets", {{{"name", "text.prefab"}, {"type", "TextAsset"}, {"text", "no effect"}}}}});
    // A failed ASSERT returns only from this helper, so the call stays last in SetUp.
    ASSERT_TRUE(stage_test::BuildBundles(work / "effect-src", bundles));
}

}  // namespace

void EffectFixture::ResetAll() {
    stage::GameEffectManager::Reset();
    stage::MusicManager::Reset();
    stage::CallBackManager::Reset();
    stage::AndroidLink::SetHostFactory(nullptr);
    stage::BundleManager::OnDestroy();
    stage::BundleLoader::mStreamBundleList().clear();
    stage::BundleLoaderSharedObject::dicAssetBundleDownloaded().clear();
    stage::BundleConfig::Reset();
    stage::ContentSettings::Reset();
    stage::InitNativeInteraction::registerWithHost = nullptr;
    engine::AssetBundle::UnloadUnusedAssets();
}

void EffectFixture::SetUp() {
    PlayerFixture::SetUp();
    ResetAll();
    // Settings, host and registration hook are assigned after ResetAll, which would otherwise
    // clear them.
    stage::ContentSettings::bundleOnline = [] { return false; };
    stage::RegisterOfflineDataTypes();
    engine::AudioMixer::Install();
    host_ = InstallRecordingHost();
    stage::InitNativeInteraction::registerWithHost = [] {};
    auto* go = engine::GameObject::Create("InitNativeInteraction");
    // The object stays inactive until IsTest is set, so the component first becomes active with
    // the flag in place.
    go->SetActive(false);
    go->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
    go->SetActive(true);
    WriteEffectBundles(tempDir_);
}

void EffectFixture::TearDown() {
    ResetAll();
    PlayerFixture::TearDown();
}

std::string EffectFixture::Key(const std::string& command) {
    return stage::CallBackManager::instance().addMethod(command, 1);
}

std::vector<std::string> EffectFixture::Flags(const std::string& command) {
    std::vector<std::string> out;
    // The flag follows the command name in the payload. A payload without one gives an empty
    // string, so the result still has one entry per answer.
    for (const auto& payload : host_->PayloadsOf(command)) out.push_back(payload.size() > 1 ? payload[1] : "");
    return out;
}

}  // namespace stage_test
