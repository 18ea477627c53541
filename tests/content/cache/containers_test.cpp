/*
 * Checks the containers under the cache: a recency list keyed by value, an object pool with a
 * capacity, and the linked list that takes its nodes from such a pool. Most checks are tables of
 * steps with the expected state after each one. Lists of one element type share a node pool for
 * the whole process, so a test either compares idle counts with a baseline or uses an element type
 * of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/cache/class_object_pool.h"
#include "content/cache/double_linked_list.h"
#include "content/cache/object_manager.h"

namespace stage_test {
namespace {

using stage::ClassObjectPool;
using stage::CMapList;
using stage::DoubleLinedList;

class Containers : public ::testing::Test {
protected:
    void SetUp() override { stage::ObjectManager::Reset(); }
    void TearDown() override { stage::ObjectManager::Reset(); }
};

struct Thing {
    int value = 0;
};

// Returns the elements head first. The second walk follows `prev` from the tail and inserts at the
// front, so it gives the same order only if both link directions are intact.
template <class T>
std::vector<T> Elements(const DoubleLinedList<T>& list) {
    std::vector<T> out;
    for (auto* n = list.Head; n; n = n->next) out.push_back(n->t);
    // The backward walk must agree.
    std::vector<T> back;
    for (auto* n = list.Tail; n; n = n->prev) back.insert(back.begin(), n->t);
    EXPECT_EQ(out, back);
    return out;
}

TEST_F(Containers, RecencyListKeepsTheLeastRecentAtTheBack) {
    CMapList<std::string> list;
    list.InsertToHead("a");
    list.InsertToHead("b");
    list.InsertToHead("c");
    // The steps run on one list, each starting from the order the last one left, so they can't be
    // reordered alone. Inserting "b" into a, c, b moves it to the head, giving b, a, c, and adds
    // no second "b".
    const struct {
        const char* op;
        const char* arg;
        const char* back;
        std::vector<std::string> order;  // head first
    } steps[] = {
        {"none", "", "a", {"c", "b", "a"}},
        {"reflesh", "a", "b", {"a", "c", "b"}},
        {"insert", "b", "c", {"b", "a", "c"}},
        {"insert", "b", "c", {"b", "a", "c"}},  // already the head: unchanged
        {"reflesh", "zz", "c", {"b", "a", "c"}},
        {"remove", "zz", "c", {"b", "a", "c"}},
        {"remove", "a", "c", {"b", "c"}},
        {"pop", "", "b", {"b"}},
        {"pop", "", "", {}},
        {"pop", "", "", {}},  // empty: nothing
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + s.arg);
        const std::string op = s.op;
        // Neither call changes which keys are present, so the order in which the two arguments are
        // evaluated doesn't matter: both report true for "a" and false for "zz".
        if (op == "reflesh") EXPECT_EQ(list.Reflesh(s.arg), list.Find(s.arg));
        if (op == "insert") list.InsertToHead(s.arg);
        if (op == "remove") list.Remove(s.arg);
        if (op == "pop") list.Pop();
        EXPECT_EQ(list.Back(), s.back);
        EXPECT_EQ(Elements(list.list()), s.order);
        EXPECT_EQ(list.Size(), static_cast<int>(s.order.size()));
        // The recency list and the linked list inside it count separately; a key dropped from one
        // but not the other would show here.
        EXPECT_EQ(list.list().Count(), list.Size());
    }
}

TEST_F(Containers, ClassPoolCountsHandOutsAndHonoursItsCapacity) {
    ClassObjectPool<Thing> pool(2);
    EXPECT_EQ(pool.idleCount(), 2);
    auto a = pool.Spawn(false);
    auto b = pool.Spawn(false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool.Spawn(false), nullptr);  // empty, not made
    EXPECT_EQ(pool.noRecycleCount(), 2);
    // With true, an empty pool makes a new object, so three are out although the capacity is 2.
    auto c = pool.Spawn(true);
    ASSERT_TRUE(c);
    EXPECT_EQ(pool.noRecycleCount(), 3);
    // Starts with three out and none idle. Returning a and b fills the two idle places; c then
    // finds the pool full, yet the count of objects out still falls from 1 to 0.
    const struct {
        std::unique_ptr<Thing>* obj;
        bool kept;
        int noRecycle, idle;
    } rows[] = {
        {&a, true, 2, 1},
        {&b, true, 1, 2},
        {&c, false, 0, 2},  // full: refused, but counted back
    };
    for (const auto& r : rows) {
        EXPECT_EQ(pool.Recycle(std::move(*r.obj)), r.kept);
        EXPECT_EQ(pool.noRecycleCount(), r.noRecycle);
        EXPECT_EQ(pool.idleCount(), r.idle);
    }
    // A null return is refused and not counted, or the count would drop to -1.
    EXPECT_FALSE(pool.Recycle(nullptr));
    EXPECT_EQ(pool.noRecycleCount(), 0);
    // The last returned object is the next handed out.
    auto top = pool.Spawn(false);
    top->value = 9;
    // Taken before the move, which leaves `top` null; only the address is compared later.
    Thing* raw = top.get();
    pool.Recycle(std::move(top));
    EXPECT_EQ(pool.Spawn(false).get(), raw);

    // Capacity 0 means no limit and no prefill, and the pool also accepts objects it did not hand
    // out.
    ClassObjectPool<Thing> unlimited(0);
    EXPECT_EQ(unlimited.idleCount(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(unlimited.Recycle(std::make_unique<Thing>()));
    EXPECT_EQ(unlimited.idleCount(), 5);
}

TEST_F(Containers, ListEndsStayRightAfterRemovalsAndMoves) {
    // Each case starts from 0, 1, 2, 3. For {1, 0, 3} the list goes 0, 2, 3, then 2, 3, then 2, so
    // a middle node, the head and the tail are removed in turn. An index may appear only once per
    // case, because a removed node is back in the pool.
    const struct {
        std::vector<int> remove;  // indexes into the nodes 0..3, in order
        std::vector<int> left;
    } cases[] = {
        {{0}, {1, 2, 3}}, {{3}, {0, 1, 2}}, {{1, 2}, {0, 3}}, {{0, 3}, {1, 2}}, {{3, 2, 1, 0}, {}}, {{1, 0, 3}, {2}},
    };
    for (const auto& c : cases) {
        DoubleLinedList<int> list;
        std::vector<stage::DoubleLinkedListNode<int>*> nodes;
        for (int i = 0; i < 4; ++i) nodes.push_back(list.AddToTail(i));
        // Read after the four adds, as the shared pool's level depends on earlier cases. Removing
        // {1, 2} must raise it by exactly 2.
        const int idleBefore = list.nodePool().idleCount();
        for (int i : c.remove) list.RemoveNode(nodes[i]);
        EXPECT_EQ(Elements(list), c.left);
        EXPECT_EQ(list.Count(), static_cast<int>(c.left.size()));
        EXPECT_EQ(list.nodePool().idleCount(), idleBefore + static_cast<int>(c.remove.size()));
        if (c.left.empty()) {
            EXPECT_EQ(list.Head, nullptr);
            EXPECT_EQ(list.Tail, nullptr);
        } else {
            EXPECT_EQ(list.Head->prev, nullptr);
            EXPECT_EQ(list.Tail->next, nullptr);
        }
    }
    // MoveToHead of the tail of a two-element list swaps the ends.
    DoubleLinedList<int> two;
    two.AddToHeader(2);
    auto* tail = two.AddToTail(7);
    two.MoveToHead(tail);
    EXPECT_EQ(Elements(two), (std::vector<int>{7, 2}));
    EXPECT_EQ(two.Tail->t, 2);
    // A null node is ignored by the move, and a null insert returns null; the count stays 2 after
    // both.
    two.MoveToHead(nullptr);
    EXPECT_EQ(two.AddToHeader(std::unique_ptr<stage::DoubleLinkedListNode<int>>()), nullptr);
    EXPECT_EQ(two.Count(), 2);
}

TEST_F(Containers, ListsOfOneElementTypeShareOnePrefilledNodePool) {
    DoubleLinedList<double> first;
    // An absolute number, which holds only while no other test in the process has taken nodes from
    // the pool for double.
    EXPECT_EQ(first.nodePool().idleCount(), 500);
    first.AddToHeader(1.0);
    DoubleLinedList<double> second;
    EXPECT_EQ(&first.nodePool(), &second.nodePool());
    EXPECT_EQ(second.nodePool().idleCount(), 499);
    {
        // Two inserts take two nodes, 499 to 497. The end of the scope gives them back, while
        // `first` still holds its one, so the level returns to 499 and not 500.
        CMapList<double> map;
        map.InsertToHead(3.0);
        map.InsertToHead(4.0);
        EXPECT_EQ(first.nodePool().idleCount(), 497);
    }
    // Destroying a recency list clears it: its nodes are back.
    EXPECT_EQ(first.nodePool().idleCount(), 499);
}

}  // namespace
}  // namespace stage_test
