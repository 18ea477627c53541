// The compositor on the GPU: decals land at their centres on the composited
// face, the right-hand twins mirrored.

#include <gtest/gtest.h>

#include <cstdlib>

#include "avatar/makeup/makeup_manager.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "tests/support/player_fixture.h"

namespace makeup_test {
namespace {

using avatar::MakeUp::MakeupManager;
using engine::Color32;

constexpr int kFace = 2048;
const Color32 kSkin{128, 128, 128, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kBlue{0, 0, 255, 255};

std::shared_ptr<engine::Texture2D> Solid(int w, int h, Color32 c) {
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h, c);
    t->SetPixels32(px);
    t->Apply(false);
    return t;
}

// Left half red, right half blue: shows which way a decal faces.
std::shared_ptr<engine::Texture2D> LeftRight(int w, int h) {
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = x < w / 2 ? kRed : kBlue;
    t->SetPixels32(px);
    t->Apply(false);
    return t;
}

class GpuCompositorTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (!engine::Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    }
    void TearDown() override {
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    // The whole target read back once; pixels with the lower-left origin.
    static std::vector<Color32> ReadBack(engine::RenderTexture& target) {
        engine::RenderTexture* previous = engine::RenderTexture::active();
        engine::RenderTexture::setActive(&target);
        engine::Texture2D out(target.width(), target.height(), engine::TextureFormat::RGBA32, false);
        out.ReadPixels({0, 0, float(target.width()), float(target.height())}, 0, 0, false);
        engine::RenderTexture::setActive(previous);
        return out.GetPixels32();
    }
    static bool Near(Color32 a, Color32 b) {
        return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4;
    }
};

TEST_F(GpuCompositorTest, DecalsLandAtTheirCentresAndTheRightTwinIsMirrored) {
    auto face = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
    auto body = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Body"));
    auto lashes = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eyelash"));
    auto eye = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eye"));
    auto blit = std::make_shared<engine::Material>(engine::Shader::Find("Hidden/MakeupBlit"));
    face->SetTexture("_MainTex", Solid(kFace, kFace, kSkin));
    face->SetTexture("_BumpMap", Solid(256, 256, {128, 128, 255, 255}));
    body->SetTexture("_MainTex", Solid(16, 16, kSkin));

    MakeupManager m;  // the GPU blitter
    m.Initialize(avatar::ModelType::Female, MakeupManager::MMU_CM, face, body, lashes, eye, nullptr, blit, {});
    ASSERT_TRUE(m.m_FaceCombined);
    m.SetEyelinerInfoTexture(LeftRight(64, 32));
    m.SetBlushInfoTexture(Solid(100, 100, {255, 255, 255, 255}));
    m.SetBlushInfoColor({0, 1, 0, 1});  // tinted green
    ASSERT_EQ(face->GetTexture("_MainTex"), m.m_FaceCombined);

    auto px = ReadBack(*m.m_FaceCombined);
    auto at = [&px](int x, int y) { return px[static_cast<std::size_t>(y) * kFace + x]; };
    struct Probe {
        const char* what;
        int x, y;
        Color32 expected;
    };
    // Female centres: eyeliner left (1255, 714), right (798, 712), blush (1024, 1024).
    const Probe probes[] = {
        {"left eyeliner, its left half", 1255 - 16, 714, kRed},
        {"left eyeliner, its right half", 1255 + 16, 714, kBlue},
        {"right eyeliner, mirrored: blue on the left", 798 - 16, 712, kBlue},
        {"right eyeliner, mirrored: red on the right", 798 + 16, 712, kRed},
        {"blush, tinted", 1024, 1024, {0, 255, 0, 255}},
        {"blush edge inside", 1024 + 45, 1024 - 45, {0, 255, 0, 255}},
        {"outside the blush", 1024 + 60, 1024, kSkin},
        {"above the eyeliner", 1255, 714 + 24, kSkin},
        {"far corner", 10, 10, kSkin},
    };
    for (const Probe& p : probes) {
        Color32 c = at(p.x, p.y);
        EXPECT_TRUE(Near(c, p.expected)) << p.what << ": got " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }

    // A second face pass starts again from the base: no decal is drawn twice over.
    m.SetBlushInfoAlpha(0.0f);
    px = ReadBack(*m.m_FaceCombined);
    EXPECT_TRUE(Near(at(1024, 1024), kSkin));
    EXPECT_TRUE(Near(at(1255 - 16, 714), kRed));
}

}  // namespace
}  // namespace makeup_test
