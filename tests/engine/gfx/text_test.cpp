/*
 * Follows text from font to screen: glyph rasterising and measuring, UTF-8 and colour tag parsing,
 * and GUI controls drawn over a frame. The drawing tests install the GUI with a renderer, add a
 * component whose OnGUI makes the calls, ask for a screenshot, run one frame, then decode the PNG
 * and look at its pixels. GUI state is static, so they reset it before and after. The remaining
 * tests cover render target descriptors and opening a window with no display.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/gfx/font.h"
#include "engine/gfx/gui_renderer.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/screen_capture.h"
#include "engine/gfx/screen_window.h"
#include "engine/io/storage.h"
#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class TextTest : public GfxFixture {};

// Draws a yellow Chinese label at the top and an empty box below it.
class Overlay final : public MonoBehaviour {
    ENGINE_COMPONENT(Overlay)
public:
    Overlay() = default;
    Overlay(const Overlay& o) = default;
    void OnGUI() override {
        GUIStyle style = GUI::skin().label;
        style.fontSize = 20;
        style.textColor = Color(1, 1, 0);
        GUI::Label({0, 0, 64, 30}, "测试", style);
        GUI::Box({0, 40, 64, 24}, "");
    }
};

TEST_F(TextTest, TheSystemCJKFontRastersChineseGlyphsIntoTheAtlas) {
    auto font = Font::Default();
    ASSERT_TRUE(font) << "fonts-noto-cjk must be installed";
    EXPECT_NE(Font::FindSystemCJKFont().find("CJK"), std::string::npos);
    font->RequestCharactersInTexture("贴图丢失！", 24);
    CharacterInfo info;
    ASSERT_TRUE(font->GetCharacterInfo(U'贴', info, 24));
    EXPECT_GT(info.maxX - info.minX, 10);
    EXPECT_GT(info.maxY - info.minY, 10);
    EXPECT_GT(info.advance, 20);
    // The glyph's rectangle in the atlas holds ink.
    auto atlas = font->texture();
    // uv is a fraction of the atlas, so scaling by its width and height gives the glyph's first
    // pixel. The loop then stays inside the glyph's own box, and ink of neighbours is not counted.
    int x0 = static_cast<int>(info.uv.x * atlas->width()), y0 = static_cast<int>(info.uv.y * atlas->height());
    int ink = 0;
    for (int y = y0; y < y0 + (info.maxY - info.minY); ++y)
        for (int x = x0; x < x0 + (info.maxX - info.minX); ++x) ink += atlas->GetPixel(x, y).r > 0.5f;
    EXPECT_GT(ink, 30);
    CharacterInfo again;
    font->GetCharacterInfo(U'贴', again, 24);
    EXPECT_EQ(again.uv, info.uv) << "a glyph is rasterised once per size";
    // At size 20 the second line is 4 * 20 = 80 wide; adding up both lines would give 120 and
    // fail.
    Vector2 size = font->MeasureText("测试\n测试测试", 20);
    EXPECT_NEAR(size.x, 80, 4) << "the longer line, four em-wide characters";
    EXPECT_EQ(size.y, 2.f * font->lineHeight(20));
}

TEST_F(TextTest, Utf8AndRichTextParsing) {
    // The last four bytes are one code point: their payload bits 0, 1F, 18 and 0 join to 1F600.
    // Eight bytes of input thus give three UTF-32 elements.
    EXPECT_EQ(Font::DecodeUtf8("a测\xF0\x9F\x98\x80"), std::u32string(U"a测\U0001F600"));
    EXPECT_EQ(Font::DecodeUtf8("x\xFFy"), std::u32string(U"x\uFFFDy"));
    // Expected runs in order, each a text with its colour. Known tags vanish, while an unknown
    // colour name or a closing tag without an opener stays as literal text, so no characters are
    // lost. In #00FF0080 the last pair is alpha: hex 80 is 128.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, Color>> runs;
    } cases[] = {
        {"plain", {{"plain", Color::white()}}},
        {"a<color=#FF0000>红</color>b", {{"a", Color::white()}, {"红", Color(1, 0, 0)}, {"b", Color::white()}}},
        {"<color=#00FF0080>x</color>", {{"x", Color(0, 1, 0, 128 / 255.f)}}},
        {"<color=yellow>y</color>", {{"y", Color(1, 0.92f, 0.016f)}}},
        {"<b>bold</b>", {{"bold", Color::white()}}},
        {"<color=nope>z", {{"<color=nope>z", Color::white()}}},
        {"a</color>", {{"a</color>", Color::white()}}},
    };
    for (auto& c : cases) {
        auto runs = ParseRichText(c.text, Color::white());
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].first) << c.text;
            EXPECT_EQ(runs[i].color, c.runs[i].second) << c.text;
        }
    }
}

TEST_F(TextTest, GuiLabelsDrawOverTheFrameAndTheCaptureHasThem) {
    auto* cam = CameraInto(nullptr, Color(0, 0, 0, 1));
    (void)cam;
    GUI::Reset();
    GUI::Install();
    auto renderer = std::make_shared<GLGUIRenderer>(nullptr, 20);
    GUI::SetRenderer(renderer);
    GameObject::Create("Overlay")->AddComponent<Overlay>();
    std::string path = (tempDir_ / "persistent" / "shot.png").string();
    // This only asks for the capture. The file exists once the frame below has ended, so the
    // request must come before Frame and the read after it.
    ScreenCapture::CaptureScreenshot(path);
    Player::Frame();
    auto bytes = File::ReadAllBytes(path);
    ASSERT_TRUE(bytes) << "the capture was written at the end of the frame";
    auto image = ImageCodec::Decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, kScreen);
    // Top rows (file order) carry yellow text ink; the box below is grey.
    int yellow = 0;
    // GUI coordinates and file rows both count down from the top, so the label's 64 by 30
    // rectangle is scanned without a flip. The index takes a row as 64 pixels, which kScreen must
    // match.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = &image->rgba[(y * 64 + x) * 4];
            yellow += p[0] > 150 && p[1] > 150 && p[2] < 60;
        }
    EXPECT_GT(yellow, 15);
    // Pixel (32, 52) is the middle of the box. The expected 0.1 * 0.7 * 255 is 17.85, which is
    // what a 0.1 grey at 0.7 opacity gives over black.
    const std::uint8_t* box = &image->rgba[(52 * 64 + 32) * 4];
    EXPECT_NEAR(box[0], 0.1 * 0.7 * 255, 3);
    Vector2 measured = GUI::CalcSize("测试", GUI::skin().label);
    EXPECT_GT(measured.x, 40) << "sizes come from the font";
    GUI::Reset();
}

// A text field draws light with its text inked; a slider's thumb sits at its
// value; a field scrolled out of its view leaves the screen untouched.
class FieldOverlay final : public MonoBehaviour {
    ENGINE_COMPONENT(FieldOverlay)
public:
    FieldOverlay() = default;
    FieldOverlay(const FieldOverlay& o) = default;
    void OnGUI() override {
        GUI::skin().textField.fontSize = 20;
        GUI::TextField({2, 2, 60, 26}, "WW");
        GUI::HorizontalSlider({2, 34, 60, 16}, 1, 0, 1);
        GUI::Window(9, {0, 52, 64, 12}, [](int) {
            GUILayout::BeginScrollView({0, 0});
            // The window is 12 high and the field starts at y 200 with the scroll position at
            // zero, so it lies wholly outside the view and has to be clipped away.
            GUI::TextField({0, 200, 60, 20}, "out of view");
            GUILayout::EndScrollView();
        }, "");
    }
};

TEST_F(TextTest, GuiFieldsAndSlidersDrawAndScrolledOutCallsDrawNothing) {
    CameraInto(nullptr, Color(0, 0, 0, 1));
    GUI::Reset();
    GUI::Install();
    GUI::SetRenderer(std::make_shared<GLGUIRenderer>(nullptr, 20));
    GameObject::Create("Overlay")->AddComponent<FieldOverlay>();
    std::string path = (tempDir_ / "persistent" / "fields.png").string();
    ScreenCapture::CaptureScreenshot(path);
    Player::Frame();
    auto bytes = File::ReadAllBytes(path);
    ASSERT_TRUE(bytes);
    auto image = ImageCodec::Decode(*bytes);
    ASSERT_TRUE(image);
    auto at = [&](int x, int y) { return &image->rgba[(y * image->width + x) * 4]; };
    int light = 0, ink = 0;
    // The loops cover the field's rectangle, 60 * 26 = 1560 pixels. Values from 120 to 200 count
    // as neither, which leaves out blended glyph edges.
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 62; ++x) {
            light += at(x, y)[0] > 200;
            ink += at(x, y)[0] < 120;
        }
    EXPECT_GT(light, 600) << "the field's light background";
    EXPECT_GT(ink, 20) << "its text in dark ink";
    // The thumb (light) at the right end of the track, the track dark at the left.
    EXPECT_GT(at(56, 42)[0], 180);
    EXPECT_LT(at(8, 42)[0], 120);
    // The window's box is dark; nothing light of the out-of-view field.
    int stray = 0;
    for (int y = 52; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stray += at(x, y)[0] > 200;
    EXPECT_EQ(stray, 0);
    GUI::Reset();
}

TEST_F(TextTest, RenderTargetDescriptorsDrawAndReadBack) {
    QuadObject("Quad", {0, 0, 2}, ColorMaterial(Color(0.5f, 0.25f, 1)));
    // The quad's 0.5, 0.25 and 1 scale to 128, 64 and 255; the sRGB target stores the encoded 188
    // and 137 instead. With R8 the missing green and blue read as 0 and alpha as 255.
    struct Case {
        const char* what;
        RenderTextureDescriptor desc;
        Color32 expected;
    } cases[] = {
        {"ARGB32 with depth", {32, 32, RenderTextureFormat::ARGB32, 24, false, 1}, {128, 64, 255, 255}},
        {"16-bit depth", {32, 32, RenderTextureFormat::RGBA32, 16, false, 1}, {128, 64, 255, 255}},
        {"multisampled", {32, 32, RenderTextureFormat::ARGB32, 24, false, 4}, {128, 64, 255, 255}},
        {"sRGB stores encoded values", {32, 32, RenderTextureFormat::ARGB32, 24, true, 1}, {188, 137, 255, 255}},
        {"one channel", {32, 32, RenderTextureFormat::R8, 0, false, 1}, {128, 0, 0, 255}},
    };
    auto* cam = CameraInto(nullptr, Color(0, 0, 0, 1));
    for (auto& c : cases) {
        auto rt = std::make_shared<RenderTexture>(c.desc);
        ASSERT_TRUE(rt->Create()) << c.what;
        cam->setTargetTexture(rt);
        cam->Render();
        EXPECT_TRUE(Near(Pixel(rt.get(), 16, 16), c.expected, 3))
            << c.what << ": " << int(Pixel(rt.get(), 16, 16).r) << "," << int(Pixel(rt.get(), 16, 16).g);
    }
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

TEST_F(TextTest, AWindowWithoutADisplayFailsCleanlyAndTheRunGoesOn) {
    // The test machine is headless: Open must refuse, log, and leave frames working.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // With both display variables unset and the x11 driver forced, SDL has nothing to open, even
    // on a machine with a desktop. The variables belong to the process and stay changed after this
    // test.
    EXPECT_FALSE(ScreenWindow::Open("stage"));
    EXPECT_FALSE(ScreenWindow::isOpen());
    EXPECT_TRUE(LogContains(LogType::Error, "ScreenWindow"));
    Player::RunFrames(2);
}

}  // namespace
}  // namespace stage_test
