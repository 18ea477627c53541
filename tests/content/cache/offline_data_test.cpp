/*
 * Tests the component that records an object tree's state and can put it back after use. A
 * template goes into an in-memory bundle, is loaded through the resource manager and instantiated;
 * the tests then read the recording on the clone, disturb the clone and reset it, or write it out
 * as a template again. The recording is a set of parallel arrays with one index per transform, so
 * the expectations depend on the order in which the tree is walked.
 */
#include <gtest/gtest.h>

#include <string>

#include "cache_fixture.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"

namespace stage_test {
namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using stage::OfflineData;

// The template: two siblings with the same name, one switched off and holding a
// particle system, a trail and a collider; a rigid body on the root.
nlohmann::json Template(const std::string& variant) {
    // Walked depth first, this gives index 0 for the root, 1 for the first "part", 2 for "leaf", 3
    // for the second "part" and 4 for "tip". The tests use these numbers, so adding or moving a
    // child here shifts them.
    return {{"name", "Fx"},
            {"components", {{{"type", variant}}, {{"type", "Rigidbody"}}}},
            {"children",
             {{{"name", "part"}, {"position", {1, 0, 0}}, {"children", {{{"name", "leaf"}}}}},
              {{"name", "part"},
               {"position", {2, 0, 0}},
               {"active", false},
               {"children", {{{"name", "tip"}}}},
               {"components", {{{"type", "SphereCollider"}}, {{"type", "ParticleSystem"}}, {{"type", "TrailRenderer"}}}}}}}};
}

class OfflineDataTest : public CacheFixture {
protected:
    // The clone of the variant's template, loaded from a bundle.
    GameObject* Clone(const std::string& variant) {
        // The variant names the component type, the path and the bundle, so each variant gets its
        // own template. The table is loaded again on each call because the new path has to be in
        // it before the load below.
        AddTemplate("Fx/" + variant + ".prefab", variant + ".data", Template(variant));
        LoadTable();
        auto* templ = stage::ResourceManager::Instance().LoadResource<GameObject>("Fx/" + variant + ".prefab");
        // A fatal assertion can't be used in a function that returns a value, so a failed load
        // gives null and the callers assert on it.
        EXPECT_NE(templ, nullptr);
        return templ ? engine::Instantiate(templ) : nullptr;
    }
};

const char* const kVariants[] = {"OfflineData", "UIOfflineData", "EffectOfflineData"};

TEST_F(OfflineDataTest, TheRecordingIsMadeOnceAtLoadAndPointsAtTheClone) {
    for (const std::string variant : kVariants) {
        SCOPED_TRACE(variant);
        GameObject* go = Clone(variant);
        ASSERT_NE(go, nullptr);
        auto* data = go->GetComponent<OfflineData>();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->m_AllPoint.size(), 5u);  // root, part, leaf, part, tip
        // Points still referring to the template's transforms would fail here. The root is itself
        // a point, so `IsChildOf` has to hold for a transform and itself.
        for (auto& p : data->m_AllPoint) EXPECT_TRUE(p->IsChildOf(go->transform()));
        EXPECT_EQ(data->m_AllPoint[1]->GetChild(0)->gameObject()->name(), "leaf");
        EXPECT_EQ(data->m_Pos[3], (Vector3{2, 0, 0}));
        // Records each object's own flag: "tip" is true although its parent, at index 3, is
        // switched off.
        EXPECT_EQ(data->m_AllPointActive, (std::vector<bool>{true, true, true, false, true}));
        EXPECT_EQ(data->m_AllPointChildCount, (std::vector<int>{2, 1, 0, 1, 0}));
        // All variants load the same body and collider, but the UI variant is expected to record
        // neither.
        const bool ui = variant == "UIOfflineData";
        EXPECT_EQ(static_cast<bool>(data->m_Collider), !ui);
        EXPECT_EQ(static_cast<bool>(data->m_Rigidbody), !ui);
        // The only collider sits on the switched-off second "part", so the recording has to search
        // inactive children as well.
        if (!ui) EXPECT_TRUE(data->m_Collider->gameObject()->transform()->IsChildOf(go->transform()));
        for (auto& p : data->m_AllPoint) EXPECT_EQ(engine::RectTransform::IsRect(p.get()), ui);
    }
}

TEST_F(OfflineDataTest, ResetPropReplaysTheRecordingForEveryVariant) {
    for (const std::string variant : kVariants) {
        SCOPED_TRACE(variant);
        GameObject* go = Clone(variant);
        ASSERT_NE(go, nullptr);
        auto* data = go->GetComponent<OfflineData>();
        // Picked by index because the two siblings share a name and a lookup by name could not
        // tell them apart.
        Transform* first = data->m_AllPoint[1].get();
        Transform* second = data->m_AllPoint[3].get();
        Transform* tip = data->m_AllPoint[4].get();
        // Use: the same-named siblings move, their active flags flip, children arrive.
        first->setLocalPosition({9, 9, 9});
        first->setLocalScale({3, 3, 3});
        second->setLocalPosition({8, 8, 8});
        first->gameObject()->SetActive(false);
        second->gameObject()->SetActive(true);
        GameObject* extra = GameObject::Create("extra");
        extra->transform()->SetParent(first, false);
        // Placed under the same parent as `extra`, so the reset has to tell the two apart by who
        // made them, not by where they sit.
        GameObject* cached = stage::ObjectManager::Instance().InstantiateObject("Fx/" + variant + ".prefab");
        ASSERT_NE(cached, nullptr);
        cached->transform()->SetParent(first, false);
        // The reference turns false once its object is destroyed, so it can be tested after the
        // reset, unlike the raw pointer.
        engine::Ref<GameObject> extraRef = extra;
        auto* ps = second->gameObject()->GetComponent<engine::ParticleSystem>();
        auto* trail = second->gameObject()->GetComponent<engine::TrailRenderer>();
        ps->Stop();
        trail->AddPosition({1, 1, 1});
        // Null for the variants without rect transforms, which skips the rect steps here and the
        // rect checks below.
        engine::RectTransform* rect = dynamic_cast<engine::RectTransform*>(first);
        if (rect) {
            rect->setAnchorMin({0, 0});
            rect->setAnchorMax({1, 1});
            rect->setPivot({0, 1});
            rect->setSizeDelta({300, 40});
            rect->setAnchoredPosition3D({12, 13, 14});
        }
        // A point destroyed during use is skipped.
        engine::DestroyImmediate(tip->gameObject());

        data->ResetProp();
        // The checks wait for one frame, so a destruction put off until the end of the frame has
        // been carried out.
        engine::Player::RunFrames(1);

        EXPECT_EQ(first->localPosition(), (Vector3{1, 0, 0}));
        EXPECT_EQ(first->localScale(), Vector3::one());
        EXPECT_EQ(second->localPosition(), (Vector3{2, 0, 0}));
        EXPECT_TRUE(first->gameObject()->activeSelf());
        EXPECT_FALSE(second->gameObject()->activeSelf());
        EXPECT_FALSE(extraRef);
        EXPECT_TRUE(cached->alive());  // made by the object cache: kept
        if (rect) {
            // The template sets no anchors, pivot or size, so these are the values the rect had
            // when it was recorded.
            EXPECT_EQ(rect->anchorMin(), (engine::Vector2{0.5f, 0.5f}));
            EXPECT_EQ(rect->anchorMax(), (engine::Vector2{0.5f, 0.5f}));
            EXPECT_EQ(rect->pivot(), (engine::Vector2{0.5f, 0.5f}));
            EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{100, 100}));
            EXPECT_EQ(rect->anchoredPosition3D(), (Vector3{1, 0, 0}));
        }
        // The system was stopped above, so playing again can only come from the reset. The base
        // variant leaves it stopped, and only the effect variant also clears the trail, taking its
        // one added position back to 0.
        const bool replaysParticles = variant != "OfflineData";
        EXPECT_EQ(ps->isPlaying(), replaysParticles);
        EXPECT_EQ(trail->positionCount(), variant == "EffectOfflineData" ? 0 : 1);
    }
}

TEST_F(OfflineDataTest, TheRecordingIsNeverWrittenIntoATemplate) {
    GameObject* go = Clone("EffectOfflineData");
    ASSERT_NE(go, nullptr);
    const auto node = engine::ComponentSerialization::WriteTemplate(*go);
    const auto& components = node.at("components");
    ASSERT_FALSE(components.empty());
    EXPECT_EQ(components[0].at("type"), "EffectOfflineData");
    // A size of 1 means that "type" is the only key, so none of the recorded arrays were written.
    // The variant's component is at index 0 because the template lists it first.
    EXPECT_EQ(components[0].size(), 1u);
}

}  // namespace
}  // namespace stage_test
