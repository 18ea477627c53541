/*
 * Runs the hot-update flow from start to completion or failure against a loopback PackageServer
 * and compares the host messages, progress value, completion count and server requests with what
 * each situation should give. PatchFlow collects host messages in heard_ and completions in
 * completions_, and Run pumps player frames until one of the two shows an outcome. The callback
 * and progress managers, AppConst and the package registry are shared by the whole process, so the
 * fixtures reset them. The server address must be in AppConst before a manager is initialised,
 * because the manager's host address is built from it. SamplePackageRun repeats the flow on the
 * sample package and server folders.
 */
#include <fmt/format.h>

#include <cmath>

#include "content/package/hot_update_manager.h"
#include "content/package/main_scene_objects.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "core/progress_manager.h"
#include "core/settings_files.h"
#include "package_fixture.h"

namespace stage_test {
namespace {

using HotUpdate::HotUpdateManager;
using engine::LogType;

// Each test starts with version 1 in the app package and version 2 on the server, so three files
// are due unless the test changes one of the folders.
class PatchFlow : public PackageFixture {
public:
    void SetUp() override {
        PackageFixture::SetUp();
        stage::CallBackManager::Reset();
        stage::ProgressManager::Reset();
        // Turns a message into one line of text from its name and the payload after element 0, so
        // a payload ending in "True", "1#3" reads "UnityUIDownLoad True 1#3". Progress messages
        // are dropped because their number depends on how many frames a run takes, which would
        // make the expected lists unstable.
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            if (name == "WakeUpUnityProgress") return;
            std::string line = name;
            for (std::size_t i = 1; i < payload.size(); ++i) line += " " + payload[i];
            heard_.push_back(line);
        });
        server_ = std::make_unique<PackageServer>(serverRoot());
        // The base ends in a slash and the manager appends "Android/1.0" directly to it.
        stage::AppConst::HFDllUrl = server_->base();
        stage::AppConst::GameVesion = "1.0";
        StartTask();
    }
    void TearDown() override {
        // The sink captures this fixture, so it is detached before anything else is reset.
        stage::CallBackManager::SetHostSink(nullptr);
        stage::CallBackManager::Reset();
        stage::ProgressManager::Reset();
        stage::AppConst::Reset();
        // Stopping the server joins its thread, so no request is being served while the base
        // fixture tears down.
        server_.reset();
        PackageFixture::TearDown();
    }
    // Sets up the three-step task the flow reports into. A finished patch completes only the
    // UIPackage step, and the tests expect the task to be still running then and stopped after a
    // failure.
    void StartTask() {
        stage::ProgressManager::Instance().CreateTask("WakeUpUnity", {"UIPackage", "HFDllDownLoad", "InitRole"});
        stage::ProgressManager::Instance().SetTaskState("WakeUpUnity", true);
    }
    HotUpdateManager* Manager(int playMode) {
        auto* go = engine::GameObject::Create("HotUpdateManager");
        auto* m = go->AddComponent<HotUpdateManager>();
        m->playMode = playMode;
        m->defaultPackageName = "DefaultPackage";
        m->downloadingMaxNumber = 1;  // files finish one by one
        m->failedTryAgain = 1;
        m->Init();
        // Copied after Init, once the default address is filled in. Both addresses now name the
        // same server, so a file missing there cannot be had from the fallback.
        m->fallbackHostServer = m->defaultHostServer;
        return m;
    }
    // Runs the flow until it completes or the host hears it failed.
    void Run(HotUpdateManager* m) {
        // Wait for this run's own completion: a second run starts with one counted.
        const int before = completions_;
        m->StartHotUpate([this] { ++completions_; });
        // heard_ must hold no failure line from an earlier run, or this wait ends at once. If
        // neither outcome comes, RunUntil gives up after 15 seconds and the caller's checks on
        // heard_ and completions_ fail.
        RunUntil([&] {
            if (completions_ > before) return true;
            for (const auto& h : heard_)
                if (h == "WakeUpUnityComplate False") return true;
            return false;
        });
        // Let the rest of the failure sequence arrive.
        for (int i = 0; i < 5; ++i) {
            // A failed file, for example, is heard as a failure, then a download line, then a
            // second failure. The wait above ends at the first of these, so a few more frames are
            // needed to collect the whole list.
            engine::Player::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    float UIPackage() { return stage::ProgressManager::Instance().GetProgressFormId("WakeUpUnity", "UIPackage"); }
    bool TaskRunning() { return stage::ProgressManager::Instance().GetTaskState("WakeUpUnity"); }

    // Held by pointer so that a table case can put a new server in its place, with no missing
    // files set and all request counts at zero.
    std::unique_ptr<PackageServer> server_;
    std::vector<std::string> heard_;
    int completions_ = 0;
};

// Runs every case from a rebuilt starting state. Success shows only as a call of the completion
// callback, failure only as a "WakeUpUnityComplate False" message, so the two columns together
// tell the outcomes apart.
TEST_F(PatchFlow, TheHostHearsEachOutcomeInOrder) {
    const struct Case {
        const char* name;
        int playMode;
        std::function<void(PatchFlow&)> arrange;
        std::vector<std::string> heard;
        int completions;
        // Looked up at error level for the successful cases as well, since the flow logs the
        // number of files to update there.
        const char* log;  // error text the flow logs
    } cases[] = {
        {"nothing to download", 2, [](PatchFlow& t) { t.ServeVersionOne(); }, {}, 1, "需要更新0个文件，共0字节"},
        {"three files one by one", 2, nullptr,
         {"UnityUIDownLoad True 1#3", "UnityUIDownLoad True 2#3", "UnityUIDownLoad True 3#3", "UnityUIDownLoad True 3#3"},
         1, "需要更新3个文件"},
        {"a file failing after its retries", 2, [](PatchFlow& t) { t.server_->Missing(t.ChangedFiles()[0]); },
         {"WakeUpUnityComplate False", "UnityUIDownLoad True 3#3", "WakeUpUnityComplate False"}, 0,
         "下载失败, 停止下载:"},
        {"initialisation failing", 0,
         [](PatchFlow& t) { engine::Directory::Delete(t.packagedFolder()); }, {"WakeUpUnityComplate False"}, 0,
         "补丁包初始化失败"},
        {"version failing", 2, [](PatchFlow& t) { t.server_->Missing("DefaultPackage.version"); },
         {"WakeUpUnityComplate False"}, 0, "资源版本号更新失败"},
        {"manifest failing", 2, [](PatchFlow& t) { t.server_->Missing("DefaultPackage_2.json"); },
         {"WakeUpUnityComplate False"}, 0, "资源清单更新失败"},
        {"play mode 7", 7, nullptr, {"WakeUpUnityComplate False"}, 0, "补丁包初始化失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResourcePackages::Reset();
        // Without this the files downloaded by an earlier case would still be cached, and the
        // later cases would have nothing to fetch.
        engine::Directory::Delete((tempDir_ / "persistent/yoo").string());
        // Both folders are written again because cases alter them: one puts version 1 on the
        // server, another deletes the packaged folder.
        content_builder::WritePackage(TestPackage(1), packagedFolder());
        content_builder::WritePackage(TestPackage(2), serverFolder());
        // The new server listens on its own port, so the address has to be stored again before
        // Manager reads it.
        server_ = std::make_unique<PackageServer>(serverRoot());
        stage::AppConst::HFDllUrl = server_->base();
        heard_.clear();
        completions_ = 0;
        stage::ProgressManager::Reset();
        StartTask();
        // Runs after the folders and server are fresh and before the manager exists, so the change
        // is in place for the first request.
        if (c.arrange) c.arrange(*this);
        HotUpdateManager* m = Manager(c.playMode);
        Run(m);
        EXPECT_EQ(heard_, c.heard);
        EXPECT_EQ(completions_, c.completions);
        EXPECT_TRUE(LogContains(LogType::Error, c.log));
        EXPECT_EQ(TaskRunning(), c.completions > 0);
        if (c.completions > 0) {
            EXPECT_EQ(UIPackage(), 1.f);
        }
        // Removed at once because the next case adds a manager of its own.
        engine::DestroyImmediate(m->gameObject());
    }
}

TEST_F(PatchFlow, UIPackageFollowsTheBytesAndNeverReadsNaN) {
    HotUpdateManager* m = Manager(2);
    EXPECT_EQ(m->GetLoadPercent(), 0.f);  // nothing known yet: 0, not NaN
    // Three files but zero total bytes: dividing 0 by 0 would give NaN, so the progress must stay
    // at 0 here.
    m->_OnDownloadProgress(3, 0, 0, 0);
    EXPECT_EQ(UIPackage(), 0.f);
    std::vector<float> seen;
    m->StartHotUpate([this] { ++completions_; });
    // The condition is evaluated before the first frame and after each one, so the samples cover
    // the value before the download as well as the final one.
    RunUntil([&] {
        seen.push_back(UIPackage());
        return completions_ > 0;
    });
    for (float v : seen) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }
    EXPECT_EQ(UIPackage(), 1.f);
    EXPECT_EQ(m->currentDownloadBytes, m->totalDownloadBytes);
    // With a total above zero, the full progress comes from bytes really counted and not from an
    // empty download.
    EXPECT_GT(m->totalDownloadBytes, 0);
}

TEST_F(PatchFlow, ASecondWakeUpSkipsInitialisationAndTheCompletionRunsOnce) {
    HotUpdateManager* m = Manager(2);
    Run(m);
    ASSERT_EQ(completions_, 1);
    // Initialisation would now fail: the package object kept from the first run is used.
    m->playMode = 7;
    // Cleared so that the check below sees only what the second run sends.
    heard_.clear();
    StartTask();
    Run(m);
    EXPECT_EQ(completions_, 2);
    EXPECT_TRUE(heard_.empty());  // everything is cached: nothing to download
    // One request over both runs shows that the second run took the file from the cache.
    EXPECT_EQ(server_->requests(ChangedFiles()[0]), 1);
}

TEST_F(PatchFlow, ServerAddressesFollowTheGameVersionWithoutAnAddedSeparator) {
    HotUpdateManager* m = Manager(2);
    EXPECT_EQ(m->defaultHostServer, server_->base() + "Android/1.0");
    Run(m);
    const auto targets = server_->targets();
    ASSERT_FALSE(targets.empty());
    // The version request carries the time as a query.
    EXPECT_EQ(targets[0].rfind("/Android/1.0/DefaultPackage.version?", 0), 0u) << targets[0];
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/Android/1.0/" + ChangedFiles()[0]), targets.end());
}

TEST_F(PatchFlow, TheMainSceneObjectHostsTheFlowForTheRunsServer) {
    for (bool served : {false, true}) {
        SCOPED_TRACE(served);
        // Set only in the second pass, so the first sees the choice made without a run address:
        // play mode 1, against 2 once the override exists.
        if (served) stage::SettingsFiles::hfDllUrlOverride = server_->base();
        auto* go = engine::GameObject::Create("HotUpdateManager");
        HotUpdateManager* m = HotUpdate::AddHotUpdateManager(go);
        EXPECT_EQ(HotUpdateManager::instance(), m);
        EXPECT_EQ(m->playMode, served ? 2 : 1);
        EXPECT_EQ(m->defaultPackageName, "DefaultPackage");
        EXPECT_EQ(m->fallbackHostServer, stage::AppConst::HFDllUrl + "Android/1.0");
        engine::DestroyImmediate(go);
        EXPECT_EQ(HotUpdateManager::instance(), nullptr);
    }
    // PatchFlow::TearDown leaves this override alone, so the test clears it for those that follow.
    stage::SettingsFiles::hfDllUrlOverride.reset();
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

// The sample package the build writes: version 1 packaged with the app,
// version 2 on the sample resource server with three changed files.
class SamplePackageRun : public PlayerFixture {
protected:
    // The packaged files come from the built sample here, not from the temporary folders that
    // PackageFixture writes.
    void Configure(engine::PlayerSettings& s) override { s.streamingAssetsPath = STAGE_SAMPLE_PACKAGE; }
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::ResourcePackages::Reset();
        stage::CallBackManager::Reset();
        stage::ProgressManager::Reset();
    }
    void TearDown() override {
        engine::ResourcePackages::Reset();
        // The test's sink refers to a vector local to the test body, so it is detached before the
        // managers are reset.
        stage::CallBackManager::SetHostSink(nullptr);
        stage::CallBackManager::Reset();
        stage::ProgressManager::Reset();
        stage::AppConst::Reset();
        stage::SettingsFiles::hfDllUrlOverride.reset();
        PlayerFixture::TearDown();
    }
};

TEST_F(SamplePackageRun, AHostRunFetchesTheThreeChangedFilesAndNoPackagedOne) {
    PackageServer server(STAGE_SAMPLE_SERVER);
    // As stage-player --resource-server does: the run's address replaces Launch.xml's.
    EXPECT_EQ(stage::SettingsFiles::ReadLaunch()->HFDllUrl, "");
    stage::SettingsFiles::hfDllUrlOverride = server.base();
    // Reading the launch settings again is what brings the override in: the same call returned an
    // empty address before it was set.
    stage::AppConst::HFDllUrl = stage::SettingsFiles::ReadLaunch()->HFDllUrl;
    EXPECT_EQ(stage::AppConst::HFDllUrl, server.base());
    ASSERT_TRUE(stage::SettingsFiles::LoadGameConfig());
    EXPECT_EQ(stage::AppConst::GameVesion, "1.0.0");
    std::vector<std::string> heard;
    stage::CallBackManager::SetHostSink([&](const std::string& name, const std::vector<std::string>& payload) {
        // Element 2 is the "finished#total" text, such as "3#3".
        if (name == "UnityUIDownLoad") heard.push_back(payload.at(2));
    });
    stage::ProgressManager::Instance().CreateTask("WakeUpUnity", {"UIPackage", "HFDllDownLoad", "InitRole"});

    auto* m = HotUpdate::AddHotUpdateManager(engine::GameObject::Create("HotUpdateManager"));
    ASSERT_EQ(m->playMode, 2);
    m->Init();
    int completions = 0;
    m->StartHotUpate([&] { ++completions; });
    // Waits in the same way as PackageFixture::RunUntil, which this fixture does not inherit. A
    // run that never completes ends at the deadline and fails the assertion after the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (completions == 0 && std::chrono::steady_clock::now() < deadline) {
        engine::Player::RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(completions, 1);
    EXPECT_EQ(heard.back(), "3#3");
    auto* package = engine::ResourcePackages::GetPackage("DefaultPackage");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->GetPackageVersion(), "2");
    const auto packaged = engine::PackageManifest::Parse(
        *engine::File::ReadAllText(std::string(STAGE_SAMPLE_PACKAGE) + "/yoo/DefaultPackage/DefaultPackage_1.json"));
    ASSERT_TRUE(packaged);
    int fetched = 0;
    for (const auto& f : package->activeManifest()->files) {
        const bool shipped = packaged->FindFile(f.name) != nullptr;
        // A file name found in the packaged manifest must never be requested, and a name new in
        // version 2 must be requested exactly once.
        EXPECT_EQ(server.requests(f.name), shipped ? 0 : 1) << f.name;
        fetched += shipped ? 0 : 1;
    }
    // Keeps the loop from passing on an empty manifest or on one that matches the packaged
    // version.
    EXPECT_EQ(fetched, 3);
    // The newer window loads from the cache, the unchanged ones from the app package.
    auto main = package->LoadAssetSync("UI/MainWindow");
    ASSERT_TRUE(main->isValid());
    EXPECT_EQ(main->GetAssetObject<engine::GameObject>()->transform()->childCount(), 3);
    EXPECT_TRUE(package->LoadAssetSync("UI/LoginWindow")->isValid());
}

}  // namespace
}  // namespace stage_test
