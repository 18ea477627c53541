/*
 * Draws small scenes and checks them by reading back pixels, or for skinned meshes the deformed
 * vertices too. Tests either call Render on one camera, or run a whole player frame when camera
 * order, hooks or skinning are the point. Tables of cases reuse one scene and change it in place,
 * so some cases build on the state the case before left. The skinned tests share a two-bone strip
 * built in their SetUp, while the deferred device test starts graphics itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/gui_renderer.h"
#include "engine/gui/gui.h"
#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class RenderTest : public GfxFixture {
protected:
    // Projects a world point to pixel coordinates, which count from the lower left as Pixel does,
    // and drops the fraction. For a camera without a target texture it reads the screen.
    Color32 At(Camera* cam, Vector3 world) {
        Vector3 s = cam->WorldToScreenPoint(world);
        return Pixel(cam->targetTexture().get(), static_cast<int>(s.x), static_cast<int>(s.y));
    }
};

TEST_F(RenderTest, LitTexturedQuadFollowsTheLight) {
    auto tex = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, false);
    tex->SetPixel(0, 0, Color(1, 0, 0));  // lower left
    tex->SetPixel(1, 0, Color(0, 1, 0));
    tex->SetPixel(0, 1, Color(0, 0, 1));
    tex->SetPixel(1, 1, Color(1, 1, 1));
    // No blending between texels, so each quarter of the quad shows one plain colour to compare
    // with.
    tex->setFilterMode(FilterMode::Point);
    tex->Apply();
    auto mat = ColorMaterial(Color(0.5f, 0.5f, 0.5f), "Stage/Lit");
    mat->setMainTexture(tex);
    QuadObject("Quad", {0, 0, 2}, mat);
    auto* cam = CameraInto(Target(), Color::black());
    auto* lightObject = GameObject::Create("Sun");
    auto* light = lightObject->AddComponent<Light>();

    // The expected shade is 0.2 ambient plus the intensity times how squarely the light meets the
    // quad. Along the view that is 0.2 + 1 = 1.2, at half intensity 0.2 + 0.5 = 0.7. Turned by 90
    // degrees the light runs parallel to the surface and adds nothing.
    struct Case {
        const char* what;
        bool on;
        Vector3 euler;
        float intensity;
        float shade;  // expected factor on albedo 0.5
    } cases[] = {
        {"no light: ambient only", false, {0, 0, 0}, 1, 0.2f},
        {"light along the view", true, {0, 0, 0}, 1, 1.2f},
        {"light from the side", true, {0, 90, 0}, 1, 0.2f},
        {"half intensity", true, {0, 0, 0}, 0.5f, 0.7f},
    };
    for (auto& c : cases) {
        light->setEnabled(c.on);
        lightObject->transform()->setEulerAngles(c.euler);
        light->setIntensity(c.intensity);
        cam->Render();
        // Scaled to a byte, rounded and capped before the cast, which could not hold more than
        // 255. For shade 1.2 this is 0.5 * 1.2 * 255 = 153.
        auto v = static_cast<std::uint8_t>(std::min(255.f, 0.5f * c.shade * 255.f + 0.5f));
        // The sample points are the centres of two opposite quarters of the quad, well away from
        // the texel borders.
        EXPECT_TRUE(Near(At(cam, {-0.5f, -0.5f, 2}), {v, 0, 0, 255}, 3)) << c.what;  // red texel
        EXPECT_TRUE(Near(At(cam, {0.5f, 0.5f, 2}), {v, v, v, 255}, 3)) << c.what;    // white texel
        EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 1, 1), {0, 0, 0, 255})) << "background";
    }
}

TEST_F(RenderTest, CamerasDrawInDepthOrderWithTheirClearFlags) {
    auto target = Target();
    auto* back = CameraInto(target, Color(1, 0, 0, 1), "Back");
    // With no layer in its mask this camera draws no object and contributes just its red clear.
    back->setCullingMask(0);
    auto* front = CameraInto(target, Color(0, 0, 1, 1), "Front");
    // Covers x from -1.1 to -0.1, so the left sample can hit it while the right one shows what was
    // cleared.
    QuadObject("Green", {-0.6f, 0, 2}, ColorMaterial(Color(0, 1, 0)), 0.5f);
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    // In the last case the red camera has the higher depth and runs second, so its clear wipes out
    // the green quad as well.
    struct Case {
        const char* what;
        float backDepth, frontDepth;
        CameraClearFlags frontFlags;
        Color32 left, right;
    } cases[] = {
        {"depth-only clear keeps the earlier image", 0, 1, CameraClearFlags::Depth, green, red},
        {"solid colour clears it", 0, 1, CameraClearFlags::SolidColor, green, blue},
        {"nothing cleared", 0, 1, CameraClearFlags::Nothing, green, red},
        {"a deeper camera draws last", 2, 1, CameraClearFlags::Depth, red, red},
    };
    for (auto& c : cases) {
        back->setDepth(c.backDepth);
        front->setDepth(c.frontDepth);
        front->setClearFlags(c.frontFlags);
        // A full frame rather than Render, because the order among cameras is what is being
        // tested.
        Player::Frame();
        EXPECT_TRUE(Near(Pixel(target.get(), 10, 32), c.left)) << c.what;
        EXPECT_TRUE(Near(Pixel(target.get(), 54, 32), c.right)) << c.what;
    }
}

TEST_F(RenderTest, CullingMaskEnabledFlagAndActiveStateDecideWhatIsDrawn) {
    auto* quad = QuadObject("Quad", {0, 0, 2}, ColorMaterial(Color(0, 1, 0)));
    // Layer 3 matches bit 3 of a culling mask, so `1u << 3` selects this quad and its complement
    // leaves it out.
    quad->setLayer(3);
    auto* cam = CameraInto(Target(), Color::black());
    auto* renderer = quad->GetComponent<MeshRenderer>();
    const Color32 green{0, 255, 0, 255}, bg{0, 0, 0, 255};
    struct Case {
        const char* what;
        std::uint32_t mask;
        bool enabled, active;
        Color32 expected;
    } cases[] = {
        {"everything", 0xFFFFFFFFu, true, true, green},
        {"layer masked out", ~(1u << 3), true, true, bg},
        {"only its layer", 1u << 3, true, true, green},
        {"renderer disabled", 0xFFFFFFFFu, false, true, bg},
        {"object inactive", 0xFFFFFFFFu, true, false, bg},
    };
    // All three settings are written in each round, so no case inherits a hidden quad from the one
    // before.
    for (auto& c : cases) {
        cam->setCullingMask(c.mask);
        renderer->setEnabled(c.enabled);
        quad->SetActive(c.active);
        Player::Frame();
        EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 32), c.expected)) << c.what;
    }
}

TEST_F(RenderTest, NearerSurfacesWinAndMirroredObjectsStillShow) {
    auto* cam = CameraInto(Target(), Color::black());
    // The far quad has slope 2 / 4 = 0.5 from the camera and the near one 0.3 / 2 = 0.15. The near
    // quad thus covers the centre, and the far one stays visible around it.
    struct Case {
        const char* what;
        bool nearFirst;
        Vector3 farScale;
        Color32 expected;
    } cases[] = {
        {"near drawn first", true, {1, 1, 1}, {255, 0, 0, 255}},
        {"near drawn last", false, {1, 1, 1}, {255, 0, 0, 255}},
        {"mirrored far quad behind", true, {1, -1, 1}, {255, 0, 0, 255}},
    };
    for (auto& c : cases) {
        GameObject *nearQuad = nullptr, *farQuad = nullptr;
        auto makeFar = [&] { farQuad = QuadObject("Far", {0, 0, 4}, ColorMaterial(Color(0, 1, 0)), 2); };
        auto makeNear = [&] { nearQuad = QuadObject("Near", {0, 0, 2}, ColorMaterial(Color(1, 0, 0)), 0.3f); };
        if (c.nearFirst) { makeNear(); makeFar(); } else { makeFar(); makeNear(); }
        // A scale of -1 on one axis reverses the winding seen by the camera. The quad must still
        // be drawn, and still lie behind the near one.
        farQuad->transform()->setLocalScale(c.farScale);
        cam->Render();
        EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 32), c.expected)) << c.what;
        EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 8, 8), {0, 255, 0, 255})) << c.what << ": far quad visible";
        // Removed at once, so the next case does not render this pair along with its own.
        DestroyImmediate(nearQuad);
        DestroyImmediate(farQuad);
    }
}

TEST_F(RenderTest, TransparentSurfacesBlendBackToFront) {
    auto* cam = CameraInto(Target(), Color(0, 0, 0, 1));
    // Created near first: sorting, not creation order, must put the far one under.
    QuadObject("NearBlue", {0, 0, 2}, ColorMaterial(Color(0, 0, 1, 0.5f), "Unlit/Transparent"));
    QuadObject("FarRed", {0, 0, 3}, ColorMaterial(Color(1, 0, 0, 0.5f), "Unlit/Transparent"), 2);
    cam->Render();
    // Red over black, then blue over that: (0.5, 0, 0) -> (0.25, 0, 0.5).
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 32), {64, 0, 128, 255}, 4));
}

// Two bones: the bottom edge follows bone 0 at the root, the top edge bone 1 at (0, 1, 0).
class SkinnedTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        root_ = GameObject::Create("Role");
        // The strip is 2 high and starts at the root, so in the world it spans y from -1 to 1 at z
        // = 3, centred in front of the camera.
        root_->transform()->setPosition({0, -1, 3});
        auto* b0 = GameObject::Create("Bip001");
        b0->transform()->SetParent(root_->transform(), false);
        auto* b1 = GameObject::Create("Bip001 Neck");
        b1->transform()->SetParent(b0->transform(), false);
        b1->transform()->setLocalPosition({0, 1, 0});
        bone1_ = b1->transform();
        auto mesh = std::make_shared<Mesh>("Strip");
        mesh->setVertices({{-0.5f, 0, 0}, {-0.5f, 2, 0}, {0.5f, 2, 0}, {0.5f, 0, 0}});
        mesh->setNormals(std::vector<Vector3>(4, {0, 0, -1}));
        mesh->setTriangles({0, 1, 2, 0, 2, 3});
        // Each vertex hangs on one bone with full weight. `bottom` sets no index and relies on the
        // default being bone 0.
        BoneWeight bottom, top;
        bottom.weight0 = 1;
        top.boneIndex0 = 1;
        top.weight0 = 1;
        mesh->setBoneWeights({bottom, top, top, bottom});
        // Bone 1 rests at (0, 1, 0), and its bind pose takes that away again. At rest the two
        // cancel and the vertices stay where the mesh puts them.
        mesh->setBindposes({Matrix4x4::identity(), Matrix4x4::TRS({0, -1, 0}, Quaternion::identity(), Vector3::one())});
        // Moves the left edge to -1.5 and the right edge to 1.5 when applied in full.
        mesh->AddBlendShapeFrame("wide", 100, {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
        auto* h = GameObject::Create("H");
        h->transform()->SetParent(root_->transform(), false);
        skin_ = h->AddComponent<SkinnedMeshRenderer>();
        skin_->setSharedMesh(mesh);
        skin_->setBones({Ref<Transform>(b0->transform()), Ref<Transform>(b1->transform())});
        skin_->setRootBone(b0->transform());
        skin_->setSharedMaterial(ColorMaterial(Color(1, 1, 0)));
        cam_ = CameraInto(Target(), Color::black());
    }
    // Plain pointers into the scene that SetUp built. Tests move the role, turn its upper bone and
    // change the skin through them.
    GameObject* root_ = nullptr;
    Transform* bone1_ = nullptr;
    SkinnedMeshRenderer* skin_ = nullptr;
    Camera* cam_ = nullptr;
};

// True when the points lie less than 0.0001 apart, which leaves room for rounding in the
// rotations.
bool Close(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }

TEST_F(SkinnedTest, ATurnedBoneCarriesItsVertices) {
    Player::Frame();
    // At rest the upper left vertex (-0.5, 2, 0) ends at (-0.5, 1, 3), the role's position added.
    EXPECT_TRUE(Close(skin_->deformedVertices()[1], {-0.5f, 1, 3}));
    const Color32 yellow{255, 255, 0, 255}, bg{0, 0, 0, 255};
    EXPECT_TRUE(Near(At(cam_, {0, 0.8f, 3}), yellow));
    bone1_->setLocalRotation(Quaternion::Euler(0, 0, 90));
    Player::Frame();
    // Top edge (+-0.5, 1) from the bone turns a quarter: (0.5, 1) -> (-1, 0.5).
    EXPECT_TRUE(Close(skin_->deformedVertices()[2], {-1, 0.5f, 3}));
    EXPECT_TRUE(Close(skin_->deformedVertices()[1], {-1, -0.5f, 3}));
    EXPECT_TRUE(Close(skin_->deformedVertices()[0], {-0.5f, -1, 3})) << "bottom edge stays";
    // The slanted edge now runs from (-1, 0.5) to (0.5, -1), where x + y = -0.5. The point (0,
    // 0.8) lies beyond it, while (-0.8, 0.1) sums to -0.7 and lies inside.
    EXPECT_TRUE(Near(At(cam_, {0, 0.8f, 3}), bg));
    EXPECT_TRUE(Near(At(cam_, {-0.8f, 0.1f, 3}), yellow));
}

TEST_F(SkinnedTest, BlendShapesApplyByWeightBeforeSkinning) {
    // The vertex starts at x = 0.5 and has a delta of 1, so the result is 0.5 + weight /
    // frameWeight. 25 of 50 gives 1.0, and 200 of 100 gives 2.5, since weights past the frame's
    // own go on growing.
    struct Case {
        float frameWeight;  // the weight at which the frame's deltas apply in full
        float weight;
        float expectedX;  // of vertex 3, the lower right
    } cases[] = {
        {100, 0, 0.5f}, {100, 50, 1.0f}, {100, 100, 1.5f}, {100, 200, 2.5f},
        {50, 25, 1.0f}, {50, 50, 1.5f},  {50, 100, 2.5f},
        {0, 50, 1.0f},  // a frame at 0 counts as one at 100
    };
    for (auto& c : cases) {
        const auto mesh = skin_->sharedMesh();
        // Cleared first, so that the new frame is shape 0, the index the weight is set on.
        mesh->ClearBlendShapes();
        ASSERT_TRUE(mesh->AddBlendShapeFrame("wide", c.frameWeight, {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
        skin_->SetBlendShapeWeight(0, c.weight);
        Player::Frame();
        EXPECT_NEAR(skin_->deformedVertices()[3].x, c.expectedX, 1e-4f) << c.frameWeight << " " << c.weight;
    }
    skin_->sharedMesh()->ClearBlendShapes();
    // The last case left a frame at weight 0, so the usual one is put back before drawing.
    skin_->sharedMesh()->AddBlendShapeFrame("wide", 100, {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    skin_->SetBlendShapeWeight(0, 100);
    Player::Frame();
    // x = 1.3 is outside the strip at rest, which ends at 0.5, and inside the widened one, which
    // ends at 1.5.
    EXPECT_TRUE(Near(At(cam_, {1.3f, -0.5f, 3}), {255, 255, 0, 255})) << "drawn widened";
}

TEST_F(SkinnedTest, SkinningUsesThePoseAfterTheAnimationHook) {
    // The bone turns in the middle of the frame. Had skinning run before this hook, the check
    // below would still see the rest pose.
    Player::AddHook(PlayerHook::Animation, [this] { bone1_->setLocalRotation(Quaternion::Euler(0, 0, 90)); });
    Player::Frame();
    EXPECT_TRUE(Close(skin_->deformedVertices()[2], {-1, 0.5f, 3}));
    Mesh baked;
    skin_->BakeMesh(baked);
    // The renderer's object sits at the role's position (0, -1, 3). Taking that from the world
    // point (-1, 0.5, 3) gives (-1, 1.5, 0).
    EXPECT_TRUE(Close(baked.vertices()[2], {-1, 1.5f, 0})) << "baked in the renderer's own space";
}

TEST_F(SkinnedTest, AStillRoleIsDeformedAgainOnlyWhenSomethingItReadsChanged) {
    // The cases add up, so their order matters. Weight 37 puts vertex 3 at 0.5 + 0.37 = 0.87.
    // Moving the role by 0.25 puts vertex 0 at -0.5 - 0.37 + 0.25 = -0.62, and the edit to -0.75
    // then gives -0.87.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool deformed;
        int vertex;        // a vertex to check after the frame...
        Vector3 expected;  // ...at this world position
    } cases[] = {
        {"nothing", [] {}, false, 2, {0.5f, 1, 3}},
        {"one bone turns", [this] { bone1_->setLocalRotation(Quaternion::Euler(0, 0, 90)); }, true, 2, {-1, 0.5f, 3}},
        {"the bone back", [this] { bone1_->setLocalRotation(Quaternion::identity()); }, true, 2, {0.5f, 1, 3}},
        {"one weight, 37", [this] { skin_->SetBlendShapeWeight(0, 37); }, true, 3, {0.87f, -1, 3}},
        {"the same weight again", [this] { skin_->SetBlendShapeWeight(0, 37); }, false, 3, {0.87f, -1, 3}},
        {"the role moves", [this] { root_->transform()->setPosition({0.25f, -1, 3}); }, true, 0, {-0.62f, -1, 3}},
        {"the mesh is edited", [this] {
             auto v = skin_->sharedMesh()->vertices();
             v[0].x = -0.75f;
             skin_->sharedMesh()->setVertices(v);
         }, true, 0, {-0.87f, -1, 3}},
    };
    // Lets the work caused by SetUp finish first, as otherwise the "nothing" case would find a
    // mesh never deformed before.
    Player::RunFrames(2);
    for (const auto& c : cases) {
        // skinnedFrame holds the number of the frame that last deformed the mesh. It must match
        // the current frame after a change and keep its old value after none.
        const int before = skin_->skinnedFrame();
        c.change();
        Player::Frame();
        EXPECT_EQ(skin_->skinnedFrame() == Time::frameCount(), c.deformed) << c.what;
        EXPECT_EQ(skin_->skinnedFrame() == before, !c.deformed) << c.what;
        EXPECT_TRUE(Close(skin_->deformedVertices()[static_cast<std::size_t>(c.vertex)], c.expected))
            << c.what << ": " << skin_->deformedVertices()[static_cast<std::size_t>(c.vertex)].x;
    }
}

TEST_F(SkinnedTest, TheDrawFollowsAChangeAfterIdleFrames) {
    const Color32 yellow{255, 255, 0, 255}, bg{0, 0, 0, 255};
    // The later frames change nothing, so they draw from an earlier deformation.
    Player::RunFrames(3);
    EXPECT_TRUE(Near(At(cam_, {0, 0.8f, 3}), yellow)) << "idle frames still draw the last deformation";
    bone1_->setLocalRotation(Quaternion::Euler(0, 0, 90));
    // The pixels are checked here instead of deformedVertices, because those could be right while
    // the drawn copy was still the old one.
    Player::Frame();
    EXPECT_TRUE(Near(At(cam_, {0, 0.8f, 3}), bg)) << "the turned pose reached the GPU";
    EXPECT_TRUE(Near(At(cam_, {-0.8f, 0.1f, 3}), yellow));
}

TEST_F(SkinnedTest, NoDeformationWithoutACameraThatDrawsIt) {
    constexpr int kRoleLayer = 9;
    // A layer of its own lets one case cull the role by its mask bit.
    skin_->gameObject()->setLayer(kRoleLayer);
    struct Case {
        const char* what;
        std::function<void(bool)> hide;  // true: the camera does not draw the role
    } cases[] = {
        {"camera disabled", [this](bool off) { cam_->setEnabled(!off); }},
        {"camera object inactive", [this](bool off) { cam_->gameObject()->SetActive(!off); }},
        {"role's layer culled", [this](bool off) { cam_->setCullingMask(off ? ~(1u << kRoleLayer) : 0xFFFFFFFFu); }},
    };
    float angle = 0;
    for (const auto& c : cases) {
        // Draws once while visible, so no earlier change is pending when the role is hidden.
        Player::Frame();
        c.hide(true);
        const int before = skin_->skinnedFrame();
        // The angle grows to 30, 60 and 90 over the cases, so the bone really changes in each one.
        // Without a change the mesh would stay as it was anyway, and the check would prove
        // nothing.
        bone1_->setLocalRotation(Quaternion::Euler(0, 0, angle += 30));
        Player::RunFrames(2);
        EXPECT_EQ(skin_->skinnedFrame(), before) << c.what;
        c.hide(false);
        // The bone was turned while hidden and not since. The change must still be picked up once
        // a camera draws the role again.
        Player::Frame();
        EXPECT_EQ(skin_->skinnedFrame(), Time::frameCount()) << c.what << ": drawn again, deformed again";
    }
}

// Graphics started with the device left to its first use, on a non-square screen.
class DeferredDeviceTest : public GfxFixture {
protected:
    void Configure(PlayerSettings& s) override {
        // Width and height differ, so a mix-up between them shows in the size checks and in the
        // corner pixel.
        s.screenWidth = 48;
        s.screenHeight = 32;
    }
    // Skips the fixture's own SetUp on purpose, because that would initialize graphics. The test
    // does it with a deferred start, and the inherited TearDown still resets graphics.
    void SetUp() override { PlayerFixture::SetUp(); }
};

TEST_F(DeferredDeviceTest, FramesWithNothingToDrawLeaveItUnstartedAndTheFirstDrawStartsIt) {
    // A started device outlasts the test that started it, so an unstarted one can be observed only
    // before any other test in the process has used it.
    if (detail::Device::started()) GTEST_SKIP() << "an earlier test in this process started the device";
    ASSERT_TRUE(Graphics::Initialize(DeviceStart::OnFirstUse));
    // The GUI is installed with a real renderer, to show that merely having one does not start the
    // device.
    GUI::Install();
    GUI::SetRenderer(std::make_shared<GLGUIRenderer>());
    Player::RunFrames(3);
    EXPECT_FALSE(detail::Device::started()) << "no camera, no GUI calls: no device";
    QuadObject("Quad", {0, 0, 2}, ColorMaterial(Color(1, 0, 1)), 0.5f);
    // A null target means the screen, so this camera's first frame needs the device.
    CameraInto(nullptr, Color(0, 0, 1, 1));
    Player::Frame();
    EXPECT_TRUE(detail::Device::started());
    EXPECT_EQ(detail::Device::screenWidth(), 48);
    EXPECT_EQ(detail::Device::screenHeight(), 32);
    // The middle of a 48 by 32 screen, while (47, 31) below is its last pixel at the top right.
    EXPECT_TRUE(Near(Pixel(nullptr, 24, 16), {255, 0, 255, 255})) << "the first frame drew the quad";
    EXPECT_TRUE(Near(Pixel(nullptr, 47, 31), {0, 0, 255, 255})) << "over the cleared screen";
}

TEST_F(RenderTest, ScreenCameraTargetSwitchAndOnDemandRender) {
    QuadObject("Quad", {0, 0, 2}, ColorMaterial(Color(1, 0, 1)));
    auto* cam = CameraInto(nullptr, Color(0, 0, 1, 1));
    Player::Frame();
    EXPECT_TRUE(Near(Pixel(nullptr, 32, 32), {255, 0, 255, 255})) << "the screen";
    EXPECT_TRUE(Near(Pixel(nullptr, 1, 1), {0, 0, 255, 255}));
    // A render texture set for one on-demand render, then the screen again.
    auto shot = Target(32);
    cam->setTargetTexture(shot);
    // Green tells this render from the blue one on the screen. If it leaked there, the last check
    // would find green.
    cam->setBackgroundColor(Color(0, 1, 0, 1));
    cam->Render();
    // Null hands the camera back to the screen.
    cam->setTargetTexture(nullptr);
    EXPECT_TRUE(Near(Pixel(shot.get(), 16, 16), {255, 0, 255, 255}));
    EXPECT_TRUE(Near(Pixel(shot.get(), 0, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(Pixel(nullptr, 1, 1), {0, 0, 255, 255})) << "the screen untouched";
}

TEST_F(RenderTest, ViewportRectAndScreenPoints) {
    auto* cam = CameraInto(Target(), Color(1, 1, 1, 1));
    // The right half of the target: x from 32 to 64 at full height. The clear keeps to it too, so
    // the left half stays at zero.
    cam->setRect({0.5f, 0, 0.5f, 1});
    cam->Render();
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 10, 10), {0, 0, 0, 0})) << "outside the viewport";
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 50, 10), {255, 255, 255, 255}));
    EXPECT_EQ(cam->pixelWidth(), 32);
    Vector3 s = cam->WorldToScreenPoint({0, 0, 5});
    // The centre of the viewport, not of the target: 32 + 32 / 2 = 48. The z value is the distance
    // in front of the camera.
    EXPECT_NEAR(s.x, 48, 1e-3);
    EXPECT_NEAR(s.y, 32, 1e-3);
    EXPECT_NEAR(s.z, 5, 1e-4);
    Ray r = cam->ScreenPointToRay({48, 32, 0});
    EXPECT_TRUE(Close(r.direction, {0, 0, 1}));
    // The way back works because the screen point carries its depth in z. Without it, x and y
    // would give just a ray.
    Vector3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint({0.7f, -0.4f, 4}));
    EXPECT_TRUE(Close(back, {0.7f, -0.4f, 4}));
}

TEST_F(RenderTest, GradientSkyAndOrthographicCamera) {
    auto* cam = CameraInto(Target(), Color::black());
    cam->setClearFlags(CameraClearFlags::Skybox);
    auto sky = std::make_shared<Material>(Shader::Find("Skybox/Gradient"));
    sky->SetColor("_TopColor", Color(0, 0, 1));
    sky->SetColor("_MiddleColor", Color(0, 1, 0));
    sky->SetColor("_BottomColor", Color(1, 0, 0));
    cam->gameObject()->AddComponent<Skybox>()->setMaterial(sky);
    cam->Render();
    Color32 top = Pixel(cam->targetTexture().get(), 32, 63), mid = Pixel(cam->targetTexture().get(), 32, 32),
            bottom = Pixel(cam->targetTexture().get(), 32, 0);
    // Loose lower bounds, since the sky is a gradient and the edge rows need not show the pure end
    // colours. The middle row looks almost straight ahead and must be nearly pure green.
    EXPECT_GT(top.b, 100);
    EXPECT_GT(mid.g, 240);
    EXPECT_GT(bottom.r, 100);

    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setOrthographic(true);
    // The view is 4 units high over 64 pixels, so 16 pixels per unit. The quad covers rows 16 to
    // 48 whatever its distance, with 47 inside and 50 outside.
    cam->setOrthographicSize(2);
    QuadObject("Quad", {0, 0, 5}, ColorMaterial(Color(1, 1, 1)));
    cam->Render();
    // Half-size 1 of an orthographic half-height 2: the middle half of the view.
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 47), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 50), {0, 0, 0, 255}));
}

// An image effect that copies the source to the destination through its material and counts its
// runs, so a test can tell a skipped effect from one without visible result.
class Tint final : public MonoBehaviour, public ImageEffect {
    ENGINE_COMPONENT(Tint)
public:
    Tint() = default;
    // A copy shares the material but starts its own count at zero.
    Tint(const Tint& o) : MonoBehaviour(o), material(o.material) {}
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        ++calls;
        Graphics::Blit(source, destination, material.get(), 0);
    }
    std::shared_ptr<Material> material;
    int calls = 0;
};

TEST_F(RenderTest, ImageEffectsRunInComponentOrderOnTheFinishedImage) {
    auto* cam = CameraInto(Target(), Color(1, 1, 1, 1));
    auto* tint = cam->gameObject()->AddComponent<Tint>();
    tint->material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    // The colour multiplies the image, so white becomes (255, 128, 128) with 0.5 in green and
    // blue.
    tint->material->setColor(Color(1, 0.5f, 0.5f, 1));
    cam->Render();
    EXPECT_EQ(tint->calls, 1);
    // The white image through the effect's tinted copy.
    Color32 px = Pixel(cam->targetTexture().get(), 5, 5);
    EXPECT_TRUE(Near(px, {255, 128, 128, 255}, 4)) << int(px.r) << "," << int(px.g) << "," << int(px.b);
    tint->setEnabled(false);
    // The same scene again: the count stays at 1 and the image comes out white, so it reaches the
    // target without the effect too.
    cam->Render();
    EXPECT_EQ(tint->calls, 1) << "a disabled effect is skipped";
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 5, 5), {255, 255, 255, 255}));
}

}  // namespace
}  // namespace stage_test
