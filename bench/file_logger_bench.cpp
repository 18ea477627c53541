// A producer's cost of handing one record to the file logger: the lock is held
// only for the append, the writer thread does the file work.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/log/log.h"
#include "engine/core/player.h"

namespace {

class LoggerRun {
public:
    LoggerRun() {
        dir_ = std::filesystem::temp_directory_path() / "stage-file-logger-bench";
        std::filesystem::remove_all(dir_);
        engine::PlayerSettings settings;
        settings.persistentDataPath = dir_.string();
        engine::Player::Start(settings);
        output_ = std::make_unique<stage::FileLogOutput>();
    }
    ~LoggerRun() {
        output_.reset();
        engine::Player::Shutdown();
        std::filesystem::remove_all(dir_);
    }
    stage::FileLogOutput& output() { return *output_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<stage::FileLogOutput> output_;
};

LoggerRun* g_run = nullptr;

void BM_FileLogEnqueue(benchmark::State& state) {
    if (state.thread_index() == 0) g_run = new LoggerRun();
    stage::LogData data{"接口方法调用：SetHairColor参数：1#ff00ff", "", stage::LogLevel::LOG};
    for (auto _ : state) g_run->output().Log(data);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete g_run;
        g_run = nullptr;
    }
}
BENCHMARK(BM_FileLogEnqueue)->Threads(1)->Threads(4);

}  // namespace
