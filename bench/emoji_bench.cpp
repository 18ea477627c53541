// One 1080x1920 frame of the sample female role, dressed from the sample
// record, with the sample sticker "emoji_wave" playing (its wave, sparks,
// subtitle and sound), against the same frame without the sticker. The
// role and the sticker come from the sample package's bundles, as the demo
// loads them. The frame is the whole player step, waited for (update, animation,
// skinning, drawing every camera, the canvases).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "animation/sdk/zk_animator_controller.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_template_components.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "engine/particles/particle_assets.h"
#include "engine/particles/particle_system.h"
#include "engine/ui/ui_assets.h"
#include "host/app/stage_scene.h"
#include "stage/emoji/emoji_manager.h"

namespace {

// Loads a role and a sticker from the sample package into one shared player and times whole frames
// with and without the sticker. Stage does the setup once: it starts the player, registers asset
// types, opens the graphics device and then creates role and sticker, running frames until each
// request is answered. Both benchmarks reuse that player and set the sticker's state themselves,
// so neither depends on the other having run. Missing files, a missing device and unanswered
// requests end the setup with an exception.
std::vector<std::uint8_t> PackageFile(const std::string& name) {
    auto bytes = engine::File::ReadAllBytes(std::string(STAGE_SAMPLE_PACKAGE) + "/" + name);
    if (!bytes) throw std::runtime_error("missing " + name + " in the sample package");
    return *bytes;
}

// Requests are answered while the player runs, so this steps frames until the key is no longer
// pending, at most 600 of them. The check after the loop separates a timeout from an answer that
// came in the last frame. A key answered already costs no frame.
void RunUntilAnswered(const std::string& key) {
    for (int i = 0; i < 600 && stage::CallBackManager::instance().isPending(key); ++i) engine::Player::Frame();
    if (stage::CallBackManager::instance().isPending(key)) throw std::runtime_error(key + " was not answered");
}

struct Stage {
    std::string folder;
    Stage() {
        // The process id keeps the writable folder apart from that of another run; only this
        // folder is deleted later, not the package.
        folder = (std::filesystem::temp_directory_path() / ("stage-emoji-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/persistent");
        engine::PlayerSettings settings;
        settings.persistentDataPath = folder + "/persistent";
        settings.streamingAssetsPath = STAGE_SAMPLE_PACKAGE;
        settings.dataPath = STAGE_SAMPLE_PACKAGE;
        settings.screenWidth = 1080;
        settings.screenHeight = 1920;
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Start(settings);
        engine::Debug::setLogEnabled(false);
        stage::ContentSettings::bundleOnline = [] { return false; };
        // The registrations come before the role and the sticker are created, since their bundles
        // hold assets and components of these kinds.
        engine::RegisterAnimationAssetTypes();
        ZK::Animation::RegisterAnimationSdkTypes();
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        engine::AudioClip::RegisterAssetType();
        engine::RegisterAudioTemplateFields();
        engine::RegisterParticleTemplateFields();
        avatar::RegisterRoleTemplateComponents();
        engine::AudioMixer::Install();
        // Comes before the camera, the light and the role, which are of no use to this benchmark
        // without a device.
        if (!engine::Graphics::Initialize()) throw std::runtime_error("no GLES 3 device");
        stage::BuildMainCamera();
        stage::BuildDirectionalLight();
        engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;

        // Kept in a named variable because CreateRole gets only a span over these bytes; the
        // variable lives until the request has been answered.
        const auto role = PackageFile("Samples/female.bytes");
        // The key ties the request to its answer: it is made first, handed to the call and then
        // waited for.
        std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
        avatar::RoleManager::CreateRole("1", "Model", "FemaleRole", std::span<const std::uint8_t>(role), key);
        RunUntilAnswered(key);
        avatar::RoleManager::ResetRoleRotation("1", "");
        key = stage::CallBackManager::instance().addMethod("EmojiCreate", 1);
        stage::EmojiManager::Instance()->EmojiCreate("1", "sample", "emoji_wave", PackageFile("Samples/emoji_wave.bytes"), key);
        RunUntilAnswered(key);
        // With looping on, the sticker keeps playing for however many frames the timing takes.
        stage::EmojiManager::Instance()->SetEmojiLoop("true", "");
    }
    ~Stage() {
        // The player stops before its folder is deleted, as its persistent data path lies inside.
        engine::Player::Shutdown();
        std::filesystem::remove_all(folder);
    }
};

// Built by the first caller and kept until the process exits, so the slow loading happens once,
// although the library may call each benchmark several times.
Stage& Shared() {
    static Stage stage;
    return stage;
}

// One frame, waited for: a one-pixel read of the screen makes the frame's
// drawing finish inside the timing (the device draws asynchronously).
void Frame() {
    engine::Player::Frame();
    // ReadPixels reads from the active render texture; null selects the screen, whichever target
    // the frame left active.
    engine::RenderTexture::setActive(nullptr);
    engine::Texture2D one(1, 1, engine::TextureFormat::RGBA32, false);
    // (540, 960) is the middle of the 1080x1920 screen. One pixel is enough, because the read
    // cannot return before the drawing it depends on is done.
    one.ReadPixels({540, 960, 1, 1}, 0, 0);
    benchmark::DoNotOptimize(one.GetPixels32()[0].r);
}

void BM_FrameOfTheDressedRole(benchmark::State& state) {
    Shared();
    // Setup leaves a sticker created, so it is closed here to get the bare role.
    stage::EmojiManager::Instance()->EmojiClose("");
    // Untimed frames that let the closing take effect before the measurement.
    for (int i = 0; i < 5; ++i) engine::Player::Frame();
    for (auto _ : state) Frame();
}
BENCHMARK(BM_FrameOfTheDressedRole)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_FrameOfTheDressedRoleWithAPlayingSticker(benchmark::State& state) {
    Shared();
    auto* emoji = stage::EmojiManager::Instance();
    // Created again in each run, because the benchmark without the sticker closes it.
    emoji->EmojiCreate("1", "sample", "emoji_wave", PackageFile("Samples/emoji_wave.bytes"), "");
    emoji->EmojiPlay("");
    // 30 frames at the clock's step of 1/30 make one second of playing.
    for (int i = 0; i < 30; ++i) engine::Player::Frame();  // the sparks fill in
    for (auto _ : state) Frame();
    // Read after the timed frames; 0 when the sticker has no particle effect, which shows in the
    // results that the sparks were not measured.
    state.counters["particles"] = emoji->enveffect ? emoji->enveffect->particleCount() : 0;
}
BENCHMARK(BM_FrameOfTheDressedRoleWithAPlayingSticker)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
