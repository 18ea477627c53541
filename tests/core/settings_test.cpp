// Settings readers: Config.xml into AppConst, Launch.xml picking the main scene.

#include <gtest/gtest.h>

#include "core/bootstrap.h"
#include "core/settings_files.h"
#include "engine/core/scene.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

using stage::AppConst;

class SettingsTest : public StageFixture {};

// One changed Config.xml and the values AppConst must hold afterwards. For a failing case these
// are a mix of values from the file and values left from the reset.
struct ConfigCase {
    const char* name;
    std::map<std::string, std::string> changes;  // "" value removes the key
    bool ok;
    bool debugMode, bundleMode, bundleOnline;
    int frameRate;
    const char* version;
};

// The keys are read in a fixed order and each is stored at once, so the result shows where reading
// stopped. With GameFrameRate missing, BundleOnline has its value from the file, while the frame
// rate is still -1 and the version still empty.
TEST_F(SettingsTest, ConfigReaderStopsAtTheFirstBadKey) {
    // For the switches 1 alone means true, so "2" reads as false without being an error.
    // 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits; it has to be refused
    // instead.
    const ConfigCase cases[] = {
        {"all keys", {}, true, true, true, false, 30, "2.3.4"},
        {"DebugMode 2 is false", {{"DebugMode", "2"}}, true, false, true, false, 30, "2.3.4"},
        {"white space around numbers", {{"GameFrameRate", " \t45\n"}, {"BundleOnline", " 1 "}}, true, true, true, true, 45, "2.3.4"},
        {"frame rate -1 kept", {{"GameFrameRate", "-1"}}, true, true, true, false, -1, "2.3.4"},
        // Keys before the bad one keep their new values, the rest their old ones.
        {"missing GameFrameRate", {{"DebugMode", "0"}, {"GameFrameRate", ""}}, false, false, true, false, -1, ""},
        {"non-numeric BundleOnline", {{"BundleMode", "0"}, {"BundleOnline", "yes"}}, false, true, false, true, -1, ""},
        {"decimal text is not an integer", {{"GameFrameRate", "0.5"}}, false, true, true, false, -1, ""},
        {"out of 32-bit range", {{"GameFrameRate", "4294967296"}}, false, true, true, false, -1, ""},
        {"missing SVNVesion", {{"SVNVesion", ""}}, false, true, true, false, 30, "2.3.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AppConst is static. Without the reset, a value left by the pass before could pass for
        // one that was kept or read in this one.
        AppConst::Reset();
        auto keys = DefaultConfig();
        for (auto& [k, v] : c.changes) {
            // An empty value in the table takes the key out of the file altogether, which is how
            // the missing keys are made.
            if (v.empty()) keys.erase(k);
            else keys[k] = v;
        }
        WritePackageFile("Config.xml", SettingsXml(keys));
        EXPECT_EQ(stage::SettingsFiles::LoadGameConfig(), c.ok);
        EXPECT_EQ(AppConst::DebugMode, c.debugMode);
        EXPECT_EQ(AppConst::BundleMode, c.bundleMode);
        EXPECT_EQ(AppConst::BundleOnline, c.bundleOnline);
        EXPECT_EQ(AppConst::GameFrameRate, c.frameRate);
        EXPECT_EQ(AppConst::GameVesion, c.version);
        if (!c.ok) {
            EXPECT_TRUE(CountLog(engine::LogType::Error) > 0);
        }
    }
    // Checked after the loop, so it concerns the last case: its file has no SVNVesion, and the
    // value stays as the reset left it.
    EXPECT_EQ(AppConst::SvnVersion, "");
}

TEST_F(SettingsTest, ConfigElementNamesAreExact) {
    auto keys = DefaultConfig();
    keys.erase("SVNVesion");
    // The value is there, but under a spelling that the reader does not look for. The name it
    // wants is the one in the error.
    keys["SvnVersion"] = "r1";
    WritePackageFile("Config.xml", SettingsXml(keys));
    EXPECT_FALSE(stage::SettingsFiles::LoadGameConfig());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "SVNVesion"));
}

TEST_F(SettingsTest, ByteOrderMarkIsDroppedAndNothingElse) {
    // SettingsXml writes the file as the package stores it, mark first.
    auto stored = [](const std::map<std::string, std::string>& keys, bool mark, bool declaration) {
        // Cuts off the three bytes of the mark, which are put back below if the case asks for
        // them.
        std::string text = SettingsXml(keys).substr(3);
        // Starting at the root element drops the XML declaration before it.
        if (!declaration) text = text.substr(text.find("<Info>"));
        return mark ? "\xEF\xBB\xBF" + text : text;
    };
    const struct {
        const char* name;
        bool mark, declaration;
    } cases[] = {
        {"with the mark", true, true},
        {"without it: the first '<' is kept", false, true},
        {"without it or a declaration", false, false},
        {"mark straight before the root", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure that the version checked below comes from this pass's file.
        AppConst::Reset();
        WritePackageFile("Config.xml", stored(DefaultConfig(), c.mark, c.declaration));
        EXPECT_TRUE(stage::SettingsFiles::LoadGameConfig());
        // SVNVesion is read after the other keys, so its value shows that the whole file was
        // understood and not just its beginning.
        EXPECT_EQ(AppConst::SvnVersion, "r812");
        WritePackageFile("Launch.xml", stored({{"HotFixMode", "1"}, {"HFDllUrl", "u"}}, c.mark, c.declaration));
        auto launch = stage::SettingsFiles::ReadLaunch();
        // Stops the test if there is no result, as the next line reaches into it.
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->HotFixMode, 1);
    }
}

TEST_F(SettingsTest, MissingSettingsFileIsAnError) {
    EXPECT_FALSE(stage::SettingsFiles::LoadGameConfig());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Config.xml"));
}

TEST_F(SettingsTest, OnlyHotFixModeOneLoadsTheHotUpdateScene) {
    std::string loaded;
    // Both scenes are stubs whose builder notes its name, so the test sees which one was loaded
    // without building real content.
    engine::SceneManager::AddToBuild("Main", [&](engine::Scene&) { loaded = "Main"; });
    engine::SceneManager::AddToBuild("Main_HF", [&](engine::Scene&) { loaded = "Main_HF"; });
    const std::pair<const char*, const char*> cases[] = {{"0", "Main"}, {"1", "Main_HF"}, {"2", "Main"}};
    for (auto& [mode, scene] : cases) {
        SCOPED_TRACE(mode);
        loaded.clear();
        // The address differs from pass to pass, so one left over from an earlier pass would not
        // match.
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", mode}, {"HFDllUrl", std::string("http://hf/") + mode}}));
        auto* launch = engine::GameObject::Create("Boot")->AddComponent<stage::MainLaunch>();
        // The load starts in the first frame and the switch ends the second; the third is spare.
        engine::Player::RunFrames(3);
        EXPECT_EQ(loaded, scene);
        EXPECT_EQ(AppConst::HFDllUrl, std::string("http://hf/") + mode);
        (void)launch;
    }
}

// A missing address stops the launch even in mode 0, where the ordinary main scene would be
// loaded.
TEST_F(SettingsTest, LaunchWithoutHFDllUrlLoadsNoScene) {
    bool loaded = false;
    engine::SceneManager::AddToBuild("Main", [&](engine::Scene&) { loaded = true; });
    WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}}));
    engine::GameObject::Create("Boot")->AddComponent<stage::MainLaunch>();
    engine::Player::RunFrames(3);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "HFDllUrl"));
}

TEST(ServerListConfigData, ReadsTheAndroidEntries) {
    // ClientAddress has no releaseIp here, and the document is still accepted.
    const char* doc = R"(<Root>
      <ClientAddress><Android debug="http://client/"/></ClientAddress>
      <ResourcesAddress><Android debug="http://res/" releaseIp="http://10.0.0.1/"/></ResourcesAddress>
      <ClientVersion><Android minVersion="1.0" maxVersion="2.0"/></ClientVersion>
      <ResourceVersion><Android Version="7"/></ResourceVersion>
      <UpdateFlag><Android Flag="1"/></UpdateFlag>
      <DeviceList><Android><item/></Android></DeviceList>
    </Root>)";
    stage::ServerListConfigData data;
    ASSERT_TRUE(data.InitServerListConfigData(doc));
    // The address is the entry's debug value with a fixed folder path appended. The next one is
    // built the same way from releaseIp.
    EXPECT_EQ(data.ResourceDownLoadAddress(), "http://res/Android/R_test/BundleAssets/");
    EXPECT_EQ(data.ResourceDownLoadAddressIp(), "http://10.0.0.1/Android/R_test/BundleAssets/");
    EXPECT_EQ(data.maxClientVersion, "2.0");
    EXPECT_EQ(data.UpdateFlag, "1");

    stage::ServerListConfigData partial;
    // Reading fails because the later sections are absent, but what came before is kept: the
    // client address is already stored, so a false result does not mean an untouched object.
    EXPECT_FALSE(partial.InitServerListConfigData("<Root><ClientAddress><Android debug=\"c\"/></ClientAddress></Root>"));
    EXPECT_EQ(partial.ClientDownLoadAddress, "c");
}

}  // namespace
}  // namespace stage_test
