// The 2D role test panel on the role panels' fixture: the default creation
// of 2D role "1" beside the other creation modes, the random animation
// button, the animation-list button, and which role each button addresses.
#include <gtest/gtest.h>

#include <set>

#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/role_test_panel_2d.h"
#include "records/protobuf_helper.h"
#include "records/role_info.pb.h"
#include "tests/devtools/role_panel_fixture.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// The base fixture stores the panel as a CCTestController, so panel2d keeps a second pointer to
// the same component. Tests use panel for the shared fields such as roleID and panel2d for the
// 2D-only arr and random.
class RolePanel2DTest : public panel_test::RolePanelTest {
protected:
    CCTestController* AddPanel(GameObject* panelRoot) override {
        panel2d = panelRoot->AddComponent<CCTestController_2D>();
        return panel2d;
    }
    // SetUp calls this before AddPanel, so root exists but panel and panel2d are still null here.
    void AddControls() override {
        for (const char* n : {"ChangeClothButton", "StopAnimButton"}) Child(n)->AddComponent<engine::Button>();
    }

    // The defaulted comparison covers id, animation, loop flag and key, so comparing two lists of
    // plays checks every argument as well as the order.
    struct Play {
        std::string id, anim;
        bool loop;
        std::string key;
        bool operator==(const Play&) const = default;
    };
    // Records the 2D animation calls.
    void RecordPlays() {
        // Captures this, so the target is valid only while the fixture lives; TearDown resets
        // TestInterface before that ends.
        TestInterface::targets().PlaySpineAnim = [this](auto& id, auto& anim, bool loop, auto& key) {
            plays.push_back({id, anim, loop, key});
        };
    }

    CCTestController_2D* panel2d = nullptr;
    std::vector<Play> plays;
};

TEST_F(RolePanel2DTest, CreationModes) {
    const fs::path editor = fs::path(engine::Application::dataPath()) / "Editor";
    struct Case {
        const char* name;
        bool exportMode, named;
        std::vector<std::string> files;
        const char* created;  // "2D", a 3D bundle, or none
    };
    // The flags pick the mode and the files decide whether it can succeed. "template missing" sets
    // both flags and supplies mine.config, so falling back to the named mode would create a role
    // and fail the case.
    const std::vector<Case> cases{
        // No record is read for the 2D role, so none need exist.
        {"default, no editor records", false, false, {}, "2D"},
        {"default beside the 3D record", false, false, {"Female_configuration.config"}, "2D"},
        {"named", false, true, {"mine.config"}, "femaleRole"},
        {"named missing", false, true, {}, nullptr},
        {"template", true, false, {"templete24600.config"}, "FemaleRoleConfig"},
        {"template missing", true, true, {"mine.config"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder: mine.config left over from "named" would let "named
        // missing" create a role.
        fs::remove_all(editor);
        fs::create_directories(editor);
        for (const auto& f : c.files) std::ofstream(editor / f, std::ios::binary);
        panel->isExportRoleConfig = c.exportMode;
        panel->useConfigCreat = c.named;
        panel->roleConfigPath = "mine";
        // "7" is a marker: a creation must replace it with "1", and a click that creates nothing
        // must leave it.
        panel->roleID = "7";
        // A successful case swaps these two panels, so both are put back before the next click.
        Named("CreatRolePanel")->SetActive(true);
        Named("Panels")->SetActive(false);
        std::vector<std::string> created;
        std::vector<std::uint8_t> record;
        // Both targets capture lists local to this pass, so they are bound again in every pass
        // before the click.
        TestInterface::targets().CreateRole = [&](auto& id, auto& file, auto& ab, auto&, auto& key) {
            created.push_back("3D " + id + " " + file + " " + ab + " " + CallBackManager::BaseName(key));
            return true;
        };
        // Answers false where the 3D target answers true; the checks below expect the same new
        // role id and the same panel switch after either.
        TestInterface::targets().CreateSpineRole = [&](auto& id, auto& file, auto& ab, auto& data, auto& key) {
            created.push_back("2D " + id + " " + file + " " + ab + " " + CallBackManager::BaseName(key));
            record = data;
            return false;
        };
        Click("CreatFemaleButton");
        if (!c.created) {
            EXPECT_TRUE(created.empty());
            EXPECT_EQ(panel->roleID, "7");
            EXPECT_TRUE(Named("CreatRolePanel")->activeSelf());
            continue;
        }
        // The arguments are joined by single spaces, so the 2D text reads as id "1", file "Spine",
        // bundle "Role/spine_role_4" and key base "CreateRole".
        const std::string want = std::string(c.created) == "2D"
                                     ? "2D 1 Spine Role/spine_role_4 CreateRole"
                                     : std::string("3D 1 model ") + c.created + " CreateRole";
        EXPECT_EQ(created, std::vector<std::string>{want});
        EXPECT_EQ(panel->roleID, "1");
        EXPECT_FALSE(Named("CreatRolePanel")->activeSelf());
        EXPECT_TRUE(Named("Panels")->activeSelf());
        if (std::string(c.created) == "2D") {
            // The record names the id and the model and nothing else.
            auto info = records::ProtobufHelper::DeSerializeRoleInfoPB(record);
            EXPECT_EQ(info.roleid(), "1");
            EXPECT_EQ(info.model(), "spine_role_4");
            // With the two checked fields cleared, a serialized size of 0 shows that no other
            // field was filled, without naming them all.
            info.clear_roleid();
            info.clear_model();
            EXPECT_EQ(info.ByteSizeLong(), 0u);
        }
    }
}

TEST_F(RolePanel2DTest, CreationKeyWaitsForOneAnswer) {
    std::string key;
    // The comma expression stores the key and then returns false. The callback is never run here,
    // which is why one is still pending at the end.
    TestInterface::targets().CreateSpineRole = [&](auto&, auto&, auto&, auto&, auto& k) { return key = k, false; };
    Click("CreatFemaleButton");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(CallBackManager::BaseName(key), "CreateRole");
    EXPECT_EQ(CallBackManager::instance().pendingCount(key), 1);
}

TEST_F(RolePanel2DTest, EachClickDrawsAnIndexRepeatsAllowed) {
    RecordPlays();
    const auto& arr = panel2d->arr;
    ASSERT_EQ(arr, (std::vector<std::string>{"a_01_idle1", "a_02_idle2", "a_03_stop", "a_04_skill", "a_05_lose"}));

    // Raw draws map to index raw % 5: the same index twice plays the same
    // animation twice, and the last index is reachable.
    const std::vector<std::uint32_t> raw{3, 3, 0, 4, 9, 5};
    std::size_t next = 0;
    // One raw value is used up per draw, so six clicks must draw exactly six times; an extra draw
    // in a click would shift the animations that follow.
    panel2d->random.Inject([&] { return raw[next++ % raw.size()]; });
    for (std::size_t i = 0; i < raw.size(); ++i) Click("ChangeClothButton");
    std::vector<Play> want;
    // The raw values 3, 3, 0, 4, 9, 5 taken modulo 5 give 3, 3, 0, 4, 4, 0.
    for (int i : {3, 3, 0, 4, 4, 0}) want.push_back({"1", arr[i], true, ""});
    EXPECT_EQ(plays, want);

    // A seeded source: every index in 0..4 comes, and some come twice running.
    panel2d->random.Seed(20261226);
    plays.clear();
    for (int i = 0; i < 60; ++i) Click("ChangeClothButton");
    std::set<std::string> seen;
    int repeats = 0;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        seen.insert(plays[i].anim);
        if (i > 0 && plays[i].anim == plays[i - 1].anim) ++repeats;
    }
    EXPECT_EQ(seen, std::set<std::string>(arr.begin(), arr.end()));
    EXPECT_GT(repeats, 0);
    // The same seed gives the same sequence.
    const auto first = plays;
    panel2d->random.Seed(20261226);
    plays.clear();
    for (int i = 0; i < 60; ++i) Click("ChangeClothButton");
    EXPECT_EQ(plays, first);
}

TEST_F(RolePanel2DTest, AnimationListIsTheThreeIdleNamesOnRoleOne) {
    std::vector<std::string> calls;
    TestInterface::targets().LoadSpineAnimArray = [&](auto& id, auto& list, auto& key) {
        calls.push_back(id + "|" + list + "|" + key);
    };
    // The field is set to "7" so that the "1" expected in the calls cannot have come from it.
    panel->roleID = "7";
    Click("StopAnimButton");
    Click("StopAnimButton");
    // The text is id, list and key parted by bars; nothing after the last bar means an empty key.
    // Two equal entries show that the second click sends the list again.
    EXPECT_EQ(calls, (std::vector<std::string>(2, R"(1|["a_01_idle1","a_02_idle2","a_03_stop"]|)")));
}

TEST_F(RolePanel2DTest, TwoDButtonsAddressRoleOneSharedButtonsTheRoleField) {
    RecordPlays();
    std::vector<std::string> shared;
    TestInterface::targets().ToggleAni = [&](bool, bool, auto& id, auto&) { shared.push_back("capture " + id); };
    TestInterface::targets().PlayPosCamersAnim = [&](auto& id, int, auto&, auto&) {
        shared.push_back("cam " + id);
    };
    int lists = 0;
    TestInterface::targets().LoadSpineAnimArray = [&](auto&, auto&, auto&) { ++lists; };
    // Re-enabling wires every button, the 2D ones included, once.
    root->SetActive(false);
    root->SetActive(true);
    // "7" tells the two kinds of button apart, "" shows that an empty role field is passed on
    // unchanged, and "1" is where both agree.
    for (const char* id : {"7", "", "1"}) {
        SCOPED_TRACE(id);
        panel->roleID = id;
        plays.clear();
        shared.clear();
        lists = 0;
        Click("ChangeClothButton");
        Click("StopAnimButton");
        for (const char* t : {"SetFacialCaptureToggle", "MakeUpToggle"}) {
            auto* toggle = Named(t)->GetComponent<engine::Toggle>();
            // Flipping the current value makes a real change in each pass, whatever state the pass
            // before left.
            toggle->setIsOn(!toggle->isOn());
        }
        // Exactly one play per click: a listener added a second time on re-enabling would give
        // two.
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].id, "1");
        EXPECT_EQ(lists, 1);
        EXPECT_EQ(shared, (std::vector<std::string>{"capture " + std::string(id), "cam " + std::string(id)}));
    }
}

TEST_F(RolePanel2DTest, UnboundTargetsWarnAndDoNothing) {
    // SetUp resets the targets and this test binds none, so each of the three clicks must end in a
    // warning that names its target.
    panel->roleID = "7";
    Click("CreatFemaleButton");
    Click("ChangeClothButton");
    Click("StopAnimButton");
    for (const char* op : {"CreateSpineRole", "PlaySpineAnim", "LoadSpineAnimArray"})
        EXPECT_TRUE(LogContains(engine::LogType::Warning, op)) << op;
}

}  // namespace
}  // namespace stage
