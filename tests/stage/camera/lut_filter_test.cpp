// The colour lookup-table filter on a patterned, non-square frame: the
// identity strip, an inverting strip, blend amounts on and off the 0..1
// range, a missing strip and a strip of the wrong shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gfx/graphics.h"
#include "engine/gfx/lut_filter.h"
#include "tests/engine/gfx/gfx_fixture.h"
#include "tools/sample-content/camera_content.h"

// The leak checker's stop at exit crashes in this program (it misreads the
// main thread's dynamic TLS after llvmpipe compiled the filter's shader
// variants); ASan's own checks stay on.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace stage_test {
namespace {

using namespace engine;

// Different width and height, so that swapped axes or a wrong row length would show up in the
// comparison.
constexpr int kW = 24, kH = 10;

// Red across, green up, blue in a checker of steps: every channel varies.
Color32 Pattern(int x, int y) {
    // Red and green reach 255 at the last column and row. Blue takes the six steps 0, 51 up to
    // 255, so neighbouring pixels fall into different slices of the strip.
    return {static_cast<std::uint8_t>(x * 255 / (kW - 1)), static_cast<std::uint8_t>(y * 255 / (kH - 1)),
            static_cast<std::uint8_t>(((x / 3 + y) % 6) * 51), 255};
}

// Builds a strip of n tiles, each n x n, side by side: red runs across a tile, green upwards, and
// the tile number is blue. With n = 16, the pixel x = 37, y = 5 lies in tile 2 and gets red 5/15,
// green 5/15 and blue 2/15. n must be at least 2, since the steps divide by n - 1.
std::shared_ptr<Texture2D> Strip(int n, const std::function<void(float, float, float, std::uint8_t*)>& grade) {
    auto strip = std::make_shared<Texture2D>(n * n, n, TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(n) * n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x) {
            std::uint8_t c[3];
            grade(static_cast<float>(x % n) / (n - 1), static_cast<float>(y) / (n - 1), static_cast<float>(x / n) / (n - 1), c);
            px[static_cast<std::size_t>(y) * n * n + x] = {c[0], c[1], c[2], 255};
        }
    strip->SetPixels32(px);
    // SetPixels32 changes only the copy in main memory; Apply sends it to the texture that the
    // filter samples.
    strip->Apply(false);
    return strip;
}

// Holds a source picture with known pixels, a destination and a filter that the tests call
// directly, without a camera.
class LutFilterTest : public GfxFixture {
protected:
    void SetUp() override {
        GfxFixture::SetUp();
        auto pattern = std::make_shared<Texture2D>(kW, kH, TextureFormat::RGBA32, false);
        std::vector<Color32> px(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px[y * kW + x] = Pattern(x, y);
        pattern->SetPixels32(px);
        // Point sampling at equal sizes copies each pixel as it is; smoothing could blur the
        // pattern before the filter sees it.
        pattern->setFilterMode(FilterMode::Point);
        pattern->Apply(false);
        source = std::make_shared<RenderTexture>(kW, kH, 0);
        destination = std::make_shared<RenderTexture>(kW, kH, 0);
        Graphics::Blit(pattern.get(), source.get());
        filter = GameObject::Create("filtered")->AddComponent<LutFilter>();
    }

    // Runs the filter and compares every pixel with `expected` of the pattern.
    void Expect(const std::function<Color32(Color32)>& expected, int tolerance) {
        filter->OnRenderImage(source.get(), destination.get());
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Color32 got = Pixel(destination.get(), x, y);
                const Color32 want = expected(Pattern(x, y));
                // Keeps the largest difference over all pixels and channels, alpha included, so a
                // bad picture gives one failure with its size and not one for each pixel.
                worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                                  std::abs(got.a - want.a)});
            }
        EXPECT_LE(worst, tolerance);
    }

    std::shared_ptr<RenderTexture> source, destination;
    LutFilter* filter = nullptr;
};

// Rounds first and then limits to 0..255, as storing in an 8-bit target does. Overshooting blends
// depend on this limit.
std::uint8_t Clip(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Color32 Unchanged(Color32 c) { return c; }
Color32 Inverted(Color32 c) { return {Clip(255.f - c.r), Clip(255.f - c.g), Clip(255.f - c.b), c.a}; }
// Computes the expected blend on the CPU. For red 200 the inverse is 55: blend 0.5 gives 127.5,
// rounded to 128, and blend 1.5 gives -17.5, limited to 0.
Color32 Mixed(Color32 c, float blend) {
    const Color32 i = Inverted(c);
    return {Clip(c.r + (i.r - c.r) * blend), Clip(c.g + (i.g - c.g) * blend), Clip(c.b + (i.b - c.b) * blend), c.a};
}

// Has the shape that Strip expects of a grade: inputs from 0 to 1, outputs as bytes.
void Invert(float r, float g, float b, std::uint8_t* out) {
    out[0] = Clip((1 - r) * 255);
    out[1] = Clip((1 - g) * 255);
    out[2] = Clip((1 - b) * 255);
}

// An identity strip must give back the picture at both sizes. One step of tolerance allows for
// rounding when values between two strip entries are interpolated.
TEST_F(LutFilterTest, IdentityStripsLeaveThePictureAsItWas) {
    for (int n : {16, 32}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(filter->setLookupTexture(Strip(n, [](float r, float g, float b, std::uint8_t* o) {
            sample_content::GradeColour("identity", r, g, b, o);
        })));
        Expect(Unchanged, 1);
    }
}

// Every case sets both the strip and the blend, so none depends on the one before it. The filter
// counts as active only with a strip and a blend above 0; otherwise the picture passes through.
TEST_F(LutFilterTest, BlendMixesTheGradeInUnclampedAndNoneOrZeroOrLessIsOff) {
    struct Case {
        const char* what;
        bool strip;
        float blend;
        std::function<Color32(Color32)> expected;
    };
    const Case cases[] = {
        {"inversion", true, 1.f, Inverted},
        {"half", true, 0.5f, [](Color32 c) { return Mixed(c, 0.5f); }},
        {"overshoot", true, 1.5f, [](Color32 c) { return Mixed(c, 1.5f); }},
        {"blend 0", true, 0.f, Unchanged},
        {"blend -1", true, -1.f, Unchanged},
        {"no strip", false, 1.f, Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filter->setLookupTexture(c.strip ? Strip(16, Invert) : nullptr);
        filter->setBlend(c.blend);
        EXPECT_EQ(filter->active(), c.strip && c.blend > 0);
        Expect(c.expected, 2);
    }
}

// Starts with a working strip to show that a refused one also removes it and does not leave the
// old grade in use.
TEST_F(LutFilterTest, StripsOfAnotherShapeAreRefusedAndLeaveTheFilterOff) {
    ASSERT_TRUE(filter->setLookupTexture(Strip(16, Invert)));
    // One shape has the wrong width, one a height of 15 instead of 16, and one is square. 1x1 does
    // satisfy N*N x N for N = 1 but is refused as well.
    const std::pair<int, int> shapes[] = {{64, 16}, {256, 15}, {16, 16}, {1, 1}};
    for (const auto& [w, h] : shapes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_FALSE(filter->setLookupTexture(std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false)));
        EXPECT_EQ(filter->lookupTexture(), nullptr);
        // With the filter off the picture is a plain copy, so no difference at all is allowed.
        Expect(Unchanged, 0);
    }
    EXPECT_TRUE(LogContains(LogType::Error, "not a strip of N*N x N"));
}

TEST_F(LutFilterTest, SampleGreyStripGreysThePicture) {
    auto strips = sample_content::BuildLookupStrips();
    auto grey = std::find_if(strips.begin(), strips.end(), [](const auto& s) { return s.image.name == "lut_grey_32"; });
    // The iterator is used below, so a missing sample strip has to end the test here.
    ASSERT_NE(grey, strips.end());
    auto texture = std::make_shared<Texture2D>(grey->image.width, grey->image.height, TextureFormat::RGBA32, false);
    // The image holds four bytes per pixel, so the pixel count is a quarter of its size and the
    // bytes can be copied straight into Color32 entries.
    std::vector<Color32> px(grey->image.rgba.size() / 4);
    std::memcpy(px.data(), grey->image.rgba.data(), grey->image.rgba.size());
    texture->SetPixels32(px);
    texture->Apply(false);
    ASSERT_TRUE(filter->setLookupTexture(texture));
    // Luma is linear, so the strip's interpolation is close to the exact grey.
    Expect([](Color32 c) {
        // The three weights add up to 1, so white stays 255 and black stays 0.
        const std::uint8_t y = Clip(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        return Color32{y, y, y, c.a};
    }, 2);
}

}  // namespace
}  // namespace stage_test
