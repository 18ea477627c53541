// What the sample module's face tracking leaves behind, read after
// StagePlayerCli.SampleModuleTracksTheFace played tests/host/player/
// face_track.stage by the host route with the real estimator (the sample
// package's shape predictor) on the build's photo face clip: the module's log
// of the head and pupil bones, its 2D codes, the answers of its own commands
// and the head close-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"

namespace {

const std::filesystem::path kPersistent = STAGE_TRACK_PERSISTENT;

std::string Text(const char* path) { return engine::File::ReadAllText(path).value_or(""); }

// Degrees away from 0 for an angle read in [0, 360).
float OffZero(float a) { return std::min(std::abs(a), std::abs(360.f - a)); }

engine::DecodedImage Load(const char* name) {
    auto bytes = engine::File::ReadAllBytes((kPersistent / name).string());
    EXPECT_TRUE(bytes) << name;
    auto image = bytes ? engine::ImageCodec::Decode(*bytes) : std::nullopt;
    EXPECT_TRUE(image) << name;
    return image.value_or(engine::DecodedImage{});
}

// Pixels that differ clearly inside a rectangle given in fractions.
int Changed(const engine::DecodedImage& a, const engine::DecodedImage& b, double x0, double y0, double x1, double y1) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); ++y)
        for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
            n += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                     std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
                 30;
        }
    return n;
}

TEST(SampleModuleFaceTrack, EveryOwnCommandIsAnswered) {
    const std::string answers = Text(STAGE_TRACK_ANSWERS);
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = answers.find(text); at != std::string::npos; at = answers.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(R"("payload":["SampleFaceTrack","True"])"), 3);
    EXPECT_EQ(count(R"("payload":["SampleCaptureExpression","True"])"), 2);
}

// The 3D tracker's log rows: the head's local Euler angles, then each pupil's.
std::vector<std::vector<float>> HeadRows(const std::string& log) {
    const std::regex line(R"(SampleFace head \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) pupils \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) \(([-\d.]+), ([-\d.]+), ([-\d.]+)\))");
    std::vector<std::vector<float>> rows;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        std::vector<float> row;
        for (int i = 1; i <= 9; ++i) row.push_back(std::stof((*it)[i].str()));
        rows.push_back(row);
    }
    return rows;
}

TEST(SampleModuleFaceTrack, TheTrackerTurnsHeadAndPupils) {
    const std::string log = Text(STAGE_TRACK_LOG);
    const auto rows = HeadRows(log);
    ASSERT_GE(rows.size(), 2u) << "the module logs the bones once a second while tracking";
    float headTurn = 0, headChange = 0, pupilTurn = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int i = 0; i < 3; ++i) headTurn = std::max(headTurn, OffZero(rows[r][i]));
        for (int i = 3; i < 9; ++i) pupilTurn = std::max(pupilTurn, OffZero(rows[r][i]));
        if (r > 0)
            for (int i = 0; i < 3; ++i) headChange = std::max(headChange, OffZero(std::fmod(rows[r][i] - rows[r - 1][i] + 360.f, 360.f)));
    }
    EXPECT_GT(headTurn, 3) << "the head turns with the photo face clip";
    EXPECT_GT(headChange, 1) << "and follows it from second to second";
    EXPECT_GT(pupilTurn, 0.05) << "the pupils turn";
    EXPECT_EQ(log.find("getExpression error code"), std::string::npos);
}

// The clip's head rolls 14 degrees each way and back every 90 frames and the
// module logs every 30th frame, so three rows fall a third of a turn apart
// wherever the tracking starts (which frame that is depends on how soon the
// downloads end): the head bone's roll (its local z) leans both ways, over
// more than 10 degrees. A still or one-sided head means the estimate does
// not follow the face.
TEST(SampleModuleFaceTrack, TheHeadRollsBothWaysWithTheClip) {
    const auto rows = HeadRows(Text(STAGE_TRACK_LOG));
    ASSERT_GE(rows.size(), 3u) << "a row a second for the 3.4 s of 3D tracking";
    float most = -180, least = 180;
    for (const auto& row : rows) {
        const float roll = row[2] > 180.f ? row[2] - 360.f : row[2];
        EXPECT_LT(std::abs(roll), 30.f) << "the clip turns 14 degrees; the head follows it, not more";
        most = std::max(most, roll);
        least = std::min(least, roll);
    }
    EXPECT_GT(most, 0.f) << "the head leans one way";
    EXPECT_LT(least, 0.f) << "and the other";
    EXPECT_GT(most - least, 10.f) << "by as much as the clip turns";
}

TEST(SampleModuleFaceTrack, TwoDimensionalTrackingLogsItsCodesWithUnsetOnesAsNil) {
    const std::string log = Text(STAGE_TRACK_LOG);
    const std::regex line(R"(SampleFace codes (nil|0|1), (nil|2|3), (nil|4|5)\b)");
    EXPECT_TRUE(std::regex_search(log, line)) << "the module heard the codes, unset ones as nil";
    EXPECT_NE(log.find("SampleFace head bone ("), std::string::npos);
    EXPECT_EQ(log.find("SampleFace codes nil, nil, nil\n"), std::string::npos)
        << "a line is logged only when a code changed";
}

TEST(SampleModuleFaceTrack, TheHeadMovesBetweenCloseUpsAndTheManagerShowsItsPreview) {
    const auto first = Load("track_1.png"), second = Load("track_2.png");
    ASSERT_GT(first.width, 0);
    // The close-up: the face fills the middle of the frame.
    EXPECT_GT(Changed(first, second, 0.2, 0.3, 0.8, 0.8), 2000);
    // The face manager's preview in the top left corner once it captures.
    const auto before = Load("track_2d.png"), capture = Load("track_capture.png");
    EXPECT_GT(Changed(before, capture, 0.0, 0.0, 0.15, 0.15), 500);
}

}  // namespace
