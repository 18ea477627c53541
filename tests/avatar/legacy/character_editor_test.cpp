/*
 * Drives the face and cloth editor on a small role built in code, then reads back bone transforms,
 * static tables and the log. Role() builds the skeleton, adds the editor last and runs one player
 * frame, after which the editor is bound; tests then call it directly or queue values that the
 * next frame consumes. CustomData and the loaders keep static state, so the fixture resets them on
 * both sides of a test. Face tables come from an in-memory map in place of resources. The cloth
 * tests add sample bundles and a loader component, and let several frames pass for a swap to
 * finish.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "avatar/legacy/character_editor.h"
#include "avatar/registry/role_info.h"
#include "avatar/sculpt/load_json.h"
#include "content/init_native_interaction.h"
#include "content/legacy/asset_bundle_load_mgr.h"
#include "content/legacy/assets_load_mgr.h"
#include "content/legacy/load_mgr_driver.h"
#include "content/legacy/prefab_load_mgr.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using avatar::BoneData;
using avatar::CharacterEditor;
using avatar::CustomData;
using avatar::FaceData;
using engine::Vector3;

// Begins with "Bip001/", which Role() cuts off because it creates that first child separately.
const std::string kHeadPath = avatar::CustomConfig::HeadPath;

// Common fixture for the editor tests. It owns the fake resource map and points at the role built
// last.
class LegacyEditor : public PlayerFixture {
protected:
    // Static editor state is cleared before the reader goes in, so a test starts with no poses or
    // queued values from an earlier one.
    void SetUp() override {
        PlayerFixture::SetUp();
        CustomData::Reset();
        ResetLoaders();
        // The lambda reads tables_ through this, so a test can add tables after SetUp, and the
        // reader must be removed before the fixture dies. A path with no entry gives nullopt,
        // which stands for a missing table and not for an empty one.
        avatar::LoadJson::SetResourceReader([this](const std::string& path) -> std::optional<std::string> {
            if (auto it = tables_.find(path); it != tables_.end()) return it->second;
            return std::nullopt;
        });
    }
    // Removes the reader first because it points into this object, then clears the shared state.
    // The base fixture is torn down last, in reverse of SetUp.
    void TearDown() override {
        avatar::LoadJson::SetResourceReader(nullptr);
        CustomData::Reset();
        ResetLoaders();
        engine::AssetBundle::UnloadUnusedAssets();
        PlayerFixture::TearDown();
    }
    // Goes from the prefab level down to the bundle level, so users are dropped before what they
    // were loaded from.
    static void ResetLoaders() {
        stage::PrefabLoadMgr::Reset();
        stage::AssetsLoadMgr::Reset();
        stage::AssetBundleLoadMgr::Reset();
    }

    // A role object: Bip001 (the head chain), two meshes, the upper-body
    // mount; below the head the given bones (and one inactive bone).
    CharacterEditor* Role(const std::vector<std::string>& bones, int children = 4) {
        // Replaces role_ without destroying the old role; a test that wants just one role in the
        // scene must destroy it before calling again.
        role_ = engine::GameObject::Create("Role");
        // Set before the editor is added, since binding looks up the face table by this id: "1"
        // leads to the key CustomeFace/1.
        role_->AddComponent<avatar::RoleInfo>()->roleID = "1";
        engine::Transform* parent = nullptr;
        const char* names[] = {"Bip001", "Mesh1", "Mesh2", "ShangYi", "Extra"};
        // Creation order matters because the editor takes its mount by child index, not by name.
        // With children = 3 the loop stops before ShangYi, so index 3 does not exist. At least one
        // child is needed for the head chain.
        for (int i = 0; i < children; ++i) engine::GameObject::Create(names[i])->transform()->SetParent(role_->transform(), false);
        parent = role_->transform()->GetChild(0);
        std::string rest = kHeadPath.substr(std::string("Bip001/").size());
        // Makes one object for each path segment and descends into it. For a rest of "A/B" the
        // first pass creates A and leaves "B"; the second finds no slash, creates B and empties
        // rest. On exit parent is the head, and the bones are hung there.
        while (!rest.empty() && parent) {
            const auto slash = rest.find('/');
            auto* go = engine::GameObject::Create(rest.substr(0, slash));
            go->transform()->SetParent(parent, false);
            parent = go->transform();
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        }
        for (const std::string& b : bones) engine::GameObject::Create(b)->transform()->SetParent(parent, false);
        // Sits beside the active bones so that the bone count in the binding test can show that
        // inactive objects are skipped.
        auto* hidden = engine::GameObject::Create("hidden");
        hidden->transform()->SetParent(parent, false);
        hidden->SetActive(false);
        // Added only once the hierarchy is complete, because the frame below makes the editor
        // search it.
        auto* editor = role_->AddComponent<CharacterEditor>();
        engine::Player::Frame();  // Start, then the first step binds
        return editor;
    }
    // Searches the role built last, by full path, so bones of an earlier role still in the scene
    // are not found.
    engine::Transform* Bone(const std::string& name) { return role_->transform()->Find(kHeadPath + "/" + name); }

    // The default current of 0.5 puts the pose value halfway between a small and a big pose: small
    // 0.01 and big 0.02 give 0.015.
    static FaceData Pose(const std::string& name, std::vector<BoneData> bones, float current = 0.5f) {
        return FaceData{name, current, std::move(bones)};
    }
    // Takes position, angles, scale, while BoneData is filled as scale, angles, position. The
    // reordering keeps the position cases short, since the later arguments can be left out.
    static BoneData B(const std::string& bone, Vector3 pos, Vector3 eul = {}, Vector3 scale = {1, 1, 1}) {
        return BoneData{"Role", bone, scale, eul, pos};
    }

    // Fill this before calling Role(), because the table is read while the role binds.
    std::map<std::string, std::string> tables_;
    engine::GameObject* role_ = nullptr;
};

// Checks what the first step collects, then that a role with too few children stays unbound.
TEST_F(LegacyEditor, BindsTheHeadItsActiveBonesAndTheFourthChild) {
    CharacterEditor* e = Role({"a", "b"});
    ASSERT_FALSE(e->isNull());
    EXPECT_EQ(e->Head.get(), role_->transform()->Find(kHeadPath));
    EXPECT_EQ(e->ShangYi->gameObject()->name(), "ShangYi");
    EXPECT_EQ(e->Transforms.size(), 3u);  // the head, a, b; not the inactive bone
    const auto readout = e->RequireFaceData();
    // Nine values for each of the three bound transforms: three axes each of position, angles and
    // scale.
    EXPECT_EQ(readout.size(), 27u);
    EXPECT_TRUE(readout.count("a_ex") && readout.count("a_sz") && readout.count("Bip001 Head_y"));
    EXPECT_FLOAT_EQ(readout.at("a_sx"), 1.f);

    // Three children: no mount; the step ends with an error every time.
    engine::DestroyImmediate(role_);
    // With three children the lookup of the fourth fails, so isNull() stays true and ShangYi stays
    // empty even though the head chain is there.
    CharacterEditor* few = Role({"a"}, 3);
    EXPECT_TRUE(few->isNull());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "the upper-body mount is the fourth"));
    EXPECT_EQ(few->ShangYi.get(), nullptr);
}

// Loading a role's table replaces the static FaceDatas, which outlives the role that loaded it.
TEST_F(LegacyEditor, TheFaceTableOfTheRoleBecomesTheSharedOne) {
    tables_["CustomeFace/1"] = R"({"target":[{"PartName":"eye_you","current":0.25,"BonesData":[
        {"RoleName":"R","BoneName":"a","BoneLocalScale":{"x":1,"y":2,"z":3},"BoneLocalEul":{"x":0,"y":0,"z":0},
         "BoneLocalPos":{"x":0.5,"y":0,"z":0}}]}]})";
    // Binding is what parses the JSON; no call on the editor is needed.
    Role({"a"});
    ASSERT_EQ(CustomData::FaceDatas.size(), 1u);
    EXPECT_FLOAT_EQ(CustomData::FaceDatas[0].current, 0.25f);
    EXPECT_FLOAT_EQ(CustomData::FaceDatas[0].BonesData[0].BoneLocalScale.z, 3.f);
    // Another role without a table leaves it as it is.
    tables_.clear();
    // Same role id, but the reader now returns nullopt. The size of 1 afterwards shows that a
    // missing table does not clear the poses already loaded.
    Role({"a"});
    EXPECT_EQ(CustomData::FaceDatas.size(), 1u);
}

// The part name and the direction are joined into two pose names: "eye" with "X" looks for eye_you
// and eye_zuo. The big pose is reached at 1 and the small one at 0.
TEST_F(LegacyEditor, PoseNamesFollowTheDirectionAndTheLastMatchWins) {
    struct Case {
        const char* dir;
        const char* big;
        const char* small;
    } cases[] = {{"X", "_you", "_zuo"}, {"Y", "_shang", "_xia"}, {"S", "_S_da", "_S_xiao"}};
    // The third pose name only extends the first with "_2", so it is found only if matching
    // accepts more than equal names.
    for (const Case& c : cases) {
        CharacterEditor* e = Role({"a"});
        const std::string big = std::string("eye") + c.big, small = std::string("eye") + c.small;
        // Scale poses: the later "big" entry (0.4 as its current) is the one used.
        CustomData::FaceDatas = {Pose(big, {B("a", {}, {}, {9, 1, 1})}), Pose(small, {B("a", {}, {}, {1, 1, 1})}),
                                 Pose(big + "_2", {B("a", {}, {}, {2, 1, 1})}, 0.4f)};
        // Small 1 and big 2 at current 0.4 give 1 + (2 - 1) * 0.4 = 1.4, so the bone counts as
        // being at its pose value and moves to exactly 2. Had the first entry been used, with its
        // big value of 9, the result could not be 2.
        Bone("a")->setLocalScale({1.4f, 1, 1});  // at the pose value for 0.4
        e->CustomFacePart("eye", c.dir, 1.f);
        EXPECT_NEAR(Bone("a")->localScale().x, 2.f, 1e-5f) << c.dir;
        // The new value is written back to the two poses that were used. The overridden first
        // entry keeps its 0.5, which shows that it was skipped and not merely applied earlier.
        EXPECT_FLOAT_EQ(CustomData::FaceDatas[2].current, 1.f) << c.dir;
        EXPECT_FLOAT_EQ(CustomData::FaceDatas[1].current, 1.f) << c.dir;
        EXPECT_FLOAT_EQ(CustomData::FaceDatas[0].current, 0.5f) << c.dir;
        // FaceParameter does not mirror the bone here: the entry is 1 while the bone's x scale is
        // already 2.
        EXPECT_FLOAT_EQ(e->FaceParameter.at("a_sx"), 1.f) << c.dir;
        engine::DestroyImmediate(role_);
    }
    // No pose of that name: an error, nothing moves.
    CharacterEditor* e = Role({"a"});
    // FaceDatas still holds the eye poses from the loop, so the error comes from the name lookup
    // and not from an empty list.
    e->CustomFacePart("mouth", "X", 1.f);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no poses mouth_you and mouth_zuo"));
}

// A bone that stands at the value its poses give for the current slider is set to the value for
// the target. A bone standing elsewhere keeps its offset and is shifted. The y position has an
// extra condition, and angles shift by a different amount, so each of these has its own rows.
TEST_F(LegacyEditor, PositionEulerAndScaleMoveByTheirRules) {
    struct Case {
        const char* what;
        // The values at slider 1 and slider 0. The distance from small to big is the span used in
        // the rules.
        BoneData big, small;
        // Decides which rule applies. With poses 0.01 and 0.02 at current 0.5, a start of 0.015 is
        // at the pose value, while 0.03 is elsewhere.
        Vector3 startPos, startEul, startScale;
        float target;
        // Elsewhere, positions and scales add span times (target - current): 0.03 + 0.01 * (1 -
        // 0.5) = 0.035, and 1.5 + 0.4 * (0 - 0.5) = 1.3. Angles add span times the target alone:
        // 30 + 10 * 0.5 = 35, where the other formula would leave 30.
        Vector3 pos, eul, scale;
    } cases[] = {
        {"x at the pose value goes to the target pose", B("a", {0.02f, 0, 0}), B("a", {0.01f, 0, 0}), {0.015f, 0, 0}, {}, {1, 1, 1},
         1.f, {0.02f, 0, 0}, {}, {1, 1, 1}},
        {"x at a quarter", B("a", {0.02f, 0, 0}), B("a", {0.01f, 0, 0}), {0.015f, 0, 0}, {}, {1, 1, 1},
         0.25f, {0.0125f, 0, 0}, {}, {1, 1, 1}},
        {"x elsewhere moves by the difference", B("a", {0.02f, 0, 0}), B("a", {0.01f, 0, 0}), {0.03f, 0, 0}, {}, {1, 1, 1},
         1.f, {0.035f, 0, 0}, {}, {1, 1, 1}},
        {"y moves while the small pose is above", B("a", {0, 0.01f, 0}), B("a", {0, 0.02f, 0}), {0, 0.015f, 0}, {}, {1, 1, 1},
         1.f, {0, 0.01f, 0}, {}, {1, 1, 1}},
        {"y stays while the small pose is below", B("a", {0, 0.02f, 0}), B("a", {0, 0.01f, 0}), {0, 0.015f, 0}, {}, {1, 1, 1},
         1.f, {0, 0.015f, 0}, {}, {1, 1, 1}},
        {"z elsewhere, target below current", B("a", {0, 0, 0.04f}), B("a", {0, 0, 0.02f}), {0, 0, 0.05f}, {}, {1, 1, 1},
         0.f, {0, 0, 0.04f}, {}, {1, 1, 1}},
        {"angle at the pose value", B("a", {}, {0, 20, 0}), B("a", {}, {0, 10, 0}), {}, {0, 15, 0}, {1, 1, 1},
         1.f, {}, {0, 20, 0}, {1, 1, 1}},
        {"angle elsewhere adds the span times the target", B("a", {}, {0, 20, 0}), B("a", {}, {0, 10, 0}), {}, {0, 30, 0}, {1, 1, 1},
         0.5f, {}, {0, 35, 0}, {1, 1, 1}},
        {"scale at the pose value", B("a", {}, {}, {1.2f, 1, 1}), B("a", {}, {}, {0.8f, 1, 1}), {}, {}, {1, 1, 1},
         0.f, {}, {}, {0.8f, 1, 1}},
        {"scale elsewhere", B("a", {}, {}, {1.2f, 1, 1}), B("a", {}, {}, {0.8f, 1, 1}), {}, {}, {1.5f, 1, 1},
         0.f, {}, {}, {1.3f, 1, 1}},
    };
    for (const Case& c : cases) {
        CharacterEditor* e = Role({"a"});
        // Fresh poses for every case, because CustomFacePart writes the target into their current
        // value and the next case expects 0.5 again.
        CustomData::FaceDatas = {Pose("p_you", {c.big}), Pose("p_zuo", {c.small})};
        engine::Transform* a = Bone("a");
        // Set after Role() has bound the bones, so the rules must read the live transform and not
        // values remembered from binding.
        a->setLocalPosition(c.startPos);
        a->setLocalEulerAngles(c.startEul);
        a->setLocalScale(c.startScale);
        e->CustomFacePart("p", "X", c.target);
        const Vector3 p = a->localPosition(), r = a->localEulerAngles(), s = a->localScale();
        // Compares the three axes of all three properties, so a rule that touched a property or
        // axis it should leave alone would show up too.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&p.x)[i], (&c.pos.x)[i], 1e-5f) << c.what << " position " << i;
            EXPECT_NEAR((&r.x)[i], (&c.eul.x)[i], 1e-3f) << c.what << " angle " << i;
            EXPECT_NEAR((&s.x)[i], (&c.scale.x)[i], 1e-5f) << c.what << " scale " << i;
        }
        engine::DestroyImmediate(role_);
    }
}

// One part may move several bones, each by its own span. The left cheek bone first receives the
// mirrored angle of the right one.
TEST_F(LegacyEditor, EveryBoneOfAPartMovesAndTheLeftCheekMirrorsTheRightFirst) {
    CharacterEditor* e = Role({"zuoyan", "youyan", "lianjia_you", "lianjia_zuo"});
    // The eye bones have different spans, 0.01 and 0.02, so sharing one span between them would
    // fail. lianjia_you appears in neither pose: it serves only as the source of the mirrored
    // angle.
    CustomData::FaceDatas = {
        Pose("yan_you", {B("zuoyan", {0.02f, 0, 0}), B("youyan", {0.06f, 0, 0}), B("lianjia_zuo", {}, {0, 0, 20})}),
        Pose("yan_zuo", {B("zuoyan", {0.01f, 0, 0}), B("youyan", {0.04f, 0, 0}), B("lianjia_zuo", {}, {0, 0, 10})}),
    };
    Bone("zuoyan")->setLocalPosition({0.015f, 0, 0});
    Bone("youyan")->setLocalPosition({0.05f, 0, 0});
    // Without the mirroring lianjia_zuo would start at 0, away from its pose value of 15, and the
    // shift rule would bring it to 0 + 10 * 1 = 10 instead of 20.
    Bone("lianjia_you")->setLocalEulerAngles({0, 0, 345});
    e->CustomFacePart("yan", "X", 1.f);
    EXPECT_NEAR(Bone("zuoyan")->localPosition().x, 0.02f, 1e-5f);
    EXPECT_NEAR(Bone("youyan")->localPosition().x, 0.06f, 1e-5f);
    // lianjia_zuo took -345 (= 15, the pose value at 0.5), then the rule moved it to 20.
    EXPECT_NEAR(Bone("lianjia_zuo")->localEulerAngles().z, 20.f, 1e-3f);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "0Pos:yan:X:zuoyan"));
    // The text says that face shaping has ended, so the pass got beyond its last bone.
    EXPECT_TRUE(LogContains(engine::LogType::Log, "捏脸结束"));
}

// CustomFaceValue only queues a name and a value; the editor applies them to the slider groups
// during the next frame.
TEST_F(LegacyEditor, QueuedFaceValuesDriveTheSliderGroupsInOrder) {
    CharacterEditor* e = Role({"a"});
    auto groups = std::make_shared<avatar::ModifyDataGroupMap>();
    auto g = std::make_shared<avatar::ModifyDataGroup>();
    g->name = "EyeSize";
    avatar::ModifyData m;
    m.name = "a";
    m.type = avatar::ModifyType::ScaleX;
    // The slider runs linearly from min to max: 0.25 gives 0.5 + 0.25 * (1.5 - 0.5) = 0.75, and 1
    // would give 1.5.
    m.min = 0.5f;
    m.max = 1.5f;
    m.boneOjb = Bone("a");
    g->modifys.push_back(m);
    groups->Add(g);
    // Assigned after Role(), so the groups are looked up when the queue is handled and not while
    // binding.
    e->modifyDataGroups = groups;
    CustomData::CustomFaceValue("EyeSize", 1.f);
    // Placed between two valid entries to show that an unknown group is reported without stopping
    // the rest of the queue.
    CustomData::CustomFaceValue("Unknown", 1.f);
    CustomData::CustomFaceValue("EyeSize", 0.25f);  // the later value wins
    engine::Player::Frame();
    EXPECT_NEAR(Bone("a")->localScale().x, 0.75f, 1e-5f);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no slider group Unknown"));
    // The queue is emptied and the flag lowered even though one name failed, so the error is not
    // repeated for the same entry in later frames.
    EXPECT_TRUE(CustomData::partNames.empty());
    EXPECT_FALSE(CustomData::IsCustomFace);

    // With no groups at all the frame logs an error and leaves the bone at 0.75, not at the 1.5
    // that a value of 1 would have given.
    e->modifyDataGroups.reset();
    CustomData::CustomFaceValue("EyeSize", 1.f);
    engine::Player::Frame();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "modifyDataGroups is null"));
    EXPECT_NEAR(Bone("a")->localScale().x, 0.75f, 1e-5f);

    // TestNieL queues 0.5 for every "da" pose, by the text before its first "_".
    CustomData::FaceDatas = {Pose("bi_S_da", {}), Pose("bi_S_xiao", {}), Pose("zui_you", {})};
    // No frame follows, so the queued names can still be read. bi_S_da is queued as "bi", while
    // bi_S_xiao and zui_you are passed over.
    e->TestNieL();
    EXPECT_EQ(CustomData::partNames, std::vector<std::string>{"bi"});
}

// The static readout finds its editor through the scene: first an object named exactly
// "GameObject", then an editor on it or below it. Each missing step has its own error and gives an
// empty result.
TEST_F(LegacyEditor, TheFaceReadoutNeedsTheEditorObject) {
    EXPECT_TRUE(CustomData::RequireFaceBoneData().empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no object named \"GameObject\""));
    auto* holder = engine::GameObject::Create("GameObject");
    EXPECT_TRUE(CustomData::RequireFaceBoneData().empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no CharacterEditor on or below"));
    CharacterEditor* e = Role({"a"});
    // Moving the role below the holder is enough; the search goes down the hierarchy.
    role_->transform()->SetParent(holder->transform());
    // Two bound transforms, the head and a, with nine values each.
    EXPECT_EQ(CustomData::RequireFaceBoneData().size(), 18u);
    (void)e;
}

// The sample's legacy bundles, copied where the stage reads them.
class LegacyClothSwap : public LegacyEditor {
protected:
    // Asset and component types are registered before anything is loaded, since templates in the
    // bundles are rebuilt from registered types. The files must also be in place before the
    // components that use them are created.
    void SetUp() override {
        LegacyEditor::SetUp();
        engine::RegisterGraphicsAssetTypes();
        avatar::RegisterLegacyEditorComponents();
        const std::string from = std::string(STAGE_SAMPLE_PACKAGE) + "/Legacy/";
        for (const char* f : {"LegacyAssets", "female_shangyi_ba_01.assetbundle", "female_shangyi_b_02.assetbundle"}) {
            auto bytes = engine::File::ReadAllBytes(from + f);
            ASSERT_TRUE(bytes) << f;
            // The stage reads from the fixture's temporary persistent folder, so the sample
            // package itself is left untouched.
            ASSERT_TRUE(engine::File::WriteAllBytes((tempDir_ / "persistent" / f).string(), *bytes));
        }
        engine::GameObject::Create("Native")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
        engine::GameObject::Create("Driver")->AddComponent<stage::LoadMgrDriver>();
    }
    void TearDown() override {
        // Component registration is static, so it is cleared here and does not carry over into
        // other tests.
        engine::ComponentSerialization::Reset();
        LegacyEditor::TearDown();
    }
};

// Follows one cloth from the queued name to the instance below the mount, then checks that a
// second swap releases the first.
TEST_F(LegacyClothSwap, ASwapReplacesTheUpperBodyClothThroughTheDriver) {
    CharacterEditor* e = Role({"a"});
    // Checked first, so that unread bundle files fail here and not as a missing cloth many frames
    // later.
    ASSERT_EQ(stage::AssetBundleLoadMgr::I().dependsTable().size(), 2u);
    CustomData::ChangeObjectValue("ShangYi", "female_shangyi_ba_01");
    // Loading is spread over frames. Eight are enough for the sample bundle to load and its
    // instance to be placed.
    engine::Player::RunFrames(8);
    ASSERT_EQ(e->ShangYi->childCount(), 1);
    // A Ref tests false once its object is destroyed, which a plain pointer could not show after
    // the swap.
    engine::Ref<engine::GameObject> first = e->ShangYi->GetChild(0)->gameObject();
    EXPECT_EQ(first->name(), "Female_shangyi_BA_01");
    EXPECT_TRUE(CustomData::changePartNames.empty());

    CustomData::ChangeObjectValue("XiaShen", "female_shangyi_b_02");  // only the upper body is handled
    CustomData::ChangeObjectValue("ShangYi", "female_shangyi_b_02");
    engine::Player::RunFrames(8);
    EXPECT_FALSE(first);
    ASSERT_EQ(e->ShangYi->childCount(), 1);
    EXPECT_EQ(e->ShangYi->GetChild(0)->gameObject()->name(), "Female_shangyi_B_02");
    // The loader's keys carry the .assetbundle suffix that the queued name lacks. The old entry is
    // gone, and the new one is counted once for the single instance below the mount.
    EXPECT_EQ(stage::PrefabLoadMgr::I().Find("female_shangyi_ba_01.assetbundle"), nullptr);
    ASSERT_NE(stage::PrefabLoadMgr::I().Find("female_shangyi_b_02.assetbundle"), nullptr);
    EXPECT_EQ(stage::PrefabLoadMgr::I().Find("female_shangyi_b_02.assetbundle")->_refCount, 1);

    // A name that would leave persistent storage is refused.
    for (const char* hostile : {"../female_shangyi_b_02", "/etc/passwd", ""}) {
        CustomData::ChangeObjectValue("ShangYi", hostile);
        engine::Player::RunFrames(3);
        EXPECT_TRUE(LogContains(engine::LogType::Error, std::string("refused cloth name ") + hostile)) << hostile;
    }
    // A refused name costs nothing already worn: the second cloth is still in place.
    EXPECT_EQ(e->ShangYi->childCount(), 1);
}

// Called directly, with no frame run, so the components and the table entry are the hook's own
// work and the new editor has not yet tried to bind.
TEST_F(LegacyClothSwap, TheLoadHookAddsTheEditorAndRoleInfoAndFilesTheObject) {
    auto* obj = engine::GameObject::Create("FemaleRole");
    stage::InitNativeInteraction::OnLoadComPlete("FemaleRole", obj);
    EXPECT_NE(obj->GetComponent<CharacterEditor>(), nullptr);
    EXPECT_NE(obj->GetComponent<avatar::RoleInfo>(), nullptr);
    EXPECT_EQ(stage::PrefabLoadMgr::I().HavedObjs.at("femalerole").get(), obj);
    EXPECT_TRUE(stage::PrefabLoadMgr::I().IsPrefabExist("femalerole"));
    // The hook lower-cases the name when filing, but the lookup does not lower-case its argument,
    // so callers must pass the lower-case form.
    EXPECT_FALSE(stage::PrefabLoadMgr::I().IsPrefabExist("FemaleRole"));
}

}  // namespace
}  // namespace stage_test
