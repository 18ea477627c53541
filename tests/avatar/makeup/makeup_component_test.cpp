// The makeup component against a recording compositor: what it hands on,
// in which order, how often, and what waits for set-up.

#include <gtest/gtest.h>

#include <functional>

#include "avatar/makeup/makeup_component.h"
#include "avatar/registry/role_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/renderer.h"
#include "tests/avatar/makeup/compositor_fixture.h"
#include "tests/avatar/makeup/recording_compositor.h"

namespace makeup_test {
namespace {

using avatar::makeup;
using avatar::RoleManager;
using engine::Color;
using Calls = std::vector<std::string>;

// Runs a makeup component on a role whose materials are registered under "1", with a compositor
// that only writes down its calls. Tests change fields, run a frame and compare the call texts, so
// what is checked is the component's own comparing and ordering, not the drawing.
class MakeupComponentTest : public CompositorFixture {
protected:
    void SetUp() override {
        CompositorFixture::SetUp();
        ripples = MakeMaterial("Stage/HighLight", "female_high light (Instance)");
        // The table has to be filled before a test calls Init("1"), which looks the materials up
        // by role. "Ripples" ends up as the component's LY_Material.
        RoleManager::Role_Materials()["1"] = {{"Face", face}, {"Body", body}, {"Lashes", lashes},
                                              {"Eye", eye},   {"Blit", blit}, {"Ripples", ripples}};
        // Init makes its compositor through this factory, so it has to be in place first.
        // Compositors made this way write into the same calls list, whichever component they
        // belong to.
        makeup::SetCompositorFactory([this] { return std::make_unique<RecordingCompositor>(&calls); });
        role = engine::GameObject::Create("role");
        component = role->AddComponent<makeup>();
    }
    void TearDown() override {
        // The factory lambda holds a pointer to this fixture, so it must be removed before the
        // fixture is gone; otherwise a later component would write into a dead list.
        makeup::SetCompositorFactory(nullptr);
        RoleManager::ResetTables();
        CompositorFixture::TearDown();
    }
    // Clears the list before running the frame, so the result holds only what that frame handed
    // on. Calls made directly by Init or a setter have to be checked before this is called.
    Calls Frame() {
        calls.clear();
        engine::Player::Frame();
        return calls;
    }

    MaterialPtr ripples;
    engine::GameObject* role = nullptr;
    makeup* component = nullptr;
    // Shared with the recording compositors by pointer, so it has to outlive them and is cleared
    // in place rather than replaced.
    Calls calls;
};

// One field write and the calls expected from it, written as the text the recording compositor
// produces. The field name serves only to label a failure.
struct Change {
    const char* field;
    std::function<void(makeup&)> write;
    Calls handed;  // what the next update hands on, in order
};

// One change per property, in the order the update compares them.
std::vector<Change> Changes(const std::function<TexturePtr(const char*)>& tex) {
    // The textures are made once here and captured by value in the lambdas below, so the shared
    // pointers keep them alive after this function returns.
    auto brow = tex("brow"), liner = tex("liner"), shadow = tex("shadow"), area = tex("area"), lid = tex("lid"),
         relief = tex("relief"), lash = tex("lash"), lip = tex("lip"), pupil = tex("pupil"), mask = tex("mask"),
         blush = tex("blush"), line = tex("line"), dye = tex("dye");
    // The row order is itself under test, so a new property belongs where the update compares it.
    // Rows also build on earlier ones: the mask row expects "pupil;mask" because the pupil row
    // came before it. Writing only x of the position hands on both axes, with y still at the 420
    // set by Init. Region hands on nothing, since it goes to the highlight material instead.
    return {
        {"m_Rotate", [](makeup& m) { m.m_Rotate = 5; }, {"SetFacelinerRot(5)"}},
        {"m_DecalPosition",
         [](makeup& m) { m.m_DecalPosition.x = 600; },
         {"SetFacelinerPosX(600)", "SetFacelinerPosY(420)"}},
        {"m_DecalSize", [](makeup& m) { m.m_DecalSize = 2; }, {"SetFacelinerSize(2)"}},
        {"EyebrowAlpha", [](makeup& m) { m.EyebrowAlpha = 0.5f; }, {"SetEyebrowInfoAlpha(0.5)"}},
        {"EyebrowColor",
         [](makeup& m) {
             m.EyebrowColor = {0.1f, 0.2f, 0.3f, 1};
         },
         {"SetEyebrowInfoColor(0.1,0.2,0.3,1)"}},
        {"EBrowTexture", [=](makeup& m) { m.EBrowTexture = brow; }, {"SetEyebrowInfoTexture(brow)"}},
        {"EyelineAlpha", [](makeup& m) { m.EyelineAlpha = 0.25f; }, {"SetEyelinerInfoAlpha(0.25)"}},
        {"EyelinerColor",
         [](makeup& m) {
             m.EyelinerColor = {1, 0, 0, 1};
         },
         {"SetEyelinerInfoColor(1,0,0,1)"}},
        {"EyelinerTexture", [=](makeup& m) { m.EyelinerTexture = liner; }, {"SetEyelinerInfoTexture(liner)"}},
        {"EyeMakeupeAlpha", [](makeup& m) { m.EyeMakeupeAlpha = 0.75f; }, {"SetEyeMakeupInfoAlpha(0.75)"}},
        {"EyeMakeupeColor",
         [](makeup& m) {
             // The flag after the semicolon is expected to be false even when the own-colour field
             // is set to true in the same frame, as happens in the test that writes all fields
             // together.
             m.EyeMakeupeColor = {0, 1, 0, 1};
         },
         {"SetEyeMakeupInfoColor(0,1,0,1;false)"}},
        {"EyeMakeupeColorOri", [](makeup& m) { m.EyeMakeupeColorOri = true; }, {}},
        {"EyeMakeupeTexture", [=](makeup& m) { m.EyeMakeupeTexture = shadow; }, {"SetEyeMakeupInfoTexture(shadow)"}},
        {"EyeMakeupArea", [=](makeup& m) { m.EyeMakeupArea = area; }, {"SetEyeMakeupInfoArea(area)"}},
        {"EyeLidTexture", [=](makeup& m) { m.EyeLidTexture = lid; }, {"SetEyeLidInfoTexture(lid)"}},
        {"EyeLidBumpTexture", [=](makeup& m) { m.EyeLidBumpTexture = relief; }, {"SetEyeLidBumpTexture(relief)"}},
        {"EyeLashesTexture", [=](makeup& m) { m.EyeLashesTexture = lash; }, {"SetEyeLashesInfoTexture(lash)"}},
        {"PupilSize", [](makeup& m) { m.PupilSize = 0.3f; }, {"SetPupilSize(0.3)"}},
        {"PupilAlpha", [](makeup& m) { m.PupilAlpha = 0.4f; }, {"SetPupilAlpha(0.4)"}},
        {"CorneaSize", [](makeup& m) { m.CorneaSize = 0.6f; }, {"SetCorneaSize(0.6)"}},
        {"PupileColor",
         [](makeup& m) {
             m.PupileColor = {0, 0, 1, 1};
         },
         {"SetPupilInfoColor(0,0,1,1)"}},
        {"WhitesLight", [](makeup& m) { m.WhitesLight = 0.9f; }, {"SetWhitesLight(0.9)"}},
        {"LipGlossColor",
         [](makeup& m) {
             m.LipGlossColor = {1, 0, 1, 1};
         },
         {"SetLipGlossInfoColor(1,0,1,1)"}},
        {"LipGlossTexture", [=](makeup& m) { m.LipGlossTexture = lip; }, {"SetLipGlossInfoTexture(lip)"}},
        {"LipGlossWettability", [](makeup& m) { m.LipGlossWettability = 0.1f; }, {"SetLipGlossWettability(0.1)"}},
        {"LipGlossLacque", [](makeup& m) { m.LipGlossLacque = 0.2f; }, {"SetLipGlossLacque(0.2)"}},
        {"SkinColor",
         [](makeup& m) {
             m.SkinColor = {0.9f, 0.8f, 0.7f, 1};
         },
         {"SetSkinColor(0.9,0.8,0.7,1)"}},
        {"SkinLight", [](makeup& m) { m.SkinLight = 0.35f; }, {"SetSkinLight(0.35)"}},
        {"SkinBumpScale", [](makeup& m) { m.SkinBumpScale = 0.45f; }, {"SetSkinBumpScale(0.45)"}},
        {"PupilTexture", [=](makeup& m) { m.PupilTexture = pupil; }, {"SetPupilInfoTexture(pupil;none)"}},
        {"PupilMaskTexture", [=](makeup& m) { m.PupilMaskTexture = mask; }, {"SetPupilInfoTexture(pupil;mask)"}},
        {"BlushAlpha", [](makeup& m) { m.BlushAlpha = 0.55f; }, {"SetBlushInfoAlpha(0.55)"}},
        {"BlushColor",
         [](makeup& m) {
             m.BlushColor = {1, 0.5f, 0.5f, 1};
         },
         {"SetBlushInfoColor(1,0.5,0.5,1)"}},
        {"BlushTexture", [=](makeup& m) { m.BlushTexture = blush; }, {"SetBlushInfoTexture(blush)"}},
        {"LipGlossAlpha", [](makeup& m) { m.LipGlossAlpha = 0.65f; }, {"SetLipGlossInfoAlpha(0.65)"}},
        {"FacelinerAlpha", [](makeup& m) { m.FacelinerAlpha = 0.85f; }, {"SetFacelinerInfoAlpha(0.85)"}},
        {"FaceLineTexture", [=](makeup& m) { m.FaceLineTexture = line; }, {"SetFaceLineInfoTexture(line)"}},
        {"FacelinerColor",
         [](makeup& m) {
             m.FacelinerColor = {0, 0, 0, 1};
         },
         {"SetFacelinerInfoColor(0,0,0,1;false)"}},
        {"Region", [](makeup& m) { m.Region = 0.5f; }, {}},
        {"PermStrength", [](makeup& m) { m.PermStrength = 0.15f; }, {"SetPermStrength(0.15)"}},
        {"PermFrequency", [](makeup& m) { m.PermFrequency = 3; }, {"SetPermFrequency(3)"}},
        {"DyeStrength", [](makeup& m) { m.DyeStrength = 0.95f; }, {"SetDyeStrength(0.95)"}},
        {"DyeColor",
         [](makeup& m) {
             m.DyeColor = {0.5f, 0, 0.5f, 1};
         },
         {"SetDyeColor(0.5,0,0.5,1)"}},
        {"DyeRegion", [=](makeup& m) { m.DyeRegion = dye; }, {"SetDyeRegion(dye)"}},
        {"FadeOffset", [](makeup& m) { m.FadeOffset = 0.05f; }, {"SetFadeOffset(0.05)"}},
        {"FadeColor",
         [](makeup& m) {
             m.FadeColor = {0.2f, 0.2f, 0.2f, 1};
         },
         {"SetFadeColor(0.2,0.2,0.2,1)"}},
        {"HairColor",
         [](makeup& m) {
             m.HairColor = {0.3f, 0.2f, 0.1f, 1};
         },
         {"SetHairColor(0.3,0.2,0.1,1)"}},
        {"FlashPointSize", [](makeup& m) { m.FlashPointSize = 1.5f; }, {"SetFlashPointSize(1.5)"}},
        {"FlashPointLight", [](makeup& m) { m.FlashPointLight = 2.5f; }, {"SetFlashPointLight(2.5)"}},
        {"FlashPointDensity", [](makeup& m) { m.FlashPointDensity = 3.5f; }, {"SetFlashPointDensity(3.5)"}},
        {"IsFlashPoint", [](makeup& m) { m.IsFlashPoint = true; }, {"SetFlashPoint(true)"}},
    };
}

TEST_F(MakeupComponentTest, EachChangedValueIsHandedOnOnceOnTheNextUpdate) {
    // Without a compositor the update has nothing to hand values to, so set-up comes before the
    // first write.
    component->Init("1");
    auto changes = Changes([](const char* n) { return MakeTexture(n, 8, 8); });
    // The rows are applied to the same component without undoing them, so each frame also shows
    // that the fields changed earlier stay quiet.
    for (const Change& c : changes) {
        c.write(*component);
        c.write(*component);  // written twice: handed on once
        // The first frame hands the value on and records it as the last one seen; the second finds
        // field and record equal and must do nothing.
        EXPECT_EQ(Frame(), c.handed) << c.field;
        EXPECT_EQ(Frame(), Calls{}) << c.field << " is handed on once";
    }
    // The own-colour flag and the region hand no call on, so their rows alone would also pass if
    // the update ignored them. Here their recorded values are checked, and the region in the w
    // component of the highlight material's _FlowParams.
    EXPECT_TRUE(component->EyeMakeupColorOrilast) << "the own-colour flag is recorded";
    EXPECT_FLOAT_EQ(component->regionLast, 0.5f);
    EXPECT_FLOAT_EQ(ripples->GetVector("_FlowParams").w, 0.5f);
}

// Writes all the properties before a single frame. The calls must come in the order of the table,
// whatever order the writes had.
TEST_F(MakeupComponentTest, EverythingChangedInOneFrameGoesInTheFixedOrder) {
    component->Init("1");
    auto changes = Changes([](const char* n) { return MakeTexture(n, 8, 8); });
    Calls expected;
    // The expected list is the rows' calls joined in table order. In the single-change test the
    // pupil texture is handed on before its mask exists; here both are present at once, so the
    // call without a mask is removed from the list and only "pupil;mask" remains.
    for (const Change& c : changes) {
        c.write(*component);
        expected.insert(expected.end(), c.handed.begin(), c.handed.end());
    }
    // Both pupil textures changed together make one call.
    std::erase(expected, "SetPupilInfoTexture(pupil;none)");
    EXPECT_EQ(Frame(), expected);
    // A second frame shows that the last values of all the fields were recorded in the first, not
    // just those of the first few.
    EXPECT_EQ(Frame(), Calls{});
}

// The update compares values, not writes. The cases run in order on one component, each starting
// from the values last handed on.
TEST_F(MakeupComponentTest, WhatCountsAsUnchanged) {
    component->Init("1");
    auto t = MakeTexture("t", 8, 8);
    component->BlushTexture = t;
    component->BlushColor = {0.5f, 0.5f, 0.5f, 1};
    // This frame hands on the texture and the grey, so the cases below start with both already
    // recorded as the last values.
    Frame();
    struct Case {
        const char* what;
        std::function<void(makeup&)> write;
        Calls handed;
    };
    const Case cases[] = {
        {"changed and changed back",
         [](makeup& m) {
             // The alpha is back at its starting value of 0 when the update looks, so the step
             // through 0.3 leaves no trace.
             m.BlushAlpha = 0.3f;
             m.BlushAlpha = 0;
         },
         {}},
        {"colour within the tolerance",
         [](makeup& m) {
             // The two differences, 7e-6 and 6e-6, combine to about 9.2e-6, which still counts as
             // the same colour.
             m.BlushColor = {0.5f + 7e-6f, 0.5f, 0.5f - 6e-6f, 1};
         },
         {}},
        {"colour just outside it",
         [](makeup& m) {
             // This is 1.2e-5 from the grey handed on at the start. It is only 5e-6 and 6e-6 from
             // the colour in the case before, so the call also shows that a difference within the
             // tolerance does not become the new reference.
             m.BlushColor = {0.5f + 1.2e-5f, 0.5f, 0.5f, 1};
         },
         {"SetBlushInfoColor(0.500012,0.5,0.5,1)"}},
        {"the own-colour flag only", [](makeup& m) { m.EyeMakeupeColorOri = true; }, {}},
        {"the same texture again", [t](makeup& m) { m.BlushTexture = t; }, {}},
    };
    for (const Case& c : cases) {
        c.write(*component);
        EXPECT_EQ(Frame(), c.handed) << c.what;
    }
    // A destroyed texture counts as none: destroyed and cleared, nothing to do.
    engine::DestroyImmediate(t.get());
    // The field and the recorded last value refer to the same destroyed texture, so nothing has
    // changed. Clearing the field next compares none with a destroyed texture, which must not
    // cause a call either.
    EXPECT_EQ(Frame(), Calls{});
    component->BlushTexture = nullptr;
    EXPECT_EQ(Frame(), Calls{});
    // A new texture after that is handed on.
    component->BlushTexture = MakeTexture("u", 8, 8);
    // The destroyed texture must not block later changes: the component still tells a live texture
    // from it and hands the new one on.
    EXPECT_EQ(Frame(), Calls{"SetBlushInfoTexture(u)"});
}

// Values may be set before Init. They stay in the fields, and the first update after set-up finds
// them different from the last values.
TEST_F(MakeupComponentTest, ValuesWaitForSetUp) {
    component->EyebrowAlpha = 0.5f;
    component->SetBlushInfoAlpha(0.25f);  // a setter before set-up only writes the value
    component->SetFacelinerRot(3);
    // No compositor exists yet, so this frame must neither hand anything on nor mark the values as
    // already seen; if it did, they would be missing after Init.
    EXPECT_EQ(Frame(), Calls{});
    EXPECT_FLOAT_EQ(component->BlushAlpha, 0.25f);
    component->Init("1");
    // Init itself hands no values on; the waiting ones go out with the next frame.
    EXPECT_EQ(calls, Calls{"Initialize(1)"});
    // The rotation of 3 is missing on purpose: Init puts the face line back to its starting place
    // and angle. The two alphas come in the order of the update, not in the order they were
    // written.
    EXPECT_EQ(Frame(), (Calls{"SetEyebrowInfoAlpha(0.5)", "SetBlushInfoAlpha(0.25)"}));
}

TEST_F(MakeupComponentTest, SetUpTakesTheRoleMaterialsAndResetsTheFaceLine) {
    // Values unlike the defaults, so that the checks below show Init overwriting the position and
    // the rotation while it keeps the Gender.
    component->m_DecalPosition = {1, 2};
    component->m_Rotate = 9;
    component->Gender = avatar::ModelType::Male;
    component->Init("1");
    EXPECT_EQ(component->m_HeadMaterial, face);
    EXPECT_EQ(component->m_BodyMaterial, body);
    EXPECT_EQ(component->m_LashesMaterial, lashes);
    EXPECT_EQ(component->m_EyeMaterial, eye);
    EXPECT_EQ(component->m_BlitMaterial, blit);
    EXPECT_EQ(component->LY_Material, ripples);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "材质球设置完成"));
    EXPECT_EQ(component->m_DecalPosition, (engine::Vector2Int{512, 420}));
    // The last position is reset together with the position. If only one of them were, the next
    // update would see a change and draw a face line nobody asked for.
    EXPECT_EQ(component->m_LastDecalPosition, (engine::Vector2Int{512, 420}));
    EXPECT_FLOAT_EQ(component->m_DecalSize, 1.0f);
    EXPECT_FLOAT_EQ(component->m_Rotate, 0.0f);
    EXPECT_EQ(calls, Calls{"Initialize(2)"}) << "the kind set on the component";
    EXPECT_EQ(Frame(), Calls{}) << "the reset face line is not drawn";

    // An unknown role: logged; a compositor is still made.
    auto* other = engine::GameObject::Create("other")->AddComponent<makeup>();
    // No materials are registered for this name, so the lookup fails. That must be reported but
    // must not stop set-up, or later updates would have no compositor to call.
    other->Init("nobody");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "角色材质球未找到：nobody"));
    EXPECT_TRUE(other->m_makeup);

    // The engine-start set-up runs only for editor objects.
    auto* editor = engine::GameObject::Create("editor")->AddComponent<makeup>();
    // Has to be set before the next frame, because that is when the engine-start set-up looks at
    // it.
    editor->isEditor = true;
    auto* plain = engine::GameObject::Create("plain")->AddComponent<makeup>();
    Frame();
    EXPECT_TRUE(editor->m_makeup);
    // This path starts the face line at (512, 512), while Init uses (512, 420), so the two are not
    // interchangeable.
    EXPECT_EQ(editor->m_DecalPosition, (engine::Vector2Int{512, 512}));
    EXPECT_FALSE(plain->m_makeup);
}

TEST_F(MakeupComponentTest, FaceLineSettersRecordTheFieldAndDrawTheArgument) {
    component->Init("1");
    // The field and the argument below are made to differ on purpose, to show which of them is
    // drawn and which is recorded.
    component->m_Rotate = 10;
    component->SetFacelinerRot(30);
    EXPECT_EQ(calls.back(), "SetFacelinerRot(30)");
    // The setter drew 30 but recorded the 10 from the field as the last value. The update compares
    // 10 with 10, so it neither draws again nor undoes the 30.
    EXPECT_EQ(Frame(), Calls{}) << "m_Rotate and m_LastRotate both hold 10";
    EXPECT_FLOAT_EQ(component->m_LastRotate, 10.0f);
}

TEST_F(MakeupComponentTest, ADirectRegionIsNotUndoneByTheNextUpdate) {
    component->Init("1");
    // SetRegion writes the material at once and stores the value in Region as well. If the field
    // kept its old value, the next update could put that back over the 0.7.
    component->SetRegion(0.7f);
    Frame();
    EXPECT_FLOAT_EQ(ripples->GetVector("_FlowParams").w, 0.7f);
    EXPECT_FLOAT_EQ(component->Region, 0.7f);
    // Without a highlight material only the value is stored.
    component->LY_Material = nullptr;
    component->Region = 0.2f;
    Frame();
    EXPECT_FLOAT_EQ(component->regionLast, 0.2f);
}

// A value the user has chosen is carried over to a new hair; one that was not chosen is read from
// the new material into the field. Both halves are tested on the same component, so the order of
// the steps matters.
TEST_F(MakeupComponentTest, ANewHairKeepsItsOwnLookUntilTheUserChoosesOne) {
    component->Init("1");
    auto first = MakeMaterial("Stage/Hair", "hair_a");
    first->SetVector("_MainColor", {0.4f, 0.3f, 0.2f, 1});
    // The x component is read as the perm strength and y as its frequency: 0.6 and 7 must show up
    // in the component's fields below.
    first->SetVector("_PermParam", {0.6f, 7, 0, 0});
    component->SetHairMaterial("1", first);
    EXPECT_EQ(RoleManager::Role_Materials()["1"]["Hair"], first);
    EXPECT_EQ(component->m_makeup->m_HairMaterial, first);
    EXPECT_EQ(component->HairColor, Color(0.4f, 0.3f, 0.2f, 1));
    EXPECT_FLOAT_EQ(component->PermStrength, 0.6f);
    EXPECT_FLOAT_EQ(component->PermFrequency, 7.0f);
    // Taking over the hair's values changes the fields, so the last values have to follow.
    // Otherwise the update would treat them as choices of the user.
    EXPECT_EQ(Frame(), Calls{}) << "the hair's own values are not written back";

    // The user chooses a colour, a dye region and a fade; a second hair gets them.
    auto dye = MakeTexture("dye", 8, 8);
    component->HairColor = {1, 0, 0, 1};
    component->DyeRegion = dye;
    component->FadeOffset = 0.25f;
    // This frame is what turns the three writes into choices: the update sees them differ from the
    // last values and hands them on.
    Frame();
    auto second = MakeMaterial("Stage/Hair", "hair_b");
    second->SetVector("_MainColor", {0, 0, 1, 1});
    second->SetVector("_PermParam", {0.1f, 2, 0, 0});
    // Cleared here because no frame runs before the check, so the list then shows only what
    // SetHairMaterial does by itself. It applies the colour first, then the dye region and the
    // fade, unlike the update, which has the hair colour after both.
    calls.clear();
    component->SetHairMaterial("1", second);
    EXPECT_EQ(calls, (Calls{"SetHairColor(1,0,0,1)", "SetDyeRegion(dye)", "SetFadeOffset(0.25)"}));
    EXPECT_EQ(component->HairColor, Color(1, 0, 0, 1)) << "the choice stays";
    EXPECT_FLOAT_EQ(component->PermStrength, 0.1f) << "perm was never chosen: the new hair's own";
    EXPECT_EQ(Frame(), Calls{});

    // Through the hair object: the first renderer's own material instance.
    auto* hairGo = engine::GameObject::Create("hair");
    auto* child = engine::GameObject::Create("mesh");
    // The renderer sits on a child, so the lookup has to search below the hair object as well as
    // on it.
    child->transform()->SetParent(hairGo->transform());
    auto* renderer = child->AddComponent<engine::MeshRenderer>();
    renderer->setSharedMaterial(second);
    component->SetHairMaterial("1", hairGo);
    auto taken = RoleManager::Role_Materials()["1"]["Hair"];
    ASSERT_TRUE(taken);
    // The hair object's renderer is asked for its own instance, not the shared material, so
    // changing this role's hair does not change others using the same one. Asking the renderer
    // again gives the same instance, so the table and the renderer agree.
    EXPECT_NE(taken, second);
    EXPECT_EQ(taken, renderer->material());
    // An object without a renderer has no material to take; that is logged as an error.
    component->SetHairMaterial("1", engine::GameObject::Create("bald"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "头发材质球未找到"));
}

TEST_F(MakeupComponentTest, QuittingGivesTheMaterialsBack) {
    component->Init("1");
    // Drops the Initialize call made by Init, so that the check covers quitting alone.
    calls.clear();
    component->OnApplicationQuit();
    EXPECT_EQ(calls, Calls{"ResetMaterials()"});
}

// With the real compositor: a second set-up keeps the makeup on the face.
class MakeupReinitTest : public MakeupComponentTest {
protected:
    void SetUp() override {
        MakeupComponentTest::SetUp();
        // Has to come after the base SetUp, which installs the recording factory. The real manager
        // draws through the fixture's blitter, so here the blits are examined and the calls list
        // stays empty.
        makeup::SetCompositorFactory([this] { return std::make_unique<MakeupManager>(blitter); });
    }
};

TEST_F(MakeupReinitTest, ASecondSetUpKeepsWhatWasDrawnAndReleasesTheOldTargets) {
    component->Init("1");
    auto blushTex = MakeTexture("blush", 64, 64);
    component->BlushTexture = blushTex;
    component->BlushAlpha = 0.4f;
    component->SkinBumpScale = 0.3f;
    Frame();
    // A weak pointer, so that the test itself does not keep the old target alive and spoil the
    // check for its release.
    std::weak_ptr<engine::RenderTexture> oldTarget = component->m_makeup->m_FaceCombined;
    ASSERT_EQ(face->GetTexture("_MainTex"), oldTarget.lock());

    // Forgets the blits of the first round, so what follows shows only what the second Init draws,
    // without a frame in between.
    blitter->blits.clear();
    component->Init("1");
    // Passes either when the object is gone or when someone still holds it but it is no longer
    // alive as a render texture.
    EXPECT_FALSE(!oldTarget.expired() && oldTarget.lock()->alive()) << "the old target is released";
    auto* m = component->m_makeup.get();
    // Before the second Init the face's _MainTex was the old composite. Had that been taken as the
    // base, the blush already in it would be drawn a second time on top; so the original map has
    // to be used again.
    EXPECT_EQ(m->slot(MakeupManager::MMP_FACE_BASE).m_Image, faceMap) << "composites over the real base map";
    EXPECT_EQ(face->GetTexture("_MainTex"), m->m_FaceCombined);
    ASSERT_FALSE(blitter->blits.empty());
    // The order matters: the base is copied first and the blush blended over it last, with the
    // alpha of 0.4 that was set before the second Init.
    const BlitRecord& last = blitter->blits.back();
    EXPECT_EQ(last.source, blushTex.get());
    EXPECT_FLOAT_EQ(last.mixColor.a, 0.4f);
    EXPECT_EQ(blitter->blits[blitter->blits.size() - 2].source, faceMap.get());
    EXPECT_FLOAT_EQ(face->GetFloat("_BumpScale"), 0.3f);
    // Values never handed on are not invented: the brow colour stays the face's own.
    EXPECT_EQ(face->GetColor("_Eyebronw_Color"), MakeMaterial("Stage/Face", "x")->GetColor("_Eyebronw_Color"));

    // Quitting still gives the face its own map and properties.
    component->OnApplicationQuit();
    // The second set-up must still know the original state: the map from before the first
    // composite and a bump scale of 1, not the 0.3 that was in the material when it began.
    EXPECT_EQ(face->GetTexture("_MainTex"), faceMap);
    EXPECT_FLOAT_EQ(face->GetFloat("_BumpScale"), 1.0f);
}

}  // namespace
}  // namespace makeup_test

namespace makeup_test {
namespace {

class RoleTablesTest : public stage_test::PlayerFixture {};

// Starts from a reset so that entries left by other tests do not matter, then checks lookups that
// hit and miss, the creation message and the common reset.
TEST_F(RoleTablesTest, TheMaterialTableIsMadeOnFirstUseAndResetTogether) {
    RoleManager::ResetTables();
    EXPECT_FALSE(RoleManager::FindMaterial("1", "Face"));
    auto mat = MakeMaterial("Stage/Face", "head");
    RoleManager::Role_Materials()["1"]["Face"] = mat;
    // A role may have an entry that holds no material. Looking it up gives the same empty result
    // as a role that does not exist, so callers need only one check.
    RoleManager::Role_Materials()["1"]["Blit"] = nullptr;  // no blit material in the bundle
    RoleManager::Role_BonesDic["1"]["Bip001"] = engine::GameObject::Create("Bip001")->transform();
    EXPECT_EQ(RoleManager::FindMaterial("1", "Face"), mat);
    EXPECT_FALSE(RoleManager::FindMaterial("1", "Blit"));
    EXPECT_FALSE(RoleManager::FindMaterial("2", "Face"));
    int created = 0;
    // Adds 1 for each log entry that equals the message. The table is used several times above, so
    // a total of 1 shows that it is made once and then reused.
    for (const auto& r : Log()) created += r.message == "RoleManager 派生 RoleMaterial字典管理角色材质球";
    EXPECT_EQ(created, 1);
    // Materials and bones are emptied by the same call, so a role cannot keep the bones of one
    // set-up beside the materials of another.
    RoleManager::ResetTables();
    EXPECT_TRUE(RoleManager::Role_BonesDic.empty());
    EXPECT_TRUE(RoleManager::Role_Materials().empty());
}

}  // namespace
}  // namespace makeup_test
