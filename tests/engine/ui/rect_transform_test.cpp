/*
 * Checks that an object's Transform can be swapped for a RectTransform without losing its place,
 * values, children or other components, and that anchors, pivot, size and parent size give the
 * right position and rectangle. ConvertInPlace replaces the object's transform, so code has to go
 * on with the returned pointer or ask the object again. The layout test converts the parent first
 * and gives it a size, because the child's anchors are measured against it.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

class RectTransformTest : public stage_test::PlayerFixture {};

// A plain component with a value of its own, used to see that the conversion leaves other
// components and their data alone.
class Tag : public MonoBehaviour {
    ENGINE_COMPONENT(Tag)
public:
    int value = 0;
};

GameObject* Child(GameObject* parent, const char* name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// Runs once on scene objects and once on templates. The object has a sibling on either side and
// two children, so a link lost in any direction shows up.
TEST_F(RectTransformTest, ConversionInPlaceKeepsLinksValuesAndComponents) {
    for (bool asTemplate : {false, true}) {
        SCOPED_TRACE(asTemplate ? "template" : "scene");
        auto make = [&](const char* n) { return asTemplate ? GameObject::CreateTemplate(n) : GameObject::Create(n); };
        GameObject* parent = make("parent");
        GameObject* before = make("before");
        GameObject* go = make("go");
        GameObject* after = make("after");
        for (GameObject* g : {before, go, after}) g->transform()->SetParent(parent->transform(), false);
        GameObject* a = make("a");
        GameObject* b = make("b");
        a->transform()->SetParent(go->transform(), false);
        b->transform()->SetParent(go->transform(), false);
        go->transform()->setLocalPosition({1, 2, 3});
        go->transform()->setLocalRotation(Quaternion::Euler(10, 20, 30));
        go->transform()->setLocalScale({2, 3, 4});
        go->AddComponent<Tag>()->value = 7;
        // Holds the transform from before the conversion. It must read null afterwards, which
        // shows that the old one was really replaced and not kept beside the new one.
        Ref<Transform> old = go->transform();

        EXPECT_FALSE(RectTransform::IsRect(go->transform()));
        RectTransform* rt = RectTransform::ConvertInPlace(go);
        ASSERT_NE(rt, nullptr);
        EXPECT_TRUE(RectTransform::IsRect(go->transform()));
        EXPECT_EQ(go->transform(), rt);
        EXPECT_EQ(old.get(), nullptr);
        EXPECT_EQ(rt->parent(), parent->transform());
        // Index 1 is the place between the two siblings; taking the transform out and adding it
        // again at the end would give 2.
        EXPECT_EQ(rt->GetSiblingIndex(), 1);
        ASSERT_EQ(rt->childCount(), 2);
        EXPECT_EQ(rt->GetChild(0), a->transform());
        EXPECT_EQ(a->transform()->parent(), rt);
        EXPECT_EQ(rt->localPosition(), (Vector3{1, 2, 3}));
        EXPECT_EQ(rt->localRotation(), Quaternion::Euler(10, 20, 30));
        EXPECT_EQ(rt->localScale(), (Vector3{2, 3, 4}));
        EXPECT_EQ(go->GetComponent<Tag>()->value, 7);
        // The two are the transform and the Tag, so the RectTransform took the old one's slot
        // instead of being added as a third.
        EXPECT_EQ(go->componentCount(), 2u);
        EXPECT_EQ(RectTransform::ConvertInPlace(go), rt);  // a second call keeps it
        EXPECT_EQ(go->transform()->Find("b"), b->transform());
        // A copy of the tree keeps the rect transform.
        if (!asTemplate) {
            GameObject* copy = Instantiate(parent);
            EXPECT_TRUE(RectTransform::IsRect(copy->transform()->Find("go")));
        }
        DestroyImmediate(parent);
    }
}

// Roots have no parent to hold their order, so this case is checked separately. The object named
// "last" makes a move to the end visible, as the index would then be 2.
TEST_F(RectTransformTest, RootConversionKeepsTheSceneRootPlace) {
    GameObject* first = GameObject::Create("first");
    GameObject* go = GameObject::Create("go");
    GameObject::Create("last");
    RectTransform::ConvertInPlace(go);
    EXPECT_EQ(go->transform()->GetSiblingIndex(), 1);
    EXPECT_EQ(GameObject::Find("go"), go);
    EXPECT_EQ(first->transform()->GetSiblingIndex(), 0);
}

TEST_F(RectTransformTest, AnchoredPositionAndRectFollowAnchorsPivotAndParentSize) {
    GameObject* canvas = GameObject::Create("canvas");
    RectTransform* root = RectTransform::ConvertInPlace(canvas);
    root->setSizeDelta({800, 600});  // centre anchors: the size is the size delta
    // The panel is under the canvas before it is converted, so its anchors refer to the 800 by 600
    // rectangle, which runs from (-400, -300) to (400, 300).
    GameObject* go = Child(canvas, "panel");
    RectTransform* rt = RectTransform::ConvertInPlace(go);
    const struct {
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
        Vector3 local;  // expected local position
        Rect rect;
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}, {10, 20, 0}, {-50, -25, 100, 50}},
        // Lower-left anchor: the reference is the parent's lower-left corner.
        {{0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {-390, -280, 0}, {0, 0, 100, 50}},
        // Stretched on x: the width grows by the parent's, pivot at the right.
        {{0, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-40, 30}, {0, 0}, {400, 0, 0}, {-760, -15, 760, 30}},
    };
    // The rect is measured from the pivot. In the second case the corner (-400, -300) plus (10,
    // 20) gives (-390, -280). In the third the width is 800 - 40 = 760, and with the pivot at the
    // right edge the rect starts at x = -760 and the position is 400.
    for (const auto& c : cases) {
        rt->setAnchorMin(c.anchorMin);
        rt->setAnchorMax(c.anchorMax);
        rt->setPivot(c.pivot);
        rt->setSizeDelta(c.sizeDelta);
        // Set last, because the anchors and the pivot decide the point it is measured from. The
        // depth of 5 has no anchor and passes straight through to the local position.
        rt->setAnchoredPosition3D({c.anchored.x, c.anchored.y, 5});
        EXPECT_NEAR(rt->localPosition().x, c.local.x, 1e-3f);
        EXPECT_NEAR(rt->localPosition().y, c.local.y, 1e-3f);
        EXPECT_FLOAT_EQ(rt->localPosition().z, 5);
        EXPECT_NEAR(rt->anchoredPosition().x, c.anchored.x, 1e-3f);
        EXPECT_NEAR(rt->anchoredPosition().y, c.anchored.y, 1e-3f);
        EXPECT_EQ(rt->rect(), c.rect);
    }
}

}  // namespace
