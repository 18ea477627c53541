// The face estimator on a 640-pixel frame, on both analyses:
// - the skin-patch path on a drawn face: a tracked frame (the context has
//   seen the face), a cold one (a fresh context), on one and on two
//   threads, and the model load;
// - the landmark path (dlib's detector and shape predictor, solvePnP) on the
//   portrait of scripts/setup in a 640x480 frame: tracked frames (a clip of
//   the portrait drifting slightly, followed from frame to frame), a cold
//   frame, the predictor's first read (one iteration: later reads hit the
//   process's copy) and a context's load once it is read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/device/camera_frame_source.h"
#include "estimator/pelmora.h"
#include "tests/estimator/portrait_frames.h"
#include "tools/capture-view/drawn_face.h"

namespace {

namespace fs = std::filesystem;

// A model folder whose landmark model is the packaged shape predictor.
const fs::path& PredictorFolder() {
    static const stage_test::PredictorFolder folder("pelmora-bench-predictor");
    return folder.path();
}

// The portrait scaled to `side` pixels (bilinear) at (left, top) of a grey
// 640 x 480 frame; an empty frame when the portrait is missing.
engine::CameraFrame Place(int side, int left, int top) {
    engine::CameraFrame out;
    const engine::CameraFrame* in = stage_test::Portrait();
    if (!in) return out;
    out.width = 640, out.height = 480;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 128);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (left + x < 0 || left + x >= out.width || top + y < 0 || top + y >= out.height) continue;
            const double sx = (x + 0.5) * in->width / side - 0.5, sy = (y + 0.5) * in->height / side - 0.5;
            const int x0 = std::clamp(static_cast<int>(sx), 0, in->width - 2);
            const int y0 = std::clamp(static_cast<int>(sy), 0, in->height - 2);
            const double fx = std::clamp(sx - x0, 0.0, 1.0), fy = std::clamp(sy - y0, 0.0, 1.0);
            auto at = [&](int xx, int yy, int ch) {
                return in->rgba[(static_cast<std::size_t>(yy) * in->width + xx) * 4 + ch];
            };
            for (int ch = 0; ch < 4; ++ch) {
                const double v = at(x0, y0, ch) * (1 - fx) * (1 - fy) + at(x0 + 1, y0, ch) * fx * (1 - fy) +
                                 at(x0, y0 + 1, ch) * (1 - fx) * fy + at(x0 + 1, y0 + 1, ch) * fx * fy;
                out.rgba[(static_cast<std::size_t>(top + y) * out.width + left + x) * 4 + ch] =
                    static_cast<std::uint8_t>(v + 0.5);
            }
        }
    return out;
}

// The portrait at 480 x 480 in the middle of the frame.
const engine::CameraFrame& Portrait() {
    static const engine::CameraFrame frame = Place(480, 80, 0);
    return frame;
}

// A clip of the portrait drifting a pixel or two and growing a little each
// frame, as a head before a camera does; played forwards and back, so every
// frame follows one close to it.
const std::vector<engine::CameraFrame>& Drift() {
    static const std::vector<engine::CameraFrame> clip = [] {
        std::vector<engine::CameraFrame> frames;
        for (int i = 0; i < 24; ++i) {
            frames.push_back(Place(464 + i, 70 + 2 * i, 8 - i / 2));
            if (!frames.back().valid()) return std::vector<engine::CameraFrame>{};
        }
        return frames;
    }();
    return clip;
}

void* LandmarkReady(bool multiThread, bool largeModel = true) {
    void* ctx = createExpressionEstimator();
    if (initExpressionEstimator(ctx, 1, PredictorFolder().c_str(), multiThread, largeModel) != PELMORA_OK) {
        deleteExpressionEstimator(ctx);
        return nullptr;
    }
    return ctx;
}

// Registered first so that it runs first: the predictor's read from disk.
void BM_LandmarkPredictorFirstRead(benchmark::State& state) {
    for (auto _ : state) {
        void* ctx = LandmarkReady(true);
        if (!ctx) {
            state.SkipWithError("the shape predictor does not load");
            break;
        }
        deleteExpressionEstimator(ctx);
    }
}
BENCHMARK(BM_LandmarkPredictorFirstRead)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LandmarkTrackedFrame(benchmark::State& state) {
    const auto& clip = Drift();
    void* ctx = clip.empty() ? nullptr : LandmarkReady(state.range(0) > 1, state.range(1) != 0);
    std::vector<float> out(PELMORA_ESTIMATE_SIZE);
    auto estimate = [&](const engine::CameraFrame& f) {
        return getExpressionFromByte(ctx, f.rgba.data(), f.width, f.height, 640, out.data(), 1, 2, 0, 0, 1);
    };
    if (!ctx || estimate(clip[0]) != PELMORA_OK) {
        state.SkipWithError("no portrait, no predictor or no face: run scripts/setup");
        if (ctx) deleteExpressionEstimator(ctx);
        return;
    }
    std::size_t at = 0, lost = 0;
    const std::size_t period = 2 * clip.size() - 2;
    for (auto _ : state) {
        const std::size_t k = ++at % period;
        const int r = estimate(clip[k < clip.size() ? k : period - k]);
        lost += r != PELMORA_OK;
        benchmark::DoNotOptimize(r);
    }
    state.counters["lost"] = static_cast<double>(lost);
    deleteExpressionEstimator(ctx);
}
// Arguments: threads, large model. (At the small model's half scale the
// portrait's face, about 75 pixels, is below the detector's 80-pixel window.)
BENCHMARK(BM_LandmarkTrackedFrame)->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);

void BM_LandmarkColdFrame(benchmark::State& state) {
    const auto& f = Portrait();
    if (!f.valid()) {
        state.SkipWithError("no portrait: run scripts/setup");
        return;
    }
    std::vector<float> out(PELMORA_ESTIMATE_SIZE);
    for (auto _ : state) {
        void* ctx = LandmarkReady(state.range(0) > 1);
        if (!ctx) {
            state.SkipWithError("the shape predictor does not load");
            break;
        }
        const int r = getExpressionFromByte(ctx, f.rgba.data(), f.width, f.height, 640, out.data(), 1, 2, 0, 0, 1);
        benchmark::DoNotOptimize(r);
        deleteExpressionEstimator(ctx);
    }
}
BENCHMARK(BM_LandmarkColdFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A context's model load once the predictor has been read.
void BM_LandmarkModelLoad(benchmark::State& state) {
    void* ctx = createExpressionEstimator();
    for (auto _ : state)
        benchmark::DoNotOptimize(initExpressionEstimator(ctx, 1, PredictorFolder().c_str(), 1, 1));
    deleteExpressionEstimator(ctx);
}
BENCHMARK(BM_LandmarkModelLoad)->Unit(benchmark::kMicrosecond);

const engine::CameraFrame& Frame() {
    static const engine::CameraFrame frame = [] {
        stage_test::FacePose pose;
        pose.yaw = 12, pose.roll = -6, pose.jaw = 0.4f;
        return stage_test::DrawFace(640, 480, pose);
    }();
    return frame;
}

void* Ready(bool multiThread) {
    void* ctx = createExpressionEstimator();
    initExpressionEstimator(ctx, 0, nullptr, multiThread, 1);
    return ctx;
}

void BM_TrackedFrame(benchmark::State& state) {
    void* ctx = Ready(state.range(0) > 1);
    const auto& f = Frame();
    std::vector<float> out(PELMORA_ESTIMATE_SIZE);
    getExpressionFromByte(ctx, f.rgba.data(), f.width, f.height, 640, out.data(), 1, 2, 0, 0, 1);
    for (auto _ : state) {
        const int r = getExpressionFromByte(ctx, f.rgba.data(), f.width, f.height, 640, out.data(), 1, 2, 0, 0, 1);
        benchmark::DoNotOptimize(r);
    }
    deleteExpressionEstimator(ctx);
}
BENCHMARK(BM_TrackedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ColdFrame(benchmark::State& state) {
    const auto& f = Frame();
    std::vector<float> out(PELMORA_ESTIMATE_SIZE);
    for (auto _ : state) {
        void* ctx = Ready(state.range(0) > 1);
        const int r = getExpressionFromByte(ctx, f.rgba.data(), f.width, f.height, 640, out.data(), 1, 2, 0, 0, 1);
        benchmark::DoNotOptimize(r);
        deleteExpressionEstimator(ctx);
    }
}
BENCHMARK(BM_ColdFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ModelLoad(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "pelmora-bench-model";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config_v3.0.0.txt") << "landmark_model = MODEL_ZK_IM_FT_v2.0.0.mnn\n";
    std::ofstream(dir / "MODEL_ZK_IM_FT_v2.0.0.mnn") << "pelmora-landmarks 1\n";
    void* ctx = createExpressionEstimator();
    for (auto _ : state) benchmark::DoNotOptimize(initExpressionEstimator(ctx, 1, dir.c_str(), 1, 1));
    deleteExpressionEstimator(ctx);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
