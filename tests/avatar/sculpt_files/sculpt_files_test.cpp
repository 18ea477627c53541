// Bone-value files: saving normalises each channel as the host's readers
// expect, loading puts every bone back, and the script module's loaders
// move bones by their own keys. Also the plain screenshot.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "avatar/sculpt/load_json.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt_files/hotfix_sculpt_loaders.h"
#include "avatar/sculpt_files/make_face.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/graphics.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace {

using avatar::MakeFace;
using avatar::ModifyData;
using avatar::ModifyDataGroup;
using avatar::ModifyType;
using engine::Vector3;

// One call to the answer sink. The sink's third argument, a list of strings, is dropped, so these
// tests judge an answer by its key and success flag alone.
struct Answer {
    std::string key;
    bool success;
};

// Role/Bip001/Bip001 Head with three bones below the head (one whose name
// holds "_"), registered under "r1" with slider groups over them.
class SculptFilesTest : public stage_test::PlayerFixture {
protected:
    // The base fixture is set up first, since the objects below need a running player. The control
    // must exist before SetGroups runs, because SetGroups writes straight into
    // control->modifyDatas.
    void SetUp() override {
        PlayerFixture::SetUp();
        // The sink captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        avatar::SculptAnswer::SetSink([this](const std::string& key, bool ok, const std::vector<std::string>&) {
            answers.push_back({key, ok});
        });
        role = engine::GameObject::Create("Role");
        head = Child(Child(role, "Bip001"), "Bip001 Head");
        nose = Child(head, "nose")->transform();
        jaw = Child(head, "jaw")->transform();
        // The brow hangs one level deeper than the nose and jaw, under "face", so the bone lookup
        // has to search the whole subtree of the head and not just its direct children.
        brow = Child(Child(head, "face"), "brow_L")->transform();
        control = role->AddComponent<avatar::MeshControl>();
        // Each channel is a bone, a type, a minimum and a maximum. A file value v stands for min +
        // v * (max - min): nose EulY runs from 10 to 50, so 0.5 means 30 degrees.
        SetGroups({
            {"Nose", {{"nose", ModifyType::X, 0, 1}, {"nose", ModifyType::EulY, 10, 50}}},
            {"Jaw", {{"jaw", ModifyType::ScaleZ, 1, 2}, {"jaw", ModifyType::Z, -3, 3}}},
            {"Brow", {{"brow_L", ModifyType::EulX, -20, 20}, {"brow_L", ModifyType::Y, -1, 1}}},
        });
        // MakeFace looks up roles by id through these two seams. An id other than "r1" yields null
        // from both, which is how the tests reach the unknown-role path.
        MakeFace::findRole = [this](const std::string& id) { return id == "r1" ? role : nullptr; };
        MakeFace::findMeshControl = [this](const std::string& id) { return id == "r1" ? control : nullptr; };
    }
    // The seams and the sink both hold a pointer to this fixture, so they are dropped before the
    // base class takes the player down.
    void TearDown() override {
        MakeFace::ResetSeams();
        avatar::SculptAnswer::SetSink(nullptr);
        PlayerFixture::TearDown();
    }

    // The range is given as min then max. The tables in NewerLoaderTest list the upper end first,
    // so rows cannot be copied from one to the other.
    struct Channel {
        const char* bone;
        ModifyType type;
        float min, max;
    };
    struct Group {
        const char* name;
        std::vector<Channel> channels;
    };
    // Replaces the control's whole list with a freshly built one. A test can therefore call it
    // again to narrow the default channels down to the ones it wants saved.
    void SetGroups(const std::vector<Group>& groups) {
        auto list = std::make_shared<avatar::ModifyDataGroupList>();
        for (const Group& g : groups) {
            auto group = std::make_shared<ModifyDataGroup>();
            group->name = g.name;
            for (const Channel& c : g.channels) {
                ModifyData m;
                m.name = c.bone;
                m.type = c.type;
                m.min = c.min;
                m.max = c.max;
                group->modifys.push_back(m);
            }
            list->push_back(group);
        }
        control->modifyDatas = list;
    }
    // Passing false to SetParent keeps the local transform as created, so a new bone starts at its
    // default local pose whatever its parent's pose is.
    static engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    std::string Persistent(const std::string& name) const {
        return engine::Application::persistentDataPath() + "/" + name;
    }
    // A missing file fails the test without stopping it, and the caller then gets a null value.
    // The ordered JSON type keeps members in the order they have in the file.
    nlohmann::ordered_json ReadJson(const std::string& name) const {
        const auto text = engine::File::ReadAllText(Persistent(name));
        EXPECT_TRUE(text) << name;
        return text ? nlohmann::ordered_json::parse(*text) : nlohmann::ordered_json();
    }
    // ASSERT_TRUE returns from this helper alone. A failed write marks the test as failed, but the
    // calling test body carries on.
    void Write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(engine::File::WriteAllText(Persistent(name), text));
    }
    // Sets the properties that the default channels touch. Nose scale, jaw angles and brow scale
    // have no channel there and are left alone.
    void Pose(Vector3 nosePos, Vector3 noseEuler, Vector3 jawPos, Vector3 jawScale, Vector3 browPos, Vector3 browEuler) {
        nose->setLocalPosition(nosePos);
        nose->setLocalEulerAngles(noseEuler);
        jaw->setLocalPosition(jawPos);
        jaw->setLocalScale(jawScale);
        brow->setLocalPosition(browPos);
        brow->setLocalEulerAngles(browEuler);
    }

    std::vector<Answer> answers;
    engine::GameObject* role = nullptr;
    engine::GameObject* head = nullptr;
    engine::Transform *nose = nullptr, *jaw = nullptr, *brow = nullptr;
    avatar::MeshControl* control = nullptr;
};

// fmod keeps the sign of its first argument, so a negative remainder is moved up by a full turn:
// -370 gives -10 and then 350.
float Angle(float degrees) {  // 0..360
    float a = std::fmod(degrees, 360.f);
    return a < 0 ? a + 360 : a;
}

// With angles set, both sides are folded into one turn before comparing, so -10 and 350 count as
// the same rotation. The tolerance leaves room for the trip through normalised values and back.
void ExpectNear(Vector3 got, Vector3 want, const char* what, bool angles = false) {
    for (int i = 0; i < 3; ++i) {
        const float g = angles ? Angle(got[i]) : got[i], w = angles ? Angle(want[i]) : want[i];
        EXPECT_NEAR(g, w, 2e-3) << what << " component " << i;
    }
}

// Saves a pose, moves the bones away and loads the file. The saved values include nose_ry = (30 -
// 10) / 40 = 0.5 and jaw_z = (1.5 + 3) / 6 = 0.75, and loading has to invert both.
TEST_F(SculptFilesTest, SavedFaceComesBackAfterChangesEveryBone) {
    Pose({0.25f, 0.1f, 0.2f}, {0, 30, 0}, {0.3f, 0.4f, 1.5f}, {1, 1, 1.75f}, {0.5f, 0.5f, 0.5f}, {350, 0, 0});
    // The expected pose is read back from the transforms instead of reusing the literals, so the
    // comparison does not depend on how the engine represents the angles it was given.
    const Vector3 nosePos = nose->localPosition(), noseEuler = nose->localEulerAngles();
    const Vector3 jawPos = jaw->localPosition(), jawScale = jaw->localScale();
    const Vector3 browPos = brow->localPosition(), browEuler = brow->localEulerAngles();

    MakeFace::SaveBonesDataToJson("r1", "face.json", "SaveBonesDataToJson_1");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].success);

    // Differs from the first pose just in components that have a channel. The file holds nothing
    // else, so a change to nose y, for instance, would not be undone by loading.
    Pose({0.9f, 0.1f, 0.2f}, {0, 45, 0}, {0.3f, 0.4f, -2}, {1, 1, 1.1f}, {0.5f, -0.75f, 0.5f}, {15, 0, 0});
    MakeFace::LoadBonseDataFromJson("r1", "face.json", "LoadBonseDataFromJson_1");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].success);
    ExpectNear(nose->localPosition(), nosePos, "nose position");
    ExpectNear(nose->localEulerAngles(), noseEuler, "nose angles", true);
    ExpectNear(jaw->localPosition(), jawPos, "jaw position");
    ExpectNear(jaw->localScale(), jawScale, "jaw scale");
    ExpectNear(brow->localPosition(), browPos, "brow position");
    ExpectNear(brow->localEulerAngles(), browEuler, "brow angles", true);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "改变骨骼数值：\t"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "创建Json文件"));
}

// Saves one channel at a time and checks the number written for it, which is (value - min) / (max
// - min) apart from the special cases in the table.
TEST_F(SculptFilesTest, SavingNormalisesEachChannel) {
    struct Case {
        const char* what;
        Channel channel;
        std::function<void()> pose;
        const char* key;
        double saved;
    };
    // For the first row, 350 degrees counts as -10, and (-10 + 20) / 40 is 0.25. Scale 2.5 in the
    // range 1 to 2 is saved as 1.5, so saving does not clamp. Normalised values below 0.0001
    // become 0, while 0.0001 itself survives. A type outside the table is logged as an error and
    // still written as 0, under the bone name without a suffix.
    const std::vector<Case> cases = {
        {"angle above 180 counts from -180", {"brow_L", ModifyType::EulX, -20, 20},
         [this] { brow->setLocalEulerAngles({350, 0, 0}); }, "brow_L_rx", 0.25},
        {"tiny normalised value is 0", {"nose", ModifyType::X, 0, 1},
         [this] { nose->setLocalPosition({0.00005f, 0, 0}); }, "nose_x", 0},
        {"0.0001 is kept", {"nose", ModifyType::X, 0, 1},
         [this] { nose->setLocalPosition({0.0001f, 0, 0}); }, "nose_x", 0.0001},
        {"tiny raw value is 0", {"nose", ModifyType::Y, -1, 1},
         [this] { nose->setLocalPosition({0, 1e-6f, 0}); }, "nose_y", 0.5},
        {"beyond the range", {"jaw", ModifyType::ScaleZ, 1, 2},
         [this] { jaw->setLocalScale({1, 1, 2.5f}); }, "jaw_sz", 1.5},
        {"a type outside the table's", {"jaw", static_cast<ModifyType>(9), -1, 1}, [] {}, "jaw", 0},
    };
    for (const Case& c : cases) {
        // With a single group of one channel, the file can hold no key left over from another
        // case.
        SetGroups({{"G", {c.channel}}});
        c.pose();
        MakeFace::SaveBonesDataToJson("r1", "n.json", "k");
        const auto json = ReadJson("n.json");
        // This must stop the test when the key is absent, because the const operator[] used below
        // has no defined result for a missing key.
        ASSERT_TRUE(json.contains(c.key)) << c.what << ": " << json.dump();
        EXPECT_NEAR(json[c.key].get<double>(), c.saved, 1e-6) << c.what;
    }
    EXPECT_TRUE(LogContains(engine::LogType::Error, "存储截图数据时，骨骼类型错误"));
}

// Two groups may drive the same bone and type. Both would write nose_x, so the save logs the clash
// and keeps the value computed with the first group's range.
TEST_F(SculptFilesTest, RepeatedKeysKeepTheFirstValueAndSavingTwiceReplacesTheFile) {
    SetGroups({{"A", {{"nose", ModifyType::X, 0, 1}}}, {"B", {{"nose", ModifyType::X, 0, 2}, {"jaw", ModifyType::Y, 0, 1}}}});
    // In group A, x = 0.5 over 0 to 1 is 0.5. In group B the same x over 0 to 2 would be 0.25, so
    // the saved number shows which group won.
    nose->setLocalPosition({0.5f, 0, 0});
    jaw->setLocalPosition({0, 0.25f, 0});
    MakeFace::SaveBonesDataToJson("r1", "twice.json", "k1");
    EXPECT_TRUE(LogContains(engine::LogType::Error,
                            "骨骼数据存在问题，存在相同名称相同操作类型的骨骼：\n骨骼名称+操作类型：nose_x\t骨骼操作类型数字：0"));
    auto json = ReadJson("twice.json");
    EXPECT_EQ(json.size(), 2u);
    EXPECT_NEAR(json["nose_x"].get<double>(), 0.5, 1e-6);

    // The second save uses the same name with a different pose. An appended file would fail to
    // parse or have more than four line ends, and a skipped write would still read 0.5.
    nose->setLocalPosition({0.75f, 0, 0});
    MakeFace::SaveBonesDataToJson("r1", "twice.json", "k2");
    json = ReadJson("twice.json");
    EXPECT_NEAR(json["nose_x"].get<double>(), 0.75, 1e-6);
    const auto text = *engine::File::ReadAllText(Persistent("twice.json"));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);  // "{", two members, "}"
    EXPECT_EQ(answers.size(), 2u);
}

// Two of the five members, jaw_x and jaw_rz, name a real bone with no matching channel. They are
// passed over without ending the load: nose_ry, which comes after them, is still applied and the
// request is answered.
TEST_F(SculptFilesTest, LoadingFollowsTheMembersInOrder) {
    // Gives all three angles distinct values, so that a load that rebuilt the rotation from y
    // alone would show up as lost x and z.
    nose->setLocalEulerAngles({5, 20, 7});
    Write("a.json", R"({"nose_x": 1.5, "jaw_x": 1, "brow_L_y": 0.75, "jaw_rz": 1, "nose_ry": 0.5})");
    MakeFace::LoadBonseDataFromJson("r1", "a.json", "k");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NEAR(nose->localPosition().x, 1.5f, 1e-5);        // half a range beyond max
    // In the range -1 to 1, 0.75 becomes -1 + 0.75 * 2 = 0.5. Splitting at the first "_" would
    // look for a bone called "brow".
    EXPECT_NEAR(brow->localPosition().y, 0.5f, 1e-5);        // split at the last "_"
    EXPECT_NEAR(jaw->localPosition().x, 0, 1e-6);            // jaw has no x channel
    ExpectNear(jaw->localEulerAngles(), {0, 0, 0}, "jaw has no rz channel", true);
    // The y range is 10 to 50, so 0.5 gives 10 + 0.5 * 40 = 30.
    ExpectNear(nose->localEulerAngles(), {5, 30, 7}, "only y turns", true);
}

// Loading reads a member's value text as the slider readout does: quoted
// numbers count, and what the readout refuses is refused here too.
TEST_F(SculptFilesTest, LoadingTakesTheValueTextsTheReadoutTakes) {
    // The nose x range is 0 to 1, so the expected position equals the parsed number. Too small a
    // number is accepted as 0 ("1e-999"), while one too large is refused. 1e39 fits a double but
    // lies beyond the largest float, about 3.4e38.
    struct Case {
        const char* text;
        std::optional<float> noseX;  // nothing: refused, unanswered
    } cases[] = {
        {R"({"nose_x": 0.25})", 0.25f},
        {R"({"nose_x": "0.75"})", 0.75f},
        {R"({"nose_x": " 1e-1 "})", 0.1f},
        {R"({"nose_x": "+0.5"})", 0.5f},
        {R"({"nose_x": "-0.5"})", -0.5f},
        {R"({"nose_x": "1e-999"})", 0.f},
        {R"({"nose_x": "+-0.5"})", std::nullopt},
        {R"({"nose_x": "0,5"})", std::nullopt},
        {R"({"nose_x": ""})", std::nullopt},
        {R"({"nose_x": true})", std::nullopt},
        {R"({"nose_x": "NaN"})", std::nullopt},
        {R"({"nose_x": "-1e999"})", std::nullopt},
        {R"({"nose_x": 1e39})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted row yields 0.33, so finding it afterwards proves that nothing was applied.
        nose->setLocalPosition({0.33f, 0, 0});
        answers.clear();
        Write("q.json", c.text);
        // The same text goes through both entry points, once from a file and once as a string. An
        // accepted text therefore gives two answers, and a refused one gives none from either.
        MakeFace::LoadBonseDataFromJson("r1", "q.json", "k");
        avatar::HotFixSculptLoaders::LoadBonseDataFromJsonInfo(c.text, role, control, "k2");
        if (!c.noseX) {
            EXPECT_TRUE(answers.empty());
            EXPECT_NEAR(nose->localPosition().x, 0.33f, 1e-6);
            continue;
        }
        EXPECT_EQ(answers.size(), 2u);
        EXPECT_NEAR(nose->localPosition().x, *c.noseX, 1e-6);
    }
}

// A load or save that fails is reported through the log alone. The host gets no answer at all, not
// even an unsuccessful one.
TEST_F(SculptFilesTest, FailedLoadsAndSavesAreLoggedAndUnanswered) {
    struct Case {
        const char* what;
        const char* file;  // null: no file
        const char* text;
        const char* roleId;
        // The path handed to the loader, which may differ from the file written. In the two
        // refused-path rows a valid x.json exists, so the refusal comes from the path and not from
        // a missing file.
        const char* path;
    };
    const Case cases[] = {
        {"unknown role", "x.json", "{}", "nobody", "x.json"},
        {"missing file", nullptr, "", "r1", "none.json"},
        {"not an object", "x.json", "[1,2]", "r1", "x.json"},
        {"not json", "x.json", "{nose_x:", "r1", "x.json"},
        {"value not a number", "x.json", R"({"nose_x": "a"})", "r1", "x.json"},
        {"member without suffix", "x.json", R"({"nose": 0.5})", "r1", "x.json"},
        {"bone not below the head", "x.json", R"({"Bip001 Head_x": 0.5})", "r1", "x.json"},
        {"path leaving the folder", "x.json", "{}", "r1", "../x.json"},
        {"absolute path", "x.json", "{}", "r1", "/tmp/x.json"},
    };
    for (const Case& c : cases) {
        if (c.file) Write(c.file, c.text);
        // The errors are counted before the call, so a message left by an earlier row cannot
        // satisfy the check for this one.
        const int errors = CountLog(engine::LogType::Error);
        MakeFace::LoadBonseDataFromJson(c.roleId, c.path, "k");
        EXPECT_TRUE(answers.empty()) << c.what;
        EXPECT_GT(CountLog(engine::LogType::Error), errors) << c.what;
    }

    // Members before a failure stay applied.
    Write("partial.json", R"({"nose_x": 0.5, "missing_x": 1, "jaw_z": 1})");
    MakeFace::LoadBonseDataFromJson("r1", "partial.json", "k");
    EXPECT_NEAR(nose->localPosition().x, 0.5f, 1e-6);
    EXPECT_NEAR(jaw->localPosition().z, 0, 1e-6);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "读取数据并捏脸：数据错误，未找到对应骨骼missing"));

    // Saving: unsafe paths, a folder that does not exist, a channel bone that
    // is not below the head: nothing written, nothing answered.
    for (const char* path : {"../out.json", "no/such/folder/out.json"}) MakeFace::SaveBonesDataToJson("r1", path, "k");
    // The channel names the head itself. The lookup covers what lies beneath the head, so this
    // bone is not found and the whole save is given up.
    SetGroups({{"Head", {{"Bip001 Head", ModifyType::X, 0, 1}}}});
    MakeFace::SaveBonesDataToJson("r1", "head.json", "k");
    EXPECT_FALSE(engine::File::Exists(Persistent("head.json")));
    EXPECT_TRUE(answers.empty());
}

// These loaders take the role and control directly instead of an id. One reads a file under
// persistent storage, the other takes the JSON text itself.
TEST_F(SculptFilesTest, OlderModuleLoadersApplyFilesAndTexts) {
    Write("m.json", R"({"nose_x": 0.25})");
    avatar::HotFixSculptLoaders::LoadBonseDataFromJson("m.json", role, control, "k1");
    EXPECT_NEAR(nose->localPosition().x, 0.25f, 1e-6);
    avatar::HotFixSculptLoaders::LoadBonseDataFromJsonInfo(R"({"jaw_sz": 1.5})", role, control, "k2");
    // The scale range is 1 to 2, so 1.5 becomes 1 + 1.5 * 1 = 2.5: values past the end are not
    // clamped here, unlike in LoadNewRoleBonseDataFromJson.
    EXPECT_NEAR(jaw->localScale().z, 2.5f, 1e-6);
    avatar::HotFixSculptLoaders::LoadBonseDataFromJsonInfo("not json", role, control, "k3");
    // Text that does not parse adds no answer, so the last one recorded still belongs to "k2".
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].key, "k2");
}

// Adds the newer control, whose JSON holds one value per named part instead of one per bone
// channel. A part may drive several channels at once: "Nose" moves x and turns y together.
class NewerLoaderTest : public SculptFilesTest {
protected:
    void SetUp() override {
        SculptFilesTest::SetUp();
        newer = role->AddComponent<avatar::MeshControl_New>();
        avatar::PART_New table;
        // A part has its table name, a default, the English name used in the JSON, and its
        // channels. A channel is bone, type number, upper end, lower end, so {"jaw", 8, 2, 1}
        // takes z scale from 1 at value 0 to 2 at value 1.
        table.part_BoneLst = {
            {"鼻子", 0.5f, "Nose", {{"nose", 0, 1, 0}, {"nose", 4, 40, -40}}},
            {"下巴", 0.5f, "Jaw", {{"jaw", 8, 2, 1}}},
        };
        // Face and body share one table here, so differences between the two loaders' results come
        // from the loaders and not from the data.
        newer->parts_new = table;
        newer->bodyParts_new = table;
        auto group = std::make_shared<ModifyDataGroup>();
        // The slider group carries the part's table name, not "Nose", so a loader has to translate
        // the English key before it can find the slider. The jaw has no group, and its value is
        // still applied.
        group->name = "鼻子";
        newer->modifyDatas = std::make_shared<avatar::ModifyDataGroupList>(avatar::ModifyDataGroupList{group});
        // The recorded nose x of 0.3 and jaw scale of 1.4 are deliberately away from the range
        // midpoints 0.5 and 1.5, which lets the body test tell the two apart.
        newer->cacheBodyInitInfo = std::vector<avatar::CacheTranform>{
            {"nose", {0.3f, 0, 0}, {}, {1, 1, 1}}, {"jaw", {0, 0, 0}, {}, {1, 1, 1.4f}}};
    }
    avatar::MeshControl_New* newer = nullptr;
};

// The value 1.5 is limited to 1 for the bones, giving x = 1 and 40 degrees, but the slider keeps
// the unclamped 1.5.
TEST_F(NewerLoaderTest, FaceValuesAreClampedAndSetTheSliders) {
    avatar::HotFixSculptLoaders::LoadNewRoleBonseDataFromJson(R"({"Nose": 1.5, "Jaw": 0})", role, newer, "k");
    EXPECT_NEAR(nose->localPosition().x, 1, 1e-6);
    EXPECT_NEAR(Angle(nose->localEulerAngles().y), Angle(40), 1e-3);
    EXPECT_NEAR(jaw->localScale().z, 1, 1e-6);
    EXPECT_FLOAT_EQ((*newer->modifyDatas)[0]->value, 1.5f);
    ASSERT_EQ(answers.size(), 1u);

    // An English name the table lacks stops there, unanswered.
    avatar::HotFixSculptLoaders::LoadNewRoleBonseDataFromJson(R"({"Jaw": 1, "Ears": 1, "Nose": 0})", role, newer, "k");
    EXPECT_NEAR(jaw->localScale().z, 2, 1e-6);
    // "Nose": 0 comes after the unknown name and would have moved x to 0, so the unchanged 1 shows
    // that loading stopped there.
    EXPECT_NEAR(nose->localPosition().x, 1, 1e-6);
    EXPECT_EQ(answers.size(), 1u);
}

// In the body loader 0.5 means the recorded pose and not the middle of the range: nose x goes to
// 0.3 instead of 0.5, and jaw scale to 1.4 instead of 1.5.
TEST_F(NewerLoaderTest, BodyMidpointIsTheRecordedPose) {
    avatar::HotFixSculptLoaders::LoadNewRoleBodyBonseDataFromJson(R"({"Nose": 0.5, "Jaw": 0.5})", role, newer, "k");
    EXPECT_NEAR(nose->localPosition().x, 0.3f, 1e-6);
    EXPECT_NEAR(Angle(nose->localEulerAngles().y), 0, 1e-3);
    EXPECT_NEAR(jaw->localScale().z, 1.4f, 1e-6);
    EXPECT_EQ(answers.size(), 1u);
    // Without a recorded pose the body loader has no midpoint to work from. It leaves the bones
    // where they are and gives no answer; otherwise value 0 would have moved nose x to 0.
    newer->cacheBodyInitInfo.reset();
    avatar::HotFixSculptLoaders::LoadNewRoleBodyBonseDataFromJson(R"({"Nose": 0})", role, newer, "k");
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_NEAR(nose->localPosition().x, 0.3f, 1e-6);
}

TEST_F(SculptFilesTest, ScreenshotAnswersOnceTheFileIsWritten) {
    // The refused path is checked before graphics starts, so this part also runs on machines where
    // the rest is skipped.
    MakeFace::ScreenShot("../shot.png", "k0");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "ScreenShot: path refused"));
    if (!engine::Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    MakeFace::ScreenShot("shot.png", "ScreenShot_1");
    // The call just files a request. The picture is taken and written while frames run, so an
    // answer this early would be premature.
    EXPECT_TRUE(answers.empty());
    engine::Player::Frame();
    engine::Player::Frame();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].success);
    EXPECT_TRUE(engine::File::Exists(Persistent("shot.png")));
}

// The answer says whether this request wrote a regular file: a name that
// is a folder gets no True, whatever the failed attempt touched.
TEST_F(SculptFilesTest, ScreenshotToAFolderNameIsNeverTrue) {
    if (!engine::Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    ASSERT_TRUE(engine::Directory::CreateDirectory(Persistent("BundleAssets")));
    ASSERT_TRUE(engine::Directory::CreateDirectory(Persistent("shots.png")));
    // The four names are the storage folder itself, a folder with and without a trailing slash,
    // and a folder that looks like an image file.
    for (const char* name : {".", "BundleAssets/", "BundleAssets", "shots.png"}) {
        SCOPED_TRACE(name);
        answers.clear();
        MakeFace::ScreenShot(name, "ScreenShot_1");
        // One frame more than the successful screenshot needs, so a late answer is caught before
        // the next name clears the list.
        for (int i = 0; i < 3; ++i) engine::Player::Frame();
        for (const Answer& a : answers) EXPECT_FALSE(a.success);
        // Guards against an attempt that replaces the folder with a picture of the same name.
        EXPECT_TRUE(engine::Directory::Exists(Persistent("shots.png")));
    }
}

// Host file names reach only regular files through real folders under
// persistent storage: a planted link, FIFO or device is refused at once.
TEST_F(SculptFilesTest, BoneFilesNeverReachThroughLinksOrSpecialFiles) {
    // The process id keeps test runs that share the temporary directory from using the same
    // folder.
    const auto outside = std::filesystem::temp_directory_path() / ("stage-outside-" + std::to_string(::getpid()));
    std::filesystem::create_directories(outside);
    ASSERT_TRUE(engine::File::WriteAllText((outside / "face.json").string(), R"({"nose_x": 0.5})"));
    std::filesystem::create_directory_symlink(outside, Persistent("out"));
    std::filesystem::create_symlink(outside / "face.json", Persistent("linked.json"));
    // Following this link would read without end, as /dev/zero has no end of file. Opening the
    // FIFO below for reading can likewise block until a writer appears, so the refusal has to come
    // before an ordinary open.
    std::filesystem::create_symlink("/dev/zero", Persistent("zero.json"));
    ASSERT_EQ(::mkfifo(Persistent("fifo.json").c_str(), 0644), 0);
    // "out/face.json" exists behind a linked folder and tests overwriting and reading.
    // "out/new.json" does not exist, so it tests whether a save could create a file outside.
    for (const char* name : {"out/face.json", "out/new.json", "linked.json", "zero.json", "fifo.json"}) {
        SCOPED_TRACE(name);
        answers.clear();
        MakeFace::SaveBonesDataToJson("r1", name, "Save");
        MakeFace::LoadBonseDataFromJson("r1", name, "Load");
        avatar::HotFixSculptLoaders::LoadBonseDataFromJson(name, role, control, "Older");
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(LogContains(engine::LogType::Error, "path refused"));
        EXPECT_FALSE(std::filesystem::exists(outside / "new.json"));
        EXPECT_EQ(engine::File::ReadAllText((outside / "face.json").string()), R"({"nose_x": 0.5})");
        // The outside file holds 0.5 for nose_x, so a position still at 0 shows that neither
        // loader applied it.
        EXPECT_NEAR(nose->localPosition().x, 0, 1e-6);
    }
    std::filesystem::remove_all(outside);
}

}  // namespace
