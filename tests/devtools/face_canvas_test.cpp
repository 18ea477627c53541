// The face-data canvas as the scene builds it, driven by injected pointers:
// the steps, the presets, the camera cycle, the panel captions and browse
// buttons, the clothes items (placing, closing mid-build), and the
// selectors and face sliders on their own small fixtures.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "avatar/registry/role_manager.h"
#include "avatar/sculpt/load_json.h"
#include "avatar/sculpt/mesh_control.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "devtools/face_data/face_data_scene.h"
#include "devtools/face_data/test_canvas_controler.h"
#include "devtools/face_data/test_change_clothes.h"
#include "devtools/face_data/test_face_art.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/graphics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::GameObject;
using engine::LogType;
using stage::TestInterface;

// A face table over the bones "b0".."b2" below "Bip001 Head".
const char* const kTable = R"({"part_BoneLst":[
 {"PartName":"脸宽","SlideValue":0.2,"BonesDatas":[{"BoneName":"b0","ModifyType":0,"Max":1,"Min":-1}]},
 {"PartName":"眼睛_开合","SlideValue":0.4,"BonesDatas":[{"BoneName":"b1","ModifyType":1,"Max":2,"Min":0}]},
 {"PartName":"鼻子","SlideValue":0.6,"BonesDatas":[{"BoneName":"b2","ModifyType":6,"Max":2,"Min":1}]}]})";

// A null parent leaves the object at the root. Otherwise it is hung below the parent at once, so
// nested calls such as the one in MakeRole build a chain from the inside out.
GameObject* Node(const std::string& name, GameObject* parent) {
    auto* go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    return go;
}

// A role as the registry holds one: root, head bones, its sculpt component.
GameObject* MakeRole(const std::string& id, const std::string& name) {
    // Entering the role in both tables lets the code under test find the object and its sculpt
    // component by id. The component has no face table yet: either GetRoleInfo loads one through
    // the fixture's reader, or a test hands it over with InitMesh. Registering a second role under
    // the same id replaces the first entry.
    auto* role = Node(name, nullptr);
    auto* head = Node("Bip001 Head", Node("Bip001", role));
    for (const char* b : {"b0", "b1", "b2"}) Node(b, head);
    auto* mesh = role->AddComponent<avatar::MeshControl>();
    avatar::RoleManager::Roles()[id] = role;
    avatar::RoleManager::Role_MeshControls()[id] = mesh;
    return role;
}

// Depth-first search below the root, which is not itself a candidate. The first match in child
// order wins and a missing name gives null. Activity is not looked at, so closed panels and hidden
// buttons are found too. The lambda sits in a std::function because it has to call itself by name.
engine::Transform* Find(GameObject* root, const std::string& name) {
    std::function<engine::Transform*(engine::Transform*)> walk = [&](engine::Transform* t) -> engine::Transform* {
        for (auto* c : t->children()) {
            if (c->gameObject()->name() == name) return c;
            if (auto* hit = walk(c)) return hit;
        }
        return nullptr;
    };
    return walk(root->transform());
}

// What the replaced interface targets were asked to do, one string per call in call order, so a
// test can compare a whole sequence at once. The bytes of the role record are kept apart from the
// log, and only CreateRole fills them.
struct Calls {
    std::vector<std::string> log;
    std::vector<std::uint8_t> lastRecord;
};

class CanvasUiFixture : public PlayerFixture {
protected:
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = 270;
        s.screenHeight = 480;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        avatar::RoleManager::ResetTables();
        TestInterface::Reset();
        stage::CallBackManager::Reset();
        // The generator ignores the requested range and counts 1, 2, 3 and so on, which makes
        // generated callback keys predictable: the first one in a test ends in "_1". The counter
        // lives in the lambda, so it starts again with each SetUp.
        stage::CallBackManager::instance().setRandomSource([n = 0](int, int) mutable { return ++n; });
        // BundleMode is global and PresetsInBothModes overwrites it. TearDown puts this value back
        // so that later tests don't inherit the change.
        savedBundle_ = stage::AppConst::BundleMode;
        // Only the female table can be read; other paths give nullopt, which is how a male role
        // ends up without modify groups. Both members are looked at when a read happens, not here,
        // so a test may change haveTable_ or table_ after SetUp and affect the next load.
        avatar::LoadJson::SetResourceReader([this](const std::string& path) -> std::optional<std::string> {
            if (path.find("partmaxmin_Female") != std::string::npos && haveTable_) return std::string(table_);
            return std::nullopt;
        });
        auto& T = TestInterface::targets();
        // The recorder creates no role. A test that goes on to the steps needing one must call
        // MakeRole itself. The log entry holds id, file, bundle and key, parted by spaces, while
        // the record goes to lastRecord.
        T.CreateRole = [this](auto& id, auto& file, auto& ab, auto& data, auto& key) {
            calls_.log.push_back("CreateRole " + id + " " + file + " " + ab + " " + key);
            calls_.lastRecord = data;
            return false;
        };
        T.ChangeCloth = [this](auto& id, avatar::ClothType type, auto& name, auto&, auto&) {
            calls_.log.push_back("ChangeCloth " + id + " " + std::to_string(int(type)) + " " + name);
        };
        T.DestroyClothByType = [this](auto& id, avatar::ClothType type, auto&) {
            calls_.log.push_back("DestroyClothByType " + id + " " + std::to_string(int(type)));
        };
        // The key is put in square brackets here and in the next two targets, so that an empty key
        // still shows in the expected strings, as "[]".
        T.AddBodyAnimation = [this](auto& id, auto& p, auto& prev, auto& key) {
            calls_.log.push_back("AddBodyAnimation " + id + " " + p + " " + prev + " [" + key + "]");
        };
        T.OnPlayZKBodyAnimation = [this](auto& id, auto& c, auto& key) {
            calls_.log.push_back("OnPlayZKBodyAnimation " + id + " " + c + " [" + key + "]");
        };
        T.CaptureExpression = [this](auto& id, bool on, auto& key) {
            calls_.log.push_back("CaptureExpression " + id + " " + (on ? "true" : "false") + " [" + key + "]");
        };
        Node("InitNativeInteraction", nullptr)->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
    }
    // The reader and the targets capture this fixture, so they have to be dropped before it is
    // destroyed; a later call through one of them would reach a dead object. The base class comes
    // last because the other resets belong to an engine that is still up.
    void TearDown() override {
        stage::AppConst::BundleMode = savedBundle_;
        avatar::LoadJson::SetResourceReader(nullptr);
        TestInterface::Reset();
        stage::CallBackManager::Reset();
        avatar::RoleManager::ResetTables();
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    Calls calls_;
    bool haveTable_ = true;
    // A copy of the constant table, so that a test can edit the text, as the eye preset test does
    // when it renames a group.
    std::string table_ = kTable;
    bool savedBundle_ = true;
};

// Builds the whole scene for each test and runs one frame before the body starts. The three
// pointers belong to objects in that scene and are not owned here.
class FaceCanvasTest : public CanvasUiFixture {
protected:
    void SetUp() override {
        CanvasUiFixture::SetUp();
        scene_ = stage::BuildFaceDataObjects();
        canvas_ = scene_.canvas->GetComponent<stage::Test_CanvasControler>();
        info_ = scene_.canvas->GetComponent<stage::Test_RoleInfo>();
        engine::Player::RunFrames(1);
    }
    GameObject* Obj(const std::string& name) {
        auto* t = Find(scene_.canvas, name);
        return t ? t->gameObject() : nullptr;
    }
    // Uses the state in the hierarchy, so a button that is itself active but sits in a closed
    // panel counts as hidden. A name that doesn't exist counts as hidden as well, so a misspelt
    // name would pass an EXPECT_FALSE.
    bool Shown(const std::string& name) {
        auto* go = Obj(name);
        return go && go->activeInHierarchy();
    }
    // Unlike Shown, this needs the object and its Text to exist; a wrong name dereferences null.
    std::string Caption(const std::string& name) { return Obj(name)->GetComponent<engine::Text>()->text(); }
    // A tap at the button's centre, through the event system.
    void Tap(const std::string& button) {
        auto* go = Obj(button);
        // A fatal assertion leaves only this helper, not the calling test, which carries on with
        // its next line. Hidden buttons are refused here, so each Tap also checks that the step
        // before it has opened the right panel.
        ASSERT_TRUE(go && go->activeInHierarchy()) << button;
        auto* r = static_cast<engine::RectTransform*>(go->transform());
        engine::Vector3 w[4];
        r->GetWorldCorners(w);
        auto* canvas = scene_.canvas->GetComponent<engine::Canvas>();
        // Corners 0 and 2 lie opposite each other, so their mean is the centre whatever the size
        // of the button. They are converted from world to pixel positions first, because the
        // pointer is injected in pixels.
        const engine::Vector2 a = canvas->WorldToPixel(w[0]), b = canvas->WorldToPixel(w[2]);
        const engine::Vector2 centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
        // Press and release are both queued before the single frame runs, so the click is complete
        // when Tap returns and callers can check its effect straight away.
        engine::EventSystem::InjectPointerDown(0, centre);
        engine::EventSystem::InjectPointerUp(0, centre);
        engine::Player::RunFrames(1);
    }
    // The role has to be registered before the second tap, which looks it up. The creation tap
    // leaves one CreateRole entry in the log, so tests that compare the full log afterwards clear
    // it first or look at the last entry only.
    void ToMenu() {
        MakeRole("1", "FemaleRole");
        Tap("CreatFemaleButton");
        Tap("GetRoleInfoButton");
    }
    // Reads the children afresh on each call, in child order. Pointers from an earlier call may be
    // dead once the panel has been closed.
    std::vector<GameObject*> Items() {
        std::vector<GameObject*> out;
        for (auto* c : Find(scene_.canvas, "ChangeClothesPanelContent")->children()) out.push_back(c->gameObject());
        return out;
    }
    // Switching the canvas off and on runs its disable and enable handling again, which returns
    // the scene to the creation step. Tests use it to start over and to show that set-up work
    // isn't doubled.
    void Reenable() {
        scene_.canvas->SetActive(false);
        scene_.canvas->SetActive(true);
        engine::Player::RunFrames(1);
    }

    stage::FaceDataSceneObjects scene_;
    stage::Test_CanvasControler* canvas_ = nullptr;
    stage::Test_RoleInfo* info_ = nullptr;
};

TEST_F(FaceCanvasTest, StepsLeadFromCreationToTheMenu) {
    EXPECT_TRUE(Shown("CreatRolePanel"));
    for (const char* hidden : {"GetRoleInfoPanel", "FeatureMenuPanel", "ScreenShotPanel", "ChangeClothesPanel",
                               "ChangeFaceScrollView"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_EQ(Caption("OpenOrCloseScreenShotPanelText"), "打开截图面板");
    EXPECT_EQ(Caption("OpenOrCloseChangeClothesPanelText"), "打开换装面板");
    EXPECT_EQ(Caption("OpenOrCloseChangeFaceScrollViewText"), "打开捏脸面板");  // the scene's own

    MakeRole("1", "FemaleRole");
    Tap("CreatFemaleButton");
    ASSERT_EQ(calls_.log.size(), 1u);
    // The final 1 is the first number from the counting random source.
    EXPECT_EQ(calls_.log[0], "CreateRole 1 model femaleRole CreateRole_1");
    EXPECT_TRUE(Shown("GetRoleInfoPanel"));
    EXPECT_FALSE(Shown("CreatRolePanel"));

    Tap("GetRoleInfoButton");
    EXPECT_TRUE(Shown("FeatureMenuPanel"));
    EXPECT_FALSE(Shown("GetRoleInfoPanel"));
    EXPECT_EQ(info_->RoleIns.get(), avatar::RoleManager::FindRole("1"));
    EXPECT_EQ(info_->RoleType, stage::ERoleType::Femal);
    ASSERT_TRUE(info_->RoleMeshCol);
    ASSERT_TRUE(info_->RoleMeshCol->modifyDataGroups);
    // One group for each of the three entries in kTable, which shows that the table went through
    // the fixture's reader.
    EXPECT_EQ(info_->RoleMeshCol->modifyDataGroups->size(), 3u);

    calls_.log.clear();
    Tap("PlayAnimationButton");
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"AddBodyAnimation 1 1 AnyState []",
                                                     "OnPlayZKBodyAnimation 1 1 []", "CaptureExpression 1 true []"}));
    // Without a role the test animation does nothing.
    avatar::RoleManager::ResetTables();
    calls_.log.clear();
    Tap("PlayAnimationButton");
    EXPECT_TRUE(calls_.log.empty());
}

TEST_F(FaceCanvasTest, PresetsInBothModes) {
    // The expected call is only a prefix. The cases share one fixture, so the random counter isn't
    // restarted between them and the number at the end of the key differs from case to case.
    struct Case {
        bool bundle;
        const char* button;
        const char* call;
        const char* hair;
        const char* shoes;
    };
    for (const Case& c : {Case{true, "CreatFemaleButton", "CreateRole 1 model femaleRole CreateRole_", "Female_toufa_0005",
                               "Female_ gaogenxie_0001"},
                          Case{false, "CreatFemaleButton", "CreateRole 1 model model/FemaleRole.prefab CreateRole_",
                               "Model/Female/toufa/Female_toufa_0005.prefab",
                               "Model/Female/xie/Female_ gaogenxie_0001.prefab"},
                          Case{true, "CreatMaleButton", "CreateRole 1 Model Male ", "", ""}}) {
        SCOPED_TRACE(c.call);
        stage::AppConst::BundleMode = c.bundle;
        calls_.log.clear();
        // The previous case's tap has closed the creation panel, and Tap refuses hidden buttons.
        // Enabling the canvas again brings the panel back.
        Reenable();
        Tap(c.button);
        ASSERT_EQ(calls_.log.size(), 1u);
        EXPECT_TRUE(calls_.log[0].starts_with(c.call)) << calls_.log[0];
        Tutorial::RoleInfoPB r;
        // The record arrives as serialized bytes, so it is parsed back into a message and checked
        // field by field. A string field that was never set reads as empty, which is what the male
        // case expects for hair and shoes.
        ASSERT_TRUE(r.ParseFromArray(calls_.lastRecord.data(), int(calls_.lastRecord.size())));
        EXPECT_EQ(r.roleid(), "1");
        EXPECT_EQ(r.hair(), c.hair);
        EXPECT_EQ(r.shoes(), c.shoes);
        if (std::string(c.button) == "CreatFemaleButton") {
            EXPECT_EQ(r.modeltype(), Tutorial::Female);
            EXPECT_FLOAT_EQ(r.flashpointdensity(), -33.8f);
            // Colour channels are stored as fractions of 255, so 140 becomes about 0.549. The f
            // suffix matters: with two integers the division would give 0.
            EXPECT_FLOAT_EQ(r.eyemakeupecolor().r(), 140 / 255.f);
            EXPECT_EQ(r.upcloth(), c.bundle ? "Female_shangyi_XFT_0001"
                                            : "Model/Female/shangshen/Female_shangyi_XFT_0001.prefab");
        } else {
            EXPECT_EQ(r.modeltype(), Tutorial::Male);
            // Message fields record whether they were set, so this tells a colour left out from
            // one that is merely black.
            EXPECT_FALSE(r.has_eyelinercolor());
        }
    }
}

TEST_F(FaceCanvasTest, ARenabledCanvasActsOncePerClick) {
    // The canvas has now been enabled three times, counting the scene's own start. Click handlers
    // that weren't removed on disable would pile up, and the single tap would log three calls
    // instead of one.
    Reenable();
    Reenable();
    Tap("CreatMaleButton");
    EXPECT_EQ(calls_.log.size(), 1u);
}

TEST_F(FaceCanvasTest, CamerasCycleAndARenableRebuildsTheList) {
    auto camera = [&](int i) { return scene_.cameraRig->transform()->GetChild(i)->gameObject(); };
    // Collects the indices of the cameras that are on rather than just one index, so that two
    // active cameras, or none, show up as a failure.
    auto shown = [&] {
        std::vector<int> on;
        for (int i = 0; i < 3; ++i)
            if (camera(i)->activeSelf()) on.push_back(i);
        return on;
    };
    EXPECT_EQ(shown(), std::vector<int>{0});
    ToMenu();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        Tap("ChangeCameraButton");
        seen.push_back(shown().at(0));
        EXPECT_EQ(shown().size(), 1u);
    }
    // Camera 0 is on at the start, so three taps step to 1, to 2 and then wrap round to 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    Reenable();
    // If enabling appended to the old list instead of rebuilding it, there would be six entries
    // here.
    EXPECT_EQ(canvas_->m_AllCameras.size(), 3u);
    EXPECT_EQ(shown(), std::vector<int>{0});
}

TEST_F(FaceCanvasTest, WithoutARigTheCameraButtonHides) {
    // The rig must be gone at once, because the canvas looks for cameras again when it is enabled
    // on the next line.
    engine::DestroyImmediate(scene_.cameraRig);
    Reenable();
    EXPECT_FALSE(canvas_->m_ActiveCameraChange);
    EXPECT_FALSE(Obj("ChangeCameraButton")->activeSelf());
    // Called directly because Tap would refuse the hidden button. The call has to return cleanly
    // with an empty camera list.
    canvas_->OnChangeCameraButtonClick();  // nothing to cycle
}

TEST_F(FaceCanvasTest, PanelCaptionsAndBrowseButtons) {
    ToMenu();
    const char* browse[] = {"LoadLastFaceJsonButton", "LoadNextFaceJsonButton", "CloseOneFaceControlButton"};
    auto browseShown = [&] {
        int n = 0;
        // Shown gives a bool, which adds 0 or 1, so the result is the number of visible browse
        // buttons, from 0 to 3.
        for (const char* b : browse) n += Shown(b);
        return n;
    };
    Tap("OpenOrCloseScreenShotPanelButton");
    EXPECT_TRUE(Shown("ScreenShotPanel"));
    EXPECT_EQ(Caption("OpenOrCloseScreenShotPanelText"), "关闭截图面板");
    EXPECT_EQ(browseShown(), 0);
    Tap("LoadOneFaceJsonButton");
    EXPECT_EQ(browseShown(), 3);
    Tap("CloseOneFaceControlButton");
    EXPECT_EQ(browseShown(), 0);
    // The browse buttons are opened again and the panel is then closed over them. They would count
    // as hidden in a closed panel anyway, so only the check after the next opening proves that
    // they were really switched off.
    Tap("LoadOneFaceJsonButton");
    Tap("OpenOrCloseScreenShotPanelButton");
    EXPECT_FALSE(Shown("ScreenShotPanel"));
    EXPECT_EQ(Caption("OpenOrCloseScreenShotPanelText"), "打开截图面板");
    Tap("OpenOrCloseScreenShotPanelButton");
    EXPECT_EQ(browseShown(), 0);

    Tap("OpenOrCloseChangeFaceScrollViewButton");
    EXPECT_TRUE(Shown("ChangeFaceScrollView"));
    EXPECT_EQ(Caption("OpenOrCloseChangeFaceScrollViewText"), "关闭捏脸面板");
    Tap("OpenOrCloseChangeFaceScrollViewButton");
    EXPECT_FALSE(Shown("ChangeFaceScrollView"));
    EXPECT_EQ(Caption("OpenOrCloseChangeFaceScrollViewText"), "打开捏脸面板");
}

TEST_F(FaceCanvasTest, SexIsTheFirstLetterOfTheRoleName) {
    // The test is on a capital F or M alone. A suffix such as "(Clone)" makes no difference,
    // whereas "femaleRole" and "mRole" are rejected for their lower-case first letter and get no
    // modify groups.
    struct Case {
        const char* name;
        stage::ERoleType type;
        bool built;
    };
    for (const Case& c : {Case{"FemaleRole(Clone)", stage::ERoleType::Femal, true},
                          Case{"MaleRole", stage::ERoleType::Male, false},  // no male table in this fixture
                          Case{"femaleRole", stage::ERoleType::Femal, false},
                          Case{"mRole", stage::ERoleType::Femal, false}}) {
        SCOPED_TRACE(c.name);
        avatar::RoleManager::ResetTables();
        MakeRole("1", c.name);
        // Errors from earlier cases stay in the count, so the check below compares with this
        // starting value instead of zero.
        const int errors = CountLog(LogType::Error);
        // Set before each call, so the Male case passes only if GetRoleInfo really writes the
        // type.
        info_->RoleType = stage::ERoleType::Femal;
        scene_.canvas->GetComponent<stage::Test_RoleInfoLogic>()->GetRoleInfo();
        EXPECT_EQ(info_->RoleType, c.type);
        EXPECT_EQ(bool(info_->RoleMeshCol->modifyDataGroups), c.built);
        const bool neither = c.name[0] != 'F' && c.name[0] != 'M';
        EXPECT_EQ(LogContains(LogType::Error, "获取角色信息：区分男女失败，检测命名是否不对"), neither);
        if (!neither) {
            // This covers MaleRole too: its table can't be read and its groups stay empty, yet no
            // error is logged.
            EXPECT_EQ(CountLog(LogType::Error), errors);
        }
    }
}

TEST_F(FaceCanvasTest, ClothesItemsArriveOneAFrameFromTheTop) {
    ToMenu();
    // The template's height decides the layout, so it is fixed before the panel opens. With a
    // height of 40 the items stand 45 apart, which leaves a gap of 5, and the first lies at -25,
    // that is the gap plus half a height.
    static_cast<engine::RectTransform*>(Obj("ChangeClothesItemPrefab")->transform())->setSizeDelta({500, 40});
    Tap("OpenOrCloseChangeClothesPanelButton");
    EXPECT_EQ(Caption("OpenOrCloseChangeClothesPanelText"), "关闭换装面板");
    EXPECT_FALSE(Obj("ChangeClothesItemPrefab")->activeSelf());
    // The frame limit keeps the loop from running for ever if items stop arriving. It exceeds the
    // 24 frames that one item a frame needs.
    for (int f = 0; f < 30 && Items().size() < 24; ++f) {
        const auto before = Items().size();
        engine::Player::RunFrames(1);
        EXPECT_LE(Items().size(), before + 1);
    }
    const auto items = Items();
    ASSERT_EQ(items.size(), 24u);
    auto* content = static_cast<engine::RectTransform*>(Find(scene_.canvas, "ChangeClothesPanelContent"));
    // 24 items at 45 each give a content height of 1080. The last item, k = 23, lies at -(25 +
    // 1035) = -1060, still inside it.
    EXPECT_FLOAT_EQ(content->sizeDelta().y, 45 * 24);
    std::map<std::string, int> captions;
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto* r = static_cast<engine::RectTransform*>(items[k]->transform());
        EXPECT_FLOAT_EQ(r->anchoredPosition().y, -(25.f + 45.f * k)) << k;
        EXPECT_TRUE(items[k]->activeSelf());
        captions[Find(items[k], "TypeText")->gameObject()->GetComponent<engine::Text>()->text()]++;
    }
    // Dress (k = 1) and MaxCount (the last) keep the template's texts.
    EXPECT_EQ(captions["类型"], 2);
    EXPECT_EQ(Find(items[1], "CurrentClothesNameText")->gameObject()->GetComponent<engine::Text>()->text(), "衣服名称");
    EXPECT_EQ(Find(items[23], "TypeText")->gameObject()->GetComponent<engine::Text>()->text(), "类型");
    EXPECT_EQ(Find(items[0], "TypeText")->gameObject()->GetComponent<engine::Text>()->text(), "头发");
    EXPECT_EQ(Find(items[0], "CurrentClothesNameText")->gameObject()->GetComponent<engine::Text>()->text(), "Nothing");
    EXPECT_EQ(captions["左肩"], 1);
    EXPECT_EQ(captions["右肩"], 1);

    // The hair selector dresses the role from the female list.
    items[0]->GetComponent<stage::Test_ChangeClothesItem>()->OnNextClothesBtnClick();
    // The selector starts at "Nothing", so one step forward reaches the first name in the female
    // list. Only the last entry is compared, because ToMenu has already logged a CreateRole.
    EXPECT_EQ(calls_.log.back(), "ChangeCloth 1 201 Female_toufa_01_duan");

    Tap("OpenOrCloseChangeClothesPanelButton");
    engine::Player::RunFrames(1);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Caption("OpenOrCloseChangeClothesPanelText"), "打开换装面板");
}

TEST_F(FaceCanvasTest, ClosingMidBuildLeavesNothingAlsoAfterAQuickReopen) {
    ToMenu();
    static_cast<engine::RectTransform*>(Obj("ChangeClothesItemPrefab")->transform())->setSizeDelta({500, 40});
    Tap("OpenOrCloseChangeClothesPanelButton");
    // With at most one item a frame, the tap's frame and these four can't produce all 24, so the
    // panel is closed while building is still going on.
    engine::Player::RunFrames(4);
    ASSERT_GT(Items().size(), 0u);
    Tap("OpenOrCloseChangeClothesPanelButton");
    // Long enough for the rest of the 24 to arrive if closing had left them queued.
    engine::Player::RunFrames(40);
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(scene_.canvas->GetComponent<stage::Test_ChangeClothes>()->AllCreatItems.empty());

    // Close and open again while the first opening's items are still queued.
    Tap("OpenOrCloseChangeClothesPanelButton");
    engine::Player::RunFrames(3);
    Tap("OpenOrCloseChangeClothesPanelButton");
    Tap("OpenOrCloseChangeClothesPanelButton");
    // Two full openings would need 48 frames at one item a frame. After 60, leftovers of the first
    // opening would have turned up and pushed the count above 24.
    engine::Player::RunFrames(60);
    const auto items = Items();
    ASSERT_EQ(items.size(), 24u);
    EXPECT_EQ(scene_.canvas->GetComponent<stage::Test_ChangeClothes>()->AllCreatItems.size(), 24u);
    // The placing starts from the top again: items left from the first opening don't shift the
    // first position down.
    EXPECT_FLOAT_EQ(static_cast<engine::RectTransform*>(items[0]->transform())->anchoredPosition().y, -25.f);
    EXPECT_EQ(Find(items[0], "TypeText")->gameObject()->GetComponent<engine::Text>()->text(), "头发");
}

// ---- selectors and face sliders on their own ----

class SelectorTest : public CanvasUiFixture {
protected:
    // The item stays inactive until its buttons, texts and selector are all in place, so whatever
    // the selector does on being enabled finds its children. The "template" text lets a test tell
    // an untouched caption from one that was written.
    stage::Test_ChangeClothesItem* MakeItem() {
        auto* item = Node("Item", nullptr);
        item->SetActive(false);
        for (const char* b : {"LeftBtn", "RightBtn"}) Node(b, item)->AddComponent<engine::Button>();
        for (const char* t : {"CurrentClothesNameText", "TypeText"})
            Node(t, item)->AddComponent<engine::Text>()->setText("template");
        auto* s = item->AddComponent<stage::Test_ChangeClothesItem>();
        item->SetActive(true);
        return s;
    }
    static std::string Text(stage::Test_ChangeClothesItem* s, const char* child) {
        return Find(s->gameObject(), child)->gameObject()->GetComponent<engine::Text>()->text();
    }
    // Fires the button's event directly, with no canvas or pointer. It therefore works on hidden
    // buttons too, which the disabled selector test relies on to show that the handler is gone.
    static void Press(stage::Test_ChangeClothesItem* s, const char* button) {
        Find(s->gameObject(), button)->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
    }
};

TEST_F(SelectorTest, ThreeNamesBothWaysThroughNothing) {
    auto* s = MakeItem();
    const stage::ClothNames names{"a", "b", "c"};
    s->Init("7", avatar::ClothType::ShouWan, &names);
    EXPECT_EQ(Text(s, "TypeText"), "右肩");
    EXPECT_EQ(Text(s, "CurrentClothesNameText"), "Nothing");
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        Press(s, "RightBtn");
        shown.push_back(Text(s, "CurrentClothesNameText"));
    }
    for (int i = 0; i < 3; ++i) {
        Press(s, "LeftBtn");
        shown.push_back(Text(s, "CurrentClothesNameText"));
    }
    // The selector walks a ring of four: "Nothing", a, b, c. Four steps right from "Nothing" end
    // there again, and three steps left then run back through c, b and a.
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c", "Nothing", "c", "b", "a"}));
    // Seven presses give seven calls. Arriving at "Nothing" takes the piece off through
    // DestroyClothByType; the other stops put one on.
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"ChangeCloth 7 218 a", "ChangeCloth 7 218 b", "ChangeCloth 7 218 c",
                                                     "DestroyClothByType 7 218", "ChangeCloth 7 218 c",
                                                     "ChangeCloth 7 218 b", "ChangeCloth 7 218 a"}));
    EXPECT_TRUE(LogContains(LogType::Log, "脱衣服"));
}

TEST_F(SelectorTest, SlotsWithoutListsAndEmptyListsChangeNothing) {
    auto* dress = MakeItem();
    // A null list means the slot isn't handled: texts stay as they were and presses do nothing.
    // The empty list below differs, since it still gets a type caption and "Nothing" as its sole
    // entry, so stepping either way stays there without a call.
    dress->Init("1", avatar::ClothType::Dress, nullptr);
    Press(dress, "RightBtn");
    EXPECT_EQ(Text(dress, "TypeText"), "template");
    EXPECT_EQ(Text(dress, "CurrentClothesNameText"), "template");
    auto* empty = MakeItem();
    const stage::ClothNames none;
    empty->Init("1", avatar::ClothType::OrnShoulder, &none);
    EXPECT_EQ(Text(empty, "TypeText"), "左肩");
    Press(empty, "RightBtn");
    Press(empty, "LeftBtn");
    EXPECT_EQ(Text(empty, "CurrentClothesNameText"), "Nothing");
    EXPECT_TRUE(calls_.log.empty());
    // A disabled selector hides and unwires its buttons.
    const stage::ClothNames one{"x"};
    // Given a name first, so that a press would log a call if the handler were still attached.
    // With the empty list the silence would prove nothing.
    empty->Init("1", avatar::ClothType::OrnShoulder, &one);
    empty->setEnabled(false);
    EXPECT_FALSE(Find(empty->gameObject(), "RightBtn")->gameObject()->activeSelf());
    Press(empty, "RightBtn");
    EXPECT_TRUE(calls_.log.empty());
}

TEST_F(SelectorTest, ListsFollowTheRolesSex) {
    auto* owner = Node("Owner", nullptr);
    owner->SetActive(false);
    auto* info = owner->AddComponent<stage::Test_RoleInfo>();
    // Both lists sit on the same object and differ in their one name, so picking the wrong one
    // shows in the result. The owner is inactive until they are filled.
    owner->AddComponent<stage::Test_FemaleClothes>()->Hair_Names = {"f_hair"};
    owner->AddComponent<stage::Test_MaleClothes>()->Hair_Names = {"m_hair"};
    auto* clothes = owner->AddComponent<stage::Test_ChangeClothes>();
    owner->SetActive(true);
    for (auto [type, expected] : {std::pair{stage::ERoleType::Femal, "f_hair"}, std::pair{stage::ERoleType::Male, "m_hair"}}) {
        // The type is changed between two items made by the same component, which shows that the
        // list is picked when an item is created and not once at the start.
        info->RoleType = type;
        auto* s = MakeItem();
        clothes->CreateChangeClothesItem(avatar::ClothType::Hair, s->gameObject());
        // "Nothing" is put in front of the names, which gives the selector its undressed stop.
        EXPECT_EQ(s->m_ClothesNames, (stage::ClothNames{"Nothing", expected}));
        EXPECT_EQ(s->m_RoleId, "1");
    }
    EXPECT_EQ(clothes->AllCreatItems.size(), 2u);
    clothes->CloseChangeClothesFeature();
    engine::Player::RunFrames(1);
    EXPECT_TRUE(clothes->AllCreatItems.empty());
    // An empty list alone could mean that the items were merely forgotten. Both were named "Item",
    // so finding none shows that the objects themselves are gone.
    EXPECT_EQ(GameObject::Find("Item"), nullptr);
}

class FaceArtTest : public CanvasUiFixture {
protected:
    // The panel is switched on only after the slider parent and the toggle have been assigned.
    // Sliders are added in order, so index i in sliders_ is the i-th child and lines up with the
    // i-th group in the table.
    void Build(int sliders) {
        auto* panel = Node("Panel", nullptr);
        panel->SetActive(false);
        auto* parent = Node("Sliders", panel);
        for (int i = 0; i < sliders; ++i) {
            auto* row = Node("Slider" + std::to_string(i), parent);
            row->AddComponent<engine::Slider>();
            Node("Label", row)->AddComponent<engine::Text>();
            sliders_.push_back(row->GetComponent<engine::Slider>());
        }
        toggle_ = Node("Stoggle", panel)->AddComponent<engine::Toggle>();
        // Starts the toggle off without raising its event, so that a later setIsOn(true) is a real
        // change.
        toggle_->SetIsOnWithoutNotify(false);
        art_ = panel->AddComponent<stage::Test_FaceArt>();
        art_->_SliderPar = parent->transform();
        art_->Stoggle = toggle_;
        panel->SetActive(true);
    }
    std::string Label(int i) {
        return Find(sliders_[i]->gameObject(), "Label")->gameObject()->GetComponent<engine::Text>()->text();
    }
    // Needs role_ to be set first, since the search starts from it.
    engine::Transform* Bone(const char* name) { return Find(role_, name); }

    std::vector<engine::Slider*> sliders_;
    engine::Toggle* toggle_ = nullptr;
    stage::Test_FaceArt* art_ = nullptr;
    GameObject* role_ = nullptr;
};

TEST_F(FaceArtTest, LabelsValuesAndActionsFromTheTable) {
    // One slider more than the table has groups, to see what becomes of the spare: its label is
    // emptied and it gets no listener.
    Build(4);
    engine::Player::RunFrames(2);
    EXPECT_FALSE(art_->isInit);  // no role yet
    role_ = MakeRole("1", "FemaleRole");
    avatar::RoleManager::Role_MeshControls()["1"]->InitMesh(std::optional<std::string>(kTable));
    // Taken before the set-up frame. Putting the sliders at their table values must not count as a
    // user's change, or the bones would move off their rest position.
    const auto restB1 = Bone("b1")->localPosition();
    engine::Player::RunFrames(1);
    ASSERT_TRUE(art_->isInit);
    EXPECT_EQ(Label(0), "脸宽");
    EXPECT_EQ(Label(1), "眼睛_开合");
    EXPECT_EQ(Label(2), "鼻子");
    EXPECT_EQ(Label(3), "");
    EXPECT_FLOAT_EQ(sliders_[0]->value(), 0.2f);
    EXPECT_FLOAT_EQ(sliders_[2]->value(), 0.6f);
    EXPECT_EQ(art_->tempSlider.get(), sliders_[1]);
    EXPECT_EQ(Bone("b1")->localPosition(), restB1);  // set-up moves no bone
    sliders_[2]->setValue(0.5f);
    // The slider runs from Min to Max: for b2 that is 1 + 0.5 * (2 - 1) = 1.5. For b0 below, a
    // value of 1 gives -1 + 1 * (1 - (-1)) = 1.
    EXPECT_NEAR(Bone("b2")->localScale().x, 1.5f, 1e-5);
    sliders_[0]->setValue(1);
    EXPECT_NEAR(Bone("b0")->localPosition().x, 1, 1e-5);
    EXPECT_EQ(sliders_[3]->onValueChanged.count(), 0u);
}

TEST_F(FaceArtTest, EyePresetFiresOnceAndOnlyWithItsGroup) {
    for (bool withEyeGroup : {true, false}) {
        SCOPED_TRACE(withEyeGroup);
        sliders_.clear();
        avatar::RoleManager::ResetTables();
        if (!withEyeGroup) {
            table_ = kTable;
            // Renames the group so that it no longer matches the full eye name. Position and
            // length are both counted in bytes, so the multi-byte characters are replaced whole.
            table_.replace(table_.find("眼睛_开合"), std::string("眼睛_开合").size(), "眼睛");
        }
        Build(3);
        toggle_->setIsOn(true);  // before the set-up: fires in the set-up's frame
        role_ = MakeRole("1", "FemaleRole");
        avatar::RoleManager::Role_MeshControls()["1"]->InitMesh(std::optional<std::string>(table_));
        engine::Player::RunFrames(1);
        ASSERT_TRUE(art_->isInit);
        if (withEyeGroup) {
            EXPECT_FLOAT_EQ(sliders_[1]->value(), 1);
            // At full value b1 reaches its Max: 0 + 1 * (2 - 0) = 2.
            EXPECT_NEAR(Bone("b1")->localPosition().y, 2, 1e-5);
            EXPECT_FALSE(art_->istrue);
            // Moved away from 1 so that a second firing would be visible. The toggle is then
            // switched off and on to raise a fresh change, and the value has to stay at 0.25.
            sliders_[1]->setValue(0.25f);
            toggle_->setIsOn(false);
            toggle_->setIsOn(true);
            engine::Player::RunFrames(2);
            EXPECT_FLOAT_EQ(sliders_[1]->value(), 0.25f);
        } else {
            EXPECT_FLOAT_EQ(sliders_[1]->value(), 0.4f);
            // Without the group the preset isn't used up: the slider keeps the table's 0.4 and the
            // flag stays set.
            EXPECT_TRUE(art_->istrue);
        }
        // Both objects go at once, so the next pass starts with a single panel and a single role.
        engine::DestroyImmediate(art_->gameObject());
        engine::DestroyImmediate(role_);
    }
}

TEST_F(FaceArtTest, AShortPanelSetsUpWhatItHasAndAMissingTableOnlyOnce) {
    // Two sliders for three groups. The shortage is logged as an error, but the two that exist are
    // still labelled and wired: the second moves b1 to 0 + 0.5 * (2 - 0) = 1.
    Build(2);
    role_ = MakeRole("1", "FemaleRole");
    avatar::RoleManager::Role_MeshControls()["1"]->InitMesh(std::optional<std::string>(kTable));
    engine::Player::RunFrames(1);
    EXPECT_TRUE(LogContains(LogType::Error, "滑杆数量不足"));
    EXPECT_EQ(Label(1), "眼睛_开合");
    sliders_[1]->setValue(0.5f);
    EXPECT_NEAR(Bone("b1")->localPosition().y, 1, 1e-5);

    engine::DestroyImmediate(art_->gameObject());
    sliders_.clear();
    // Switched off before the new panel is built, so that its set-up finds no table. The role from
    // the first half is still registered, so the panel doesn't wait for one.
    haveTable_ = false;
    Build(3);
    engine::Player::RunFrames(3);
    EXPECT_TRUE(art_->isInit);
    EXPECT_EQ(Label(0), "");
    int missing = 0;
    for (auto& r : Log()) missing += r.message == "面部骨骼配置信息缺失！";
    // isInit is set although the table is missing, which ends the attempts. Trying again in each
    // of the three frames would have logged the message three times.
    EXPECT_EQ(missing, 1);
}

TEST_F(FaceArtTest, TurningMovesRoleOneWhateverTheId) {
    Build(3);
    art_->_Id = "9";
    role_ = MakeRole("1", "FemaleRole");
    art_->StartRoleRotate(10);
    engine::Player::RunFrames(3);
    // 10 degrees a frame over three frames. If the turning went on after OverRoleRotate, the two
    // further frames would bring it to 50.
    EXPECT_NEAR(role_->transform()->localEulerAngles().y, 30, 1e-3);
    art_->OverRoleRotate();
    engine::Player::RunFrames(2);
    EXPECT_NEAR(role_->transform()->localEulerAngles().y, 30, 1e-3);
}

}  // namespace
}  // namespace stage_test
