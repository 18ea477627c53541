// Recording costs: the MP4 recorder against the ffmpeg tool encoding the same
// 150 raw 720x1280 frames with the same x264 preset, bit rate and key-frame
// interval; the GIF encoder against ffmpeg's palette filters; one 1080x1920
// recording frame (blit, read-back, commit) with the plain and the
// deferred read-back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/player.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/media/media_encoder.h"
#include "engine/media/texture_input.h"

namespace {

using namespace engine;

// Shared scratch folder. The ffmpeg benchmarks delete it whole when they end, so each benchmark
// that writes files creates it again first.
const std::filesystem::path kFolder = "/tmp/stage-bench-media";

// Graphics is left out: the encoder benchmarks commit frames from main memory, and
// BM_RecordingFrame initializes graphics itself.
void StartPlayer(int width, int height) {
    PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = kFolder.string();
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
}

// Moving bars with a little noise: content x264 has to work on.
std::vector<std::vector<std::uint8_t>> Frames(int w, int h, int count) {
    // Everything is held in memory at four bytes a pixel: a 720x1280 frame takes 3,686,400 bytes,
    // so 150 of them take about 553 MB.
    std::vector<std::vector<std::uint8_t>> frames(count, std::vector<std::uint8_t>(static_cast<size_t>(w) * h * 4));
    // The fixed seed makes each call with the same arguments return the same bytes, so the encoder
    // and the tool work on equal input.
    unsigned seed = 1;
    for (int f = 0; f < count; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &frames[f][(static_cast<size_t>(y) * w + x) * 4];
                // One step of a linear congruential generator; the unsigned overflow wraps by
                // definition. Bits 16 to 19 are taken, giving noise from 0 to 15.
                seed = seed * 1103515245 + 12345;
                std::uint8_t noise = (seed >> 16) & 15;
                // The red ramp moves four pixels a frame and wraps at 256: x = 250 in frame 3
                // gives 262 & 255 = 6. The XOR then touches only the low four bits, so the bars
                // stay visible under the noise.
                p[0] = static_cast<std::uint8_t>((x + 4 * f) & 255) ^ noise;
                p[1] = static_cast<std::uint8_t>((y + 2 * f) & 255);
                p[2] = static_cast<std::uint8_t>(((x + y) / 8 + f) & 255);
                p[3] = 255;
            }
    return frames;
}

// Blocks until the encoder reports that it has finished, running player frames meanwhile so that a
// callback delivered through the frame loop can arrive. The callback writes to the local `done` by
// reference, so this must not return before it has run.
void WaitFinish(MediaEncoder& encoder) {
    bool done = false;
    encoder.FinishWriting([&](const std::string&, const std::string&) { done = true; });
    while (!done) {
        Player::Frame();
        // The second test skips the sleep once the callback has come, so no extra millisecond is
        // added to the measured time.
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_MP4Recorder(benchmark::State& state) {
    std::filesystem::create_directories(kFolder);
    StartPlayer(720, 1280);
    // Generated outside the timed loop; only committing and encoding are measured.
    auto frames = Frames(720, 1280, 150);
    for (auto _ : state) {
        MP4Settings s;
        s.width = 720, s.height = 1280;
        auto encoder = MediaEncoder::CreateMP4((kFolder / "bench.mp4").string(), s);
        // Frame times are in nanoseconds: frame 1 is at 33,333,333 and frame 149 at 4,966,666,666,
        // which needs 64 bits. Multiplying before dividing keeps the rounding from adding up over
        // the frames.
        for (int i = 0; i < 150; ++i) encoder->CommitFrame(frames[i], i * 1'000'000'000LL / 30);
        // Finishing belongs to the timed part, since frames may still be waiting to be encoded
        // after the last commit.
        WaitFinish(*encoder);
    }
    // kIsRate divides by the elapsed time: three iterations count 450 frames over their total wall
    // time.
    state.counters["frames/s"] = benchmark::Counter(150.0 * state.iterations(), benchmark::Counter::kIsRate);
    Player::Shutdown();
}
BENCHMARK(BM_MP4Recorder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same frames from a raw file (the read costs the tool little next to
// the encoding).
void BM_FfmpegToolMP4(benchmark::State& state) {
    std::filesystem::create_directories(kFolder);
    auto frames = Frames(720, 1280, 150);
    {
        // The block closes the stream, which flushes it, before ffmpeg opens the file.
        std::ofstream raw(kFolder / "frames.rgba", std::ios::binary);
        for (auto& f : frames) raw.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    // A raw file has no header, so the format, size and rate must stand before -i. With -g and
    // -keyint_min at 60 and scene cuts off, key frames fall on frames 0, 60 and 120.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -i " +
                                (kFolder / "frames.rgba").string() +
                                " -vf vflip -c:v libx264 -preset veryfast -b:v 10M -maxrate 10M -bufsize 10M -g 60 "
                                "-keyint_min 60 -sc_threshold 0 -pix_fmt yuv420p " +
                                (kFolder / "tool.mp4").string();
    // Each iteration also pays for starting the process and reading the raw file.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    state.counters["frames/s"] = benchmark::Counter(150.0 * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(kFolder);  // the raw frames are over half a gigabyte
}
BENCHMARK(BM_FfmpegToolMP4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GIFEncoder(benchmark::State& state) {
    std::filesystem::create_directories(kFolder);
    StartPlayer(320, 320);
    auto frames = Frames(320, 320, 30);
    for (auto _ : state) {
        auto encoder = MediaEncoder::CreateGIF((kFolder / "bench.gif").string(), 320, 320, 0.1f);
        // Each frame is committed with time 0; the spacing is the 0.1 given at creation, which
        // matches the tool's -r 10.
        for (auto& f : frames) encoder->CommitFrame(f, 0);
        WaitFinish(*encoder);
    }
    state.counters["frames/s"] = benchmark::Counter(30.0 * state.iterations(), benchmark::Counter::kIsRate);
    Player::Shutdown();
}
BENCHMARK(BM_GIFEncoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The filter splits each flipped frame in two: one copy yields the palette, the other is drawn
// with it, and new=1 takes a fresh palette for every frame. The single quotes in the command keep
// the shell from reading the semicolons as ends of commands.
void BM_FfmpegToolGIF(benchmark::State& state) {
    std::filesystem::create_directories(kFolder);
    auto frames = Frames(320, 320, 30);
    {
        std::ofstream raw(kFolder / "frames320.rgba", std::ios::binary);
        for (auto& f : frames) raw.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    // A palette per frame, as the encoder does.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 320x320 -r 10 -i " +
                                (kFolder / "frames320.rgba").string() +
                                " -vf 'vflip,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1' " +
                                (kFolder / "tool.gif").string();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    state.counters["frames/s"] = benchmark::Counter(30.0 * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(kFolder);
}
BENCHMARK(BM_FfmpegToolGIF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One recording frame at 1080x1920: the blit to the frame size, the read-back
// and the commit into a writer that keeps nothing. Argument 0: plain, 1: deferred.
class NullWriter final : public FrameWriter {
public:
    // The same size as the source texture below, so the blit does not have to scale.
    int frameWidth() const override { return 1080; }
    int frameHeight() const override { return 1920; }
    // Reports success and drops the pixels, which leaves encoding out of the measured time.
    bool CommitFrame(std::span<const std::uint8_t>, std::int64_t) override { return true; }
};

void BM_RecordingFrame(benchmark::State& state) {
    StartPlayer(1080, 1920);
    Graphics::Initialize();
    auto source = std::make_shared<RenderTexture>(1080, 1920, 24);
    // Created up front so that its allocation does not fall into a commit.
    source->Create();
    TextureInput input(std::make_shared<NullWriter>(),
                       state.range(0) ? ReadbackMode::Deferred : ReadbackMode::Immediate);
    // Five untimed commits get first-use work done and let the deferred mode reach its steady
    // state.
    for (int i = 0; i < 5; ++i) input.CommitTexture(*source, i);
    for (auto _ : state) input.CommitTexture(*source, 0);
    // Disposed while graphics is still up, before the reset takes the device away.
    input.Dispose();
    Graphics::Reset();
    Player::Shutdown();
}
BENCHMARK(BM_RecordingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
