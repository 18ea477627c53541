/*
 * Feeds templates and commands to InitNativeInteraction, steps the player with Frames(n), and
 * checks in which frame each piece of work is carried out. Results come back through callbacks or
 * through three static host hooks, which the fixture replaces with recorders. Because the hooks
 * are static and capture the fixture, they are set in SetUp and cleared before the base fixture
 * tears down. IsTest decides whether commands and host registration run; instantiation and bundle
 * release go on under it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "content/init_native_interaction.h"
#include "content_fixture.h"
#include "engine/core/time.h"

namespace stage_test {
namespace {

using engine::GameObject;
using stage::InitNativeInteraction;

class InstantiationQueueTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        InitNativeInteraction::callUnityText = [this](const std::string& m, const std::string& p) {
            calls_.push_back("text:" + m + ":" + p);
        };
        InitNativeInteraction::callUnityBytes = [this](const std::string& m, const std::string& p,
                                                       const std::optional<std::vector<std::uint8_t>>& d) {
            // The payload is recorded by size only, so an absent payload and an empty one both end
            // in ":0".
            calls_.push_back("bytes:" + m + ":" + p + ":" + std::to_string(d ? d->size() : 0));
        };
        InitNativeInteraction::registerWithHost = [this] { ++registrations_; };
    }
    void TearDown() override {
        InitNativeInteraction::callUnityText = nullptr;
        InitNativeInteraction::callUnityBytes = nullptr;
        InitNativeInteraction::registerWithHost = nullptr;
        ContentFixture::TearDown();
    }
    // The object is inactive while IsTest is written, so the component already has its mode when
    // it is activated.
    InitNativeInteraction* Make(bool isTest) {
        auto* go = GameObject::Create("InitNativeInteraction");
        go->SetActive(false);
        auto* nat = go->AddComponent<InitNativeInteraction>();
        nat->IsTest = isTest;
        go->SetActive(true);
        return nat;
    }
    std::vector<std::string> calls_;
    int registrations_ = 0;
};

TEST_F(InstantiationQueueTest, ThreeTemplatesReachTheirHandlersInTheNextThreeFrames) {
    auto* nat = Make(true);
    ASSERT_EQ(InitNativeInteraction::Instance(), nat);
    std::vector<std::pair<std::string, int>> done;
    for (const char* name : {"a", "b", "c"}) {
        auto* t = GameObject::CreateTemplate(name);
        nat->InstantiateGameObject(t, [&done](GameObject* copy) {
            done.emplace_back(copy ? copy->name() : "<none>", engine::Time::frameCount());
        });
    }
    // A missing template answers at once and does not hold up the others.
    nat->InstantiateGameObject(nullptr, [&done](GameObject* copy) {
        done.emplace_back(copy ? copy->name() : "<none>", engine::Time::frameCount());
    });
    // Read before any frame has run, so an answer stamped with this number came from inside the
    // request itself.
    const int now = engine::Time::frameCount();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(std::string("<none>"), now));
    Frames(4);
    ASSERT_EQ(done.size(), 4u);
    // The queue hands out one copy per frame in request order: if now is 10, a comes in frame 11,
    // b in 12 and c in 13.
    EXPECT_EQ(done[1], std::make_pair(std::string("a(Clone)"), now + 1));
    EXPECT_EQ(done[2], std::make_pair(std::string("b(Clone)"), now + 2));
    EXPECT_EQ(done[3], std::make_pair(std::string("c(Clone)"), now + 3));
}

TEST_F(InstantiationQueueTest, TemplateDestroyedWhileQueuedGivesNothing) {
    auto* nat = Make(true);
    auto* t = GameObject::CreateTemplate("t");
    std::vector<GameObject*> got;
    nat->InstantiateGameObject(t, [&](GameObject* copy) { got.push_back(copy); });
    // The template is gone before the queue reaches it. The callback must still come, with null,
    // or a caller waiting for it would wait forever.
    engine::DestroyImmediate(t);
    Frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], nullptr);
}

TEST_F(InstantiationQueueTest, CommandsOnePerFrameByForm) {
    auto* nat = Make(false);
    Frames(1);
    EXPECT_EQ(registrations_, 1);
    nat->AddCallMethod("CallUnity", "CreateRole", "1#Female", std::nullopt);
    nat->AddCallMethod("callunity", "SetColor", "1#ff0000", std::vector<std::uint8_t>{1, 2, 3});
    Frames(1);
    // Both commands are queued by now, yet one frame has taken only the older one.
    EXPECT_EQ(calls_, (std::vector<std::string>{"text:CreateRole:1#Female"}));
    Frames(1);
    EXPECT_EQ(calls_.back(), "bytes:SetColor:1#ff0000:3");  // differs only in case: the byte form
    EXPECT_EQ(nat->pendingCommands(), 0u);
}

TEST_F(InstantiationQueueTest, TestModeKeepsCommandsQueuedButRunsTheOtherDuties) {
    PlaceAll();
    auto* nat = Make(true);
    nat->AddCallMethod("CallUnity", "X", "", std::nullopt);
    stage::BundleManager::Instance().InitAssetBundleManifest();
    stage::BundleManager::Instance().LoadObject("Effect/spark.prefab");
    stage::BundleManager::Instance().UnloadObject("Effect/spark.prefab", false);
    Frames(3);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(registrations_, 0);
    // Test mode holds the command back without dropping it, so it still counts as pending.
    EXPECT_EQ(nat->pendingCommands(), 1u);
    EXPECT_FALSE(Registered("Effect/spark.prefab"));  // the release pass ran
}

TEST_F(InstantiationQueueTest, CommandsFromManyThreadsAreAllTaken) {
    auto* nat = Make(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // nat and t are copied into the thread, because the loop changes t while earlier threads
        // may still be reading it.
        threads.emplace_back([nat, t] {
            for (int i = 0; i < 25; ++i) nat->AddCallMethod("CallUnity", "M", std::to_string(t * 100 + i), std::nullopt);
        });
    }
    // Joining first makes the count exact: 4 threads times 25 commands is 100, which then takes
    // 100 frames.
    for (auto& th : threads) th.join();
    EXPECT_EQ(nat->pendingCommands(), 100u);
    Frames(100);
    EXPECT_EQ(calls_.size(), 100u);
}

TEST_F(InstantiationQueueTest, AFailingCommandIsLoggedAndNotRetried) {
    auto* nat = Make(false);
    InitNativeInteraction::callUnityText = [this](const std::string& m, const std::string&) {
        calls_.push_back(m);
        // The name is recorded before the throw, so a second attempt would show up as another
        // "Bad".
        if (m == "Bad") throw std::runtime_error("field missing");
        // A command may queue another while it runs.
        if (m == "Chain") InitNativeInteraction::Instance()->AddCallMethod("CallUnity", "Next", "", std::nullopt);
    };
    nat->AddCallMethod("CallUnity", "Bad", "", std::nullopt);
    nat->AddCallMethod("CallUnity", "Chain", "", std::nullopt);
    // Three commands need three frames at one per frame; the fourth leaves room for an unwanted
    // retry to appear.
    Frames(4);
    EXPECT_EQ(calls_, (std::vector<std::string>{"Bad", "Chain", "Next"}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Bad: field missing"));
}

}  // namespace
}  // namespace stage_test
