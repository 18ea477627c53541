// The command console: the texts its buttons send, where the host command
// table takes them, the names it only registers, and the direct buttons'
// calls with their arguments in order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/dispatcher/native_dispatcher.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "engine/core/application.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/game_object.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/widgets.h"
#include "records/protobuf_helper.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

// One command as the dispatch slot received it. The defaulted comparison covers both strings, so a
// single EXPECT_EQ checks the method name and the whole text.
struct Sent {
    std::string method, parameters;
    bool operator==(const Sent&) const = default;
};

// The preset's size worked out field by field from the wire format: a tag
// byte (two for field numbers from 16), a length byte for texts and colours,
// 4 bytes a float; the colour records hold 6 bytes (a two-byte tag and the
// float) per channel that is not 0.
std::size_t FemalePresetRecordSize(bool bundle) {
    // A text costs its tag, one length byte and its characters. One length byte is enough because
    // every text counted here is shorter than 128 bytes; a longer one would need two.
    auto text = [](std::size_t tag, std::size_t n) { return tag + 1 + n; };
    // Channels equal to 0 are left out of the wire format, so only the others count: two channels
    // give 2 + 1 + 12 = 15 bytes, three give 21.
    auto colour = [](int channels) { return 2 + 1 + 6u * channels; };
    std::size_t n = 0;
    n += text(1, 1);  // RoleID "1"
    n += 2;           // ModelType Female
    for (std::size_t len : {39u, 40u, 45u, 38u, 38u, 47u, 38u, 37u, 40u}) n += text(2, len);  // the textures
    n += colour(2) + colour(3) + colour(3) + colour(2);  // eyeliner, eye-shadow, pupil, lip gloss
    n += 7 * (2 + 4);                                    // the seven float values
    n += 2 + 1;                                          // IsFlashPoint
    // Only these three names differ between the modes. Everything before them adds up to 511
    // bytes; the bundle names add 20 + 42 + 24 for 597 in all, the folder paths 46 + 56 + 48 for
    // 661. A changed name or texture path in the preset needs its length changed here too.
    n += text(2, bundle ? 17 : 43) + text(2, bundle ? 39 : 53) + text(2, bundle ? 21 : 45);  // hair, upper, shoes
    return n;
}

// Keys numbered 1, 2, 3... after each reset, so that tests can name them.
void ResetKeys() {
    // The counter lives inside the lambda, so each call of this function starts a new one at 0 and
    // the next key gets number 1. The range arguments are ignored, which keeps the numbers
    // predictable.
    CallBackManager::Reset();
    CallBackManager::instance().setRandomSource([n = 0](int, int) mutable { return ++n; });
}

// Fixture for a console that is not on any scene object. Commands sent through the table end up in
// sent; the direct slots stay empty until a test fills them.
class ConsoleTest : public ::testing::Test {
protected:
    // Slots, keys and the bundle mode are shared by the whole process, so each test starts from
    // cleared slots and fresh key numbers.
    void SetUp() override {
        TestInterface::Reset();
        ResetKeys();
        savedBundle_ = AppConst::BundleMode;
        TestInterface::targets().dispatch = [this](const std::string& m, const std::string& p) {
            sent.push_back({m, p});
        };
    }
    // The dispatch lambda holds this fixture's address and tests add lambdas that refer to their
    // own locals, so the slots must be cleared before those objects go away.
    void TearDown() override {
        AppConst::BundleMode = savedBundle_;
        TestInterface::Reset();
        CallBackManager::Reset();
    }
    // Starts with role id "1", which is where the leading "1" in the expected texts comes from.
    TestInterface console;
    std::vector<Sent> sent;
    bool savedBundle_ = true;
};

// Presses each button on the same console and compares the one command it sent. Fields are joined
// with '#', and their number matters, because the host table picks its target from the trailing
// ones.
TEST_F(ConsoleTest, EachTextButtonSendsTheHostText) {
    struct Case {
        const char* button;
        std::function<void(TestInterface&)> press;
        Sent expected;
    };
    // Numbers must come out in their short form: 7 as "7" and not "7.0", 2.5f as "2.5", 0.1f as
    // "0.1" without float noise. The 23 rows cover 20 method names, since AddBodyAnimation,
    // OnPlayZKBodyAnimation and SetRegion appear twice with different texts.
    const std::vector<Case> cases{
        {"UnityBody", [](auto& c) { c.TestAddUnityBodyAnimation("4"); },
         {"AddBodyAnimation", "1#4#body#AnyState#CallBack#null"}},
        {"ZKBody", [](auto& c) { c.TestAddZKBodyAnimation("4"); }, {"AddBodyAnimation", "1#4#AnyState"}},
        {"UnityHand", [](auto& c) { c.TestAddUnityHandAnimation("h1"); },
         {"AddUnityHandAnimation", "1#h1#body#AnyState#CallBack#null"}},
        {"PlayUnityBody", [](auto& c) { c.TestOnPlayUnityBodyAnimation("c"); },
         {"OnPlayZKBodyAnimation", "1#c#AnyState#CallBack#null"}},
        {"PlayZKBody", [](auto& c) { c.TestOnPlayZKBodyAnimation("3"); }, {"OnPlayZKBodyAnimation", "1#3#AnyState"}},
        {"PlayHand", [](auto& c) { c.TestOnPlayUnityHandAnimation("c"); },
         {"OnPlayUnityHandAnimation", "1#c#AnyState#CallBack#null"}},
        {"Scene3D", [](auto& c) { c.TestSwitchScene3D("s"); },
         {"SwitchScene3D", "1#Texture/scenes_3D#s#CallBack#null"}},
        {"Scene2D", [](auto& c) { c.TestSwitchScene2D("s"); },
         {"SwitchScene2D", "1#Texture/scenes_2D#s#CallBack#null"}},
        {"HightLight", [](auto& c) { c.TestSetHightLight("5"); }, {"SetHightLight", "1#5#CallBack#null"}},
        {"RegionWhole", [](auto& c) { c.TestSetRegion(7); }, {"SetRegion", "1#7#CallBack#null"}},
        {"RegionFraction", [](auto& c) { c.TestSetRegion(2.5f); }, {"SetRegion", "1#2.5#CallBack#null"}},
        {"CamAni", [](auto& c) { c.TestAddCamAni("Cam_Full_Down"); }, {"SetCameraAni", "Cam_Full_Down#CallBack"}},
        {"PlayCamAni", [](auto& c) { c.TestOnPlayCamAni("Cam_A"); }, {"OnPlayAni", "Cam_A#5#CallBack"}},
        {"Mp4", [](auto& c) { c.TestReadyEmojiMp4Video(); },
         {"ReadyEmojiMp4Video", "false#1080#1080#0#0#1080#1080"}},
        {"Gif", [](auto& c) { c.TestReadyEmojiRecordGif(); }, {"ReadyEmojiRecordGif", "1080#1080#0#0#1080#1080"}},
        {"Shot", [](auto& c) { c.TestEmojiScreenShot(); }, {"ReadyEmojiScreenShot", "1080#1920#1080#1080#1"}},
        {"StartVideo", [](auto& c) { c.TestStartRecordVideo(); }, {"StartRecordVideo", "false#1080#1920"}},
        {"StopVideo", [](auto& c) { c.TestStopRecordVideo(); }, {"StopRecordVideo", ""}},
        {"Perm", [](auto& c) { c.TestSetPermStrength(0.25f); }, {"SetPermStrength", "1#0.25"}},
        {"PermFreq", [](auto& c) { c.TestSetPermFrequency(-3); }, {"SetPermFrequency", "1#-3"}},
        {"Dye", [](auto& c) { c.TestSetDyeStrength(0.1f); }, {"SetDyeStrength", "1#0.1"}},
        {"DyeRegion", [](auto& c) { c.TestSetDyeRegion("dye_02"); }, {"SetDyeRegion", "1#dye_02"}},
        {"UserName", [](auto& c) { c.TestSetUserName("小明"); }, {"SetUserName", "小明"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        sent.clear();
        c.press(console);
        // Asserted rather than expected, because the next line indexes the first entry. It also
        // catches a button that sends its command twice.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.expected);
    }
}

// A name outside the routed list is not dispatched, yet CallUnity still registers a key for it.
// The cases cover an empty parameter text, an unknown name and a name with different letter case.
TEST_F(ConsoleTest, NamesNotRoutedOnlyRegisterAPendingKey) {
    struct Case {
        const char* method;
        const char* parameters;
    };
    for (const Case& c : {Case{"SwitchForeground", "1"}, Case{"SwitchForeground", ""}, Case{"NoSuchCommand", "1#2"},
                          Case{"adduserName", "x"}}) {
        SCOPED_TRACE(c.method);
        sent.clear();
        // Restarting the numbers for each case makes every expected key end in "_1". Without it
        // the second SwitchForeground would be pending as "SwitchForeground_2".
        ResetKeys();
        console.CallUnity(c.method, c.parameters);
        EXPECT_TRUE(sent.empty());
        // Keys are the method name, an underscore and the number from the random source, so the
        // pending entry can be looked up by a name built here.
        EXPECT_EQ(CallBackManager::instance().pendingCount(std::string(c.method) + "_1"), 1);
    }
}

// Counterpart of the previous test: for a routed name with dispatch set, the console sends the
// text and registers nothing. The recorder does not register keys either, so a count of 0 shows
// the console added none.
TEST_F(ConsoleTest, RoutedNamesLeaveTheKeyToTheCommandTable) {
    // The table registers the key itself; a second key here would never be
    // answered.
    console.TestSetUserName("a");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(CallBackManager::instance().pendingCount("SetUserName_1"), 0);
}

// Routing needs both a listed name and a dispatch slot. With the slot empty, a listed name takes
// the same path as an unlisted one and leaves "SetUserName_1" pending.
TEST_F(ConsoleTest, ARoutedNameWithoutTableStillRegistersItsKey) {
    TestInterface::targets().dispatch = nullptr;
    console.TestSetUserName("a");
    EXPECT_EQ(CallBackManager::instance().pendingCount("SetUserName_1"), 1);
}

// Checks one direction only: the host table may know more names than the console routes, but a
// routed name it lacks would reach no command. This guards the two lists against drifting apart.
TEST(ConsoleCommandNames, TheHostTableKnowsEveryRoutedName) {
    const auto host = NativeDispatcher::TextCommandNames();
    for (const auto& name : TestInterface::CommandNames()) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(host.begin(), host.end(), name), host.end());
    }
    // Pins the length of the list, so adding or removing a routed name has to be deliberate. It
    // equals the number of different method names in the button table above.
    EXPECT_EQ(TestInterface::CommandNames().size(), 20u);
}

// Through the real host table: the console's button and the host's own text
// reach the same slot with the same fields; the trailing fields choose the
// engine-animator layer.
class ConsoleThroughTable : public ConsoleTest {
protected:
    // The base SetUp installs the recorder first and this one then replaces dispatch with the real
    // table, so sent stays empty here and results are read from calls. The services are global and
    // are saved before being replaced.
    void SetUp() override {
        ConsoleTest::SetUp();
        saved_ = NativeDispatcher::services();
        DispatcherServices s;
        // Builds a recording slot for the three animation services, which share one signature. The
        // slot name is captured by value because the returned lambda outlives the call to rec.
        auto rec = [this](std::string slot) {
            return [this, slot](const std::string& a, const std::string& b, const std::string& c, const std::string& k) {
                // BaseName drops the number from the key. Two sends of one command get different
                // numbers, such as AddBodyAnimation_1 and AddBodyAnimation_2, and would otherwise
                // never compare equal.
                calls.push_back(slot + "(" + a + "," + b + "," + c + ") " + CallBackManager::BaseName(k));
            };
        };
        s.animation.AddBodyAnimation = rec("ZK.AddBody");
        s.animation.AddUnityAnimation = rec("Unity.AddBody");
        s.animation.AddUnityHandAnimation = rec("Unity.AddHand");
        s.roles.SetUserName = [this](const std::string& v, const std::string& k) {
            calls.push_back("SetUserName(" + v + ") " + CallBackManager::BaseName(k));
        };
        NativeDispatcher::SetServices(s);
        TestInterface::targets().dispatch = [](const std::string& m, const std::string& p) {
            NativeDispatcher::CallUnity(m, p);
        };
    }
    // The recording slots hold this fixture's address, so the saved services go back before the
    // fixture is destroyed.
    void TearDown() override {
        NativeDispatcher::SetServices(saved_);
        ConsoleTest::TearDown();
    }
    std::vector<std::string> calls;
    DispatcherServices saved_;
};

// Each command runs twice, once from the button and once as the host's literal text, and both must
// give the same record. This covers the parsing in the table as well as the text the button
// builds.
TEST_F(ConsoleThroughTable, ButtonsReachTheSlotTheHostTextReaches) {
    struct Case {
        std::function<void(TestInterface&)> press;
        const char* method;
        const char* hostText;
        const char* expected;
    };
    // The first two rows share a method name and differ in their fields. "1#4#AnyState" goes to
    // the ZK slot with AnyState as third argument, while "1#4#body#AnyState#CallBack#null" goes to
    // the Unity slot with body in that place.
    const std::vector<Case> cases{
        {[](auto& c) { c.TestAddZKBodyAnimation("4"); }, "AddBodyAnimation", "1#4#AnyState",
         "ZK.AddBody(1,4,AnyState) AddBodyAnimation"},
        {[](auto& c) { c.TestAddUnityBodyAnimation("4"); }, "AddBodyAnimation", "1#4#body#AnyState#CallBack#null",
         "Unity.AddBody(1,4,body) AddBodyAnimation"},
        {[](auto& c) { c.TestAddUnityHandAnimation("h"); }, "AddUnityHandAnimation",
         "1#h#body#AnyState#CallBack#null", "Unity.AddHand(1,h,body) AddUnityHandAnimation"},
        {[](auto& c) { c.TestSetUserName("Mia"); }, "SetUserName", "Mia", "SetUserName(Mia) SetUserName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        calls.clear();
        c.press(console);
        NativeDispatcher::CallUnity(c.method, c.hostText);
        // Exactly two records, the button's first and the host text's second. A text that reached
        // no slot, or two, stops the test before the entries are indexed.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], c.expected);
        EXPECT_EQ(calls[1], c.expected);
    }
}

// --- Direct buttons ------------------------------------------------------------

TEST_F(ConsoleTest, FemalePresetFollowsBundleMode) {
    struct Case {
        bool bundle;
        const char* hair;
        const char* upCloth;
        const char* shoes;
        const char* abName;
    };
    // In bundle mode the names are bare bundle names; in folder mode they are paths that end in
    // .prefab. The role's own asset name follows the same switch, while the file argument is
    // "model" in both.
    for (const Case& c : {Case{true, "female_toufa_0005", "female_gufengfenti_shangzhuang_jxf_0042",
                               "female_gaogenxie_0002", "femaleRole"},
                          Case{false, "Model/Female/toufa/Female_toufa_0005.prefab",
                               "Model/Female/shangshen/Female_shangyi_XFT_0001.prefab",
                               "Model/Female/xie/Female_gaogenxie_0002.prefab", "model/femaleRole.prefab"}}) {
        SCOPED_TRACE(c.bundle);
        AppConst::BundleMode = c.bundle;
        // Each pass creates a role, so without a restart the second key would be CreateRole_2 and
        // not match the shared expectation.
        ResetKeys();
        std::vector<std::string> args;
        std::vector<std::uint8_t> passed;
        // The slot refers to locals of this pass and is replaced at the start of the next one,
        // before another creation can call it.
        TestInterface::targets().CreateRole = [&](const std::string& id, const std::string& file,
                                                  const std::string& ab, const std::vector<std::uint8_t>& data,
                                                  const std::string& key) {
            args = {id, file, ab, key};
            passed = data;
            return true;
        };
        // A new console for each pass, so its resetData can only come from the creation made in
        // that pass.
        TestInterface t;
        t.CreateFeMale("7");
        // Compares all four text arguments at once. It is an assertion because, if the slot was
        // never called, passed is empty and the record checks below would only add noise.
        ASSERT_EQ(args, (std::vector<std::string>{"7", "model", c.abName, "CreateRole_1"}));
        // The console keeps the very bytes it passed on; ResetRole later sends this copy again.
        EXPECT_EQ(passed, t.resetData);
        EXPECT_EQ(CallBackManager::instance().pendingCount("CreateRole_1"), 1);
        const auto r = records::ProtobufHelper::DeSerializeRoleInfoPB(passed);
        EXPECT_EQ(r.roleid(), "7");
        EXPECT_EQ(r.modeltype(), Tutorial::Female);
        EXPECT_EQ(r.hair(), c.hair);
        EXPECT_EQ(r.upcloth(), c.upCloth);
        EXPECT_EQ(r.shoes(), c.shoes);
        EXPECT_FLOAT_EQ(r.flashpointdensity(), -33.8f);
        EXPECT_TRUE(r.isflashpoint());
        // Colour channels are stored as fractions of 1, so a channel of 5 out of 255 is about
        // 0.0196 and one of 161 about 0.631.
        EXPECT_FLOAT_EQ(r.eyelinercolor().r(), 5.0f / 255);
        EXPECT_FLOAT_EQ(r.pupilecolor().b(), 161.0f / 255);
        EXPECT_FLOAT_EQ(r.lipglosslacque(), 1.75f);
        EXPECT_EQ(r.pupilmasktexture(), "Texture/Pupil/Female_PupilMask_01.tga");
    }
}

// The preset's bytes, pinned: a golden file per bundle mode (hexadecimal,
// checked against the preset table once when written).
TEST_F(ConsoleTest, FemalePresetBytesMatchTheGoldenFiles) {
    for (bool bundle : {true, false}) {
        SCOPED_TRACE(bundle);
        AppConst::BundleMode = bundle;
        // The file is chosen by mode and found from the source folder the build supplies, so the
        // result does not depend on the working directory.
        const std::string file = std::string(STAGE_TEST_SOURCE_DIR) + "/tests/devtools/golden/female_preset_" +
                                 (bundle ? "bundle" : "folder") + ".hex";
        std::ifstream in(file);
        std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Whitespace is removed so the golden file may be wrapped into lines. The cast is needed
        // because isspace is undefined for negative char values. A file that cannot be opened
        // gives an empty text, which fails the comparison below.
        std::erase_if(hex, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        TestInterface t;
        // No CreateRole slot is set here; the console builds and keeps the record all the same.
        // The id must stay one character long, as both the golden bytes and the size calculation
        // count it that way.
        t.CreateFeMale("1");
        std::string got;
        for (std::uint8_t b : t.resetData) {
            // Two hexadecimal digits and the terminating zero. The 02 in the format keeps the
            // leading zero of small bytes, so 0x0a becomes "0a" and the digits stay in pairs.
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", b);
            got += buf;
        }
        EXPECT_EQ(got, hex) << file;
        // A second check that does not depend on the golden file: if file and code were changed
        // together by mistake, the size worked out from the wire format would still disagree
        // whenever the length changed.
        EXPECT_EQ(t.resetData.size(), FemalePresetRecordSize(bundle));
    }
}

// ResetRole needs a record kept by an earlier creation. Before that it must neither call the slot
// nor register a key, since nothing would ever answer that key.
TEST_F(ConsoleTest, ResetRoleAppliesTheLastCreationOrNothing) {
    int resets = 0;
    std::vector<std::uint8_t> applied;
    std::string resetId, resetKey;
    TestInterface::targets().ResetRole = [&](const std::string& id, const std::optional<std::string>& bones,
                                             const std::vector<std::uint8_t>& data, const std::string& key) {
        ++resets;
        // No bones are passed on a reset; the empty optional tells that apart from an empty text.
        EXPECT_FALSE(bones.has_value());
        resetId = id;
        applied = data;
        resetKey = key;
    };
    console.ResetRole();  // before any creation: no record, no key
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(CallBackManager::instance().pendingCount("ResetRole_1"), 0);

    console.CreateFeMale("1");  // no role slot: the record is still kept
    // The record was created for "1" but the reset goes to the console's current id, so changing
    // id between the two sends the same look to another role.
    console.id = "3";
    console.ResetRole();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(resetId, "3");
    EXPECT_EQ(applied, console.resetData);
    EXPECT_FALSE(applied.empty());
    // The number 2 shows the order of registrations: the creation took key 1 even without a role
    // slot, and the first, refused reset took none.
    EXPECT_EQ(resetKey, "ResetRole_2");
}

// Every slot used here writes one line into a shared log, so an expected list checks which slots
// ran, in what order and with what arguments.
TEST_F(ConsoleTest, DirectButtonsCallTheirTargetsInOrder) {
    std::vector<std::string> log;
    auto& t = TestInterface::targets();
    // Cloth types are logged as their enum numbers, so the expected texts pin the values
    // themselves: 201 for hair, 226 for the upper cloth. Renumbering the enum would break this
    // test.
    auto S = [](avatar::ClothType c) { return std::to_string(static_cast<int>(c)); };
    t.ChangeCloth = [&](auto& id, avatar::ClothType type, auto& name, auto& anim, auto& key) {
        log.push_back("ChangeCloth " + id + " " + S(type) + " " + name + " [" + anim + "][" + key + "]");
    };
    t.DestroyClothByType = [&](auto& id, avatar::ClothType type, auto&) { log.push_back("Destroy " + id + " " + S(type)); };
    t.DeleteRole = [&](auto& id, auto&) { log.push_back("Delete " + id); };
    t.AddBodyAnimation = [&](auto& id, auto& p, auto& prev, auto&) { log.push_back("Add " + id + " " + p + " " + prev); };
    t.OnPlayZKBodyAnimation = [&](auto& id, auto& cond, auto&) { log.push_back("Play " + id + " " + cond); };
    t.SetCameraAni = [&](auto& a, auto&) { log.push_back("SetCameraAni " + a); };
    t.OnPlayAni = [&](auto& a, float l, auto&) { log.push_back("OnPlayAni " + a + " " + std::to_string(int(l))); };
    t.DeleteCamAni = [&](auto& a, auto&) { log.push_back("DeleteCamAni " + a); };
    t.PlayPosCamersAnim = [&](auto& id, int p, auto& f, auto&) {
        log.push_back("PlayPos " + id + " " + std::to_string(p) + " " + f);
    };
    t.SetRotateType = [&](auto& id, auto& f, auto&) { log.push_back("Rotate " + id + " " + f); };
    t.SetCameralDis = [&](auto& id, bool f, auto&) { log.push_back("Follow " + id + " " + (f ? "1" : "0")); };
    t.SetMakeupFloat = [&](auto& op, auto& id, float v, auto&) { log.push_back(op + " " + id + " " + std::to_string(v)); };
    // The colour arrives as serialized bytes and is parsed back here. The four channels are logged
    // as digits without separators, so "0011" means red 0, green 0, blue 1, alpha 1; this only
    // reads well for channels of 0 or 1.
    t.SetMakeupColour = [&](auto& op, auto& id, auto& bytes, auto&) {
        Tutorial::CustomColor c;
        c.ParseFromArray(bytes.data(), int(bytes.size()));
        log.push_back(op + " " + id + " " + std::to_string(int(c.r())) + std::to_string(int(c.g())) +
                      std::to_string(int(c.b())) + std::to_string(int(c.a())));
    };
    // An empty key adds nothing to the line, so the expected texts without " key " also prove that
    // these buttons pass an empty key.
    auto Key = [](const std::string& k) { return k.empty() ? std::string() : " key " + k; };
    t.SetDyeColorValue = [&](auto& id, engine::Color c, auto& key) {
        log.push_back("SetDyeColor " + id + " (" + std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," +
                      std::to_string(int(c.b)) + "," + std::to_string(int(c.a)) + ")" + Key(key));
    };
    t.SaveBonesDataToJson = [&](auto& id, auto& path, auto& key) { log.push_back("Save " + id + " " + path + Key(key)); };
    t.LoadBonseDataFromJson = [&](auto& id, auto& path, auto& key) { log.push_back("Load " + id + " " + path + Key(key)); };
    t.FaceBonesToSlider = [&](auto& id, auto& path, auto& key) { log.push_back("ToSlider " + id + " " + path + Key(key)); };
    t.StartRecordAnim = [&](auto& id, auto& name, auto& key) { log.push_back("Record " + id + " " + name + Key(key)); };
    t.StopRecordAnim = [&](auto& key) { log.push_back("StopRecord" + Key(key)); };
    t.PlayFaceAnim = [&](auto& id, auto& name, auto& key) { log.push_back("PlayFace " + id + " " + name + Key(key)); };
    t.StartRecordGIF = [&](int w, int h, float s, int skip, auto&) {
        log.push_back("GIF " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(s) + " " +
                      std::to_string(skip));
    };

    struct Case {
        const char* button;
        std::function<void(TestInterface&)> press;
        std::vector<std::string> expected;
    };
    // Where a row lists two calls their order counts: an animation is added before it is played,
    // and the dress is put on before the upper cloth. Plain std::to_string writes floats with six
    // decimals, hence 0.500000.
    const std::vector<Case> cases{
        {"ChangeCloth", [](auto& c) { c.ChangeCloth(); }, {"ChangeCloth 1 226 Female_shangyi_FGJXTL_1004 [][]"}},
        {"ChangeHair", [](auto& c) { c.ChangeHair(); }, {"ChangeCloth 1 201 Female_toufa_0002 [][]"}},
        {"DressUp", [](auto& c) { c.TestSetDressUpCloth(); },
         {"ChangeCloth 1 202 Female_lianyiqun_XF_0002 [][]", "ChangeCloth 1 226 Female_shangyi_GXF_0006 [][]"}},
        {"DestroyBack", [](auto& c) { c.DestroyClothByType(); }, {"Destroy 1 215"}},
        {"Delete", [](auto& c) { c.DeleteFeMale(); }, {"Delete 1"}},
        {"StartBodyAni", [](auto& c) { c.StartBodyAni(); }, {"Add 1 4 AnyState", "Play 1 4"}},
        {"ChangeBodyAni", [](auto& c) { c.ChangeBodyAni(); }, {"Add 1 3 AnyState", "Play 1 3"}},
        {"AddAndPlayCam", [](auto& c) { c.OnPlayAndAddCamAni(); },
         {"SetCameraAni Cam_Full_Down", "OnPlayAni Cam_Full_Down 5"}},
        {"DeleteCam", [](auto& c) { c.DeleteCamAni(); }, {"DeleteCamAni Cam_Full_Down"}},
        {"PlayPos", [](auto& c) { c.PlayPosCamersAnim(); }, {"PlayPos 1 3 true"}},
        {"CameraM", [](auto& c) { c.TestCameraM(); }, {"Rotate 1 true"}},
        {"CameraC", [](auto& c) { c.TestCameraC(); }, {"Rotate 1 false"}},
        {"Flow", [](auto& c) { c.FlowCamera(); }, {"Follow 1 1"}},
        {"NoFlow", [](auto& c) { c.NoFlowCamera(); }, {"Follow 1 0"}},
        {"OpenFlowOff", [](auto& c) { c.TestOpenFlowCamera(false); }, {"Follow 1 0"}},
        {"FadeOffset", [](auto& c) { c.TestSetFadeOffset(0.5f); }, {"SetFadeOffset 1 0.500000"}},
        {"SkinLight", [](auto& c) { c.TestSetSkinLight(2); }, {"SetSkinLight 1 2.000000"}},
        {"HairColour", [](auto& c) { c.TestSetHairColor(); }, {"SetHairColor 1 0011"}},
        {"FadeColour", [](auto& c) { c.TestSetFadeColor(); }, {"SetFadeColor 1 1001"}},
        {"Gif", [](auto& c) { c.StartRecord(); }, {"GIF 1920x1080 0.500000 5"}},
        {"DyeColour", [](auto& c) { c.TestSetDyeColor(); }, {"SetDyeColor 1 (1,0,0,1)"}},
        {"WriteInfo", [](auto& c) { c.WriteInfo(); }, {"Save 1 1.json"}},
        {"ReadInfo", [](auto& c) { c.ReadInfo(); }, {"Load 1 1.json"}},
        {"FaceBonesToSlider", [](auto& c) { c.TestZkFaceBonesToSlider(); }, {"ToSlider 1 test.json"}},
        {"StartRecordAnim", [](auto& c) { c.StartRecordAnim(); }, {"Record 1 1"}},
        {"StopRecordAnim", [](auto& c) { c.StopRecordAnim(); }, {"StopRecord"}},
        {"StartFaceAni", [](auto& c) { c.StartFaceAni(); }, {"PlayFace 1 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The slots keep appending to one log, so it is emptied before each press to leave only
        // that button's calls.
        log.clear();
        c.press(console);
        EXPECT_EQ(log, c.expected);
    }
    EXPECT_TRUE(sent.empty());  // none of them goes through the command table
}

// The width alone sets the picture's size: on a 720 by 721 screen the console asks for 720 by 720,
// with a region of the same size starting at the corner 0,0.
TEST_F(ConsoleTest, ScreenJpgIsASquareAsWideAsTheScreen) {
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{1080, 1920}, Case{1920, 1080}, Case{720, 721}}) {
        SCOPED_TRACE(c.w);
        engine::Screen::SetResolution(c.w, c.h);
        std::vector<std::string> got;
        // The slot is set again in each pass because it compares the region with that pass's c,
        // which it holds by reference.
        TestInterface::targets().StartRecordJPG = [&](int w, int h, engine::Rect r, int skip, const std::string& k) {
            EXPECT_EQ(r, (engine::Rect{0, 0, float(c.w), float(c.w)}));
            got.push_back(std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(skip) + "," + k);
        };
        console.TestStartRecordJPG();
        // The skip value is 0 and the key is empty, which is why the expected text ends in a
        // comma. Comparing the whole list also proves there was a single call.
        EXPECT_EQ(got, (std::vector<std::string>{std::to_string(c.w) + "," + std::to_string(c.w) + ",0,"}));
    }
}

// Covers creation, cloth, animation, recording and colour buttons, plus emoji texts with no '#'
// part and with an unknown record name. The test passes if none of them throws or calls an empty
// slot.
TEST_F(ConsoleTest, ButtonsWithoutTargetsDoNothing) {
    // No slots at all: every direct button logs and returns.
    TestInterface::Reset();
    console.CreateFeMale("1");
    console.CreateMale();
    console.DeleteFeMale();
    console.ChangeCloth();
    console.StartBodyAni();
    console.TestStartRecordJPG();
    console.TestEmojiCreate("only-a-name");
    console.TestEmojiCreate("x#no-such-record");
    console.TestSetBonePos(1);
    console.WriteInfo();
    console.StartRecordAnim();
    console.TestSetDyeColor();
    console.SetColor();
    // A missing slot stops only the call: the record is still built and kept, so a later ResetRole
    // has something to send.
    EXPECT_FALSE(console.resetData.empty());
}

// --- Buttons that act on scene objects ----------------------------------------

class ConsoleSceneTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        TestInterface::Reset();
        // The object's name matters: StartExpression finds its host by looking up "QMBControl".
        // The scene object owns the component, so the fixture's pointer is not deleted by hand.
        console = engine::GameObject::Create("QMBControl")->AddComponent<TestInterface>();
    }
    void TearDown() override {
        // Tests set slots that refer to their own locals, so these are cleared before the base
        // fixture takes the scene down.
        TestInterface::Reset();
        PlayerFixture::TearDown();
    }
    TestInterface* console = nullptr;
};

// Goes through three states: the role is not found, so nothing is sculpted; it is found and the
// slider's value is passed on; it is found but the slot reports false, which must end in an error
// in the log.
TEST_F(ConsoleSceneTest, SliderSculptsTheConsoleRoleOnlyWhenItExists) {
    auto* s = engine::GameObject::Create("Slider")->AddComponent<engine::Slider>();
    s->setValue(0.37f);
    console->slider = s;
    std::vector<std::string> calls;
    bool hasControl = true;
    auto* role = engine::GameObject::Create("FemaleRole(Clone)");
    // Only "4" is known, so the console's starting id "1" stands for a role that does not exist.
    TestInterface::targets().FindRole = [&](const std::string& id) { return id == "4" ? role : nullptr; };
    TestInterface::targets().UpdateBones = [&](auto& id, auto& part, float v) {
        calls.push_back(id + " " + part + " " + std::to_string(v));
        return hasControl;
    };
    console->Slider();  // role "1" is not registered
    EXPECT_TRUE(calls.empty());
    console->id = "4";
    console->Slider();
    EXPECT_EQ(calls, (std::vector<std::string>{"4 鼻尖_宽度 0.370000"}));
    hasControl = false;
    console->Slider();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no sculpt controller"));
}

// The colour is written through one slot and read back through another, from the makeup table and
// from the component. The first press has no table entry: the write is refused, the table stays
// empty and an error is logged.
TEST_F(ConsoleSceneTest, SetColorWritesTheTableAndLogsBothReadings) {
    std::optional<engine::Color> table, component;
    bool hasEntry = false;
    TestInterface::targets().SetEyeMakeupeColor = [&](auto& id, engine::Color c) {
        if (!hasEntry || id != "1") return false;
        table = c;
        return true;
    };
    // The flag chooses the source of the reading. An empty optional means that source has no
    // colour to show.
    TestInterface::targets().EyeMakeupeColor = [&](auto&, bool fromTable) { return fromTable ? table : component; };
    console->SetColor();
    EXPECT_FALSE(table.has_value());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no makeup entry"));

    hasEntry = true;
    // The component's colour is chosen to differ from the one written, so the two log lines below
    // can only match if each reading is printed under its own label.
    component = engine::Color(0.5f, 0.25f, 0.125f, 1);  // another object's reading
    console->SetColor();
    ASSERT_TRUE(table.has_value());
    EXPECT_FLOAT_EQ(table->r, 0.81960785f);
    EXPECT_FLOAT_EQ(table->g, 0.16470589f);
    EXPECT_FLOAT_EQ(table->b, 0.41960785f);
    EXPECT_FLOAT_EQ(table->a, 0);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "GetComponent<makeup>(    RGBA(0.500, 0.250, 0.125, 1.000)"));
    // The log rounds to three decimals, so the written 0.81960785, 0.16470589 and 0.41960785
    // appear as 0.820, 0.165 and 0.420.
    EXPECT_TRUE(LogContains(engine::LogType::Log, "makeups[id]  RGBA(0.820, 0.165, 0.420, 0.000)"));
}

// Stopping swaps the animator's controller for an override with a still face clip, and playing
// puts the kept controller back. Playing must come first, because that is when the console keeps
// the controller the override is built on.
TEST_F(ConsoleSceneTest, FaceAnimationStopsToAStillFaceAndPlaysAgain) {
    auto walk = std::make_shared<engine::AnimationClip>("walk");
    auto face = std::make_shared<engine::AnimationClip>("stand_face");
    auto controller = std::make_shared<engine::AnimatorController>("Role");
    // Body and face sit on separate layers with their own clips, so the test can tell that only
    // the face clip is replaced.
    controller->AddLayer("Base").stateMachine.AddState("walk", walk);
    controller->AddLayer("Face").stateMachine.AddState("stand_face", face);
    auto* animator = engine::GameObject::Create("FemaleRole(Clone)")->AddComponent<engine::Animator>();
    animator->setRuntimeAnimatorController(controller);
    TestInterface::targets().FindAnimator = [&](const std::string& id) { return id == "1" ? animator : nullptr; };

    // Nothing kept yet: an error, and the animator keeps its controller.
    console->OnStopFaceAni();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "OnStopFaceAni before OnPlayFaceAni"));
    EXPECT_EQ(animator->runtimeAnimatorController(), controller);

    console->OnPlayFaceAni();
    // The first play stores the animator's controller in the console; the later stops and plays
    // work from this stored one.
    EXPECT_EQ(console->runtimeAnimatorController, controller);
    console->OnStopFaceAni();
    auto still = std::dynamic_pointer_cast<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    // The cast gives null if the animator still has its plain controller, so this assertion shows
    // that the swap took place and guards the accesses below.
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->runtimeAnimatorController(), controller);
    ASSERT_NE((*still)["stand_face"], nullptr);
    EXPECT_NE((*still)["stand_face"], face);
    // A clip of length 0 has no movement to play, which is what holds the face still while its
    // state remains in the controller.
    EXPECT_EQ((*still)["stand_face"]->length(), 0);
    EXPECT_EQ((*still)["walk"], walk);  // the body keeps its clip

    // Play puts back the controller kept the first time, not the override.
    console->OnPlayFaceAni();
    EXPECT_EQ(animator->runtimeAnimatorController(), controller);
    console->OnStopFaceAni();
    // The second stop starts with an override already on the animator. Building from the
    // animator's current controller would nest one override in another; building from the kept one
    // does not.
    console->OnStopFaceAni();
    still = std::dynamic_pointer_cast<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->runtimeAnimatorController(), controller);  // never an override of an override
}

// Both slots return whether the object carries the needed component. The test runs them first with
// true and then with false, and the object for the second button is missing at the start.
TEST_F(ConsoleSceneTest, ButtonsOnNamedSceneObjects) {
    std::vector<std::string> calls;
    bool carries = true;
    auto& t = TestInterface::targets();
    t.SceneToggleAni = [&](engine::GameObject* host, bool on, bool neck, auto& id, auto& key) {
        calls.push_back("ToggleAni " + host->name() + " " + (on ? "on" : "off") + " " + (neck ? "neck" : "still") +
                        " " + id + " [" + key + "]");
        return carries;
    };
    t.OnButtonEnvent = [&](engine::GameObject* view, auto& id, bool front) {
        calls.push_back("OnButtonEnvent " + view->name() + " " + id + " " + (front ? "front" : "back"));
        return carries;
    };
    // The button looks its view up by name on each press, so the same console does nothing now and
    // works once "Arf(Clone)" exists further down.
    console->OnButtonEnvent();  // no face-capture view: nothing
    EXPECT_TRUE(calls.empty());
    console->StartExpression();
    engine::GameObject::Create("Arf(Clone)");
    console->OnButtonEnvent();
    // The first refused press left no entry, so the list holds just two calls. StartExpression
    // turns the animation on with the neck still, and the view is called with front false.
    EXPECT_EQ(calls, (std::vector<std::string>{"ToggleAni QMBControl on still 1 []", "OnButtonEnvent Arf(Clone) 1 back"}));
    // The objects are still found, but the slots now answer false; each button must turn that
    // answer into its own error text instead of ignoring it.
    carries = false;
    console->StartExpression();
    console->OnButtonEnvent();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "has no ScenesManager"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "has no face-capture view"));
}

TEST_F(ConsoleSceneTest, StartExpressionWithoutControlObjectLogsAnError) {
    // Destroying the object also destroys the fixture's console, so console must not be used after
    // this line and a separate TestInterface presses the button.
    engine::DestroyImmediate(console->gameObject());
    TestInterface other;
    bool called = false;
    // The assignment doubles as the return value: the slot would report success if it ran, so the
    // only error left to find in the log is the one about the missing object.
    TestInterface::targets().SceneToggleAni = [&](auto*, bool, bool, auto&, auto&) { return called = true; };
    other.StartExpression();
    EXPECT_FALSE(called);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no scene object \"QMBControl\""));
}

// Both switches start off, the object inactive and its renderer disabled, because turning on just
// one of them would still leave the highlight invisible.
TEST_F(ConsoleSceneTest, HighlightShowsTheObjectAndItsSkin) {
    auto* go = engine::GameObject::Create("HighLight");
    auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
    skin->setEnabled(false);
    go->SetActive(false);
    // Pressed before go is set, to show that a null object leads to an error in the log and not to
    // a null access.
    console->TestHightLight();  // no object set
    EXPECT_TRUE(LogContains(engine::LogType::Error, "TestHightLight has no object set"));
    console->go = go;
    console->TestHightLight();
    EXPECT_TRUE(go->activeSelf());
    EXPECT_TRUE(skin->enabled());
}

}  // namespace
}  // namespace stage
