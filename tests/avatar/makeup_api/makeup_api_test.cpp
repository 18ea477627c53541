// The makeup command API on a sample role: every setter group writes its
// value field and answers as the host expects, texture setters answer when
// their load reports, and appearance records set every makeup field.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/makeup_api/makeup_commands.h"
#include "avatar/registry/role_manager.h"
#include "core/callback_manager.h"
#include "core/app_const.h"
#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/renderer.h"
#include "engine/io/storage.h"
#include "engine/gfx/material.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "records/custom_color.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "tests/avatar/makeup/recording_compositor.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace {

using avatar::makeup;
using avatar::MakeupCommands;
using avatar::MakeupFields;
using avatar::MakeUpManager;
using avatar::TexturePtr;
using engine::Color;
using Answers = std::vector<std::vector<std::string>>;

// Each call makes a separate object, so comparing pointers later tells exactly which bundle
// reached a field. The pixels are never filled in, because only identity, name and size matter
// here.
TexturePtr MakeTexture(const std::string& name) {
    auto t = std::make_shared<engine::Texture2D>(4, 4, engine::TextureFormat::RGBA32, false);
    t->setName(name);
    return t;
}

// Gives the encoded bytes that the record form of a colour setter takes.
std::vector<std::uint8_t> ColourRecord(float r, float g, float b, float a) {
    Tutorial::CustomColor c;
    c.set_r(r), c.set_g(g), c.set_b(b), c.set_a(a);
    return records::Encode(c);
}

// Compares channel by channel with a small tolerance, since the colours come from divisions by 255
// or from a conversion through hue and saturation. The text names the failing setter in loops over
// many of them.
void ExpectColour(Color got, Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-6) << what;
    EXPECT_NEAR(got.g, want.g, 1e-6) << what;
    EXPECT_NEAR(got.b, want.b, 1e-6) << what;
    EXPECT_NEAR(got.a, want.a, 1e-6) << what;
}

// A role with a makeup component, a bundle store that answers texture loads
// when the test says so, and a host that records the answers.
class MakeupApiTest : public stage_test::PlayerFixture {
protected:
    // The component is registered under "r1", the role ID the tests pass to the commands; the name
    // of the game object plays no part in that entry. The callback manager is reset so that keys
    // left by an earlier test cannot count here.
    void SetUp() override {
        PlayerFixture::SetUp();
        host = stage_test::InstallRecordingHost();
        stage::CallBackManager::Reset();
        role = engine::GameObject::Create("role");
        component = role->AddComponent<makeup>();
        MakeUpManager::makeups()["r1"] = component;
        // Replaces the loader by one that only queues the request, so a test decides when, and in
        // which order, the loads report.
        MakeUpManager::textureLoader = [this](const std::string& name, stage::LoadCallBackHandler load) {
            pending.push_back({name, std::move(load)});
        };
        // Every bundle holds a texture that carries the bundle's own name. A name not in this list
        // acts as a bundle without a texture.
        for (const char* name : {"brow", "line", "liner", "shadow", "area", "lid", "relief", "lash", "blush", "lip",
                                 "dye", "pupil", "mask"})
            bundles[name] = MakeTexture(name);
    }
    // The tables, the callbacks and the host factory are static and would carry over into the next
    // test; the loader also captures this fixture. They are reset before the base fixture goes
    // down.
    void TearDown() override {
        MakeUpManager::ResetTables();
        avatar::RoleManager::ResetTables();
        stage::CallBackManager::Reset();
        stage::AndroidLink::SetHostFactory(nullptr);
        PlayerFixture::TearDown();
    }
    // Reports every pending load, in request order (or reversed).
    void Deliver(bool reversed = false) {
        // The queue is moved out first, so a handler that asks for another load adds to a fresh
        // queue and not to the one being walked. The clear gives the moved-from vector a known
        // state.
        auto loads = std::move(pending);
        pending.clear();
        if (reversed) std::reverse(loads.begin(), loads.end());
        for (auto& [name, load] : loads) {
            auto hp = std::make_shared<stage::HandlerParam>();
            hp->assetName = name;
            // An unknown name leaves assetObj as it was constructed, which is how a missing
            // texture is reported. The pointer is a raw one; the bundles map keeps the texture
            // alive.
            if (auto it = bundles.find(name); it != bundles.end()) hp->assetObj = it->second.get();
            load(hp);
        }
    }
    // Each answer is a list of texts: the name of the setter, then "True" or "False".
    Answers AnswersTo(const std::string& base) { return host->PayloadsOf(base); }

    std::shared_ptr<stage_test::HostRecord> host;
    engine::GameObject* role = nullptr;
    // Not owned: it belongs to the role object and dangles once a test destroys the role.
    makeup* component = nullptr;
    // Requests in the order they were made, each with the handler that Deliver will call.
    std::vector<std::pair<std::string, stage::LoadCallBackHandler>> pending;
    std::map<std::string, TexturePtr> bundles;
    // Compositors made by the tests write to this list through a plain pointer, so it lives in the
    // fixture and not in a test body.
    std::vector<std::string> compositorCalls;
};

// One row of the value table: what is sent and what the component must hold afterwards. The field
// is read through a function and not a member pointer, because the decal position is a pair of
// integers that has to be picked apart and cast.
struct FloatCase {
    const char* op;
    float value;
    std::function<float(const makeup&)> field;
    float stored;
};

// Runs one table over all float setters. Most store their value unchanged; the faceliner position,
// size and rotation are converted first.
TEST_F(MakeupApiTest, ValueSettersConvertStoreAndAnswerTrueAtOnce) {
    const auto posX = [](const makeup& m) { return static_cast<float>(m.m_DecalPosition.x); };
    const auto posY = [](const makeup& m) { return static_cast<float>(m.m_DecalPosition.y); };
    // X runs from 220 to 804 and Y downwards from 640 to 200. The odd inputs pin the rounding of
    // halves to the even neighbour: 220 + 584 * 0.0625 = 256.5 is stored as 256, and 640 - 440 *
    // 0.9375 = 227.5 as 228. Plain truncation would give 227 for the second, and rounding halves
    // up 257 for the first. A rotation of 0.25 is a quarter turn, 90 degrees.
    const std::vector<FloatCase> cases = {
        {"SetFacelinerInfoPositionX", 0, posX, 220},       {"SetFacelinerInfoPositionX", 0.5f, posX, 512},
        {"SetFacelinerInfoPositionX", 1, posX, 804},       {"SetFacelinerInfoPositionX", 0.0625f, posX, 256},
        {"SetFacelinerInfoPositionY", 0, posY, 640},       {"SetFacelinerInfoPositionY", 0.5f, posY, 420},
        {"SetFacelinerInfoPositionY", 1, posY, 200},       {"SetFacelinerInfoPositionY", 0.9375f, posY, 228},
        {"SetFacelinerInfoSize", 0.2f, [](const makeup& m) { return m.m_DecalSize; }, 1.0f},
        {"SetFacelinerInfoRotation", 0.25f, [](const makeup& m) { return m.m_Rotate; }, 90},
        {"SetEyebrowInfoAlpha", 0.3f, [](const makeup& m) { return m.EyebrowAlpha; }, 0.3f},
        {"SetFacelinerInfoAlpha", 0.3f, [](const makeup& m) { return m.FacelinerAlpha; }, 0.3f},
        {"SetEyelinerInfoAlpha", 0.3f, [](const makeup& m) { return m.EyelineAlpha; }, 0.3f},
        {"SetEyeMakeupInfoAlpha", 0.3f, [](const makeup& m) { return m.EyeMakeupeAlpha; }, 0.3f},
        {"SetPupilSize", 0.3f, [](const makeup& m) { return m.PupilSize; }, 0.3f},
        {"SetCorneaSize", 0.3f, [](const makeup& m) { return m.CorneaSize; }, 0.3f},
        {"SetWhitesLight", 0.3f, [](const makeup& m) { return m.WhitesLight; }, 0.3f},
        {"SetBlushInfoAlpha", 0.3f, [](const makeup& m) { return m.BlushAlpha; }, 0.3f},
        {"SetLipGlossInfoAlpha", 0.3f, [](const makeup& m) { return m.LipGlossAlpha; }, 0.3f},
        {"SetLipGlossWettability", 0.3f, [](const makeup& m) { return m.LipGlossWettability; }, 0.3f},
        {"SetLipGlossLacque", 0.3f, [](const makeup& m) { return m.LipGlossLacque; }, 0.3f},
        {"SetFlashPointDensity", 0.3f, [](const makeup& m) { return m.FlashPointDensity; }, 0.3f},
        {"SetFlashPointLight", 0.3f, [](const makeup& m) { return m.FlashPointLight; }, 0.3f},
        {"SetFlashPointSize", 0.3f, [](const makeup& m) { return m.FlashPointSize; }, 0.3f},
        {"SetSkinLight", 0.3f, [](const makeup& m) { return m.SkinLight; }, 0.3f},
        {"SetPermStrength", 0.3f, [](const makeup& m) { return m.PermStrength; }, 0.3f},
        {"SetPermFrequency", 0.3f, [](const makeup& m) { return m.PermFrequency; }, 0.3f},
        {"SetDyeStrength", 0.3f, [](const makeup& m) { return m.DyeStrength; }, 0.3f},
        {"SetFadeOffset", 0.3f, [](const makeup& m) { return m.FadeOffset; }, 0.3f},
    };
    for (const FloatCase& c : cases) {
        // The callback key is the setter's name with a numbered suffix, and the host hears the
        // name without it: "SetPupilSize_12345" is answered as "SetPupilSize".
        MakeupCommands::SetFloat(c.op, "r1", c.value, std::string(c.op) + "_12345");
        EXPECT_FLOAT_EQ(c.field(*component), c.stored) << c.op << " " << c.value;
        // No load is delivered before this check, so the answer must come from within the call.
        // The last answer is taken because the position setters run several times under one name.
        EXPECT_EQ(AnswersTo(c.op).back(), (std::vector<std::string>{c.op, "True"})) << c.op;
    }
    MakeupCommands::SetFlag("SetFlashPoint", "r1", true, "SetFlashPoint_1");
    MakeupCommands::SetFlag("SetEyeMakeupInfoColorOri", "r1", true, "SetEyeMakeupInfoColorOri_1");
    EXPECT_TRUE(component->IsFlashPoint);
    EXPECT_TRUE(component->EyeMakeupeColorOri);
    EXPECT_EQ(AnswersTo("SetFlashPoint").size(), 1u);
}

TEST_F(MakeupApiTest, PositionsThatDoNotFitAPixelAreRefused) {
    // Each value fails in its own way: 1e10 would land at about 5.84e12 in X, far beyond a 32-bit
    // integer, while NaN and infinity have no whole-number value at all. Casting any of them to
    // int would be undefined behaviour.
    for (float bad : {1e10f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        MakeUpManager::SetFacelinerInfoPositionX("r1", bad, "SetFacelinerInfoPositionX_1");
        MakeUpManager::SetFacelinerInfoPositionY("r1", bad, "SetFacelinerInfoPositionY_1");
    }
    // The position keeps its starting value, the host hears nothing, and each refusal logs one
    // error: three values on two axes make six.
    EXPECT_EQ(component->m_DecalPosition, (engine::Vector2Int{0, 0}));
    EXPECT_TRUE(host->Answers().empty());
    EXPECT_EQ(CountLog(engine::LogType::Error), 6);
}

using ColourField = Color MakeupFields::*;
// Pairs a setter with the field it must write. The pointer to member lets one loop both preset and
// check that field on any component.
struct ColourOp {
    const char* op;
    ColourField field;
};
// Shared by the test of the colour setters and the test of records that leave colours out, so a
// colour added here is covered by both.
const ColourOp kColourOps[] = {
    {"SetEyebrowInfoColor", &MakeupFields::EyebrowColor},   {"SetFacelinerInfoColor", &MakeupFields::FacelinerColor},
    {"SetEyelinerInfoColor", &MakeupFields::EyelinerColor}, {"SetEyeMakeupInfoColor", &MakeupFields::EyeMakeupeColor},
    {"SetPupilInfoColor", &MakeupFields::PupileColor},      {"SetBlushInfoColor", &MakeupFields::BlushColor},
    {"SetLipGlossInfoColor", &MakeupFields::LipGlossColor}, {"SetDyeColor", &MakeupFields::DyeColor},
    {"SetFadeColor", &MakeupFields::FadeColor},             {"SetHairColor", &MakeupFields::HairColor},
    {"SetSkinColor", &MakeupFields::SkinColor},
};

// Sends each setter every text form first, then a valid record, then damaged bytes; each step
// starts from the field value the one before it left, apart from the texts, which preset it.
TEST_F(MakeupApiTest, ColourTextsAndRecordsReachTheirFields) {
    struct TextCase {
        const char* text;
        Color stored;
    };
    // Three, four, six or eight hex digits without a leading # are accepted. Short forms double
    // each digit, so the 8 in "00f8" becomes hex 88, which is 136, and a missing alpha means
    // opaque. Any other text in the table, the empty one included, stores all zeros.
    const TextCase texts[] = {
        {"FF0000", {1, 0, 0, 1}},     {"FF000080", {1, 0, 0, 128 / 255.f}}, {"0f0", {0, 1, 0, 1}},
        {"00f8", {0, 0, 1, 136 / 255.f}}, {"red", {0, 0, 0, 0}},             {"#FF0000", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (const ColourOp& op : kColourOps) {
        for (const TextCase& t : texts) {
            // The field starts at a value no case expects, so a setter that stored nothing cannot
            // pass for one that stored zeros.
            static_cast<MakeupFields&>(*component).*op.field = {0.5f, 0.5f, 0.5f, 0.5f};
            MakeupCommands::SetColorText(op.op, "r1", t.text, std::string(op.op) + "_1");
            ExpectColour(static_cast<MakeupFields&>(*component).*op.field, t.stored, std::string(op.op) + " " + t.text);
        }
        // Texts that do not parse are answered too, so there is one answer for each text.
        EXPECT_EQ(AnswersTo(op.op).size(), std::size(texts)) << op.op;
        if (std::string(op.op) == "SetSkinColor") continue;  // no record form
        // A record carrying only R leaves alpha 0.
        MakeupCommands::SetColorRecord(op.op, "r1", ColourRecord(1, 0, 0, 0), std::string(op.op) + "_2");
        ExpectColour(static_cast<MakeupFields&>(*component).*op.field, {1, 0, 0, 0}, op.op);
        // Bytes that are no record change nothing and answer nothing.
        const auto answered = host->Answers().size();
        // The field still holds the red of the record before, so a setter that cleared it on a
        // failed decode would be caught as well.
        MakeupCommands::SetColorRecord(op.op, "r1", {0x0a, 0x05, 1}, std::string(op.op) + "_3");
        ExpectColour(static_cast<MakeupFields&>(*component).*op.field, {1, 0, 0, 0}, op.op);
        EXPECT_EQ(host->Answers().size(), answered) << op.op;
    }
}

// Only the saturation is replaced. Alpha is not kept: it starts at 0.3 and comes back as 1.
TEST_F(MakeupApiTest, HairSaturationKeepsHueAndValue) {
    component->HairColor = {0.8f, 0.4f, 0.2f, 0.3f};
    MakeUpManager::SetHairSaturability("r1", 0, "SetHairSaturability_1");
    // Without saturation every channel rises to the largest one, 0.8.
    ExpectColour(component->HairColor, {0.8f, 0.8f, 0.8f, 1}, "grey");
    component->HairColor = {0.8f, 0.4f, 0.2f, 0.3f};
    MakeUpManager::SetHairSaturability("r1", 0.5f, "");
    // The start colour is set again because grey has lost its hue. At saturation 0.5 the smallest
    // channel is 0.8 * (1 - 0.5) = 0.4. Green lies a third of the way from blue to red, as (0.4 -
    // 0.2) / (0.8 - 0.2) = 1/3, and keeps that place: 0.4 + 0.4 / 3 = 0.533, which is what the
    // expression gives.
    ExpectColour(component->HairColor, {0.8f, 0.8f * (1 - 0.5f * 2 / 3.f), 0.4f, 1}, "half");
}

using TextureField = TexturePtr MakeupFields::*;
// Names the setter, the bundle to ask for and the field that must receive the bundle's texture.
struct TextureOp {
    const char* op;
    const char* bundle;
    TextureField field;
};

// Takes every single-texture setter through a load that succeeds, one that finds nothing and a
// request with an empty name. The steps build on each other, as the later ones expect the texture
// of the first to stay.
TEST_F(MakeupApiTest, TextureSettersAnswerWhenTheirLoadReports) {
    const TextureOp ops[] = {
        {"SetEyebrowInfoTexture", "brow", &MakeupFields::EBrowTexture},
        {"SetFaceLineInfoTexture", "line", &MakeupFields::FaceLineTexture},
        {"SetEyelinerInfoTexture", "liner", &MakeupFields::EyelinerTexture},
        {"SetEyeMakeupInfoTexture", "shadow", &MakeupFields::EyeMakeupeTexture},
        {"SetEyeMakeupInfoArea", "area", &MakeupFields::EyeMakeupArea},
        {"SetEyeLidInfoTexture", "lid", &MakeupFields::EyeLidTexture},
        {"SetEyeLidBumpTexture", "relief", &MakeupFields::EyeLidBumpTexture},
        {"SetEyeLashesInfoTexture", "lash", &MakeupFields::EyeLashesTexture},
        {"SetBlushInfoTexture", "blush", &MakeupFields::BlushTexture},
        {"SetLipGlossInfoTexture", "lip", &MakeupFields::LipGlossTexture},
        {"SetDyeRegion", "dye", &MakeupFields::DyeRegion},
    };
    for (const TextureOp& op : ops) {
        const std::string base = op.op;
        // A reference into the component, so each check below sees the present value of the field.
        auto& field = static_cast<MakeupFields&>(*component).*op.field;
        MakeupCommands::SetTexture(op.op, "r1", op.bundle, base + "_1");
        EXPECT_TRUE(AnswersTo(base).empty()) << base << " answered before its load";
        EXPECT_EQ(field, nullptr) << base;
        // The setter has only queued its request so far; field and answer may change only in this
        // call.
        Deliver();
        // Compares pointers, so the field must hold the very texture of the bundle and not a copy.
        EXPECT_EQ(field, bundles[op.bundle]) << base;
        EXPECT_EQ(AnswersTo(base), (Answers{{base, "True"}})) << base;

        // A bundle that holds no texture: false, the texture stays.
        MakeupCommands::SetTexture(op.op, "r1", "nothing_here", base + "_2");
        Deliver();
        EXPECT_EQ(field, bundles[op.bundle]) << base;
        EXPECT_EQ(AnswersTo(base).back(), (std::vector<std::string>{base, "False"})) << base;

        // An empty name loads nothing and answers nothing.
        MakeupCommands::SetTexture(op.op, "r1", "", base + "_3");
        EXPECT_TRUE(pending.empty()) << base;
        // The two answers are the "True" and the "False" from above; the empty name has added
        // none.
        EXPECT_EQ(AnswersTo(base).size(), 2u) << base;
    }
    // The runs of spaces in the second text are part of the log line, so the spacing has to match
    // exactly.
    EXPECT_TRUE(LogContains(engine::LogType::Log, "nothing_here未找到！"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "Load     line   End  :"));
}

// Such a name is refused before the loader is asked, so the answer comes without a call to
// Deliver.
TEST_F(MakeupApiTest, TextureNamesThatLeaveTheBundleFolderFailLikeAMissingBundle) {
    // The three names cover a step up at the start, an absolute path, and a path that starts
    // inside the folder but climbs out: a, back to the folder, then above it.
    for (const char* bad : {"../secret", "/etc/passwd", "a/../../b"}) {
        MakeUpManager::SetBlushInfoTexture("r1", bad, "SetBlushInfoTexture_1");
        EXPECT_TRUE(pending.empty()) << bad;
        EXPECT_EQ(AnswersTo("SetBlushInfoTexture").back(), (std::vector<std::string>{"SetBlushInfoTexture", "False"}));
    }
    // One error is logged for each refused name.
    EXPECT_EQ(CountLog(engine::LogType::Error), 3);
    EXPECT_EQ(component->BlushTexture, nullptr);
}

// Two loads report under one callback key. The host gets a single answer, when the second one
// arrives, and it is "True" only if both textures were found.
TEST_F(MakeupApiTest, PupilTexturesShareOneFlagAndTheHostHearsTheSecondReport) {
    struct PupilCase {
        const char* diff;
        const char* mask;
        bool reversed;  // the mask reports first
        const char* heard;
    };
    // Lists the outcomes in both delivery orders, because an answer taken from the last report
    // alone would be right in some rows and wrong in others.
    const PupilCase cases[] = {
        {"pupil", "mask", false, "True"},
        {"pupil", "mask", true, "True"},
        {"gone", "mask", true, "False"},   // the missing diffuse reports last
        {"pupil", "gone", false, "False"},
        {"pupil", "gone", true, "False"},  // a found diffuse reporting last does not hide the missing mask
        {"gone", "mask", false, "False"},
    };
    for (const PupilCase& c : cases) {
        auto& callbacks = stage::CallBackManager::instance();
        // The 2 is the number of reports the key waits for, one for the diffuse texture and one
        // for the mask.
        const std::string key = callbacks.addMethod("SetPupilInfoTexture", 2);
        // Answers from earlier rows stay in the host's list, so each row counts from here.
        const auto before = AnswersTo("SetPupilInfoTexture").size();
        // The diffuse load is requested before the mask, which is why reversed delivery makes the
        // mask report first.
        MakeUpManager::SetPupilInfoTexture("r1", c.diff, c.mask, key);
        Deliver(c.reversed);
        const auto heard = AnswersTo("SetPupilInfoTexture");
        // Stops the test if the count is wrong, since back() on an empty list would be undefined.
        ASSERT_EQ(heard.size(), before + 1) << c.diff << c.mask;
        EXPECT_EQ(heard.back()[1], c.heard) << c.diff << " " << c.mask << " " << c.reversed;
    }
    // The last rows asked for missing textures, so this also shows that a failed load leaves the
    // earlier texture in place.
    EXPECT_EQ(component->PupilTexture, bundles["pupil"]);
    EXPECT_EQ(component->PupilMaskTexture, bundles["mask"]);

    // One empty name: no load, and the key expecting two reports stays.
    const std::string key = stage::CallBackManager::instance().addMethod("SetPupilInfoTexture", 2);
    MakeUpManager::SetPupilInfoTexture("r1", "pupil", "", key);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(stage::CallBackManager::instance().pendingCount(key), 2);
}

// Five failures, five errors: four commands for a role that is not registered, and one load whose
// role is gone by the time it reports.
TEST_F(MakeupApiTest, UnknownOrDeletedRolesAreLoggedAndNotAnswered) {
    MakeUpManager::SetEyebrowInfoAlpha("nobody", 0.5f, "SetEyebrowInfoAlpha_1");
    MakeUpManager::SetHairColor("nobody", std::string("FF0000"), "SetHairColor_1");
    MakeUpManager::SetEyebrowInfoTexture("nobody", "brow", "SetEyebrowInfoTexture_1");
    MakeUpManager::SetRegion("nobody", 21, "SetRegion_1");
    // An unknown role is turned away before a load is requested, so the texture setter above has
    // queued nothing.
    EXPECT_TRUE(pending.empty());
    // A load that reports after its role went.
    MakeUpManager::SetEyebrowInfoTexture("r1", "brow", "SetEyebrowInfoTexture_2");
    // The role is destroyed between the request and the report. From here on component dangles and
    // must not be used.
    engine::DestroyImmediate(role);
    Deliver();
    EXPECT_TRUE(host->Answers().empty());
    EXPECT_EQ(CountLog(engine::LogType::Error), 5);
}

// Goes through the outcomes of SetRegion: a preset for each model type, an index without a preset,
// a preset without a highlight, and a role whose model type is not known.
TEST_F(MakeupApiTest, RegionMovesTheHighlightOfPresetsOnly) {
    auto ripples = std::make_shared<engine::Material>(engine::Shader::Find("Stage/HighLight"));
    avatar::RoleManager::Role_Materials()["r1"] = {{"Ripples", ripples}};
    std::optional<avatar::ModelType> kind = avatar::ModelType::Female;
    // The hook reads the local variable by reference, so changing kind below changes what the next
    // call sees. It must not be called after this body has ended.
    MakeUpManager::roleModelType = [&kind](const std::string&) { return kind; };

    MakeUpManager::SetRegion("r1", 21, "SetRegion_1");
    // Index 21 is looked up and not stored as it is: Region becomes 154, and the centre of the
    // highlight moves to a height that depends on the model type, 0.53 for female and 0.56 for
    // male.
    EXPECT_FLOAT_EQ(component->Region, 154);
    EXPECT_FLOAT_EQ(ripples->GetVector("_Center").y, 0.53f);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "SetRegion:    roleID=r1 index=21  CenterPoint=(0.50, 0.53)"));
    kind = avatar::ModelType::Male;
    MakeUpManager::SetRegion("r1", 21, "SetRegion_2");
    EXPECT_FLOAT_EQ(ripples->GetVector("_Center").y, 0.56f);

    // No preset under the index: nothing changes, answered true.
    component->Region = 7;
    // Region was put to 7 by hand just before, so a call that still wrote 154 would show.
    MakeUpManager::SetRegion("r1", 3.5f, "SetRegion_3");
    EXPECT_FLOAT_EQ(component->Region, 7);
    EXPECT_EQ(AnswersTo("SetRegion").size(), 3u);

    // A camera-only preset, or a role without a stored kind: error, no answer.
    MakeUpManager::regionPresets = [](bool, float index) -> std::optional<MakeUpManager::RegionPreset> {
        // The false in the first place marks a preset that does not move the highlight. The index
        // is compared exactly, which is fine for a whole number held in a float.
        if (index == 105) return MakeUpManager::RegionPreset{false, 0, {}};
        return std::nullopt;
    };
    MakeUpManager::SetRegion("r1", 105, "SetRegion_4");
    // The hook knows no preset 21, so it is removed first; the next call should fail on the
    // missing model type alone.
    MakeUpManager::regionPresets = nullptr;
    kind.reset();
    MakeUpManager::SetRegion("r1", 21, "SetRegion_5");
    EXPECT_FLOAT_EQ(component->Region, 7);
    // Still the three answers of the first three calls; the two failures logged an error each and
    // answered nothing.
    EXPECT_EQ(AnswersTo("SetRegion").size(), 3u);
    EXPECT_EQ(CountLog(engine::LogType::Error), 2);
}

// A record with every makeup field set.
Tutorial::RoleInfoPB FullRecord() {
    // The numbers differ from field to field almost throughout, so a value copied into the wrong
    // field shows up in ExpectFullRecordApplied. The texture names are those of the bundles set up
    // by the fixture.
    Tutorial::RoleInfoPB r;
    r.set_roleid("r1");
    // Makes the colour channels differ from each other, so swapped channels are noticed too.
    const auto colour = [](Tutorial::CustomColor* c, float v) { c->set_r(v), c->set_g(v / 2), c->set_b(v / 4), c->set_a(1); };
    r.set_ebrowtexture("brow");
    r.set_facelinetexture("line");
    r.set_eyebrowalpha(0.11f);
    colour(r.mutable_eyebrowcolor(), 0.2f);
    r.set_facelineralpha(0.12f);
    colour(r.mutable_facelinercolor(), 0.3f);
    r.set_eyelinealpha(0.13f);
    colour(r.mutable_eyelinercolor(), 0.4f);
    r.set_eyelinertexture("liner");
    r.set_eyemakeupealpha(0.14f);
    colour(r.mutable_eyemakeupecolor(), 0.5f);
    r.set_eyemakeupetexture("shadow");
    r.set_eyelidtexture("lid");
    r.set_eyelidbumptexture("relief");
    r.set_eyelashestexture("lash");
    r.set_pupilsize(0.15f);
    r.set_corneasize(0.16f);
    r.set_whiteslight(0.17f);
    colour(r.mutable_pupilecolor(), 0.6f);
    r.set_pupiltexture("pupil");
    r.set_pupilmasktexture("mask");
    r.set_blushalpha(0.18f);
    colour(r.mutable_blushcolor(), 0.7f);
    r.set_blushtexture("blush");
    r.set_lipglossalpha(0.19f);
    colour(r.mutable_lipglosscolor(), 0.8f);
    r.set_lipglosstexture("lip");
    r.set_lipglosswettability(0.21f);
    r.set_lipglosslacque(0.22f);
    r.set_flashpointsize(0.23f);
    r.set_flashpointlight(0.24f);
    r.set_flashpointdensity(0.25f);
    r.set_isflashpoint(true);
    // Holds a colour text and not a bundle name: hex 80 is 128, so the skin colour is expected as
    // 128 / 255 in each channel.
    r.set_skintexture("808080");
    r.set_skinlight(0.26f);
    r.set_permstrength(0.27f);
    r.set_permfrequency(0.28f);
    r.set_dyestrength(0.29f);
    colour(r.mutable_dyecolor(), 0.9f);
    r.set_dyeregiontexture("dye");
    r.set_fadeoffset(0.31f);
    colour(r.mutable_fadecolor(), 1.0f);
    colour(r.mutable_haircolor(), 0.1f);
    r.set_isorieyemekeupcolor(true);
    // The faceliner's X, Y, rotation and size are stored in the range the setters take, so
    // applying the record has to convert them: 0.5, 0.5, 0.25 and 0.2 become 512, 420, 90 and 1.
    r.set_facelinex(0.5f);
    r.set_faceliney(0.5f);
    r.set_faceliner(0.25f);
    r.set_facelines(0.2f);
    return r;
}

// The counterpart of FullRecord; a field added there needs its check here. The texture loads must
// have been delivered before this is called.
void ExpectFullRecordApplied(const makeup& m, const std::map<std::string, TexturePtr>& bundles) {
    // Repeats the pattern of the colour helper in FullRecord, so the two have to change together.
    const auto c = [](float v) { return Color{v, v / 2, v / 4, 1}; };
    EXPECT_FLOAT_EQ(m.EyebrowAlpha, 0.11f);
    ExpectColour(m.EyebrowColor, c(0.2f), "eyebrow");
    EXPECT_FLOAT_EQ(m.FacelinerAlpha, 0.12f);
    ExpectColour(m.FacelinerColor, c(0.3f), "faceliner");
    EXPECT_EQ(m.m_DecalPosition, (engine::Vector2Int{512, 420}));
    EXPECT_FLOAT_EQ(m.m_Rotate, 90);
    EXPECT_FLOAT_EQ(m.m_DecalSize, 1);
    EXPECT_FLOAT_EQ(m.EyelineAlpha, 0.13f);
    ExpectColour(m.EyelinerColor, c(0.4f), "eyeliner");
    EXPECT_FLOAT_EQ(m.EyeMakeupeAlpha, 0.14f);
    ExpectColour(m.EyeMakeupeColor, c(0.5f), "eye shadow");
    EXPECT_TRUE(m.EyeMakeupeColorOri);
    EXPECT_FLOAT_EQ(m.PupilSize, 0.15f);
    EXPECT_FLOAT_EQ(m.CorneaSize, 0.16f);
    EXPECT_FLOAT_EQ(m.WhitesLight, 0.17f);
    ExpectColour(m.PupileColor, c(0.6f), "pupil");
    EXPECT_FLOAT_EQ(m.BlushAlpha, 0.18f);
    ExpectColour(m.BlushColor, c(0.7f), "blush");
    EXPECT_FLOAT_EQ(m.LipGlossAlpha, 0.19f);
    ExpectColour(m.LipGlossColor, c(0.8f), "lip gloss");
    EXPECT_FLOAT_EQ(m.LipGlossWettability, 0.21f);
    EXPECT_FLOAT_EQ(m.LipGlossLacque, 0.22f);
    EXPECT_FLOAT_EQ(m.FlashPointSize, 0.23f);
    EXPECT_FLOAT_EQ(m.FlashPointLight, 0.24f);
    EXPECT_FLOAT_EQ(m.FlashPointDensity, 0.25f);
    EXPECT_TRUE(m.IsFlashPoint);
    ExpectColour(m.SkinColor, {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}, "skin");
    EXPECT_FLOAT_EQ(m.SkinLight, 0.26f);
    EXPECT_FLOAT_EQ(m.PermStrength, 0.27f);
    EXPECT_FLOAT_EQ(m.PermFrequency, 0.28f);
    EXPECT_FLOAT_EQ(m.DyeStrength, 0.29f);
    ExpectColour(m.DyeColor, c(0.9f), "dye");
    EXPECT_FLOAT_EQ(m.FadeOffset, 0.31f);
    ExpectColour(m.FadeColor, c(1.0f), "fade");
    ExpectColour(m.HairColor, c(0.1f), "hair");
    EXPECT_FLOAT_EQ(m.Region, 0);  // no stored kind: the highlight stays
    // EyeMakeupArea has a setter but is not in this list, because FullRecord gives it no value.
    const std::pair<TexturePtr, const char*> textures[] = {
        {m.EBrowTexture, "brow"},    {m.FaceLineTexture, "line"},     {m.EyelinerTexture, "liner"},
        {m.EyeMakeupeTexture, "shadow"}, {m.EyeLidTexture, "lid"},    {m.EyeLidBumpTexture, "relief"},
        {m.EyeLashesTexture, "lash"}, {m.PupilTexture, "pupil"},      {m.PupilMaskTexture, "mask"},
        {m.BlushTexture, "blush"},   {m.LipGlossTexture, "lip"},      {m.DyeRegion, "dye"},
    };
    for (const auto& [t, name] : textures) EXPECT_EQ(t, bundles.at(name)) << name;
}

// Both values of isInit must lead to the same fields, and neither may send the host an answer,
// although the same values sent as commands would be answered.
TEST_F(MakeupApiTest, ApplyingARecordSetsEveryMakeupFieldAndAnswersNothing) {
    for (bool isInit : {false, true}) {
        MakeUpManager::InitMakeupInfo(FullRecord(), isInit);
        // The textures arrive through the queue like those of the setters, so the fields are
        // complete only after this.
        Deliver();
        ExpectFullRecordApplied(*component, bundles);
        EXPECT_TRUE(host->Answers().empty()) << isInit;
        // The second round gets a new component with default values; otherwise what the first
        // round left behind could make the checks pass.
        role = engine::GameObject::Create("role");
        component = role->AddComponent<makeup>();
        MakeUpManager::makeups()["r1"] = component;
    }
}

// A colour that is absent from the record differs from one that is present but incomplete: the
// first leaves the field alone, the second replaces it as a whole.
TEST_F(MakeupApiTest, ColoursARecordLeavesOutKeepTheRolesOwn) {
    for (bool isInit : {false, true}) {
        const Color own{0.25f, 0.5f, 0.75f, 1};
        // Set again in each round, since the round before has overwritten the hair colour.
        for (const ColourOp& op : kColourOps) static_cast<MakeupFields&>(*component).*op.field = own;
        Tutorial::RoleInfoPB r;
        r.set_roleid("r1");
        r.mutable_haircolor()->set_r(1);  // present: only R
        MakeUpManager::InitMakeupInfo(r, isInit);
        Deliver();
        for (const ColourOp& op : kColourOps) {
            // The hair record is present with red only, so its other channels read as 0 and so
            // does alpha, giving {1, 0, 0, 0} and not a mix with the role's own colour.
            const Color want = std::string(op.op) == "SetHairColor" ? Color{1, 0, 0, 0} : own;
            ExpectColour(static_cast<MakeupFields&>(*component).*op.field, want, std::string(op.op) + (isInit ? " init" : ""));
        }
        EXPECT_TRUE(pending.empty()) << "empty texture names load nothing";
    }
    // A record for a role without makeup changes nothing.
    Tutorial::RoleInfoPB other;
    // No component is registered under this ID, so the call can only log its error.
    other.set_roleid("nobody");
    MakeUpManager::InitMakeupInfo(other, false);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "InitMakeupInfo: role nobody has no makeup"));
}

// The first call takes the material registered as "Face" and creates the compositor; a second call
// for the same role must leave both as they are.
TEST_F(MakeupApiTest, SetUpTakesTheRoleMaterialsOnce) {
    auto face = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
    avatar::RoleManager::Role_Materials()["r1"] = {{"Face", face}};
    // The compositor only records, so no drawing is needed for this set-up.
    makeup::SetCompositorFactory([this] { return std::make_unique<makeup_test::RecordingCompositor>(&compositorCalls); });
    MakeUpManager::InitMakeup("r1");
    EXPECT_EQ(component->m_HeadMaterial, face);
    EXPECT_NE(component->m_makeup, nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "材质球设置完成"));
    auto* first = component->m_makeup.get();
    MakeUpManager::InitMakeup("r1");
    // The same address means the compositor was not built again, which would have thrown away its
    // state.
    EXPECT_EQ(component->m_makeup.get(), first);
    // The factory is static and captures this fixture, so it must not stay behind after the test.
    makeup::SetCompositorFactory(nullptr);
}

// Builds a small resource folder and a role of two parts, then tells from the size and name of
// each map whether it was replaced. The original maps are 4 pixels wide, the built-in ones 2 and
// 3.
TEST_F(MakeupApiTest, OnlineBundleModeSetUpPutsTheBuiltInMapsOnTheCurrentRole) {
    engine::RegisterGraphicsAssetTypes();
    const std::string resources = (tempDir_ / "Resources").string();
    ASSERT_TRUE(engine::Directory::CreateDirectory(resources));
    const auto png = [&](const char* name, int size) {
        // One value fills all bytes, four to a pixel; only the size of the picture is looked at
        // later.
        const std::vector<std::uint8_t> rgba(size * size * 4, 200);
        ASSERT_TRUE(engine::File::WriteAllBytes(resources + "/" + name + ".png",
                                                engine::ImageCodec::EncodePNG(rgba, size, size)));
    };
    // Different sizes for the two maps show that each went to its own slot and that they were not
    // swapped.
    png("Female_head_Diffuse", 2);
    png("Female_head_Normal", 3);  // no body map: the body keeps its own
    engine::Resources::setRoot(resources);

    // Makes one body part whose renderer holds a material with its own colour and normal map. The
    // material name matters: the colour map is named after it, which is how the body check below
    // recognises the map that stayed.
    const auto part = [&](const char* name, const char* material, int mapSize) {
        auto* go = engine::GameObject::Create(name);
        auto m = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
        m->setName(material);
        m->SetTexture("_MainTex", MakeTexture(std::string(material) + "_map"));
        m->SetTexture("_BumpMap", std::make_shared<engine::Texture2D>(mapSize, mapSize));
        go->AddComponent<engine::SkinnedMeshRenderer>()->setSharedMaterial(m);
        return go;
    };
    auto* head = part("H", "female_head", 4);
    auto* body = part("B", "female_body", 4);
    // The parts are entered under the current role's ID, while InitMakeup is called below for
    // "r1"; the maps go to the parts entered here.
    avatar::RoleManager::Role_Parts[stage::AppConst::currentRoleID] = {{u'H', head->transform()},
                                                                       {u'B', body->transform()}};
    // The flags are global, so their old values are kept and put back before the first check on
    // the result.
    const bool mode = stage::AppConst::BundleMode, online = stage::AppConst::BundleOnline;
    stage::AppConst::BundleMode = stage::AppConst::BundleOnline = true;
    makeup::SetCompositorFactory([this] { return std::make_unique<makeup_test::RecordingCompositor>(&compositorCalls); });
    MakeUpManager::InitMakeup("r1");
    makeup::SetCompositorFactory(nullptr);
    stage::AppConst::BundleMode = mode;
    stage::AppConst::BundleOnline = online;

    const auto headMaterial = head->GetComponent<engine::SkinnedMeshRenderer>()->materials()[0];
    // A width of 2 can only come from the diffuse picture written above, and a width of 3 on the
    // next line only from the normal map.
    EXPECT_EQ(headMaterial->GetTexture("_MainTex")->width(), 2);
    EXPECT_EQ(headMaterial->GetTexture("_BumpMap")->width(), 3);
    const auto bodyMaterial = body->GetComponent<engine::SkinnedMeshRenderer>()->sharedMaterial();
    // There is no picture for the body, so its own map stays and a warning names the missing one.
    EXPECT_EQ(bodyMaterial->GetTexture("_MainTex")->name(), "female_body_map");
    EXPECT_TRUE(LogContains(engine::LogType::Warning, "Female_body_Diffuse is missing"));
    // This has to come after the last look at the head material, which refers to those maps.
    engine::Resources::setRoot("");  // destroys the loaded maps
}

// A null record must be accepted and give no bytes at all.
TEST_F(MakeupApiTest, AbsentColourRecordSerialisesEmpty) {
    EXPECT_TRUE(MakeUpManager::CustomColorToByte(nullptr).empty());
    Tutorial::CustomColor c;
    // One channel has to be set: a message with no fields set also encodes to zero bytes and could
    // not be told from an absent one.
    c.set_r(1);
    EXPECT_FALSE(MakeUpManager::CustomColorToByte(&c).empty());
}

}  // namespace
