// Rendering costs on the device the stage runs on (llvmpipe here): frames of
// the reference scene with read-back, the read-back alone against a plain
// copy, idle frames with and without a role, a makeup face pass, PNG.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/texture.h"
#include "bench/reference_scene.h"

namespace {

using namespace engine;

void StartPlayer(int width, int height) {
    PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
}

// The reference scene (bench/reference_scene.h): warm-up frames, then the
// mean of 60 frames, each rendered into an off-screen target and read back
// whole. Arguments: width, height, cylinders.
void BM_ReferenceFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    StartPlayer(width, height);
    {
        reference_scene::Scene scene = reference_scene::Build(width, height, static_cast<int>(state.range(2)));
        Texture2D frame(width, height, TextureFormat::RGBA32, false);
        auto renderAndRead = [&] {
            Player::Frame();
            RenderTexture::setActive(scene.target.get());
            frame.ReadPixels({0, 0, float(width), float(height)}, 0, 0, false);
            RenderTexture::setActive(nullptr);
        };
        for (int i = 0; i < 5; ++i) renderAndRead();
        for (auto _ : state) {
            renderAndRead();
            benchmark::DoNotOptimize(frame.pixelData().data());
        }
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_ReferenceFrame)
    ->ArgNames({"w", "h", "meshes"})
    ->Args({1080, 1920, 1})
    ->Args({720, 1280, 1})
    ->Args({1080, 1920, 5})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// The CPU share of one reference frame: blendshapes and skinning of the one
// cylinder, posed anew each time.
void BM_ReferenceSkinningOnly(benchmark::State& state) {
    StartPlayer(64, 64);
    {
        reference_scene::Scene scene = reference_scene::Build(0, 0, 1, false);
        int f = 0;
        for (auto _ : state) {
            scene.animate->Pose(++f);
            scene.animate->skins[0]->UpdateSkinning();
            benchmark::DoNotOptimize(scene.animate->skins[0]->deformedVertices().data());
        }
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_ReferenceSkinningOnly)->Unit(benchmark::kMillisecond);

// Read-back of a whole 1080x1920 target into a texture's pixels, against a
// plain copy of the same bytes (the goal: within 2x of the copy).
void BM_ReadBack1080x1920(benchmark::State& state) {
    StartPlayer(64, 64);
    {
        auto target = std::make_shared<RenderTexture>(1080, 1920, 24);
        auto pattern = std::make_shared<Texture2D>(1080, 1920, TextureFormat::RGBA32, false);
        pattern->SetPixel(7, 9, Color::white());
        pattern->Apply(false);
        Graphics::Blit(pattern, target);
        Texture2D frame(1080, 1920, TextureFormat::RGBA32, false);
        RenderTexture::setActive(target.get());
        for (auto _ : state) {
            frame.ReadPixels({0, 0, 1080, 1920}, 0, 0, false);
            benchmark::DoNotOptimize(frame.pixelData().data());
        }
        RenderTexture::setActive(nullptr);
        state.SetBytesProcessed(state.iterations() * 1080 * 1920 * 4);
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_ReadBack1080x1920)->Unit(benchmark::kMillisecond);

void BM_Memcpy1080x1920(benchmark::State& state) {
    std::vector<Color32> from(1080 * 1920, Color32(1, 2, 3, 4)), to(1080 * 1920);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(Color32));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 1080 * 1920 * 4);
}
BENCHMARK(BM_Memcpy1080x1920)->Unit(benchmark::kMillisecond);

// Idle frames at 1080x1920: nothing moves. Argument 0: role (one reference
// cylinder, posed and still) or none; argument 1: a camera drawing the screen
// or none. The goal compares role/no camera with none/no camera (at most
// 1.5x); with a camera the role also costs its draw.
void BM_IdleFrame(benchmark::State& state) {
    const bool role = state.range(0) != 0, camera = state.range(1) != 0;
    StartPlayer(1080, 1920);
    {
        reference_scene::Scene scene = reference_scene::Build(0, 0, role ? 1 : 0, false);
        scene.camera->gameObject()->SetActive(camera);
        for (int i = 0; i < 5; ++i) Player::Frame();
        for (auto _ : state) Player::Frame();
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_IdleFrame)->ArgNames({"role", "camera"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One makeup face pass: the 2048x2048 base copied (pass 0), then nine
// 512x512 decals blended over it (passes 1 and 2), ten blits in all; a
// one-pixel read-back waits for the device to finish.
void BM_MakeupFacePass(benchmark::State& state) {
    StartPlayer(64, 64);
    auto base = std::make_shared<Texture2D>(2048, 2048, TextureFormat::RGBA32, false);
    base->Apply();
    auto decal = std::make_shared<Texture2D>(512, 512, TextureFormat::RGBA32, false);
    decal->Apply();
    auto target = std::make_shared<RenderTexture>(2048, 2048, 0);
    auto blit = std::make_shared<Material>(Shader::Find("Hidden/MakeupBlit"));
    std::vector<std::shared_ptr<Material>> slots;
    for (int i = 0; i < 9; ++i) {
        auto m = std::make_shared<Material>(*blit);
        m->SetColor("_MixColor", Color(1, 0.5f, 0.5f, 0.8f));
        m->SetVector("_Center_Scale", {-0.5f + 0.12f * i, 0.1f, 0.25f, 0.25f});
        m->SetFloat("_isFlip", i % 2 ? -1.f : 1.f);
        m->SetFloat("_ArcAlpha", 0.1f * i);
        slots.push_back(m);
    }
    Texture2D probe(1, 1, TextureFormat::RGBA32, false);
    for (auto _ : state) {
        Graphics::Blit(base.get(), target.get(), blit.get(), 0);
        for (int i = 0; i < 9; ++i) Graphics::Blit(decal.get(), target.get(), slots[i].get(), 1 + i % 2);
        RenderTexture::setActive(target.get());
        probe.ReadPixels({1024, 1024, 1, 1}, 0, 0, false);
        RenderTexture::setActive(nullptr);
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_MakeupFacePass)->Unit(benchmark::kMillisecond);

// Twenty small decal blits into 2048x2048 targets, then a one-pixel read of
// each: all into one target (argument 0), or alternating between two
// (argument 1). Each Graphics::Blit binds its target and unbinds it after;
// with one target the device keeps every draw in one batch, with two each
// change of target ends the batch drawn so far.
void BM_BlitsIntoOneTargetOrTwo(benchmark::State& state) {
    StartPlayer(64, 64);
    {
        auto decal = std::make_shared<Texture2D>(64, 64, TextureFormat::RGBA32, false);
        decal->Apply();
        std::shared_ptr<RenderTexture> targets[2] = {std::make_shared<RenderTexture>(2048, 2048, 0),
                                                     std::make_shared<RenderTexture>(2048, 2048, 0)};
        auto blit = std::make_shared<Material>(Shader::Find("Hidden/MakeupBlit"));
        blit->SetColor("_MixColor", Color(1, 0.5f, 0.5f, 0.8f));
        blit->SetVector("_Center_Scale", {0, 0, 64.f / 2048, 64.f / 2048});
        Texture2D probe(1, 1, TextureFormat::RGBA32, false);
        const bool alternate = state.range(0) != 0;
        auto readOne = [&](RenderTexture* t) {
            RenderTexture::setActive(t);
            probe.ReadPixels({1024, 1024, 1, 1}, 0, 0, false);
            RenderTexture::setActive(nullptr);
        };
        for (auto _ : state) {
            for (int i = 0; i < 20; ++i) Graphics::Blit(decal.get(), targets[alternate ? i % 2 : 0].get(), blit.get(), 2);
            readOne(targets[0].get());
            readOne(targets[1].get());
        }
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_BlitsIntoOneTargetOrTwo)->ArgName("alternate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// PNG of a 1080x1920 frame (the screenshot path).
void BM_EncodeFramePng(benchmark::State& state) {
    Texture2D frame(1080, 1920, TextureFormat::RGBA32, false);
    for (int y = 0; y < 1920; y += 7)
        for (int x = 0; x < 1080; x += 3) frame.SetPixel(x, y, Color(x / 1080.f, y / 1920.f, 0.5f));
    for (auto _ : state) benchmark::DoNotOptimize(frame.EncodeToPNG().size());
}
BENCHMARK(BM_EncodeFramePng)->Unit(benchmark::kMillisecond);

}  // namespace
