// The slider readout: bone values back to slider values as JSON text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt/zk_face_slider_tool.h"
#include "engine/core/application.h"
#include "engine/io/storage.h"
#include "tests/avatar/sculpt/sculpt_fixture.h"

using avatar::MeshControl;
using avatar::MeshControl_New;

namespace sculpt_test {
namespace {

// Feeds bone values to the slider controls and compares the JSON text they give back, one number
// per slider group. The same values go in directly as text and through a file in the persistent
// data folder; text results are returned, while file results arrive as keyed answers in the
// fixture's answers vector. A control needs its table before it can read anything out, and a
// failed readout returns no text and sends no answer.
class ReadoutTest : public SculptFixture {
protected:
    // The file readouts take names relative to this folder. A failed ASSERT here only leaves the
    // helper; the calling test carries on.
    void WriteValues(const std::string& name, const std::string& text) {
        ASSERT_TRUE(engine::File::WriteAllText(engine::Application::persistentDataPath() + "/" + name, text));
    }
};

// The expected text is compared character by character, so member order, the absence of spaces and
// the two decimals all count: 0.333 must come out as 0.33.
struct ReadoutCase {
    const char* values;
    const char* expected;  // nullptr: the call fails
};

// Groups in table order: Nose (nose_x, nose_ry), Jaw (jaw_sz), Cheek
// (jaw_y, nose_z), Ghost (nose_y, ghost_x, jaw_x).
const ReadoutCase kReadouts[] = {
    {R"({})", "{}"},
    {R"({"other_x":0.5})", "{}"},
    {R"({"nose_x":0.5})", R"({"Nose":0.50})"},
    // The first channel present in table order gives the group's value.
    {R"({"nose_ry":0.25,"nose_x":0.75})", R"({"Nose":0.75})"},
    {R"({"nose_z":0.1,"jaw_y":0.9})", R"({"Cheek":0.90})"},
    {R"({"nose_z":0.1})", R"({"Cheek":0.10})"},
    {R"({"ghost_x":0.3})", R"({"Ghost":0.30})"},
    // Groups come in table order, whatever the file's order.
    {R"({"jaw_x":1,"jaw_sz":0.333,"nose_ry":2})", R"({"Nose":2.00,"Jaw":0.33,"Ghost":1.00})"},
    {R"({"jaw_sz":-0.001})", R"({"Jaw":-0.00})"},
    // Values given as text are read as numbers, "." as the decimal point.
    {R"({"jaw_sz":"0.456"})", R"({"Jaw":0.46})"},
    {R"({"jaw_sz":" 1e-1 "})", R"({"Jaw":0.10})"},
    {R"({"jaw_sz":"+0.5"})", R"({"Jaw":0.50})"},
    // Too small for a float is zero, not out of range.
    {R"({"jaw_sz":"1e-999"})", R"({"Jaw":0.00})"},
    // Values that are not finite are left out so the text stays JSON.
    {R"({"jaw_sz":"NaN","nose_x":0.5})", R"({"Nose":0.50})"},
    {R"({"jaw_sz":"Infinity"})", "{}"},
    {R"({"jaw_sz":1e39})", "{}"},
    {R"({"jaw_sz":"-1e999"})", "{}"},
    // Not a number, not an object, not JSON: the call fails.
    {R"({"jaw_sz":"abc"})", nullptr},
    {R"({"jaw_sz":true})", nullptr},
    {R"({"jaw_sz":"0,5"})", nullptr},
    {R"({"jaw_sz":"+-0.5"})", nullptr},
    {R"({"jaw_sz":"++0.5"})", nullptr},
    {R"([1,2])", nullptr},
    {R"({"jaw_sz":)", nullptr},
};

TEST_F(ReadoutTest, ReadoutFromTextAndFromFile) {
    auto* mc = role->AddComponent<MeshControl>();
    mc->InitMesh(std::optional<std::string>(kFaceTable));
    int i = 0;
    for (const ReadoutCase& c : kReadouts) {
        SCOPED_TRACE(c.values);
        auto text = mc->FaceBonesToSliderByJsonStr("1", c.values, "");
        std::string file = "values" + std::to_string(i++) + ".json";
        WriteValues(file, c.values);
        // Each round expects exactly one answer, so those of the round before must go.
        answers.clear();
        mc->FaceBonesToSlider("1", file, "FaceBoneToSlider_12345");
        avatar::ZkFaceSliderTool::FaceBonesToSlider(1, file, "");  // no key: never answered
        // A failed case has no text to look into, so the round ends before the dereferences below.
        if (!c.expected) {
            EXPECT_FALSE(text);
            EXPECT_TRUE(answers.empty());
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.expected);
        // Guards the odd forms among the rows: -0.00 is a valid JSON number, while NaN or Infinity
        // would be rejected here.
        EXPECT_TRUE(nlohmann::json::accept(*text));
        // Two file calls were made above, but the one with the empty key must add nothing.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].success);
        EXPECT_EQ(answers[0].results, std::vector<std::string>{c.expected});
    }
    EXPECT_TRUE(LogContains(engine::LogType::Log, R"(骨骼反显{"Nose":0.50})"));
}

TEST_F(ReadoutTest, SliderToolReadsTheKindsTable) {
    resources["CustomeFace/partmaxmin_Male"] = kFaceTable;
    WriteValues("m.json", R"({"jaw_sz":0.5,"nose_ry":0.125})");
    avatar::ZkFaceSliderTool::FaceBonesToSlider(2, "m.json", "ZkFaceBoneToSlider_22222");
    ASSERT_EQ(answers.size(), 1u);
    // Nose leads because the table lists it first, though the file starts with jaw_sz. 0.125 is
    // exact in binary, so two decimals fall on a tie, which goes to the even digit: 0.12.
    EXPECT_EQ(answers[0].results[0], R"({"Nose":0.12,"Jaw":0.50})");
    answers.clear();
    avatar::ZkFaceSliderTool::FaceBonesToSlider(1, "m.json", "k");  // no Female table here
    avatar::ZkFaceSliderTool::FaceBonesToSlider(5, "m.json", "k");
    EXPECT_TRUE(answers.empty());
}

TEST_F(ReadoutTest, FileReadoutFailuresSendNoAnswer) {
    auto* mc = role->AddComponent<MeshControl>();
    WriteValues("ok.json", R"({"nose_x":1})");
    mc->FaceBonesToSlider("1", "ok.json", "k_1");
    EXPECT_TRUE(answers.empty()) << "no groups built";
    EXPECT_FALSE(mc->FaceBonesToSliderByJsonStr("1", R"({"nose_x":1})", ""));

    mc->InitMesh(std::optional<std::string>(kFaceTable));
    // The entries fail in different ways: an absent file, a step to the parent folder, an absolute
    // path, a backslash and an empty name. The answers are not cleared in between, so a single
    // stray one fails every later round too.
    for (const char* path : {"missing.json", "../ok.json", "/etc/passwd", "a\\ok.json", ""}) {
        mc->FaceBonesToSlider("1", path, "k_2");
        EXPECT_TRUE(answers.empty()) << path;
    }
    EXPECT_TRUE(LogContains(engine::LogType::Error, "骨骼数据路径不安全：../ok.json"));
    // The same file that gave nothing before InitMesh is now read, which also shows that the
    // failures above leave the control usable.
    mc->FaceBonesToSlider("1", "ok.json", "k_3");
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ReadoutTest, GroupNamesThatNeedEscapingStayValidJson) {
    auto* mc = role->AddComponent<MeshControl>();
    // In the raw string the JSON escapes stand for a name holding one quote and one backslash, and
    // the readout has to escape both again. Min and Max are both 1, yet 0.5 is read out as 0.50:
    // the range plays no part.
    mc->InitMesh(std::optional<std::string>(R"({"part_BoneLst":[{"PartName":"眉\"毛\\","BonesDatas":[
        {"BoneName":"nose","ModifyType":0,"Max":1,"Min":1}]}]})"));
    auto text = mc->FaceBonesToSliderByJsonStr("1", R"({"nose_x":0.5})", "");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"眉\"毛\\":0.50})");
    EXPECT_TRUE(nlohmann::json::accept(*text));
}

TEST_F(ReadoutTest, EnglishNameReadoutsOfTheNewTables) {
    auto* mc = role->AddComponent<MeshControl_New>();
    EXPECT_FALSE(mc->FaceBonesToSliderByJsonStr("1", "{}", "")) << "no table yet";
    mc->InitMesh(std::optional<std::string>(R"({"part_BoneLst":[
        {"PartName":"鼻子","En_Name":"nose","BonesDatas":[{"BoneName":"nose","ModifyType":0,"Max":1,"Min":0}]},
        {"PartName":"下巴","En_Name":"jaw"},
        {"PartName":"眼睛","En_Name":"eye"}]})"));
    mc->InitBodyMesh(std::optional<std::string>(R"({"part_BoneLst":[{"PartName":"腿","En_Name":"leg"}]})"));
    auto face = mc->FaceBonesToSliderByJsonStr("1", R"({"eye":0.2,"nose":"0.7","nose_x":0.1})", "");
    ASSERT_TRUE(face);
    // The value under the English name wins over the channel, so nose gives 0.70 and not the 0.10
    // of nose_x. The jaw group has no value and is left out.
    EXPECT_EQ(*face, R"({"鼻子":0.70,"眼睛":0.20})");
    auto body = mc->BodyBonesToSliderByJsonStr("1", R"({"leg":1,"nose":0.7})", "");
    ASSERT_TRUE(body);
    // Face and body groups are kept apart: nose has a value here but belongs to no body group.
    EXPECT_EQ(*body, R"({"腿":1.00})");
    EXPECT_FALSE(mc->BodyBonesToSliderByJsonStr("1", "nope", ""));

    WriteValues("v.json", R"({"nose_x":0.5})");
    mc->FaceBonesToSlider("1", "v.json", "k_1");
    ASSERT_EQ(answers.size(), 1u);
    // The file has no nose member, so the value comes from the channel nose_x.
    EXPECT_EQ(answers[0].results[0], R"({"鼻子":0.50})");
}

}  // namespace
}  // namespace sculpt_test
