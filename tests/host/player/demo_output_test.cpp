// What the demo session leaves in persistent storage, read after
// StagePlayerCli.DemoSessionAnswersEveryStep played host/player/demo.stage
// on the sample package: the screenshot shows the role, whole and in the
// middle, the bone file shows the one slider the session moved, the
// screenshot taken mid-wave shows the raised hand, the PNG the host asked
// for carries the watermark, and the two taken during face capture show the
// head following the camera's face clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"

namespace {

const std::filesystem::path kPersistent = STAGE_DEMO_PERSISTENT;

struct Rgb {
    int r, g, b;
};

class DemoScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        auto bytes = engine::File::ReadAllBytes((kPersistent / "female_demo.png").string());
        ASSERT_TRUE(bytes) << "no screenshot in " << kPersistent;
        auto image = engine::ImageCodec::Decode(*bytes);
        ASSERT_TRUE(image);
        image_ = std::move(*image);
    }
    // Top row first, as the file stores it.
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * image_.width + x) * 4;
        return {image_.rgba[i], image_.rgba[i + 1], image_.rgba[i + 2]};
    }
    static bool Differs(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30; }

    engine::DecodedImage image_;
};

TEST_F(DemoScreenshot, ShowsTheWholeRoleInTheMiddleOfThePortraitScreen) {
    const int w = image_.width, h = image_.height;
    ASSERT_EQ(w, 1080);
    ASSERT_EQ(h, 1920);
    // The backdrop: every corner has its colour.
    const Rgb backdrop = At(2, 2);
    for (const auto& [x, y] : {std::pair{w - 3, 2}, {2, h - 3}, {w - 3, h - 3}}) EXPECT_FALSE(Differs(At(x, y), backdrop));

    int left = w, right = -1, top = h, bottom = -1;
    long rolePixels = 0;
    std::set<int> colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = At(x, y);
            if (!Differs(c, backdrop)) continue;
            ++rolePixels;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            colours.insert((c.r / 16) << 8 | (c.g / 16) << 4 | (c.b / 16));
        }
    }
    ASSERT_GT(rolePixels, 0) << "one flat colour";
    // Head and feet inside the frame, the body filling most of its height.
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, h - 1);
    EXPECT_GT(bottom - top, h * 6 / 10);
    EXPECT_LT(right - left, w * 6 / 10) << "something other than the role spreads across the frame";
    const int middle = (left + right) / 2;
    EXPECT_NEAR(middle, w / 2, w / 10);
    // A role, not a silhouette: skin, hair, clothes and shading.
    EXPECT_GE(colours.size(), 12u);
    // The centre line through the body is mostly role from the hips down to
    // the chin.
    int covered = 0, rows = 0;
    for (int y = top + (bottom - top) / 8; y < top + (bottom - top) / 2; ++y, ++rows) covered += Differs(At(middle, y), backdrop);
    EXPECT_GT(covered, rows * 8 / 10);
}

// Mid-wave (the engine clip "wave"): the raised right hand, on the image's
// left as the role faces the camera, is the highest thing in the picture,
// well above the head of the still role in the first screenshot.
TEST(DemoWaveScreenshot, ShowsTheRightHandRaised) {
    const auto topOf = [](const char* file, int* column) {
        auto bytes = engine::File::ReadAllBytes((kPersistent / file).string());
        if (!bytes) return -1;
        auto image = engine::ImageCodec::Decode(*bytes);
        if (!image) return -1;
        const auto at = [&](int x, int y) {
            const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
            return Rgb{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]};
        };
        const Rgb backdrop = at(2, 2);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const Rgb c = at(x, y);
                if (std::abs(c.r - backdrop.r) + std::abs(c.g - backdrop.g) + std::abs(c.b - backdrop.b) > 30) {
                    if (column) *column = x;
                    return y;
                }
            }
        return -1;
    };
    int column = -1;
    const int still = topOf("female_demo.png", nullptr);
    const int wave = topOf("female_wave.png", &column);
    ASSERT_GE(still, 0);
    ASSERT_GE(wave, 0) << "no wave screenshot in " << kPersistent;
    EXPECT_LT(wave, still - 100);
    EXPECT_LT(column, 1080 / 2);
}

// "ScreenShotPNG" at scale 0.5: a 540x960 PNG named by its second, the
// watermark's white name and emblem in its lower right corner, right of the
// role, where the plain screenshot of the same moment shows the backdrop.
TEST(DemoWaterMarkedScreenshot, CarriesTheWaterMarkInItsCorner) {
    std::vector<std::filesystem::path> shots;
    const std::regex name(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.png)");
    for (const auto& e : std::filesystem::directory_iterator(kPersistent))
        if (std::regex_match(e.path().filename().string(), name)) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u) << "one watermarked screenshot in " << kPersistent;
    const auto read = [](const std::filesystem::path& path) {
        auto bytes = engine::File::ReadAllBytes(path.string());
        return bytes ? engine::ImageCodec::Decode(*bytes) : std::nullopt;
    };
    auto shot = read(shots[0]);
    auto plain = read(kPersistent / "female_demo.png");
    ASSERT_TRUE(shot);
    ASSERT_TRUE(plain);
    ASSERT_EQ(shot->width, 540);
    ASSERT_EQ(shot->height, 960);
    const auto whitish = [](const engine::DecodedImage& image, int x, int y) {
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        return p[0] > 180 && p[1] > 180 && p[2] > 180;
    };
    // The name's line and the emblem above it, 16 px in from the corner.
    int inShot = 0, inPlain = 0;
    for (int y = 960 - 104; y < 960 - 16; ++y)
        for (int x = 480; x < 540 - 16; ++x) {
            inShot += whitish(*shot, x, y);
            inPlain += whitish(*plain, x * 2, y * 2);
        }
    EXPECT_GT(inShot, 40);
    EXPECT_EQ(inPlain, 0);
}

// The session moved the nose-bridge group ("鼻梁高度", bone "biliang",
// channel z) to 0.8; every other value read out stays at its middle.
TEST(DemoBoneFile, ShowsTheMovedSliderAndOnlyThat) {
    auto text = engine::File::ReadAllText((kPersistent / "female_bones.json").string());
    ASSERT_TRUE(text) << "no bone file in " << kPersistent;
    const auto values = nlohmann::json::parse(*text);
    ASSERT_TRUE(values.is_object());
    ASSERT_TRUE(values.contains("biliang_z"));
    EXPECT_NEAR(values["biliang_z"].get<double>(), 0.8, 0.01);
    for (const auto& [key, value] : values.items()) {
        if (key == "biliang_z") continue;
        SCOPED_TRACE(key);
        EXPECT_NEAR(value.get<double>(), 0.5, 0.01);
    }
}

// The photo face clip turns between the two shots: the head's pixels change while
// the legs' stay, and the estimator read every frame.
TEST(DemoFaceCapture, TheHeadFollowsTheCameraAndEveryFrameIsRead) {
    auto load = [](const char* name) {
        auto bytes = engine::File::ReadAllBytes((kPersistent / name).string());
        EXPECT_TRUE(bytes) << name;
        auto image = bytes ? engine::ImageCodec::Decode(*bytes) : std::nullopt;
        EXPECT_TRUE(image) << name;
        return image.value_or(engine::DecodedImage{});
    };
    const auto a = load("female_capture_1.png");
    const auto b = load("female_capture_2.png");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_GT(a.width, 0);
    // Changed pixels in a band of rows (fractions of the height).
    auto changed = [&](double top, double bottom) {
        int n = 0;
        for (int y = static_cast<int>(top * a.height); y < static_cast<int>(bottom * a.height); ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
                n += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) > 24;
            }
        return n;
    };
    EXPECT_GT(changed(0.10, 0.25), 200);  // the head
    EXPECT_EQ(changed(0.70, 0.90), 0);    // the legs
    const auto log = engine::File::ReadAllText(STAGE_DEMO_LOG).value_or("");
    EXPECT_NE(log.find("Init error code is Ox0"), std::string::npos);
    EXPECT_EQ(log.find("getExpression error code"), std::string::npos);
}

// The close-up fills the frame with the face (the whole-body shot leaves
// most of it to the backdrop), and the warm grade shifts the same picture
// toward red and away from blue.
TEST(DemoCloseUp, FillsTheFrameAndTheWarmGradeWarmsIt) {
    struct Stats {
        double roleShare = 0, redMinusBlue = 0;
    };
    auto stats = [](const char* name) -> std::optional<Stats> {
        auto bytes = engine::File::ReadAllBytes((kPersistent / name).string());
        if (!bytes) return std::nullopt;
        auto image = engine::ImageCodec::Decode(*bytes);
        if (!image) return std::nullopt;
        const Rgb backdrop{84, 94, 110};  // the main camera's solid backdrop
        long role = 0;
        double warm = 0;
        const long n = static_cast<long>(image->width) * image->height;
        for (long i = 0; i < n; ++i) {
            const Rgb c{image->rgba[i * 4], image->rgba[i * 4 + 1], image->rgba[i * 4 + 2]};
            warm += c.r - c.b;
            role += std::abs(c.r - backdrop.r) + std::abs(c.g - backdrop.g) + std::abs(c.b - backdrop.b) > 30;
        }
        return Stats{static_cast<double>(role) / n, warm / n};
    };
    const auto whole = stats("female_demo.png");
    const auto close = stats("female_closeup.png");
    const auto graded = stats("female_closeup_warm.png");
    ASSERT_TRUE(whole && close && graded) << "close-up screenshots missing in " << kPersistent;
    EXPECT_LT(whole->roleShare, 0.3);
    EXPECT_GT(close->roleShare, 0.35);
    EXPECT_GT(close->roleShare, 2 * whole->roleShare);
    EXPECT_GT(graded->redMinusBlue, close->redMinusBlue + 20);
}

}  // namespace
