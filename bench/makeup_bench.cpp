// The cost of makeup on the GPU: one face pass with every face decal on a
// 2048x2048 face (cut to the change, and whole), the same pass timed piece
// by piece, and one frame in which every makeup property changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup/makeup_manager.h"
#include "avatar/registry/role_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace {

using avatar::MakeUp::MakeupManager;
using avatar::MakeUp::MaterialPtr;

std::shared_ptr<engine::Texture2D> Texture(int w, int h, engine::Color32 c) {
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    t->SetPixels32(std::vector<engine::Color32>(static_cast<std::size_t>(w) * h, c));
    t->Apply(false);
    return t;
}

MaterialPtr Mat(const char* shader) { return std::make_shared<engine::Material>(engine::Shader::Find(shader)); }

struct Role {
    MaterialPtr face = Mat("Stage/Face"), body = Mat("Stage/Body"), lashes = Mat("Stage/Eyelash"),
                eye = Mat("Stage/Eye"), hair = Mat("Stage/Hair"), blit = Mat("Hidden/MakeupBlit"),
                ripples = Mat("Stage/HighLight");
    Role() {
        face->SetTexture("_MainTex", Texture(2048, 2048, {200, 170, 150, 255}));
        face->SetTexture("_BumpMap", Texture(2048, 2048, {128, 128, 255, 255}));
        body->SetTexture("_MainTex", Texture(1024, 1024, {200, 170, 150, 255}));
    }
};

// Waits for the GPU: reading one pixel of the target finishes every draw into it.
void Finish(engine::RenderTexture& target) {
    engine::RenderTexture::setActive(&target);
    engine::Texture2D one(1, 1, engine::TextureFormat::RGBA32, false);
    one.ReadPixels({0, 0, 1, 1}, 0, 0, false);
    engine::RenderTexture::setActive(nullptr);
}

bool StartPlayer(benchmark::State& state) {
    engine::PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    if (engine::Graphics::Initialize()) return true;
    state.SkipWithError("no GLES 3 device");
    engine::Player::Shutdown();
    return false;
}

void StopPlayer() {
    engine::Graphics::Reset();
    engine::Player::Shutdown();
}

// The GPU blitter without clipped blits: every face pass redraws the whole
// face, as before passes were cut to what changed.
class WholeFaceBlitter : public avatar::MakeUp::MakeupBlitter {
public:
    std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) override {
        return gpu_->CreateTarget(width, height);
    }
    void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& m,
              int pass) override {
        gpu_->Blit(source, dest, m, pass);
    }

private:
    std::shared_ptr<avatar::MakeUp::MakeupBlitter> gpu_ = avatar::MakeUp::GpuMakeupBlitter();
};

// Nine face decals (slots 0 to 8) over a 2048x2048 face, the blush's alpha
// changing pass after pass, as a dragged slider does: the pass redraws the
// blush's rectangle, copied back from the kept base with the six decals
// below the blush, then the blush and the decals over it cut to it. With
// the argument 1 it redraws the whole face: one base blit and nine decal
// blits.
void BM_FacePassNineDecals(benchmark::State& state) {
    if (!StartPlayer(state)) return;
    {
        Role role;
        MakeupManager m(state.range(0) ? std::make_shared<WholeFaceBlitter>() : nullptr);
        m.Initialize(avatar::ModelType::Female, MakeupManager::MMU_CM, role.face, role.body, role.lashes, role.eye,
                     role.hair, role.blit, {});
        m.SetEyelinerInfoTexture(Texture(512, 256, {20, 20, 20, 255}));
        m.SetEyeMakeupInfoTexture(Texture(512, 256, {120, 60, 140, 160}));
        m.SetEyeLidInfoTexture(Texture(256, 128, {230, 200, 200, 200}));
        m.SetBlushInfoTexture(Texture(1024, 1024, {255, 120, 120, 100}));
        m.SetLipGlossInfoTexture(Texture(512, 256, {200, 40, 60, 200}));
        m.SetFaceLineInfoTexture(Texture(256, 256, {40, 40, 40, 220}));
        Finish(*m.m_FaceCombined);
        float alpha = 0;
        for (auto _ : state) {
            alpha = alpha > 0.5f ? 0.1f : alpha + 0.1f;
            m.SetBlushInfoAlpha(alpha);  // one whole face pass
            Finish(*m.m_FaceCombined);
        }
    }
    StopPlayer();
}
BENCHMARK(BM_FacePassNineDecals)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The GPU blitter, waiting for the GPU after every draw and adding up the
// time the copies back (pass 0) and the decal draws take: where a pass
// spends its time. Waiting after each draw costs more than the pass itself
// does (a rasterizer wake-up per draw), so the sum exceeds it.
class TimingBlitter : public avatar::MakeUp::MakeupBlitter {
public:
    double copySeconds = 0, decalSeconds = 0, decalPixels = 0;
    long copies = 0, decals = 0;

    void Reset() {
        copySeconds = decalSeconds = decalPixels = 0;
        copies = decals = 0;
    }
    std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) override {
        return gpu_->CreateTarget(width, height);
    }
    void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& m,
              int pass) override {
        Timed(pass, source, nullptr, [&] { gpu_->Blit(source, dest, m, pass); }, dest);
    }
    bool ClipsBlits() const override { return true; }
    void BlitClipped(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& m,
                     int pass, const engine::Rect& clip) override {
        Timed(pass, source, &clip, [&] { gpu_->BlitClipped(source, dest, m, pass, clip); }, dest);
    }

private:
    template <class Draw>
    void Timed(int pass, const std::shared_ptr<engine::Texture>& source, const engine::Rect* clip, Draw draw,
               engine::RenderTexture& dest) {
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        Finish(dest);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (pass == 0) {
            copySeconds += s;
            ++copies;
            return;
        }
        decalSeconds += s;
        ++decals;
        // Pixels the decal quad can cover inside the clip (unturned, scale 1).
        double w = source->width(), h = source->height();
        if (clip) w = std::min(w, double(clip->width)), h = std::min(h, double(clip->height));
        decalPixels += w * h;
    }
    std::shared_ptr<avatar::MakeUp::MakeupBlitter> gpu_ = avatar::MakeUp::GpuMakeupBlitter();
};

// The pass of BM_FacePassNineDecals/whole:0, each draw waited for on its
// own: the time of the copies back and of the decal draws per pass.
void BM_FacePassPieces(benchmark::State& state) {
    if (!StartPlayer(state)) return;
    {
        Role role;
        auto timing = std::make_shared<TimingBlitter>();
        MakeupManager m(timing);
        m.Initialize(avatar::ModelType::Female, MakeupManager::MMU_CM, role.face, role.body, role.lashes, role.eye,
                     role.hair, role.blit, {});
        m.SetEyelinerInfoTexture(Texture(512, 256, {20, 20, 20, 255}));
        m.SetEyeMakeupInfoTexture(Texture(512, 256, {120, 60, 140, 160}));
        m.SetEyeLidInfoTexture(Texture(256, 128, {230, 200, 200, 200}));
        m.SetBlushInfoTexture(Texture(1024, 1024, {255, 120, 120, 100}));
        m.SetLipGlossInfoTexture(Texture(512, 256, {200, 40, 60, 200}));
        m.SetFaceLineInfoTexture(Texture(256, 256, {40, 40, 40, 220}));
        float alpha = 0;
        // Two passes bring the kept copy up to the blush, as in the steady state measured.
        for (int i = 0; i < 2; ++i) m.SetBlushInfoAlpha(alpha += 0.1f);
        timing->Reset();
        for (auto _ : state) {
            alpha = alpha > 0.5f ? 0.1f : alpha + 0.1f;
            m.SetBlushInfoAlpha(alpha);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["copy_ms"] = 1e3 * timing->copySeconds / n;
        state.counters["decals_ms"] = 1e3 * timing->decalSeconds / n;
        state.counters["copies"] = timing->copies / n;
        state.counters["decals"] = timing->decals / n;
        state.counters["decal_Mpx"] = timing->decalPixels / n / 1e6;
    }
    StopPlayer();
}
BENCHMARK(BM_FacePassPieces)->Unit(benchmark::kMillisecond);

// A plain copy of the bytes one face pass writes: the 2048x2048 face and
// the nine decals (each drawn at its own size), the goal's yardstick.
void BM_MemcpyFacePassBytes(benchmark::State& state) {
    const std::size_t decalPixels = 2 * 512 * 256 + 2 * 512 * 256 + 2 * 256 * 128 + 1024 * 1024 + 512 * 256 + 256 * 256;
    const std::size_t bytes = (std::size_t{2048} * 2048 + decalPixels) * 4;
    std::vector<std::uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFacePassBytes)->Unit(benchmark::kMillisecond);

// Every makeup property of a made-up role changes, then one frame runs.
void BM_FrameEveryPropertyChanges(benchmark::State& state) {
    if (!StartPlayer(state)) return;
    {
        Role role;
        avatar::RoleManager::Role_Materials()["1"] = {{"Face", role.face},     {"Body", role.body},
                                                      {"Lashes", role.lashes}, {"Eye", role.eye},
                                                      {"Blit", role.blit},     {"Ripples", role.ripples}};
        auto* go = engine::GameObject::Create("role");
        auto* mk = go->AddComponent<avatar::makeup>();
        mk->Init("1");
        mk->SetHairMaterial("1", role.hair);
        std::vector<std::shared_ptr<engine::Texture2D>> a, b;
        for (int i = 0; i < 14; ++i) {
            a.push_back(Texture(256, 128, {50, 50, 50, 200}));
            b.push_back(Texture(256, 128, {90, 30, 30, 200}));
        }
        int flip = 0;
        for (auto _ : state) {
            flip ^= 1;
            auto& t = flip ? a : b;
            float v = flip ? 0.25f : 0.75f;
            engine::Color c = flip ? engine::Color(1, 0.5f, 0.5f, 1) : engine::Color(0.5f, 0.5f, 1, 1);
            mk->m_Rotate = v;
            mk->m_DecalPosition = {flip ? 500 : 520, 420};
            mk->m_DecalSize = 1 + v;
            mk->EBrowTexture = t[0];
            mk->EyebrowColor = c;
            mk->EyebrowAlpha = v;
            mk->EyelinerTexture = t[1];
            mk->EyelinerColor = c;
            mk->EyelineAlpha = v;
            mk->EyeMakeupeTexture = t[2];
            mk->EyeMakeupeColor = c;
            mk->EyeMakeupeAlpha = v;
            mk->EyeMakeupeColorOri = flip;
            mk->EyeMakeupArea = t[3];
            mk->EyeLidTexture = t[4];
            mk->EyeLidBumpTexture = t[5];
            mk->EyeLashesTexture = t[6];
            mk->PupilTexture = t[7];
            mk->PupilMaskTexture = t[8];
            mk->PupileColor = c;
            mk->PupilSize = v;
            mk->PupilAlpha = v;
            mk->CorneaSize = v;
            mk->WhitesLight = v;
            mk->FaceLineTexture = t[9];
            mk->FacelinerColor = c;
            mk->FacelinerAlpha = v;
            mk->BlushTexture = t[10];
            mk->BlushColor = c;
            mk->BlushAlpha = v;
            mk->LipGlossTexture = t[11];
            mk->LipGlossColor = c;
            mk->LipGlossAlpha = v;
            mk->LipGlossWettability = v;
            mk->LipGlossLacque = v;
            mk->IsFlashPoint = flip;
            mk->FlashPointSize = v;
            mk->FlashPointLight = v;
            mk->FlashPointDensity = v;
            mk->SkinColor = c;
            mk->SkinLight = v;
            mk->SkinBumpScale = v;
            mk->HairColor = c;
            mk->PermStrength = v;
            mk->PermFrequency = v;
            mk->DyeStrength = v;
            mk->DyeColor = c;
            mk->DyeRegion = t[12];
            mk->FadeOffset = v;
            mk->FadeColor = c;
            mk->Region = v;
            engine::Player::Frame();
            Finish(*mk->m_makeup->m_FaceCombined);
        }
        avatar::RoleManager::ResetTables();
    }
    StopPlayer();
}
BENCHMARK(BM_FrameEveryPropertyChanges)->Unit(benchmark::kMillisecond);

}  // namespace
