// GIF decoding and the effect pool: a 100-frame 480x480 GIF through the
// block reader (one composited screen at a time) against giflib's
// whole-file read (every raster kept, nothing composited), and a
// "GenerateEffect" that walks 100 playing instances to reuse the idle one.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/media/gif_decoder.h"
#include "engine/particles/particle_system.h"
#include "stage/effects/game_effect_manager.h"
#include "tests/support/gif_writer.h"

namespace {

// 100 frames of 480x480: a full first frame, then moving 120x120 patches
// with transparency, as animated stickers are made.
const std::vector<std::uint8_t>& Sticker() {
    // Built once and shared by both decoders, so they read identical bytes; each fetches it before
    // its timed loop.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<engine::Color32> palette;
        // The third channel wraps modulo 256 in the cast: entry 100 gives 700, stored as 188.
        for (int i = 0; i < 256; ++i)
            palette.emplace_back(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 7), 255);
        stage_test::GifPlan plan = stage_test::Screen(480, 480, palette);
        std::vector<std::uint8_t> full(480 * 480);
        // Row plus column modulo 255 draws diagonals with indices 0 to 254: pixel 481 is row 1,
        // column 1 and gets 2. Index 255, the transparent one of the later patches, does not occur
        // here.
        for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>((i / 480 + i % 480) % 255);
        plan.images.push_back(stage_test::Patch(0, 0, 480, 480, full).Delay(4));
        // Starts at 1 because the full image is frame 0; 99 patches bring the total to 100.
        for (int f = 1; f < 100; ++f) {
            std::vector<std::uint8_t> patch(120 * 120);
            // Modulo 256 here, so each patch of 14,400 pixels also contains index 255 and has
            // transparent spots.
            for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<std::uint8_t>((i + f * 13) % 256);
            // Offsets stay below 360 = 480 - 120, which keeps the patch inside the screen: f = 10
            // lands at (10, 170). The disposal value cycles through 2, 3 and 1, so the frames mix
            // clearing, restoring and keeping.
            plan.images.push_back(stage_test::Patch((f * 37) % 360, (f * 53) % 360, 120, 120, patch)
                                      .Transparent(255)
                                      .Dispose(f % 3 + 1)
                                      .Delay(4));
        }
        return stage_test::WriteGif(plan);
    }();
    return bytes;
}

void BM_GifBlockReader(benchmark::State& state) {
    const auto& bytes = Sticker();
    for (auto _ : state) {
        // A new reader in each iteration starts again at the first block.
        engine::GifBlockReader reader(bytes);
        int images = 0;
        while (reader.hasMoreData()) {
            if (reader.nextBlockKind() == engine::GifBlockKind::Image) {
                auto image = reader.ReadImage();
                benchmark::DoNotOptimize(image->pixels.data());
                ++images;
            } else {
                // Blocks other than images still have to be consumed, or the loop would stay on
                // the same one.
                reader.Skip();
            }
        }
        // Guards the rate below, which assumes 100 decoded frames per iteration.
        if (images != 100) state.SkipWithError("not every image decoded");
    }
    state.counters["frames/s"] = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GifBlockReader)->Unit(benchmark::kMillisecond);

// A read position over bytes it does not own; the vector must outlive it. The position never
// passes the end, so size minus position cannot wrap.
struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};
// The read callback handed to giflib, which passes the Memory back through UserData. It copies
// what is left when less than n remains: with 10 bytes left and 255 asked for, it returns 10, and
// at the end 0, which giflib treats as a short read.
int ReadMemory(GifFileType* gif, GifByteType* into, int n) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes->size() - m->at);
    std::memcpy(into, m->bytes->data() + m->at, count);
    m->at += count;
    return static_cast<int>(count);
}

void BM_GiflibWholeFileRead(benchmark::State& state) {
    const auto& bytes = Sticker();
    for (auto _ : state) {
        // Made anew in each iteration so that reading starts at byte 0.
        Memory memory{&bytes};
        int error = 0;
        GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
        // The order matters: a null handle stops the test before DGifSlurp or ImageCount touches
        // it.
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 100) state.SkipWithError("slurp failed");
        // Closing also frees the saved images, and has to happen after a failed slurp as well.
        if (gif) {
            benchmark::DoNotOptimize(gif->SavedImages);
            DGifCloseFile(gif, &error);
        }
    }
    state.counters["frames/s"] = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GiflibWholeFileRead)->Unit(benchmark::kMillisecond);

// Measures the search for an idle effect at its longest: the list holds 100 busy instances and the
// only idle one is last.
void BM_GenerateEffectWith100Playing(benchmark::State& state) {
    engine::PlayerSettings settings;
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    {
        auto* manager = stage::GameEffectManager::Instance();
        auto* original = engine::GameObject::Create("sparkle");
        original->AddComponent<engine::ParticleSystem>();
        auto* child = engine::GameObject::Create("ring");
        child->transform()->SetParent(original->transform(), false);
        child->AddComponent<engine::ParticleSystem>();
        auto* effect = original->AddComponent<stage::GameEffect>();
        effect->Init();
        // The pool is seeded by hand with the original, under the same name the calls below ask
        // for.
        manager->effectPool["sparkle"].emplace_back(effect);
        for (int i = 0; i < 100; ++i) manager->GenerateEffectFunc("sparkle", "");
        manager->CreateEffect("sparkle");  // the idle one at the end of the list
        for (auto _ : state) {
            manager->GenerateEffectFunc("sparkle", "");
            state.PauseTiming();
            // Ends the effect just started, untimed, so that the next iteration finds an idle one
            // at the end again instead of having to add another.
            manager->effectPool["sparkle"].back()->Die();
            state.ResumeTiming();
        }
        // 101 is 100 playing instances plus the idle one. A larger pool means some call created an
        // instance, and the time would no longer be that of reuse.
        if (manager->effectPool["sparkle"].size() != 101) state.SkipWithError("the pool grew");
    }
    // The manager is emptied while the player and the objects in its pool still exist.
    stage::GameEffectManager::Reset();
    engine::Player::Shutdown();
}
BENCHMARK(BM_GenerateEffectWith100Playing)->Unit(benchmark::kMicrosecond);

}  // namespace

