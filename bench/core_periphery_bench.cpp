// The zip packer and unpacker against Debian's `zip -6` and `unzip` on the
// same 2,000 files (200 MB, text-like so deflate has work to do), and
// reading a 50,000-row table. Each variant writes into a fresh place,
// deleted untimed.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/tables/table_file.h"
#include "core/zip_helper.h"

namespace {

namespace fs = std::filesystem;

// Times packing and unpacking of one generated file tree, once through ZipHelper and once through
// the shell's zip and unzip, and separately the parsing of a table built in memory. The tree and
// the archive made from it are static locals built on first use, and the benchmarks ask for them
// before their timed loops, so building them is not measured. All output goes below one scratch
// folder, under a path that Fresh numbers anew for each iteration.
constexpr int kFiles = 2000;
constexpr std::size_t kFileBytes = 100 * 1000;  // 200 MB in all

// The scratch folder, made at start and deleted at exit with everything in it.
struct ScratchFolder {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    fs::path path = fs::temp_directory_path() / ("stage-periphery-bench-" + std::to_string(::getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        // The error_code overload reports a failure instead of throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
const ScratchFolder scratch;
const fs::path& Scratch() { return scratch.path; }

// 2,000 files in 20 folders, made once.
const fs::path& Source() {
    // The lambda runs on the first call only; later calls return the same path without touching
    // the disk.
    static const fs::path source = [] {
        const fs::path dir = Scratch() / "source";
        std::string line;
        // A fixed start value gives the same text in every run, so timings of different runs
        // compare the same input.
        std::uint32_t seed = 1;
        for (int i = 0; i < kFiles; ++i) {
            // The remainder spreads the files evenly, 100 to a folder: file 41 becomes
            // folder1/file41.txt.
            const fs::path file = dir / ("folder" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".txt");
            fs::create_directories(file.parent_path());
            std::string text;
            text.reserve(kFileBytes);
            while (text.size() < kFileBytes) {
                // Unsigned 32-bit arithmetic wraps around on overflow, which is well defined and
                // keeps the sequence going from file to file.
                seed = seed * 1664525u + 1013904223u;
                text += "row " + std::to_string(seed % 100000) + "\tname_" + std::to_string(seed >> 20) + "\tvalue\n";
            }
            // The last row usually runs past the limit. Cutting it gives each file exactly 100,000
            // bytes, which the throughput figures below count on.
            text.resize(kFileBytes);
            std::ofstream(file, std::ios::binary) << text;
        }
        return dir;
    }();
    return source;
}

// Only makes up a name and creates nothing on disk. The counter is shared by all callers, so a
// number never comes back within a process, whatever the prefix: pack-0 may be followed by zip-1.
fs::path Fresh(const char* what) {
    static std::atomic<int> n{0};
    return Scratch() / (std::string(what) + "-" + std::to_string(n++));
}

// The command's exit code (std::system gives a wait status), -1 when it did not exit.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // The test for -1 comes first because that value means no child was started and is no wait
    // status to take apart. A command ended by a signal gives -1 too.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ZipHelperCompress(benchmark::State& state) {
    // Taken before the loop, so the first call's writing of 2,000 files stays out of the timing.
    const fs::path source = Source();
    for (auto _ : state) {
        const fs::path out = Fresh("pack") / "a.zip";
        if (!stage::ZipHelper::Compress(source.string(), out.string())) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("pack failed");
            break;
        }
        // The numbered parent folder is removed, not just the archive, so neither disk use nor
        // folder count grows with the iterations.
        state.PauseTiming();
        fs::remove_all(out.parent_path());
        state.ResumeTiming();
    }
    // Counts uncompressed bytes, so packers with different ratios stay comparable: 3 iterations
    // make 3 * 2,000 * 100,000 = 600,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileBytes));
}

void BM_ZipCommandLevel6(benchmark::State& state) {
    const fs::path source = Source();
    for (auto _ : state) {
        const fs::path out = Fresh("zip") / "a.zip";
        // zip does not create missing folders for its output, so this has to come first; it is
        // part of the timed work.
        fs::create_directories(out.parent_path());
        // Changing into the source first stores entry names relative to it. With && a failed cd
        // also yields a nonzero code instead of packing the wrong folder.
        if (Shell("cd '" + source.string() + "' && zip -q -r -6 '" + out.string() + "' .") != 0) {
            state.SkipWithError("zip failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(out.parent_path());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileBytes));
}

// Packs the source once; both unpacking benchmarks read this same archive, so they differ only in
// the unpacker.
const fs::path& Archive() {
    static const fs::path archive = [] {
        const fs::path a = Scratch() / "fixture.zip";
        stage::ZipHelper::Compress(Source().string(), a.string());
        return a;
    }();
    return archive;
}

void BM_ZipHelperDecompress(benchmark::State& state) {
    const fs::path archive = Archive();
    for (auto _ : state) {
        const fs::path out = Fresh("unpack");
        // The target folder does not exist yet at this point, so the call starts from nothing in
        // each iteration.
        if (!stage::ZipHelper::Decompress(archive.string(), out.string(), nullptr)) {
            state.SkipWithError("unpack failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileBytes));
}

void BM_UnzipCommand(benchmark::State& state) {
    const fs::path archive = Archive();
    for (auto _ : state) {
        const fs::path out = Fresh("unzip");
        // Our names start with "/"; unzip strips it, stays inside -d and
        // exits 1 for the warning.
        const int code = Shell("unzip -q -o '" + archive.string() + "' -d '" + out.string() + "' 2>/dev/null");
        // Accepts 0 and 1 only: -1 from Shell means the command never exited normally, and codes
        // from 2 up are real failures.
        if (code < 0 || code > 1) {
            state.SkipWithError("unzip failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileBytes));
}

void BM_TableRead50000Rows(benchmark::State& state) {
    // Two header lines, names and then types, come before the data, with tabs between columns and
    // CRLF line ends.
    std::string text = "id\tname\tspeed\tflag\r\nint\tstring\tfloat\tbool\r\n";
    // Row 98, for instance, reads 98, key98, 1.5, true, since 98 % 97 is 1.
    for (int i = 1; i <= 50000; ++i)
        text += std::to_string(i) + "\tkey" + std::to_string(i) + "\t" + std::to_string(i % 97) + ".5\ttrue\r\n";
    for (auto _ : state) {
        // The table lives for one iteration, so its destruction is timed along with the parsing.
        stage::TableObject table(text);
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}

// Wall time: the commands run in child processes, whose CPU time this
// process never sees.
BENCHMARK(BM_ZipHelperCompress)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipCommandLevel6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipHelperDecompress)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Runs wholly in this process, so the default CPU time fits and the library picks the iteration
// count.
BENCHMARK(BM_TableRead50000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
