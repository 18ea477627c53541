/*
 * Checks how textures store, encode and read back pixels, and how render targets are pooled. The
 * image tests turn a texture into PNG or JPG bytes and load them again. The read tests blit a
 * pattern into a render target, make it active and compare what ReadPixels copies out. Texture
 * rows count from the bottom and file rows from the top, so row order matters throughout. The last
 * tests cover temporary targets and destroyed textures.
 */
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/gfx/image_codec.h"
#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class TextureTest : public GfxFixture {};

// A 4x3 image whose every pixel differs, so flips and swaps show.
std::shared_ptr<Texture2D> Pattern(TextureFormat format = TextureFormat::RGBA32) {
    auto t = std::make_shared<Texture2D>(4, 3, format, false);
    // Red runs from 0 to 1 along x and green along y. Alpha goes from 1/6 at (0,0) to 6/6 at
    // (3,2), so no pixel is fully transparent.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) t->SetPixel(x, y, Color(x / 3.f, y / 2.f, 0.25f, (1 + x + y) / 6.f));
    t->Apply();
    return t;
}

TEST_F(TextureTest, FormatsKeepOnlyTheirChannels) {
    struct Case {
        TextureFormat format;
        Color32 expected;
    } cases[] = {
        {TextureFormat::RGBA32, {10, 20, 30, 40}},
        {TextureFormat::ARGB32, {10, 20, 30, 40}},
        {TextureFormat::RGB24, {10, 20, 30, 255}},
        {TextureFormat::R8, {10, 0, 0, 255}},
        {TextureFormat::Alpha8, {0, 0, 0, 40}},
    };
    for (auto& c : cases) {
        Texture2D t(2, 2, c.format, false);
        std::vector<Color32> px(4, Color32(10, 20, 30, 40));
        ASSERT_TRUE(t.SetPixels32(px));
        // All four pixels are alike, so the last stands for the rest. A colour channel the format
        // lacks reads as 0 and a missing alpha as 255: R8 turns (10,20,30,40) into (10,0,0,255).
        EXPECT_EQ(t.GetPixels32()[3], c.expected) << static_cast<int>(c.format);
    }
}

TEST_F(TextureTest, SetPixels32RefusesAWrongCount) {
    Texture2D t(2, 2);
    std::vector<Color32> px(3);
    EXPECT_FALSE(t.SetPixels32(px));
    EXPECT_TRUE(LogContains(LogType::Error, "SetPixels32"));
}

TEST_F(TextureTest, PngRoundTripKeepsEveryPixelAndAlpha) {
    auto t = Pattern();
    auto png = t->EncodeToPNG();
    ASSERT_FALSE(png.empty());
    // Starts at 1x1 so that LoadImage has to take the size from the file. PNG is lossless, so the
    // pixels are compared exactly.
    Texture2D back(1, 1);
    ASSERT_TRUE(back.LoadImage(png));
    EXPECT_EQ(back.width(), 4);
    EXPECT_EQ(back.height(), 3);
    EXPECT_EQ(back.format(), TextureFormat::RGBA32);
    EXPECT_EQ(back.GetPixels32(), t->GetPixels32());
}

TEST_F(TextureTest, FilesAreTopDownAndTexturesBottomUp) {
    auto t = Pattern();
    auto decoded = ImageCodec::Decode(t->EncodeToPNG());
    ASSERT_TRUE(decoded);
    // The file's first row is the texture's top row (y = 2).
    Color32 top = t->GetPixels32()[2 * 4 + 0];
    EXPECT_EQ(decoded->rgba[0], top.r);
    EXPECT_EQ(decoded->rgba[1], top.g);
}

TEST_F(TextureTest, JpgRoundTripIsCloseAndOpaque) {
    Texture2D t(16, 16, TextureFormat::RGB24, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) t.SetPixel(x, y, y < 8 ? Color(0.8f, 0.2f, 0.1f) : Color(0.1f, 0.3f, 0.9f));
    // JPG is lossy, hence the tolerance of 12 and probes away from the colour edge at y 8: (2,2)
    // lies in one half, (12,13) in the other.
    for (int quality : {100, 75}) {
        auto jpg = t.EncodeToJPG(quality);
        ASSERT_FALSE(jpg.empty());
        Texture2D back(1, 1);
        ASSERT_TRUE(back.LoadImage(jpg));
        EXPECT_EQ(back.format(), TextureFormat::RGB24);
        EXPECT_TRUE(Near(Color32::FromColor(back.GetPixel(2, 2)), Color32::FromColor(t.GetPixel(2, 2)), 12)) << quality;
        EXPECT_TRUE(Near(Color32::FromColor(back.GetPixel(12, 13)), Color32::FromColor(t.GetPixel(12, 13)), 12)) << quality;
    }
}

TEST_F(TextureTest, BadImageBytesKeepTheTextureAndLog) {
    Texture2D t(3, 3);
    t.SetPixel(1, 1, Color::white());
    std::vector<std::uint8_t> cases[] = {{}, {1, 2, 3, 4}, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, {0xFF, 0xD8, 0xFF, 0}};
    // One texture takes all the inputs in turn, so damage from a failed load would show in its
    // size or pixel. Each failure logs one error, which makes four.
    for (auto& bytes : cases) {
        EXPECT_FALSE(t.LoadImage(bytes));
        EXPECT_EQ(t.width(), 3);
        EXPECT_EQ(t.GetPixel(1, 1), Color::white());
    }
    EXPECT_EQ(CountLog(LogType::Error), 4);
}

TEST_F(TextureTest, ReadPixelsUsesTheLowerLeftOriginAndClamps) {
    // Blit the pattern 1:1 into a target of its size, then read parts back.
    auto src = Pattern();
    src->setFilterMode(FilterMode::Point);
    auto rt = std::make_shared<RenderTexture>(4, 3, 0);
    Graphics::Blit(src, rt);
    // ReadPixels takes its source from the active target, set here by raw pointer and cleared at
    // the end, before rt goes out of scope.
    RenderTexture::setActive(rt.get());
    // With source (2,1,2,2) placed at (1,1), destination pixel (2,2) holds source pixel (2 - 1 +
    // 2, 2 - 1 + 1) = (3,2). A rectangle partly outside is clipped but keeps its offset; one
    // wholly outside makes the call fail.
    struct Case {
        Rect source;
        int destX, destY;
        int readX, readY;    // a pixel of the destination...
        int expectX, expectY;  // ...holds this source pixel
        bool ok;
    } cases[] = {
        {{0, 0, 4, 3}, 0, 0, 0, 0, 0, 0, true},
        {{0, 0, 4, 3}, 0, 0, 3, 2, 3, 2, true},
        {{2, 1, 2, 2}, 0, 0, 0, 0, 2, 1, true},
        {{2, 1, 2, 2}, 1, 1, 2, 2, 3, 2, true},
        {{-1, -1, 2, 2}, 0, 0, 1, 1, 0, 0, true},  // clamped: only (0,0) comes, at dest (1,1)
        {{10, 10, 2, 2}, 0, 0, 0, 0, 0, 0, false},
    };
    for (auto& c : cases) {
        Texture2D dst(4, 3, TextureFormat::RGBA32, false);
        EXPECT_EQ(dst.ReadPixels(c.source, c.destX, c.destY), c.ok);
        if (!c.ok) continue;
        EXPECT_TRUE(Near(Color32::FromColor(dst.GetPixel(c.readX, c.readY)),
                         Color32::FromColor(src->GetPixel(c.expectX, c.expectY)), 1))
            << c.source.x << "," << c.source.y;
    }
    RenderTexture::setActive(nullptr);
}

TEST_F(TextureTest, ReadPixelsPutsEveryRowInPlaceBottomUp) {
    // A non-square 5x3 target whose pixels all differ; read whole into
    // destinations of other widths, heights, offsets and formats.
    constexpr int kW = 5, kH = 3;
    auto src = std::make_shared<Texture2D>(kW, kH, TextureFormat::RGBA32, false);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) src->SetPixel(x, y, Color(x / 4.f, y / 2.f, (x + y) / 6.f, (1 + x) / 5.f));
    src->Apply();
    src->setFilterMode(FilterMode::Point);
    auto rt = std::make_shared<RenderTexture>(kW, kH, 0);
    Graphics::Blit(src, rt);
    RenderTexture::setActive(rt.get());
    // The rows vary width, height and offset so that a wrong row length or start shows. A 7-wide
    // RGB24 row packs into 21 bytes, not a multiple of four, so it also exposes row padding
    // mistakes.
    struct Case {
        const char* what;
        int width, height;
        TextureFormat format;
        int destX, destY;
    } cases[] = {
        {"same size", kW, kH, TextureFormat::RGBA32, 0, 0},
        {"same width, rows up", kW, 6, TextureFormat::RGBA32, 0, 2},
        {"wider, offset", 8, 6, TextureFormat::RGBA32, 2, 1},
        {"wider, offset, red only", 8, 6, TextureFormat::R8, 3, 2},
        {"opaque format", 7, 4, TextureFormat::RGB24, 1, 0},
    };
    for (const auto& c : cases) {
        Texture2D dst(c.width, c.height, c.format, false);
        const std::vector<Color32> before = dst.GetPixels32();
        ASSERT_TRUE(dst.ReadPixels({0, 0, float(kW), float(kH)}, c.destX, c.destY, false)) << c.what;
        const std::vector<Color32> after = dst.GetPixels32();
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * c.width + x;
                // Maps a destination pixel back to its source. With offset (2,1), destination
                // (4,2) comes from (2,1), which is index 1 * 5 + 2 = 7.
                const int sx = x - c.destX, sy = y - c.destY;
                if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) {
                    EXPECT_EQ(after[i], before[i]) << c.what << " outside the read at " << x << "," << y;
                    continue;
                }
                Color32 want = src->GetPixels32()[static_cast<std::size_t>(sy) * kW + sx];
                if (c.format == TextureFormat::R8) want = {want.r, 0, 0, 255};
                if (c.format == TextureFormat::RGB24) want.a = 255;
                EXPECT_TRUE(Near(after[i], want, 1)) << c.what << " at " << x << "," << y;
            }
    }
    RenderTexture::setActive(nullptr);
}

TEST_F(TextureTest, TemporaryPoolReusesByDescriptorAndAgesOut) {
    // Clears out free textures left by other tests, which could otherwise be handed out or freed
    // during this one and upset the counts.
    RenderTexture::ReleaseUnusedTemporaries();
    int before = RenderTexture::temporaryPoolSize();
    auto a = RenderTexture::GetTemporary(32, 16, 0);
    RenderTexture::ReleaseTemporary(a);
    auto same = RenderTexture::GetTemporary(32, 16, 0);
    EXPECT_EQ(same, a) << "a free match is handed out again";
    auto other = RenderTexture::GetTemporary(32, 16, 24);
    EXPECT_NE(other, a) << "depth belongs to the key";
    auto busy = RenderTexture::GetTemporary(32, 16, 0);
    EXPECT_NE(busy, a) << "a texture in use is not handed out twice";
    auto bilinear = RenderTexture::GetTemporary(RenderTextureDescriptor{8, 8}, FilterMode::Bilinear);
    RenderTexture::ReleaseTemporary(bilinear);
    auto point = RenderTexture::GetTemporary(RenderTextureDescriptor{8, 8}, FilterMode::Point);
    EXPECT_NE(point, bilinear) << "the filter belongs to the key";
    // The five are a, other, busy, bilinear and point, since same is a again. The pool size counts
    // textures in use as well as free ones.
    EXPECT_EQ(RenderTexture::temporaryPoolSize(), before + 5);
    for (auto& t : {same, other, busy, point}) RenderTexture::ReleaseTemporary(t);
    Player::RunFrames(20);
    EXPECT_EQ(RenderTexture::temporaryPoolSize(), before) << "unused temporaries are freed after some frames";
}

TEST_F(TextureTest, DestroyedTextureReadsAsNoneInAMaterial) {
    auto t = Pattern();
    Material m(Shader::Find("Unlit/Texture"));
    m.setMainTexture(t);
    EXPECT_EQ(m.mainTexture(), t);
    Destroy(t.get());
    // t still holds the object's memory here, so the null comes from the destroyed state and not
    // from a pointer that ran out.
    EXPECT_EQ(m.mainTexture(), nullptr);
    Ref<Texture2D> ref(t);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace stage_test
