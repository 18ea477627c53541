// Unpacking "BundleAssets.zip" at start against `unzip -q` of the same
// archive into an empty folder, in one run so the ratio survives a noisy
// machine. The archive is the sample package's (or $STAGE_BUNDLE_ZIP).
// Every variant unpacks into a fresh empty folder, deleted untimed.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace {

std::string ArchivePath() {
    if (const char* env = std::getenv("STAGE_BUNDLE_ZIP")) return env;
    return STAGE_PACKAGE_DIR "/BundleAssets.zip";
}

std::string Scratch() {
    static const std::string root = [] {
        auto p = std::filesystem::temp_directory_path() / ("stage-unpack-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return root;
}

std::string FreshFolder() {
    static std::atomic<int> n{0};
    const std::string folder = Scratch() + "/run-" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    return folder;
}

template <class Unpack>
void Run(benchmark::State& state, Unpack unpack) {
    const std::string archive = ArchivePath();
    if (!engine::File::Exists(archive)) {
        state.SkipWithError(("no archive at " + archive).c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder();
        state.ResumeTiming();
        if (!unpack(archive, folder)) {
            state.SkipWithError("unpack failed");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(engine::File::Length(archive).value_or(0)));
}

void BM_UnzipCommand(benchmark::State& state) {
    Run(state, [](const std::string& archive, const std::string& folder) {
        const std::string command = "unzip -q '" + archive + "' -d '" + folder + "'";
        return std::system(command.c_str()) == 0;
    });
}

// What start-up does: open, then unpack all-or-nothing (staging folder, then
// one exchange), with `threads` workers.
void BM_StageUnpack(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    Run(state, [threads](const std::string& archive, const std::string& folder) {
        auto zip = engine::ZipArchive::OpenFile(archive);
        return zip && zip->ExtractReplacing(folder, nullptr, engine::ZipArchive::kDefaultMaxUnpackBytes, threads);
    });
}

// The earlier way, for reference: each entry read whole into memory, then
// written to a temporary file and renamed.
void BM_WholeEntryReadThenRename(benchmark::State& state) {
    Run(state, [](const std::string& archive, const std::string& folder) {
        auto zip = engine::ZipArchive::OpenFile(archive);
        if (!zip) return false;
        for (const std::string& name : zip->EntryNames()) {
            const std::string target = engine::Path::Combine(folder, name);
            if (name.back() == '/') {
                engine::Directory::CreateDirectory(target);
                continue;
            }
            auto bytes = zip->Read(name);
            if (!bytes) return false;
            engine::Directory::CreateDirectory(engine::Path::GetDirectoryName(target));
            if (!engine::File::WriteAllBytes(target, *bytes)) return false;
        }
        return true;
    });
}

BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageUnpack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeEntryReadThenRename)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
