// The colour lookup filter's cost on a 1080x1920 frame of the reference
// scene (bench/reference_scene.h): the frame alone, with an idle filter
// (no strip: the camera skips it), and with a 32-strip at blend 1. Each frame
// is rendered off-screen and read back whole, as a recording would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/reference_scene.h"
#include "engine/core/player.h"
#include "engine/gfx/lut_filter.h"

namespace {

using namespace engine;

std::shared_ptr<Texture2D> WarmStrip(int n) {
    auto strip = std::make_shared<Texture2D>(n * n, n, TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(n) * n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x) {
            const int r = (x % n) * 255 / (n - 1), g = y * 255 / (n - 1), b = (x / n) * 255 / (n - 1);
            px[static_cast<std::size_t>(y) * n * n + x] = {static_cast<std::uint8_t>(std::min(255, r + 16)),
                                                           static_cast<std::uint8_t>(g),
                                                           static_cast<std::uint8_t>(b * 4 / 5), 255};
        }
    strip->SetPixels32(px);
    strip->Apply(false);
    return strip;
}

// Argument: 0 no filter, 1 idle filter, 2 filter at blend 1.
void BM_FrameWithLutFilter(benchmark::State& state) {
    constexpr int kW = 1080, kH = 1920;
    PlayerSettings settings;
    settings.screenWidth = kW;
    settings.screenHeight = kH;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
    {
        reference_scene::Scene scene = reference_scene::Build(kW, kH, 1);
        if (state.range(0) > 0) {
            auto* filter = scene.camera->gameObject()->AddComponent<LutFilter>();
            if (state.range(0) == 2) filter->setLookupTexture(WarmStrip(32));
            filter->setBlend(1);
        }
        Texture2D frame(kW, kH, TextureFormat::RGBA32, false);
        auto renderAndRead = [&] {
            Player::Frame();
            RenderTexture::setActive(scene.target.get());
            frame.ReadPixels({0, 0, float(kW), float(kH)}, 0, 0, false);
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
BENCHMARK(BM_FrameWithLutFilter)->ArgName("filter")->DenseRange(0, 2)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
