// The app's scenes: the bootstrap scene loads the main scene, which is built
// from its list of object builders each time it loads.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/main_scene.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

using stage::MainScene;

// Tests register builders by name, load the scenes and step frames by hand, then compare the names
// of the active scene's root objects. Stepping by hand lets them look at the moment before and
// after a scene switch.
class MainSceneTest : public StageFixture {
protected:
    // HFDllUrl is written along with the mode because a Launch.xml without it is an error and
    // loads no scene.
    void WriteLaunch(const char* hotFixMode) {
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", hotFixMode}, {"HFDllUrl", "http://hf/"}}));
    }
    // Gives the names in the scene's own order, which is how the tests see in what order the
    // builders ran. Objects that are destroyed but still listed are skipped.
    static std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (engine::GameObject* go : engine::SceneManager::GetActiveScene()->GetRootGameObjects())
            if (go->alive()) names.push_back(go->name());
        return names;
    }
    // Registers a builder that makes a root object of the name it is registered under, as Build
    // checks for one. The name is captured by copy, since the builder runs long after this call
    // has returned.
    static void AddNamed(const std::string& name) {
        MainScene::Add(name, [name] { engine::GameObject::Create(name); });
    }
};

TEST_F(MainSceneTest, LaunchLoadsTheMainSceneNamedByLaunchXml) {
    // Mode "1" alone selects the hot-fix scene. "2" stands for any other number and gives the
    // ordinary main scene, just as "0" does.
    const std::pair<const char*, std::string_view> cases[] = {{"0", MainScene::kMainScene},
                                                              {"1", MainScene::kHotFixScene},
                                                              {"2", MainScene::kMainScene}};
    for (const auto& [mode, scene] : cases) {
        SCOPED_TRACE(mode);
        WriteLaunch(mode);
        // The builder list belongs to MainScene and not to the fixture, so each pass resets it
        // before adding its two builders.
        MainScene::Reset();
        AddNamed("First");
        AddNamed("Second");
        MainScene::Load();
        EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
        // The builders belong to the main scene and have not run yet; the bootstrap scene holds
        // nothing but its own object.
        EXPECT_EQ(RootNames(), std::vector<std::string>{"MainLaunch"});
        // The three entries are Launch, Main and Main_HF. Load runs once per pass, so a list that
        // was appended to would hold six in the second.
        EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 3) << "the list is replaced, not appended to";
        // MainLaunch starts the asynchronous load in the first frame; the
        // switch happens at the end of the second.
        engine::Player::RunFrames(1);
        EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
        engine::Player::RunFrames(1);
        EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), scene);
        EXPECT_EQ(RootNames(), (std::vector<std::string>{"First", "Second"})) << "builders run in the order added";
    }
}

TEST_F(MainSceneTest, EveryLoadRunsTheBuildersAgain) {
    WriteLaunch("0");
    int built = 0;
    MainScene::Add("Counted", [&] {
        ++built;
        engine::GameObject::Create("Counted");
    });
    MainScene::Load();
    // One frame starts the load and the second ends with the switch, after which the builder has
    // run once.
    engine::Player::RunFrames(2);
    ASSERT_EQ(built, 1);
    // A direct load builds the scene before it returns: the count is already 2 without another
    // frame.
    engine::SceneManager::LoadScene(MainScene::kMainScene);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"Counted"}) << "the old scene's object went with it";
}

// A builder that throws, or makes no root object of its name, costs one error in the log and does
// not stop those after it.
TEST_F(MainSceneTest, ABadBuilderIsLoggedAndTheOthersStillRun) {
    MainScene::Add("Thrower", [] { throw std::runtime_error("no template"); });
    MainScene::Add("Misnamed", [] { engine::GameObject::Create("SomethingElse"); });
    AddNamed("Good");
    // Kept from an earlier load: its builder leaves it alone, which is fine.
    engine::DontDestroyOnLoad(engine::GameObject::Create("Kept"));
    MainScene::Add("Kept", [] {});
    // Called directly, without loading a scene, so the builders work on the scene that is active
    // now.
    MainScene::Build();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "building \"Thrower\" failed: no template"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "the builder of \"Misnamed\" made no root object of that name"));
    EXPECT_FALSE(LogContains(engine::LogType::Error, "\"Kept\""));
    EXPECT_FALSE(LogContains(engine::LogType::Error, "\"Good\""));
    EXPECT_NE(engine::GameObject::Find("Good"), nullptr);
    // The list of names keeps the order of registration and includes the builders that failed.
    EXPECT_EQ(MainScene::ObjectNames(), (std::vector<std::string>{"Thrower", "Misnamed", "Good", "Kept"}));
}

TEST_F(MainSceneTest, WithoutLaunchXmlTheStageStaysInTheBootstrapScene) {
    AddNamed("Never");
    MainScene::Load();
    // No Launch.xml was written. Two frames would be enough for a switch, so a third shows that
    // none is coming.
    engine::Player::RunFrames(3);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Launch.xml"));
}

// Development scenes head the build list; a start scene replaces "Main" for
// the bootstrap; a replaced builder runs in its place.
TEST_F(MainSceneTest, DevelopmentScenesHeadTheListAndTheStartSceneLoads) {
    // This mode would lead to Main_HF, which makes it visible that the start scene wins over the
    // file.
    WriteLaunch("1");
    MainScene::Reset();
    AddNamed("First");
    AddNamed("Second");
    // Runs the ordinary list with one entry exchanged. "Second" is not in the map, so its
    // registered builder runs as usual.
    MainScene::AddDevelopmentScene("DevA", [] { MainScene::BuildReplacing({{"First", [] { engine::GameObject::Create("Other"); }}}); });
    MainScene::AddDevelopmentScene("DevB", [] { engine::GameObject::Create("B"); });
    EXPECT_EQ(MainScene::BuildListNames(),
              (std::vector<std::string>{"DevA", "DevB", "Launch", "Main", "Main_HF"}));
    MainScene::SetStartScene("DevA");
    MainScene::Load();
    EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 5);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
    // Load opens Launch although it is not first in the list: the two development scenes push it
    // to index 2.
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 2);
    engine::Player::RunFrames(2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "DevA") << "not Launch.xml's Main_HF";
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 0);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Other", "Second"})) << "the replacement ran in First's place";
    MainScene::SetStartScene("");
    // Reset also forgets the development scenes, so the next test does not find them at the head
    // of its build list.
    MainScene::Reset();
    EXPECT_TRUE(MainScene::DevelopmentSceneNames().empty());
}

}  // namespace
}  // namespace stage_test
