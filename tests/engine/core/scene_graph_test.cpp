/*
 * Checks the object tree: parenting, lookup by path, name and component type, cloning, destruction
 * and scene loading. Tests build small trees with Child, attach Probe, Marker or Named components,
 * and read back pointers, counters or call order. Two timing rules run through the tests: Destroy
 * only marks an object and takes effect when the frame ends, whereas DestroyImmediate acts at
 * once. Templates are kept apart from live objects: they do not wake and Find does not return
 * them, but Instantiate turns them into live copies.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

class SceneGraph : public stage_test::PlayerFixture {};

// Counts its lifecycle calls and holds references for the clone tests.
class Probe : public MonoBehaviour {
    ENGINE_COMPONENT(Probe)
public:
    int awake = 0, enable = 0, disable = 0, destroyed = 0;
    // A plain value that is carried over to a clone as it stands, unlike the two references below,
    // which need remapping.
    int value = 0;
    Ref<GameObject> target;
    Ref<Probe> peer;
    void Awake() override { ++awake; }
    void OnEnable() override { ++enable; }
    void OnDisable() override { ++disable; }
    void OnDestroy() override { ++destroyed; }
    // Lets a clone point at its own parts: a reference to something inside the copied tree is
    // switched to the matching copy, and one to an outside object is kept. A Ref field added to
    // this class has to be listed here too, or its clone would go on pointing into the source
    // tree.
    void RemapReferences(const CloneMap& map) override {
        map.Remap(target);
        map.Remap(peer);
    }
};

class Marker : public Behaviour {
    ENGINE_COMPONENT(Marker)
};

// Passes false to SetParent so that the local values are kept and the child is placed relative to
// its parent.
GameObject* Child(GameObject* parent, const char* name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

TEST_F(SceneGraph, SetParentKeepsWorldOrLocalValues) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->setPosition({10, 0, 0});
    parent->transform()->setEulerAngles({0, 90, 0});
    parent->transform()->setLocalScale({2, 2, 2});

    GameObject* a = GameObject::Create("a");
    a->transform()->setPosition({1, 2, 3});
    // Keeping world values means the local ones are recalculated: under a parent scaled by 2, the
    // local scale must become 0.5 for lossyScale to stay 1.
    a->transform()->SetParent(parent->transform(), true);
    ExpectNear({1, 2, 3}, a->transform()->position());
    ExpectNear({1, 1, 1}, a->transform()->lossyScale());

    GameObject* b = GameObject::Create("b");
    b->transform()->setLocalPosition({1, 0, 0});
    b->transform()->SetParent(parent->transform(), false);
    ExpectNear({1, 0, 0}, b->transform()->localPosition());
    // One unit along the parent's right (world -Z after the yaw), scaled by 2.
    ExpectNear({10, 0, -2}, b->transform()->position());

    // Since b is already a child of parent, this would close a loop in the tree. The call returns
    // false and logs an error.
    EXPECT_FALSE(parent->transform()->SetParent(b->transform()));
    EXPECT_TRUE(LogContains(LogType::Error, "descendant"));
}

TEST_F(SceneGraph, FindWalksDirectChildrenByExactName) {
    GameObject* root = GameObject::Create("root");
    GameObject* a = Child(root, "a");
    GameObject* b = Child(a, "b");
    GameObject* c = Child(b, "c");
    // An inactive object on the path does not stop the walk: both a/b and a/b/c are still found.
    b->SetActive(false);
    struct Case {
        const char* path;
        GameObject* expected;
    } cases[] = {
        {"a", a}, {"a/b", b}, {"a/b/c", c}, {"b", nullptr}, {"a/c", nullptr}, {"A", nullptr}, {"a/b/", b},
    };
    // A bare b fails because it is a grandchild, a/c fails because a level is skipped, and A fails
    // on case. A trailing slash is ignored.
    for (auto& k : cases) {
        Transform* found = root->transform()->Find(k.path);
        EXPECT_EQ(k.expected ? k.expected->transform() : nullptr, found) << k.path;
    }
}

TEST_F(SceneGraph, SiblingOrderCanBeChanged) {
    GameObject* root = GameObject::Create("root");
    GameObject* a = Child(root, "a");
    GameObject* b = Child(root, "b");
    GameObject* c = Child(root, "c");
    // The order goes from a, b, c to b, c, a; moving c to index 0 below then gives c, b, a.
    a->transform()->SetAsLastSibling();
    EXPECT_EQ(root->transform()->GetChild(0), b->transform());
    EXPECT_EQ(root->transform()->GetChild(2), a->transform());
    EXPECT_EQ(c->transform()->GetSiblingIndex(), 1);
    c->transform()->SetSiblingIndex(0);
    EXPECT_EQ(root->transform()->GetChild(0), c->transform());
    // An index past the last child gives null rather than an error.
    EXPECT_EQ(root->transform()->GetChild(5), nullptr);
}

TEST_F(SceneGraph, ComponentLookupsGoDepthFirstPreOrder) {
    GameObject* root = GameObject::Create("root");
    GameObject* a = Child(root, "a");
    GameObject* a1 = Child(a, "a1");
    GameObject* b = Child(root, "b");
    // Markers are added in the order a1, b, a, so finding them as a, a1, b shows that the tree
    // decides the result order and not the time of adding.
    auto* ma1 = a1->AddComponent<Marker>();
    auto* mb = b->AddComponent<Marker>();
    auto* ma = a->AddComponent<Marker>();

    EXPECT_EQ(root->GetComponentInChildren<Marker>(), ma);
    auto all = root->GetComponentsInChildren<Marker>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], ma);
    EXPECT_EQ(all[1], ma1);
    EXPECT_EQ(all[2], mb);

    // Switching off a also hides a1 beneath it, which leaves only b's marker unless inactive
    // objects are asked for.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), mb);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 3u);
    // A disabled behaviour is still found; is-a matching finds derived types.
    mb->setEnabled(false);
    EXPECT_EQ(root->GetComponentInChildren<Behaviour>(), mb);
    // The upward search begins at the object itself, so a1 finds its own marker before the one on
    // a.
    EXPECT_EQ(a1->GetComponentInParent<Marker>(), ma1);
}

TEST_F(SceneGraph, FindSeesActiveObjectsOnly) {
    GameObject* root = GameObject::Create("root");
    GameObject* hidden = Child(root, "hidden");
    GameObject::CreateTemplate("template");
    EXPECT_EQ(GameObject::Find("hidden"), hidden);
    // Only root is switched off, yet hidden disappears from Find, because what counts is being
    // active through the whole chain of parents.
    root->SetActive(false);
    EXPECT_EQ(GameObject::Find("hidden"), nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("hidden"), hidden);
    EXPECT_EQ(GameObject::Find("template"), nullptr);
    root->SetActive(true);
    hidden->AddComponent<Marker>();
    EXPECT_NE(GameObject::FindObjectOfType<Marker>(), nullptr);
    hidden->SetActive(false);
    EXPECT_EQ(GameObject::FindObjectOfType<Marker>(), nullptr);
}

TEST_F(SceneGraph, InstantiateCopiesTheTreeAndRemapsInnerReferences) {
    GameObject* outside = GameObject::Create("outside");
    GameObject* tmpl = GameObject::CreateTemplate("Role");
    GameObject* head = GameObject::CreateTemplate("H");
    head->transform()->SetParent(tmpl->transform(), false);
    head->transform()->setLocalPosition({0, 1.6f, 0});
    auto* rootProbe = tmpl->AddComponent<Probe>();
    auto* headProbe = head->AddComponent<Probe>();
    rootProbe->value = 7;
    // The three references cover both outcomes: target and peer lead into the tree being copied,
    // while the head's target leads out of it.
    rootProbe->target = head;
    rootProbe->peer = headProbe;
    headProbe->target = outside;
    EXPECT_EQ(rootProbe->awake, 0) << "templates never wake";

    GameObject* copy = Instantiate(tmpl);
    ASSERT_NE(copy, nullptr);
    // Only the root of the copy gets the suffix. Children keep their names, so path lookups such
    // as H work on a clone as they do on its template.
    EXPECT_EQ(copy->name(), "Role(Clone)");
    Transform* copyHead = copy->transform()->Find("H");
    ASSERT_NE(copyHead, nullptr);
    EXPECT_EQ(copyHead->gameObject()->name(), "H");
    ExpectNear({0, 1.6f, 0}, copyHead->localPosition());

    auto* p = copy->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, rootProbe);
    EXPECT_EQ(p->value, 7);
    // The template's counter is still 0, so a 1 in the copy can only come from its own Awake.
    EXPECT_EQ(p->awake, 1) << "Awake runs inside Instantiate";
    EXPECT_EQ(p->enable, 1);
    EXPECT_EQ(p->target.get(), copyHead->gameObject());
    EXPECT_EQ(p->peer.get(), copyHead->GetComponent<Probe>());
    EXPECT_EQ(copyHead->GetComponent<Probe>()->target.get(), outside) << "outside references stay";
    EXPECT_NE(copy->GetInstanceID(), tmpl->GetInstanceID());
}

TEST_F(SceneGraph, InstantiateUnderParentKeepsLocalValues) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->setPosition({5, 0, 0});
    GameObject* tmpl = GameObject::CreateTemplate("piece");
    tmpl->transform()->setLocalPosition({1, 0, 0});
    // With the parent at x = 5 and the template's local x at 1, the clone ends up at world x = 6.
    GameObject* local = Instantiate(tmpl, parent->transform());
    ExpectNear({1, 0, 0}, local->transform()->localPosition());
    ExpectNear({6, 0, 0}, local->transform()->position());
    // With true, the template's own position is taken as a world position, so the clone stays at x
    // = 1 despite the parent at 5.
    GameObject* world = Instantiate(tmpl, parent->transform(), true);
    ExpectNear({1, 0, 0}, world->transform()->position());
    GameObject* placed = Instantiate(tmpl, Vector3{0, 2, 0}, Quaternion::identity());
    ExpectNear({0, 2, 0}, placed->transform()->position());
}

TEST_F(SceneGraph, InactiveTemplateGivesInactiveCloneThatWakesOnActivation) {
    GameObject* tmpl = GameObject::CreateTemplate("t");
    tmpl->SetActive(false);
    tmpl->AddComponent<Probe>();
    GameObject* copy = Instantiate(tmpl);
    auto* p = copy->GetComponent<Probe>();
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(p->awake, 0);
    // Waking is put off, not skipped: the first activation runs Awake and OnEnable, and switching
    // off again adds just one OnDisable.
    copy->SetActive(true);
    copy->SetActive(false);
    EXPECT_EQ(p->awake, 1);
    EXPECT_EQ(p->enable, 1);
    EXPECT_EQ(p->disable, 1);
}

TEST_F(SceneGraph, DestroyWaitsForTheEndOfTheFrameAndCascades) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = Child(root, "child");
    auto* p = child->AddComponent<Probe>();
    // The Refs are what can be tested after the frame: they turn null when their object is gone,
    // whereas the raw pointers must not be used any more.
    Ref<GameObject> rootRef = root;
    Ref<Probe> probeRef = p;

    Destroy(root);
    Destroy(root);  // a second Destroy is a no-op
    EXPECT_TRUE(rootRef) << "still alive until the frame ends";
    EXPECT_EQ(root->transform()->childCount(), 1);
    EXPECT_TRUE(root->markedForDestroy());
    EXPECT_TRUE(child->markedForDestroy());
    // The mark reaches down to the child at once, so its component already counts as inactive
    // although nothing has been torn down.
    EXPECT_FALSE(p->isActiveAndEnabled());

    Player::Frame();
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(probeRef);
    EXPECT_EQ(rootRef, nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("child"), nullptr);
}

namespace {
// Shared by all Named components and not reset by the fixture, so a test must clear it before use.
std::vector<std::string> order;
// Logs the object's name with each teardown call, which makes the order across several objects
// visible.
class Named : public MonoBehaviour {
    ENGINE_COMPONENT(Named)
public:
    void OnDisable() override { order.push_back(gameObject()->name() + ".disable"); }
    void OnDestroy() override {
        order.push_back(gameObject()->name() + ".destroy");
        Destroy(gameObject());  // from inside OnDestroy: no-op
    }
};
}  // namespace

TEST_F(SceneGraph, DestroyImmediateTearsDownChildrenFirst) {
    order.clear();
    GameObject* root = GameObject::Create("root");
    root->AddComponent<Named>();
    Child(root, "kid")->AddComponent<Named>();
    DestroyImmediate(root);
    std::vector<std::string> expected{"kid.disable", "kid.destroy", "root.disable", "root.destroy"};
    EXPECT_EQ(order, expected);
    // Destroy takes effect at the end of a frame, so this gives the calls made inside OnDestroy a
    // chance to act on objects that are already gone.
    Player::Frame();
}

TEST_F(SceneGraph, DestroyingAComponentLeavesTheObject) {
    GameObject* go = GameObject::Create("go");
    auto* p = go->AddComponent<Probe>();
    Ref<Probe> ref = p;
    Destroy(p);
    EXPECT_TRUE(ref);
    Player::Frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    EXPECT_TRUE(go->alive());
    // An object cannot lose its Transform; the request is turned down with a logged error.
    DestroyImmediate(go->transform());
    EXPECT_TRUE(LogContains(LogType::Error, "Transform cannot be destroyed"));
}

TEST_F(SceneGraph, GetOrAddReusesTheComponentOnATemplate) {
    GameObject* tmpl = GameObject::CreateTemplate("t");
    tmpl->AddComponent<Marker>();
    GameObject* copy = Instantiate(tmpl);
    Marker* first = copy->GetComponent<Marker>();
    // The clone already carries the Marker copied from its template, so the call returns that one
    // and the count stays at 1.
    EXPECT_EQ(copy->GetOrAddComponent<Marker>(), first);
    EXPECT_EQ(copy->GetComponents<Marker>().size(), 1u);
}

TEST_F(SceneGraph, SceneLoadKeepsOnlyDontDestroyOnLoadObjects) {
    SceneManager::AddToBuild("Boot", [](Scene&) { GameObject::Create("boot-object"); });
    SceneManager::AddToBuild("Main", [](Scene&) { GameObject::Create("main-object"); });
    ASSERT_TRUE(SceneManager::LoadScene("Boot"));
    EXPECT_NE(GameObject::Find("boot-object"), nullptr);
    GameObject* kept = GameObject::Create("kept");
    Child(kept, "kept-child");
    // Marking the root is enough, as the child survives the load along with it.
    DontDestroyOnLoad(kept);
    Ref<GameObject> boot = GameObject::Find("boot-object");

    // The number is the position in the build list: Boot was added first as 0, so 1 is Main.
    SceneManager::LoadScene(1);  // asked for outside a frame: at once
    EXPECT_FALSE(boot);
    EXPECT_NE(GameObject::Find("main-object"), nullptr);
    EXPECT_NE(GameObject::Find("kept-child"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
    // A name that was never added to the build list makes the load return false.
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
}

TEST_F(SceneGraph, AsyncSceneLoadHoldsAtNinetyPercentUntilAllowed) {
    SceneManager::AddToBuild("Next", [](Scene&) { GameObject::Create("next-object"); });
    auto op = SceneManager::LoadSceneAsync("Next");
    ASSERT_NE(op, nullptr);
    // Has to be set before a frame runs, since the scene could otherwise be activated during the
    // first one.
    op->allowSceneActivation = false;
    Player::RunFrames(3);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(GameObject::Find("next-object"), nullptr);
    // Activation happens in the next frame and not in this assignment, hence the single frame
    // before the checks.
    op->allowSceneActivation = true;
    Player::Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.f);
    EXPECT_NE(GameObject::Find("next-object"), nullptr);
}
