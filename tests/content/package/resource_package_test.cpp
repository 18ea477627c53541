/*
 * Takes a resource package through initialisation, update, download, cache clearing and loading,
 * then tests YooAssetManager on top of it. Updated performs the first three steps in their
 * required order, and most tests go on from the package it returns. Download results are checked
 * from several sides: the downloader's status and callbacks, the server's request counts and the
 * files in the cache folder. The package registry and that folder outlive a single case, so the
 * loops over download cases clear both before each round.
 */
#include <fmt/format.h>

#include "content/package/hot_update_manager.h"
#include "content/package/yoo_asset_manager.h"
#include "package_fixture.h"

namespace stage_test {
namespace {

using engine::EOperationStatus;
using engine::LogType;

class ResourcePackageTest : public PackageFixture {
public:
    // Parameters for a package that downloads: the two addresses are the main server and the one
    // used when it fails, and the query service tells which files the app already ships.
    engine::InitializeParameters Host(const std::string& main, const std::string& fallback) {
        engine::InitializeParameters p;
        p.mode = engine::EPlayMode::HostPlayMode;
        p.remoteServices = std::make_shared<HotUpdate::Tool::RemoteServices>(main, fallback);
        p.buildinQueryServices = std::make_shared<HotUpdate::Tool::QueryStreamingAssetsFileServices>();
        return p;
    }
    // Initialise, version, manifest: the package at the server's version.
    engine::ResourcePackage* Updated(const engine::InitializeParameters& p, std::string* failure = nullptr) {
        // Each step needs the one before it, as the manifest is requested for the version the
        // server has just named. A failed step returns null, and the "version: " or "manifest: "
        // prefix in failure tells which one it was.
        auto* package = engine::ResourcePackages::CreatePackage("DefaultPackage");
        auto init = package->InitializeAsync(p);
        // Initialisation is complete when the call returns, without a frame being run.
        EXPECT_TRUE(init->isDone());
        auto version = package->UpdatePackageVersionAsync();
        EXPECT_TRUE(RunUntil([&] { return version->isDone(); }));
        // Handled as a result instead of an assertion, so a test can expect the update to fail and
        // look at the reason.
        if (version->status() != EOperationStatus::Succeed) {
            if (failure) *failure = "version: " + version->error();
            return nullptr;
        }
        auto manifest = package->UpdatePackageManifestAsync(version->packageVersion());
        EXPECT_TRUE(RunUntil([&] { return manifest->isDone(); }));
        if (manifest->status() != EOperationStatus::Succeed) {
            if (failure) *failure = "manifest: " + manifest->error();
            return nullptr;
        }
        return package;
    }
};

// Each row gives a server condition and downloader settings, and the loop checks the outcome file
// by file. One bad file makes the whole download fail, but the other changed files must still
// reach the cache.
TEST_F(ResourcePackageTest, DownloadsFromTheServerAgainstTheCache) {
    const struct Case {
        const char* name;
        std::function<void(PackageServer&, ResourcePackageTest&)> arrange;
        bool refuseMain = false;
        int maxNumber = 10, retries = 2, timeout = 60;
        int files;                      // to download
        EOperationStatus end;
        std::vector<std::string> errors;  // files reported failed ("" = the first changed one)
        // The first try plus the retries: the 404 row allows 2 retries and expects 3 requests, and
        // the idle row allows none and expects 1.
        int requestsOfFailed = 0;       // transfers of that file (retries included)
    } cases[] = {
        {"up to date", [](PackageServer&, ResourcePackageTest& t) { t.ServeVersionOne(); }, false, 10, 2, 60, 0,
         EOperationStatus::Succeed, {}},
        {"three new files", nullptr, false, 10, 2, 60, 3, EOperationStatus::Succeed, {}},
        {"main refused, fallback serving", nullptr, true, 10, 2, 60, 3, EOperationStatus::Succeed, {}},
        {"404", [](PackageServer& s, ResourcePackageTest& t) { s.Missing(t.ChangedFiles()[0]); }, false, 10, 2, 60, 3,
         EOperationStatus::Failed, {""}, 3},
        {"wrong hash", [](PackageServer& s, ResourcePackageTest& t) { s.Corrupt(t.ChangedFiles()[0]); }, false, 10, 1, 60,
         3, EOperationStatus::Failed, {""}, 2},
        {"truncated body", [](PackageServer& s, ResourcePackageTest& t) { s.Truncate(t.ChangedFiles()[0]); }, false, 10,
         1, 60, 3, EOperationStatus::Failed, {""}, 2},
        {"idle transfer", [](PackageServer& s, ResourcePackageTest& t) { s.Stall(t.ChangedFiles()[0]); }, false, 10, 0,
         1, 3, EOperationStatus::Failed, {""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResourcePackages::Reset();
        engine::Directory::Delete((tempDir_ / "persistent/yoo").string());
        // The first row puts version 1 on the server, so version 2 is written again for every row.
        content_builder::WritePackage(TestPackage(2), serverFolder());
        // A server per row starts its request counts at zero.
        PackageServer server(serverRoot());
        if (c.arrange) c.arrange(server, *this);
        const std::string base = server.base() + "Android/1.0";
        std::string failure;
        // With the main address refusing, the version and manifest requests have to go through the
        // fallback too, not only the file downloads.
        auto* package = Updated(Host(c.refuseMain ? RefusingBase() + "Android/1.0" : base, base), &failure);
        ASSERT_NE(package, nullptr) << failure;
        auto downloader = package->CreateResourceDownloader(c.maxNumber, c.retries, c.timeout);
        EXPECT_EQ(downloader->totalDownloadCount(), c.files);
        std::int64_t expectedBytes = 0;
        // Only the changed files count towards the total; the sizes of files shipped with the app
        // are left out.
        for (const auto& name : ChangedFiles()) expectedBytes += static_cast<std::int64_t>(v2_.FindFile(name)->size);
        EXPECT_EQ(downloader->totalDownloadBytes(), c.files ? expectedBytes : 0);
        std::vector<std::string> errors;
        std::vector<int> counts;
        downloader->OnDownloadErrorCallback = [&](const std::string& f, const std::string&) { errors.push_back(f); };
        // Totals must stay the same in every report, and the bytes received may not exceed them,
        // retries included.
        downloader->OnDownloadProgressCallback = [&](int total, int current, std::int64_t totalBytes, std::int64_t bytes) {
            EXPECT_EQ(total, c.files);
            EXPECT_EQ(totalBytes, expectedBytes);
            EXPECT_LE(bytes, totalBytes);
            counts.push_back(current);
        };
        downloader->BeginDownload();
        ASSERT_TRUE(RunUntil([&] { return downloader->isDone(); }));
        EXPECT_EQ(downloader->status(), c.end);
        std::vector<std::string> expectedErrors;
        // An empty entry stands for the first changed file, whose name comes from the manifest and
        // not from the table.
        for (const auto& e : c.errors) expectedErrors.push_back(e.empty() ? ChangedFiles()[0] : e);
        EXPECT_EQ(errors, expectedErrors);
        // Files the app package ships are never fetched.
        for (const auto& f : v2_.files)
            if (v1_.FindFile(f.name)) EXPECT_EQ(server.requests(f.name), 0) << f.name;
        for (const auto& name : ChangedFiles()) {
            const bool failed = std::find(expectedErrors.begin(), expectedErrors.end(), name) != expectedErrors.end();
            const auto size = engine::File::Length(engine::Path::Combine(cacheFiles(), name));
            // Only a whole, verified file enters the cache; no temporary file stays.
            EXPECT_EQ(size.has_value(), c.files > 0 && !failed) << name;
            if (size) EXPECT_EQ(*size, v2_.FindFile(name)->size);
            EXPECT_FALSE(engine::File::Exists(engine::Path::Combine(cacheFiles(), name) + ".tmp"));
            if (failed) EXPECT_EQ(server.requests(name), c.requestsOfFailed) << name;
        }
        if (c.end == EOperationStatus::Succeed && c.files > 0) {
            // The last progress report has to count all three files as finished.
            EXPECT_EQ(counts.back(), 3);
            // Nothing is left to fetch once the cache holds the version.
            EXPECT_EQ(package->CreateResourceDownloader(10, 0)->totalDownloadCount(), 0);
        }
    }
}

// Both limits are below the three files due, so the limit and not the amount of work decides the
// peak.
TEST_F(ResourcePackageTest, AtMostTheGivenNumberOfTransfersRunAtOnce) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        engine::ResourcePackages::Reset();
        engine::Directory::Delete((tempDir_ / "persistent/yoo").string());
        PackageServer server(serverRoot());
        // Holds every request long enough for transfers to overlap; with instant answers the peak
        // could stay below the limit.
        server.Delay(150);
        const std::string base = server.base() + "Android/1.0";
        auto* package = Updated(Host(base, base));
        ASSERT_NE(package, nullptr);
        auto downloader = package->CreateResourceDownloader(n, 0);
        downloader->BeginDownload();
        ASSERT_TRUE(RunUntil([&] { return downloader->isDone(); }));
        EXPECT_EQ(downloader->status(), EOperationStatus::Succeed);
        // The version and manifest requests run one at a time, so they add nothing above 1 to the
        // peak.
        EXPECT_EQ(server.maxInFlight(), n);
    }
}

TEST_F(ResourcePackageTest, ACancelledDownloaderFailsAndReportsNothingMore) {
    PackageServer server(serverRoot());
    // Answers take 300 ms, so the cancel that follows one frame arrives while the transfers are
    // still waiting.
    server.Delay(300);
    const std::string base = server.base() + "Android/1.0";
    auto* package = Updated(Host(base, base));
    ASSERT_NE(package, nullptr);
    auto downloader = package->CreateResourceDownloader(10, 2);
    int reports = 0;
    downloader->OnDownloadProgressCallback = [&](int, int, std::int64_t, std::int64_t) { ++reports; };
    downloader->OnDownloadErrorCallback = [&](const std::string&, const std::string&) { ++reports; };
    downloader->BeginDownload();
    engine::Player::RunFrames(1);
    // Counted before the cancel, so that any later callback shows up as a difference.
    const int before = reports;
    downloader->CancelDownload();
    EXPECT_EQ(downloader->status(), EOperationStatus::Failed);
    EXPECT_EQ(downloader->error(), "user cancel");
    // Outlasts the server's delay, and the frames after it give late answers a chance to be
    // reported. None may be, and no file may enter the cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine::Player::RunFrames(3);
    EXPECT_EQ(reports, before);
    for (const auto& name : ChangedFiles()) EXPECT_FALSE(engine::File::Exists(engine::Path::Combine(cacheFiles(), name)));
}

TEST_F(ResourcePackageTest, AManifestWithAHostileNameFailsItsUpdate) {
    // Covers a parent folder, an absolute path, a leading and an inner backslash, a drive prefix
    // and an embedded zero byte. The last one needs its explicit length, since a plain literal
    // would end at the zero.
    const std::string names[] = {"../evil.data", "/etc/evil", "\\evil", "a\\b.data", "C:evil.data", std::string("a\0b", 3)};
    for (const std::string& hostile : names) {
        SCOPED_TRACE(hostile);
        engine::ResourcePackages::Reset();
        engine::Directory::Delete((tempDir_ / "persistent/yoo").string());
        auto manifest = nlohmann::json::parse(*engine::File::ReadAllText(serverFolder() + "/DefaultPackage_2.json"));
        // The name is changed in the file list and in the asset that refers to it, so the two
        // still agree and only the name itself can be the reason for rejection.
        manifest["files"][0]["name"] = hostile;
        manifest["assets"][0]["file"] = hostile;
        engine::File::WriteAllText(serverFolder() + "/DefaultPackage_2.json", manifest.dump());
        PackageServer server(serverRoot());
        const std::string base = server.base() + "Android/1.0";
        std::string failure;
        // The version step succeeds, and the failure text checked next shows that the manifest
        // step is the one that refuses.
        EXPECT_EQ(Updated(Host(base, base), &failure), nullptr);
        EXPECT_NE(failure.find("manifest: the manifest is not valid: unsafe file name"), std::string::npos) << failure;
        // Nothing was saved for that version.
        EXPECT_FALSE(engine::File::Exists((tempDir_ / "persistent/yoo/DefaultPackage/DefaultPackage_2.json").string()));
        // Restores the original manifest, which the next round reads and edits again.
        content_builder::WritePackage(TestPackage(2), serverFolder());
    }
    // A package name becomes a folder: the same rule, and no sub-folders.
    for (const char* name : {"../Other", "a/b", "", "C:pkg"}) EXPECT_EQ(engine::ResourcePackages::CreatePackage(name), nullptr) << name;
}

TEST_F(ResourcePackageTest, ClearingTheCacheMakesTheFilesDueAgain) {
    PackageServer server(serverRoot());
    const std::string base = server.base() + "Android/1.0";
    auto* package = Updated(Host(base, base));
    ASSERT_NE(package, nullptr);
    auto downloader = package->CreateResourceDownloader(10, 0);
    downloader->BeginDownload();
    ASSERT_TRUE(RunUntil([&] { return downloader->isDone(); }));
    // The baseline: nothing is due while the cache is full, so the 3 found later come from the
    // clearing.
    EXPECT_EQ(package->CreateResourceDownloader(10, 0)->totalDownloadCount(), 0);
    auto clear = package->ClearAllCacheFilesAsync();
    ASSERT_TRUE(RunUntil([&] { return clear->isDone(); }));
    EXPECT_EQ(clear->status(), EOperationStatus::Succeed);
    EXPECT_EQ(package->CreateResourceDownloader(10, 0)->totalDownloadCount(), 3);
    // The saved version and manifest stay: a later start still knows version 2.
    engine::ResourcePackages::Reset();
    auto* again = engine::ResourcePackages::CreatePackage("DefaultPackage");
    // Both addresses refuse connections, so version 2 can only come from what was saved on disk.
    again->InitializeAsync(Host(RefusingBase(), RefusingBase()));
    EXPECT_EQ(again->GetPackageVersion(), "2");
}

// Both modes go through the same three steps as a hosted package, but with no remote services and
// no server running.
TEST_F(ResourcePackageTest, LocalModesReadAFolderInPlaceAndDownloadNothing) {
    for (auto mode : {engine::EPlayMode::OfflinePlayMode, engine::EPlayMode::EditorSimulateMode}) {
        engine::ResourcePackages::Reset();
        engine::InitializeParameters p;
        p.mode = mode;
        auto* package = Updated(p);
        ASSERT_NE(package, nullptr);
        // The packaged folder holds version 1, and that is the version reported even though
        // version 2 lies in the server folder.
        EXPECT_EQ(package->GetPackageVersion(), "1");
        EXPECT_EQ(package->CreateResourceDownloader(10, 0)->totalDownloadCount(), 0);
        EXPECT_TRUE(package->CheckLocationValid("UI/A"));
    }
    engine::ResourcePackages::Reset();
    engine::InitializeParameters missing;
    missing.mode = engine::EPlayMode::EditorSimulateMode;
    missing.simulateFolder = (tempDir_ / "nowhere").string();
    // A folder that does not exist fails within the call itself, so the status can be read without
    // running a frame.
    auto init = engine::ResourcePackages::CreatePackage("DefaultPackage")->InitializeAsync(missing);
    EXPECT_EQ(init->status(), EOperationStatus::Failed);
}

// Runs the manager over the packaged version 1 in offline mode, so no server is involved and
// expected contents are those of version 1.
class YooAssetManagerTest : public ResourcePackageTest {
protected:
    void SetUp() override {
        ResourcePackageTest::SetUp();
        stage::YooAssetManager::Reset();
        engine::InitializeParameters p;
        p.mode = engine::EPlayMode::OfflinePlayMode;
        package_ = Updated(p);
        ASSERT_NE(package_, nullptr);
    }
    void TearDown() override {
        // The manager keeps the handles of its synchronous loads, so it lets go of them before the
        // base teardown resets the packages they belong to.
        stage::YooAssetManager::Reset();
        ResourcePackageTest::TearDown();
    }
    engine::ResourcePackage* package_ = nullptr;
};

TEST_F(YooAssetManagerTest, LoadsByLocationInEveryForm) {
    auto& yoo = stage::YooAssetManager::Instance();
    auto* a = yoo.LoadResouceSync<engine::GameObject>("UI/A");
    ASSERT_NE(a, nullptr);
    // Two children mark version 1 of this template; version 2 has three.
    EXPECT_EQ(a->transform()->childCount(), 2);
    // A synchronous load hands out a bare pointer, so the manager keeps the handle behind it.
    EXPECT_EQ(yoo.keptHandleCount(), 1u);
    EXPECT_EQ(yoo.LoadResouceSync<engine::TextAsset>("UI/A"), nullptr);  // not of that type
    // UI/Note lives in the same bundle as UI/B, which is why its text names B.
    EXPECT_EQ(yoo.LoadResouceSync<engine::TextAsset>("UI/Note")->text(), "note of B");

    std::vector<std::string> answers;
    yoo.LoadResouceAsync<engine::GameObject>("UI/C", [&](const std::string& l, engine::GameObject* go) {
        answers.push_back(l + "=" + (go ? go->name() : "null"));
    });
    yoo.LoadAtlasSpriteAsync("UI/Atlas", "s2", [&](const std::string& name, engine::Object* sprite) {
        answers.push_back(name + "=" + (sprite ? sprite->name() : "null"));
    });
    // The atlas loads but has no sprite s9. The callback must still come, with null, so that a
    // caller is not left waiting.
    yoo.LoadAtlasSpriteAsync("UI/Atlas", "s9", [&](const std::string& name, engine::Object* sprite) {
        answers.push_back(name + "=" + (sprite ? sprite->name() : "null"));
    });
    EXPECT_TRUE(answers.empty());  // answered on a later frame
    engine::Player::RunFrames(1);
    // Answers arrive in the order of the requests, all within a single frame.
    EXPECT_EQ(answers, (std::vector<std::string>{"UI/C=C", "s2=s2", "s9=null"}));
    // Async handles are released after their callback: only A's and Note's bundles stay open.
    EXPECT_EQ(package_->openFileCount(), 2);

    // Without a type argument the call returns the bytes of a raw file, or no value if there are
    // none.
    const auto raw = yoo.LoadResouceSync("Config/Raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(raw->begin(), raw->end()), "raw one");
}

TEST_F(YooAssetManagerTest, FailuresLogTheirTextAndAnswerNone) {
    auto& yoo = stage::YooAssetManager::Instance();
    // The rows fail at successive stages: no such package, no such location, and a location that
    // exists but is a raw file and cannot be loaded as a bundle asset. The empty package name in
    // the second row falls back to DefaultPackage, as its log text shows.
    const struct {
        std::string location, package, log;
    } cases[] = {
        {"UI/A", "OtherPackage", "资源包不存在，finalPackageName：OtherPackage"},
        {"UI/Nothing", "", "资源包中的资源不存在，资源包名称：DefaultPackage，location:UI/Nothing"},
        {"Config/Raw", "DefaultPackage", "资源加载失败，packageName:DefaultPackage, location：Config/Raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(yoo.LoadResouceSync<engine::GameObject>(c.location, c.package), nullptr);
        EXPECT_TRUE(LogContains(LogType::Error, c.log));
        // The checks inside the callback would pass unnoticed if it never ran, so the call itself
        // is recorded and tested.
        bool called = false;
        yoo.LoadResouceAsync<engine::GameObject>(
            c.location,
            [&](const std::string& l, engine::GameObject* go) {
                called = true;
                EXPECT_EQ(l, c.location);
                EXPECT_EQ(go, nullptr);
            },
            c.package);
        engine::Player::RunFrames(1);
        EXPECT_TRUE(called);
    }
    EXPECT_FALSE(yoo.LoadResouceSync("UI/A").has_value());  // a bundle is no raw file
}

// Closing a bundle and destroying its assets are separate matters: the file closes with its last
// handle, while an asset lives as long as someone shares it.
TEST_F(YooAssetManagerTest, ReleasingAHandleKeepsAnAssetHeldElsewhere) {
    auto handle = package_->LoadAssetSync("UI/Note");
    ASSERT_TRUE(handle->isValid());
    // This shared pointer is the only thing holding the asset once the handle is released.
    std::shared_ptr<engine::Object> held = handle->sharedAsset();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(package_->openFileCount(), 1);
    handle->Release();
    EXPECT_EQ(package_->openFileCount(), 0);
    EXPECT_EQ(handle->assetObject(), nullptr);
    // Would destroy the text if nobody held it; held keeps it in use, so it must survive with its
    // content readable although the bundle is closed.
    engine::AssetBundle::UnloadUnusedAssets();
    EXPECT_TRUE(held->alive());
    EXPECT_EQ(static_cast<engine::TextAsset*>(held.get())->text(), "note of B");
}

}  // namespace
}  // namespace stage_test
