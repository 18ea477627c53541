/*
 * Exercises three holders of a single instance: a component found or made in the scene, one whose
 * first read may come from several threads, and a plain one. The component cases run in a fresh
 * player with the holder reset before each. The other two share the counter in Counted, so both
 * reset their holder and zero the count before reading, then expect exactly one construction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/singleton.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

class Radio final : public stage::MonoSingleton<Radio> {
    ENGINE_COMPONENT(Radio)
public:
    Radio() = default;
};

class SingletonTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // What the holder remembers is static and outlives a test, so it is dropped once the new
        // player is up.
        Radio::Reset();
    }
};

int CountNamed(const std::string& name) {
    int n = 0;
    for (auto* go : engine::GameObject::AllSceneObjects()) n += go->name() == name;
    return n;
}

TEST_F(SingletonTest, ComponentSingletonIsMadeOnceOnItsOwnObject) {
    Radio* first = Radio::Instance();
    EXPECT_EQ(Radio::Instance(), first);
    EXPECT_EQ(first->gameObject()->name(), "_Radio");
    EXPECT_EQ(CountNamed("_Radio"), 1);
}

TEST_F(SingletonTest, ComponentPlacedInTheSceneIsFoundAndASecondIsNotReturned) {
    auto* placed = engine::GameObject::Create("Speaker")->AddComponent<Radio>();
    engine::GameObject::Create("Spare")->AddComponent<Radio>();
    EXPECT_EQ(Radio::Instance(), placed);
    EXPECT_EQ(CountNamed("_Radio"), 0);
}

TEST_F(SingletonTest, DestroyedComponentIsReplacedOnTheNextRead) {
    Radio* first = Radio::Instance();
    engine::Destroy(first->gameObject());
    engine::Player::RunFrames(1);
    Radio* second = Radio::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->alive());
    EXPECT_EQ(CountNamed("_Radio"), 1);
}

struct Counted {
    Counted() { ++made; }
    // Atomic because the constructor may run on any of the reading threads.
    static inline std::atomic<int> made{0};
};

TEST(LockedSingleton, ConcurrentFirstReadsMakeOneInstance) {
    stage::singleton<Counted>::Reset();
    Counted::made = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = &stage::singleton<Counted>::Instance();
        });
    // The threads spin until this point, so the eight first reads start close together instead of
    // one after another.
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(Counted::made, 1);
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    stage::singleton<Counted>::Reset();
}

TEST(PlainSingleton, MadeOnFirstRead) {
    stage::Singleton<Counted>::Reset();
    Counted::made = 0;
    Counted& a = stage::Singleton<Counted>::Instance();
    EXPECT_EQ(&stage::Singleton<Counted>::Instance(), &a);
    EXPECT_EQ(Counted::made, 1);
}

}  // namespace
}  // namespace stage_test
