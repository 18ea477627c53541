/*
 * Checks the bundle loader through its facade: path rules, where a bundle is read from, which
 * requests are answered and when, and how references are counted across dependencies. A typical
 * test places the fixture bundles, issues requests, steps frames so that the loads finish, and
 * compares the recorded answers with Count() and Registered(). Releases take two steps:
 * UnloadObject() queues a record and Update() carries it out. They change counts only once
 * InitAssetBundleManifest() has read the manifest, which also supplies the dependencies, so the
 * tests about either call it first.
 */
#include <gtest/gtest.h>

#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_startup.h"
#include "core/startup_seams.h"
#include "content_fixture.h"
#include "engine/assets/asset_types.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/io/path.h"

namespace stage_test {
namespace {

using engine::LogType;
using stage::BundleConfig;
using stage::HandlerParamPtr;

// Records every answer, so "exactly once" can be checked.
struct Answers {
    std::vector<HandlerParamPtr> got;
    // The handler captures this, so an Answers must outlive any load still in flight and must not
    // be moved or copied in the meantime.
    stage::LoadCallBackHandler Handler() {
        return [this](const HandlerParamPtr& hp) { got.push_back(hp); };
    }
};

// Makes a request record carrying a number in paramObj. The answer gives the number back, which
// tells a test whose request it belongs to.
HandlerParamPtr WithParam(int value) {
    auto hp = std::make_shared<stage::HandlerParam>();
    hp->paramObj = value;
    return hp;
}

TEST(BundlePaths, DataRuleKeysMainAssetAndGuard) {
    // The extension test heeds case: "a/b.data" is kept, while "a/b.DATA" still gains ".data". The
    // key is all lower case, but the main asset name keeps its capitals: it is the last path part
    // less one ".data", so "a/b.DATA.data" gives "b.DATA".
    struct Case {
        std::string path, withData, key, mainAsset;
    } cases[] = {
        {"Texture/WaterMark/WaterMark.png", "Texture/WaterMark/WaterMark.png.data", "texture/watermark/watermark.png.data",
         "WaterMark.png"},
        {"a/b.data", "a/b.data", "a/b.data", "b"},
        {"a/b.DATA", "a/b.DATA.data", "a/b.data.data", "b.DATA"},
        {"noslash.prefab", "noslash.prefab.data", "noslash.prefab.data", "noslash.prefab"},
        {"Model/Female/toufa/Hair_01.prefab", "Model/Female/toufa/Hair_01.prefab.data",
         "model/female/toufa/hair_01.prefab.data", "Hair_01.prefab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BundleConfig::WithDataExtension(c.path), c.withData);
        EXPECT_EQ(BundleConfig::BundleKey(c.path), c.key);
        EXPECT_EQ(BundleConfig::MainAssetName(c.withData), c.mainAsset);
    }
    // The explicit length of 3 keeps the embedded null character; built from the plain literal,
    // the string would end at "a".
    for (const std::string& bad : std::vector<std::string>{"../x", "a/../b", "/abs", "\\abs", "a\\b", "C:x", "d:/y", std::string("a\0b", 3), ""}) {
        EXPECT_FALSE(engine::Path::IsSafeRelative(bad)) << bad;
    }
    // Two dots count as a whole path part, not inside a name: "a..b/c" passes while "a/../b" above
    // does not.
    for (const char* ok : {"a/b.prefab", "a..b/c", "./a"}) EXPECT_TRUE(engine::Path::IsSafeRelative(ok)) << ok;
    EXPECT_EQ(BundleConfig::Format(BundleConfig::ModelResPath, "Model/Female/toufa", "Hair_01"),
              "Model/Female/toufa/Hair_01.prefab");
}

class BundleLoaderTest : public ContentFixture {
protected:
    // A one-asset bundle whose text tells where it was read from.
    void WriteProbe(Root root, const std::string& text) {
        // The asset is named as MainAssetName() would name it for "probe.data", so a load of
        // "probe" finds it as the main asset.
        engine::BundleWriter w("probe.data", "probe");
        w.AddAsset("probe", engine::AssetTypeName::kTextAsset, text, ".txt");
        ASSERT_TRUE(w.WriteFile(RootPath(root) + "probe.data"));
    }
};

TEST_F(BundleLoaderTest, SourcesAreTriedPersistentThenStreaming) {
    struct Case {
        const char* name;
        bool persistent, persistentBroken, streaming;
        const char* expected;  // nullptr: the load fails
    } cases[] = {
        {"persistent only", true, false, false, "persistent"},
        {"both: persistent wins", true, false, true, "persistent"},
        {"streaming only", false, false, true, "streaming"},
        {"broken persistent falls through", true, true, true, "streaming"},
        {"nowhere", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTables();
        // Offline, so that a bundle missing from both roots fails instead of being looked for on a
        // server.
        stage::ContentSettings::bundleOnline = [] { return false; };
        // Both roots are emptied for each case, or a probe written by the case before could answer
        // this one.
        engine::Directory::Delete(RootPath(Root::Persistent));
        engine::Directory::Delete(RootPath(Root::Streaming));
        engine::Directory::CreateDirectory(RootPath(Root::Persistent));
        engine::Directory::CreateDirectory(RootPath(Root::Streaming));
        if (c.persistent) WriteProbe(Root::Persistent, "persistent");
        // Overwrites the good probe written just above, so the persistent file exists but cannot
        // be opened as a bundle.
        if (c.persistentBroken) engine::File::WriteAllText(RootPath(Root::Persistent) + "probe.data", "not a bundle");
        if (c.streaming) WriteProbe(Root::Streaming, "streaming");
        Answers answers;
        Bundles().LoadObjectAsync("probe", answers.Handler());
        Frames(4);
        ASSERT_EQ(answers.got.size(), 1u);
        const auto& hp = answers.got[0];
        if (c.expected) {
            EXPECT_TRUE(hp->isSucess);
            auto* text = dynamic_cast<engine::TextAsset*>(hp->assetObj.get());
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), c.expected);
        } else {
            EXPECT_FALSE(hp->isSucess);
            EXPECT_FALSE(hp->assetObj);
            EXPECT_TRUE(LogContains(LogType::Error, "未找到Bundle资源："));
            // The failed entry stays; a later request is answered at once.
            Answers later;
            Bundles().LoadObjectAsync("probe", later.Handler());
            ASSERT_EQ(later.got.size(), 1u);
            EXPECT_FALSE(later.got[0]->isSucess);
        }
    }
}

TEST_F(BundleLoaderTest, StartingRequestAnsweredLaterAndLoadedBundleInsideTheCall) {
    PlaceAll();
    Answers first;
    Bundles().LoadObjectAsync("Effect/spark.prefab", first.Handler());
    EXPECT_TRUE(first.got.empty());  // never inside the call that starts the load
    Frames(2);
    ASSERT_EQ(first.got.size(), 1u);
    EXPECT_TRUE(first.got[0]->isSucess);
    EXPECT_EQ(first.got[0]->assetName, "Effect/spark.prefab");
    auto* spark = dynamic_cast<engine::GameObject*>(first.got[0]->assetObj.get());
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->name(), "spark");
    EXPECT_EQ(Count("Effect/spark.prefab"), 1);

    Answers second;
    // After the handler come the request's param, loadAssets and, in the scene call below,
    // isScene.
    Bundles().LoadObjectAsync("Effect/spark.prefab", second.Handler(), nullptr, false);
    ASSERT_EQ(second.got.size(), 1u);  // inside the call
    EXPECT_EQ(second.got[0]->assetObj.get(), spark);  // whatever loadAssets says
    EXPECT_EQ(Count("Effect/spark.prefab"), 2);

    Answers scene;
    Bundles().LoadObjectAsync("Effect/spark.prefab", scene.Handler(), nullptr, true, true);
    ASSERT_EQ(scene.got.size(), 1u);
    EXPECT_TRUE(scene.got[0]->isSucess);
    EXPECT_FALSE(scene.got[0]->assetObj);  // isScene: no asset, no reference
    EXPECT_EQ(Count("Effect/spark.prefab"), 2);

    // A null callback still loads and counts.
    Bundles().LoadObjectAsync("Effect/spark.prefab", nullptr);
    // The count so far: 1 from the starting request, 2 from the second, nothing from the scene
    // request, and 3 with this one.
    EXPECT_EQ(Count("Effect/spark.prefab"), 3);
}

TEST_F(BundleLoaderTest, JoinsOfAnInFlightLoadAreEachAnsweredOnceWithTheirOwnParam) {
    PlaceAll();
    Answers answers;
    // No frame runs between these three calls, so the second and third join the load that the
    // first one started.
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler(), WithParam(1));
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler(), WithParam(2));
    Bundles().LoadObjectAsync("EFFECT/Spark.prefab", answers.Handler(), WithParam(3));  // same key
    std::vector<int> seen;
    for (int i = 0; i < 3 && answers.got.size() < 3; ++i) Frames(1);
    ASSERT_EQ(answers.got.size(), 3u);
    // The waiters share one record, and paramObj is overwritten before each answer. Pointers kept
    // until later therefore all show the last value, 3, and a callback that needs its own value
    // must read it while it runs.
    EXPECT_EQ(answers.got[0], answers.got[1]);  // the starting request's record
    EXPECT_EQ(std::any_cast<int>(answers.got[0]->paramObj), 3);  // set for each waiter in turn
    EXPECT_EQ(Count("Effect/spark.prefab"), 3);
    EXPECT_EQ(Bundles().loader().entryCount(), 1u);
    // Further frames would bring to light a waiter that is answered twice.
    Frames(3);
    EXPECT_EQ(answers.got.size(), 3u);
}

TEST_F(BundleLoaderTest, WaiterParamsAreHandedBackInArrivalOrder) {
    PlaceAll();
    std::vector<int> params;
    // Copies the number out during the callback, before the shared record is given the next
    // waiter's param.
    auto record = [&](const HandlerParamPtr& hp) { params.push_back(std::any_cast<int>(hp->paramObj)); };
    Bundles().LoadObjectAsync("Effect/spark.prefab", record, WithParam(10));
    Bundles().LoadObjectAsync("Effect/spark.prefab", record, WithParam(20));
    Frames(3);
    EXPECT_EQ(params, (std::vector<int>{10, 20}));
}

TEST_F(BundleLoaderTest, DependenciesLoadFirstAndAreCountedPerHolder) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    ASSERT_TRUE(Bundles().loader().manifest());
    Answers a, other;
    Bundles().LoadObjectAsync("Scene/chain_a", a.Handler());
    // The whole chain is registered at once, dependencies before the bundle.
    EXPECT_TRUE(Registered("Scene/chain_b"));
    EXPECT_TRUE(Registered("Scene/chain_c"));
    Bundles().LoadObjectAsync("Scene/other_user", other.Handler());
    Frames(3);
    ASSERT_EQ(a.got.size(), 1u);
    ASSERT_EQ(other.got.size(), 1u);
    EXPECT_EQ(Count("Scene/chain_a"), 1);
    EXPECT_EQ(Count("Scene/chain_b"), 1);
    EXPECT_EQ(Count("Scene/chain_c"), 2);  // held for chain_a's holder and other_user's

    // This only queues the release. Update() carries it out and passes it down the chain: chain_a
    // and chain_b fall from 1 to 0 and leave the registry, while chain_c falls from 2 to 1.
    Bundles().UnloadObject("Scene/chain_a", false);
    Bundles().Update();
    EXPECT_FALSE(Registered("Scene/chain_a"));
    EXPECT_FALSE(Registered("Scene/chain_b"));
    EXPECT_EQ(Count("Scene/chain_c"), 1);  // other_user still needs it

    Bundles().UnloadObject("Scene/other_user", false);
    Bundles().Update();
    EXPECT_EQ(Bundles().loader().entryCount(), 0u);
}

// Reference counts through the dependency chains of the fixture manifest:
// chain_a -> chain_b -> chain_c, other_user -> chain_c. Every route that gives
// a reference back must have taken it, so whatever the order of loads,
// releases and removals, what remains is exactly what the holders still hold.
TEST_F(BundleLoaderTest, DependencyReferencesBalanceOnEveryRoute) {
    // Async and Sync load a path, Release queues an unload and carries it out, Remove takes the
    // entry out of the loader, Run steps four frames, and Drop deletes a bundle file so that its
    // load fails.
    enum Op { Async, Sync, Release, Remove, Run, Drop };
    // For Drop the path is a file under the persistent root, in lower case and with ".data"; for
    // the loads and releases it is the bundle path. Run has none.
    struct Step {
        Op op;
        const char* path = "";
    };
    // Each holder of chain_a takes a reference on the whole chain, so two loads give 2, 2, 2 for
    // chain_a, chain_b and chain_c, and one release brings them to 1, 1, 1. A load of other_user
    // adds one to chain_c as well, which is why several cases keep it loaded: a reference given
    // back once too often would show there.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // A request that loses its load is still answered, with false. In "the only holder gives
        // up during the load", other_user's true comes first and chain_a's false after it.
        std::vector<bool> answers;  // isSucess of each asynchronous request, in answer order
        int a, b, c, other;         // counts at the end (0: not registered or failed)
    } cases[] = {
        {"a template loaded twice, released once: the inner bundle survives",
         {{Async, "Scene/chain_a"}, {Run}, {Async, "Scene/chain_a"}, {Release, "Scene/chain_a"}},
         {true, true}, 1, 1, 1, 0},
        {"a template loaded twice keeps counts 2 and 2",
         {{Async, "Scene/chain_a"}, {Run}, {Async, "Scene/chain_a"}},
         {true, true}, 2, 2, 2, 0},
        {"a synchronous load while its dependency loads asynchronously",
         {{Async, "Scene/chain_c"}, {Sync, "Scene/chain_a"}, {Run}, {Release, "Scene/chain_a"}},
         {true}, 0, 0, 1, 0},
        {"a synchronous load while its dependency loads, released during that load",
         {{Async, "Scene/chain_b"}, {Sync, "Scene/chain_a"}, {Release, "Scene/chain_a"}, {Run}},
         {true}, 0, 1, 1, 0},
        {"a synchronous load of a loaded template, released",
         {{Async, "Scene/chain_a"}, {Run}, {Sync, "Scene/chain_a"}, {Release, "Scene/chain_a"}},
         {true}, 1, 1, 1, 0},
        {"a per-path release during a load keeps the starting request's holder",
         {{Async, "Scene/chain_a"}, {Async, "Scene/chain_a"}, {Release, "Scene/chain_a"}, {Run}},
         {true, true}, 1, 1, 1, 0},
        {"the only holder gives up during the load",
         {{Async, "Scene/other_user"}, {Async, "Scene/chain_a"}, {Release, "Scene/chain_a"}, {Run}},
         {true, false}, 0, 0, 1, 1},
        {"a release after a failed answer takes nothing from another holder",
         {{Drop, "scene/chain_a.data"}, {Async, "Scene/other_user"}, {Async, "Scene/chain_a"}, {Run},
          {Release, "Scene/chain_a"}},
         {true, false}, 0, 0, 1, 1},
        {"a release of a path that was never loaded takes nothing",
         {{Async, "Scene/other_user"}, {Run}, {Release, "Scene/chain_b"}},
         {true}, 0, 0, 1, 1},
        {"removed during its load: the starting request's dependencies are given back",
         {{Async, "Scene/other_user"}, {Async, "Scene/chain_a"}, {Remove, "Scene/chain_a"}, {Run}},
         {true, false}, 0, 0, 1, 1},
        {"removed during its load with a joined request",
         {{Async, "Scene/chain_a"}, {Async, "Scene/chain_a"}, {Remove, "Scene/chain_a"}, {Run}},
         {false, false}, 0, 0, 0, 0},
        {"removed once loaded: its holders' dependency references go with it",
         {{Async, "Scene/other_user"}, {Async, "Scene/chain_a"}, {Run}, {Remove, "Scene/chain_a"},
          {Release, "Scene/chain_a"}},
         {true, true}, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTables();
        stage::ContentSettings::bundleOnline = [] { return false; };
        // One case deletes chain_a's file, so the persistent root is built afresh for every case.
        engine::Directory::Delete(RootPath(Root::Persistent));
        PlaceAll();
        Bundles().InitAssetBundleManifest();
        ASSERT_TRUE(Bundles().loader().manifest());
        std::vector<bool> answers;
        for (const Step& s : c.steps) {
            switch (s.op) {
                case Async:
                    Bundles().LoadObjectAsync(s.path, [&](const HandlerParamPtr& hp) { answers.push_back(hp->isSucess); });
                    break;
                case Sync: Bundles().LoadObject(s.path); break;
                case Release:
                    // Release runs the queue at once, so the steps after it already see the
                    // lowered counts.
                    Bundles().UnloadObject(s.path, false);
                    Bundles().Update();
                    break;
                // Remove goes past the facade's release queue straight to the loader, so it takes
                // effect without an Update(), even in the middle of a load.
                case Remove: Bundles().loader().RemoveAssetBundle(s.path); break;
                case Run: Frames(4); break;
                case Drop: engine::File::Delete(RootPath(Root::Persistent) + s.path); break;
            }
        }
        // Gives loads that are still running time to answer before the vector their callbacks
        // write to goes out of scope.
        Frames(4);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(Count("Scene/chain_a"), c.a);
        EXPECT_EQ(Count("Scene/chain_b"), c.b);
        EXPECT_EQ(Count("Scene/chain_c"), c.c);
        EXPECT_EQ(Count("Scene/other_user"), c.other);
        // Releasing what the holders still hold empties the registry.
        for (int i = 0; i < c.a; ++i) Bundles().UnloadObject("Scene/chain_a", false);
        for (int i = 0; i < c.other; ++i) Bundles().UnloadObject("Scene/other_user", false);
        // What the chains do not account for is held directly: chain_b's count less chain_a's, and
        // chain_c's less chain_b's and other_user's. With final counts 0, 1, 1, 0 this gives ownB
        // = 1 and ownC = 1 - 1 - 0 = 0, so a single release of chain_b empties the registry.
        const int ownB = c.b - c.a, ownC = c.c - c.b - c.other;
        for (int i = 0; i < ownB; ++i) Bundles().UnloadObject("Scene/chain_b", false);
        for (int i = 0; i < ownC; ++i) Bundles().UnloadObject("Scene/chain_c", false);
        Bundles().Update();
        EXPECT_EQ(Count("Scene/chain_c"), 0);
        EXPECT_FALSE(Registered("Scene/chain_b"));
        EXPECT_FALSE(Registered("Scene/chain_c"));
    }
}

TEST_F(BundleLoaderTest, DestroyingTheFacadeDuringALoadAnswersEveryRequest) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    Answers answers;
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler(), WithParam(1));
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler(), WithParam(2));
    // Hair_01 depends on the texture, so this call starts the texture's load too, with no request
    // waiting on it until the next call joins.
    Bundles().LoadObjectAsync("Model/Female/toufa/Hair_01.prefab", answers.Handler());
    Bundles().LoadTextureAsync("Texture/hair_01.png", answers.Handler(), WithParam(3));  // joins a dependency-only load
    // The facade goes while its loads are unfinished. No frame runs before the check, so all four
    // failed answers must arrive inside this call.
    stage::BundleManager::OnDestroy();
    ASSERT_EQ(answers.got.size(), 4u);
    for (const auto& hp : answers.got) {
        EXPECT_FALSE(hp->isSucess);
        EXPECT_FALSE(hp->assetObj);
    }
    // A load that outlived the facade would finish in these frames and answer a second time.
    Frames(4);
    EXPECT_EQ(answers.got.size(), 4u);  // once each
    EXPECT_EQ(Bundles().loader().entryCount(), 0u);  // a fresh facade
}

TEST_F(BundleLoaderTest, RequestJoiningADependencyOnlyLoadIsAnswered) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    Answers hair, texture;
    Bundles().LoadObjectAsync("Model/Female/toufa/Hair_01.prefab", hair.Handler());
    EXPECT_TRUE(Registered("Texture/hair_01.png"));  // started as a dependency
    Bundles().LoadTextureAsync("Texture/hair_01.png", texture.Handler(), WithParam(7));
    Frames(3);
    ASSERT_EQ(texture.got.size(), 1u);
    EXPECT_TRUE(texture.got[0]->isSucess);
    EXPECT_TRUE(dynamic_cast<engine::TextureData*>(texture.got[0]->assetObj.get()));
    EXPECT_EQ(std::any_cast<int>(texture.got[0]->paramObj), 7);
    ASSERT_EQ(hair.got.size(), 1u);
    // One reference comes from the hair's dependency and one from the texture's own request.
    EXPECT_EQ(Count("Texture/hair_01.png"), 2);

    // Released by its own holder, the texture stays for the hair's holder.
    Bundles().UnloadObject("Texture/hair_01.png", false);
    Bundles().Update();
    EXPECT_EQ(Count("Texture/hair_01.png"), 1);
}

TEST_F(BundleLoaderTest, ReleaseFindsAPathLoadedWithCapitals) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    Answers hair;
    Bundles().LoadModelAsync("Model/Female/toufa", "Hair_01", hair.Handler());
    Frames(3);
    ASSERT_EQ(hair.got.size(), 1u);
    ASSERT_TRUE(hair.got[0]->isSucess);
    // A Ref turns null when its object is destroyed, which the last check relies on; a raw pointer
    // would not show it.
    engine::Ref<engine::Object> templ = hair.got[0]->assetObj;
    EXPECT_EQ(templ->name(), "Hair_01");
    EXPECT_EQ(Bundles().LoadObject("model/female/toufa/hair_01.prefab"), templ.get());  // one entry, not two
    EXPECT_EQ(Count("Model/Female/toufa/Hair_01.prefab"), 2);
    // Two releases match the two loads, which share one entry although their paths differ in case.
    // The last argument, true, asks for the bundle's assets to be unloaded as well.
    for (int i = 0; i < 2; ++i) Bundles().UnloadObject("Model/Female/toufa/Hair_01.prefab", true);
    Bundles().Update();
    EXPECT_FALSE(Registered("Model/Female/toufa/Hair_01.prefab"));
    EXPECT_FALSE(Registered("Texture/hair_01.png"));
    EXPECT_FALSE(templ);  // unloaded with its assets
}

TEST_F(BundleLoaderTest, UnsafePathsAreAnsweredAsFailedLoads) {
    PlaceAll();
    for (const char* bad : {"../BundleAssets/Effect/spark.prefab", "/etc/passwd", "C:/x", "a\\..\\b"}) {
        SCOPED_TRACE(bad);
        Answers answers;
        Bundles().LoadObjectAsync(bad, answers.Handler());
        // A refused path is answered inside the call and registers nothing. That differs from a
        // bundle that is merely not found, whose failed entry stays after an asynchronous request.
        ASSERT_EQ(answers.got.size(), 1u);
        EXPECT_FALSE(answers.got[0]->isSucess);
        EXPECT_EQ(Bundles().LoadObject(bad), nullptr);
    }
    EXPECT_EQ(Bundles().loader().entryCount(), 0u);
    EXPECT_TRUE(LogContains(LogType::Error, "bundle path refused"));
}

TEST_F(BundleLoaderTest, SynchronousAndTypedLoads) {
    // Placed under the streaming root, so that synchronous loads read from the second source as
    // well.
    PlaceAll(Root::Streaming);
    EXPECT_EQ(Bundles().LoadObject("Texture/none.png"), nullptr);
    // A synchronous load that fails leaves no entry behind, whereas an asynchronous one keeps its
    // failed entry.
    EXPECT_FALSE(Registered("Texture/none.png"));
    auto* mark = Bundles().LoadObject("Texture/WaterMark/WaterMark.png");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->name(), "WaterMark.png");
    EXPECT_EQ(Count("Texture/WaterMark/WaterMark.png"), 1);

    // Typed loads register without a reference.
    EXPECT_TRUE(Bundles().LoadBundleAssets<engine::SpriteData>("ConfigAtlas/iconatlas.png", "icon_a"));
    // The same name was found as a sprite just above; asked for as a texture it gives null.
    EXPECT_EQ(Bundles().LoadBundleAssets<engine::TextureData>("ConfigAtlas/iconatlas.png", "icon_a"), nullptr);
    EXPECT_EQ(Count("ConfigAtlas/iconatlas.png"), 0);
    EXPECT_EQ(Bundles().LoadBundleAllAssets<engine::SpriteData>("ConfigAtlas/iconatlas.png").size(), 2u);
    EXPECT_TRUE(Bundles().LoadBundleAllAssets<engine::SpriteData>("Effect/spark.prefab").empty());
    EXPECT_EQ(Bundles().LoadAllBundleAssets<engine::GameObject>("Effect/spark.prefab").size(), 1u);
    // The two names are easy to mix up: LoadAllBundleAssets() takes a reference and
    // LoadBundleAllAssets() takes none, so the two calls above leave a count of 1.
    EXPECT_EQ(Count("Effect/spark.prefab"), 1);

    // The fallback to spawnName + "_Default" replaces every occurrence.
    auto hp = std::make_shared<stage::HandlerParam>();
    Answers answers;
    // "none" stands in the path twice, as folder and as file name, and both become
    // "spark_Default". The second attempt finds nothing either, so the one answer carries no
    // asset.
    Bundles().LoadAsset("Effect/none/none.prefab", answers.Handler(), hp, "spark");
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_FALSE(answers.got[0]->assetObj);
    EXPECT_TRUE(LogContains(LogType::Log, "LoadObject : Effect/spark_Default/spark_Default.prefab"));
}

TEST_F(BundleLoaderTest, AtlasPathsCarryEveryAssetAndFeedTheSpriteCache) {
    PlaceAll();
    Answers atlas, icons;
    Bundles().LoadBundleAsync("ConfigAtlas/iconatlas.png", atlas.Handler());
    Bundles().LoadBundleAsync("ConfigAtlas/Icons.png", icons.Handler());
    Frames(3);
    ASSERT_EQ(atlas.got.size(), 1u);
    // The array is not filtered by type: it holds three assets, while the sprite load of the same
    // bundle in the test above gives two.
    EXPECT_EQ(atlas.got[0]->assetObjArray.size(), 3u);
    // LoadBundleAsync() hands the name back in lower case; LoadObjectAsync() keeps the path as it
    // was asked for.
    EXPECT_EQ(atlas.got[0]->assetName, "configatlas/iconatlas.png");
    ASSERT_EQ(icons.got.size(), 1u);
    EXPECT_TRUE(icons.got[0]->assetObjArray.empty());  // "ConfigAtlas/" alone does not count

    Answers sprite, missing, noArray;
    // No frame runs after these calls, so they must be answered from what the atlas loads above
    // left in the cache.
    Bundles().LoadAtlasSpriteAsync("iconatlas", "icon_b", sprite.Handler());
    Bundles().LoadAtlasSpriteAsync("iconatlas", "icon_z", missing.Handler());
    Bundles().LoadAtlasSpriteAsync("Icons", "icon_c", noArray.Handler());
    ASSERT_EQ(sprite.got.size(), 1u);
    EXPECT_EQ(sprite.got[0]->assetObj->name(), "icon_b");
    // A sprite missing from a cached atlas is logged and its callback is not called, so a caller
    // must not wait for it. An atlas cached without an array, as Icons is, does answer, with a
    // null asset.
    EXPECT_TRUE(missing.got.empty());
    EXPECT_TRUE(LogContains(LogType::Error, "图集iconatlas中没有icon_z图片"));
    ASSERT_EQ(noArray.got.size(), 1u);
    EXPECT_FALSE(noArray.got[0]->assetObj);
}

TEST_F(BundleLoaderTest, ReleasePassStopsAfterTheFirstSlowRecord) {
    // At 0.020 s a record the pass stops after each one, leaving 2, 1 and 0. At 0.005 s all three
    // go in the first frame, although together they take 0.015 s.
    struct Case {
        double secondsPerRecord;
        std::vector<std::size_t> remainingAfterEachFrame;
    } cases[] = {
        {0.020, {2, 1, 0}},
        {0.005, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsPerRecord);
        double now = 0;
        bool reading = false;
        // Each record reads the clock twice; the second read sees it advanced.
        stage::BundleManager::realtime = [&] {
            if (reading) now += c.secondsPerRecord;
            reading = !reading;
            return now;
        };
        // These paths were never loaded, but their records are queued all the same, and the queue
        // length is what this test watches.
        for (int i = 0; i < 3; ++i) Bundles().UnloadObject("x" + std::to_string(i), nullptr, false);
        for (std::size_t expected : c.remainingAfterEachFrame) {
            Bundles().Update();
            EXPECT_EQ(Bundles().releaseQueueLength(), expected);
        }
    }
}

TEST_F(BundleLoaderTest, TrackedObjectsReleaseTheirBundleOnceAllAreGone) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    Answers answers;
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler());
    Frames(2);
    auto* templ = dynamic_cast<engine::GameObject*>(answers.got.at(0)->assetObj.get());
    auto* a = engine::Instantiate(templ);
    auto* b = engine::Instantiate(templ);
    Bundles().AddBundleObject("Effect/spark.prefab", a);
    Bundles().AddBundleObject("Effect/spark.prefab", b);
    // b is tracked twice on purpose: the path must still be let go as soon as a and b are both
    // gone.
    Bundles().AddBundleObject("Effect/spark.prefab", b);
    // Takes effect inside the call, so the next Update() already sees the object gone; a plain
    // Destroy() would wait for the end of a frame.
    engine::DestroyImmediate(a);
    Bundles().Update();
    EXPECT_EQ(Bundles().trackedPathCount(), 1u);
    EXPECT_TRUE(Registered("Effect/spark.prefab"));
    engine::DestroyImmediate(b);
    Bundles().Update();  // queues the release and carries it out
    EXPECT_EQ(Bundles().trackedPathCount(), 0u);
    EXPECT_FALSE(Registered("Effect/spark.prefab"));
}

TEST_F(BundleLoaderTest, ReleaseQueueDestroysTheHeldObject) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    auto* go = engine::GameObject::Create("holder");
    engine::Ref<engine::GameObject> held(go);
    // The bundle was not loaded in this test; the release record destroys the object it carries
    // even so.
    Bundles().UnloadObject("Effect/spark.prefab", go, true);
    Bundles().Update();
    Frames(1);  // Destroy is deferred to the end of the frame
    EXPECT_FALSE(held);
}

TEST_F(BundleLoaderTest, WithoutManifestReleasesDoNothing) {
    PlaceAll();
    Bundles().LoadObject("Effect/spark.prefab");
    Bundles().UnloadObject("Effect/spark.prefab", true);
    // Without a manifest the release leaves the entry in place, so code that counts on bundles
    // being freed must read the manifest first.
    Bundles().Update();
    EXPECT_TRUE(Registered("Effect/spark.prefab"));
}

TEST_F(BundleLoaderTest, CyclicManifestIsRefused) {
    // The manifest is itself a bundle: a file named BundleAssets, with no ".data", holding one
    // asset named AssetBundleManifest.
    engine::BundleWriter w("BundleAssets", "AssetBundleManifest");
    // a.data and b.data need each other, so neither could be loaded before the other. The manifest
    // is refused as a whole, not just these two entries.
    w.AddAsset("AssetBundleManifest", engine::AssetTypeName::kAssetBundleManifest,
               std::string(R"({"bundles":[{"name":"a.data","dependencies":["b.data"]},
                                          {"name":"b.data","dependencies":["a.data"]}]})"),
               ".json");
    engine::Directory::CreateDirectory(RootPath(Root::Persistent));
    ASSERT_TRUE(w.WriteFile(RootPath(Root::Persistent) + "BundleAssets"));
    Bundles().InitAssetBundleManifest();
    EXPECT_EQ(Bundles().loader().manifest(), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "dependency cycle refused"));
}

TEST_F(BundleLoaderTest, ReleasedWhileLoadingStillAnswersEveryRequest) {
    PlaceAll();
    Bundles().InitAssetBundleManifest();
    Answers answers;
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler());
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler());
    // Drops the entry while both requests still wait on it, so the third request finds none and
    // starts a load of its own. The first two are answered with a failure and hold no reference.
    Bundles().UnloadAllBundle();
    Bundles().LoadObjectAsync("Effect/spark.prefab", answers.Handler(), WithParam(5));  // a new entry
    Frames(3);
    ASSERT_EQ(answers.got.size(), 3u);
    int ok = 0;
    for (const auto& hp : answers.got) ok += hp->isSucess;
    EXPECT_EQ(ok, 1);  // only the new entry's request holds the bundle
    EXPECT_EQ(Count("Effect/spark.prefab"), 1);
}

TEST_F(BundleLoaderTest, ShaderRecoverRebindsEachMaterialByItsShaderName) {
    // A material read from a bundle holds a shader of the right name that is
    // not the registered one (here: registered again since).
    engine::ShaderSource source;
    source.name = "Test/Recovered";
    auto stale = engine::Shader::Register(source);
    auto current = engine::Shader::Register(source);
    ASSERT_NE(stale, current);
    // Built without Register(), so a lookup by its name finds nothing.
    auto unknown = std::make_shared<engine::Shader>(engine::ShaderSource{"Test/NeverRegistered", {}, {}, 2000});
    auto a = std::make_shared<engine::Material>(stale);
    auto b = std::make_shared<engine::Material>(unknown);
    auto c = std::make_shared<engine::Material>(stale);

    auto* root = engine::GameObject::Create("pooled");
    auto* child = engine::GameObject::Create("inactive child");
    child->transform()->SetParent(root->transform(), false);
    child->SetActive(false);
    // The null in the middle checks that an empty material slot is passed over and the slots after
    // it are still reached.
    child->AddComponent<engine::MeshRenderer>()->setSharedMaterials({a, nullptr, b});
    root->AddComponent<engine::MeshRenderer>()->setSharedMaterial(c);
    std::vector<engine::GameObject*> uiPasses;
    stage::BundleAssetKinds::recoverUIImageShaders = [&](engine::GameObject* go) { uiPasses.push_back(go); };

    stage::BundleManager::ShaderRecover(nullptr);
    EXPECT_TRUE(uiPasses.empty());
    stage::BundleManager::ShaderRecover(root);
    // The UI hook is called once with the root and not again for the child, though the child's
    // materials are rebound too, so the hook has to walk the children itself if it needs them.
    EXPECT_EQ(uiPasses, std::vector<engine::GameObject*>{root});
    EXPECT_EQ(a->shader(), current);  // under an inactive object too
    EXPECT_EQ(c->shader(), current);
    EXPECT_EQ(b->shader(), unknown);  // no shader of that name: kept
    EXPECT_TRUE(LogContains(LogType::Error, "Test/NeverRegistered"));
}

TEST_F(BundleLoaderTest, ModelPathsFollowBundleModeAndStartUpSetsTheRoot) {
    // With bundle mode on, folder and ".prefab" are part of the key. With it off the bare name is
    // used, so "Hair_01" becomes "hair_01.data".
    struct Case {
        bool bundleMode;
        const char* expectedKey;
    } cases[] = {{true, "model/female/toufa/hair_01.prefab.data"}, {false, "hair_01.data"}};
    for (const Case& c : cases) {
        ResetTables();
        stage::ContentSettings::bundleOnline = [] { return false; };
        stage::ContentSettings::bundleMode = [&c] { return c.bundleMode; };
        // The entry is registered inside the call, so its key can be checked without running a
        // frame.
        Bundles().LoadModelAsync("Model/Female/toufa", "Hair_01", nullptr);
        EXPECT_TRUE(Registered(c.expectedKey)) << c.expectedKey;
    }

    // The order counts: the seams are installed, the bundle root is set, and only then is the
    // manifest read from that root.
    stage::InstallContentStartupSeams();
    PlaceAll();
    stage::StartupSeams::configureBundleLoading(RootPath(Root::Persistent));
    EXPECT_EQ(stage::BundleManager::LoadBundle, stage::LoadResourcesType::BundleResources);
    stage::StartupSeams::initAssetBundleManifest();
    EXPECT_TRUE(Bundles().loader().manifest());
    // The seams and LoadBundle are static state shared by the whole run, so both are put back for
    // the tests that follow.
    stage::StartupSeams::Reset();
    stage::BundleManager::LoadBundle = stage::LoadResourcesType::LocalResources;
}

}  // namespace
}  // namespace stage_test
