// The makeup compositor against a recording blitter: which blits it issues,
// in which order, with which decal inputs, and what it writes to materials.

#include <gtest/gtest.h>

#include <functional>

#include "engine/gfx/render_texture.h"
#include "tests/avatar/makeup/compositor_fixture.h"

namespace makeup_test {
namespace {

using avatar::ModelType;
using engine::Color;
using engine::Vector4;

// Checks each component separately within float rounding, so a failure shows which one is off and
// what was being tested.
void ExpectVector(Vector4 a, Vector4 b, const std::string& what) {
    EXPECT_FLOAT_EQ(a.x, b.x) << what;
    EXPECT_FLOAT_EQ(a.y, b.y) << what;
    EXPECT_FLOAT_EQ(a.z, b.z) << what;
    EXPECT_FLOAT_EQ(a.w, b.w) << what;
}

class CompositorTest : public CompositorFixture {
protected:
    // One decal texture per face slot, each of its own size.
    void DressAllFaceSlots(MakeupManager& m) {
        eyeliner = MakeTexture("eyeliner", 256, 128);
        shadow = MakeTexture("shadow", 200, 100);
        lid = MakeTexture("lid", 128, 64);
        blush = MakeTexture("blush", 512, 512);
        lips = MakeTexture("lips", 300, 150);
        line = MakeTexture("line", 64, 64);
        m.SetEyelinerInfoTexture(eyeliner);
        m.SetEyeMakeupInfoTexture(shadow);
        m.SetEyeLidInfoTexture(lid);
        m.SetBlushInfoTexture(blush);
        m.SetLipGlossInfoTexture(lips);
        m.SetFaceLineInfoTexture(line);
        // The setters above can already draw while the slots are only partly filled. Dropping
        // those records leaves the tests with passes over the full set.
        blitter->blits.clear();
    }
    TexturePtr eyeliner, shadow, lid, blush, lips, line;
};

TEST_F(CompositorTest, SetUpDrawsNothingAndMakesTwoTargetsOfTheMapSizes) {
    auto m = Make();
    EXPECT_TRUE(blitter->blits.empty());
    // Stops here when a target is missing, since the lines below dereference both.
    ASSERT_TRUE(m->m_FaceCombined && m->m_BumpCombined);
    EXPECT_EQ(m->m_FaceCombined->width(), 2048);
    EXPECT_EQ(m->m_BumpCombined->width(), 1024);
    EXPECT_EQ(m->m_FaceCombined->depth(), 0);
    EXPECT_EQ(face->GetTexture("_MainTex"), faceMap) << "the face keeps its own maps until a pass runs";
    EXPECT_FLOAT_EQ(face->GetFloat("_DecalParam"), 0.0f);
    EXPECT_EQ(m->slot(MakeupManager::MMP_FACE_BASE).m_Image, faceMap);
    EXPECT_EQ(m->slot(MakeupManager::MMP_BUMP_BASE).m_Image, bumpMap);
    EXPECT_EQ(m->slot(MakeupManager::MMP_BODY_BASE).m_Image, bodyMap);
    for (int p = 0; p < MakeupManager::MMP_COUNT; ++p) {
        ASSERT_TRUE(m->slot(p).m_Blit) << p;
        EXPECT_NE(m->slot(p).m_Blit, blit) << "each slot has its own copy";
        EXPECT_EQ(m->slot(p).m_Color, Color(1, 1, 1, 1));
    }
}

TEST_F(CompositorTest, FacePassDrawsTheBaseThenEveryDressedSlotInOrder) {
    auto m = Make();
    DressAllFaceSlots(*m);
    // One changed alpha redraws the whole face: one base blit plus nine slots gives the ten
    // records expected below, and this is the only pass recorded since the list was cleared.
    m->SetBlushInfoAlpha(0.5f);
    struct Expect {
        engine::Texture* source;
        int pass;
        float flip;
    };
    // Slots 0..8: eyeliner L/R, shadow L/R, lid L/R (own colours), blush,
    // lips (drawn at its table centre), face line.
    const Expect expected[] = {
        {faceMap.get(), 0, 0}, {eyeliner.get(), 2, 1}, {eyeliner.get(), 2, -1}, {shadow.get(), 2, 1},
        {shadow.get(), 2, -1}, {lid.get(), 1, 1},      {lid.get(), 1, -1},      {blush.get(), 2, 1},
        {lips.get(), 2, 1},    {line.get(), 2, 1},
    };
    // Has to be fatal, because the loop indexes the records by the length of the expected table.
    ASSERT_EQ(blitter->blits.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const BlitRecord& b = blitter->blits[i];
        EXPECT_EQ(b.source, expected[i].source) << i;
        EXPECT_EQ(b.dest, m->m_FaceCombined.get()) << i;
        EXPECT_EQ(b.pass, expected[i].pass) << i;
        // The base is a plain copy with pass 0, so its flip value is not held to anything.
        if (i > 0) {
            EXPECT_FLOAT_EQ(b.isFlip, expected[i].flip) << i;
        }
    }
    EXPECT_EQ(face->GetTexture("_MainTex"), m->m_FaceCombined);
    // The base takes record 0, which puts slot n at record n + 1; record 7 is therefore the blush
    // in slot 6.
    EXPECT_FLOAT_EQ(blitter->blits[7].mixColor.a, 0.5f);

    // A slot whose texture has been destroyed is skipped.
    engine::DestroyImmediate(blush.get());
    blitter->blits.clear();
    // The value does not matter here; the call is made to run another pass, which now has nine
    // blits.
    m->SetEyelinerInfoAlpha(1);
    EXPECT_EQ(blitter->blits.size(), std::size(expected) - 1);
}

TEST_F(CompositorTest, CenterScaleComesFromTheTablesForEachKind) {
    struct Case {
        ModelType kind;
        int slot;
        float cx, cy, scale;
        int baseW = 2048, baseH = 2048;  // the face map the decals land on
    };
    // Centres are in pixels as the table holds them, before they are scaled to the map. Slot 7 has
    // (0, 0), which the formula below turns into (-1, -1).
    const Case cases[] = {
        {ModelType::Female, 0, 1255, 714, 1.0f},  {ModelType::Female, 1, 798, 712, 1.0f},
        {ModelType::Female, 3, 804, 725, 1.0f},   {ModelType::Female, 5, 764, 744, 1.0f},
        {ModelType::Female, 6, 1024, 1024, 1.0f}, {ModelType::Female, 7, 0, 0, 1.0f},
        {ModelType::Female, 8, 1275, 1024, 1.0f}, {ModelType::Male, 0, 1249, 740, 0.7f},
        {ModelType::Male, 2, 1249, 740, 0.7f},    {ModelType::Male, 4, 640, 354, 1.0f},
        {ModelType::Male, 8, 377, 512, 1.0f},     {ModelType::QFemale, 3, 799, 740, 0.7f},
        {ModelType::None, 6, 1024, 1024, 1.0f},
        // A non-square base: x runs over its width, y over its height.
        {ModelType::Female, 0, 1255, 714, 1.0f, 2048, 1024}, {ModelType::Male, 4, 640, 354, 1.0f, 1024, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " slot " << c.slot);
        blitter->blits.clear();
        // The new map must be on the face before Make, because the compositor picks up its base
        // map during Initialize.
        faceMap = MakeTexture("face", c.baseW, c.baseH);
        face->SetTexture("_MainTex", faceMap);
        auto m = Make(c.kind);
        auto decal = MakeTexture("decal", 4096, 100);  // twice the square base's width
        // Indexed by slot number. The two slots of a left and right pair have one setter between
        // them, so neighbouring entries repeat.
        std::function<void()> set[] = {
            [&] { m->SetEyelinerInfoTexture(decal); },
            [&] { m->SetEyelinerInfoTexture(decal); },
            [&] { m->SetEyeMakeupInfoTexture(decal); },
            [&] { m->SetEyeMakeupInfoTexture(decal); },
            [&] { m->SetEyeLidInfoTexture(decal); },
            [&] { m->SetEyeLidInfoTexture(decal); },
            [&] { m->SetBlushInfoTexture(decal); },
            [&] {
                m->SetLipGlossInfoTexture(decal);
                // Setting the lip texture writes to the material without compositing, so a blush
                // change is needed to draw the lip slot.
                m->SetBlushInfoAlpha(1);
            },
            [&] { m->SetFaceLineInfoTexture(decal); },
        };
        set[c.slot]();
        // The decal's blits of the last face pass; a pair's right twin comes second.
        std::vector<BlitRecord> drawn;
        // Leaves out the base, which is drawn in the same pass, so that only the decal's own blits
        // remain.
        for (const BlitRecord& r : blitter->blits)
            if (r.source == decal.get()) drawn.push_back(r);
        ASSERT_FALSE(drawn.empty());
        // Odd slots up to 5 are the right twins, drawn second. For slot 1 the list holds the left
        // blit and then the right one, so the last is taken.
        const BlitRecord& b = (c.slot <= 5 && c.slot % 2 == 1) ? drawn.back() : drawn.front();
        std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + " slot " + std::to_string(c.slot);
        const float W = static_cast<float>(c.baseW), H = static_cast<float>(c.baseH);
        // For the first case x is 2 * 1255 / 2048 - 1 = 0.226 and y is 2 * 714 / 2048 - 1 =
        // -0.303, with a size of (2, 0.049). On the base of height 1024 the same centre gives y =
        // 0.395. A decal wider than its base keeps its size of 2 and is not cut to 1.
        ExpectVector(b.centerScale, {2.0f * c.cx / W - 1, 2.0f * c.cy / H - 1, c.scale * 4096.0f / W, c.scale * 100.0f / H},
                     what);
        EXPECT_FLOAT_EQ(m->_MakeupSize(c.slot), c.scale) << what;
    }
    // Outside the decal slots the table gives (0, 0).
    auto m = Make();
    for (int p : {-1, 11, 15, 19, 99}) EXPECT_EQ(m->_MakeupCenter(p), (engine::Vector2Int{0, 0})) << p;
    // Among slots 0 to 18, only 1, 3, 5 and 10 are mirrored.
    for (int p = 0; p < 19; ++p) EXPECT_EQ(MakeupManager::_MakeupFlip(p), p == 1 || p == 3 || p == 5 || p == 10) << p;
}

TEST_F(CompositorTest, ColourAndAlphaChangeIndependently) {
    auto m = Make();
    m->SetBlushInfoTexture(MakeTexture("blush", 64, 64));
    m->SetBlushInfoAlpha(0.25f);
    // The 0.9 passed as alpha is dropped and the 0.25 set before it stays; the later alpha change
    // likewise leaves the colour alone.
    m->SetBlushInfoColor({0.1f, 0.2f, 0.3f, 0.9f});
    EXPECT_EQ(blitter->blits.back().mixColor, Color(0.1f, 0.2f, 0.3f, 0.25f));
    m->SetBlushInfoAlpha(0.75f);
    EXPECT_EQ(blitter->blits.back().mixColor, Color(0.1f, 0.2f, 0.3f, 0.75f));

    // The slot colours written to materials carry the slot's alpha.
    m->SetLipGlossInfoColor({0.5f, 0.4f, 0.3f, 0.0f});
    EXPECT_EQ(face->GetColor("_LipGloss_Color"), Color(0.5f, 0.4f, 0.3f, 1.0f));
    m->SetSkinColor({0.9f, 0.8f, 0.7f, 0.2f});
    EXPECT_EQ(face->GetColor("_Color"), Color(0.9f, 0.8f, 0.7f, 1.0f));
    EXPECT_EQ(body->GetColor("_Color"), Color(0.9f, 0.8f, 0.7f, 1.0f));
}

TEST_F(CompositorTest, FaceLinePlacementAndOwnColourFlag) {
    auto m = Make();
    m->SetFaceLineInfoTexture(MakeTexture("line", 64, 64));
    // The fraction is cut towards zero: 10.9 gives 10 and -20.7 gives -20, where rounding down
    // would give -21.
    m->SetFacelinerPosX(10.9f);
    m->SetFacelinerPosY(-20.7f);
    m->SetFacelinerRot(0.5f);
    m->SetFacelinerSize(3.0f);
    EXPECT_EQ(m->slot(MakeupManager::MMP_TATTOOS).m_Center, (engine::Vector2Int{10, -20}));
    // This refers to an entry in the recorded list, so it is read before the next setter adds a
    // record and possibly moves it.
    const BlitRecord& b = blitter->blits.back();
    // Worked out, the centre is (-0.990, -1.020), so positions beyond the map's edge are passed on
    // unclamped. The size is 3 * 64 / 2048 = 0.094 both ways.
    ExpectVector(b.centerScale, {2.0f * 10 / 2048 - 1, 2.0f * -20 / 2048 - 1, 3.0f * 64 / 2048, 3.0f * 64 / 2048},
                 "face line");
    EXPECT_FLOAT_EQ(b.arcAlpha, 0.5f);
    EXPECT_EQ(b.pass, 2);
    // The flag selects the blit pass: true draws the texture in its own colours with pass 1, false
    // goes back to the tinting pass 2.
    m->SetFacelinerInfoColor({1, 0, 0, 1}, true);
    EXPECT_EQ(blitter->blits.back().pass, 1);
    m->SetFacelinerInfoColor({1, 0, 0, 1}, false);
    EXPECT_EQ(blitter->blits.back().pass, 2);

    // Out-of-range centres are held at the integer range; NaN changes nothing.
    m->SetFacelinerPosX(1e20f);
    EXPECT_EQ(m->slot(MakeupManager::MMP_TATTOOS).m_Center.x, 2147483647);
    // Converting NaN to an integer is undefined in C++, so it has to be caught first; the centre
    // keeps the limit reached by the call before.
    m->SetFacelinerPosX(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m->slot(MakeupManager::MMP_TATTOOS).m_Center.x, 2147483647);
}

TEST_F(CompositorTest, BumpPassDrawsTheEyelidReliefOverTheNormalMap) {
    auto m = Make();
    auto relief = MakeTexture("relief", 100, 50);
    m->SetEyeLidBumpTexture(relief);
    // The base normal map comes first, followed by the relief once for each eye, the second one
    // mirrored.
    ASSERT_EQ(blitter->blits.size(), 3u);
    EXPECT_EQ(blitter->blits[0].source, bumpMap.get());
    EXPECT_EQ(blitter->blits[0].pass, 0);
    for (int i : {1, 2}) {
        EXPECT_EQ(blitter->blits[i].dest, m->m_BumpCombined.get());
        EXPECT_EQ(blitter->blits[i].pass, 1);
        EXPECT_FLOAT_EQ(blitter->blits[i].isFlip, i == 1 ? 1.0f : -1.0f);
    }
    // Centres are fractions of the normal map, which has its own size.
    ExpectVector(blitter->blits[1].centerScale,
                 {2.0f * 1284 / 1024 - 1, 2.0f * 744 / 1024 - 1, 100.0f / 1024, 50.0f / 1024}, "relief");
    // The relief pass replaces the normal map only. The colour map stays the face's own because no
    // face pass has run yet.
    EXPECT_EQ(face->GetTexture("_BumpMap"), m->m_BumpCombined);
    EXPECT_EQ(face->GetTexture("_MainTex"), faceMap);
}

TEST_F(CompositorTest, MaterialSetters) {
    struct Case {
        const char* what;
        std::function<void(MakeupManager&)> set;
        char material;  // 'f' face, 'e' eye, 'h' hair
        const char* property;
        // Holds the whole vector, zeros included, so a setter that disturbs a neighbouring
        // component fails too.
        Vector4 expected;
    };
    using M = MakeupManager;
    // Several setters share one vector and own one component each, such as light, size and density
    // in _LipShine. The fade offset is stored reversed: 0.25 is written as 1 - 0.25 = 0.75.
    const Case cases[] = {
        {"lip alpha", [](M& m) { m.SetLipGlossInfoAlpha(0.3f); }, 'f', "_LipGloss_Param", {0, 0.3f, 0, 0}},
        {"wettability", [](M& m) { m.SetLipGlossWettability(0.4f); }, 'f', "_FacialParams", {0, 0.4f, 0, 0}},
        {"lacquer", [](M& m) { m.SetLipGlossLacque(0.6f); }, 'f', "_FacialParams", {0, 0, 0.6f, 0}},
        {"glitter on", [](M& m) { m.SetFlashPoint(true); }, 'f', "_LipShineActivity", {1, 0, 0, 0}},
        {"glitter light", [](M& m) { m.SetFlashPointLight(2); }, 'f', "_LipShine", {2, 0, 0, 0}},
        {"glitter size", [](M& m) { m.SetFlashPointSize(3); }, 'f', "_LipShine", {0, 3, 0, 0}},
        {"glitter density", [](M& m) { m.SetFlashPointDensity(4); }, 'f', "_LipShine", {0, 0, 4, 0}},
        {"brow alpha", [](M& m) { m.SetEyebrowInfoAlpha(0.7f); }, 'f', "_Eyebronw_Param", {0, 0.7f, 0, 0}},
        {"brow brightness", [](M& m) { m.SetEyebrowInfoBrightness(0.8f); }, 'f', "_Eyebronw_Param", {0.8f, 0, 0, 0}},
        {"brow colour",
         [](M& m) {
             // The alpha passed in is 0, but the material gets the slot's alpha of 1.
             m.SetEyebrowInfoColor({0.1f, 0.2f, 0.3f, 0});
         },
         'f',
         "_Eyebronw_Color",
         {0.1f, 0.2f, 0.3f, 1}},
        {"bump scale", [](M& m) { m.SetSkinBumpScale(0.5f); }, 'f', "_BumpScale", {0.5f, 0, 0, 0}},
        {"pupil size", [](M& m) { m.SetPupilSize(0.2f); }, 'e', "_CombinedProps0", {0, 0.2f, 0, 0}},
        {"cornea size", [](M& m) { m.SetCorneaSize(0.3f); }, 'e', "_CombinedProps0", {0.3f, 0, 0, 0}},
        {"whites", [](M& m) { m.SetWhitesLight(0.9f); }, 'e', "_EyeColor", {0, 0, 0, 0.9f}},
        {"hair colour",
         [](M& m) {
             // Unlike the brow colour, the hair colour reaches the material with the alpha it was
             // given.
             m.SetHairColor({0.1f, 0.2f, 0.3f, 0.4f});
         },
         'h',
         "_MainColor",
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"perm strength", [](M& m) { m.SetPermStrength(0.5f); }, 'h', "_PermParam", {0.5f, 0, 0, 0}},
        {"perm frequency", [](M& m) { m.SetPermFrequency(6); }, 'h', "_PermParam", {0, 6, 0, 0}},
        {"dye", [](M& m) { m.SetDyeStrength(0.25f); }, 'h', "_Dye", {0.25f, 0, 0, 0}},
        {"dye colour",
         [](M& m) {
             m.SetDyeColor({1, 0, 1, 0.5f});
         },
         'h',
         "_DyeColor",
         {1, 0, 1, 0.5f}},
        {"fade offset", [](M& m) { m.SetFadeOffset(0.25f); }, 'h', "_Pos1", {0.75f, 0, 0, 0}},
        {"fade colour",
         [](M& m) {
             m.SetFadeColor({0, 1, 0, 1});
         },
         'h',
         "_FadeColor",
         {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        // New materials for each case, so nothing written by an earlier setter can satisfy a later
        // check.
        FreshMaterials();
        blitter->blits.clear();
        auto m = Make();
        engine::Material& mat = *(c.material == 'f' ? face : c.material == 'e' ? eye : hair);
        // Cleared after Make, so values left by the setup do not count and the result shows only
        // what the setter writes.
        mat.SetVector(c.property, {0, 0, 0, 0});
        c.set(*m);
        // Single floats are read through the same call and appear in x, with the other components
        // at 0.
        ExpectVector(mat.GetVector(c.property), c.expected, c.what);
        EXPECT_TRUE(blitter->blits.empty()) << c.what;
    }
}

TEST_F(CompositorTest, SkinLightCopiesTheFaceParametersToTheBody) {
    auto m = Make();
    face->SetVector("_SSSDiffParam", {0.1f, 0.2f, 0.3f, 0.4f});
    // The odd body values prove a copy: x, y and z must come from the face, and only w is the new
    // light value.
    body->SetVector("_SSSDiffParam", {9, 9, 9, 9});
    m->SetSkinLight(0.8f);
    ExpectVector(face->GetVector("_SSSDiffParam"), {0.1f, 0.2f, 0.3f, 0.8f}, "face");
    ExpectVector(body->GetVector("_SSSDiffParam"), {0.1f, 0.2f, 0.3f, 0.8f}, "body");
}

TEST_F(CompositorTest, TextureSettersOfMaterialsAndTheEyeAndHairPasses) {
    auto m = Make();
    auto brow = MakeTexture("brow", 32, 32), lip = MakeTexture("lip", 32, 32), lash = MakeTexture("lash", 32, 32);
    m->SetEyebrowInfoTexture(brow);
    m->SetLipGlossInfoTexture(lip);
    m->SetEyeLashesInfoTexture(lash);
    EXPECT_EQ(face->GetTexture("_EyeBronws"), brow);
    EXPECT_EQ(brow->wrapMode(), engine::TextureWrapMode::Clamp);
    EXPECT_EQ(face->GetTexture("_LipGloss"), lip);
    EXPECT_EQ(lip->wrapMode(), engine::TextureWrapMode::Clamp);
    EXPECT_EQ(lashes->GetTexture("_MainTex"), lash);

    // A mask without a pupil texture sets only the mask.
    auto mask = MakeTexture("mask", 16, 16), pupil = MakeTexture("pupil", 16, 16);
    // Starts the colour from zero after setup, so that a write by the calls below would show.
    eye->SetVector("_EyeColor", {0, 0, 0, 0});
    m->SetPupilInfoTexture(nullptr, mask);
    EXPECT_EQ(eye->GetTexture("_Masks"), mask);
    EXPECT_FALSE(eye->GetTexture("_MainTex"));
    ExpectVector(eye->GetVector("_EyeColor"), {0, 0, 0, 0}, "no pupil, no eye colour");
    m->SetWhitesLight(0.6f);
    // The pupil colour is remembered although it is not written yet; it appears on the material
    // once a pupil texture is set further down.
    m->SetPupilInfoColor({0.2f, 0.3f, 0.4f, 0});
    ExpectVector(eye->GetVector("_EyeColor"), {0, 0, 0, 0.6f}, "only the whites write while no pupil is set");
    m->SetPupilInfoTexture(pupil, mask);
    EXPECT_EQ(eye->GetTexture("_MainTex"), pupil);
    ExpectVector(eye->GetVector("_EyeColor"), {0.2f, 0.3f, 0.4f, 0.6f}, "pupil colour with the whites' alpha");

    auto dye = MakeTexture("dye", 16, 16);
    m->SetDyeRegion(dye);
    EXPECT_EQ(hair->GetTexture("_DyeControl"), dye);
    EXPECT_TRUE(blitter->blits.empty()) << "none of these composites";
}

TEST_F(CompositorTest, WithoutHairTheHairSettersWriteNothingButKeepTheDyeRegion) {
    auto m = Make(ModelType::Female, /*withHair=*/false);
    auto dye = MakeTexture("dye", 16, 16);
    m->SetHairColor({1, 0, 0, 1});
    // The slot stores the region even though there is no material to write it to.
    m->SetDyeRegion(dye);
    m->SetFadeOffset(0.5f);
    EXPECT_EQ(m->slot(MakeupManager::MMP_DYE_REGION).m_Image, dye);
    // The compositor looks at this member on each call, so setting the region again after
    // assigning it reaches the new material.
    m->m_HairMaterial = hair;
    m->SetDyeRegion(dye);
    EXPECT_EQ(hair->GetTexture("_DyeControl"), dye);
}

TEST_F(CompositorTest, SetUpFailures) {
    // A missing base map: the error is logged and only the material setters work.
    face->SetTexture("_BumpMap", nullptr);
    // Built after the normal map was taken away, since the check for missing maps happens during
    // Initialize.
    auto m = Make();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "贴图丢失！"));
    EXPECT_FALSE(m->m_FaceCombined);
    // Without targets there is nothing to draw into, so the decal setters must return without a
    // blit.
    m->SetEyelinerInfoTexture(MakeTexture("eyeliner", 8, 8));
    m->SetEyeLidBumpTexture(MakeTexture("relief", 8, 8));
    EXPECT_TRUE(blitter->blits.empty());
    m->SetSkinBumpScale(0.5f);
    EXPECT_FLOAT_EQ(face->GetFloat("_BumpScale"), 0.5f);

    // No blit material: logged, no targets, no blits; material setters work.
    face->SetTexture("_BumpMap", bumpMap);
    // Built by hand because Make passes the fixture's blit material every time.
    auto noBlit = std::make_unique<MakeupManager>(blitter);
    noBlit->Initialize(ModelType::Female, MakeupManager::MMU_CM, face, body, lashes, eye, hair, nullptr, {});
    // This message differs from the one for missing maps, so the earlier log entry cannot satisfy
    // the check.
    EXPECT_TRUE(LogContains(engine::LogType::Error, "妆容混合材质球丢失！"));
    EXPECT_FALSE(noBlit->m_FaceCombined);
    noBlit->SetEyelinerInfoTexture(MakeTexture("eyeliner", 8, 8));
    noBlit->SetLipGlossInfoColor({0.5f, 0.5f, 0.5f, 1});
    EXPECT_TRUE(blitter->blits.empty());
    EXPECT_EQ(face->GetColor("_LipGloss_Color"), Color(0.5f, 0.5f, 0.5f, 1));

    // No materials at all: nothing crashes.
    auto bare = std::make_unique<MakeupManager>(blitter);
    // Everything is null, so each call below has to test its material before use; the check is
    // that the test reaches its end.
    bare->Initialize(ModelType::Male, MakeupManager::MMU_M, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
    bare->SetSkinLight(1);
    bare->SetSkinColor({1, 1, 1, 1});
    bare->SetPupilInfoTexture(MakeTexture("p", 4, 4), nullptr);
    bare->SetEyelinerInfoAlpha(1);
    bare->ResetMaterials();
}

TEST_F(CompositorTest, ResetGivesTheMaterialsTheirSetUpPropertiesAndTargetsGoWithTheCompositor) {
    auto m = Make();
    m->SetBlushInfoTexture(MakeTexture("blush", 64, 64));
    m->SetSkinBumpScale(0.1f);
    m->SetPupilSize(0.9f);
    // Makes sure the composited map is in place first, as the reset would otherwise have nothing
    // to undo.
    ASSERT_EQ(face->GetTexture("_MainTex"), m->m_FaceCombined);
    m->ResetMaterials();
    EXPECT_EQ(face->GetTexture("_MainTex"), faceMap);
    EXPECT_FLOAT_EQ(face->GetFloat("_BumpScale"), 1.0f);
    EXPECT_FLOAT_EQ(eye->GetVector("_CombinedProps0").y, 0.0f);

    std::weak_ptr<engine::RenderTexture> target = m->m_FaceCombined;
    face->SetTexture("_MainTex", m->m_FaceCombined);  // still held by a material
    // Holding the object lets the test ask for its state once the compositor is gone. It also
    // shows that the texture is destroyed explicitly and not just by the last reference being
    // dropped.
    auto held = target.lock();
    m.reset();
    EXPECT_FALSE(held->alive()) << "destroyed with its compositor";
    // A material still pointing at the destroyed target would have no usable map, so the
    // destructor restores the original.
    EXPECT_EQ(face->GetTexture("_MainTex"), faceMap) << "the face gets its own map back";
}

TEST_F(CompositorTest, WholeChangeListReplacesSlotsThenRunsFaceAndEyePasses) {
    auto m = Make();
    auto blush = MakeTexture("blush", 64, 64);
    m->SetBlushInfoTexture(blush);
    // Leaves a rotation of 2 in the tattoo slot, so that the 0 found later proves the slot was
    // replaced.
    m->SetFacelinerRot(2);
    blitter->blits.clear();
    auto line = MakeTexture("line", 32, 32);
    avatar::MakeUp::MakeUpInfos list = {
        {MakeupManager::MMP_BLUSH, Color(0.5f, 0.5f, 0.5f, 0.5f), blush, true},  // same texture: colour only
        {MakeupManager::MMP_TATTOOS, Color(1, 0, 0, 1), line, true},
    };
    // Despite the name, the work is finished on return here: slots and blits are read straight
    // after the call.
    m->ChangeMakeUpAsync(list);
    EXPECT_EQ(m->slot(MakeupManager::MMP_BLUSH).m_Color, Color(0.5f, 0.5f, 0.5f, 0.5f));
    // The list asks for own colours, but an unchanged texture takes over the colour alone, so the
    // flag stays false.
    EXPECT_FALSE(m->slot(MakeupManager::MMP_BLUSH).m_isOrignalColor);
    const auto& tattoo = m->slot(MakeupManager::MMP_TATTOOS);
    EXPECT_TRUE(tattoo.m_isOrignalColor);
    EXPECT_FLOAT_EQ(tattoo.m_Rotate, 0.0f);
    // The new slot gets its centre from the Female table again, the value listed for slot 8 above.
    EXPECT_EQ(tattoo.m_Center, (engine::Vector2Int{1275, 1024}));
    EXPECT_TRUE(tattoo.m_Blit) << "keeps its blit material";
    // One base, the blush and the face line; the eye pass sets material values and adds no blit.
    ASSERT_EQ(blitter->blits.size(), 3u);
    // The face line came with the own-colour flag set and a new texture, so it is drawn with pass
    // 1.
    EXPECT_EQ(blitter->blits[2].pass, 1);
}

}  // namespace
}  // namespace makeup_test
