/*
 * Checks two object pools and the ageing of a cached bundle entry. GameObjectPool files objects
 * under a key and treats an inactive one as free, so handing back is just switching off.
 * ObjectPoolManager keeps a pool per bundle and asset name and delivers through a callback, some
 * frames later for a first load and at once for a free object. Both are singletons, which is why
 * the fixture resets them on either side of a test.
 */
#include <gtest/gtest.h>

#include "content/game_object_pool.h"
#include "content/object_pair.h"
#include "content_fixture.h"
#include "engine/core/transform.h"

namespace stage_test {
namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using stage::GameObjectPool;

class PoolsTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        GameObjectPool::Reset();
        stage::ObjectPoolManager::ResetInstance();
        templ_ = GameObject::CreateTemplate("spark");
    }
    void TearDown() override {
        GameObjectPool::Reset();
        // KeyOperations stores a lambda here that captures the fixture. Left in place, it would
        // outlive that fixture and be called with a dangling pointer.
        GameObjectPool::loadResourceSync = nullptr;
        stage::ObjectPoolManager::ResetInstance();
        ContentFixture::TearDown();
    }
    GameObjectPool& Pool() { return *GameObjectPool::Instance(); }
    GameObject* templ_ = nullptr;
};

TEST_F(PoolsTest, ActiveObjectsAreNotReusedAndDeactivatedOnesAre) {
    GameObject* a = Pool().CreateObject("fx", templ_, Vector3(1, 0, 0), Quaternion::identity());
    GameObject* b = Pool().CreateObject("fx", templ_, Vector3(2, 0, 0), Quaternion::identity());
    EXPECT_NE(a, b);
    EXPECT_EQ(Pool().cache().at("fx").size(), 2u);
    EXPECT_EQ(a->name(), "spark(Clone)");
    Pool().MyDestory(a);
    // Only a has been switched off; b is still active under the same key.
    EXPECT_FALSE(Pool().ObjectAllOff("fx"));
    GameObject* again = Pool().CreateObject("fx", templ_, Vector3(5, 6, 7), Quaternion::identity());
    EXPECT_EQ(again, a);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform()->position(), Vector3(5, 6, 7));
    EXPECT_EQ(Pool().cache().at("fx").size(), 2u);

    auto* parent = GameObject::Create("parent");
    // Moved off the origin so that local and world values differ. The reused b gets local (1, 1,
    // 1), which is world (11, 1, 1); the new object gets world (11, 0, 0), which is local (1, 0,
    // 0).
    parent->transform()->setPosition(Vector3(10, 0, 0));
    Pool().MyDestory(b);
    EXPECT_EQ(Pool().CreateObject("fx", parent->transform(), templ_, Vector3(1, 1, 1), Quaternion::identity()), b);
    EXPECT_EQ(b->transform()->parent(), parent->transform());
    EXPECT_EQ(b->transform()->localPosition(), Vector3(1, 1, 1));  // reused: values are local
    // Both a and b are active again by now, so the pool has to make a third object.
    GameObject* fresh = Pool().CreateObject("fx", parent->transform(), templ_, Vector3(11, 0, 0), Quaternion::identity());
    EXPECT_EQ(fresh->transform()->position(), Vector3(11, 0, 0));  // new: values are world
}

// Pins down how the search for a free object ends. The destroyed a stays in the list as its first
// entry, so the free b behind it is not reached, and the list grows to three with the dead entry
// counted.
TEST_F(PoolsTest, DestroyedHeadEntryMakesEveryLaterCreateNew) {
    GameObject* a = Pool().CreateObject("fx", templ_, Vector3(), Quaternion::identity());
    GameObject* b = Pool().CreateObject("fx", templ_, Vector3(), Quaternion::identity());
    Pool().MyDestory(b);
    engine::DestroyImmediate(a);
    EXPECT_EQ(Pool().FindUsable("fx"), nullptr);  // the scan stops at the destroyed head
    GameObject* c = Pool().CreateObject("fx", templ_, Vector3(), Quaternion::identity());
    EXPECT_NE(c, b);
    EXPECT_EQ(Pool().cache().at("fx").size(), 3u);
}

TEST_F(PoolsTest, KeyOperations) {
    // A key without objects counts as switched off.
    EXPECT_TRUE(Pool().ObjectAllOff("unknown"));
    GameObject* a = Pool().CreateObject("k", templ_, Vector3(), Quaternion::identity());
    GameObject* b = Pool().CreateObject("j", templ_, Vector3(), Quaternion::identity());
    Pool().ResetObj("k");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(Pool().ObjectAllOff("k"));
    Pool().MyDestroyAll();
    EXPECT_FALSE(b->activeSelf());
    // Clearing forgets the keys but leaves the objects alive, so they belong to the scene from
    // then on.
    EXPECT_TRUE(Pool().cache().empty());
    EXPECT_TRUE(a->alive());  // never destroyed by the pool

    Pool().MyDestory(Pool().CreateObject("d", templ_, Vector3(), Quaternion::identity()), 0.1f);
    GameObject* delayed = Pool().cache().at("d")[0].get();
    EXPECT_TRUE(delayed->activeSelf());
    // Five frames are about 0.17 s, past the 0.1 s delay; until then the object stays active.
    Frames(5);  // 1/30 s a frame
    EXPECT_FALSE(delayed->activeSelf());

    // Consulted when no template is passed. A location it cannot resolve yields a null object and
    // an error naming that location.
    GameObjectPool::loadResourceSync = [this](const std::string& location) { return location == "UI/fx" ? templ_ : nullptr; };
    EXPECT_TRUE(Pool().CreateObject("r", nullptr, "UI/fx", Vector3(), Quaternion::identity()));
    EXPECT_EQ(Pool().CreateObject("q", nullptr, "UI/none", Vector3(), Quaternion::identity()), nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "UI/none"));
}

TEST_F(PoolsTest, BundleBackedPoolHandsOutThenReuses) {
    PlaceAll();
    auto* manager = stage::ObjectPoolManager::Instance();
    EXPECT_EQ(manager->gameObject()->name(), "ObjectPoolManager");
    std::vector<stage::HandlerParamPtr> got;
    auto record = [&](const stage::HandlerParamPtr& hp) { got.push_back(hp); };
    manager->Instantiate("Effect", "spark", record, nullptr, true, false);
    Frames(3);
    ASSERT_EQ(got.size(), 1u);
    // The key is the bundle name and the asset name joined without a separator.
    auto& pool = *manager->m_AllPoolsDic.at("Effectspark");
    EXPECT_EQ(pool.gameObject()->name(), "Pool_Effectspark");
    EXPECT_EQ(pool.AlreadyUsedCount, 1);
    ASSERT_EQ(pool.m_PoolObjectsList.size(), 1u);

    // A free object in the list is handed out inside the call.
    auto* handed = GameObject::Create("pooled");
    // Inactive is what marks the entry as free. The first object is still in use, so this one must
    // be chosen.
    handed->SetActive(false);
    pool.m_PoolObjectsList.emplace_back(handed);
    manager->Instantiate("Effect", "spark", record, nullptr, true, false);
    // No frame has run since the call, so the callback must have fired inside it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1]->assetObj.get(), handed);
    EXPECT_EQ(got[1]->fullAssetName, "Effectspark");
    EXPECT_TRUE(handed->activeSelf());
    EXPECT_EQ(pool.AlreadyUsedCount, 2);
    pool.Destroy(handed);
    // Handing back lowers the count from 2 to 1 and parks the object: inactive, under the pool,
    // scaled to zero.
    EXPECT_EQ(pool.AlreadyUsedCount, 1);
    EXPECT_FALSE(handed->activeSelf());
    EXPECT_EQ(handed->transform()->parent(), pool.transform());
    EXPECT_EQ(handed->transform()->localScale(), Vector3(0, 0, 0));
    pool.ClearPool();
    EXPECT_TRUE(pool.m_PoolObjectsList.empty());
}

// isDead adds the seconds it is given to the entry's age and answers whether the sum is above 60:
// here 30, 60, then 90. After Kill even 0.01 s is enough.
TEST(ObjectPairTest, AgesPastSixtySeconds) {
    stage::ObjectPair pair("a.data", nullptr, true);
    EXPECT_FALSE(pair.isDead(30));
    EXPECT_FALSE(pair.isDead(30));  // exactly 60 is not above
    EXPECT_TRUE(pair.isDead(30));
    stage::ObjectPair killed("b.data", nullptr, false);
    killed.Kill();
    EXPECT_TRUE(killed.isDead(0.01f));
}

}  // namespace
}  // namespace stage_test
