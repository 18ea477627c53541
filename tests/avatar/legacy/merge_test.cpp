/*
 * Checks three steps of putting a dressed role on screen: joining cloth meshes into one skinned
 * mesh on the role's skeleton, blurring skin where a mask camera sees it, and copying compressed
 * texture blocks into an atlas. The first two work on sample bundles that the fixture loads and
 * Spawn() instantiates. The atlas tests need no bundles; they fill textures with known bytes and
 * compare the shared atlas buffer with offsets worked out by hand.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "avatar/legacy/merge.h"
#include "avatar/legacy/skin_blur.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/material.h"
#include "engine/gfx/shader.h"
#include "engine/io/storage.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using avatar::merge;
using avatar::mergeTxMgr;
using namespace engine;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;

class MergeTest : public PlayerFixture {
protected:
    // Asked during SetUp, so a derived fixture can turn rendering on while the merge tests run
    // without a graphics device.
    virtual bool WithGraphics() const { return false; }
    void SetUp() override {
        PlayerFixture::SetUp();
        if (WithGraphics()) ASSERT_TRUE(Graphics::Initialize());
        // Registered before the bundles are opened, so that their graphics assets can be rebuilt
        // when loaded.
        RegisterGraphicsAssetTypes();
        // This order fixes the numbers passed to Spawn(): 0 is the role, 1 and 2 are the two
        // clothes.
        for (const std::string& path : {kPackage + "/BundleAssets/model/femalerole.prefab.data",
                                        kPackage + "/Legacy/female_shangyi_ba_01.assetbundle",
                                        kPackage + "/Legacy/female_shangyi_b_02.assetbundle"}) {
            std::string why;
            auto b = AssetBundle::LoadFromFile(path, &why);
            ASSERT_TRUE(b) << path << ": " << why;
            bundles_.push_back(std::move(b));
        }
    }
    void TearDown() override {
        for (auto& b : bundles_) b->Unload(true);
        bundles_.clear();
        AssetBundle::UnloadUnusedAssets();
        PlayerFixture::TearDown();
    }
    // The bundle's first template, instantiated.
    GameObject* Spawn(int i) {
        // Gives null for a bundle without templates, so tests assert on the result before using
        // it.
        auto templates = bundles_[static_cast<std::size_t>(i)]->LoadAllAssets<GameObject>();
        return templates.empty() ? nullptr : Instantiate(templates.front());
    }
    std::vector<std::unique_ptr<AssetBundle>> bundles_;
};

// The merged mesh keeps the clothes' vertices but must be driven by the role's bones, matched by
// name. The source objects are destroyed by the merge, so everything needed for comparison is
// taken beforehand.
TEST_F(MergeTest, TwoClothesBecomeOneSkinnedMeshOnTheRolesSkeleton) {
    GameObject* role = Spawn(0);
    GameObject* a = Spawn(1);
    GameObject* b = Spawn(2);
    ASSERT_TRUE(role && a && b);
    auto* smrA = a->GetComponentInChildren<SkinnedMeshRenderer>(true);
    auto* smrB = b->GetComponentInChildren<SkinnedMeshRenderer>(true);
    ASSERT_TRUE(smrA && smrB);
    // One bone of the first cloth has no namesake on the role.
    smrA->bones()[1]->gameObject()->setName("NoSuchBone");
    const int vertices = smrA->sharedMesh()->vertexCount() + smrB->sharedMesh()->vertexCount();
    const std::size_t boneCount = smrA->bones().size() + smrB->bones().size();
    // Expected bone order: those of the first cloth, then those of the second. Names found in both
    // clothes are listed twice, as in the merged mesh, where bones are not shared between the
    // parts.
    std::vector<std::string> boneNames;
    for (auto* smr : {smrA, smrB})
        for (const auto& bone : smr->bones()) boneNames.push_back(bone->gameObject()->name());
    Ref<GameObject> refA = a, refB = b;
    const auto firstTexture = smrA->sharedMaterial()->mainTexture();

    auto* holder = role->AddComponent<merge>();
    // Must be set before the next frame, because Start reads the list.
    holder->targetModels = {a->transform(), b->transform()};
    Player::Frame();  // Start merges

    auto* merged = role->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged->sharedMesh(), nullptr);
    EXPECT_EQ(merged->sharedMesh()->vertexCount(), vertices);
    EXPECT_EQ(merged->sharedMesh()->subMeshCount(), 1);
    ASSERT_EQ(merged->bones().size(), boneCount);
    // Bones and bind poses are paired by index, so both lists need the same length or the vertices
    // would be skinned with the wrong matrices.
    ASSERT_EQ(merged->sharedMesh()->bindposes().size(), boneCount);
    for (std::size_t i = 0; i < boneCount; ++i) {
        Transform* bone = merged->bones()[i].get();
        ASSERT_NE(bone, nullptr) << i;
        // A bone that is not found still fills its slot. Leaving it out would shift the later
        // bones against their bind poses and the vertices' bone indices.
        if (boneNames[i] == "NoSuchBone") {
            EXPECT_EQ(bone, role->transform()) << "the root keeps the slot";
        } else {
            EXPECT_EQ(bone->gameObject()->name(), boneNames[i]) << i;
            // The name alone would also fit the cloth's own bone; the root tells the two apart.
            EXPECT_EQ(bone->root(), role->transform()) << i;  // the role's own bone
        }
    }
    EXPECT_TRUE(LogContains(LogType::Error, "merge: no bone NoSuchBone"));
    EXPECT_TRUE(LogContains(LogType::Log, "merge: 2 textures"));
    ASSERT_NE(merged->sharedMaterial(), nullptr);
    // Two textures were gathered, yet the single material shows the one from the first cloth.
    EXPECT_EQ(merged->sharedMaterial()->mainTexture(), firstTexture);
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refB);

    // Bending a bone moves the merged vertices bound to it, and only those.
    merged->UpdateSkinning();
    // Taken as a copy, because the next UpdateSkinning computes the vertices again and a reference
    // would then compare the result with itself.
    const std::vector<Vector3> before = merged->deformedVertices();
    Transform* spine = role->transform()->Find("Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Spine1/Bip001 Spine2");
    ASSERT_NE(spine, nullptr);
    spine->setLocalRotation(Quaternion::Euler(0, 0, 30));
    merged->UpdateSkinning();
    const std::vector<Vector3>& after = merged->deformedVertices();
    ASSERT_EQ(after.size(), before.size());
    int moved = 0, still = 0;
    // A vertex counts as moved beyond 0.005 units, which keeps rounding noise out. Both groups
    // must be non-empty: if the whole mesh moved, or none of it, the weights would not be tied to
    // separate bones.
    for (std::size_t i = 0; i < after.size(); ++i) ((after[i] - before[i]).magnitude() > 0.005f ? moved : still)++;
    EXPECT_GT(moved, 0);
    EXPECT_GT(still, 0);  // below the spine, the body's lower part stays
}

TEST_F(MergeTest, AModelWithoutASkinnedMeshEndsTheMerge) {
    GameObject* role = Spawn(0);
    auto* plain = GameObject::Create("Plain");
    // Combine is called directly, without the component or a frame. It must stop before it gives
    // the role a renderer.
    merge::Combine(role->transform(), {plain->transform()});
    EXPECT_TRUE(LogContains(LogType::Error, "merge: Plain has no skinned mesh"));
    EXPECT_EQ(role->GetComponent<SkinnedMeshRenderer>(), nullptr);
}

// The sample role's face under the skin blur: a mask camera sees a white copy
// of the head only, the main camera blurs where it is. Written as PNGs with
// and without the step.
class SampleSkinBlur : public MergeTest {
protected:
    // The screen is twice this size in both directions, so a half-screen mask comes out as 240 by
    // 320, the same size as the main camera's target.
    static constexpr int kW = 240, kH = 320;
    void Configure(PlayerSettings& s) override {
        s.screenWidth = kW * 2;
        s.screenHeight = kH * 2;
    }
    bool WithGraphics() const override { return true; }
    // Root objects go first and take their children with them; the alive check skips those already
    // destroyed in this loop. The graphics device is reset only after scene objects and bundle
    // assets have been released. Clearing bundles_ leaves the base TearDown nothing to unload
    // twice.
    void TearDown() override {
        for (GameObject* obj : GameObject::AllSceneObjects())
            if (obj->alive() && !obj->transform()->parent()) DestroyImmediate(obj);
        for (auto& b : bundles_) b->Unload(true);
        bundles_.clear();
        AssetBundle::UnloadUnusedAssets();
        Graphics::Reset();
        MergeTest::TearDown();
    }
    static void Layer(GameObject* go, int layer) {
        // Applied down the whole hierarchy, because a camera's culling mask tests the layer of the
        // drawn object itself and not that of its parent.
        go->setLayer(layer);
        for (Transform* c : go->transform()->children()) Layer(c->gameObject(), layer);
    }
};

// Renders the same view with the blur off and on, then compares pixels inside the face area and at
// the corners.
TEST_F(SampleSkinBlur, TheSampleFaceIsSoftenedWhereItsMaskIs) {
    constexpr int kMaskLayer = 6;
    GameObject* role = Spawn(0);
    GameObject* mask = Spawn(0);
    ASSERT_TRUE(role && mask);
    // Both copies get the same half turn, so they face the camera and the mask stays exactly over
    // the visible face.
    for (GameObject* r : {role, mask}) r->transform()->setEulerAngles({0, 180, 0});
    // The mask copy: every part but the head hidden, the head drawn white.
    auto white = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    white->setColor(Color::white());
    Layer(mask, kMaskLayer);
    for (Transform* part : mask->transform()->children()) {
        if (auto* smr = part->gameObject()->GetComponent<SkinnedMeshRenderer>()) {
            if (part->gameObject()->name() == "H") {
                // One white entry per existing material slot, so no part of the mesh keeps its own
                // material.
                smr->setSharedMaterials(std::vector<std::shared_ptr<Material>>(smr->sharedMaterials().size(), white));
            } else {
                part->gameObject()->SetActive(false);
            }
        }
    }
    Transform* head = role->transform()->Find("Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Spine1/Bip001 Spine2/Bip001 Neck/Bip001 Head");
    ASSERT_NE(head, nullptr);
    // Slightly above the head bone and 0.45 units in front of it along negative z; the cameras are
    // not rotated, so they look along positive z at the face.
    const Vector3 eye = head->position() + Vector3{0, 0.05f, -0.45f};
    GameObject::Create("Light")->AddComponent<Light>()->transform()->setEulerAngles({30, 20, 0});
    auto target = std::make_shared<RenderTexture>(kW, kH, 24);
    auto* mainGo = GameObject::Create("Main");
    mainGo->transform()->setPosition(eye);
    auto* cam = mainGo->AddComponent<Camera>();
    cam->setFieldOfView(40);
    // Every layer except the mask's, so the white copy cannot appear in the picture itself. The
    // mask camera uses the opposite set.
    cam->setCullingMask(~(1u << kMaskLayer));
    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setBackgroundColor({0.15f, 0.15f, 0.2f, 1});
    cam->setTargetTexture(target);
    auto* maskGo = GameObject::Create("MaskCamera");
    maskGo->transform()->setPosition(eye);
    auto* maskCam = maskGo->AddComponent<Camera>();
    // Same position and field of view as the main camera; otherwise the mask would not line up
    // with the face.
    maskCam->setFieldOfView(40);
    // A lower depth renders earlier, so the mask is ready when the main camera reaches its blur
    // step.
    maskCam->setDepth(-1);
    maskCam->setCullingMask(1u << kMaskLayer);
    maskCam->setClearFlags(CameraClearFlags::SolidColor);
    maskCam->setBackgroundColor(Color::black());
    auto* blur = mainGo->AddComponent<avatar::skinblur>();
    blur->material = std::make_shared<Material>(Shader::Find("Hidden/SkinBlur"));
    blur->material->SetFloat("_BlurSize", 3.f);
    blur->m_MaskCamera = maskCam;

    std::vector<std::vector<Color32>> shots;
    // The sharp picture is taken first and becomes shots[0]; the blurred one is shots[1].
    for (bool on : {false, true}) {
        blur->setEnabled(on);
        Player::Frame();
        Player::Frame();
        // ReadPixels reads from the active render texture, so the target is made active for the
        // read and released afterwards.
        RenderTexture::setActive(target.get());
        Texture2D image(kW, kH, TextureFormat::RGBA32, false);
        image.ReadPixels({0, 0, float(kW), float(kH)}, 0, 0);
        RenderTexture::setActive(nullptr);
        shots.push_back(image.GetPixels32());
        Directory::CreateDirectory("test-output");
        File::WriteAllBytes(std::string("test-output/sample_face_blur_") + (on ? "on" : "off") + ".png", image.EncodeToPNG());
    }
    // The mask is half the screen; the face region changes, the background corners do not.
    ASSERT_NE(blur->maskTexture(), nullptr);
    EXPECT_EQ(blur->maskTexture()->width(), kW);
    int changedCentre = 0;
    for (int y = kH / 3; y < 2 * kH / 3; ++y)
        for (int x = kW / 3; x < 2 * kW / 3; ++x) {
            const Color32 a = shots[0][static_cast<std::size_t>(y * kW + x)], b = shots[1][static_cast<std::size_t>(y * kW + x)];
            // Sums the differences of the three colour channels and counts the pixel when the sum
            // exceeds 6, so tiny changes are ignored. The comparison yields 0 or 1, which is what
            // gets added.
            changedCentre += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
        }
    EXPECT_GT(changedCentre, 0);
    // Points two pixels in from the corners, where the mask is black. They must be exactly equal,
    // without tolerance.
    for (auto [x, y] : {std::pair{2, 2}, {kW - 3, 2}, {2, kH - 3}, {kW - 3, kH - 3}})
        EXPECT_EQ(shots[0][static_cast<std::size_t>(y * kW + x)], shots[1][static_cast<std::size_t>(y * kW + x)]) << x << "," << y;
}


// Fixture for the atlas tests. The manager is a singleton that keeps its buffer, so it is reset
// after each of them.
class MergeTextures : public PlayerFixture {
protected:
    void TearDown() override {
        mergeTxMgr::Reset();
        PlayerFixture::TearDown();
    }
    static std::shared_ptr<Texture2D> Tile(int side, TextureFormat format, int bytesPerBlock) {
        auto t = std::make_shared<Texture2D>(side, side, format, false);
        // Block formats store 4 by 4 pixels per block, so a side of 256 gives 64 by 64 blocks. The
        // side must be a multiple of 4.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>((side / 4) * (side / 4) * bytesPerBlock));
        // Values run from 1 to 251 and are never 0, so a zero in the atlas always means an
        // untouched byte. As 512 is not a multiple of 251, neighbouring block rows of the
        // 256-pixel tile differ, and swapped rows would be noticed.
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(1 + i % 251);
        t->LoadRawTextureData(raw);
        return t;
    }
};

// An atlas of side 2048 has 512 by 512 blocks: 8 bytes each make 2048 * 1024, and 16 bytes each
// make 2048 * 2048. Formats outside the supported list give 0 bytes and an error.
TEST_F(MergeTextures, AtlasSizesAndBlockBytesFollowTheFormat) {
    struct Case {
        TextureFormat format;
        int bytes;
        std::size_t size;
    } cases[] = {
        {TextureFormat::DXT1, 8, 2048u * 1024u},      {TextureFormat::ETC_RGB4, 8, 2048u * 1024u},
        {TextureFormat::ETC2_RGB, 8, 2048u * 1024u},  {TextureFormat::DXT5, 16, 2048u * 2048u},
        {TextureFormat::ETC2_RGBA8, 16, 2048u * 2048u}, {TextureFormat::ASTC_4x4, 16, 2048u * 2048u},
        {TextureFormat::RGBA32, 0, 0},                {TextureFormat::R8, 0, 0},
    };
    for (const Case& c : cases) {
        Texture2D t(8, 8, c.format, false);
        // The same instance serves all rows. The RGBA32 row follows one that allocated a buffer,
        // so a size of 0 there shows that the old buffer is not kept.
        auto& mgr = mergeTxMgr::Instance();
        EXPECT_EQ(mgr.getBlcokBytes(t, 2048), c.bytes) << TextureFormatName(c.format);
        EXPECT_EQ(mgr.data ? mgr.data->size() : 0u, c.size) << TextureFormatName(c.format);
        if (c.bytes == 0)
            EXPECT_TRUE(LogContains(LogType::Error, std::string("不支持的合图格式：") + TextureFormatName(c.format)));
    }
}

TEST_F(MergeTextures, ATileLandsAtItsBlockRowsAndColumns) {
    auto tile = Tile(256, TextureFormat::DXT1, 8);
    auto& mgr = mergeTxMgr::Instance();
    ASSERT_EQ(mgr.getBlcokBytes(*tile, 2048), 8);
    ASSERT_EQ(mgr.data->size(), 2097152u);
    std::vector<std::uint8_t>& atlas = *mgr.data;
    // The position is a fraction of the atlas side: 0.5 is pixel 1024, or block column 256, and
    // 0.25 is pixel 512, or block row 128.
    mgr.getByteInTx(0.5f, 0.25f, atlas, 8, 2048, *tile);
    const auto& raw = tile->GetRawTextureData();
    // One atlas block row is 512 * 8 = 4096 bytes, so the start is 128 * 4096 + 256 * 8 = 526336.
    // A tile row is 64 * 8 = 512 bytes.
    const std::size_t start = 526336, row = 512, stride = 512 * 8;
    // Tile rows are contiguous in the source but a full atlas row apart in the destination, hence
    // the two different steps.
    for (std::size_t r = 0; r < 64; ++r) {
        ASSERT_TRUE(std::equal(raw.begin() + static_cast<long>(r * row), raw.begin() + static_cast<long>((r + 1) * row),
                               atlas.begin() + static_cast<long>(start + r * stride)))
            << "block row " << r;
    }
    // Nothing before the tile, nothing right after its first row.
    EXPECT_EQ(std::accumulate(atlas.begin(), atlas.begin() + static_cast<long>(start), 0u), 0u);
    EXPECT_EQ(atlas[start + row], 0);
    const std::size_t written = std::count_if(atlas.begin(), atlas.end(), [](std::uint8_t v) { return v != 0; });
    // The tile holds no zero bytes, so an equal count means that nothing was written outside the
    // places compared above.
    EXPECT_EQ(written, raw.size());

    // A position of a whole side or more copies nothing.
    std::vector<std::uint8_t> copy = atlas;
    for (auto [vx, vy] : {std::pair{1.f, 0.f}, {0.f, 1.f}, {1.5f, 0.5f}}) {
        // A fraction of 1 is already pixel 2048, one past the last column or row. In the last pair
        // only x is out of range, and that alone must stop the copy.
        mgr.getByteInTx(vx, vy, atlas, 8, 2048, *tile);
        EXPECT_EQ(atlas, copy) << vx << "," << vy;
    }
}

// A copy that does not fit is refused as a whole, with a false result and the atlas unchanged, not
// cut down to the part that fits.
TEST_F(MergeTextures, CopiesThatWouldLeaveTheAtlasOrOverreadTheTileCopyNothing) {
    auto& mgr = mergeTxMgr::Instance();
    // 16 blocks of 8 bytes make 128 bytes, filled with 7 so that written bytes can be counted in a
    // zeroed atlas.
    const std::vector<std::uint8_t> tile(16 * 16 / 16 * 8, 7);  // a 16-pixel DXT1 tile: 16 blocks
    struct Case {
        const char* what;
        // Pixel positions in an atlas of side 64. 48 + 16 = 64 just fits, while 56 + 16 = 72 runs
        // over the edge.
        int dstx, dsty, width;
        std::size_t srcBytes;
        bool ok;
    } cases[] = {
        {"inside", 48, 48, 16, tile.size(), true},
        {"negative x", -4, 0, 16, tile.size(), false},
        {"negative y", 0, -4, 16, tile.size(), false},
        {"past the right edge", 56, 0, 16, tile.size(), false},
        {"past the bottom", 0, 56, 16, tile.size(), false},
        {"short source", 0, 0, 16, tile.size() - 1, false},
        {"at the last corner", 48, 48, 16, tile.size(), true},
    };
    for (const Case& c : cases) {
        // 16 by 16 blocks of 8 bytes are 2048 bytes. A fresh buffer for every case keeps the
        // counts independent.
        std::vector<std::uint8_t> atlas(64 * 32, 0);  // DXT1, side 64
        // The span may cover less than the tile, which lets the short case offer 127 of the 128
        // bytes needed without a second buffer.
        const bool ok = mgr.CombineBlocks(std::span(tile.data(), c.srcBytes), atlas, c.dstx, c.dsty, c.width, 4, 8, 64);
        EXPECT_EQ(ok, c.ok) << c.what;
        const auto written = std::count(atlas.begin(), atlas.end(), 7);
        EXPECT_EQ(written, c.ok ? static_cast<long>(tile.size()) : 0) << c.what;
    }
}

}  // namespace
}  // namespace stage_test
