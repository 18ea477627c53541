// The role test panel on a small scene and a fixture folder: the listing and
// its bundle-name cuts, the lists made one a frame and shown again, the
// creation modes, the JPG field and a re-enabled panel's wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/panels/makeup_mirror.h"
#include "records/custom_color.pb.h"
#include "records/protobuf_helper.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/role_test_panel.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/devtools/role_panel_fixture.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using panel_test::kMakeUpButtons;
using panel_test::RolePanelTest;

// Runs GetAssetFileName directly on fixture folders, so only the listing and the name cuts are
// tested, with no list items made.
TEST_F(RolePanelTest, ListingCutsNamesByMode) {
    struct Case {
        bool bundle;
        std::vector<std::string> files;
        std::vector<std::string> expected;
    };
    // In bundle mode a name is cut at its first dot and at "prefab" together with the separator
    // before it: both "female_toufa_0001_prefab.unity3d" and "female_toufa_0002.prefab.ab" lose
    // everything after the number. A name that starts with "prefab" is not cut there, so
    // "prefabfirst.ab" keeps "prefabfirst". Files ending in .meta are dropped in both modes.
    const std::vector<Case> cases{
        {false, {"Cam_A.anim", "Cam_A.anim.meta", "Cam_B.anim", "notes.meta"}, {"Cam_A", "Cam_B"}},
        // Only the bundle mode cuts at "prefab"; the folder mode keeps it.
        {false, {"Female_toufa_0001_prefab.asset"}, {"Female_toufa_0001_prefab"}},
        {true,
         {"female_toufa_0001_prefab.unity3d", "female_toufa_0002.prefab.ab", "prefabfirst.ab", "cam_a.anim.ab",
          "bg_01.png.ab", "x.meta"},
         {"bg_01", "cam_a", "female_toufa_0001", "female_toufa_0002", "prefabfirst"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        AppConst::BundleMode = c.bundle;
        // n goes up here, so n - 1 below is still this case's number. The bundle case asks for
        // "Listing2" while its files lie in "listing2", which shows that bundle folders are looked
        // up in lower case.
        const std::string folder = "Listing" + std::to_string(n++);
        const fs::path dir = c.bundle ? fs::path(engine::Application::persistentDataPath()) / "BundleAssets" /
                                            ("listing" + std::to_string(n - 1))
                                      : Part1(folder);
        for (const auto& f : c.files) Touch(dir / f);
        fs::create_directories(dir / "sub");  // subfolders are not listed
        Touch(dir / "sub" / "deep.anim");
        const auto names = panel->GetAssetFileName(folder);
        // An absent result means the listing failed, so the test must stop here before the value
        // is read.
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(Sorted(*names), c.expected);
        // The log carries the full folder path, which shows that the mode picked the intended
        // root.
        EXPECT_TRUE(LogContains(engine::LogType::Log, "加载资源路径：" + dir.string()));
    }
}

TEST_F(RolePanelTest, MissingFolderLogsBothErrorsAndMakesNothing) {
    // The camera folder is never created in this test, so the listing has nothing to read.
    Click("PlayCarmeraAnimButton");
    // Items are made one a frame, so a few frames have to pass before an empty PanelDic proves
    // that none were queued.
    engine::Player::RunFrames(3);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "文件路径有错误"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "枚举器为空"));
    EXPECT_TRUE(panel->PanelDic.empty());
}

// Follows one list through its life: made over three frames, clicked, hidden by another list, then
// shown again from the same items.
TEST_F(RolePanelTest, ListIsMadeOnceAndShownAgain) {
    for (const char* f : {"Cam_A.anim", "Cam_B.anim", "Cam_C.anim"}) Touch(Part1("Animations/Camera") / f);
    std::vector<std::string> played;
    TestInterface::targets().SetCameraAni = [&](auto& a, auto&) { played.push_back("set " + a); };
    TestInterface::targets().OnPlayAni = [&](auto& a, float l, auto&) {
        // The float is cut to an int to keep the expected text short, so 5.0 is recorded as "5".
        played.push_back("play " + a + " " + std::to_string(int(l)));
    };

    Click("PlayCarmeraAnimButton");
    EXPECT_TRUE(panel->PanelDic.empty());  // one item a frame, from the next frame on
    engine::Player::RunFrames(1);
    EXPECT_EQ(panel->PanelDic["PlayCarmeraAnimButton"].size(), 1u);
    engine::Player::RunFrames(2);
    // One frame and then two more make three items from three files. They are sorted because the
    // folder order is not fixed.
    EXPECT_EQ(Sorted(Shown("PlayCarmeraAnimButton")), (std::vector<std::string>{"Cam_A", "Cam_B", "Cam_C"}));
    EXPECT_EQ(Named("ItemTopText")->GetComponent<engine::Text>()->text(), "相机动画列表");
    // Which file comes first depends on the folder order, so the checks below use the item's own
    // name instead of "Cam_A".
    auto* item = panel->PanelDic["PlayCarmeraAnimButton"][0];
    EXPECT_EQ(item->transform()->parent(), Named("ItemsPanel")->transform());
    EXPECT_EQ(item->GetComponentInChildren<engine::Text>(true)->text(), item->name());

    item->GetComponent<engine::Button>()->onClick.Invoke();
    // Setting the animation has to come before playing it; the list comparison checks that order
    // too.
    EXPECT_EQ(played, (std::vector<std::string>{"set " + item->name(), "play " + item->name() + " 5"}));

    // Another list hides this one; the second click shows the same items
    // and files added in between do not appear.
    Click("ChengeHightLightButton");
    // This list has 32 items, "0" to "31", and needs one frame for each.
    engine::Player::RunFrames(32);
    EXPECT_TRUE(Shown("PlayCarmeraAnimButton").empty());
    EXPECT_EQ(Shown("ChengeHightLightButton").size(), 32u);
    EXPECT_EQ(Shown("ChengeHightLightButton").front(), "0");
    EXPECT_EQ(Shown("ChengeHightLightButton").back(), "31");
    // Added after the list was made: the count of three below shows that the second click reuses
    // the old items.
    Touch(Part1("Animations/Camera") / "Cam_D.anim");
    Click("PlayCarmeraAnimButton");
    engine::Player::RunFrames(3);
    EXPECT_EQ(Shown("PlayCarmeraAnimButton").size(), 3u);
    EXPECT_TRUE(Shown("ChengeHightLightButton").empty());
    const auto log = Log();
    // Three list clicks were made, but just two load-path records are expected in the whole log.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& r) {
                  return r.message.find("加载资源路径：") != std::string::npos;
              }),
              2);
}

// An item is filed under the list that is current when the item is made, not under the one whose
// click asked for it.
TEST_F(RolePanelTest, ItemsMadeAfterASwitchFileUnderTheNewList) {
    for (const char* f : {"a.png", "b.png", "c.png"}) Touch(Part1("Texture/scenes_2D") / f);
    Click("Change2DScenesButton");
    // One frame makes one of the three 2D items; the other two are still waiting when the list is
    // switched.
    engine::Player::RunFrames(1);
    Click("ChengeHightLightButton");  // the 2D list is still being made
    // 34 items are still to be made, so 40 frames are enough to finish them at one a frame.
    engine::Player::RunFrames(40);
    EXPECT_EQ(panel->PanelDic["Change2DScenesButton"].size(), 1u);
    // The list's own 32 items plus the two late 2D ones.
    EXPECT_EQ(panel->PanelDic["ChengeHightLightButton"].size(), 34u);
}

TEST_F(RolePanelTest, HighlightItemsActOnRoleOneAndMoveTheCamera) {
    // "9" differs from the fixed role "1", so the expected calls show which target uses the role
    // field and which does not.
    panel->roleID = "9";
    std::vector<std::string> calls;
    TestInterface::targets().PlayPosCamersAnim = [&](auto& id, int p, auto& f, auto&) {
        calls.push_back("cam " + id + " " + std::to_string(p) + " " + f);
    };
    TestInterface::targets().SetMakeupFloat = [&](auto& op, auto& id, float v, auto&) {
        calls.push_back(op + " " + id + " " + std::to_string(int(v)));
    };
    Click("ChengeHightLightButton");
    engine::Player::RunFrames(32);
    // The items are made in number order, so index 17 is the item named "17".
    panel->PanelDic["ChengeHightLightButton"][17]->GetComponent<engine::Button>()->onClick.Invoke();
    // The camera moves first, with position 3 and the role field's "9"; the region is then set to
    // 17 on role "1".
    EXPECT_EQ(calls, (std::vector<std::string>{"cam 9 3 true", "SetRegion 1 17"}));
}

TEST_F(RolePanelTest, StickerListPlaysFirstThenStickersFromTheRecord) {
    // Two pictures give two sticker items, and the play item put in front of them makes three.
    for (const char* f : {"s1.png", "s2.png"}) Touch(Part1("Emoji") / f);
    std::vector<std::string> calls;
    TestInterface::targets().EmojiPlay = [&] { calls.push_back("play"); };
    TestInterface::targets().EmojiCreate = [&](auto& id, auto& path, auto& name, auto& bytes) {
        calls.push_back("create " + id + " [" + path + "] " + name + " " + std::to_string(bytes.size()));
    };
    panel->roleID = "1";
    Click("EmojiListButton");
    engine::Player::RunFrames(3);
    // A copy of the list, so the items can be used by index for the rest of the test.
    const auto items = panel->PanelDic["EmojiListButton"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name(), "播放");
    auto* tip = Named("EmojiConfigTipText")->GetComponent<engine::Text>();

    items[1]->GetComponent<engine::Button>()->onClick.Invoke();  // no record yet
    EXPECT_EQ(tip->text(), "未找到配置文件!!!");
    // A click without a record only sets the tip; no sticker is created.
    EXPECT_TRUE(calls.empty());

    const fs::path editor = fs::path(engine::Application::dataPath()) / "Editor";
    fs::create_directories(editor);
    // With the name field still empty, the record used is EmojiInfo followed by the role id, here
    // "1". The two files are 3 and 6 bytes long, so the byte count in each call tells which one
    // was read.
    std::ofstream(editor / "EmojiInfo1.config", std::ios::binary) << "abc";
    std::ofstream(editor / "Other.config", std::ios::binary) << "abcdef";
    items[0]->GetComponent<engine::Button>()->onClick.Invoke();
    items[1]->GetComponent<engine::Button>()->onClick.Invoke();
    auto* field = Named("EmojiConfigInputField")->GetComponent<engine::InputField>();
    // Setting the text notifies the panel, so the tip changes at once, without a click on an item.
    field->setText("Missing");
    EXPECT_EQ(tip->text(), "未找到配置文件!!!");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "错误文件路径："));
    field->setText("Other");
    // Clicked while the field says "Other", so this sticker has to carry the 6-byte record.
    items[2]->GetComponent<engine::Button>()->onClick.Invoke();
    // Emptying the field brings back the standing hint about the Editor folder in place of the
    // error.
    field->setText("");
    EXPECT_EQ(tip->text(), "配置文件请放在Editor文件夹下");
    // The empty brackets show that the path argument is empty for both stickers. The lookup of
    // "Missing" adds no call of its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"play", "create 1 [] " + items[1]->name() + " 3",
                                               "create 1 [] " + items[2]->name() + " 6"}));
}

TEST_F(RolePanelTest, CreationModesInPrecedence) {
    const fs::path editor = fs::path(engine::Application::dataPath()) / "Editor";
    struct Case {
        const char* name;
        bool exportMode, named;
        std::vector<std::string> files;
        const char* bundle;  // none: nothing created
        const char* tip;
        const char* error;
    };
    // The template mode comes before the named one, and the default is used when neither flag is
    // set. No mode falls back on another: "named missing" has the default record beside it and
    // "template missing" has mine.config, yet nothing is created. A missing named record is
    // reported in the tip text, the other two in the error log.
    const std::vector<Case> cases{
        {"default", false, false, {"Female_configuration.config"}, "femaleRole", "", ""},
        {"default missing", false, false, {}, nullptr, "", "未找到配置："},
        {"named", false, true, {"mine.config"}, "femaleRole", "", ""},
        {"named missing", false, true, {"Female_configuration.config"}, nullptr, "未找到配置文件!!!", ""},
        {"template beats named", true, true, {"templete24600.config", "mine.config"}, "FemaleRoleConfig", "", ""},
        {"template missing", true, true, {"mine.config"}, nullptr, "", "未找到配置："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files from an earlier case would change which records are found, so each case starts
        // from an empty folder.
        fs::remove_all(editor);
        fs::create_directories(editor);
        // The stream is a temporary that closes at once, leaving an empty file. An existing record
        // is enough for a creation here, even with no content.
        for (const auto& f : c.files) std::ofstream(editor / f, std::ios::binary);
        panel->isExportRoleConfig = c.exportMode;
        panel->useConfigCreat = c.named;
        panel->roleConfigPath = "mine";
        // Starts empty, so a "1" afterwards can only come from this click.
        panel->roleID.clear();
        // "named missing" leaves its message in the tip, and the next case expects an empty one.
        Named("RoleConfigTipText")->GetComponent<engine::Text>()->setText("");
        Named("CreatRolePanel")->SetActive(true);
        std::vector<std::string> created;
        TestInterface::targets().CreateRole = [&](auto& id, auto& file, auto& ab, auto&, auto& key) {
            created.push_back(id + " " + file + " " + ab + " " + CallBackManager::BaseName(key));
            return true;
        };
        Click("CreatFemaleButton");
        if (c.bundle) {
            // Exactly one creation, always for role "1" from "model"; the bundle name is what sets
            // the template mode apart from the other two.
            EXPECT_EQ(created, (std::vector<std::string>{std::string("1 model ") + c.bundle + " CreateRole"}));
            EXPECT_EQ(panel->roleID, "1");
            EXPECT_FALSE(Named("CreatRolePanel")->activeSelf());
            EXPECT_TRUE(Named("Panels")->activeSelf());
        } else {
            // A failed creation leaves the role id empty and the creation panel open, so the user
            // can try again.
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(panel->roleID.empty());
            EXPECT_TRUE(Named("CreatRolePanel")->activeSelf());
        }
        EXPECT_EQ(Named("RoleConfigTipText")->GetComponent<engine::Text>()->text(), c.tip);
        // An empty error text means the log is not checked for this case.
        if (*c.error) {
            EXPECT_TRUE(LogContains(engine::LogType::Error, c.error));
        }
    }
}

TEST_F(RolePanelTest, ReEnabledPanelRunsEachActionOnce) {
    const fs::path editor = fs::path(engine::Application::dataPath()) / "Editor";
    fs::create_directories(editor);
    // The default creation needs this record; without it the click would create nothing and the
    // count would stay 0.
    std::ofstream(editor / "Female_configuration.config", std::ios::binary);
    int creations = 0;
    TestInterface::targets().CreateRole = [&](auto&, auto&, auto&, auto&, auto&) { return ++creations, true; };
    // SetUp has already enabled the panel once, so this makes three enablings in all. Listeners
    // that piled up would create three roles from one click.
    root->SetActive(false);
    root->SetActive(true);
    root->SetActive(false);
    root->SetActive(true);
    Click("CreatFemaleButton");
    EXPECT_EQ(creations, 1);
}

TEST_F(RolePanelTest, JpgFieldCases) {
    struct Case {
        const char* field;
        bool starts;
        std::string call;  // w,h,rw,rh
    };
    // The field holds width, height, range width and range height parted by "#". An empty field
    // means 1080 for all four. Three parts or a part that is not an integer start nothing, while a
    // fifth part is ignored.
    const std::vector<Case> cases{
        {"", true, "1080,1080,1080,1080"},
        {"720#1280#640#360", true, "720,1280,640,360"},
        {"720#1280#640", false, ""},
        {"720#x#640#360", false, ""},
        {"720#1280#640#360#9", true, "720,1280,640,360"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::vector<std::string> calls;
        // The checks inside run on every start: the range begins at 0,0, no frames are skipped and
        // no callback key is passed.
        TestInterface::targets().StartRecordJPG = [&](int w, int h, engine::Rect r, int skip, auto& key) {
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.y, 0);
            EXPECT_EQ(skip, 0);
            EXPECT_EQ(key, "");
            calls.push_back(std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(int(r.width)) + "," +
                            std::to_string(int(r.height)));
        };
        int stops = 0;
        TestInterface::targets().StopRecordJPG = [&](auto&) { ++stops; };
        auto* caption = Named("RecordEmojiJPGText")->GetComponent<engine::Text>();
        // Puts the caption back to its start text, so a rejected field can be seen to leave it
        // unchanged.
        caption->setText("开始录制序列帧");
        // Set without notifying, so the panel's reaction to edited text stays out of this test and
        // only the click reads the field.
        Named("RecordJPGValueInputField")->GetComponent<engine::InputField>()->SetTextWithoutNotify(c.field);
        Click("RecordEmojiJPGButton");
        EXPECT_EQ(calls, c.starts ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(caption->text(), c.starts ? "停止录制序列帧" : "开始录制序列帧");
        // The second click also ends the recording, so the next case begins with none running.
        if (c.starts) {
            Click("RecordEmojiJPGButton");  // the same button now stops
            EXPECT_EQ(stops, 1);
            EXPECT_EQ(caption->text(), "开始录制序列帧");
            EXPECT_EQ(calls.size(), 1u);
        }
    }
}

TEST_F(RolePanelTest, JpgRangeFollowsOnlyFourFieldsWithIntegers) {
    auto* range = Named("RecordEmojiJPGRange")->AddComponent<engine::RectTransform>();
    // The start size differs from every expected one, so the first case has to change it.
    range->setSizeDelta({10, 20});
    auto* field = Named("RecordJPGValueInputField")->GetComponent<engine::InputField>();
    struct Case {
        const char* text;
        engine::Vector2 size;
    };
    // The cases build on each other: the first sets 300 by 400, the next four must leave that
    // alone, and the last sets 64 by 48. In "1#2#a#5" the height could be read, but neither side
    // changes. Five parts are refused here, although the record button accepts them.
    for (const Case& c : {Case{"1#2#300#400", {300, 400}}, Case{"1#2#300", {300, 400}}, Case{"1#2##5", {300, 400}},
                          Case{"1#2#3#4#5", {300, 400}}, Case{"1#2#a#5", {300, 400}}, Case{"9#9#64#48", {64, 48}}}) {
        SCOPED_TRACE(c.text);
        // Notifies the panel, which is what resizes the range; no button is involved.
        field->setText(c.text);
        EXPECT_EQ(range->sizeDelta().x, c.size.x);
        EXPECT_EQ(range->sizeDelta().y, c.size.y);
    }
}

TEST_F(RolePanelTest, TurnPerFrameIgnoresFrameTime) {
    auto* role = GameObject::Create("FemaleRole(Clone)");
    // Only id "1" leads to the role, so changing the panel's role field decides whether there is
    // anything to turn.
    TestInterface::targets().FindRole = [&](const std::string& id) { return id == "1" ? role : nullptr; };
    panel->roleID = "1";
    panel->StartRoleRotate(10);
    engine::Player::RunFrames(3);
    // Three frames at 10 degrees each make 30, however long a frame lasts. The tolerance allows
    // for float rounding in the angles.
    EXPECT_NEAR(role->transform()->localEulerAngles().y, 30, 1e-3);
    panel->OverRoleRotate();
    // Two more frames would reach 50 if the turning had not been stopped.
    engine::Player::RunFrames(2);
    EXPECT_NEAR(role->transform()->localEulerAngles().y, 30, 1e-3);
    panel->roleID = "2";  // no such role: nothing turns
    panel->StartRoleRotate(10);
    // The turning is started again, but for a role that is not found, so the first role must stay
    // at 30.
    engine::Player::RunFrames(1);
    EXPECT_NEAR(role->transform()->localEulerAngles().y, 30, 1e-3);
}

// A makeup record whose every value differs, so a field sent to the wrong
// setter shows; the blush colour and the skin light are left out.
Tutorial::RoleInfoPB MakeUpRecord() {
    // Builds a colour message with all four channels set, so a record can fill a colour field in
    // one line.
    auto colour = [](float r, float g, float b, float a) {
        Tutorial::CustomColor c;
        c.set_r(r), c.set_g(g), c.set_b(b), c.set_a(a);
        return c;
    };
    Tutorial::RoleInfoPB r;
    // The single numbers rise by 0.01 from 0.11 to 0.32, so each still names its field when
    // printed with two decimals.
    r.set_eyebrowalpha(0.11f);
    *r.mutable_eyebrowcolor() = colour(0.1f, 0.2f, 0.3f, 0.4f);
    r.set_ebrowtexture("brow.png");
    r.set_eyelashestexture("lash.png");
    r.set_eyelinertexture("liner.png");
    r.set_eyelinealpha(0.12f);
    *r.mutable_eyelinercolor() = colour(0.5f, 0.5f, 0.5f, 1);
    r.set_eyemakeupetexture("shadow.png");
    r.set_eyemakeupealpha(0.13f);
    // Set to true because an unset flag reads as false and could not be told from one that was
    // never passed on.
    r.set_isorieyemekeupcolor(true);
    *r.mutable_eyemakeupecolor() = colour(1, 0, 0, 1);
    r.set_eyelidtexture("lid.png");
    r.set_eyelidbumptexture("lidbump.png");
    r.set_pupiltexture("pupil.png");
    r.set_pupilmasktexture("mask.png");
    *r.mutable_pupilecolor() = colour(0, 1, 0, 1);
    r.set_whiteslight(0.14f);
    r.set_pupilsize(0.15f);
    r.set_corneasize(0.16f);
    r.set_blushtexture("");  // an empty name goes through unchanged
    r.set_blushalpha(0.17f);
    r.set_facelinetexture("line.png");
    r.set_facelineralpha(0.18f);
    *r.mutable_facelinercolor() = colour(0, 0, 1, 1);
    r.set_facelinex(0.19f);
    r.set_faceliney(0.2f);
    r.set_faceliner(0.21f);
    r.set_facelines(0.22f);
    r.set_lipglosstexture("gloss.png");
    r.set_lipglossalpha(0.23f);
    *r.mutable_lipglosscolor() = colour(1, 1, 0, 1);
    r.set_lipglosswettability(0.24f);
    r.set_lipglosslacque(0.25f);
    r.set_isflashpoint(true);
    r.set_flashpointdensity(0.26f);
    r.set_flashpointlight(0.27f);
    r.set_flashpointsize(0.28f);
    // A colour written as text, although the field is named a texture; the skin button passes it
    // to the colour-text setter.
    r.set_skintexture("F2D3C4");
    r.set_permstrength(0.29f);
    r.set_permfrequency(0.3f);
    r.set_dyestrength(0.31f);
    *r.mutable_dyecolor() = colour(0, 1, 1, 1);
    r.set_dyeregiontexture("dye.png");
    r.set_fadeoffset(0.32f);
    *r.mutable_fadecolor() = colour(1, 0, 1, 1);
    *r.mutable_haircolor() = colour(0.25f, 0.5f, 0.75f, 1);
    return r;
}

TEST_F(RolePanelTest, MakeUpButtonsCallTheirSettersInOrder) {
    std::vector<std::string> calls;
    auto& t = TestInterface::targets();
    // Two decimals hide float noise, so 0.2f prints as "0.20" and can be compared as text.
    auto V = [](float v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // The key is added straight after the value. The expected texts end at the value, so a key
    // that is not empty would fail the comparison.
    t.SetMakeupFloat = [&](auto& op, auto& id, float v, auto& key) {
        calls.push_back(op + " " + id + " " + V(v) + key);
    };
    t.SetMakeupFlag = [&](auto& op, auto& id, bool v, auto& key) {
        calls.push_back(op + " " + id + " " + (v ? "on" : "off") + key);
    };
    // The brackets make an empty texture name visible as "[]".
    t.SetMakeupTexture = [&](auto& op, auto& id, auto& ab, auto& key) {
        calls.push_back(op + " " + id + " [" + ab + "]" + key);
    };
    t.SetMakeupColourText = [&](auto& op, auto& id, auto& text, auto& key) {
        calls.push_back(op + " " + id + " #" + text + key);
    };
    t.SetPupilInfoTexture = [&](auto& id, auto& diff, auto& mask, auto& key) {
        calls.push_back("SetPupilInfoTexture " + id + " [" + diff + "] [" + mask + "]" + key);
    };
    t.SetMakeupColour = [&](auto& op, auto& id, auto& bytes, auto& key) {
        // The colour arrives as serialized bytes, so it is parsed back to compare its channels.
        const auto c = records::ProtobufHelper::DeSerialize<Tutorial::CustomColor>(bytes);
        calls.push_back(op + " " + id + " (" + V(c.r()) + " " + V(c.g()) + " " + V(c.b()) + " " + V(c.a()) + ")" +
                        key);
    };

    panel->roleID = "7";
    // Before the record field is edited the record is "/Editor/.config": missing.
    auto* tip = Named("MakeUpConfigTipText")->GetComponent<engine::Text>();
    Click("SetEyebrowConfigButton");
    EXPECT_EQ(tip->text(), "未找到配置文件!!!");
    EXPECT_TRUE(calls.empty());

    const fs::path editor = fs::path(engine::Application::dataPath()) / "Editor";
    fs::create_directories(editor);
    // Written under the name "Look", which the panel does not use until the input field below is
    // edited.
    records::ProtobufHelper::Serialize(editor / "Look.config", MakeUpRecord());
    Named("MakeUpConfigInputField")->GetComponent<engine::InputField>()->setText("Look");
    // Clears the message from the first click, so the check after the loop shows that none of the
    // record's buttons set it again.
    tip->setText("");

    struct Case {
        const char* button;
        std::vector<std::string> calls;
    };
    // Calls are compared in order, and the order differs by button: the eyebrow sets alpha, colour
    // and then texture, while the eyeliner starts with its texture. The skin light is expected as
    // 0.00 because the record leaves it out.
    const std::vector<Case> cases{
        {"SetEyebrowConfigButton",
         {"SetEyebrowInfoAlpha 7 0.11", "SetEyebrowInfoColor 7 (0.10 0.20 0.30 0.40)", "SetEyebrowInfoTexture 7 [brow.png]"}},
        {"SetEyeLashesConfigButton", {"SetEyeLashesInfoTexture 7 [lash.png]"}},
        {"SetEyelineConfigButton",
         {"SetEyelinerInfoTexture 7 [liner.png]", "SetEyelinerInfoAlpha 7 0.12",
          "SetEyelinerInfoColor 7 (0.50 0.50 0.50 1.00)"}},
        {"SetEyeMakeupeConfigButton",
         {"SetEyeMakeupInfoTexture 7 [shadow.png]", "SetEyeMakeupInfoAlpha 7 0.13", "SetEyeMakeupInfoColorOri 7 on",
          "SetEyeMakeupInfoColor 7 (1.00 0.00 0.00 1.00)"}},
        {"SetEyeLidConfigButton", {"SetEyeLidInfoTexture 7 [lid.png]", "SetEyeLidBumpTexture 7 [lidbump.png]"}},
        {"SetPupilMaskConfigButton",
         {"SetPupilInfoTexture 7 [pupil.png] [mask.png]", "SetPupilInfoColor 7 (0.00 1.00 0.00 1.00)"}},
        {"SetWhitesLightConfigButton", {"SetWhitesLight 7 0.14"}},
        {"SetPupilCorneaSizeConfigButton", {"SetPupilSize 7 0.15", "SetCorneaSize 7 0.16"}},
        // No blush colour in the record: all four channels 0.
        {"SetBlushConfigButton",
         {"SetBlushInfoTexture 7 []", "SetBlushInfoAlpha 7 0.17", "SetBlushInfoColor 7 (0.00 0.00 0.00 0.00)"}},
        {"SetFaceLineConfigButton",
         {"SetFaceLineInfoTexture 7 [line.png]", "SetFacelinerInfoAlpha 7 0.18",
          "SetFacelinerInfoColor 7 (0.00 0.00 1.00 1.00)", "SetFacelinerInfoPositionX 7 0.19",
          "SetFacelinerInfoPositionY 7 0.20", "SetFacelinerInfoRotation 7 0.21", "SetFacelinerInfoSize 7 0.22"}},
        {"SetLipGlossConfigButton",
         {"SetLipGlossInfoTexture 7 [gloss.png]", "SetLipGlossInfoAlpha 7 0.23",
          "SetLipGlossInfoColor 7 (1.00 1.00 0.00 1.00)", "SetLipGlossWettability 7 0.24", "SetLipGlossLacque 7 0.25"}},
        {"SetFlashPointConfigButton",
         {"SetFlashPoint 7 on", "SetFlashPointDensity 7 0.26", "SetFlashPointLight 7 0.27", "SetFlashPointSize 7 0.28"}},
        {"SetSkinConfigButton", {"SetSkinColor 7 #F2D3C4", "SetSkinLight 7 0.00"}},
        {"SetHairConfigButton",
         {"SetPermStrength 7 0.29", "SetPermFrequency 7 0.30", "SetDyeStrength 7 0.31",
          "SetDyeColor 7 (0.00 1.00 1.00 1.00)", "SetDyeRegion 7 [dye.png]", "SetFadeOffset 7 0.32",
          "SetFadeColor 7 (1.00 0.00 1.00 1.00)", "SetHairColor 7 (0.25 0.50 0.75 1.00)"}},
    };
    // Ties this table to the fixture's button list: a button added there without a case here stops
    // the test.
    ASSERT_EQ(cases.size(), std::size(kMakeUpButtons));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared for each button, so a call made by one cannot count for the next.
        calls.clear();
        Click(c.button);
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_EQ(tip->text(), "");

    // A record that does not parse is reported and applies nothing.
    std::ofstream(editor / "Broken.config", std::ios::binary) << "\xff\xff\xff";
    // The record's three 0xff bytes each say that another byte of the number follows, so the first
    // field tag never ends and parsing fails.
    Named("MakeUpConfigInputField")->GetComponent<engine::InputField>()->setText("Broken");
    calls.clear();
    Click("SetHairConfigButton");
    // The hair button makes eight calls on a good record; none may get through from this one.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "does not parse"));
}

TEST_F(RolePanelTest, MakeUpAccessorsAreReadOnceARoleExists) {
    GameObject* role = nullptr;
    // Captures role by reference, so assigning role later changes what the panel finds.
    TestInterface::targets().FindRole = [&](const std::string& id) { return id == "1" ? role : nullptr; };
    panel->roleID = "1";
    // No role yet: nothing, and nothing kept.
    EXPECT_EQ(panel->M_ChangeMakeUp(), nullptr);
    // The same accessors must succeed further down, so this null answer must not be remembered.
    EXPECT_EQ(panel->M_makeup(), nullptr);

    role = GameObject::Create("FemaleRole(Clone)");
    // The test adds the makeup component itself, while the mirror is added by the accessor on the
    // next line.
    auto* mu = role->AddComponent<avatar::makeup>();
    auto* mirror = panel->M_ChangeMakeUp();
    // Stops the test on null, because the mirror is used on the next line.
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->gameObject(), role);
    EXPECT_EQ(panel->M_makeup(), mu);

    // Read once: a later role is not seen, and no second mirror is added.
    auto* later = GameObject::Create("FemaleRole(Clone)");
    later->AddComponent<avatar::makeup>();
    // From here FindRole returns the second role, yet both accessors must still give the
    // components of the first.
    role = later;
    EXPECT_EQ(panel->M_ChangeMakeUp(), mirror);
    EXPECT_EQ(panel->M_makeup(), mu);
    // An accessor that looked the role up again would have left a mirror on this one.
    EXPECT_EQ(later->GetComponent<CCTestChangeMakeUp>(), nullptr);
}

}  // namespace
}  // namespace stage
