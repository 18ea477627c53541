// The sample 2D role from the built package: created from
// Samples/spine_role.bytes, dressed by its record, reset, undressed and
// animated, with pictures of it undressed, dressed and mid-crossfade in
// <build>/sample-content/ (not committed).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "avatar/roles2d/spine_managers.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/player.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "records/protobuf_helper.h"
#include "records/role_info.pb.h"
#include "tests/support/player_fixture.h"

namespace {

using namespace avatar;
using engine::GameObject;

// Creates one 2D role from a packaged record and drives it through dressing, a part change,
// undressing and animation, checking slots, skin, pages and drawn pixels along the way. The
// managers keep their tables in static state, so the fixture clears them before and after each
// test. Answers arrive through the host sink in answers_ while loading goes on over several
// frames, so the test steps the player until a condition holds. Its stages build on one another
// and cannot be reordered: the role has five parts after dressing, still five after the hair
// change and four after undressing.
const std::string kPackage = STAGE_SAMPLE_PACKAGE;
const std::string kPictures = STAGE_PICTURE_DIR;

class SampleRole2DTest : public stage_test::PlayerFixture {
protected:
    // Sizes both the render target and the texture it is read back into, so a readback covers the
    // whole picture. 270 by 480 is 129600 pixels, which makes the 3000 used as a threshold below a
    // little over 2% of the frame.
    static constexpr int kW = 270, kH = 480;

    void SetUp() override {
        PlayerFixture::SetUp();
        // Has to come before the sink and the bundle settings are installed, since it clears those
        // same settings.
        Reset();
        ASSERT_TRUE(engine::Graphics::Initialize());
        engine::RegisterGraphicsAssetTypes();
        engine::skeleton2d::SkeletonFormat::RegisterAssetTypes();
        stage::ContentSettings::bundleOnline = [] { return false; };
        stage::BundleConfig::setLocalPathRoot(kPackage + "/BundleAssets/");
        // The lambda captures this, so Reset in TearDown must drop the sink before the fixture is
        // destroyed. A payload with fewer than two entries is recorded as the name and a bare
        // colon.
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            answers_.push_back(name + ":" + (payload.size() > 1 ? payload[1] : ""));
        });
        GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
        // As the stage's main camera frames a role: from in front (-z), looking along +z.
        target_ = std::make_shared<engine::RenderTexture>(kW, kH, 24);
        auto* cam = GameObject::Create("Camera")->AddComponent<engine::Camera>();
        cam->transform()->setPosition({0, 0.85f, -4.4f});
        cam->setFieldOfView(30);
        cam->setClearFlags(engine::CameraClearFlags::SolidColor);
        // Picture recognises the backdrop by these values as bytes: 0.2, 0.25 and 0.3 times 255
        // round to 51, 64 and 77. Change both places together.
        cam->setBackgroundColor({0.2f, 0.25f, 0.3f, 1});
        cam->setTargetTexture(target_);
    }
    void TearDown() override {
        Reset();
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }
    static void Reset() {
        ResetTables();
        stage::CallBackManager::Reset();
        stage::CallBackManager::SetHostSink(nullptr);
        stage::BundleManager::OnDestroy();
        stage::BundleConfig::Reset();
        stage::ContentSettings::Reset();
        // Comes last, once the tables and the bundle manager have been cleared, so that what they
        // held can count as unused.
        engine::AssetBundle::UnloadUnusedAssets();
    }
    // Tests the condition before each frame, so one that already holds costs no frames, and once
    // more after the last frame, so a change in frame 60 still counts. The condition is evaluated
    // again for the return value and must have no side effects. False means the frames ran out.
    static bool RunUntil(const std::function<bool()>& done, int frames = 60) {
        for (int i = 0; i < frames && !done(); ++i) engine::Player::Frame();
        return done();
    }
    static std::vector<SpineClothType> SlotOrder() {
        std::vector<SpineClothType> out;
        for (const auto& [slot, skin] : SpineClothManager::SpineRoleClothDic["1"]) out.push_back(slot);
        return out;
    }
    // The size is compared first because all_of is true for an empty table. An entry that is null
    // or has an unnamed skin counts as still loading.
    static bool PartsLoaded(std::size_t n) {
        const auto& table = SpineClothManager::SpineRoleClothDic["1"];
        return table.size() == n && std::all_of(table.begin(), table.end(), [](const auto& e) { return e.second && !e.second->name().empty(); });
    }
    static SkeletonComponent* Role() { return SpineRoleManager::spineRoleDic["1"].get(); }
    // Gives an empty string alike for a missing slot, a slot with no attachment and an attachment
    // with no page, so a comparison with "" means the slot shows nothing. The role must already
    // exist.
    static std::string PageOf(const char* slot) {
        const auto* s = Role()->skeleton()->FindSlot(slot);
        return s && s->attachment && s->attachment->page ? s->attachment->page->name() : "";
    }
    // Renders and writes a picture; the count of pixels that are not backdrop.
    int Picture(const std::string& name) {
        engine::Graphics::RenderFrame();
        engine::Texture2D picture(kW, kH, engine::TextureFormat::RGBA32, false);
        engine::RenderTexture* previous = engine::RenderTexture::active();
        // ReadPixels takes its pixels from the active target, so the role's target is made active
        // for the read and the previous one is put back afterwards.
        engine::RenderTexture::setActive(target_.get());
        EXPECT_TRUE(picture.ReadPixels({0, 0, float(kW), float(kH)}, 0, 0));
        engine::RenderTexture::setActive(previous);
        engine::Directory::CreateDirectory(kPictures);
        EXPECT_TRUE(engine::File::WriteAllBytes(kPictures + "/" + name, picture.EncodeToPNG()));
        int drawn = 0;
        // Adds up the differences of the three channels from the backdrop and counts the pixel if
        // the sum is above 12. A pixel of (55, 68, 81) sums to exactly 12 and is left out; (55,
        // 68, 82) gives 13 and is counted.
        for (const auto& p : picture.GetPixels32()) drawn += std::abs(p.r - 51) + std::abs(p.g - 64) + std::abs(p.b - 77) > 12;
        return drawn;
    }

    std::shared_ptr<engine::RenderTexture> target_;
    std::vector<std::string> answers_;
};

TEST_F(SampleRole2DTest, RoleOneFromTheSampleRecordDressesResetsUndressesAndPlaysTheIdleList) {
    auto bytes = engine::File::ReadAllBytes(kPackage + "/Samples/spine_role.bytes");
    ASSERT_TRUE(bytes);
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    SpineRoleManager::Instance()->CreateRole("1", "Spine", "Role/spine_role_4", *bytes, key);
    ASSERT_TRUE(RunUntil([&] { return !answers_.empty(); }));
    EXPECT_EQ(answers_, std::vector<std::string>{"CreateRole:True"}) << "answered before the parts load";
    ASSERT_TRUE(Role());
    // Taken as soon as the answer is in and before more frames are run, while the parts are still
    // loading.
    const int undressed = Picture("spine_role_undressed.png");
    EXPECT_GT(undressed, 3000) << "a 1.6 m role fills a good part of the frame";

    ASSERT_TRUE(RunUntil([] { return PartsLoaded(5); }));
    EXPECT_EQ(SlotOrder(), (std::vector<SpineClothType>{SpineClothType::HairJson, SpineClothType::JacketJson,
                                                        SpineClothType::SkirtJson, SpineClothType::HatJson,
                                                        SpineClothType::BackOrnamentJson}));
    // The combined skin: Base_skin, then each part's skin.
    const auto& combined = SpineClothManager::characterSkin;
    ASSERT_TRUE(combined);
    // Compares the pointers: the skeleton must wear the combined skin itself, not an equal copy.
    EXPECT_EQ(Role()->skeleton()->skin(), combined);
    EXPECT_TRUE(combined->GetAttachment("head", "head"));
    EXPECT_EQ(PageOf("head"), "spine_role_4_page");
    for (const char* slot : {"hair", "jacket", "skirt", "hat", "back_ornament"}) EXPECT_NE(PageOf(slot), "") << slot;
    EXPECT_EQ(PageOf("hair"), "hair_01_page");
    EXPECT_EQ(PageOf("dress"), "") << "not in the record";
    const int dressed = Picture("spine_role_dressed.png");
    EXPECT_GT(dressed, undressed) << "the wings and the hat reach past the body";
    EXPECT_GE(Role()->mesh()->subMeshCount(), 6) << "pages alternate down the slot order";

    // Reset with another hair; the other parts stay.
    Tutorial::RoleInfoPB reset;
    reset.set_roleid("1");
    reset.set_hairjson(R"({"Path":"hair_02","Name":"hair_02"})");
    const std::string resetKey = stage::CallBackManager::instance().addMethod("ResetRole", 1);
    SpineRoleManager::Instance()->ResetRole("1", records::ProtobufHelper::Serialize1(reset), resetKey);
    // Waits on the page and not on the answer, because the slot goes on showing hair_01_page until
    // the new part has loaded.
    ASSERT_TRUE(RunUntil([] { return PageOf("hair") == "hair_02_page"; }));
    EXPECT_EQ(SlotOrder().size(), 5u);

    const std::string downKey = stage::CallBackManager::instance().addMethod("DownCloth", 1);
    SpineClothManager::Instance()->DownClothFunc("1", SpineClothType::JacketJson, downKey);
    // No frame is run in between, so taking a part off has to clear its slot within the call.
    EXPECT_EQ(PageOf("jacket"), "");
    EXPECT_EQ(SlotOrder().size(), 4u);

    // Mid-crossfade from the skill pose to the losing one.
    SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_04_skill", false, "");
    ASSERT_TRUE(RunUntil([] { return Role()->state()->GetCurrent(0) != nullptr; }));
    // Lets the skill play for a while, so that the fade starts from a pose in the middle of it.
    for (int i = 0; i < 12; ++i) engine::Player::Frame();
    SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_05_lose", false, "");
    ASSERT_TRUE(RunUntil([] {
        auto e = Role()->state()->GetCurrent(0);
        return e && e->animation->name == "a_05_lose";
    }));
    engine::Player::Frame();
    auto current = Role()->state()->GetCurrent(0);
    // mixingFrom is set only while the earlier entry is still being faded out, so the wait above
    // must not run past the end of the mix.
    ASSERT_TRUE(current->mixingFrom) << "still fading from the skill";
    EXPECT_GT(Picture("spine_role_crossfade.png"), 3000);

    // Earlier answers are still in the list. Without this the wait below would end at once and the
    // comparison would see CreateRole.
    answers_.clear();
    const std::string listKey = stage::CallBackManager::instance().addMethod("LoadList", 1);
    SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc("1", R"(["a_01_idle1","a_02_idle2","a_03_stop"])", listKey);
    ASSERT_TRUE(RunUntil([&] { return !answers_.empty(); }));
    EXPECT_EQ(answers_, std::vector<std::string>{"LoadList:True"});
    current = Role()->state()->GetCurrent(0);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->animation->name, "a_01_idle1");
    ASSERT_TRUE(current->next);
    EXPECT_EQ(current->next->animation->name, "a_02_idle2");
    // The idle list loops each entry, and moves on after one play-through.
    for (int i = 0; i < 70; ++i) engine::Player::Frame();
    // The 70 frames have to outlast the first entry and end while the second is still playing, so
    // the check depends on the clip lengths and the frame step.
    EXPECT_EQ(Role()->state()->GetCurrent(0)->animation->name, "a_02_idle2");
}

}  // namespace
