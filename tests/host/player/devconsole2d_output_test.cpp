// What the 2D console scene's development run (devtools/demo/console2d.stage,
// played by StagePlayerCli.DevConsole2DRunPlaysEveryStep) shows and logs: 2D
// role "1" appears where the panel alone showed the backdrop, the two
// animation clicks each play one of the five animations on role "1", and the
// idle list moves the role.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"

namespace {

const std::filesystem::path kShots = STAGE_DEVCONSOLE2D_SHOTS;

engine::DecodedImage Read(const char* name) {
    auto bytes = engine::File::ReadAllBytes((kShots / name).string());
    EXPECT_TRUE(bytes) << "no " << name << " in " << kShots;
    if (!bytes) return {};
    auto image = engine::ImageCodec::Decode(*bytes);
    EXPECT_TRUE(image) << name;
    return image ? std::move(*image) : engine::DecodedImage{};
}

const std::uint8_t* At(const engine::DecodedImage& s, int x, int y) {
    return &s.rgba[(static_cast<std::size_t>(y) * s.width + x) * 4];
}

// The sample role's skin tone, on the role's head (file rows, top first).
int SkinOnTheHead(const engine::DecodedImage& s) {
    int n = 0;
    for (int y = 360; y < 610; ++y)
        for (int x = 420; x < 660; ++x) {
            const std::uint8_t* p = At(s, x, y);
            n += p[0] > 220 && p[1] > 190 && p[1] < 235 && p[2] > 160 && p[2] < 215;
        }
    return n;
}

// Pixels of the role's area that differ between two shots.
int ChangedOnTheRole(const engine::DecodedImage& a, const engine::DecodedImage& b) {
    int n = 0;
    for (int y = 340; y < 1120; ++y)
        for (int x = 330; x < 750; ++x) {
            const std::uint8_t *p = At(a, x, y), *q = At(b, x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
    return n;
}

TEST(DevConsole2DRun, TheRoleAppearsAndTheIdleListMovesIt) {
    const char* const names[] = {"console2d_0_panel.png", "console2d_1_role.png", "console2d_2_animation.png",
                                 "console2d_3_animation.png", "console2d_4_idle_list.png"};
    std::vector<engine::DecodedImage> shots;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        shots.push_back(Read(name));
        ASSERT_EQ(shots.back().width, 1080);
        ASSERT_EQ(shots.back().height, 1920);
    }
    EXPECT_LT(SkinOnTheHead(shots[0]), 200) << "no role before the creation";
    EXPECT_GT(SkinOnTheHead(shots[1]), 10000) << "the 2D role's head";
    EXPECT_GT(ChangedOnTheRole(shots[1], shots[4]), 2000) << "the idle list poses the role";
}

TEST(DevConsole2DRun, EachAnimationClickPlaysOneOfTheFiveOnRoleOne) {
    std::ifstream log(STAGE_DEVCONSOLE2D_LOG);
    ASSERT_TRUE(log) << STAGE_DEVCONSOLE2D_LOG;
    const std::vector<std::string> arr{"a_01_idle1", "a_02_idle2", "a_03_stop", "a_04_skill", "a_05_lose"};
    int plays = 0;
    bool listPlayed = false;
    for (std::string line; std::getline(log, line);) {
        // "PlayAnimFunc" + id + name, once a click (the loaded/not-loaded lines carry more text).
        for (const auto& name : arr)
            if (line == "PlayAnimFunc1" + name) ++plays;
        if (line.starts_with("OnPlaySpineAnimArrayFunc:1 ")) listPlayed = true;
    }
    EXPECT_EQ(plays, 2);
    EXPECT_TRUE(listPlayed) << "the three animations loaded and the idle list played";
}

}  // namespace
