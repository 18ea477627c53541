/*
 * Exercises the resource cache, the object pool and the frame-driven loader on bundles made from
 * short texts and templates. Cache tests load and release by path, then read the asset table, the
 * unreferenced list and the bundle counters. Pool tests hand instances back and check their
 * parent, the pooled count and the resource's references. Loader tests swap the clock for a
 * counter that moves as bundles open, and note the frame in which an answer arrives. Entries must
 * be added and the table loaded before a path can be found, and queued requests are answered in
 * frames run after Init.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cache_fixture.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"

namespace stage_test {
namespace {

using engine::LogType;
using stage::LoadResPriority;
using stage::ObjectManager;
using stage::ResourceManager;

class Host : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Host)
};

// Puts its texts into the one bundle texts.data, so the reference count of that bundle follows the
// items still cached from it.
class ResourceCache : public CacheFixture {
protected:
    std::string TextPath(int i) { return fmt::format("Assets/Text/t{}.txt", i); }
    // Makes paths 0 to count - 1 known. A test that loads index 501 therefore needs a count of at
    // least 502.
    void AddTexts(int count) {
        for (int i = 0; i < count; ++i) AddText(TextPath(i), "texts.data");
        LoadTable();
    }
    // Loads path i and gives its reference back, so it becomes unreferenced.
    void LoadAndRelease(int i) {
        // A fatal assertion returns from this helper but not from the calling test, so the index
        // is printed to tell which round of a loop failed.
        auto* text = ResourceManager::Instance().LoadResource<engine::TextAsset>(TextPath(i));
        ASSERT_NE(text, nullptr) << i;
        // With false the item stays in the cache without references; true, used in other tests,
        // destroys it.
        ASSERT_TRUE(ResourceManager::Instance().ReleaseResouce(text, false));
    }
    // The table is keyed by the CRC-32 of the path. count() looks the key up without adding an
    // entry, so asking leaves the table's size alone.
    bool Cached(int i) { return ResourceManager::Instance().AssetDic.count(engine::Crc32(TextPath(i))) > 0; }
};

TEST_F(ResourceCache, TheFiveHundredthUnreferencedItemWashesOutTheOldestHalf) {
    AddTexts(502);
    auto& rm = ResourceManager::Instance();
    for (int i = 0; i < 500; ++i) LoadAndRelease(i);
    // Reaching 500 washes nothing by itself: the releases leave the list and the table at the same
    // size.
    EXPECT_EQ(rm.unreferenced().Size(), 500);
    EXPECT_EQ(rm.AssetDic.size(), 500u);
    // The wash happens at the next caching.
    ASSERT_NE(rm.LoadResource<engine::TextAsset>(TextPath(500)), nullptr);
    // Half of 500 goes, oldest release first: 0 to 249 are washed and 250 to 499 stay. Item 500 is
    // held by the load above, so it is cached but not in this list.
    EXPECT_EQ(rm.unreferenced().Size(), 250);
    EXPECT_FALSE(Cached(0));
    EXPECT_FALSE(Cached(249));
    EXPECT_TRUE(Cached(250));
    EXPECT_TRUE(Cached(499));
    EXPECT_TRUE(Cached(500));
    // The bundle is still open for the items left: one reference per cached load.
    EXPECT_GT(stage::AssetBundleManager::Instance().bundleRefCount("texts.data"), 0);
}

// Item 0 is the oldest and would be the first to be washed, which makes it the one to take back
// into use.
TEST_F(ResourceCache, AReReferencedItemLeavesTheUnreferencedListAndTheWashEnds) {
    AddTexts(502);
    auto& rm = ResourceManager::Instance();
    for (int i = 0; i < 500; ++i) LoadAndRelease(i);
    // The tail item gains a reference again.
    auto* held = rm.LoadResource<engine::TextAsset>(TextPath(0));
    ASSERT_NE(held, nullptr);
    // Loading a cached item takes it off the list: 500 - 1 = 499.
    EXPECT_EQ(rm.unreferenced().Size(), 499);
    EXPECT_FALSE(rm.unreferenced().Find(rm.AssetDic[engine::Crc32(TextPath(0))]));
    LoadAndRelease(500);  // 500 unreferenced again
    // The list now holds items 1 to 500, so this load washes 1 to 250 and leaves 251 to 500.
    ASSERT_NE(rm.LoadResource<engine::TextAsset>(TextPath(501)), nullptr);
    EXPECT_EQ(rm.unreferenced().Size(), 250);
    EXPECT_TRUE(Cached(0));  // in use: never washed
    EXPECT_FALSE(Cached(1));
    // The pointer taken before the wash must still be readable after it.
    EXPECT_EQ(held->text(), "text of " + TextPath(0));
}

TEST_F(ResourceCache, MissingTableEntriesAndReleasesTwiceAreLogged) {
    AddTexts(1);
    auto& rm = ResourceManager::Instance();
    // One failed load logs two errors: the table lookup finds no CRC, and the loader then has no
    // item for the path.
    EXPECT_EQ(rm.LoadResource<engine::TextAsset>("Assets/none.txt"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "LoadResourceAssetBundle error: can not find crc"));
    EXPECT_TRUE(LogContains(LogType::Error, "ResouceItem is null, path: Assets/none.txt"));
    EXPECT_EQ(rm.LoadResource<engine::TextAsset>(""), nullptr);
    // Gives the item its single reference. The pointer must not be read after the release below,
    // which destroys the asset.
    auto* text = rm.LoadResource<engine::TextAsset>(TextPath(0));
    ASSERT_TRUE(rm.ReleaseResouce(TextPath(0), true));
    // The first release removed the entry, so the second finds nothing, returns false and logs a
    // possible double release.
    EXPECT_FALSE(rm.ReleaseResouce(TextPath(0), true));
    EXPECT_TRUE(LogContains(LogType::Error, "AssetDic里不存在改资源：" + TextPath(0) + " 可能释放了多次"));
    EXPECT_EQ(stage::AssetBundleManager::Instance().openBundleCount(), 0);  // destroyed with its bundle
    (void)text;
}

TEST_F(ResourceCache, AnItemWhoseBundleClosedOpensItAgainOnTheNextLoad) {
    AddTexts(1);
    auto& rm = ResourceManager::Instance();
    ASSERT_NE(rm.LoadResource<engine::TextAsset>(TextPath(0)), nullptr);
    ASSERT_TRUE(rm.ReleaseResouce(TextPath(0), true));  // the bundle closes with the item
    EXPECT_EQ(stage::AssetBundleManager::Instance().openBundleCount(), 0);
    // The table record outlives its bundle but its bundle pointer is cleared. The next load has to
    // see that null and open the bundle again instead of using a closed one.
    EXPECT_EQ(stage::AssetBundleManager::Instance().FindResourceItme(engine::Crc32(TextPath(0)))->m_AssetBundle, nullptr);
    auto* again = rm.LoadResource<engine::TextAsset>(TextPath(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), "text of " + TextPath(0));
    // One open for the first load and one for the load after the bundle closed.
    EXPECT_EQ(opens_, 2);
}

class ObjectCache : public CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        // The template carries an OfflineData component and one child, part, so a test can move
        // the child and see whether a reused instance is put back.
        AddTemplate("Prefab/Cube.prefab", "cube.data",
                    {{"name", "Cube"}, {"components", {{{"type", "OfflineData"}}}}, {"children", {{{"name", "part"}}}}});
        LoadTable();
        recycle_ = engine::GameObject::Create("RecyclePoolTrs");
        recycle_->SetActive(false);
        scene_ = engine::GameObject::Create("SceneTrs");
        // The order matters: pooled instances go under the first transform, and instances made
        // with the scene flag go under the second.
        ObjectManager::Instance().Init(recycle_->transform(), scene_->transform());
    }
    engine::GameObject* recycle_ = nullptr;
    engine::GameObject* scene_ = nullptr;
    const std::string path_ = "Prefab/Cube.prefab";
};

TEST_F(ObjectCache, ReleaseObjectPoolsUpToItsLimitAndDestroysTheRest) {
    // An instance is pooled when the limit is negative or the pool holds fewer than the limit.
    // With a limit of 2, one pooled instance leaves room and two do not; a limit of 0 pools
    // nothing, and -1 accepts a fourth instance on top of three.
    const struct {
        int maxCacheCount;
        int alreadyPooled;
        bool pooled;
    } rows[] = {
        {0, 0, false}, {2, 2, false}, {2, 1, true}, {-1, 3, true}, {1, 0, true},
    };
    auto& om = ObjectManager::Instance();
    const std::uint32_t crc = engine::Crc32(path_);
    for (const auto& r : rows) {
        SCOPED_TRACE(fmt::format("max {} with {} pooled", r.maxCacheCount, r.alreadyPooled));
        // Rows share one manager, so the pool is emptied and a frame run before the next row
        // counts from zero.
        om.ClearCache();
        engine::Player::RunFrames(1);
        std::vector<engine::GameObject*> made;
        // One more instance is made than will be pooled, and all are made before the first
        // release. Releasing in between would let the next call take a pooled instance back, and
        // the pool would not reach the wanted count.
        for (int i = 0; i <= r.alreadyPooled; ++i) made.push_back(om.InstantiateObject(path_, true));
        for (int i = 0; i < r.alreadyPooled; ++i) om.ReleaseObject(made[i]);
        ASSERT_EQ(om.pooledCount(crc), r.alreadyPooled);
        engine::GameObject* go = made.back();
        // Turns false once the object is destroyed, so the outcome can be read without touching a
        // dead pointer.
        engine::Ref<engine::GameObject> ref = go;
        // Taken after the earlier releases, which have already changed the count, so the
        // difference below belongs to this one release.
        const int refsBefore = ResourceManager::Instance().AssetDic[crc]->RefCount();
        om.ReleaseObject(go, r.maxCacheCount);
        engine::Player::RunFrames(1);
        EXPECT_EQ(om.pooledCount(crc), r.alreadyPooled + (r.pooled ? 1 : 0));
        EXPECT_EQ(static_cast<bool>(ref), r.pooled);
        if (r.pooled) EXPECT_TRUE(om.IsObjectManagerCreat(go));
        if (r.pooled) {
            EXPECT_EQ(go->transform()->parent(), recycle_->transform());
            // Putting an instance into the pool also gives back one reference on its prefab
            // resource.
            EXPECT_EQ(ResourceManager::Instance().AssetDic[crc]->RefCount(), refsBefore - 1);
        }
    }
}

TEST_F(ObjectCache, APooledInstanceComesBackResetAndMisuseIsLogged) {
    auto& om = ObjectManager::Instance();
    engine::GameObject* go = om.InstantiateObject(path_, true);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform()->parent(), scene_->transform());
    EXPECT_NE(om.FindOfflineData(go), nullptr);
    // Moves the child away from its place in the template so that the reset on reuse has something
    // to undo.
    go->transform()->Find("part")->setLocalPosition({4, 5, 6});
    om.ReleaseObject(go);
    // The instance is already in the pool, so this second release is refused and logged.
    om.ReleaseObject(go);
    EXPECT_TRUE(LogContains(LogType::Error, "该对象已经放回对象池了，检测自己是否情况引用!"));
    engine::GameObject* again = om.InstantiateObject(path_, true);
    // The pool hands out the same object instead of building another.
    EXPECT_EQ(again, go);
    EXPECT_EQ(go->transform()->Find("part")->localPosition(), engine::Vector3{});
    engine::GameObject* stranger = engine::GameObject::Create("stranger");
    // An object the manager did not create is reported at Log level, not Error, and is not taken
    // over by the pool.
    om.ReleaseObject(stranger);
    EXPECT_TRUE(LogContains(LogType::Log, "stranger对象不是ObjectManager创建的！"));
    EXPECT_FALSE(om.IsObjectManagerCreat(stranger));
    EXPECT_EQ(om.InstantiateObject("Prefab/None.prefab"), nullptr);
}

class AsyncLoader : public CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        // Gives each text a bundle of its own, so a first load opens one bundle and adds the cost
        // once.
        for (const char* p : {"a", "b", "c", "d", "e", "f", "h"}) AddText(p, std::string(p) + ".data");
        LoadTable();
        // Replaces the loader's clock. Time moves only when a bundle opens, which makes the budget
        // tests independent of the machine. Both lambdas capture this fixture and must not run
        // after it is gone.
        ResourceManager::ticksNow = [this] { return ticks_; };
        onOpen = [this](const std::string&) { ticks_ += cost_; };
        host_ = engine::GameObject::Create("loader")->AddComponent<Host>();
    }
    // Builds a callback that notes an answer as label:path@frame, such as h:h@2, with null in
    // place of the path when no object came. The label is copied because the answer may come after
    // the caller's string is gone; the frame is read when the answer arrives.
    stage::OnAsyncObjFinish Record(std::string label) {
        return [this, label](const std::string& path, engine::Object* obj, const std::any&, const std::any&,
                             const std::any&) {
            done_.push_back(fmt::format("{}:{}@{}", label, obj ? path : "null", frame_));
        };
    }
    void RunFrame() {
        // Raised before the frame runs, so answers from the first frame read @1.
        ++frame_;
        engine::Player::RunFrames(1);
    }
    std::int64_t ticks_ = 0;
    std::int64_t cost_ = 0;
    int frame_ = 0;
    Host* host_ = nullptr;
    std::vector<std::string> done_;
};

TEST_F(AsyncLoader, TwoRequestsForOnePathShareOneLoadAndAnswerInOrder) {
    auto& rm = ResourceManager::Instance();
    rm.Init(host_);
    rm.AsyncLoadResource("a", Record("first"), LoadResPriority::RES_MIDDLE);
    rm.AsyncLoadResource("a", Record("second"), LoadResPriority::RES_HIGHT);
    // The second request joins the pending one although its priority differs, so one load serves
    // both.
    EXPECT_EQ(rm.pendingCount(), 1);
    EXPECT_TRUE(done_.empty());
    RunFrame();
    EXPECT_EQ(done_, (std::vector<std::string>{"first:a@1", "second:a@1"}));
    EXPECT_EQ(opens_, 1);
    // Sharing the load does not share the reference: two requests hold two.
    EXPECT_EQ(rm.AssetDic[engine::Crc32("a")]->RefCount(), 2);
    // Cached now: answered inside the call.
    rm.AsyncLoadResource("a", Record("third"), LoadResPriority::RES_SLOW);
    EXPECT_EQ(done_.back(), "third:a@1");
}

TEST_F(AsyncLoader, AHighPriorityRequestOvertakesTheWaitingSlowOnes) {
    cost_ = 250000;  // every load uses up the frame's budget
    auto& rm = ResourceManager::Instance();
    rm.Init(host_);
    for (const char* p : {"a", "b", "c"}) rm.AsyncLoadResource(p, Record(p), LoadResPriority::RES_SLOW);
    // Frame 1 spends its budget on a, so b and c are still waiting when h arrives. Frame 2 then
    // takes h, and b and c follow in frames 3 and 4.
    RunFrame();
    rm.AsyncLoadResource("h", Record("h"), LoadResPriority::RES_HIGHT);
    for (int i = 0; i < 4; ++i) RunFrame();
    EXPECT_EQ(done_, (std::vector<std::string>{"a:a@1", "h:h@2", "b:b@3", "c:c@4"}));
}

TEST_F(AsyncLoader, SlowLoadsAreServedOnePerPass) {
    auto& rm = ResourceManager::Instance();
    rm.Init(host_);
    // The cost is zero here, so the time budget cannot be what limits the loader to one slow load
    // in a frame.
    for (const char* p : {"a", "b", "c"}) rm.AsyncLoadResource(p, Record(p), LoadResPriority::RES_SLOW);
    for (int i = 0; i < 3; ++i) RunFrame();
    EXPECT_EQ(done_, (std::vector<std::string>{"a:a@1", "b:b@2", "c:c@3"}));
}

TEST_F(AsyncLoader, TheLoaderYieldsOnceItsTwentyMillisecondsAreSpent) {
    const struct {
        std::int64_t cost;
        std::vector<int> perFrame;  // loads finished in frames 1, 2, 3
    } cases[] = {
        {0, {3, 3, 0}},       // a pass of three steps, then a frame
        {150000, {2, 2, 2}},  // over budget after the second load
        {250000, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cost);
        ResourceManager::Reset();
        stage::AssetBundleManager::Reset();  // every case opens its bundles afresh
        LoadTable();
        // Installed after Reset so the clock is in place for the new manager. ticks_ is not set
        // back: it stands at 900000 when the last case starts, so the budget must count elapsed
        // time and not the absolute value.
        ResourceManager::ticksNow = [this] { return ticks_; };
        cost_ = c.cost;
        done_.clear();
        frame_ = 0;
        auto& rm = ResourceManager::Instance();
        rm.Init(host_);
        // High priority: every step of a pass takes from that list (a slow
        // load is served only by the pass's last step).
        for (const char* p : {"a", "b", "c", "d", "e", "f"}) rm.AsyncLoadResource(p, Record(p), LoadResPriority::RES_HIGHT);
        std::vector<int> perFrame;
        for (int f = 0; f < 3; ++f) {
            const std::size_t before = done_.size();
            RunFrame();
            perFrame.push_back(static_cast<int>(done_.size() - before));
        }
        EXPECT_EQ(perFrame, c.perFrame);
    }
}

TEST_F(AsyncLoader, ACancelledRequestOfAnyPriorityLeavesNothingQueued) {
    auto& rm = ResourceManager::Instance();
    auto& om = ObjectManager::Instance();
    om.Init(nullptr, nullptr);
    for (auto priority : {LoadResPriority::RES_HIGHT, LoadResPriority::RES_MIDDLE, LoadResPriority::RES_SLOW}) {
        SCOPED_TRACE(static_cast<int>(priority));
        const auto guid = om.InstantiateObjectAsync("a", Record("cancelled"), priority);
        // The loader has not been given its host yet, so the request is still queued when it is
        // cancelled, whatever its priority.
        om.CancleLoad(guid);
        EXPECT_FALSE(om.IsingAsyncLoad(guid));
        EXPECT_EQ(rm.pendingCount(), 0);
    }
    // Started only after the cancellations, so an entry left behind in a queue would be picked up
    // in these frames.
    rm.Init(host_);
    for (int i = 0; i < 4; ++i) RunFrame();
    // Nothing stale is served: no load of a reset request, no answer.
    EXPECT_TRUE(done_.empty());
    EXPECT_EQ(opens_, 0);
    EXPECT_FALSE(LogContains(LogType::Error, "can not find crc"));
}

TEST_F(AsyncLoader, InstancesLoadAsynchronouslyAndACancelledRequestNeverAnswers) {
    AddTemplate("Prefab/Ball.prefab", "ball.data", {{"name", "Ball"}});
    // The table was loaded in SetUp, before this template was added, so it is loaded again.
    LoadTable();
    auto& rm = ResourceManager::Instance();
    auto& om = ObjectManager::Instance();
    auto* sceneRoot = engine::GameObject::Create("SceneTrs");
    om.Init(nullptr, sceneRoot->transform());
    rm.Init(host_);
    std::vector<engine::GameObject*> made;
    // Captures made by reference, so the vector must outlive the requests. The any_cast throws
    // unless the caller's value arrives as the int that was passed in.
    auto keep = [&](const std::string&, engine::Object* obj, const std::any& p1, const std::any&, const std::any&) {
        made.push_back(dynamic_cast<engine::GameObject*>(obj));
        EXPECT_EQ(std::any_cast<int>(p1), 42);
    };
    // The true flag asks for the scene parent checked below, and 42 comes back as the callback's
    // first extra value.
    const auto kept = om.InstantiateObjectAsync("Prefab/Ball.prefab", keep, LoadResPriority::RES_HIGHT, true, 42);
    const auto cancelled = om.InstantiateObjectAsync("a", keep, LoadResPriority::RES_MIDDLE, false, 42);
    EXPECT_TRUE(om.IsingAsyncLoad(kept));
    om.CancleLoad(cancelled);
    EXPECT_FALSE(om.IsingAsyncLoad(cancelled));
    RunFrame();
    RunFrame();
    // One answer for two requests: the cancelled one must not call back.
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[0]->name(), "Ball(Clone)");
    EXPECT_EQ(made[0]->transform()->parent(), sceneRoot->transform());
    EXPECT_TRUE(om.IsObjectManagerCreat(made[0]));
    EXPECT_FALSE(om.IsingAsyncLoad(kept));
    EXPECT_EQ(rm.pendingCount(), 0);
    EXPECT_EQ(om.InstantiateObjectAsync("", keep, LoadResPriority::RES_SLOW), 0);
}

}  // namespace
}  // namespace stage_test
