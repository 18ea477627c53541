// The bundle bootstrap and its gate.

#include <gtest/gtest.h>

#include "core/bootstrap.h"
#include "core/log/debug_overlay.h"
#include "core/log/unity_log.h"
#include "engine/core/application.h"
#include "engine/io/zip_archive.h"
#include "tests/core/stage_fixture.h"
#include "tests/core/zip_bytes.h"

namespace stage_test {
namespace {

using stage::AppConst;

// Drives the start-up component through its bundle step, then checks the gate flag
// AppConst::Initializes, the number of manifest loads and the files left on disk. Config, archive
// and any stale folder are written before Boot, because the bootstrap reads them while it runs.
// Replaced StartupSeams hooks count manifest loads and record the bundle root, so no real bundles
// are needed. Tests that loop over cases call TearDown and SetUp themselves in each round, so one
// case's files and counters do not reach the next.
enum class Archive { None, Valid, Corrupt, ParentEntry, AbsoluteEntry };

class BootstrapTest : public StageFixture {
protected:
    // Counters are cleared by hand because looping tests call SetUp again on the same object,
    // where the member initialisers do not run a second time.
    void SetUp() override {
        StageFixture::SetUp();
        manifestLoads_ = 0;
        bundleRoot_.clear();
        // Both hooks capture this, so they may be called only while the fixture object is alive.
        stage::StartupSeams::initAssetBundleManifest = [this] { ++manifestLoads_; };
        stage::StartupSeams::configureBundleLoading = [this](const std::string& root) { bundleRoot_ = root; };
    }

    // Starts from the default keys and overwrites or adds the given ones, so an empty map writes
    // the plain defaults. Tests that pass {} still expect unpacking, so they rely on the defaults
    // having bundle mode on.
    void WriteConfig(const std::map<std::string, std::string>& changes) {
        auto keys = DefaultConfig();
        for (auto& [k, v] : changes) keys[k] = v;
        WritePackageFile("Config.xml", SettingsXml(keys));
    }

    // None writes nothing, and it does not remove an archive that an earlier call in the same test
    // has written.
    void WriteArchive(Archive kind) {
        switch (kind) {
            case Archive::None: break;
            case Archive::Valid: {
                engine::ZipWriter writer;
                // The payloads are 11 and 8 bytes, 19 together; the unpack cap test relies on that
                // being more than 10.
                writer.Add("BundleAssets/role/a.data", std::string("role bundle"));
                writer.Add("BundleAssets/StreamingAssets", std::string("manifest"));
                WritePackageFile("BundleAssets.zip", AsText(*writer.Finish()));
                break;
            }
            // Begins with the signature of a real zip entry, so a check of the first four bytes
            // alone would accept it.
            case Archive::Corrupt: WritePackageFile("BundleAssets.zip", "PK\x03\x04 not really a zip"); break;
            case Archive::ParentEntry:
                // The harmless entry comes first: an unpacker that wrote entries as it met them
                // would leave ok.data behind before it reached the one that climbs out.
                WritePackageFile("BundleAssets.zip", AsText(StoredZip({{"BundleAssets/ok.data", "ok"}, {"../escaped.txt", "x"}})));
                break;
            case Archive::AbsoluteEntry:
                // Joining a folder with an absolute path through std::filesystem yields the
                // absolute path alone, so such an entry would drop the target folder altogether.
                WritePackageFile("BundleAssets.zip", AsText(StoredZip({{"/tmp/stage-absolute-entry.txt", "x"}})));
                break;
        }
    }

    // A previous start's unpacked folder.
    void WriteStaleBundles() {
        // The folder has to exist first, since ofstream does not create one. No test archive
        // contains stale.data, so its presence after Boot shows that the old folder was kept.
        std::filesystem::create_directories(persistentDir() / "BundleAssets");
        std::ofstream(persistentDir() / "BundleAssets" / "stale.data") << "old";
    }

    // Asking for the singleton is what brings the manager into being; the result itself is not
    // needed. The two frames let start-up run before the caller checks anything.
    void Boot() {
        stage::SubGameManager::Instance();
        engine::Player::RunFrames(2);
    }

    // Stays 0 with an open gate when there was no archive, so it tells "nothing to load" from
    // "loaded".
    int manifestLoads_ = 0;
    std::string bundleRoot_;
};

// The inputs are bundleMode and archive; the remaining fields are the state expected after Boot.
// The gate and the manifest count are separate because a missing archive opens the gate with no
// load.
struct GateCase {
    const char* name;
    const char* bundleMode;
    Archive archive;
    bool gateOpen;
    int manifestLoads;
    bool staleKept;
    bool unpacked;
};

// Every row starts with a stale folder on disk, which is why even the refused archives end with an
// open gate and one manifest load: the old bundles are still usable.
TEST_F(BootstrapTest, GateOpensOnlyWhenTheArchiveStepReachesItsEnd) {
    const GateCase cases[] = {
        {"bundle mode off", "0", Archive::Valid, false, 0, true, false},
        {"valid archive", "1", Archive::Valid, true, 1, false, true},
        {"no archive in the package", "1", Archive::None, true, 0, false, false},
        // A refused archive leaves the earlier start's complete folder in use.
        {"corrupt archive", "1", Archive::Corrupt, true, 1, true, false},
        {"entry climbing out", "1", Archive::ParentEntry, true, 1, true, false},
        {"absolute entry", "1", Archive::AbsoluteEntry, true, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once before the body, so each round first takes that
        // down. The last SetUp is paired with the framework's own TearDown.
        TearDown();
        SetUp();
        WriteConfig({{"BundleMode", c.bundleMode}});
        WriteArchive(c.archive);
        WriteStaleBundles();
        Boot();
        EXPECT_EQ(AppConst::Initializes.load(), c.gateOpen);
        EXPECT_EQ(manifestLoads_, c.manifestLoads);
        EXPECT_EQ(std::filesystem::exists(persistentDir() / "BundleAssets" / "stale.data"), c.staleKept);
        EXPECT_EQ(std::filesystem::exists(persistentDir() / "BundleAssets" / "role" / "a.data"), c.unpacked);
        EXPECT_FALSE(std::filesystem::exists(tempDir_ / "escaped.txt"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/stage-absolute-entry.txt"));
        // Platform values and the frame rate are applied in every mode.
        EXPECT_EQ(AppConst::Platform, 17);
        EXPECT_EQ(AppConst::systemType, 2);
        EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
        EXPECT_EQ(engine::Application::targetFrameRate(), 30);
        // Compares the first character, because == on two const char* would compare addresses, not
        // text.
        if (c.bundleMode[0] == '1') {
            // The root is expected with its trailing slash.
            EXPECT_EQ(bundleRoot_, persistentDir().string() + "/BundleAssets/");
        }
        // Covers the three refused rows: the gate opens for them, but the refusal must still be
        // reported.
        if (c.bundleMode[0] == '1' && c.archive != Archive::Valid && c.archive != Archive::None) {
            EXPECT_TRUE(LogContains(engine::LogType::Error, "Bundle archive not unpacked"));
        }
        EXPECT_FALSE(std::filesystem::exists(persistentDir() / "BundleAssets" / "ok.data")) << "nothing half-unpacked";
    }
}

// Cut in the middle: the end record is gone, so nothing of it is unpacked.
TEST_F(BootstrapTest, ACutArchiveLeavesThePreviousUnpackedFolderInUse) {
    engine::ZipWriter writer;
    // Stored keeps each payload at its full 20000 bytes. Both entries are equally large and the
    // directory follows them, so a cut at half the size falls just after the first entry: a.data
    // is still whole in the file, yet must not be unpacked.
    writer.Add("BundleAssets/role/a.data", std::string(20000, 'a'), engine::ZipWriter::Method::Stored);
    writer.Add("BundleAssets/role/b.data", std::string(20000, 'b'), engine::ZipWriter::Method::Stored);
    const std::string whole = AsText(*writer.Finish());
    const struct {
        const char* name;
        bool previous;
        bool gateOpen;
    } cases[] = {
        {"with a previous unpack", true, true},
        {"first start", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteConfig({});
        WritePackageFile("BundleAssets.zip", whole.substr(0, whole.size() / 2));
        if (c.previous) WriteStaleBundles();
        Boot();
        EXPECT_EQ(AppConst::Initializes.load(), c.gateOpen);
        // A previous folder gives one load from the old bundles; on a first start there is nothing
        // to fall back on, so the gate stays shut and the count is 0.
        EXPECT_EQ(manifestLoads_, c.gateOpen ? 1 : 0);
        EXPECT_TRUE(LogContains(engine::LogType::Error, "Bundle archive not unpacked"));
        EXPECT_EQ(std::filesystem::exists(persistentDir() / "BundleAssets" / "stale.data"), c.previous);
        EXPECT_FALSE(std::filesystem::exists(persistentDir() / "BundleAssets" / "role"));
        // Looks at the direct children of the persistent folder for a staging folder that the
        // failed unpack might have left.
        for (const auto& e : std::filesystem::directory_iterator(persistentDir()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".unpacking")) << e.path();
    }
}

// A whole archive over the unpack cap is a bomb: refused before it fills the disk.
TEST_F(BootstrapTest, AnArchiveOverTheUnpackCapIsNotUnpacked) {
    WriteConfig({});
    WriteArchive(Archive::Valid);
    // Below the 19 bytes of the valid archive, so the refusal comes from the size alone. No stale
    // folder is written here, hence the shut gate.
    AppConst::MaxUnpackBytes = 10;
    Boot();
    EXPECT_FALSE(AppConst::Initializes);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Bundle archive not unpacked: the archive declares more than 10 bytes"));
    EXPECT_FALSE(std::filesystem::exists(persistentDir() / "BundleAssets"));
}

// The folder start-up replaces may be a link: the link goes, its target stays.
TEST_F(BootstrapTest, ALinkedBundleFolderIsReplacedWithoutTouchingItsTarget) {
    // Valid puts a real folder in place of the link, while None just removes it; both paths delete
    // what is there.
    for (Archive kind : {Archive::Valid, Archive::None}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TearDown();
        SetUp();
        const auto target = tempDir_ / "elsewhere";
        std::filesystem::create_directories(target);
        std::ofstream(target / "precious.txt") << "x";
        WriteConfig({});
        WriteArchive(kind);
        // The link has the bundle folder's name, so a delete that followed it would empty the
        // target.
        std::filesystem::create_directory_symlink(target, persistentDir() / "BundleAssets");
        Boot();
        EXPECT_TRUE(AppConst::Initializes);
        EXPECT_TRUE(std::filesystem::exists(target / "precious.txt"));
        // is_symlink does not follow the link and is false for a missing path, so the check suits
        // both kinds.
        EXPECT_FALSE(std::filesystem::is_symlink(persistentDir() / "BundleAssets"));
        EXPECT_EQ(std::filesystem::exists(persistentDir() / "BundleAssets" / "role" / "a.data"), kind == Archive::Valid);
    }
}

// The copied zip stays after unpacking. The logged directory is the persistent folder itself,
// since the archive's entry names already begin with BundleAssets/.
TEST_F(BootstrapTest, ArchiveStaysCopiedInPersistentStorage) {
    WriteConfig({});
    WriteArchive(Archive::Valid);
    Boot();
    EXPECT_TRUE(std::filesystem::exists(persistentDir() / "BundleAssets.zip"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "解压目录" + persistentDir().string() + "/"));
}

TEST_F(BootstrapTest, AnEarlierCopyDoesNotPassForAMissingArchive) {
    WriteConfig({});
    // Not a zip: if this copy were used it would be refused, and with no earlier folder the gate
    // would stay shut. The open gate shows that the package decides.
    std::ofstream(persistentDir() / "BundleAssets.zip") << "left by an earlier start";
    Boot();
    EXPECT_TRUE(AppConst::Initializes);
    EXPECT_EQ(manifestLoads_, 0);
}

TEST_F(BootstrapTest, FrameRateZeroLeavesTheEngineRateAlone) {
    // 77 is set before Boot as a marker. Only "0" leaves it; "-1" is passed on to the engine like
    // 60.
    const std::pair<const char*, int> cases[] = {{"0", 77}, {"-1", -1}, {"60", 60}};
    for (auto& [rate, expected] : cases) {
        SCOPED_TRACE(rate);
        TearDown();
        SetUp();
        engine::Application::setTargetFrameRate(77);
        WriteConfig({{"GameFrameRate", rate}, {"BundleMode", "0"}});
        Boot();
        EXPECT_EQ(engine::Application::targetFrameRate(), expected);
    }
}

TEST_F(BootstrapTest, SecondBootstrapRunsOnlyWhileTheGateIsShut) {
    // Shut: a corrupt archive; the next bootstrap deletes and unpacks again.
    WriteConfig({});
    WriteArchive(Archive::Corrupt);
    Boot();
    ASSERT_FALSE(AppConst::Initializes);
    // The gate is static and outlives the manager, so destroying the manager and running a frame
    // lets a new one start with the gate as it was left.
    engine::Destroy(stage::SubGameManager::Instance()->gameObject());
    engine::Player::RunFrames(1);
    WriteArchive(Archive::Valid);
    Boot();
    ASSERT_TRUE(AppConst::Initializes);
    EXPECT_EQ(manifestLoads_, 1);

    // Open: a new bootstrap reads nothing and touches nothing.
    engine::Destroy(stage::SubGameManager::Instance()->gameObject());
    engine::Player::RunFrames(1);
    // The package still holds a valid archive, so another unpack would remove stale.data.
    WriteStaleBundles();
    WriteConfig({{"GameVesion", "9.9.9"}});
    Boot();
    // Still the value from the first config, not 9.9.9, so the file was not read again.
    EXPECT_EQ(AppConst::GameVesion, "2.3.4");
    EXPECT_TRUE(std::filesystem::exists(persistentDir() / "BundleAssets" / "stale.data"));
    EXPECT_EQ(manifestLoads_, 1);
}

TEST_F(BootstrapTest, BadConfigStopsTheWholeBootstrap) {
    // One key and none of the others, which makes the config unacceptable.
    WritePackageFile("Config.xml", SettingsXml({{"DebugMode", "1"}}));
    WriteArchive(Archive::Valid);
    Boot();
    EXPECT_FALSE(AppConst::Initializes);
    // Not the 17 of a good start: the platform values are not applied either, and the valid
    // archive does not help.
    EXPECT_EQ(AppConst::Platform, 1);
}

TEST_F(BootstrapTest, DebugSwitchMakesTheOverlayOnceAndThenToggles) {
    auto* tmpl = engine::GameObject::CreateTemplate("UnityLog");
    tmpl->AddComponent<stage::UnityLog>();
    tmpl->AddComponent<stage::DebugInfoLog>();
    tmpl->AddComponent<stage::CustomDebug::FPSCounter>();
    WriteConfig({{"BundleMode", "0"}});
    auto* boot = engine::GameObject::Create("Boot");
    // Kept inactive so that unityLogPre can be set before the manager's start-up code runs;
    // activating the object then starts it.
    boot->SetActive(false);
    auto* manager = boot->AddComponent<stage::SubGameManager>();
    manager->unityLogPre = tmpl;
    boot->SetActive(true);
    ASSERT_TRUE(manager->unityLogGo);
    // The suffix shows that the overlay is a copy, not the template itself.
    EXPECT_EQ(manager->unityLogGo->name(), "UnityLog(Clone)");
    EXPECT_TRUE(stage::DebugInfoLog::Instance()->IsShow());

    manager->SetDebugFunc(false);
    EXPECT_FALSE(manager->unityLogGo->activeSelf());
    EXPECT_FALSE(engine::Debug::logEnabled());
    manager->SetDebugFunc(true);
    EXPECT_TRUE(manager->unityLogGo->activeSelf());
    // Switching on again shows the existing overlay; a second copy would make this 2.
    EXPECT_EQ(engine::GameObject::FindObjectsOfType<stage::UnityLog>().size(), 1u);
    engine::DestroyImmediate(tmpl);
}

}  // namespace
}  // namespace stage_test
