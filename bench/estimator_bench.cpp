// The face estimator on a 640-pixel frame of a drawn face: a tracked frame
// (the context has seen the face), a cold one (a fresh context), on one and
// on two threads, and the model load.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "estimator/pelmora.h"
#include "tools/capture-view/drawn_face.h"

namespace {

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
