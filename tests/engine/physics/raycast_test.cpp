/*
 * Casts rays at colliders placed in a fresh scene and compares hit distance, hit point and owner
 * with values worked out by hand. The tests cover the surface of each shape under scale and
 * rotation, then the choice among several colliders by distance, layer and state, and last the
 * rays that miss. Distances are in world units, measured from the ray's origin to the point of
 * entry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/layer_mask.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

class PhysicsRaycast : public stage_test::PlayerFixture {};

// Each shape sits at x = 5 on its own; the ray runs along +x from the origin.
TEST_F(PhysicsRaycast, EachShapeIsHitAtItsNearSurfaceInWorldSpace) {
    // The expected distance is 5 minus the half extent along x. A box scaled by 2 reaches 1 unit,
    // giving 4; one turned by 45 degrees shows an edge at half its diagonal, about 0.707, giving
    // 4.293. A sphere of radius 0.5 scaled by 4 reaches 2, giving 3.
    const struct {
        const char* name;
        Vector3 scale;
        Quaternion rotation;
        float expected;  // distance to the entry point
    } cases[] = {
        {"box", {1, 1, 1}, Quaternion::identity(), 4.5f},
        {"box", {2, 1, 3}, Quaternion::identity(), 4.f},        // scaled on x only
        {"box", {1, 1, 1}, Quaternion::Euler(0, 45, 0), 5.f - std::sqrt(0.5f)},
        {"sphere", {1, 1, 1}, Quaternion::identity(), 4.5f},
        {"sphere", {4, 4, 4}, Quaternion::identity(), 3.f},
        {"capsule", {1, 1, 1}, Quaternion::identity(), 4.5f},   // side of the Y capsule
        {"capsule-x", {1, 1, 1}, Quaternion::identity(), 4.f},  // along the axis: cap at 1 from the centre
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(c.scale.x));
        GameObject* go = GameObject::Create(c.name);
        go->transform()->setPosition({5, 0, 0});
        go->transform()->setLocalScale(c.scale);
        go->transform()->setRotation(c.rotation);
        const std::string name = c.name;
        if (name == "box") go->AddComponent<BoxCollider>();
        if (name == "sphere") go->AddComponent<SphereCollider>();
        if (name == "capsule") go->AddComponent<CapsuleCollider>();
        // Direction 0 lays the capsule along x, so the ray meets its rounded end rather than its
        // side.
        if (name == "capsule-x") go->AddComponent<CapsuleCollider>()->direction = 0;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({{0, 0, 0}, {1, 0, 0}}, hit));
        EXPECT_NEAR(hit.distance, c.expected, 1e-4f);
        EXPECT_NEAR(hit.point.x, c.expected, 1e-4f);
        EXPECT_EQ(hit.collider->gameObject(), go);
        // The next shape takes the same place, so this one has to be gone before the next ray is
        // cast.
        DestroyImmediate(go);
    }
}

TEST_F(PhysicsRaycast, NearestEnabledColliderOnAMaskedLayerWins) {
    LayerMask::SetLayerName(9, "ClickRoleCllider");
    GameObject* near = GameObject::Create("near");
    near->transform()->setPosition({0, 0, 3});
    near->AddComponent<SphereCollider>();
    GameObject* far = GameObject::Create("far");
    far->transform()->setPosition({0, 0, 8});
    far->AddComponent<BoxCollider>();
    far->setLayer(9);
    // This disabled collider and the inactive object below stand closer than "near", so either
    // would win if its state were ignored.
    GameObject* off = GameObject::Create("off");
    off->transform()->setPosition({0, 0, 1});
    off->AddComponent<BoxCollider>()->setEnabled(false);
    GameObject* hidden = GameObject::Create("hidden");
    hidden->transform()->setPosition({0, 0, 2});
    hidden->AddComponent<BoxCollider>();
    hidden->SetActive(false);

    // The sphere's surface is at 3 - 0.5 = 2.5. Measured in multiples of this direction it would
    // be 1.25, and the distance limits below would then give other answers.
    const Ray ray{{0, 0, 0}, {0, 0, 2}};  // not unit: distances stay world units
    // The far box begins at 8 - 0.5 = 7.5, so a limit of 7.4 stops short of it. For the sphere at
    // 2.5, a limit of 2.4 misses while 2.5 itself still hits: the limit is inclusive.
    const struct {
        std::uint32_t mask;
        float maxDistance;
        const char* expected;  // nullptr: no hit
    } cases[] = {
        {Physics::kAllLayers, Physics::kInfinity, "near"},
        {LayerMask::GetMask("ClickRoleCllider"), Physics::kInfinity, "far"},
        {LayerMask::GetMask("ClickRoleCllider"), 7.4f, nullptr},
        {Physics::kAllLayers, 2.4f, nullptr},
        {Physics::kAllLayers, 2.5f, "near"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxDistance);
        RaycastHit hit;
        const bool found = Physics::Raycast(ray, hit, c.maxDistance, c.mask);
        // The assertion ends the test on a mismatch, so the collider is read only after an
        // expected hit.
        ASSERT_EQ(found, c.expected != nullptr);
        if (found) EXPECT_EQ(hit.collider->gameObject()->name(), c.expected);
    }
}

TEST_F(PhysicsRaycast, RaysThatMissOrPointAwayFindNothing) {
    GameObject* go = GameObject::Create("box");
    go->transform()->setPosition({0, 0, 5});
    // A height of 2 puts the top at y = 1, between the ray at 1.1 that misses and the one at 0.9
    // that starts inside.
    go->AddComponent<BoxCollider>()->size = {1, 2, 1};
    go->AddComponent<Rigidbody>();
    const Ray rays[] = {
        {{0, 0, 0}, {0, 0, -1}},   // away
        {{0, 1.1f, 0}, {0, 0, 1}}, // above the top (half height 1)
        {{2, 0, 0}, {0, 0, 1}},    // beside it, parallel
    };
    for (const Ray& r : rays) {
        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast(r, hit));
    }
    RaycastHit inside;
    // A ray that starts inside a collider hits it at distance 0, not at the far wall.
    ASSERT_TRUE(Physics::Raycast({{0, 0.9f, 5}, {0, 0, 1}}, inside));
    EXPECT_FLOAT_EQ(inside.distance, 0.f);
    EXPECT_NE(go->GetComponent<Collider>(), nullptr);  // is-a lookup finds the box
}

}  // namespace
