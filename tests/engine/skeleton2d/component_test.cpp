/*
 * Builds a small three-bone skeleton and checks the mesh, materials and pixels that its component
 * produces. The fixture gives the document two solid pages, red and green, so the colour of a
 * pixel tells which page was drawn. Role makes a component and poses it once, which is enough to
 * inspect the mesh; the last test runs a whole player frame and renders it. Positions are in
 * skeleton units multiplied by a scale of 0.1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/player.h"
#include "engine/skeleton2d/skeleton_component.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "tests/engine/gfx/gfx_fixture.h"
#include "tests/engine/skeleton2d/skeleton2d_fixture.h"

namespace {

using namespace engine;
using namespace engine::skeleton2d;
using nlohmann::json;

// Fixture on top of the rendering one, adding textures, skeleton data and a posed component.
class SkeletonDrawTest : public stage_test::GfxFixture {
protected:
    // One colour fills the four pixels of the 2 by 2 texture, so a sample gives that colour
    // wherever the texture coordinates point.
    std::shared_ptr<Texture2D> Page(const char* name, Color32 c) {
        auto t = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, false);
        t->setName(name);
        std::vector<Color32> px(4, c);
        t->SetPixels32(px);
        t->Apply(false);
        return t;
    }

    // Takes the document by value because the pages are overwritten: page 0 becomes red and page 1
    // green. The resolver treats any asset name other than red as the green page.
    std::shared_ptr<SkeletonData> Data(json doc) {
        doc["pages"] = {{{"texture", {{"bundle", ""}, {"asset", "red"}}}}, {{"texture", {{"bundle", ""}, {"asset", "green"}}}}};
        auto red = Page("red", {255, 0, 0, 255}), green = Page("green", {0, 255, 0, 255});
        auto resolver = [=](const AssetReference& r) -> std::shared_ptr<Object> { return r.asset == "red" ? red : green; };
        std::string error;
        auto data = SkeletonFormat::Read(doc, resolver, &error);
        EXPECT_TRUE(data) << error;
        return data;
    }

    // Scale and skin are set before the data. UpdatePose is called by hand so that the mesh can be
    // read without running a frame.
    SkeletonComponent* Role(std::shared_ptr<SkeletonData> data, const char* skin = "") {
        auto* go = GameObject::Create("role");
        auto* c = go->AddComponent<SkeletonComponent>();
        c->scale = 0.1f;
        c->initialSkinName = skin;
        c->setSkeletonData(std::move(data));
        c->UpdatePose();
        return c;
    }
};

// Neighbouring slots on the same page share a sub-mesh. Back and body lie on page 0 and the hand
// on page 1, which gives two runs; in the blue skin the hand is on page 0 as well, and one run
// remains.
TEST_F(SkeletonDrawTest, OneSubMeshPerRunOfSlotsOnAPageInSlotOrderWithTints) {
    struct Case {
        const char* skin;
        int runs;
        Color back, body, hand;
    } cases[] = {
        // The body slot's setup colour has alpha 0.5; the blue skin tints body and hand and moves the hand to page 0.
        {"", 2, {1, 1, 1, 1}, {1, 1, 1, 0.5f}, {1, 1, 1, 1}},
        {"blue", 1, {1, 1, 1, 1}, {0, 0, 1, 0.5f}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        auto* role = Role(Data(stage_test::ThreeBoneDoc()), c.skin);
        const auto& mesh = role->mesh();
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->vertices().size(), 12u) << "three regions";
        EXPECT_EQ(mesh->subMeshCount(), c.runs) << c.skin;
        // Slot order: back's quad, then body's, then hand's.
        const auto& first = mesh->GetTriangles(0);
        // Two quads of six indices each are in the first run whichever skin is used.
        ASSERT_GE(first.size(), 12u);
        // Back's quad uses vertices 0 to 3 and body's starts at 4, so these two checks together
        // prove the drawing order.
        EXPECT_EQ(*std::max_element(first.begin(), first.begin() + 6), 3);
        EXPECT_EQ(*std::min_element(first.begin() + 6, first.begin() + 12), 4);
        // A quad has four vertices, so 0, 4 and 8 are the first vertices of back, body and hand.
        EXPECT_EQ(mesh->colors()[0], c.back) << c.skin;
        EXPECT_EQ(mesh->colors()[4], c.body) << c.skin;
        EXPECT_EQ(mesh->colors()[8], c.hand) << c.skin;
        auto* renderer = role->gameObject()->GetComponent<MeshRenderer>();
        ASSERT_TRUE(renderer);
        // There is one material per run, in the order of the sub-meshes.
        ASSERT_EQ(renderer->sharedMaterials().size(), static_cast<std::size_t>(c.runs));
        EXPECT_EQ(renderer->sharedMaterials()[0]->shader()->name(), "Sprites/Default");
        EXPECT_EQ(renderer->sharedMaterials()[0]->mainTexture()->name(), "red");
        if (c.runs == 2) EXPECT_EQ(renderer->sharedMaterials()[1]->mainTexture()->name(), "green");
        // The hand region on the lower bone, whose world axes are (0.5, 0) and (0, 2): corners at x = ±1, y = 30 ± 2.
        EXPECT_NEAR(mesh->vertices()[8].x, -0.1f, 1e-5);
        // Vertices 8 and 10 are opposite corners of the hand: (30 - 2) * 0.1 = 2.8 and (30 + 2) *
        // 0.1 = 3.2.
        EXPECT_NEAR(mesh->vertices()[8].y, 2.8f, 1e-5);
        EXPECT_NEAR(mesh->vertices()[10].x, 0.1f, 1e-5);
        EXPECT_NEAR(mesh->vertices()[10].y, 3.2f, 1e-5);
    }
}

// A weighted vertex has a position in the space of each of its bones; the mesh holds the weighted
// sum of their world positions.
TEST_F(SkeletonDrawTest, AWeightedMeshBlendsItsBonesPositions) {
    json doc = stage_test::ThreeBoneDoc();
    // Replaces the hand region of the first skin with a triangle. Its first vertex is shared by
    // two bones and the other two follow one bone each.
    doc["skins"][0]["attachments"][2] = {
        {"slot", "hand"}, {"name", "hand"}, {"type", "mesh"}, {"page", 1}, {"uvs", {0, 0, 1, 0, 0, 1}},
        {"triangles", {0, 1, 2}},
        {"weights",
         {{{{"bone", "upper"}, {"x", 1}, {"y", 0}, {"weight", 0.25}}, {{"bone", "lower"}, {"x", 0}, {"y", 1}, {"weight", 0.75}}},
          {{{"bone", "root"}, {"x", 4}, {"y", 0}, {"weight", 1}}},
          {{{"bone", "lower"}, {"x", 2}, {"y", 0}, {"weight", 1}}}}}};
    auto* role = Role(Data(doc));
    const auto& v = role->mesh()->vertices();
    // Two quads of four vertices come first, then the three vertices of the triangle, at 8 to 10.
    ASSERT_EQ(v.size(), 11u);
    // upper (1, 0) is (0, 12), lower (0, 1) is (0, 32): a quarter and three quarters.
    EXPECT_NEAR(v[8].x, 0, 1e-5);
    // 0.25 * 12 + 0.75 * 32 = 27 skeleton units, which is 2.7 after scaling.
    EXPECT_NEAR(v[8].y, (0.25f * 12 + 0.75f * 32) * 0.1f, 1e-5);
    EXPECT_NEAR(v[9].x, 0.4f, 1e-5);
    EXPECT_NEAR(v[10].x, 0.1f, 1e-5);  // lower (2, 0) is (1, 30)
    EXPECT_NEAR(v[10].y, 3.0f, 1e-5);
}

// Objects named like a bone are tied to it. The follower takes the pose of lower, while upper is
// listed as driven and takes its pose from its object instead.
TEST_F(SkeletonDrawTest, TheAnimationHookPosesBoneObjectsAndTheDrawShowsEachPage) {
    auto* role = Role(Data(stage_test::ThreeBoneDoc()));
    auto* follower = GameObject::Create("lower");
    follower->transform()->SetParent(role->transform(), false);
    auto* driver = GameObject::Create("upper");
    driver->transform()->SetParent(role->transform(), false);
    // At a scale of 0.1 one unit here is ten skeleton units, which is the worldY expected below.
    driver->transform()->setLocalPosition({0, 1, 0});
    role->drivenBones = {"upper"};
    role->state()->SetAnimation(0, "right", true);
    auto target = Target();
    auto* cam = CameraInto(target, {0, 0, 0, 1});
    // Half the height is 2, so the view is 4 units high, and as wide on the 64 by 64 target.
    cam->setOrthographic(true);
    cam->setOrthographicSize(2);
    cam->transform()->setPosition({2, 1.5f, -10});
    // One frame applies the animation, moves the bones and objects, and renders into the target.
    engine::Player::Frame();
    Bone* upper = role->skeleton()->FindBone("upper");
    EXPECT_NEAR(role->skeleton()->FindBone("root")->x, 20, 1e-4) << "the state was applied in the frame";
    EXPECT_NEAR(upper->worldRotation(), 0, 1e-3) << "driven by its object's zero turn";
    // The animation moves the root to x 20, but the driving object sits at x 0 relative to the
    // role, and that position wins.
    EXPECT_NEAR(upper->worldX, 0, 1e-3);
    EXPECT_NEAR(upper->worldY, 10, 1e-3);
    const Bone* lower = role->skeleton()->FindBone("lower");
    EXPECT_NEAR(follower->transform()->localPosition().x, lower->worldX * 0.1f, 1e-5);
    EXPECT_NEAR(follower->transform()->localPosition().y, lower->worldY * 0.1f, 1e-5);
    // Euler angles are compared in the range from 0 to 360 while a bone's rotation may be
    // negative: -10 becomes 350.
    EXPECT_NEAR(follower->transform()->localEulerAngles().z, std::fmod(lower->worldRotation() + 360, 360), 1e-2);
    // The camera sees x 0..4 and y -0.5..3.5 m: the back region (page "red") at (2, 0), the hand (page "green") near (2.1, 1.0).
    EXPECT_TRUE(Near(Pixel(target.get(), 32, 8), {255, 0, 0, 255})) << "back";
    const Vector2 hand = {lower->worldX * 0.1f, lower->worldY * 0.1f};
    // Uses the bone's actual position, so the sampled pixel follows the pose. A point at (2.1,
    // 1.0) gives 33.6 and 24, cut down to pixel (33, 24).
    const int hx = static_cast<int>((hand.x - 0) / 4 * 64), hy = static_cast<int>((hand.y + 0.5f) / 4 * 64);
    EXPECT_TRUE(Near(Pixel(target.get(), hx, hy), {0, 255, 0, 255})) << "hand at " << hx << ", " << hy;
}

}  // namespace
