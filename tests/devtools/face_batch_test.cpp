// The face-sculpt batch tool on a fixture role: the random faces (ranges,
// rounding, repeats, exhaustion, default faces), the bone-value writer and
// reader, browsing, the amend and delete passes, and whole batches with
// their pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/number_text.h"
#include "engine/core/player.h"
#include "tests/devtools/face_data_fixture.h"

namespace stage_test {
namespace {

namespace fs = std::filesystem;
using engine::LogType;
using Json = nlohmann::ordered_json;

// Channel kinds as they stand in the groups. The writer turns them into key endings: 0 gives
// "b1_x", 1 "b1_y", 3 "b0_rx" and 6 "b3_sx". The writer test uses 9 as a kind the tool does not
// know.
constexpr int kX = 0, kY = 1, kEulX = 3, kEulZ = 5, kScaleX = 6;

// Runs the batch tool on the fixture's role. SetGroups fills the table of groups, where a channel
// is a bone, a kind, a low and a high end, and a group value from 0 to 1 is spread over that span.
// The raw random numbers can be injected, so a test can fix which values are drawn.
class FaceBatchTest : public FaceDataFixture {
protected:
    // One group of each draw range, each on its own bone.
    void RangeGroups() {
        // The draw range is chosen by the group's name, so these names are not free text. In this
        // order they give 0 to 0.7, 0.5 to 1, 0 to 0.6 and 0.2 to 0.8.
        SetGroups({{"眼睛_开合", {{"b0", kY, -1, 1}}},
                   {"嘴巴_前后", {{"b1", kY, -1, 1}}},
                   {"眉毛_X", {{"b2", kEulZ, -30, 30}}},
                   {"脸宽", {{"b3", kScaleX, 0.5f, 1.5f}}}});
    }
    // Raw draws of Random::Range(float): 0 gives the range's low end, the
    // largest raw value its high end.
    static void InjectRaw(std::vector<std::uint32_t> raws, std::uint32_t afterwards) {
        // Hands out the listed numbers in order and then the same last number for good, so extra
        // draws still get a defined value. The list and the position live inside the callable,
        // which therefore does not depend on this function's locals.
        engine::Random::Shared().Inject([raws, afterwards, i = std::size_t{0}]() mutable {
            return i < raws.size() ? raws[i++] : afterwards;
        });
    }
    static constexpr std::uint32_t kHigh = 0xFFFFFFFFu;
};

TEST_F(FaceBatchTest, DrawsStayInEachGroupsRangeAtTenths) {
    RangeGroups();
    const std::vector<std::pair<float, float>> ranges{{0.f, 0.7f}, {0.5f, 1.f}, {0.f, 0.6f}, {0.2f, 0.8f}};
    std::vector<std::set<int>> seen(ranges.size());
    // No set may repeat, and the four ranges allow 8 * 6 * 7 * 7 = 2352 sets, so 300 different
    // ones fit easily and are enough for each value to turn up.
    for (int n = 0; n < 300; ++n) ASSERT_TRUE(tool->ChangeFace());
    ASSERT_EQ(tool->changeFaceValuesDataList.size(), 300u);
    for (const auto& set : tool->changeFaceValuesDataList) {
        ASSERT_EQ(set.size(), ranges.size());
        for (std::size_t g = 0; g < ranges.size(); ++g) {
            // 0.7f * 10 need not be exactly 7, so the product is rounded and not cut off.
            const int tenths = static_cast<int>(std::lround(set[g] * 10));
            // The stored value must be the float nearest to a one-decimal text, so 7 tenths goes
            // through "0.7" and back. Plain rounding in float could leave a slightly different
            // number.
            EXPECT_FLOAT_EQ(set[g], static_cast<float>(*stage::ParseDouble(stage::FormatFixed(tenths / 10.0, 1))));
            EXPECT_GE(set[g], ranges[g].first - 1e-6f);
            EXPECT_LE(set[g], ranges[g].second + 1e-6f);
            seen[g].insert(tenths);
        }
    }
    // Both ends are drawn: 8, 6, 7 and 7 values.
    EXPECT_EQ(seen[0], (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(seen[1], (std::set<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(seen[2], (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(seen[3], (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
    // The last set is on the bones.
    const auto& last = tool->changeFaceValuesDataList.back();
    // The bone gets low + (high - low) * value. On -1 to 1 a drawn 0.7 gives 0.4, and on the
    // scale's 0.5 to 1.5 a drawn 0.2 gives 0.7.
    EXPECT_NEAR(Bone("b0")->localPosition().y, -1 + 2 * last[0], 1e-5);
    EXPECT_NEAR(Bone("b3")->localScale().x, 0.5f + last[3], 1e-5);
}

TEST_F(FaceBatchTest, RepeatedSetsAreDrawnAgainAndAnExhaustedTableStops) {
    // A single group makes a set of one number, so each raw number injected below is one complete
    // attempt.
    SetGroups({{"脸宽", {{"b3", kScaleX, 0.5f, 1.5f}}}});
    // 0.2, then 0.2 again (drawn anew), then 0.8.
    InjectRaw({0, 0, kHigh}, 0);
    ASSERT_TRUE(tool->ChangeFace());
    // This call uses up two raw numbers: the second 0 gives 0.2 again and is thrown away, then the
    // high one gives 0.8. The repeat is neither recorded nor reported as a failure.
    ASSERT_TRUE(tool->ChangeFace());
    EXPECT_EQ(tool->changeFaceValuesDataList, (std::vector<std::vector<float>>{{0.2f}, {0.8f}}));
    EXPECT_NEAR(Bone("b3")->localScale().x, 1.3f, 1e-5);

    // Only those two values come now: the table is used up.
    engine::Random::Shared().Inject([flip = false]() mutable { return (flip = !flip) ? 0u : kHigh; });
    // The source alternates between the two ends, 0.2 and 0.8, and both are recorded already, so
    // no attempt can succeed. The tool gives up, logs an error and returns false.
    EXPECT_FALSE(tool->ChangeFace());
    EXPECT_TRUE(LogContains(LogType::Error, "1000"));
    // Giving up leaves the list and the pose as they were: the bone still shows 0.5 + 0.8 = 1.3
    // from the last set that was accepted.
    EXPECT_EQ(tool->changeFaceValuesDataList.size(), 2u);
    EXPECT_NEAR(Bone("b3")->localScale().x, 1.3f, 1e-5);
}

TEST_F(FaceBatchTest, SetsReadBackFromTheValueFileCountAsDrawn) {
    SetGroups({{"脸宽", {{"b3", kScaleX, 0.5f, 1.5f}}}});
    // A missing file is made empty and gives an empty list.
    tool->changeFaceValuesDataList = {{0.5f}};
    // The 0.5 put in the list beforehand shows that reading replaces the list and does not add to
    // it.
    tool->CheckAlreadyUseDataFromJson();
    EXPECT_TRUE(tool->changeFaceValuesDataList.empty());
    EXPECT_TRUE(fs::exists(fs::path(SaveFolder()) / "ValueData.json"));

    WriteFile(fs::path(SaveFolder()) / "ValueData.json", "[[0.2],[0.5]]");
    tool->CheckAlreadyUseDataFromJson();
    ASSERT_EQ(tool->changeFaceValuesDataList.size(), 2u);
    InjectRaw({0, 0}, kHigh);  // 0.2 twice: both repeats
    // Both injected zeros give 0.2, which came from the file and not from this run, so the call
    // has to go on to the third number, 0.8.
    ASSERT_TRUE(tool->ChangeFace());
    EXPECT_EQ(tool->changeFaceValuesDataList.back(), std::vector<float>{0.8f});
    // The whole list is written, not just the new draw: two sets from the file and one drawn make
    // 3.
    tool->SaveData();
    EXPECT_EQ(ReadJson(fs::path(SaveFolder()) / "ValueData.json").size(), 3u);
}

TEST_F(FaceBatchTest, DefaultFaceShowsTheGroupsOwnValuesAndStillRecordsTheDraw) {
    // The last number of a group is its own default value. The two defaults differ from the 0.8
    // that the injected numbers draw, so the test can tell which of them reaches the bones.
    SetGroups({{"脸宽", {{"b3", kScaleX, 0.5f, 1.5f}}, 0.3f}, {"鼻子", {{"b2", kY, -1, 1}}, 0.75f}});
    tool->CreatDefaultFace = true;
    InjectRaw({kHigh, kHigh}, 0);
    ASSERT_TRUE(tool->ChangeFace());
    EXPECT_EQ(tool->changeFaceValuesDataList, (std::vector<std::vector<float>>{{0.8f, 0.8f}}));
    // The default 0.3 on 0.5 to 1.5 gives a scale of 0.8; the drawn 0.8 would have given 1.3. In
    // the same way 0.75 on -1 to 1 gives 0.5 below.
    EXPECT_NEAR(Bone("b3")->localScale().x, 0.8f, 1e-5);
    EXPECT_NEAR(Bone("b2")->localPosition().y, 0.5f, 1e-5);
}

TEST_F(FaceBatchTest, WriterRows) {
    // One row is a table of groups, a pose and the file expected from it. With normalised off the
    // channel's own value is stored; with it on, its place between the low and high end.
    struct Row {
        const char* what;
        std::vector<Group> groups;
        bool normalised;
        std::function<void(FaceBatchTest&)> pose;
        Json expected;
        const char* error;  // logged error, or null
    };
    // An angle above 180 is first taken as negative, so 350 becomes -10, and on -20 to 20 that is
    // (-10 + 20) / 40 = 0.25. For the doubled key the first group gives 0.5 / 1 = 0.5; the second
    // would give 0.5 / 2 = 0.25 and is dropped with an error.
    const std::vector<Row> rows{
        {"350 degrees, raw",
         {{"g", {{"b0", kEulX, -20, 20}}}},
         false,
         [](FaceBatchTest& t) { t.Bone("b0")->setLocalEulerAngles({350, 0, 0}); },
         Json{{"b0_rx", -10.0}},
         nullptr},
        {"350 degrees, normalised on -20..20",
         {{"g", {{"b0", kEulX, -20, 20}}}},
         true,
         [](FaceBatchTest& t) { t.Bone("b0")->setLocalEulerAngles({350, 0, 0}); },
         Json{{"b0_rx", 0.25}},
         nullptr},
        {"a tiny value is stored as 0",
         {{"g", {{"b1", kX, -1, 1}, {"b1", kY, -1, 1}}}},
         false,
         [](FaceBatchTest& t) { t.Bone("b1")->setLocalPosition({0.00005f, 0.25f, 5}); },
         Json{{"b1_x", 0.0}, {"b1_y", 0.25}},
         nullptr},
        {"a key made twice keeps the first value",
         {{"g", {{"b2", kY, 0, 1}}}, {"h", {{"b2", kY, 0, 2}}}},
         true,
         [](FaceBatchTest& t) { t.Bone("b2")->setLocalPosition({0, 0.5f, 5}); },
         Json{{"b2_y", 0.5}},
         "骨骼数据存在问题：b2_y\t1"},
        {"an unknown kind is stored under the bone name as -1",
         {{"g", {{"b3", 9, 0, 1}, {"b3", kScaleX, 0, 2}}}},
         false,
         [](FaceBatchTest& t) { t.Bone("b3")->setLocalScale({1.5f, 1, 1}); },
         Json{{"b3", -1.0}, {"b3_sx", 1.5}},
         "存储截图数据时，骨骼类型错误"},
        {"a channel whose bone is missing is left out",
         {{"g", {{"nobone", kX, 0, 1}, {"b0", kY, 0, 1}}}},
         false,
         [](FaceBatchTest& t) { t.Bone("b0")->setLocalPosition({0, 0.5f, 5}); },
         Json{{"b0_y", 0.5}},
         "nobone"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetGroups(row.groups);
        row.pose(*this);
        tool->BoneDataForOne = row.normalised;
        // Each row has its own file, so a write that did nothing cannot pass by showing the result
        // of the row before.
        const std::string name = "row" + std::to_string(n++);
        ASSERT_TRUE(tool->SaveBonesDataToJson(name));
        const Json got = ReadJson(fs::path(SaveFolder()) / (name + ".json"));
        ASSERT_TRUE(got.is_object());
        // The equal size together with the key check below rules out extra members, such as one
        // for a channel that should have been left out.
        ASSERT_EQ(got.size(), row.expected.size()) << got.dump();
        for (const auto& [key, value] : row.expected.items()) {
            ASSERT_TRUE(got.contains(key)) << key;
            EXPECT_NEAR(got[key].get<double>(), value.get<double>(), 1e-5) << key;
        }
        // Members in group order.
        auto it = got.begin();
        // The ordered JSON type keeps the order in which members were read, so walking both
        // objects side by side compares the order in the file. A sorted type would hide a
        // difference.
        for (const auto& [key, value] : row.expected.items()) EXPECT_EQ((it++).key(), key);
        if (row.error) {
            EXPECT_TRUE(LogContains(LogType::Error, row.error));
        }
    }
}

TEST_F(FaceBatchTest, ReaderRows) {
    SetGroups({{"g", {{"b0", kEulX, -20, 20}, {"b1", kX, -1, 1}}}});
    // The axes that the file does not name get values of their own, so the checks below can show
    // that the reader changes one axis and keeps the others.
    Bone("b0")->setLocalEulerAngles({10, 30, 40});
    Bone("b1")->setLocalPosition({0, 0.7f, 5});
    Bone("b2")->setLocalScale({1.2f, 1, 1});
    // "b2_sx" matches no channel; "nobone" is not on the role.
    WriteFile(tempDir_ / "in.json", R"({"nobone_x":0.5,"b0_rx":0.5,"b1_x":0.75,"b2_sx":0.1})");
    // The member with the unknown bone stands first in the file. The ones after it are still
    // applied, so such an error does not end the reading.
    tool->LoadBonseDataFromJson("ignored", (tempDir_ / "in.json").string());
    const auto e = Bone("b0")->localEulerAngles();
    // The reader does the writer's normalised sum backwards: 0.5 on -20 to 20 is 0 degrees, and
    // further down 0.75 on -1 to 1 is 0.5.
    EXPECT_NEAR(e.x, 0, 1e-3);
    EXPECT_NEAR(e.y, 30, 1e-3);
    EXPECT_NEAR(e.z, 40, 1e-3);
    EXPECT_NEAR(Bone("b1")->localPosition().x, 0.5f, 1e-5);
    EXPECT_NEAR(Bone("b1")->localPosition().y, 0.7f, 1e-5);
    EXPECT_NEAR(Bone("b1")->localPosition().z, 5, 1e-5);
    EXPECT_NEAR(Bone("b2")->localScale().x, 1.2f, 1e-5);
    EXPECT_TRUE(LogContains(LogType::Error, "读取数据并捏脸：数据错误，未找到对应骨骼nobone"));

    // Missing and non-object files change nothing.
    WriteFile(tempDir_ / "list.json", "[1,2]");
    const auto before = Bone("b1")->localPosition();
    // Errors were logged above already, so the count is taken here, and each of the two bad files
    // must add exactly one.
    const int errors = CountLog(LogType::Error);
    tool->LoadBonseDataFromJson("1", (tempDir_ / "missing.json").string());
    tool->LoadBonseDataFromJson("1", (tempDir_ / "list.json").string());
    EXPECT_EQ(CountLog(LogType::Error), errors + 2);
    EXPECT_EQ(Bone("b1")->localPosition(), before);
}

TEST_F(FaceBatchTest, BrowsingBuildsTheNeighbouringNumbers) {
    SetGroups({{"g", {{"b1", kX, -1, 1}}}});
    struct Step {
        const char* start;
        int direction;
        const char* expected;
    };
    // The number may go below zero and come back, so there is no stop at the first shot. The minus
    // sign belongs to the number and is not a separator.
    for (const Step& s : {Step{"ChangeFaceScreenShot_61.json", 1, "ChangeFaceScreenShot_62.json"},
                          Step{"ChangeFaceScreenShot_61.json", -1, "ChangeFaceScreenShot_60.json"},
                          Step{"ChangeFaceScreenShot_0.json", -1, "ChangeFaceScreenShot_-1.json"},
                          Step{"ChangeFaceScreenShot_-1.json", 1, "ChangeFaceScreenShot_0.json"},
                          // Parts after a second "_" are dropped.
                          Step{"a_7.json_x", 1, "a_8.json"}}) {
        SCOPED_TRACE(s.start);
        tool->LoadDataPath = s.start;
        if (s.direction > 0)
            tool->LoadNextFaceDataFromJson();
        else
            tool->LoadLastFaceDataFromJson();
        // This test writes none of these files, so the name moves on even when there is nothing to
        // load under it.
        EXPECT_EQ(tool->LoadDataPath, s.expected);
    }
    // A relative name is read in the sculpt folder.
    WriteFile(fs::path(SaveFolder()) / "ChangeFaceScreenShot_3.json", R"({"b1_x":1})");
    tool->LoadDataPath = "ChangeFaceScreenShot_2.json";
    // Stepping also loads: from 2 it goes to 3 and applies that file, where 1 on -1 to 1 puts the
    // bone at 1.
    tool->LoadNextFaceDataFromJson();
    EXPECT_NEAR(Bone("b1")->localPosition().x, 1, 1e-5);
    WriteFile(fs::path(SaveFolder()) / "ChangeFaceScreenShot_3.json", R"({"b1_x":0})");
    // Loads the current name without stepping. The file was rewritten just before, so the bone at
    // -1 shows that it is read from disk again.
    tool->LoadOneFaceDataFromJson();
    EXPECT_NEAR(Bone("b1")->localPosition().x, -1, 1e-5);

    // A name that is not prefix_number.extension is refused and kept.
    for (const char* bad : {"nothing.json", "a_b.json", "a_7", "a_1x.json"}) {
        SCOPED_TRACE(bad);
        tool->LoadDataPath = bad;
        const int errors = CountLog(LogType::Error);
        tool->LoadNextFaceDataFromJson();
        EXPECT_EQ(tool->LoadDataPath, bad);
        EXPECT_EQ(CountLog(LogType::Error), errors + 1);
    }
}

TEST_F(FaceBatchTest, AmendRewritesIntoTheNewFolder) {
    SetGroups({{"g", {{"b0", kEulX, 0, 360}, {"b1", kX, -1, 1}}}});
    const fs::path from = tempDir_ / "old", to = tempDir_ / "new";
    WriteFile(from / "f1.json", R"({"b0_rx":0.5,"b1_x":0.25,"stray_z":1,"nobone_x":0.5})");
    // The target folder is made by the test because the pass does not make it; the end of the test
    // checks that an absent one is refused and stays absent.
    fs::create_directories(to);
    tool->OldJsonPath = from.string();
    tool->NewJsonPath = to.string();
    tool->AmendJson();
    const Json got = ReadJson(to / "f1.json");
    ASSERT_TRUE(got.is_object());
    // Of the four members two are left: "stray_z" and "nobone_x" are dropped from the new file.
    EXPECT_EQ(got.size(), 2u) << got.dump();
    // A rotation value is written with its sign turned, 0.5 to -0.5, while the position below is
    // worked out anew from its channel.
    EXPECT_NEAR(got["b0_rx"].get<double>(), -0.5, 1e-6);
    // d = max x value = 0.25, normalised on -1..1.
    EXPECT_NEAR(got["b1_x"].get<double>(), 0.625, 1e-6);
    EXPECT_TRUE(LogContains(LogType::Log, "处理一次错误数据"));
    EXPECT_TRUE(LogContains(LogType::Error, "未找到对应骨骼nobone"));
    EXPECT_TRUE(LogContains(LogType::Log, "存一个新文件"));
    // The role is not touched.
    EXPECT_NEAR(Bone("b1")->localPosition().x, -0.3f, 1e-5);

    tool->NewJsonPath = (tempDir_ / "absent").string();
    const int errors = CountLog(LogType::Error);
    tool->AmendJson();
    EXPECT_EQ(CountLog(LogType::Error), errors + 1);
    EXPECT_FALSE(fs::exists(tempDir_ / "absent"));
}

TEST_F(FaceBatchTest, DeletePassKeepsOnlyBoneFilesWithPictures) {
    const fs::path folder = tool->FilePath;
    ASSERT_TRUE(fs::is_directory(folder));  // the default folder is made
    // The three situations: a bone file with its picture, a bone file without one, and a file of
    // another kind. The contents play no part, so "x" is enough even for the .json files.
    for (const char* f : {"a.json", "a.png", "b.json", "c.txt"}) WriteFile(folder / f, "x");
    tool->DeleteJsonByPng();
    EXPECT_TRUE(fs::exists(folder / "a.json"));
    EXPECT_TRUE(fs::exists(folder / "a.png"));
    // "b" has no picture of the same name, so its bone file goes. The pass removes nothing but
    // .json files, which is why the lone text file stays.
    EXPECT_FALSE(fs::exists(folder / "b.json"));
    EXPECT_TRUE(fs::exists(folder / "c.txt"));
    EXPECT_TRUE(LogContains(LogType::Log, "点击"));

    tool->FilePath = (tempDir_ / "absent").string();
    tool->DeleteJsonByPng();
    EXPECT_TRUE(LogContains(LogType::Error, "absent"));
}

TEST_F(FaceBatchTest, DefaultBatchWritesTenPairsAndTheValueFileOnce) {
    // Four groups with one channel each, which is why each bone file of the batch is expected to
    // hold 4 members.
    RangeGroups();
    EXPECT_EQ(tool->ScreenShotPngAndDataSavePath,
              (fs::path(engine::Application::persistentDataPath()) / "TestFile/ScreenShotPngAndDataSaveFile").string());
    tool->StartChangeFaceAndScreenShotAndSaveJson();
    EXPECT_TRUE(tool->batchRunning());
    // The role is frozen and the panels are hidden within the start call itself, before the first
    // frame, so the first picture can already rely on it.
    EXPECT_FALSE(animator->enabled());
    EXPECT_EQ(animator->speed(), 0);
    EXPECT_FALSE(role->transform()->Find("R")->gameObject()->activeSelf());
    EXPECT_FALSE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());

    // A second press while it runs is refused.
    engine::Player::RunFrames(2);
    // Both kinds of batch are refused while one is running. The running one is not disturbed: the
    // counts further down still come to exactly 10.
    tool->StartChangeFaceAndScreenShotAndSaveJson();
    tool->StartLoadJsonAndScreenShot();
    EXPECT_TRUE(LogContains(LogType::Error, "批处理进行中"));

    // The frame limit keeps a batch that never ends from hanging the test; the assertion after the
    // loop then reports it.
    for (int i = 0; i < 60 && tool->batchRunning(); ++i) engine::Player::Frame();
    ASSERT_FALSE(tool->batchRunning());
    EXPECT_EQ(tool->AlreadySaveScreenShotCount, 10);
    EXPECT_EQ(tool->changeFaceValuesDataList.size(), 10u);
    const fs::path folder = SaveFolder();
    std::vector<std::string> pictures;
    for (int n = 0; n < 10; ++n) {
        const auto base = folder / ("ChangeFaceScreenShot_" + std::to_string(n));
        ASSERT_TRUE(fs::exists(base.string() + ".json")) << n;
        ASSERT_TRUE(fs::exists(base.string() + ".png")) << n;
        EXPECT_EQ(ReadJson(base.string() + ".json").size(), 4u);
        pictures.push_back(ReadFile(base.string() + ".png"));
    }
    EXPECT_FALSE(fs::exists(folder / "ChangeFaceScreenShot_10.json"));
    // Ten bone files, ten pictures and the value file make 21, so nothing else was left in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 21);
    // Written before shot 0 only, with the sets drawn before the batch.
    EXPECT_EQ(ReadJson(folder / "ValueData.json"), Json::array());
    // Compares each picture with those after it. Two equal files would mean that a new face had
    // not reached the picture before it was taken.
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
    // The batch leaves the role frozen and the panels hidden.
    EXPECT_FALSE(animator->enabled());
    EXPECT_FALSE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());

    // A second batch goes on numbering and ends at once at the limit.
    tool->StartChangeFaceAndScreenShotAndSaveJson();
    // The saved count is 10 and already at the limit, so the call ends without leaving a batch
    // running.
    EXPECT_FALSE(tool->batchRunning());
    // The limit is a running total and not a number of shots per batch: with 10 saved, 12 adds
    // shots 10 and 11.
    tool->RecordNumberOfTime = 12;
    tool->StartChangeFaceAndScreenShotAndSaveJson();
    for (int i = 0; i < 20 && tool->batchRunning(); ++i) engine::Player::Frame();
    EXPECT_TRUE(fs::exists(folder / "ChangeFaceScreenShot_11.png"));
    EXPECT_EQ(tool->AlreadySaveScreenShotCount, 12);
}

TEST_F(FaceBatchTest, LoadAndShootOverAFolder) {
    SetGroups({{"g", {{"b1", kX, -1, 1}}}});
    // An empty folder gives the panels and the animator back at once.
    tool->StartLoadJsonAndScreenShot();
    // Nothing to shoot means the batch is over before the call returns. Unlike the drawing batch
    // it gives the panels and the animator back, but the role's "R" child stays hidden.
    EXPECT_FALSE(tool->batchRunning());
    EXPECT_TRUE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());
    EXPECT_TRUE(animator->enabled());
    EXPECT_EQ(animator->speed(), 1);
    EXPECT_FALSE(role->transform()->Find("R")->gameObject()->activeSelf());

    const fs::path in = tool->ScreenShotDataLoadPath;
    // The picture's name is the part before the first dot, so "left.face.json" becomes "left.png".
    // The values 0 and 1 put the bone at the two ends, -1 and 1, so the pictures must differ.
    WriteFile(in / "left.face.json", R"({"b1_x":0})");
    WriteFile(in / "right.json", R"({"b1_x":1})");
    tool->StartLoadJsonAndScreenShot();
    EXPECT_TRUE(tool->batchRunning());
    EXPECT_FALSE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());
    for (int i = 0; i < 10 && tool->batchRunning(); ++i) engine::Player::Frame();
    // The pictures are looked at only after the batch has ended, since they are made over several
    // frames.
    ASSERT_FALSE(tool->batchRunning());
    const fs::path out = tool->ScreenShotPngSavePath;
    ASSERT_TRUE(fs::exists(out / "left.png"));
    ASSERT_TRUE(fs::exists(out / "right.png"));
    EXPECT_NE(ReadFile(out / "left.png"), ReadFile(out / "right.png"));
    EXPECT_TRUE(LogContains(LogType::Log, "截图完成：\t" + (out / "right.png").string()));
    EXPECT_TRUE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());
    EXPECT_TRUE(animator->enabled());

    // A missing folder or a missing role changes nothing.
    tool->ScreenShotDataLoadPath = (tempDir_ / "absent").string();
    // Turned off by hand to tell two endings apart: an empty folder switches the animator back on,
    // while a missing folder must leave it as it was found.
    animator->setEnabled(false);
    tool->StartLoadJsonAndScreenShot();
    EXPECT_FALSE(tool->batchRunning());
    EXPECT_FALSE(animator->enabled());
    // Without a role the start call returns before it hides the panels, so the check below finds
    // them still showing.
    info->RoleIns = nullptr;
    tool->StartChangeFaceAndScreenShotAndSaveJson();
    EXPECT_FALSE(tool->batchRunning());
    EXPECT_TRUE(canvas->transform()->Find("Panels")->gameObject()->activeSelf());
}

}  // namespace
}  // namespace stage_test
