/*
 * Checks what the UI really draws by rendering and reading pixels back. A test builds canvases,
 * runs Player::Frame or renders a camera, and then samples the screen or a render texture through
 * Pixel, Ink or ReadPixels. The base class adds a camera that clears the screen, so untouched
 * pixels have a known colour. Widget and text changes need another frame before their effect is
 * read. The last test puts a whole window of controls together and probes it at positions derived
 * from its layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/gfx/camera.h"
#include "engine/gfx/font.h"
#include "engine/gfx/screen_capture.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_render.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

const Color32 kBlack{0, 0, 0, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kGreen{0, 255, 0, 255};
const Color32 kBlue{0, 0, 255, 255};

class UIRenderTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // A camera that clears the screen to black every frame.
        auto* cam = GameObject::Create("clear")->AddComponent<Camera>();
        cam->setClearFlags(CameraClearFlags::SolidColor);
        cam->setBackgroundColor(Color::black());
        // An empty culling mask leaves this camera nothing but the clear, while overlay canvases
        // still draw on top of it.
        cam->setCullingMask(0);
    }

    // Ink (count of bright pixels) of a screen rectangle, row by row.
    static std::vector<bool> Ink(int x0, int y0, int w, int h, RenderTexture* target = nullptr) {
        RenderTexture* previous = RenderTexture::active();
        RenderTexture::setActive(target);
        Texture2D region(w, h, TextureFormat::RGBA32, false);
        region.ReadPixels({float(x0), float(y0), float(w), float(h)}, 0, 0);
        RenderTexture::setActive(previous);
        std::vector<bool> out;
        // Only red is tested, so white text counts as ink but pure green text does not. The result
        // has w * h entries, which lets two regions of equal size be compared index by index.
        for (const Color32& c : region.GetPixels32()) out.push_back(c.r > 128);
        return out;
    }
};

// Probes sit just inside and just outside the edges that matter, so a shape that is too large
// fails as well as one that is missing.
TEST_F(UIRenderTest, ImagesDrawTheirColourFillAndMaskAtTheirPixels) {
    struct Probe {
        int x, y;
        Color32 want;
    };
    struct Case {
        const char* name;
        std::function<void(Canvas*)> build;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"a plain image in its rect only",
         [](Canvas* c) { Paint(Node(c, "red", {0, 0}, {0, 0}, {0, 0}, {40, 30}, {10, 20}), {1, 0, 0, 1}); },
         {{12, 22, kRed}, {48, 48, kRed}, {52, 22, kBlack}, {12, 52, kBlack}, {8, 22, kBlack}}},
        {"later siblings draw on top",
         [](Canvas* c) {
             // The lower box spans x 30 to 90 and the upper one 50 to 70. The probe at x 60 sees
             // both and the one at x 35 only the lower.
             Paint(Box(c, "under", {60, 60}), {1, 0, 0, 1});
             Paint(Box(c, "over", {20, 20}), {0, 0, 1, 1});
         },
         {{60, 100, kBlue}, {35, 100, kRed}}},
        {"horizontal fill from the right keeps the right part",
         [](Canvas* c) {
             Image* img = Paint(Node(c, "bar", {0, 0}, {0, 0}, {0, 0}, {100, 10}, {10, 10}), {0, 1, 0, 1});
             img->setType(ImageType::Filled);
             img->setFillMethod(FillMethod::Horizontal);
             // For a horizontal fill, origin 1 is the right end. The bar spans x 10 to 110, so 0.3
             // of it keeps 80 to 110, and the probes at 75 and 85 straddle that edge.
             img->setFillOrigin(1);
             img->setFillAmount(0.3f);
         },
         {{15, 15, kBlack}, {75, 15, kBlack}, {85, 15, kGreen}, {105, 15, kGreen}}},
        {"vertical fill from the bottom",
         [](Canvas* c) {
             Image* img = Paint(Node(c, "bar", {0, 0}, {0, 0}, {0, 0}, {10, 100}, {10, 10}), {0, 1, 0, 1});
             img->setType(ImageType::Filled);
             img->setFillMethod(FillMethod::Vertical);
             // Half of the bar from y 10 to 110 ends at y 60, between the probes at 55 and 65. The
             // origin is left at its default, the bottom.
             img->setFillAmount(0.5f);
         },
         {{15, 12, kGreen}, {15, 55, kGreen}, {15, 65, kBlack}}},
        {"a quarter radial fill from the top, clockwise, is the upper-right quarter",
         [](Canvas* c) {
             Image* img = Paint(Node(c, "dial", {0, 0}, {0, 0}, {0, 0}, {60, 60}, {30, 70}), {0, 1, 0, 1});
             img->setType(ImageType::Filled);
             img->setFillMethod(FillMethod::Radial360);
             // Here origin 2 means the top. The dial's centre is (60, 100), and each of the four
             // probes lies in a different quarter around it.
             img->setFillOrigin(2);
             img->setFillAmount(0.25f);
         },
         {{75, 115, kGreen}, {45, 115, kBlack}, {45, 85, kBlack}, {75, 85, kBlack}}},
        {"a sliced sprite keeps its border as wide as it is and stretches the middle",
         [](Canvas* c) {
             // 16x16: a four-texel red frame around green; the lower-left
             // corner block is blue.
             auto tex = std::make_shared<Texture2D>(16, 16, TextureFormat::RGBA32, false);
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x) {
                     bool frame = x < 4 || y < 4 || x >= 12 || y >= 12;
                     // The corner is tested before the frame because its texels satisfy both
                     // conditions.
                     tex->SetPixel(x, y, x < 4 && y < 4 ? Color(0, 0, 1, 1) : frame ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1));
                 }
             tex->Apply();
             // Point filtering keeps the texel edges hard, so probes close to a border do not read
             // a blend of two colours.
             tex->setFilterMode(FilterMode::Point);
             Image* img = Paint(Node(c, "frame", {0, 0}, {0, 0}, {0, 0}, {80, 40}, {20, 30}), Color::white());
             // The last argument is the border, four texels on each side. Drawn on the rect from
             // (20, 30) to (100, 70), the corner ends at x 24 and the bottom border at y 34, so
             // (30, 31) is red and (50, 37) is already green.
             img->setSprite(Sprite::Create(tex, {0, 0, 16, 16}, {0.5f, 0.5f}, 100, {4, 4, 4, 4}));
             img->setType(ImageType::Sliced);
         },
         // Stretched whole, the bottom border would be 10 px high and the
         // corner 20 px wide.
         {{21, 31, kBlue}, {30, 31, kRed}, {50, 32, kRed}, {50, 37, kGreen}, {50, 50, kGreen}, {97, 50, kRed},
          {50, 68, kRed}, {19, 50, kBlack}}},
        {"a mask cuts what lies outside it",
         [](Canvas* c) {
             RectTransform* mask = Node(c, "mask", {0, 0}, {0, 0}, {0, 0}, {30, 30}, {20, 20});
             mask->gameObject()->AddComponent<RectMask2D>();
             // The image outgrows the mask by 20 on each side and spans 0 to 70, while the mask
             // spans 20 to 50. The black probes at x 55 and x 15 therefore lie inside the image
             // and are dark only because of the mask.
             Paint(Node(mask, "big", {0, 0}, {1, 1}, {0.5f, 0.5f}, {40, 40}), {1, 0, 0, 1});
         },
         {{25, 25, kRed}, {45, 45, kRed}, {55, 35, kBlack}, {15, 35, kBlack}}},
        {"a canvas group fades everything below it",
         [](Canvas* c) {
             RectTransform* g = Box(c, "group", {40, 40});
             // The alpha is set on the parent, not on the image. White at 0.5 over black gives
             // about 128.
             g->gameObject()->AddComponent<CanvasGroup>()->setAlpha(0.5f);
             Paint(Node(g, "fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}), {1, 1, 1, 1});
         },
         {{60, 100, {128, 128, 128, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas* canvas = MakeCanvas();
        c.build(canvas);
        Player::Frame();
        for (const Probe& p : c.probes) {
            Color32 got = Pixel(p.x, p.y);
            EXPECT_TRUE(Near(got, p.want)) << "at " << p.x << "," << p.y << ": " << int(got.r) << " " << int(got.g) << " "
                                           << int(got.b);
        }
        Destroy(canvas->gameObject());
        // Runs a frame without the canvas before the next case builds its own, so one case's
        // drawing does not end up under another's probes.
        Player::Frame();
    }
}

// Follows one canvas through three stages: into the texture when its camera renders, absent from
// the screen, and then on the screen as the texture of a raw image.
TEST_F(UIRenderTest, ACameraCanvasTravelsWithItsCameraIntoATexture) {
    auto target = std::make_shared<RenderTexture>(80, 40, 24);
    auto* camGo = GameObject::Create("recorder");
    camGo->transform()->setPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->setOrthographic(true);
    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setBackgroundColor(Color::black());
    cam->setTargetTexture(target);
    cam->setEnabled(false);  // rendered on demand only
    Canvas* canvas = MakeCanvas();
    canvas->setRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->setWorldCamera(cam);
    canvas->setPlaneDistance(5);
    Paint(Node(canvas, "right half", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}), {0, 1, 0, 1});
    // No frame and no UpdateCanvas came before this, so the render itself has to lay out the
    // canvas for the 80 x 40 target. The right half then covers x 40 to 80.
    cam->Render();
    EXPECT_TRUE(Near(Pixel(70, 20, target.get()), kGreen));
    EXPECT_TRUE(Near(Pixel(10, 20, target.get()), kBlack));
    // Not on the screen: the screen's frame has only the clearing camera.
    Player::Frame();
    // Were the canvas drawn on the screen, its right half would cover x 60 to 120 and this pixel
    // would be green.
    EXPECT_TRUE(Near(Pixel(100, 100), kBlack));

    // A raw image shows that render texture on an overlay.
    Canvas* overlay = MakeCanvas("overlay");
    // The rect has the texture's own size and sits at the origin, so the probes below use the same
    // coordinates as those on the target.
    auto* raw = Node(overlay, "raw", {0, 0}, {0, 0}, {0, 0}, {80, 40}, {0, 0})->gameObject()->AddComponent<RawImage>();
    raw->setTexture(target);
    Player::Frame();
    EXPECT_TRUE(Near(Pixel(70, 20), kGreen));
    EXPECT_TRUE(Near(Pixel(10, 20), kBlack));
}

TEST_F(UIRenderTest, ChineseTextDrawsDistinctGlyphsWithColourTags) {
    // Stops the test at once, as the ink checks below mean nothing without glyphs.
    ASSERT_TRUE(Font::Default()) << "the CJK font must be installed";
    Canvas* canvas = MakeCanvas();
    // Puts a 40 x 40 cell at `at`. The canvas has no scaler, so cell positions are also the pixel
    // positions read back below.
    auto label = [&](const char* name, const char* text, Vector2 at) {
        auto* t = Node(canvas, name, {0, 0}, {0, 0}, {0, 0}, {40, 40}, at)->gameObject()->AddComponent<Text>();
        t->setText(text);
        t->setFontSize(32);
        t->setAlignment(TextAnchor::MiddleCenter);
        return t;
    };
    label("a", "山", {0, 0});
    label("b", "水", {40, 0});
    label("c", "\xEE\x80\x80", {0, 40});  // private use: no glyph
    label("d", "\xEE\x80\x81", {40, 40});
    Text* tinted = label("e", "<color=#00FF00>口</color>", {0, 120});
    Player::Frame();
    auto a = Ink(0, 0, 40, 40), b = Ink(40, 0, 40, 40);
    // Both counts add up bools over the 1600 pixels of a cell. `differ` compares the same offset
    // in each cell, which works because both labels have equal size and alignment.
    int inkA = 0, differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        inkA += a[i];
        differ += a[i] != b[i];
    }
    EXPECT_GT(inkA, 40) << "the glyph has ink";
    EXPECT_GT(differ, 40) << "two different characters draw different ink";
    EXPECT_EQ(Ink(0, 40, 40, 40), Ink(40, 40, 40, 40)) << "missing glyphs draw the same box";
    // The colour tag paints the glyph green.
    int green = 0;
    {
        RenderTexture::setActive(nullptr);
        Texture2D region(40, 40, TextureFormat::RGBA32, false);
        region.ReadPixels({0, 120, 40, 40}, 0, 0);
        // White text fails the limit on red and the black background fails the one on green, so
        // only tinted ink is counted.
        for (const Color32& c : region.GetPixels32()) green += c.g > 200 && c.r < 60;
    }
    EXPECT_GT(green, 20);
    // At size 32 a second visible character would not fit into 40 px and would wrap, so one line
    // also shows that the tags take up no width.
    EXPECT_EQ(tinted->lineCount(), 1);

    // Wrapping: a long line in a narrow rect breaks into several.
    Text* wrapped = label("f", "一二三四五六七八", {0, 160});
    wrapped->setFontSize(12);
    // Lets the lines run past the rect's height, so that the count depends on the width alone.
    wrapped->setVerticalOverflow(VerticalWrapMode::Overflow);
    Player::Frame();
    // Three characters take 36 px and a fourth would need 48, so the eight break into 3 + 3 + 2.
    EXPECT_EQ(wrapped->lineCount(), 3) << "40 px fits three 12-px characters a line";
    wrapped->setHorizontalOverflow(HorizontalWrapMode::Overflow);
    Player::Frame();
    EXPECT_EQ(wrapped->lineCount(), 1);
}

// Drawing order limits sharing: graphics can join one draw only while nothing with another texture
// comes between them.
TEST_F(UIRenderTest, GraphicsWithTheSameTextureShareOneDraw) {
    Canvas* canvas = MakeCanvas();
    for (int i = 0; i < 10; ++i) Paint(Box(canvas, "img", {10, 10}, {float(i * 5), 0}), {1, 0, 0, 1});
    Player::Frame();
    EXPECT_EQ(ui_detail::lastDrawCalls(), 1);
    auto* t = Box(canvas, "label", {40, 20})->gameObject()->AddComponent<Text>();
    t->setText("字");
    // This image lies above the text, so it cannot join the first ten without ending up beneath
    // the glyphs.
    Paint(Box(canvas, "after", {10, 10}), {1, 0, 0, 1});
    Player::Frame();
    EXPECT_EQ(ui_detail::lastDrawCalls(), 3) << "images, the text, images again";
}

}  // namespace
}  // namespace stage_test

namespace stage_test {
namespace {

// Every control on one window with Chinese labels, at a phone's aspect,
// written to "ui-sample-window.png" in the test's folder for a person to
// look at, and probed here.
class UISampleWindowTest : public UIRenderTest {
protected:
    // Exactly half of the 1080 x 1920 reference in both directions, so the scale is 0.5 whichever
    // side is matched. kWidth and kHeight still hold the fixture's 120 and 200 and do not describe
    // this screen.
    void Configure(PlayerSettings& s) override {
        s.screenWidth = 540;
        s.screenHeight = 960;
    }
};

TEST_F(UISampleWindowTest, EveryControlDrawsOnAPhoneScreen) {
    // SetUp has already made a camera that clears to black. The background probe expects the
    // colour of this one.
    auto* cam = GameObject::Create("clear")->AddComponent<Camera>();
    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setBackgroundColor({0.2f, 0.3f, 0.4f, 1});
    cam->setCullingMask(0);
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    RectTransform* window = Box(canvas, "window", {900, 1400});
    Paint(window, {0.95f, 0.95f, 0.95f, 1});
    // Stretches a text over its parent with a margin of 10 units left and right, and takes it out
    // of raycasts so that it does not stand in front of the control it labels.
    auto label = [&](Component* parent, const char* text, int size, Color c, TextAnchor a = TextAnchor::MiddleCenter) {
        auto* t = Node(parent, "label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, 0})->gameObject()->AddComponent<Text>();
        t->setText(text);
        t->setFontSize(size);
        t->setColor(c);
        t->setAlignment(a);
        t->raycastTarget = false;
        return t;
    };
    RectTransform* title = Node(window, "title", {0, 1}, {1, 1}, {0.5f, 1}, {0, 140});
    Paint(title, {0.85f, 0.3f, 0.3f, 1});
    label(title, "示例窗口", 64, Color::white());
    RectTransform* button = Box(window, "button", {400, 120}, {0, 420});
    Paint(button, {0.3f, 0.6f, 0.9f, 1});
    button->gameObject()->AddComponent<Button>();
    label(button, "确定", 48, Color::white());
    RectTransform* toggle = Box(window, "toggle", {80, 80}, {-300, 260});
    Paint(toggle, {0.8f, 0.8f, 0.8f, 1});
    auto* tg = toggle->gameObject()->AddComponent<Toggle>();
    // The check mark is 50 units, or 25 pixels, around (120, 610). The test never switches the
    // toggle on, so the probe there relies on a toggle that starts out on.
    tg->setGraphic(Paint(Box(toggle, "check", {50, 50}), {0.2f, 0.7f, 0.3f, 1}));
    RectTransform* toggleText = Box(window, "toggleText", {500, 80}, {40, 260});
    label(toggleText, "<color=#2060C0>开启</color>背景音乐", 40, Color::black(), TextAnchor::MiddleLeft);
    RectTransform* slider = Box(window, "slider", {700, 30}, {0, 120});
    Paint(slider, {0.7f, 0.7f, 0.7f, 1});
    auto* s = slider->gameObject()->AddComponent<Slider>();
    // The fill starts with equal horizontal anchors and no width, so whatever shows of it comes
    // from the slider's value.
    RectTransform* fill = Node(slider, "fill", {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0});
    Paint(fill, {0.95f, 0.6f, 0.1f, 1});
    s->setFillRect(fill);
    s->setValue(0.6f);
    RectTransform* field = Box(window, "field", {700, 100}, {0, -20});
    Paint(field, Color::white());
    auto* input = field->gameObject()->AddComponent<InputField>();
    // The field is handed its text component before it is given a text, and the dropdown below
    // gets its caption before its options.
    input->setTextComponent(label(field, "", 40, Color::black(), TextAnchor::MiddleLeft));
    input->setText("请输入名字：小明");
    RectTransform* dropdown = Box(window, "dropdown", {700, 90}, {0, -150});
    Paint(dropdown, {0.9f, 0.9f, 1, 1});
    auto* dd = dropdown->gameObject()->AddComponent<Dropdown>();
    dd->setCaptionText(label(dropdown, "", 40, Color::black(), TextAnchor::MiddleLeft));
    dd->AddOptions({"长发", "短发", "马尾"});
    RectTransform* view = Box(window, "list", {700, 360}, {0, -420});
    Paint(view, {0.85f, 0.85f, 0.85f, 1});
    view->gameObject()->AddComponent<RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    // The content is 1000 units high in a view of 360, which leaves 640 to scroll.
    RectTransform* content = Node(view, "content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 1000});
    auto* grid = content->gameObject()->AddComponent<GridLayoutGroup>();
    // Four columns take 10 + 4 * 160 + 3 * 12 + 10 = 696 of the 700 units. Twelve cells make three
    // rows, and the third starts at 354, so just 6 units of it show in the view.
    grid->cellSize = {160, 160};
    grid->spacing = {12, 12};
    grid->padding = {10, 10, 10, 10};
    scroll->setContent(content);
    const char* names[] = {"上衣", "裤子", "鞋子", "帽子", "眼镜", "耳环", "项链", "手套", "袜子", "裙子", "外套", "围巾"};
    for (int i = 0; i < 12; ++i) {
        // The grid decides the cell's place; the anchors given here are only a start.
        RectTransform* cell = Node(content, "cell", {0, 1}, {0, 1}, {0.5f, 0.5f}, {160, 160});
        Paint(cell, Color(0.6f + 0.03f * i, 0.8f, 0.7f, 1));
        label(cell, names[i], 36, Color::black());
    }
    Player::Frame();
    ScreenCapture::CaptureScreenshot("ui-sample-window.png");
    // The screenshot is requested between two frames, and the file is looked for only after the
    // second.
    Player::Frame();
    int white = 0;
    {
        Texture2D region(140, 30, TextureFormat::RGBA32, false);
        RenderTexture::setActive(nullptr);
        // This region lies inside the title bar, which spans y 760 to 830, and around the centre
        // of its text at (270, 795). The bar's green and blue are near 77, so only the white
        // characters pass the limit of 200.
        region.ReadPixels({200, 780, 140, 30}, 0, 0);
        for (const Color32& c : region.GetPixels32()) white += c.r > 200 && c.g > 200 && c.b > 200;
    }
    EXPECT_TRUE(std::filesystem::exists("ui-sample-window.png"));
    // Scale 0.5: the window spans 450 x 700 pixels around (270, 480).
    EXPECT_TRUE(Near(Pixel(5, 5), {51, 77, 102, 255})) << "the background outside the window";
    // The window spans x 45 to 495, so x 60 is inside the bar but well to the left of the centred
    // characters.
    EXPECT_TRUE(Near(Pixel(60, 822), {217, 77, 77, 255})) << "the title bar";
    EXPECT_TRUE(Near(Pixel(60, 700), {242, 242, 242, 255})) << "the window";
    // The slider is 350 pixels wide from x 95. At 0.6 the fill ends at 95 + 210 = 305, between
    // this probe and the next.
    EXPECT_TRUE(Near(Pixel(140, 540), {242, 153, 26, 255})) << "the slider's filled part (60%)";
    EXPECT_TRUE(Near(Pixel(400, 540), {179, 179, 179, 255})) << "the slider's empty part";
    EXPECT_TRUE(Near(Pixel(120, 610), {51, 179, 77, 255})) << "the toggle's check mark";
    EXPECT_GT(white, 150) << "the title's characters";
}

}  // namespace
}  // namespace stage_test
