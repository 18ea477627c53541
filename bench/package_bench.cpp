// The resource package: a 200-file, 200 MB update from a loopback server
// through the downloader (10 transfers at once, streamed, verified), against
// one sequential libcurl fetch of the same bytes; and the up-to-date check
// of a 5,000-entry manifest that every wake-up runs.
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/io/digest.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"
#include "engine/package/resource_package.h"

namespace {

namespace fs = std::filesystem;

// 200 files of 1 MiB make 209,715,200 bytes. The update and the sequential fetch both use these
// two constants, so their byte rates can be compared.
constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 1024 * 1024;

// Maps a file name to base/name. The main and the fallback address are the same, so falling back
// reaches the same loopback server.
class Remote final : public engine::IRemoteServices {
public:
    explicit Remote(std::string base) : base_(std::move(base)) {}
    std::string GetRemoteMainURL(const std::string& f) override { return base_ + "/" + f; }
    std::string GetRemoteFallbackURL(const std::string& f) override { return base_ + "/" + f; }

private:
    std::string base_;
};

// Serves a folder over HTTP from its own thread for as long as the object lives. The thread
// captures `this`, so the object has to stay where it was built.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    explicit Server(const std::string& root) {
        http.set_mount_point("/", root);
        // Binding happens before the thread starts, so the port is known, and base() is usable,
        // once the constructor returns. The constructor then waits until the server is running, so
        // the first request cannot come too early.
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // Stopping comes first: it makes the listen call return, and without that the join would
        // wait forever.
        http.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// The process id keeps two runs at the same time apart, and `what` keeps the benchmarks of one run
// apart. Callers remove the folder both before and after use.
std::string TempRoot(const char* what) {
    return (fs::temp_directory_path() / (std::string("stage-bench-") + what + "-" + std::to_string(::getpid()))).string();
}

// A package of `count` files of `size` bytes in `folder`, version "1".
engine::PackageManifest WritePackage(const std::string& folder, int count, std::size_t size, bool writeFiles) {
    engine::Directory::CreateDirectory(folder);
    engine::PackageManifest m;
    m.packageName = "DefaultPackage";
    m.packageVersion = "1";
    // The fixed seed gives the same file contents, and so the same digests, in every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (int i = 0; i < count; ++i) {
        // Filled even when no files are written, because the manifest needs a digest for each
        // entry. The cast keeps the low byte of each 32-bit draw.
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string name = "file_" + std::to_string(i) + ".data";
        if (writeFiles) engine::File::WriteAllBytes(engine::Path::Combine(folder, name), bytes);
        // Size and digest come from the very buffer that was written, so a file that arrives whole
        // matches its entry.
        m.files.push_back({name, bytes.size(), engine::Sha256Hex(bytes)});
        // Asset/3 points to file_3.data: one asset for each file.
        m.assets.push_back({"Asset/" + std::to_string(i), name, "", false});
    }
    // The version is part of the manifest's file name and also the whole content of the .version
    // file. The two must agree, since a client reads the version first and then asks for the
    // manifest of that version.
    engine::File::WriteAllText(engine::Path::Combine(folder, "DefaultPackage_1.json"), m.ToJson());
    engine::File::WriteAllText(engine::Path::Combine(folder, "DefaultPackage.version"), "1");
    return m;
}

engine::PlayerSettings Settings(const std::string& root) {
    engine::PlayerSettings s;
    s.persistentDataPath = root + "/persistent";
    s.streamingAssetsPath = root + "/package";
    s.dataPath = root + "/data";
    return s;
}

// Creates the package in host mode and brings its manifest up to date, without downloading any
// package files. The player must be running, because both waits move the operations on by running
// frames.
engine::ResourcePackage* UpdatedHostPackage(const std::string& base) {
    auto* package = engine::ResourcePackages::CreatePackage("DefaultPackage");
    engine::InitializeParameters p;
    p.mode = engine::EPlayMode::HostPlayMode;
    p.remoteServices = std::make_shared<Remote>(base);
    package->InitializeAsync(p);
    auto version = package->UpdatePackageVersionAsync();
    while (!version->isDone()) engine::Player::RunFrames(1);
    // Only valid once the version request is done, since its result is the argument here.
    auto manifest = package->UpdatePackageManifestAsync(version->packageVersion());
    while (!manifest->isDone()) engine::Player::RunFrames(1);
    return package;
}

void BM_PackageUpdate200Files200MB(benchmark::State& state) {
    const std::string root = TempRoot("update");
    fs::remove_all(root);
    WritePackage(root + "/server", kFiles, kFileSize, true);
    Server server(root + "/server");
    engine::Player::Start(Settings(root));
    for (auto _ : state) {
        // The pause covers clearing the cache and fetching the manifest again, so the timed part
        // is the download alone.
        state.PauseTiming();
        // Packages are dropped before their cache is deleted. Without the deletion the second
        // iteration would find every file in place and download nothing.
        engine::ResourcePackages::Reset();
        fs::remove_all(root + "/persistent/yoo");
        auto* package = UpdatedHostPackage(server.base());
        // The benchmark argument is the number of transfers at once: 10, or 1 for comparison.
        auto downloader = package->CreateResourceDownloader(static_cast<int>(state.range(0)), 0, 60);
        state.ResumeTiming();
        downloader->BeginDownload();
        while (!downloader->isDone()) {
            engine::Player::RunFrames(1);
            // The short sleep leaves the processor to the transfers and the server instead of
            // spinning through frames. It can lengthen the result by little more than its own 200
            // microseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (downloader->status() != engine::EOperationStatus::Succeed) state.SkipWithError("download failed");
    }
    // Counts payload only, 200 MiB for each iteration, without HTTP headers or the manifest.
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
    engine::ResourcePackages::Reset();
    engine::Player::Shutdown();
    fs::remove_all(root);
}
BENCHMARK(BM_PackageUpdate200Files200MB)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SequentialFetchOfTheSameBytes(benchmark::State& state) {
    const std::string root = TempRoot("fetch");
    fs::remove_all(root);
    engine::Directory::CreateDirectory(root);
    {
        // One file as large as the 200 package files together, so this fetch makes a single
        // request.
        std::vector<std::uint8_t> bytes(kFiles * kFileSize, 0x5A);
        engine::File::WriteAllBytes(root + "/all.data", bytes);
    }
    Server server(root);
    for (auto _ : state) {
        std::string error;
        // The body stays in memory and is neither hashed here nor written to disk, unlike in the
        // package update. The result is a yardstick for the bare transfer.
        auto body = engine::WebRequest::GetBlocking(server.base() + "/all.data", 0, &error);
        // A missing body is tested before its size is read; the size test catches a transfer that
        // was cut short.
        if (!body || body->size() != kFiles * kFileSize) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
    fs::remove_all(root);
}
BENCHMARK(BM_SequentialFetchOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UpToDateCheckOf5000Entries(benchmark::State& state) {
    const std::string root = TempRoot("check");
    fs::remove_all(root);
    // Every file already in the cache (tiny files: the check reads sizes only).
    const auto m = WritePackage(root + "/persistent/yoo/DefaultPackage/CacheFiles", 5000, 16, true);
    // WritePackage has put its manifest beside the data files in CacheFiles. The saved copy and
    // its version belong one folder higher, so both are written again there.
    engine::File::WriteAllText(root + "/persistent/yoo/DefaultPackage/DefaultPackage_1.json", m.ToJson());
    engine::File::WriteAllText(root + "/persistent/yoo/DefaultPackage/DefaultPackage.version", "1");
    engine::Player::Start(Settings(root));
    engine::ResourcePackages::Reset();
    auto* package = engine::ResourcePackages::CreatePackage("DefaultPackage");
    engine::InitializeParameters p;
    p.mode = engine::EPlayMode::HostPlayMode;
    // Host mode is given an address, but this benchmark calls neither update step and begins no
    // download.
    p.remoteServices = std::make_shared<Remote>("http://127.0.0.1:9");
    package->InitializeAsync(p);  // takes the saved manifest
    for (auto _ : state) {
        // Creating the downloader is the check itself: it works out which of the 5,000 entries
        // still have to be fetched. It is never started.
        auto downloader = package->CreateResourceDownloader(10, 3, 60);
        // Any other count means that files were not recognised in the cache, and the time would
        // then describe a different case.
        if (downloader->totalDownloadCount() != 0) state.SkipWithError("not up to date");
        benchmark::DoNotOptimize(downloader);
    }
    engine::ResourcePackages::Reset();
    engine::Player::Shutdown();
    fs::remove_all(root);
}
BENCHMARK(BM_UpToDateCheckOf5000Entries)->Unit(benchmark::kMillisecond);

void BM_ParseManifestOf5000Entries(benchmark::State& state) {
    const std::string root = TempRoot("parse");
    fs::remove_all(root);
    // No data files are written, but the entries still get real sizes and digests, so the text is
    // as long as that of a real manifest.
    const auto m = WritePackage(root, 5000, 16, false);
    // Serialized once before the loop, so neither disk access nor writing JSON is part of the
    // parse time.
    const std::string text = m.ToJson();
    for (auto _ : state) benchmark::DoNotOptimize(engine::PackageManifest::Parse(text));
    fs::remove_all(root);
}
BENCHMARK(BM_ParseManifestOf5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace
