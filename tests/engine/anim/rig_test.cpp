// Rig components: constraints, spring bones with colliders, cloth bone lists,
// and their copies under Instantiate.
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/anim/spring_bone.h"
#include "engine/core/player.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;

namespace {

// Checks the components that move or list bones: position and rotation constraints, spring chains
// with colliders, and cloth parts. The motion tests build a small hierarchy, set the component's
// values, step frames and compare world positions with values worked out by hand. SpringChain adds
// a ready-made chain for the spring tests. The copy and bone-replacement tests step no frames and
// look only at which transforms the references point to afterwards.
class Rig : public AnimFixture {};

TEST_F(Rig, PositionConstraintFollowsItsWeightedSources) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b");
    a->transform()->setPosition({0, 0, 0});
    b->transform()->setPosition({4, 2, 0});
    auto* follower = GameObject::Create("follower");
    auto* c = follower->AddComponent<PositionConstraint>();
    c->AddSource({a->transform(), 1.f});
    c->AddSource({b->transform(), 1.f});
    Player::Frame();
    anim_test::ExpectNear(follower->transform()->position(), {0, 0, 0});  // not active yet

    c->setConstraintActive(true);
    struct Case {
        const char* what;
        float weightB;
        float constraintWeight;
        Vector3 offset;
        Vector3 expected;
    };
    // Equal weights on (0,0,0) and (4,2,0) average to (2,1,0), and a zero weight for b leaves only
    // a. The offset is added to the average. A constraint weight of 0.5 goes half way from the
    // rest position at the origin to the average, giving (1, 0.5, 0).
    const Case cases[] = {
        {"midpoint", 1.f, 1.f, {}, {2, 1, 0}},
        {"source weights", 0.f, 1.f, {}, {0, 0, 0}},
        {"offset", 1.f, 1.f, {0, 1, 0}, {2, 2, 0}},
        {"half way from rest", 1.f, 0.5f, {}, {1, 0.5f, 0}},
    };
    for (const auto& k : cases) {
        // Each row sets all three values again, so none is inherited from the row before.
        // SetSource replaces the entry at index 1 and does not add a third source.
        c->SetSource(1, {b->transform(), k.weightB});
        c->setWeight(k.constraintWeight);
        c->setTranslationOffset(k.offset);
        Player::Frame();
        anim_test::ExpectNear(follower->transform()->position(), k.expected);
        SCOPED_TRACE(k.what);
    }
    // The source moves; the follower follows in the same frame's constraint step.
    c->setWeight(1.f);
    c->setTranslationOffset({});
    b->transform()->setPosition({8, 2, 0});
    Player::Frame();
    anim_test::ExpectNear(follower->transform()->position(), {4, 1, 0});
    // Sources gone: back to rest.
    DestroyImmediate(a);
    DestroyImmediate(b);
    // The rest position is set to a point the follower has not been at, so reaching it cannot be a
    // leftover of an earlier pose.
    c->setTranslationAtRest({0, 5, 0});
    Player::Frame();
    anim_test::ExpectNear(follower->transform()->position(), {0, 5, 0});
}

TEST_F(Rig, RotationConstraintTakesTheSourceRotation) {
    auto* src = GameObject::Create("src");
    src->transform()->setRotation(Quaternion::Euler(0, 90, 0));
    auto* parent = GameObject::Create("parent");
    // The turned parent makes local and world rotation differ. The follower must match the source
    // in world space, so the constraint has to cancel the parent's 45 degrees.
    parent->transform()->setRotation(Quaternion::Euler(0, 0, 45));
    auto* follower = anim_test::Child(parent, "follower");
    auto* c = follower->AddComponent<RotationConstraint>();
    c->AddSource({src->transform(), 1.f});
    c->setConstraintActive(true);
    Player::Frame();
    anim_test::ExpectSameRotation(follower->transform()->rotation(), Quaternion::Euler(0, 90, 0));
    c->setRotationOffset({0, 0, 30});
    Player::Frame();
    // The offset is multiplied on the right, so it turns around the source's own axes and not the
    // world's. With the factors swapped the result would differ.
    anim_test::ExpectSameRotation(follower->transform()->rotation(), Quaternion::Euler(0, 90, 0) * Quaternion::Euler(0, 0, 30));
}

// A horizontal chain of three bones 0.1 m apart, hanging from a fixed root.
class SpringChain : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        root = GameObject::Create("hair");
        auto* b1 = anim_test::Child(root, "h1", {0.1f, 0, 0});
        auto* b2 = anim_test::Child(b1, "h2", {0.1f, 0, 0});
        tip = anim_test::Child(b2, "h3", {0.1f, 0, 0});
        spring = root->AddComponent<SpringBone>();
        spring->setGravity({0, -9.8f, 0});
        spring->setDamping(0.2f);
        // With no elasticity and no stiffness nothing pulls the bones back to their pose, so
        // gravity and bone length alone decide where the chain ends.
        spring->setElasticity(0.f);
        spring->setStiffness(0.f);
    }
    Vector3 Tip() const { return tip->transform()->position(); }
    GameObject* root = nullptr;
    GameObject* tip = nullptr;
    SpringBone* spring = nullptr;
};

TEST_F(SpringChain, SettlesHangingUnderGravity) {
    Player::RunFrames(300);
    // One particle for the root and one for each of the three bones.
    EXPECT_EQ(spring->particleCount(), 4);
    Vector3 settled = Tip();
    EXPECT_NEAR(settled.x, 0.f, 0.01f);
    // Three bones of 0.1 m hang straight below the root, which stays at the origin.
    EXPECT_NEAR(settled.y, -0.3f, 0.01f);
    Player::Frame();
    // One more frame barely moves the tip, so the position measured above is a state of rest and
    // not a point passed while swinging.
    EXPECT_LT(Vector3::Distance(Tip(), settled), 1e-4f);
    // Bone lengths are kept.
    EXPECT_NEAR(Vector3::Distance(root->transform()->position(), Tip()), 0.3f, 1e-3f);
}

TEST_F(SpringChain, ElasticityStiffnessAndGravityShapeTheSettledChain) {
    // At rest a particle's pull toward its animated place, elasticity e per
    // step, balances gravity's g*dt^2 per step (dt = 1/60 s): it hangs
    // g*dt^2*(1-e)/e below the place its parent carries it to, so the tip of
    // three bones about three times that. Stiffness s lets a bone stray at
    // most 2*(1-s) of its 0.1 m length; s = 1 holds the animated pose.
    const float dt2 = 1.f / 3600.f;
    // For e = 0.1 the factor (1-e)/e is 9, so gravity 9.8 gives 3 * 9.8/3600 * 9, about 0.074 m of
    // sag. For e = 0.5 the factor is 1 and the sag about 0.008 m, far below what stiffness 0.5
    // allows. With stiffness 0.9 a bone may stray 2 * 0.1 * 0.1 = 0.02 m, so the tip stops near
    // 0.06 m although elasticity alone would let it sink about 0.147 m.
    struct Case {
        const char* what;
        float elasticity, stiffness, gravity;
        int frames;
        float tipX, tipY, tolerance;  // tipX < 0: not checked
    } cases[] = {
        {"no pull: hangs straight down", 0.f, 0.f, 9.8f, 300, 0.f, -0.3f, 0.01f},
        {"elastic", 0.1f, 0.f, 9.8f, 300, -1, -3 * 9.8f * dt2 * 9, 0.01f},
        // The length kept per bone lifts a steep chain a little above the estimate.
        {"elastic under double gravity", 0.1f, 0.f, 19.6f, 300, -1, -3 * 19.6f * dt2 * 9, 0.02f},
        {"elastic under weak gravity", 0.1f, 0.f, 2.f, 300, -1, -3 * 2.f * dt2 * 9, 0.003f},
        {"stiff and elastic", 0.5f, 0.5f, 9.8f, 120, -1, -3 * 9.8f * dt2, 0.002f},
        {"stiffness caps the sag", 0.1f, 0.9f, 19.6f, 300, -1, -3 * 0.02f, 0.006f},
        {"fully stiff holds the pose", 0.f, 1.f, 9.8f, 60, 0.3f, 0.f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets a new chain, so no position or velocity carries over from the previous
        // settings. The fixture's own chain is stepped along with it but not read.
        auto* chain = GameObject::Create(std::string("chain ") + c.what);
        auto* c1 = anim_test::Child(chain, "h1", {0.1f, 0, 0});
        auto* c2 = anim_test::Child(c1, "h2", {0.1f, 0, 0});
        auto* end = anim_test::Child(c2, "h3", {0.1f, 0, 0});
        auto* s = chain->AddComponent<SpringBone>();
        s->setGravity({0, -c.gravity, 0});
        s->setDamping(0.2f);
        s->setElasticity(c.elasticity);
        s->setStiffness(c.stiffness);
        Player::RunFrames(c.frames);
        const Vector3 p = end->transform()->position();
        EXPECT_NEAR(p.y, c.tipY, c.tolerance);
        // The sideways position is only predicted for the two extreme cases, hanging free and
        // fully stiff; the other rows check the height alone.
        if (c.tipX >= 0) EXPECT_NEAR(p.x, c.tipX, c.tolerance);
        // Removed before the next row so that finished chains are not stepped any further.
        engine::DestroyImmediate(chain);
    }
}

TEST_F(SpringChain, RunsTheSameForTheSameInput) {
    // A second chain built the same way and stepped the same frames lands on
    // the same point: nothing depends on addresses or wall time.
    auto* other = GameObject::Create("hair2");
    auto* o1 = anim_test::Child(other, "h1", {0.1f, 0, 0});
    auto* o2 = anim_test::Child(o1, "h2", {0.1f, 0, 0});
    auto* otherTip = anim_test::Child(o2, "h3", {0.1f, 0, 0});
    auto* s = other->AddComponent<SpringBone>();
    s->setGravity({0, -9.8f, 0});
    s->setDamping(0.2f);
    s->setElasticity(0.f);
    s->setStiffness(0.f);
    // After 20 frames the chains are compared early in their motion, where a difference in
    // stepping would show; chains that had settled could agree in spite of it.
    Player::RunFrames(20);
    // Guards against an empty pass: two chains that did not move at all would agree as well.
    EXPECT_LT(Tip().y, -0.05f);  // it moved
    EXPECT_LT(Vector3::Distance(Tip(), otherTip->transform()->position()), 1e-6f);
}

TEST_F(SpringChain, CollidersKeepTheChainOutOrIn) {
    auto* ball = GameObject::Create("Bip001 Spine");
    // The chain would hang along x = 0, only 0.05 from the ball's centre, which is less than the
    // radius of 0.08. It therefore has to bend around the ball.
    ball->transform()->setPosition({0.05f, -0.2f, 0});
    auto* collider = ball->AddComponent<SpringBoneCollider>();
    collider->setRadius(0.08f);
    spring->AddCollider(collider);
    Player::RunFrames(200);
    for (const char* path : {"h1", "h1/h2", "h1/h2/h3"}) {
        Vector3 p = root->transform()->Find(path)->position();
        // The 5 mm allowance covers particles that end slightly inside the surface.
        EXPECT_GE(Vector3::Distance(p, ball->transform()->position()), 0.08f - 5e-3f) << path;
    }
    // Disabled, the collider no longer holds the chain.
    collider->setEnabled(false);
    Player::RunFrames(200);
    // Back at x = 0, the chain hangs where it would without the ball, so the collider's push
    // leaves no lasting effect.
    EXPECT_NEAR(Tip().x, 0.f, 0.01f);

    // A capsule with an Inside bound keeps a point within it.
    collider->setEnabled(true);
    collider->setBound(SpringBoneCollider::Bound::Inside);
    // Height 0.5 is the full length with both caps, so the capsule reaches 0.25 from its centre
    // along X: an inner segment of 0.25 - 0.08 = 0.17 plus the cap radius of 0.08.
    collider->setHeight(0.5f);
    collider->setDirection(SpringBoneCollider::Direction::X);
    Vector3 outside{1.f, -0.2f, 0};
    // Collide moves the point in place and returns true when it had to. The point at x = 1 lies on
    // the axis beyond the cap and is pulled back to 0.05 + 0.17 + 0.08 = 0.30.
    EXPECT_TRUE(collider->Collide(outside, 0.f));
    EXPECT_NEAR(outside.x, 0.05f + 0.25f - 0.08f + 0.08f, 1e-4f);  // the capsule's end cap
}

TEST_F(Rig, CopiesPointIntoTheirOwnTree) {
    auto* templ = GameObject::CreateTemplate("cloth");
    auto* bip = GameObject::CreateTemplate("Bip001");
    bip->transform()->SetParent(templ->transform(), false);
    auto* skirt = GameObject::CreateTemplate("skirt Bone01");
    skirt->transform()->SetParent(bip->transform(), false);
    // An ordinary object outside the template's tree, used to tell references that must be
    // redirected from those that must stay.
    auto* outsideBone = GameObject::Create("outside");
    auto* collider = bip->AddComponent<SpringBoneCollider>();
    auto* spring = templ->AddComponent<SpringBone>();
    spring->setRoot(skirt->transform());
    spring->AddCollider(collider);
    auto* pc = templ->AddComponent<PositionConstraint>();
    pc->AddSource({bip->transform(), 1.f});
    pc->AddSource({outsideBone->transform(), 0.5f});
    auto* deformer = templ->AddComponent<ClothVirtualDeformer>();
    deformer->AddDeformer({"skirt", {Ref<Transform>(skirt->transform())}});
    auto* boneCloth = templ->AddComponent<BoneCloth>();
    boneCloth->setBones({Ref<Transform>(skirt->transform())});

    // Copying redirects a reference whose target lies inside the copied tree to the matching
    // object of the copy. If that were missed, the copy's components would go on reading and
    // moving the template's bones.
    GameObject* copy = Instantiate(templ);
    Transform* copyBip = copy->transform()->Find("Bip001");
    Transform* copySkirt = copy->transform()->Find("Bip001/skirt Bone01");
    auto* s = copy->GetComponent<SpringBone>();
    EXPECT_EQ(s->root(), copySkirt);
    ASSERT_EQ(s->colliders().size(), 1u);
    // Component references are redirected as well, to the collider on the copy's own Bip001.
    EXPECT_EQ(s->colliders()[0].get(), copyBip->gameObject()->GetComponent<SpringBoneCollider>());
    auto* c = copy->GetComponent<PositionConstraint>();
    EXPECT_EQ(c->GetSource(0).sourceTransform.get(), copyBip);
    EXPECT_EQ(c->GetSource(1).sourceTransform.get(), outsideBone->transform());  // outside the tree: kept
    EXPECT_FLOAT_EQ(c->GetSource(1).weight, 0.5f);
    EXPECT_EQ(copy->GetComponent<ClothVirtualDeformer>()->GetDeformer(0)->bones[0].get(), copySkirt);
    EXPECT_EQ(copy->GetComponent<BoneCloth>()->bones()[0].get(), copySkirt);
}

TEST_F(Rig, ClothPartsReplaceTheirBonesByName) {
    auto* body = GameObject::Create("body");
    auto* bodySpine = anim_test::Child(body, "Bip001 Spine");
    auto* cloth = GameObject::Create("cloth");
    auto* clothSpine = anim_test::Child(cloth, "Bip001 Spine");
    auto* ribbon = anim_test::Child(cloth, "ribbon Bone01");
    auto* deformer = cloth->AddComponent<ClothVirtualDeformer>();
    // Deformers a and b both list the cloth's spine, so one map entry has to be applied in two
    // places. The ribbon has no counterpart on the body.
    deformer->AddDeformer({"a", {Ref<Transform>(clothSpine->transform()), Ref<Transform>(ribbon->transform())}});
    deformer->AddDeformer({"b", {Ref<Transform>(clothSpine->transform())}});
    auto* render = cloth->AddComponent<ClothRenderDeformer>();
    render->setBones({Ref<Transform>(clothSpine->transform())});
    // The map goes from a bone's name to the transform that takes its place. Both spines carry the
    // same name, which is what lets a cloth part move onto the body's skeleton.
    BoneReplacementMap map{{"Bip001 Spine", bodySpine->transform()}};
    // The result counts replaced bone entries over all deformers: the spine in a and the spine in
    // b make 2.
    EXPECT_EQ(deformer->ReplaceBone(map), 2);
    EXPECT_EQ(render->ReplaceBone(map), 1);
    EXPECT_EQ(deformer->GetDeformer(0)->bones[0].get(), bodySpine->transform());
    EXPECT_EQ(deformer->GetDeformer(0)->bones[1].get(), ribbon->transform());  // no entry: kept
    EXPECT_EQ(deformer->GetDeformer(1)->bones[0].get(), bodySpine->transform());
    EXPECT_EQ(render->bones()[0].get(), bodySpine->transform());
    // Only two deformers exist; an index past the end gives null, so callers have to check before
    // using the result.
    EXPECT_EQ(deformer->GetDeformer(5), nullptr);
}

}  // namespace
