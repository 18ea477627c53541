// What the console scene's development run (devtools/demo/console.stage,
// played by StagePlayerCli.DevConsoleRunPlaysEveryStep) shows: the role
// made from the panel and dressed from a list, the controls' labels inked,
// and the text typed into a field shown in it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"

namespace {

const std::filesystem::path kShots = STAGE_DEVCONSOLE_SHOTS;

struct Shot {
    engine::DecodedImage image;
    const std::uint8_t* At(int x, int y) const {
        return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    }
};

Shot Read(const char* name) {
    Shot shot;
    auto bytes = engine::File::ReadAllBytes((kShots / name).string());
    EXPECT_TRUE(bytes) << "no " << name << " in " << kShots;
    if (!bytes) return shot;
    auto image = engine::ImageCodec::Decode(*bytes);
    EXPECT_TRUE(image) << name;
    if (image) shot.image = std::move(*image);
    return shot;
}

bool Differs(const std::uint8_t* a, const std::uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
}

// Pixels of the rectangle (file rows, top first) for which `test` holds.
template <class F>
int Count(const Shot& s, int x0, int y0, int x1, int y1, F test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(s.At(x, y)) ? 1 : 0;
    return n;
}

TEST(DevConsoleRun, EveryStepLeftAPictureOfThePhoneScreen) {
    for (const char* name : {"01_console.png", "02_role.png", "03_cloth.png", "04_body_clip.png",
                             "05_camera_clip.png", "06_highlight_5.png", "07_makeup.png", "08_sticker.png",
                             "09_jpg_sequence.png", "10_user_name.png"}) {
        SCOPED_TRACE(name);
        const Shot s = Read(name);
        EXPECT_EQ(s.image.width, 1080);
        EXPECT_EQ(s.image.height, 1920);
    }
}

// Between the side columns, where the role stands: nothing before the
// creation, a figure after it, and the new upper cloth changes the torso.
TEST(DevConsoleRun, TheRoleFromThePanelStandsAndIsDressedFromTheList) {
    const Shot empty = Read("01_console.png"), role = Read("02_role.png"), cloth = Read("03_cloth.png");
    ASSERT_FALSE(empty.image.rgba.empty());
    ASSERT_FALSE(role.image.rgba.empty());
    ASSERT_FALSE(cloth.image.rgba.empty());
    int figure = 0, recloth = 0;
    for (int y = 400; y < 1200; y += 2)
        for (int x = 260; x < 540; x += 2) {
            figure += Differs(empty.At(x, y), role.At(x, y)) ? 1 : 0;
            if (y >= 500 && y < 900) recloth += Differs(role.At(x, y), cloth.At(x, y)) ? 1 : 0;
        }
    EXPECT_GT(figure, 8000) << "the role covers a good part of the middle";
    EXPECT_GT(recloth, 500) << "the upper cloth changed the torso";
}

// A button's caption is light ink on its dark face; an input field's typed
// text is dark ink on its light face, where before only the grey
// placeholder was.
TEST(DevConsoleRun, LabelsAreInkedAndTypedTextIsShown) {
    const Shot empty = Read("01_console.png"), made = Read("07_makeup.png");
    ASSERT_FALSE(empty.image.rgba.empty());
    ASSERT_FALSE(made.image.rgba.empty());
    // "CreatFemaleButton" at (20, 20), 240 x 56.
    const int face = Count(empty, 24, 24, 256, 72, [](const std::uint8_t* p) { return p[0] < 90 && p[2] < 120; });
    const int ink = Count(empty, 24, 24, 256, 72, [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200; });
    EXPECT_GT(face, 5000);
    EXPECT_GT(ink, 150) << "the caption \"创建角色\"";
    // "MakeUpConfigInputField" at (20, 1280), 400 x 56.
    auto dark = [](const std::uint8_t* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; };
    EXPECT_LT(Count(empty, 22, 1282, 418, 1334, dark), 20) << "only the grey placeholder before typing";
    EXPECT_GT(Count(made, 22, 1282, 418, 1334, dark), 150) << "\"Female_makeup1\" typed in";
}

}  // namespace
