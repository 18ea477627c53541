// One 1080x1920 frame of the sample female role, dressed from the sample
// record, with the screen blur (`GaussianBlurCtrl`) on the main camera at
// its defaults, against the same frame without it and with a blur of no
// iterations (the scaling alone). The role comes from the sample package's
// bundles, as the demo loads it. The frame is the whole player step, waited
// for (update, animation, skinning, drawing, the blur passes).
//
// With STAGE_BLUR_PNG_DIR set, each variant also writes its frame there
// (stage.png, stage_blurred.png, stage_scaled_only.png) before timing, for a
// person to look at; scripts/demo does that.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "animation/sdk/zk_animator_controller.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_template_components.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "host/app/stage_scene.h"
#include "stage/effects/screen_effects.h"

namespace {

constexpr int kW = 1080, kH = 1920;

std::vector<std::uint8_t> PackageFile(const std::string& name) {
    auto bytes = engine::File::ReadAllBytes(std::string(STAGE_SAMPLE_PACKAGE) + "/" + name);
    if (!bytes) throw std::runtime_error("missing " + name + " in the sample package");
    return *bytes;
}

void RunUntilAnswered(const std::string& key) {
    for (int i = 0; i < 600 && stage::CallBackManager::instance().isPending(key); ++i) engine::Player::Frame();
    if (stage::CallBackManager::instance().isPending(key)) throw std::runtime_error(key + " was not answered");
}

struct Stage {
    std::string folder;
    engine::Camera* camera = nullptr;
    stage::GaussianBlurCtrl* blur = nullptr;
    Stage() {
        folder = (std::filesystem::temp_directory_path() / ("stage-blur-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/persistent");
        engine::PlayerSettings settings;
        settings.persistentDataPath = folder + "/persistent";
        settings.streamingAssetsPath = STAGE_SAMPLE_PACKAGE;
        settings.dataPath = STAGE_SAMPLE_PACKAGE;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Start(settings);
        engine::Debug::setLogEnabled(false);
        stage::ContentSettings::bundleOnline = [] { return false; };
        engine::RegisterAnimationAssetTypes();
        ZK::Animation::RegisterAnimationSdkTypes();
        engine::RegisterGraphicsAssetTypes();
        avatar::RegisterRoleTemplateComponents();
        if (!engine::Graphics::Initialize()) throw std::runtime_error("no GLES 3 device");
        camera = stage::BuildMainCamera();
        stage::BuildDirectionalLight();
        engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;

        // Created under the record's own id, so the record dresses it.
        const auto role = PackageFile("Samples/female.bytes");
        const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
        avatar::RoleManager::CreateRole("sample_female", "Model", "FemaleRole", std::span<const std::uint8_t>(role),
                                        key);
        RunUntilAnswered(key);
        avatar::RoleManager::ResetRoleRotation("sample_female", "");

        blur = camera->gameObject()->AddComponent<stage::GaussianBlurCtrl>();
        blur->shader = engine::Shader::Find("Hidden/GaussianBlur");
        if (!blur->shader) throw std::runtime_error("no \"Hidden/GaussianBlur\" shader");
    }
    ~Stage() {
        engine::Player::Shutdown();
        std::filesystem::remove_all(folder);
    }
};

Stage& Shared() {
    static Stage stage;
    return stage;
}

// One frame, waited for: a one-pixel read of the screen makes the frame's
// drawing finish inside the timing (the device draws asynchronously).
void Frame() {
    engine::Player::Frame();
    engine::RenderTexture::setActive(nullptr);
    engine::Texture2D one(1, 1, engine::TextureFormat::RGBA32, false);
    one.ReadPixels({540, 960, 1, 1}, 0, 0);
    benchmark::DoNotOptimize(one.GetPixels32()[0].r);
}

void WritePicture(const char* name) {
    const char* dir = std::getenv("STAGE_BLUR_PNG_DIR");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    engine::Player::Frame();
    engine::RenderTexture::setActive(nullptr);
    engine::Texture2D frame(kW, kH, engine::TextureFormat::RGBA32, false);
    frame.ReadPixels({0, 0, float(kW), float(kH)}, 0, 0);
    if (!engine::File::WriteAllBytes((std::filesystem::path(dir) / name).string(), frame.EncodeToPNG()))
        throw std::runtime_error(std::string("cannot write ") + name);
}

// Argument: 0 no blur, 1 the default blur (3 iterations, half size), 2 a
// blur of no iterations (down to half size and back up).
void BM_FrameOfTheDressedRoleBlurred(benchmark::State& state) {
    Stage& s = Shared();
    s.blur->setEnabled(state.range(0) > 0);
    s.blur->iterations = state.range(0) == 2 ? 0 : 3;
    for (int i = 0; i < 5; ++i) engine::Player::Frame();
    WritePicture(state.range(0) == 0 ? "stage.png" : state.range(0) == 1 ? "stage_blurred.png" : "stage_scaled_only.png");
    for (auto _ : state) Frame();
}
BENCHMARK(BM_FrameOfTheDressedRoleBlurred)->ArgName("blur")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
