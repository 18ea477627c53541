/*
 * Draws small textures into render targets with Graphics::Blit and reads single pixels back to
 * check where and how each pass lands. The fixture supplies a flat grey base, a decal that is red
 * on the left and blue on the right, a 64 x 64 target and the shared makeup material. Most tests
 * lay the base with pass 0, then draw the decal through a copy of that material, because the decal
 * passes blend with what the target already holds. Others cover the plain copy, the fallback for a
 * missing pass, and blur.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

// The makeup compositor's use: pass 0 lays the base, passes 1 and 2 draw one
// decal placed by _Center_Scale, mirrored by _isFlip, turned by _ArcAlpha.
class MakeupBlitTest : public GfxFixture {
protected:
    void SetUp() override {
        GfxFixture::SetUp();
        base_ = std::make_shared<Texture2D>(64, 64, TextureFormat::RGBA32, false);
        std::vector<Color32> grey(64 * 64, Color32(128, 128, 128, 255));
        base_->SetPixels32(grey);
        base_->Apply();
        // 16x16: left half red, right half blue.
        decal_ = std::make_shared<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        // The two halves differ so that a mirrored or turned decal can be told from an upright one
        // by probing a few pixels.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) decal_->SetPixel(x, y, x < 8 ? Color(1, 0, 0) : Color(0, 0, 1));
        // Point filtering keeps the line between red and blue sharp; blending there would tint
        // nearby probes.
        decal_->setFilterMode(FilterMode::Point);
        decal_->setWrapMode(TextureWrapMode::Clamp);
        decal_->Apply();
        target_ = std::make_shared<RenderTexture>(64, 64, 0);
        blit_ = std::make_shared<Material>(Shader::Find("Hidden/MakeupBlit"));
    }

    std::shared_ptr<Texture2D> base_, decal_;
    std::shared_ptr<RenderTexture> target_;
    std::shared_ptr<Material> blit_;
};

TEST_F(MakeupBlitTest, PassZeroCopiesTheBase) {
    Graphics::Blit(base_, target_, blit_.get(), 0);
    for (auto [x, y] : {std::pair{0, 0}, {63, 63}, {32, 10}})
        EXPECT_TRUE(Near(Pixel(target_.get(), x, y), {128, 128, 128, 255})) << x << "," << y;
}

TEST_F(MakeupBlitTest, DecalPassesPlaceMirrorTurnAndTint) {
    const Color32 grey{128, 128, 128, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    struct Probe {
        int x, y;
        Color32 expected;
    };
    struct Case {
        const char* what;
        int pass;
        float flip, arc;
        Color mix;
        // Expected colours at half alpha are the mean of decal and grey: red gives (255 + 128) /
        // 2, about 192, and the other channels 64. Pass 1 ignores the colour part of _MixColor, so
        // blue stays blue under (1, 1, 0). Pass 2 multiplies by it, which turns blue into black.
        std::vector<Probe> probes;
    } cases[] = {
        {"placed at its centre, own colours", 1, 1, 0, Color(1, 1, 1, 1),
         {{44, 48, red}, {52, 48, blue}, {36, 48, grey}, {48, 58, grey}, {20, 20, grey}}},
        {"mirrored", 1, -1, 0, Color(1, 1, 1, 1), {{44, 48, blue}, {52, 48, red}}},
        {"turned a quarter counter-clockwise", 1, 1, Mathf::PI / 2, Color(1, 1, 1, 1),
         {{48, 44, red}, {44, 44, red}, {48, 52, blue}, {44, 52, blue}, {52, 44, red}}},
        {"own colours keep their hue, alpha still applies", 1, 1, 0, Color(1, 1, 0, 0.5f),
         {{52, 48, {64, 64, 192, 255}}}},
        {"tinted", 2, 1, 0, Color(1, 1, 0, 1), {{44, 48, red}, {52, 48, black}}},
        {"tinted at half alpha", 2, 1, 0, Color(1, 1, 0, 0.5f), {{44, 48, {192, 64, 64, 255}}, {52, 48, {64, 64, 64, 255}}}},
    };
    const float W = 64, H = 64, cx = 48, cy = 48, s = 1;
    for (auto& c : cases) {
        // The base is laid again for each case, or the decal of the case before would still be in
        // the target.
        Graphics::Blit(base_, target_, blit_.get(), 0);
        // Properties are set on a copy so that they do not carry over into blit_ and later cases.
        Material m(*blit_);
        m.SetColor("_MixColor", c.mix);
        // Centre and size are given in the target's -1 to 1 space. The centre 48 becomes 2 * 48 /
        // 64 - 1 = 0.5 and the scale 16 / 64 = 0.25, so the decal covers pixels 40 to 56 on both
        // axes. That puts x = 44 in its left half, 52 in its right half and 36 outside.
        m.SetVector("_Center_Scale", {2 * cx / W - 1, 2 * cy / H - 1, s * 16 / W, s * 16 / H});
        m.SetFloat("_isFlip", c.flip);
        m.SetFloat("_ArcAlpha", c.arc);
        Graphics::Blit(decal_, target_, &m, c.pass);
        for (auto& p : c.probes)
            EXPECT_TRUE(Near(Pixel(target_.get(), p.x, p.y), p.expected, 4))
                << c.what << " at " << p.x << "," << p.y << " got " << int(Pixel(target_.get(), p.x, p.y).r) << ","
                << int(Pixel(target_.get(), p.x, p.y).g) << "," << int(Pixel(target_.get(), p.x, p.y).b);
    }
}

TEST_F(MakeupBlitTest, ABaseAlphaSurvivesTheDecals) {
    std::vector<Color32> translucent(64 * 64, Color32(128, 128, 128, 100));
    base_->SetPixels32(translucent);
    base_->Apply();
    Graphics::Blit(base_, target_, blit_.get(), 0);
    Material m(*blit_);
    // Centre 0 with scale 1 stretches the decal over the whole target, so pixel (10, 32) lies in
    // the red half. The opaque decal replaces the colour there, while alpha must stay at the
    // base's 100.
    m.SetVector("_Center_Scale", {0, 0, 1, 1});
    Graphics::Blit(decal_, target_, &m, 2);
    EXPECT_EQ(Pixel(target_.get(), 10, 32).a, 100);
    EXPECT_EQ(Pixel(target_.get(), 10, 32).r, 255);
}

TEST_F(MakeupBlitTest, AMissingPassFallsBackToACopy) {
    // The material has no pass 7. The blit must still fill the target with the source and log a
    // warning, not leave old contents behind.
    Graphics::Blit(base_, target_, blit_.get(), 7);
    EXPECT_TRUE(Near(Pixel(target_.get(), 5, 5), {128, 128, 128, 255}));
    EXPECT_TRUE(LogContains(LogType::Warning, "no usable pass 7"));
    // A plain copy scales to the target.
    auto small = std::make_shared<RenderTexture>(8, 8, 0);
    // Halving 16 texels to 8 pixels puts the centre of pixel 1 at source column 3, in the red, and
    // that of pixel 6 at column 13, in the blue.
    Graphics::Blit(decal_, small);
    EXPECT_TRUE(Near(Pixel(small.get(), 1, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(small.get(), 6, 4), {0, 0, 255, 255}));
}

TEST_F(MakeupBlitTest, EqualSizeCopiesKeepEveryTexelOnEveryRoute) {
    // A non-square source whose texels all differ, alpha included.
    constexpr int kW = 6, kH = 4;
    auto source = std::make_shared<Texture2D>(kW, kH, TextureFormat::RGBA32, false);
    // Red runs from 0 to 1 across, green from 0 to 1 upwards, and alpha from 0.2 to 1, so a
    // shifted, flipped or blended copy shows as a mismatch.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) source->SetPixel(x, y, Color(x / 5.f, y / 3.f, 0.5f, (2 + x + y) / 10.f));
    source->setFilterMode(FilterMode::Point);
    source->Apply();
    auto staged = std::make_shared<RenderTexture>(kW, kH, 0);
    // Gives the table a render texture with the same texels as the source, so it has to be filled
    // before the cases run.
    Graphics::Blit(source, staged);
    auto rgba = [](RenderTextureFormat f, int samples) {
        return RenderTextureDescriptor{kW, kH, f, 0, false, samples};
    };
    struct Case {
        const char* what;
        std::shared_ptr<Texture> from;
        RenderTextureDescriptor into;
        Material* material;  // null: the plain copy
        bool redOnly;
    } cases[] = {
        {"texture, plain copy", source, rgba(RenderTextureFormat::ARGB32, 1), nullptr, false},
        {"texture, makeup pass 0", source, rgba(RenderTextureFormat::ARGB32, 1), blit_.get(), false},
        {"render texture, plain copy", staged, rgba(RenderTextureFormat::RGBA32, 1), nullptr, false},
        {"into a multisampled target", source, rgba(RenderTextureFormat::ARGB32, 4), blit_.get(), false},
        {"into a red-only target", source, rgba(RenderTextureFormat::R8, 1), nullptr, true},
    };
    for (const auto& c : cases) {
        auto into = std::make_shared<RenderTexture>(c.into);
        if (c.material) Graphics::Blit(c.from.get(), into.get(), c.material, 0);
        else Graphics::Blit(c.from.get(), into.get());
        // ReadPixels takes its pixels from the active render target. It is set back to null
        // afterwards because the target goes away at the end of the case.
        RenderTexture::setActive(into.get());
        Texture2D out(kW, kH, TextureFormat::RGBA32, false);
        ASSERT_TRUE(out.ReadPixels({0, 0, float(kW), float(kH)}, 0, 0, false)) << c.what;
        RenderTexture::setActive(nullptr);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                Color32 want = source->GetPixels32()[static_cast<std::size_t>(y) * kW + x];
                // A red-only target has no other channels to read: green and blue come back as 0
                // and alpha as 255.
                if (c.redOnly) want = {want.r, 0, 0, 255};
                EXPECT_TRUE(Near(out.GetPixels32()[static_cast<std::size_t>(y) * kW + x], want, 1))
                    << c.what << " at " << x << "," << y;
            }
    }
}

TEST_F(MakeupBlitTest, DecalsDrawOverACopiedBase) {
    // The base arrives by texel copy; the next draw into the target must
    // still land on it and blend with it.
    Graphics::Blit(base_, target_, blit_.get(), 0);
    Material m(*blit_);
    m.SetColor("_MixColor", Color(1, 1, 1, 0.5f));
    // Scale 0.25 around the centre covers pixels 24 to 40, so x = 28 is in the red half and (5, 5)
    // is well outside.
    m.SetVector("_Center_Scale", {0, 0, 0.25f, 0.25f});
    Graphics::Blit(decal_, target_, &m, 1);
    EXPECT_TRUE(Near(Pixel(target_.get(), 28, 32), {192, 64, 64, 255}, 2)) << "red half over grey";
    EXPECT_TRUE(Near(Pixel(target_.get(), 5, 5), {128, 128, 128, 255})) << "base outside the decal";
}

TEST_F(MakeupBlitTest, BlurKeepsAFlatImageFlat) {
    auto blur = std::make_shared<Material>(Shader::Find("Hidden/GaussianBlur"));
    blur->SetFloat("_BlurSize", 2.2f);
    auto a = RenderTexture::GetTemporary(32, 32);
    auto b = RenderTexture::GetTemporary(32, 32);
    Graphics::Blit(base_, a);
    // The blur runs in two passes, from a to b and back, since a pass cannot read the texture it
    // draws into. Flat grey stays flat only if the weights of each pass add up to one; otherwise
    // the result would be lighter or darker than 128.
    Graphics::Blit(a, b, blur.get(), 0);
    Graphics::Blit(b, a, blur.get(), 1);
    EXPECT_TRUE(Near(Pixel(a.get(), 16, 16), {128, 128, 128, 255}, 3));
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

}  // namespace
}  // namespace stage_test
