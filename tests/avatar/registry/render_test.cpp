// Dressed roles rendered to PNGs (test-output/roles/*.png in the test's
// working folder of the build tree) so a person can see that the clothes
// sit on the body; the tests check the pixels where clothes must be. The
// second test creates a role from the sample package's female template,
// when the build has made it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/asset_path_utility.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "tests/avatar/registry/role_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothesManager;
using avatar::ClothType;

// Adds a graphics device and a picture to the role fixture. Render draws the scene once and keeps
// both the camera and the pixels; At then projects a bone through that same camera to find its
// pixel. Render must therefore come before At, and the role must not move between them, because
// the bone's position is read when At is called.
class RenderedRole : public RoleFixture {
protected:
    // The render target, the read-back texture and the index in At all share this size, so kWidth
    // is also the row stride of pixels_.
    static constexpr int kWidth = 240, kHeight = 360;

    // A failed assertion here is fatal, so googletest skips the test body but still runs TearDown.
    void SetUp() override {
        RoleFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
    }
    void TearDown() override {
        // Scene objects and the bundles' textures and meshes go while the
        // device still exists.
        for (engine::GameObject* obj : engine::GameObject::AllSceneObjects()) {
            // Destroying a root takes its children along, so only parentless objects are picked.
            // alive() is asked first because an object may have gone with one destroyed earlier in
            // the loop.
            if (obj->alive() && !obj->transform()->parent()) engine::DestroyImmediate(obj);
        }
        stage::BundleManager::Instance().UnloadAllBundle();
        // Unloads whatever the manager did not account for; true also drops the assets loaded from
        // the bundle, not just the bundle itself.
        for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
        ResetAll();
        engine::Graphics::Reset();
        RoleFixture::TearDown();
    }

    // Renders from a camera at `eye` looking along +Z and writes `file`.
    void Render(engine::Vector3 eye, const std::string& file) {
        // The light and the camera stay in the scene until TearDown, so a second Render in one
        // test would be lit by two lights.
        engine::GameObject* sun = engine::GameObject::Create("Light");
        sun->transform()->setEulerAngles({30, 20, 0});
        sun->AddComponent<engine::Light>();
        auto target = std::make_shared<engine::RenderTexture>(kWidth, kHeight, 24);
        engine::GameObject* camObject = engine::GameObject::Create("Camera");
        camObject->transform()->setPosition(eye);
        camera_ = camObject->AddComponent<engine::Camera>();
        camera_->setFieldOfView(45);
        camera_->setClearFlags(engine::CameraClearFlags::SolidColor);
        camera_->setBackgroundColor({0.15f, 0.15f, 0.2f, 1});
        camera_->setTargetTexture(target);
        camera_->Render();
        engine::Texture2D image(kWidth, kHeight, engine::TextureFormat::RGBA32, false);
        // ReadPixels copies from the active render texture, so the target has to be made active
        // first. It is cleared again afterwards because only a raw pointer is handed over, while
        // target itself is a local.
        engine::RenderTexture::setActive(target.get());
        ASSERT_TRUE(image.ReadPixels({0, 0, float(kWidth), float(kHeight)}, 0, 0, false));
        engine::RenderTexture::setActive(nullptr);
        pixels_ = image.GetPixels32();
        const std::filesystem::path out = std::filesystem::current_path() / "test-output" / "roles";
        std::filesystem::create_directories(out);
        const auto png = image.EncodeToPNG();
        std::ofstream(out / file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // Gives the picture's colour where the bone projects. Pixels lie row by row: x = 120, y = 180
    // gives index 180 * 240 + 120 = 43320. A bone outside the view is clamped to the nearest edge
    // pixel, so the index stays in range. y is used unflipped, which relies on screen points and
    // pixel rows counting from the same edge.
    engine::Color32 At(const std::string& id, const std::string& bone) const {
        const engine::Vector3 p = camera_->WorldToScreenPoint(Bone(id, bone)->position());
        const int x = std::clamp(static_cast<int>(p.x), 0, kWidth - 1);
        const int y = std::clamp(static_cast<int>(p.y), 0, kHeight - 1);
        return pixels_[static_cast<std::size_t>(y) * kWidth + x];
    }

    // Not owned: the camera belongs to its game object, which TearDown destroys.
    engine::Camera* camera_ = nullptr;
    std::vector<engine::Color32> pixels_;
};

// Takes the material's plain colour, with inactive children included in the search. It can match a
// rendered pixel only where shading leaves that colour nearly unchanged.
engine::Color32 ClothColour(engine::GameObject* cloth) {
    return engine::Color32::FromColor(cloth->GetComponentInChildren<engine::Renderer>(true)->sharedMaterial()->color());
}

// World-space box of a skinned mesh as it is deformed now.
std::pair<engine::Vector3, engine::Vector3> SkinnedBounds(engine::SkinnedMeshRenderer* skin) {
    // Brings the deformed vertices up to date with the bones' present pose before they are
    // measured.
    skin->UpdateSkinning();
    // Starts inside out, so the first vertex replaces both corners; vertices at y = 0.2 and y =
    // 1.1 end as low.y = 0.2 and high.y = 1.1.
    engine::Vector3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (const auto& v : skin->deformedVertices()) {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    return {low, high};
}

// Allows a difference of 4 in each colour channel, so 100 matches 104 but not 105. Alpha is
// ignored.
bool Near(engine::Color32 a, engine::Color32 b) {
    return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4;
}

TEST_F(RenderedRole, ClothesSitOnTheBodyInTheRenderedImage) {
    CreateAndWait("1", {{ClothType::Hair, "Female_toufa_0_01"},
                        {ClothType::UpCloth, "Female_shangshen_B_01"},
                        {ClothType::DownCloth, "Female_xiashen_C_01"},
                        {ClothType::Shoes, "Female_xie_0_gaogenxie"},
                        {ClothType::OrnEye, "Female_yanbu_0_01"},
                        {ClothType::LeftShouXin, "Female_shouxin_0_ball"},
                        {ClothType::RightShouXin, "Female_shouxin_0_ball"}});
    // Turned and moved, so a cloth left on its own skeleton would stay behind.
    Role("1")->transform()->setPosition({0.3f, 0, 0});
    avatar::RoleManager::ResetRoleRotation("1", "");
    Frames(2);
    // The camera shares the role's x of 0.3, which centres it. At distance 2.8 a 45 degree view
    // spans 2 * 2.8 * tan(22.5°), about 2.3 units of height, so from y = 1.0 it sees roughly -0.16
    // to 2.16.
    Render({0.3f, 1.0f, -2.8f}, "dressed_role.png");

    struct Case {
        const char* what;
        const char* bone;
        ClothType slot;
    } cases[] = {
        {"the top over the chest", "Bip001 Spine", ClothType::UpCloth},
        {"the trousers over the hips", "Bip001 Pelvis", ClothType::DownCloth},
        {"the shoes on the feet", "Bip001 L Foot", ClothType::Shoes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bone lies inside the body, so its pixel shows whatever is frontmost there. Skin
        // poking through, or a cloth left elsewhere, gives another colour and fails the check.
        const engine::Color32 seen = At("1", c.bone);
        const engine::Color32 want = ClothColour(Worn("1", c.slot));
        EXPECT_TRUE(Near(seen, want)) << int(seen.r) << "," << int(seen.g) << "," << int(seen.b) << " vs " << int(want.r)
                                      << "," << int(want.g) << "," << int(want.b);
    }
}

// The sample package the build makes (tools/sample-content).
const std::filesystem::path kSamplePackage = STAGE_SAMPLE_PACKAGE;

TEST_F(RenderedRole, SampleFemaleTemplateDressedBySixSlots) {
    if (!std::filesystem::exists(kSamplePackage / "BundleAssets/model/femalerole.prefab.data")) {
        GTEST_SKIP() << "the sample package has no female template yet";
    }
    // The asset types and both content roots are set before CreateRole, the first call that needs
    // the sample's assets.
    engine::RegisterGraphicsAssetTypes();
    engine::RegisterAnimationAssetTypes();
    stage::BundleConfig::setLocalPathRoot((kSamplePackage / "BundleAssets").string() + "/");
    engine::Resources::setRoot((kSamplePackage / "Resources").string());
    // Both hands name the same ball, so the six slots hold five different names and the pair is
    // later looked up under this one key.
    constexpr const char* kBall = "Female_shouchi_0_qiu";
    const std::map<ClothType, std::string> slots = {
        {ClothType::Hair, "Female_toufa_02_chang"},      {ClothType::UpCloth, "Female_shangyi_B_02"},
        {ClothType::DownCloth, "Female_xiashen_P_01"},   {ClothType::OrnEye, "Female_yanbu_0_yanjing"},
        {ClothType::LeftShouXin, kBall},                 {ClothType::RightShouXin, kBall},
    };
    host_->probeRole = "sample";
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    // Kept in a named variable because the span passed to CreateRole does not own its bytes; they
    // live until the test ends, past the wait below.
    const auto bytes = Bytes(Record("sample", slots));
    avatar::RoleManager::CreateRole("sample", "Model", "FemaleRole", std::span<const std::uint8_t>(bytes), key);
    ASSERT_TRUE(RunUntil([&] { return !host_->Of("CreateRole").empty(); }, 120));
    // The wait ends at the first callback. These extra frames give a wrongly repeated one time to
    // arrive, which the size check would then catch.
    Frames(3);
    const auto heard = host_->Of("CreateRole");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].payload[1], "True");
    EXPECT_TRUE(heard[0].roleActive);
    EXPECT_EQ(heard[0].worn, 5u);

    engine::Transform* bip = Bone("sample", "Bip001");
    ASSERT_NE(bip, nullptr);
    for (auto& [slot, cloth] : ClothesManager::RoleClothDic.at("sample")) {
        ASSERT_TRUE(cloth);
        // A cloth bound to the body must not keep a skeleton of its own, and each bone its skins
        // use must lie under the role's Bip001. A null bone fails too.
        EXPECT_EQ(cloth->transform()->Find("Bip001"), nullptr) << cloth->name();
        for (auto* skin : cloth->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
            for (auto& b : skin->bones()) EXPECT_TRUE(b && b->IsChildOf(bip)) << cloth->name();
        }
    }
    EXPECT_EQ(Worn("sample", ClothType::OrnEye)->transform()->parent(), Bone("sample", "biliang"));
    // first is the left hand's prop and second the right hand's. at() throws if the role or the
    // ball is missing, which fails the test.
    auto& pair = ClothesManager::TwoHandsShouxinPropDic.at("sample").at(kBall);
    EXPECT_EQ(pair.first->transform()->parent(), Bone("sample", "Bip001 L shouxin"));
    EXPECT_EQ(pair.second->transform()->parent(), Bone("sample", "Bip001 R shouxin"));
    EXPECT_NE(avatar::RoleManager::FindMaterial("sample", "Blit"), nullptr);

    // Bound to the body, every skinned cloth takes the shape its own
    // skeleton copy would give it in the body's current pose.
    std::map<std::string, engine::Transform*> posed;
    // Walks the role's skeleton with an explicit stack and indexes it by name. If two bones shared
    // a name, the one visited last would win.
    std::vector<engine::Transform*> stack{bip};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        posed[t->gameObject()->name()] = t;
        for (engine::Transform* c : t->children()) stack.push_back(c);
    }
    // Gives a fresh cloth copy the role's pose by copying local transforms between bones of the
    // same name. Bones the role lacks keep their own values. Local values make the visiting order
    // irrelevant, and the root's position and rotation then bring the copy to the role's place in
    // the world.
    const auto poseLike = [&](engine::GameObject* copy) {
        std::vector<engine::Transform*> todo{copy->transform()->Find("Bip001")};
        while (!todo.empty()) {
            engine::Transform* t = todo.back();
            todo.pop_back();
            // Find returns null when the copy has no Bip001 directly below it, and that null is on
            // the stack from the start.
            if (!t) continue;
            if (auto it = posed.find(t->gameObject()->name()); it != posed.end()) {
                t->setLocalPosition(it->second->localPosition());
                t->setLocalRotation(it->second->localRotation());
                t->setLocalScale(it->second->localScale());
            }
            for (engine::Transform* c : t->children()) todo.push_back(c);
        }
        copy->transform()->setPosition(Role("sample")->transform()->position());
        copy->transform()->setRotation(Role("sample")->transform()->rotation());
    };
    for (auto& [slot, cloth] : ClothesManager::RoleClothDic.at("sample")) {
        auto* skin = cloth->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
        // Cloths without a skinned mesh hang from a bone as a whole, so there is no deformed shape
        // to compare.
        if (!skin) continue;
        SCOPED_TRACE(cloth->name());
        auto* templ = dynamic_cast<engine::GameObject*>(stage::BundleManager::Instance().LoadObject(
            *stage::AssetPathUtiity::GetAssetPath_Cloth(slot, ClothesManager::ClothOwnName(cloth->name())) + ".prefab"));
        ASSERT_NE(templ, nullptr);
        // Posing works on an instance, which leaves the loaded template untouched.
        engine::GameObject* unbound = engine::Instantiate(templ);
        poseLike(unbound);
        const auto [boundLow, boundHigh] = SkinnedBounds(skin);
        const auto [ownLow, ownHigh] = SkinnedBounds(unbound->GetComponentInChildren<engine::SkinnedMeshRenderer>(true));
        // Opposite corners of the two boxes must agree within 0.01 units. This compares overall
        // extents, not single vertices.
        EXPECT_LT((boundLow - ownLow).magnitude(), 0.01f);
        EXPECT_LT((boundHigh - ownHigh).magnitude(), 0.01f);
        // Removed at once, so the unbound copy does not show up in the picture rendered below.
        engine::DestroyImmediate(unbound);
    }

    avatar::RoleManager::ResetRoleRotation("sample", "");
    Frames(2);
#if defined(__SANITIZE_ADDRESS__)
    // Drawing the sample's textured, lit materials leaves allocations of the
    // software GL driver that the leak checker reports at exit; the picture
    // is made by builds without the address sanitizer.
#else
    Render({0, 1.0f, -2.6f}, "sample_female_dressed.png");
#endif
}

}  // namespace
}  // namespace stage_test
