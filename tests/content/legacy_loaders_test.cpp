/*
 * Runs the three legacy loaders on real bundle files and checks queues, reference counts and
 * releases frame by frame. PrefabLoadMgr clones templates it gets from AssetsLoadMgr, which reads
 * them from bundles held by AssetBundleLoadMgr; giving objects back passes down the same chain.
 * The loaders are shared singletons, so the fixture resets them before and after a test.
 * LoadMgrDriver reads the manifest and updates the loaders once a frame, so tests that load assets
 * call Drive() first. The ObjInfo tests cover the tag that keeps counts right when clones are
 * copied or destroyed outside the loader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/init_native_interaction.h"
#include "content/legacy/asset_bundle_load_mgr.h"
#include "content/legacy/assets_load_mgr.h"
#include "content/legacy/load_mgr_driver.h"
#include "content/legacy/obj_info.h"
#include "content/legacy/prefab_load_mgr.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {
namespace {

using json = nlohmann::json;
using namespace stage;

// The legacy root sits in a folder named like one of its bundles ("hat"), so
// a dependency path that replaced every occurrence of a name would break.
constexpr const char* kRoot = "hat";

// Builds one asset entry for the content builder. The text equals the name, so a test can tell
// from the loaded text which asset it was given.
json Text(const std::string& name) { return {{"name", name}, {"type", "TextAsset"}, {"text", name}}; }

class LegacyLoaders : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ResetLoaders();
        // "hat" is the prefab with two dependencies, "ui/tab.abc" has ".ab" inside its name, and
        // "empty" is a valid bundle with no asset in it. "broken" is built normally here, so the
        // manifest lists it, and its file is overwritten after the build.
        json bundles = json::array({
            {{"path", "hat"}, {"dependencies", {"tex_a", "tex_b"}},
             {"assets", {{{"name", "hat.prefab"}, {"type", "GameObject"}, {"object", {{"name", "hat"}}}}}}},
            {{"path", "tex_a"}, {"assets", {Text("tex_a")}}},
            {{"path", "tex_b"}, {"assets", {Text("tex_b")}}},
            {{"path", "ui/tab.abc"}, {"assets", {Text("tab")}}},
            {{"path", "broken"}, {"assets", {Text("broken")}}},
            {{"path", "empty"}, {"assets", json::array()}},
        });
        // Eleven bundles are one more than the loader opens at a time. With the six above they
        // make the 17 entries the manifest test expects.
        for (int i = 0; i < 11; ++i) bundles.push_back({{"path", "many/b" + std::to_string(i)}, {"assets", {Text("b")}}});
        const std::string source = (tempDir_ / "source").string();
        engine::Directory::CreateDirectory(source);
        engine::File::WriteAllText(source + "/bundles.json",
                                   json{{"extension", ".ab"}, {"manifest", "LegacyAssets"}, {"bundles", bundles}}.dump());
        // A failed build is fatal here, which keeps the test body from running on a half-built
        // folder.
        auto result = content_builder::Build({source, Root(), ""});
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
        // A bundle file that is no bundle.
        engine::File::WriteAllText(Root() + "/broken.ab", "not a bundle");

        auto* host = engine::GameObject::Create("Native");
        host->AddComponent<InitNativeInteraction>()->IsTest = true;
    }
    // The loaders are dropped first, so the assets they held are no longer referenced when the
    // engine unloads unused ones.
    void TearDown() override {
        ResetLoaders();
        engine::AssetBundle::UnloadUnusedAssets();
        PlayerFixture::TearDown();
    }
    // Goes from the prefab loader down to the bundle loader, so a loader is reset before the one
    // it draws from.
    static void ResetLoaders() {
        PrefabLoadMgr::Reset();
        AssetsLoadMgr::Reset();
        AssetBundleLoadMgr::Reset();
    }
    std::string Root() const { return (tempDir_ / "persistent" / kRoot).string(); }
    // Appends the extension to the bundle name as it stands: "ui/tab.abc" becomes Root() +
    // "/ui/tab.abc.ab".
    std::string PathOf(const std::string& name) const { return Root() + "/" + name + ".ab"; }
    // The driver: manifest at start, both updates every frame.
    LoadMgrDriver* Drive() {
        auto* d = engine::GameObject::Create("Driver")->AddComponent<LoadMgrDriver>();
        // The path is relative, without the persistent folder that Root() starts with. It must be
        // set before the frame below, in which the driver reads it; the dependency table is filled
        // when Drive() returns, and the tests count their frames from there.
        d->manifestPath = std::string(kRoot) + "/LegacyAssets";
        engine::Player::Frame();
        return d;
    }
    static AssetBundleLoadMgr& Bundles() { return AssetBundleLoadMgr::I(); }
    static AssetsLoadMgr& Assets() { return AssetsLoadMgr::I(); }
    static PrefabLoadMgr& Prefabs() { return PrefabLoadMgr::I(); }
};

// Manifest names end in ".ab", and the table is keyed without it. "ui/tab.abc.ab" must become
// "ui/tab.abc"; removing every ".ab" would give "ui/tabc", which is why that key is checked to be
// absent.
TEST_F(LegacyLoaders, TheManifestCutsOnlyATrailingAbAndListsEveryDependency) {
    Drive();
    const auto& table = Bundles().dependsTable();
    struct Case {
        const char* name;
        bool present;
        std::vector<std::string> depends;
    } cases[] = {
        {"hat", true, {"tex_a", "tex_b"}},
        {"tex_a", true, {}},
        {"ui/tab.abc", true, {}},  // ".ab" inside the name stays
        {"ui/tabc", false, {}},
        {"hat.ab", false, {}},
    };
    for (const Case& c : cases) {
        auto it = table.find(c.name);
        ASSERT_EQ(it != table.end(), c.present) << c.name;
        if (c.present) EXPECT_EQ(it->second, c.depends) << c.name;
    }
    EXPECT_TRUE(LogContains(engine::LogType::Log, "AssetBundleLoadMgr dependsCount=17"));
}

TEST_F(LegacyLoaders, ManifestsThatCannotBeReadLeaveTheTableEmpty) {
    // A cycle the builder would refuse, written by hand.
    engine::BundleWriter cyclic("Cyclic", "AssetBundleManifest");
    // The two bundles name each other, so following their dependencies would never end. The loader
    // has to refuse the whole manifest.
    cyclic.AddAsset("AssetBundleManifest", "AssetBundleManifest",
                    std::string(R"({"bundles":[{"name":"a.ab","dependencies":["b.ab"]},{"name":"b.ab","dependencies":["a.ab"]}]})"),
                    ".json");
    ASSERT_TRUE(cyclic.WriteFile(Root() + "/Cyclic"));
    // The first two cases open a file but get no usable manifest out of it; the third has no file
    // to open. The two situations have different messages, told apart by the extra "ab".
    struct Case {
        std::string path, asset, error;
    } cases[] = {
        {Root() + "/Cyclic", "AssetBundleManifest", "LoadMainfest NULL error !"},
        {Root() + "/LegacyAssets", "NoSuchManifest", "LoadMainfest NULL error !"},
        {Root() + "/none", "AssetBundleManifest", "LoadMainfest ab NULL error !"},
    };
    for (const Case& c : cases) {
        // A good manifest is loaded before each bad one. The table is then known to be filled, so
        // finding it empty afterwards shows that the failed load cleared it.
        Bundles().LoadMainfest(Root() + "/LegacyAssets", "AssetBundleManifest");
        ASSERT_FALSE(Bundles().dependsTable().empty());
        Bundles().LoadMainfest(c.path, c.asset);
        EXPECT_TRUE(Bundles().dependsTable().empty()) << c.path;
        EXPECT_TRUE(LogContains(engine::LogType::Error, c.error)) << c.path;
    }
    // The driver without a manifest file loads nothing and says nothing.
    const int errors = CountLog(engine::LogType::Error);
    ResetLoaders();
    auto* d = engine::GameObject::Create("Driver")->AddComponent<LoadMgrDriver>();
    d->manifestPath = "nowhere/LegacyAssets";
    engine::Player::RunFrames(2);
    EXPECT_TRUE(Bundles().dependsTable().empty());
    // The log still holds the errors of the cases above, so silence is checked by comparing counts
    // and not by searching for a text.
    EXPECT_EQ(CountLog(engine::LogType::Error), errors);
}

TEST_F(LegacyLoaders, AssetRequestsAreAnsweredOrRefusedByWhatTheBundleHolds) {
    Drive();
    // The three refusals differ in how far they get: "nothing" has no bundle at all, "broken" has
    // a file that does not open as a bundle, and "empty" opens but has no asset to give. In none
    // of them is the callback called, so a caller learns of the failure only from the log.
    struct Case {
        const char* name;
        const char* answer;  // the asset's text, or null when no answer comes
        const char* error;   // expected error text, or null
    } cases[] = {
        {"tex_a", "tex_a", nullptr},
        {"ui/tab.abc", "tab", nullptr},
        {"nothing", nullptr, "AssetsLoadMgr Asset Not Exist nothing"},
        {"broken", nullptr, "AssetsLoadMgr assetObj._asset Null broken"},
        {"empty", nullptr, "AssetsLoadMgr assetObj._asset Null empty"},
    };
    std::map<std::string, std::vector<std::string>> answers;
    for (const Case& c : cases) {
        const std::string name = c.name;
        Assets().LoadAsync(PathOf(name), name, MakeAssetsLoadCallback([&answers](const std::string& n, engine::Object* a) {
                               // A null or non-text asset is recorded as "(null)", which keeps a
                               // wrong answer distinct from no answer.
                               auto* text = dynamic_cast<engine::TextAsset*>(a);
                               answers[n].push_back(text ? text->text() : "(null)");
                               return a;
                           }));
    }
    engine::Player::RunFrames(6);
    for (const Case& c : cases) {
        if (c.answer) {
            EXPECT_EQ(answers[c.name], std::vector<std::string>{c.answer}) << c.name;
        } else {
            // Indexing the map creates an empty list for a name that was never answered, so this
            // check also works without an entry.
            EXPECT_TRUE(answers[c.name].empty()) << c.name;
        }
        if (c.error) {
            EXPECT_TRUE(LogContains(engine::LogType::Error, c.error)) << c.name;
        }
        // Failed requests must leave the loading table as well, or a later request for the same
        // name would join one that can no longer finish.
        EXPECT_EQ(Assets().Loading(c.name), nullptr) << c.name;
    }
    // The failed bundle gave its reference back and was forgotten, so a
    // later request opens the file anew.
    EXPECT_EQ(Bundles().Find("broken"), nullptr);
    // The valid bytes come from tex_b, so the bundle now at the "broken" path holds an asset of
    // another name. The request is still answered, which shows that the bundle name need not match
    // the asset in it.
    auto good = engine::File::ReadAllBytes(Root() + "/tex_b.ab");
    ASSERT_TRUE(good && engine::File::WriteAllBytes(PathOf("broken"), *good));
    Assets().LoadAsync(PathOf("broken"), "broken", MakeAssetsLoadCallback([&answers](const std::string& n, engine::Object* a) {
                           answers[n].push_back(a ? "again" : "(null)");
                           return a;
                       }));
    engine::Player::RunFrames(4);
    EXPECT_EQ(answers["broken"], std::vector<std::string>{"again"});
}

TEST_F(LegacyLoaders, ABundleCompletesOnlyAfterItsDependenciesAndItsOwnFile) {
    Drive();
    engine::AssetBundle* answered = nullptr;
    int calls = 0;
    auto* hat = Bundles().LoadAssetBundleAsync(PathOf("hat"), "hat", MakeAssetBundleLoadCallBack([&](engine::AssetBundle* ab) {
                                                   answered = ab;
                                                   ++calls;
                                               }));
    ASSERT_NE(hat, nullptr);
    // Asking for hat has already requested tex_a and tex_b, and the count falls as they arrive.
    // Their paths are built by replacing only the last part: ".../hat/hat.ab" leads to
    // ".../hat/tex_a.ab", with the folder left alone.
    EXPECT_EQ(hat->_dependLoadingCount, 2);
    // Dependencies load from the bundle's own folder, named by the manifest.
    EXPECT_EQ(Bundles().Find("tex_a")->_path, PathOf("tex_a"));
    EXPECT_EQ(Bundles().Find("tex_a")->_refCount, 1);
    EXPECT_EQ(calls, 0);
    engine::Player::Frame();  // files open; the update answers the dependencies, then the bundle
    EXPECT_EQ(calls, 1);
    ASSERT_NE(answered, nullptr);
    // The three are hat, tex_a and tex_b.
    EXPECT_EQ(Bundles().loadedCount(), 3u);
    // A second request for a loaded bundle is answered at once and counts
    // on its dependencies too.
    EXPECT_EQ(Bundles().LoadAsync(PathOf("hat"), "hat", nullptr), answered);
    // One reference comes from the asynchronous request for hat and one from the immediate one.
    EXPECT_EQ(Bundles().Find("tex_b")->_refCount, 2);
    // Two calls match the two requests. They take hat and both dependencies from 2 to 0, and after
    // the next frame nothing is left loaded.
    Bundles().Unload("hat");
    Bundles().Unload("hat");
    engine::Player::Frame();
    EXPECT_EQ(Bundles().loadedCount(), 0u);
    // One call more than there were requests: hat has no entry any more, so this is reported and
    // changes no count.
    Bundles().Unload("hat");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "UnLoadAssetbundle error ! assetName:hat"));
}

TEST_F(LegacyLoaders, TheEleventhBundleWaitsUntilALoadSlotFrees) {
    Drive();
    for (int i = 0; i < 11; ++i) {
        const std::string name = "many/b" + std::to_string(i);
        // A null callback is accepted; the bundle is loaded and counted without anyone being told.
        Bundles().LoadAssetBundleAsync(Root() + "/" + name + ".ab", name, nullptr);
    }
    // The split is made by the requests themselves, before any update: ten are loading and one
    // waits in the ready queue.
    EXPECT_EQ(Bundles().loadingCount(), 10u);
    EXPECT_EQ(Bundles().readyCount(), 1u);
    engine::Player::Frame();  // ten complete, the eleventh starts
    EXPECT_EQ(Bundles().readyCount(), 0u);
    EXPECT_EQ(Bundles().loadingCount(), 1u);
    engine::Player::Frame();
    EXPECT_EQ(Bundles().loadedCount(), 11u);
}

TEST_F(LegacyLoaders, CallbacksAddedDuringARoundWaitForTheNextUpdate) {
    Drive();
    std::vector<std::string> order;
    AssetsLoadCallback late = MakeAssetsLoadCallback([&](const std::string&, engine::Object* a) {
        order.push_back("late");
        return a;
    });
    // This callback asks for the same asset again while the loader is still going through its
    // callbacks. Answering the nested request in the same round would put "late" in the same frame
    // and change the list being walked.
    AssetsLoadCallback first = MakeAssetsLoadCallback([&](const std::string& n, engine::Object* a) {
        order.push_back("first");
        Assets().LoadAsync(PathOf(n), n, late);
        return a;
    });
    Assets().LoadAsync(PathOf("tex_a"), "tex_a", first);
    // This request adds no reference either: the final count of 2 comes from "first" and "late".
    Assets().LoadAsync(PathOf("tex_a"), "tex_a", nullptr);  // a null callback is skipped
    // Stops in the frame that answers "first", so the check below sees the list before another
    // update can add "late". The limit of ten keeps a request that is never answered from hanging
    // the test.
    for (int i = 0; i < 10 && order.empty(); ++i) engine::Player::Frame();
    ASSERT_EQ(order, std::vector<std::string>{"first"});
    engine::Player::Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "late"}));
    // The callbacks answered count as references.
    EXPECT_EQ(Assets().Loaded("tex_a")->_refCount, 2);
}

TEST_F(LegacyLoaders, TemplatesGiveOneCountedCloneEachAndAreGivenBackWithTheLast) {
    Drive();
    auto* parent = engine::GameObject::Create("Parent");
    std::vector<engine::GameObject*> clones;
    auto keep = MakePrefabLoadCallback([&](const std::string&, engine::GameObject* c) { clones.push_back(c); });
    // Two requests are queued before the template is loaded, and the third, further down, finds it
    // loaded. Both ways must give a separate clone and one reference for each.
    Prefabs().LoadAsync(PathOf("hat"), "hat", keep, parent->transform());
    Prefabs().LoadAsync(PathOf("hat"), "hat", keep, parent->transform());
    engine::Player::RunFrames(6);
    ASSERT_EQ(clones.size(), 2u);
    Prefabs().LoadAsync(PathOf("hat"), "hat", keep, parent->transform());
    engine::Player::RunFrames(2);
    ASSERT_EQ(clones.size(), 3u);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 3);
    for (engine::GameObject* c : clones) {
        // The clone carries the asset's own name, without the "(Clone)" that a plain copy gets.
        EXPECT_EQ(c->name(), "hat");
        EXPECT_EQ(c->transform()->parent(), parent->transform());
        auto* info = c->GetComponent<ObjInfo>();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->InstanceId, c->GetInstanceID());
        EXPECT_EQ(info->AssetName, "hat");
    }
    EXPECT_TRUE(LogContains(engine::LogType::Log, "实例化mox完成"));

    // Clones without a usable parent wait under "AssetsList": with a callback
    // they are destroyed after it unless it moved them, without one they stay.
    int answered = 0;
    engine::GameObject* moved = nullptr;
    // An inactive parent is still used: the clone is attached to it and stays, as the child count
    // below shows.
    auto* inactive = engine::GameObject::Create("Inactive");
    inactive->SetActive(false);
    Prefabs().LoadAsync(PathOf("hat"), "hat", MakePrefabLoadCallback([&](const std::string&, engine::GameObject* c) {
                            ++answered;
                            EXPECT_EQ(c->transform()->parent(), inactive->transform());
                        }),
                        inactive->transform());
    // This callback leaves its clone where it is, so the clone is destroyed afterwards and its
    // reference goes with it.
    Prefabs().LoadAsync(PathOf("hat"), "hat", MakePrefabLoadCallback([&](const std::string&, engine::GameObject*) { ++answered; }),
                        nullptr);
    Prefabs().LoadAsync(PathOf("hat"), "hat", MakePrefabLoadCallback([&](const std::string&, engine::GameObject* c) {
                            ++answered;
                            moved = c;
                            // Moving the clone inside the callback is what saves it, because the
                            // loader looks at the parent once the callback returns.
                            c->transform()->SetParent(parent->transform());
                        }),
                        nullptr);
    Prefabs().LoadAsync(PathOf("hat"), "hat", nullptr, nullptr);
    engine::Player::RunFrames(6);
    // Four requests were made, but the last one had no callback to count.
    EXPECT_EQ(answered, 3);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->alive());
    EXPECT_EQ(Prefabs().assetParent()->transform()->childCount(), 1);  // the one without a callback
    EXPECT_EQ(inactive->transform()->childCount(), 1);
    // The three earlier clones plus the one under the inactive parent, the moved one and the one
    // without a callback make 6. The clone that was destroyed no longer counts.
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 6);

    // Destroying every clone gives the template back to the asset loader.
    std::vector<engine::GameObject*> all = clones;
    // The list must hold all six counted clones. With one left out, the count would stop at 1 and
    // the template would not be given back.
    all.push_back(moved);
    all.push_back(Prefabs().assetParent()->transform()->GetChild(0)->gameObject());
    all.push_back(inactive->transform()->GetChild(0)->gameObject());
    for (engine::GameObject* c : all) Prefabs().Destroy(c);
    EXPECT_EQ(Prefabs().Find("hat"), nullptr);
    // The template stays loaded with no references and waits in the unload map, so a request
    // during the delay need not read it again.
    EXPECT_EQ(Assets().Loaded("hat")->_refCount, 0);
    EXPECT_EQ(Assets().unloadCount(), 1u);
    EXPECT_EQ(Assets().Loaded("hat")->_unloadTick, 3600);
    Prefabs().Destroy(all.front());  // already given back: destroyed as an unknown object
    EXPECT_FALSE(LogContains(engine::LogType::Error, "PrefabLoadMgr Destroy"));
}

TEST_F(LegacyLoaders, AnUnreferencedWeakAssetIsReleasedWithItsBundleAfterItsDelay) {
    Drive();
    Assets().LoadAsync(PathOf("tex_a"), "tex_a", MakeAssetsLoadCallback([](const std::string&, engine::Object* a) { return a; }));
    Assets().LoadAsync(PathOf("tex_b"), "tex_b", MakeAssetsLoadCallback([](const std::string&, engine::Object* a) { return a; }));
    engine::Player::RunFrames(3);
    // Unload takes the asset object and not its name, so both pointers are fetched while the
    // entries still exist.
    engine::Object* b = Assets().Loaded("tex_b")->_asset.get();
    engine::Object* a = Assets().Loaded("tex_a")->_asset.get();
    Assets().Unload(b);  // first in the unload map: delay 3600
    Assets().Unload(a);  // second: delay 3601
    ASSERT_EQ(Assets().unloadCount(), 2u);
    EXPECT_EQ(Assets().Loaded("tex_a")->_unloadTick, 3601);
    // The driver's update runs once a frame; tex_b goes at the 3602nd, tex_a at the 3603rd.
    engine::Player::RunFrames(3601);
    EXPECT_NE(Assets().Loaded("tex_b"), nullptr);
    engine::Player::Frame();
    EXPECT_EQ(Assets().Loaded("tex_b"), nullptr);
    EXPECT_NE(Assets().Loaded("tex_a"), nullptr);
    engine::Player::Frame();
    EXPECT_EQ(Assets().Loaded("tex_a"), nullptr);
    engine::Player::Frame();  // the bundle loader's own pass follows
    EXPECT_EQ(Bundles().Find("tex_a"), nullptr);
    // A scene object the loader does not know is destroyed.
    engine::Ref<engine::GameObject> stray = engine::GameObject::Create("stray");
    Assets().Unload(stray.get());
    engine::Player::Frame();
    // The Ref turns empty when its object is destroyed, which a raw pointer could not show.
    EXPECT_FALSE(stray);
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

// Starts from one clone made by the loader and keeps the driver at hand, so that a test can remove
// it.
class ObjInfoTags : public LegacyLoaders {
protected:
    // One loader clone of "hat".
    engine::GameObject* LoadClone() {
        driver = Drive();
        // The callback writes to this local, so the frames that answer it must run before the
        // function returns. It stays null if no answer comes, which the callers check first.
        engine::GameObject* clone = nullptr;
        Prefabs().LoadAsync(PathOf("hat"), "hat", MakePrefabLoadCallback([&](const std::string&, engine::GameObject* c) {
                                clone = c;
                            }),
                            engine::GameObject::Create("Parent")->transform());
        engine::Player::RunFrames(6);
        return clone;
    }
    LoadMgrDriver* driver = nullptr;
};

TEST_F(ObjInfoTags, ACopyOfALoaderCloneCountsAndUncounts) {
    engine::GameObject* clone = LoadClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 1);
    // The copy is made by the engine without the loader's knowledge. Its tag registers it on
    // waking, which takes the count from 1 to 2.
    auto* copy = engine::Instantiate(clone);
    auto* info = copy->GetComponent<ObjInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->AssetName, "hat");
    EXPECT_EQ(info->InstanceId, copy->GetInstanceID());  // its own id, not the original's
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 2);
    // Destruction takes effect in the next frame, where the copy's tag gives its reference back
    // and the count returns to 1.
    engine::Destroy(copy);
    engine::Player::Frame();
    ASSERT_NE(Prefabs().Find("hat"), nullptr);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 1);
    // Given back through the loader: counted once, though its tag hands it
    // back again while it is destroyed.
    Prefabs().Destroy(clone);
    engine::Player::Frame();
    EXPECT_EQ(Prefabs().Find("hat"), nullptr);
    EXPECT_EQ(Assets().Loaded("hat")->_refCount, 0);
    EXPECT_FALSE(LogContains(engine::LogType::Error, "PrefabLoadMgr"));
}

TEST_F(ObjInfoTags, AnEmptyTagRegistersNothingButIsHandedBack) {
    engine::GameObject* clone = LoadClone();
    ASSERT_NE(clone, nullptr);
    auto* plain = engine::GameObject::Create("Plain");
    // A tag added by hand has no asset name and keeps -1 as its id, so it must not touch the count
    // of "hat".
    auto* info = plain->AddComponent<ObjInfo>();
    EXPECT_EQ(info->InstanceId, -1);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 1);
    engine::Ref<engine::GameObject> watched = plain;
    engine::Destroy(plain);
    engine::Player::Frame();
    EXPECT_EQ(watched.get(), nullptr);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 1);
    EXPECT_FALSE(LogContains(engine::LogType::Error, "PrefabLoadMgr"));
}

TEST_F(ObjInfoTags, TaggedClonesAliveAfterTheLoadersAreGoneMakeNoNewLoader) {
    engine::GameObject* clone = LoadClone();
    ASSERT_NE(clone, nullptr);
    auto* copy = engine::Instantiate(clone);
    engine::DestroyImmediate(driver->gameObject());  // the driver would make the loaders again
    ResetLoaders();
    // Both tags report their destruction when no loader exists. They have to look for one without
    // creating it.
    engine::Destroy(clone);
    engine::Destroy(copy);
    engine::Player::Frame();
    // Existing() only looks. Prefabs() goes through I(), which makes a loader when there is none
    // and would spoil the check.
    EXPECT_EQ(PrefabLoadMgr::Existing(), nullptr);
    EXPECT_EQ(AssetsLoadMgr::Existing(), nullptr);
    // A copy waking with no loader registers nowhere and makes none.
    auto* spare = engine::GameObject::Create("Spare");
    // The name is written after the component was added, so the spare itself woke with an empty
    // tag. Its copy is the one that wakes already named "hat".
    spare->AddComponent<ObjInfo>()->AssetName = "hat";
    engine::Instantiate(spare);
    EXPECT_EQ(PrefabLoadMgr::Existing(), nullptr);
}

TEST_F(ObjInfoTags, ClonesAliveAtPlayerStopGiveTheirTemplateBackOnce) {
    engine::GameObject* clone = LoadClone();
    ASSERT_NE(clone, nullptr);
    engine::Instantiate(clone);
    EXPECT_EQ(Prefabs().Find("hat")->_refCount, 2);
    engine::Player::Shutdown();  // every object destroyed with the loaders still up
    // Both clones gave their reference back during the shutdown, taking the count from 2 to 0. A
    // clone handed back twice would have logged an error.
    EXPECT_EQ(Prefabs().Find("hat"), nullptr);
    EXPECT_FALSE(LogContains(engine::LogType::Error, "PrefabLoadMgr"));
}

}  // namespace
}  // namespace stage_test
