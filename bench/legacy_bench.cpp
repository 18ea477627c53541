// The legacy periphery: a 1080x1920 frame with and without the skin-blur
// step (a full-screen quad as the skin, the mask over its left half), and
// one update of the legacy loading stack while it holds 500 loaded assets.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "avatar/legacy/skin_blur.h"
#include "content/legacy/asset_bundle_load_mgr.h"
#include "content/legacy/assets_load_mgr.h"
#include "content/legacy/prefab_load_mgr.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/io/storage.h"
#include "tools/content-builder/content_builder.h"

namespace {

using namespace engine;

// The loader benchmark deletes this folder whole before it builds its bundles, so nothing worth
// keeping may live here.
const std::string kRoot = "/tmp/stage-bench-legacy";

// Both benchmarks pair this with Player::Shutdown and then Graphics::Reset. The clock is built
// with a step of 1/30 s, so the length of a game frame does not depend on how fast the benchmark
// runs.
void StartPlayer(int width, int height) {
    PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = kRoot;
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
}

// Builds a square of side 2 * half in the z = 0 plane, centred on `at`. The two triangles share
// the diagonal from vertex 0 to vertex 2. The layer decides which of the cameras below sees it.
GameObject* Quad(const char* name, Vector3 at, float half, int layer, Color color) {
    auto mesh = std::make_shared<Mesh>(name);
    mesh->setVertices({{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}});
    mesh->setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    material->setColor(color);
    auto* go = GameObject::Create(name);
    go->transform()->setPosition(at);
    go->setLayer(layer);
    go->AddComponent<MeshFilter>()->setSharedMesh(mesh);
    go->AddComponent<MeshRenderer>()->setSharedMaterial(material);
    return go;
}

// Argument: 1 with the skin-blur step, 0 without.
void BM_SkinBlurFrame(benchmark::State& state) {
    constexpr int kWidth = 1080, kHeight = 1920, kMaskLayer = 6;
    StartPlayer(kWidth, kHeight);
    {
        // At distance 1 a 90 degree view reaches tan 45 = 1 up and down, and 1080 / 1920 = 0.56 to
        // each side. The skin reaches 3 each way and fills the frame. The mask spans x from -2 to
        // 0, so its right edge runs down the middle of the picture.
        Quad("Skin", {0, 0, 1}, 3, 0, Color(0.9f, 0.7f, 0.6f));
        Quad("Mask", {-1, 0, 1}, 1, kMaskLayer, Color::white());
        auto target = std::make_shared<RenderTexture>(kWidth, kHeight, 24);
        auto* cam = GameObject::Create("Main")->AddComponent<Camera>();
        cam->setFieldOfView(90);
        // The main camera draws every layer but 6 and the mask camera draws layer 6 alone, so the
        // white mask quad never shows in the main picture.
        cam->setCullingMask(~(1u << kMaskLayer));
        cam->setTargetTexture(target);
        auto* mask = GameObject::Create("MaskCamera")->AddComponent<Camera>();
        mask->setFieldOfView(90);
        mask->setDepth(-1);
        mask->setCullingMask(1u << kMaskLayer);
        // A black background behind a white quad gives a mask of two values: white left of x = 0,
        // black right of it.
        mask->setClearFlags(CameraClearFlags::SolidColor);
        mask->setBackgroundColor(Color::black());
        // The mask camera is created in both runs. What the argument adds is the blur component
        // and its material.
        if (state.range(0)) {
            auto* blur = cam->gameObject()->AddComponent<avatar::skinblur>();
            blur->material = std::make_shared<Material>(Shader::Find("Hidden/SkinBlur"));
            blur->m_MaskCamera = mask;
        }
        // Three untimed frames keep first-use work, such as creating shaders and targets, out of
        // the measurement.
        for (int i = 0; i < 3; ++i) Player::Frame();
        Texture2D one(1, 1, TextureFormat::RGBA32, false);
        for (auto _ : state) {
            Player::Frame();
            // One pixel read waits for the frame to finish on the device.
            RenderTexture::setActive(target.get());
            one.ReadPixels({0, 0, 1, 1}, 0, 0, false);
            RenderTexture::setActive(nullptr);
        }
    }
    Player::Shutdown();
    Graphics::Reset();
}
// Wall time is used because waiting for the device does not show up as CPU time of this thread.
BENCHMARK(BM_SkinBlurFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 assets loaded (weak, referenced), nothing pending: the per-frame cost
// of the two updates the driver runs.
void BM_LegacyLoaderUpdate(benchmark::State& state) {
    constexpr int kAssets = 500;
    // Cleared before the player starts, so bundles from an earlier run cannot mix with the new
    // ones.
    std::filesystem::remove_all(kRoot);
    StartPlayer(64, 64);
    {
        // Bundles b0 to b499 each hold one text asset of a single character, which keeps loading
        // short; the benchmark measures the updates afterwards.
        nlohmann::json bundles = nlohmann::json::array();
        for (int i = 0; i < kAssets; ++i)
            bundles.push_back({{"path", "b" + std::to_string(i)},
                               {"assets", {{{"name", "t"}, {"type", "TextAsset"}, {"text", "x"}}}}});
        const std::string source = kRoot + "/source";
        Directory::CreateDirectory(source);
        File::WriteAllText(source + "/bundles.json",
                           nlohmann::json{{"extension", ".ab"}, {"manifest", "LegacyAssets"}, {"bundles", bundles}}.dump());
        // Reads bundles.json from the source folder and writes to the legacy folder, where the
        // manifest and the .ab files are then loaded from.
        content_builder::Build({source, kRoot + "/legacy", ""});
        auto& bundlesMgr = stage::AssetBundleLoadMgr::I();
        auto& assets = stage::AssetsLoadMgr::I();
        // The file name repeats the "manifest" value in bundles.json; change both together. It is
        // loaded before the first bundle is asked for.
        bundlesMgr.LoadMainfest(kRoot + "/legacy/LegacyAssets", "AssetBundleManifest");
        auto keep = stage::MakeAssetsLoadCallback([](const std::string&, Object* a) { return a; });
        for (int i = 0; i < kAssets; ++i) {
            const std::string name = "b" + std::to_string(i);
            // For i = 7 this asks for legacy/b7.ab under the name b7, the same form of name that
            // Loaded() is given below.
            assets.LoadAsync(kRoot + "/legacy/" + name + ".ab", name, keep);
        }
        // Untimed loading, at most 200 rounds. It waits for the last asset asked for, and the
        // bound ends the loop even if that asset does not arrive.
        for (int i = 0; i < 200 && !assets.Loaded("b" + std::to_string(kAssets - 1)); ++i) {
            Player::Frame();
            assets.Update();
        }
        // No player frame runs in here, so the time is that of the two updates alone.
        for (auto _ : state) {
            assets.Update();
            stage::PrefabLoadMgr::I().Update();
        }
        // Read before the resets below, which clear the managers.
        state.counters["loaded"] = assets.Loaded("b0") ? kAssets : 0;
        // The managers are reset while the player still runs, the bundles last, after the assets
        // that were loaded from them.
        stage::PrefabLoadMgr::Reset();
        stage::AssetsLoadMgr::Reset();
        stage::AssetBundleLoadMgr::Reset();
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_LegacyLoaderUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
