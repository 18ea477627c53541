// Building slider groups from the bone-range tables and moving bones with them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt/parse_json.h"
#include "avatar/sculpt/zk_face_slider_tool.h"
#include "core/callback_manager.h"
#include "engine/assets/resources.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"

#include <filesystem>
#include "tests/avatar/sculpt/sculpt_fixture.h"

using avatar::MeshControl;
using avatar::MeshControl_New;
using avatar::ModelType;
using engine::Vector3;

namespace sculpt_test {
namespace {

// Builds slider groups from JSON bone-range tables, moves sliders and checks the bone transforms,
// the log and the answers sent. Groups must be built before a slider can act, and body sliders
// also need a recorded pose, which serves as their middle position. Most tests run on the
// fixture's role with tables from its resources map and answers collected in a vector; the last
// test removes those hooks and goes through the built-in resources and the callback registry.
// Vectors are compared one component at a time, within 0.0001.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class MeshControlTest : public SculptFixture {
protected:
    // The component belongs to the role, so the returned pointer is only borrowed.
    MeshControl* Built() {
        auto* mc = role->AddComponent<MeshControl>();
        mc->InitMesh(std::optional<std::string>(kFaceTable));
        return mc;
    }
};

TEST_F(MeshControlTest, BuildBindsBonesInTableOrderAndKeepsSlideValues) {
    auto* mc = Built();
    ASSERT_TRUE(mc->modifyDataGroups && mc->modifyDatas);
    ASSERT_EQ(mc->modifyDatas->size(), 4u);
    const char* names[] = {"Nose", "Jaw", "Cheek", "Ghost"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*mc->modifyDatas)[i]->name, names[i]);
        // The map and the array must share the same group objects, not hold copies, so a change
        // made through one is seen through the other.
        EXPECT_EQ(mc->modifyDataGroups->groups()[i].get(), (*mc->modifyDatas)[i].get());
    }
    EXPECT_FLOAT_EQ(mc->modifyDataGroups->Find("Nose")->value, 0.3f);
    EXPECT_FLOAT_EQ(mc->modifyDataGroups->Find("Cheek")->value, 0.0f);  // missing member keeps its default
    const auto& ghost = mc->modifyDataGroups->Find("Ghost")->modifys;
    EXPECT_EQ(ghost[0].boneOjb.get(), nose->transform());
    // A bone the role lacks does not stop the build. Its channel stays in the group with an empty
    // binding, still has a key, and causes a failure only when the slider is moved.
    EXPECT_EQ(ghost[1].boneOjb.get(), nullptr);
    EXPECT_EQ(ghost[1].Key(), "ghost_x");
    // The key is the bone name plus a suffix for the modify type: type 0 gives nose_x and type 4
    // gives nose_ry.
    EXPECT_EQ(mc->modifyDataGroups->Find("Nose")->modifys[1].Key(), "nose_ry");
}

TEST_F(MeshControlTest, BonesAreFoundInactiveAndTheFirstOfANameWins) {
    auto* second = Child(role, "nose");  // a later "nose", after Bip001's subtree
    (void)second;
    auto* mc = role->AddComponent<MeshControl>();
    mc->InitMesh(std::optional<std::string>(R"({"part_BoneLst":[{"PartName":"P","BonesDatas":[
        {"BoneName":"nose","ModifyType":0,"Max":1,"Min":0},
        {"BoneName":"hidden","ModifyType":0,"Max":1,"Min":0},
        {"BoneName":"Role","ModifyType":0,"Max":1,"Min":0}]}]})"));
    const auto& m = mc->modifyDataGroups->Find("P")->modifys;
    // The later nose sits directly under the role and the expected one three levels down, so the
    // search must go depth first; going level by level would meet the wrong one.
    EXPECT_EQ(m[0].boneOjb.get(), nose->transform());
    EXPECT_EQ(m[1].boneOjb.get(), hidden->transform());
    // The search includes the object that carries the control, not just its children.
    EXPECT_EQ(m[2].boneOjb.get(), role->transform());
}

TEST_F(MeshControlTest, SliderValuesAreClampedAndOnlyTheNamedComponentMoves) {
    struct Case {
        const char* part;
        float value;
        bool jaw;  // the bone that moves: jaw, else nose
        Vector3 position, euler, scale;
    };
    // The position and angle components all differ, so a slider that writes to the wrong axis
    // shows up in the comparison.
    const Vector3 p0{0.1f, 0.2f, 0.3f}, e0{5, 6, 7}, s0{1.5f, 1.5f, 1.5f};
    // A slider value is clamped to 0..1 and then taken linearly between Min and Max. Nose at 0.25
    // gives x = 0 + 0.25 * 1 = 0.25 and Euler y = 10 + 0.25 * 40 = 20; at -1 it acts as 0 and
    // gives x 0 and y 10.
    const Case cases[] = {
        {"Nose", -1.0f, false, {0, 0.2f, 0.3f}, {5, 10, 7}, s0},
        {"Nose", 2.0f, false, {1, 0.2f, 0.3f}, {5, 50, 7}, s0},
        {"Nose", 0.25f, false, {0.25f, 0.2f, 0.3f}, {5, 20, 7}, s0},
        {"Jaw", 1.0f, true, p0, e0, {1.5f, 1.5f, 2}},
        {"Jaw", 0.5f, true, p0, e0, {1.5f, 1.5f, 1.5f}},
        {"Cheek", 0.0f, true, {0.1f, -3, 0.3f}, e0, s0},
    };
    auto* mc = Built();
    for (const Case& c : cases) {
        engine::Transform* t = (c.jaw ? jaw : nose)->transform();
        // The cases share one control and one role, so both bones go back to the start pose or the
        // moves of the case before would remain.
        for (auto* b : {nose, jaw}) {
            b->transform()->setLocalPosition(p0);
            b->transform()->setLocalEulerAngles(e0);
            b->transform()->setLocalScale(s0);
        }
        answers.clear();
        mc->UpdateBones(c.part, c.value, "UpdateBones_12345");
        std::string what = std::string(c.part) + " at " + std::to_string(c.value);
        ExpectNear(t->localPosition(), c.position, what + " position");
        ExpectNear(t->localEulerAngles(), c.euler, what + " euler");
        ExpectNear(t->localScale(), c.scale, what + " scale");
        ASSERT_EQ(answers.size(), 1u) << what;
        EXPECT_TRUE(answers[0].success);
        // A slider move answers with success alone and carries no result text.
        EXPECT_TRUE(answers[0].results.empty());
    }
    // Setting a slider does not change the group's stored value.
    EXPECT_FLOAT_EQ(mc->modifyDataGroups->Find("Nose")->value, 0.3f);
}

TEST_F(MeshControlTest, SliderFailuresAndUnknownGroups) {
    auto* mc = role->AddComponent<MeshControl>();
    mc->UpdateBones("Nose", 1, "k_1");
    EXPECT_TRUE(answers.empty()) << "no groups built: no answer";

    mc->InitMesh(std::optional<std::string>(kFaceTable));
    mc->UpdateBones("NoSuchGroup", 1, "k_2");
    ASSERT_EQ(answers.size(), 1u) << "an unknown group still answers";
    EXPECT_TRUE(answers[0].success);
    mc->UpdateBones("NoSuchGroup", 1, "");
    EXPECT_EQ(answers.size(), 1u) << "an empty key is never answered";

    // The channel before the missing bone has moved; the one after has not.
    mc->UpdateBones("Ghost", 1, "k_3");
    // The count stays at 1: a group that fails halfway sends no answer, even though one bone has
    // already moved.
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "骨骼部件未找到！Ghost"));
    // Ghost drives nose y, then ghost x, then jaw x. At 1 the nose goes to its Max of 1, the
    // missing bone ends the run, and the jaw keeps its 0; the move already made is not undone.
    EXPECT_FLOAT_EQ(nose->transform()->localPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(jaw->transform()->localPosition().x, 0.0f);

    // A slider value that is not a number moves nothing.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        mc->UpdateBones("Nose", bad, "k_4");
        // Infinity is refused and not clamped to 1 as an ordinary 2.0 would be, since a clamped
        // value would have been answered.
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_TRUE(std::isfinite(nose->transform()->localPosition().x));
    }
}

TEST_F(MeshControlTest, BadTablesLeaveTheGroupsAsTheyWere) {
    auto* mc = Built();
    // These copies keep the old objects alive, so comparing pointers later cannot be fooled by a
    // new object at the same address.
    auto oldMap = mc->modifyDataGroups;
    auto oldList = mc->modifyDatas;

    mc->InitMesh(std::optional<std::string>("{not json"));
    EXPECT_EQ(mc->modifyDataGroups, oldMap);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "骨骼配置解析失败"));

    // An absent table is an ordinary log entry, while text that cannot be parsed is an error.
    // Neither touches the groups.
    mc->InitMesh(std::optional<std::string>());
    EXPECT_EQ(mc->modifyDataGroups, oldMap);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "面部骨骼配置信息缺失！"));

    // A repeated name: the new map holds what came before it, the array keeps
    // its previous content.
    mc->InitMesh(
        std::optional<std::string>(R"({"part_BoneLst":[{"PartName":"A"},{"PartName":"B"},{"PartName":"A"}]})"));
    ASSERT_NE(mc->modifyDataGroups, oldMap);
    // A and B were added before the second A ended the build, so the new map has two groups while
    // the array still shows the four of the first table.
    EXPECT_EQ(mc->modifyDataGroups->size(), 2u);
    EXPECT_EQ(mc->modifyDatas, oldList);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "骨骼配置部件重复：A"));

    // A member of the wrong type is refused as a whole.
    mc->InitMesh(std::optional<std::string>(R"({"part_BoneLst":[{"PartName":7}]})"));
    // Still the A and B of the build before: the number given as a name fails the whole table, so
    // no new map is put in place.
    EXPECT_EQ(mc->modifyDataGroups->size(), 2u);
}

TEST_F(MeshControlTest, TableChoiceByModelKind) {
    // Each table has a single group whose name tells which resource was read.
    resources["CustomeFace/partmaxmin_Female"] = R"({"part_BoneLst":[{"PartName":"F"}]})";
    resources["CustomeFace/partmaxmin_Male"] = R"({"part_BoneLst":[{"PartName":"M"}]})";
    resources["CustomeFace/partmaxmin_Female_New"] = R"({"part_BoneLst":[{"PartName":"FN"}]})";
    resources["CustomeFace/partmaxmin_Male_New"] = R"({"part_BoneLst":[{"PartName":"MN"}]})";
    struct Case {
        ModelType type;
        const char* meshControl;     // group built by MeshControl, "" for none
        const char* meshControlNew;  // by MeshControl_New
        const char* sliderTool;      // by ZkFaceSliderTool
    };
    // Only Female has a different table for MeshControl_New. For Male it reads the plain one, so
    // MN is registered but must not turn up. The cast 42 is no listed kind and must build nothing,
    // like None.
    const Case cases[] = {
        {ModelType::Female, "F", "FN", "F"}, {ModelType::Male, "M", "M", "M"}, {ModelType::None, "", "", ""},
        {ModelType::QFemale, "", "", ""},    {ModelType::SpinePy, "", "", ""}, {static_cast<ModelType>(42), "", "", ""},
    };
    for (const Case& c : cases) {
        // A fresh object in each round keeps groups from an earlier kind from passing as the
        // result of this one.
        auto* go = engine::GameObject::Create("r");
        auto* a = go->AddComponent<MeshControl>();
        auto* b = go->AddComponent<MeshControl_New>();
        a->InitMesh(c.type);
        b->InitMesh(c.type);
        auto tool = avatar::ZkFaceSliderTool::GetModifyDataGroups(c.type);
        // Returns an empty string for a null map and for one without exactly one group, which
        // matches the "" of the kinds that have no table.
        auto only = [](const std::shared_ptr<avatar::ModifyDataGroupMap>& m) -> std::string {
            return m && m->size() == 1 ? m->groups()[0]->name : std::string();
        };
        int type = static_cast<int>(c.type);
        EXPECT_EQ(only(a->modifyDataGroups), c.meshControl) << type;
        EXPECT_EQ(only(b->modifyDataGroups), c.meshControlNew) << type;
        EXPECT_EQ(only(tool), c.sliderTool) << type;
        if (tool) {
            for (const auto& g : tool->groups())
                for (const auto& m : g->modifys) EXPECT_FALSE(m.boneOjb);
        }
    }
    // A missing or empty resource is no table.
    resources["CustomeFace/partmaxmin_Female"] = "";
    // A new control starts without groups, so the null below shows that the empty text built
    // nothing.
    auto* go = engine::GameObject::Create("r");
    auto* mc = go->AddComponent<MeshControl>();
    mc->InitMesh(ModelType::Female);
    EXPECT_FALSE(mc->modifyDataGroups);
}

TEST_F(MeshControlTest, ParseJsonBindsBonesAcrossTheSceneAndStopsAtAMissingOne) {
    // The nose bone is not below this object but under Role, so binding it takes a search of the
    // whole scene.
    auto* target = engine::GameObject::Create("Editor");
    auto* mc = target->AddComponent<MeshControl>();
    auto* builder = target->AddComponent<avatar::ParseJson>();
    builder->jsontext = R"({"part_BoneLst":[{"PartName":"Nose","BonesDatas":[
        {"BoneName":"nose","ModifyType":0,"Max":1,"Min":0}]}]})";
    // The builder does its work during the frame, so the text has to be set before this step.
    engine::Player::Frame();
    ASSERT_TRUE(mc->modifyDataGroups);
    EXPECT_EQ(mc->modifyDataGroups->Find("Nose")->modifys[0].boneOjb.get(), nose->transform());
    EXPECT_EQ(avatar::ParseJson::target.get(), target);

    avatar::ParseJson::IniMeshControl(R"({"part_BoneLst":[{"PartName":"G","BonesDatas":[
        {"BoneName":"ghost","ModifyType":0,"Max":1,"Min":0}]}]})");
    // Unlike InitMesh, which keeps an unbound channel, this builder gives up at the first missing
    // bone, so the control still has its Nose group.
    EXPECT_TRUE(mc->modifyDataGroups->Contains("Nose")) << "a failed build hands nothing on";
    EXPECT_EQ(CountLog(engine::LogType::Error), 0);
    // The target is static and would otherwise carry over into later tests.
    avatar::ParseJson::Reset();
}

class BodySliderTest : public SculptFixture {
protected:
    // One part drives a position, a rotation and a scale on nose and a position on Bip001. Bip001
    // lies above the recorded subtree, so it covers the case of a bone with no recorded pose.
    MeshControl_New* Body() {
        auto* mc = role->AddComponent<MeshControl_New>();
        mc->InitBodyMesh(std::optional<std::string>(R"({"part_BoneLst":[
          {"PartName":"Leg","En_Name":"leg","BonesDatas":[
            {"BoneName":"nose","ModifyType":0,"Max":4,"Min":-2},
            {"BoneName":"nose","ModifyType":3,"Max":40,"Min":-20},
            {"BoneName":"nose","ModifyType":7,"Max":3,"Min":0.5},
            {"BoneName":"Bip001","ModifyType":1,"Max":10,"Min":-10}]}]})"));
        return mc;
    }
};

TEST_F(BodySliderTest, ThreePointInterpolation) {
    struct Case {
        float min, mid, max, t, expected;
    };
    // The lower half of t runs from min to mid and the upper half from mid to max. With 0, 1, 3, a
    // t of 0.25 is halfway to mid and gives 0.5, and 0.75 gives 1 + 0.5 * 2 = 2. Values outside
    // 0..1 are clamped. The middle need not lie between the ends: -2, 5, -1 gives 5 at one half.
    const Case cases[] = {
        {0, 1, 3, 0, 0}, {0, 1, 3, 0.25f, 0.5f}, {0, 1, 3, 0.5f, 1}, {0, 1, 3, 0.75f, 2},
        {0, 1, 3, 1, 3}, {0, 1, 3, -5, 0},       {0, 1, 3, 7, 3},    {-2, 5, -1, 0.5f, 5},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MeshControl_New::ThreeVLerp(c.min, c.mid, c.max, c.t), c.expected)
            << c.min << " " << c.mid << " " << c.max << " t=" << c.t;
}

TEST_F(BodySliderTest, BodySlidersPivotOnTheRecordedPose) {
    // Set before the pose is recorded, because x = 1 and scale y = 1.2 become the middle values
    // expected below.
    nose->transform()->setLocalPosition({1, 2, 3});
    nose->transform()->setLocalScale({1, 1.2f, 1});
    auto* mc = Body();
    mc->UpdateBodyBones("Leg", 0.5f, "k_1");
    EXPECT_TRUE(answers.empty()) << "no pose recorded yet";
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Leg"));

    mc->InitBodyBoneTrans(role->transform());
    ASSERT_TRUE(mc->cacheBodyInitInfo);
    // Bip001_Com and its active descendants; the inactive bone is left out.
    std::vector<std::string> recorded;
    for (const auto& r : *mc->cacheBodyInitInfo) recorded.push_back(r.name);
    EXPECT_EQ(recorded, (std::vector<std::string>{"Bip001_Com", "nose", "jaw"}));

    // A second record does not replace the first.
    nose->transform()->setLocalPosition({9, 9, 9});
    mc->InitBodyBoneTrans(role->transform());
    // The second call appends its three bones behind the first three. The lookup takes the earlier
    // record, so the middle of x stays 1 and does not become 9.
    EXPECT_EQ(mc->cacheBodyInitInfo->size(), 6u);

    struct Case {
        float t;
        float x, eulX, scaleY, bipY;
    };
    // Bip001 has no record: its middle is 0. Rotations pivot on 0.
    const Case cases[] = {
        {0.0f, -2, 340, 0.5f, -10},
        {0.5f, 1, 0, 1.2f, 0},
        {1.0f, 4, 40, 3, 10},
        {0.75f, 2.5f, 20, 2.1f, 5},
    };
    // At 0.75 each value is halfway from its middle to its Max: x = 1 + 0.5 * 3 = 2.5, Euler x =
    // 0.5 * 40 = 20, scale y = 1.2 + 0.5 * 1.8 = 2.1 and Bip001 y = 5. At 0 the angle is -20,
    // which reads back as 340.
    for (const Case& c : cases) {
        answers.clear();
        mc->UpdateBodyBones("Leg", c.t, "k_2");
        auto* t = nose->transform();
        EXPECT_NEAR(t->localPosition().x, c.x, 1e-4f) << c.t;
        EXPECT_NEAR(t->localEulerAngles().x, c.eulX, 1e-3f) << c.t;
        EXPECT_NEAR(t->localScale().y, c.scaleY, 1e-4f) << c.t;
        EXPECT_NEAR(bip->transform()->localPosition().y, c.bipY, 1e-4f) << c.t;
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].success);
    }
    answers.clear();
    mc->UpdateBodyBones("NoSuchPart", 0.5f, "k_3");
    // As with face sliders, an unknown part moves nothing but is still answered.
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(BodySliderTest, BodySliderFailures) {
    auto* mc = role->AddComponent<MeshControl_New>();
    mc->UpdateBodyBones("Leg", 0.5f, "k_1");
    EXPECT_TRUE(answers.empty()) << "no body groups: no answer";
    mc->InitBodyMesh(std::nullopt);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "身体骨骼配置信息缺失！"));
    EXPECT_FALSE(mc->modifyBodyDataGroups);

    mc->InitBodyMesh(std::optional<std::string>(R"({"part_BoneLst":[{"PartName":"Arm","BonesDatas":[
        {"BoneName":"arm","ModifyType":0,"Max":1,"Min":0}]}]})"));
    // With a pose recorded, the missing arm bone is the only reason left for the next call to
    // fail.
    mc->InitBodyBoneTrans(role->transform());
    mc->UpdateBodyBones("Arm", 0.5f, "k_2");
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "身体骨骼部件未找到！Arm"));
    EXPECT_FALSE(mc->modifyDataGroups) << "the body build leaves the face groups alone";
}

}  // namespace
}  // namespace sculpt_test

namespace sculpt_test {
namespace {

// Unbound, tables come from the built-in resources and answers go to the
// callback registry.
class SculptDefaultsTest : public SculptFixture {
protected:
    // The base SetUp installs the recording hooks, so they can only be removed after it has run.
    void SetUp() override {
        SculptFixture::SetUp();
        avatar::LoadJson::SetResourceReader(nullptr);
        avatar::SculptAnswer::SetSink(nullptr);
        stage::CallBackManager::Reset();
    }
    void TearDown() override {
        stage::CallBackManager::Reset();
        // Drops the loaded table, so a later test does not get it from memory.
        engine::Resources::UnloadAll();
        SculptFixture::TearDown();
    }
};

TEST_F(SculptDefaultsTest, TablesFromBuiltInResourcesAndAnswersToTheCallbackRegistry) {
    std::filesystem::path dir = std::filesystem::path(engine::Resources::root()) / "CustomeFace";
    std::filesystem::create_directories(dir);
    // The file carries a .txt extension, while resources are asked for by path without one.
    ASSERT_TRUE(engine::File::WriteAllText((dir / "partmaxmin_Female.txt").string(), kFaceTable));
    auto* mc = role->AddComponent<MeshControl>();
    mc->InitMesh(ModelType::Female);
    ASSERT_TRUE(mc->modifyDataGroups);
    EXPECT_EQ(mc->modifyDataGroups->size(), 4u);

    std::string key = stage::CallBackManager::instance().addMethod("UpdateBones", 1);
    // Shows that the key is waiting beforehand, so that the later false can only come from the
    // answer and not from a key that was never registered.
    ASSERT_TRUE(stage::CallBackManager::instance().isPending(key));
    mc->UpdateBones("Nose", 1, key);
    EXPECT_FALSE(stage::CallBackManager::instance().isPending(key)) << "answered";
}

}  // namespace
}  // namespace sculpt_test
