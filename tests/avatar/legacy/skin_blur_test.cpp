/*
 * Tests the skin blur at two levels: the shader alone through one blit, and the skinblur component
 * running inside player frames. The component gives a mask camera a half-size texture to draw into
 * and hands that texture to its blur material, so only what the mask camera sees as bright is
 * blurred in the main image. The images are made of pure black and white squares, which means that
 * any grey pixel read back is evidence of blurring.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "avatar/legacy/skin_blur.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using avatar::skinblur;
using namespace engine;

constexpr int kWidth = 128, kHeight = 96;  // non-square on purpose
// Used as a bit index in culling masks: 1u << 5 selects this layer alone, and its complement
// selects everything else.
constexpr int kMaskLayer = 5;

class SkinBlurTest : public PlayerFixture {
protected:
    void Configure(PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    // The player has to be up before graphics is initialized, and TearDown undoes the two in
    // reverse order. The assertion stops a test early when graphics cannot start.
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(Graphics::Initialize());
    }
    void TearDown() override {
        Graphics::Reset();
        PlayerFixture::TearDown();
    }
    // Each call returns a new material, so a mask texture set on one never shows up in another
    // test case.
    static std::shared_ptr<Material> BlurMaterial() {
        auto m = std::make_shared<Material>(Shader::Find("Hidden/SkinBlur"));
        m->SetFloat("_BlurSize", 1.5f);
        return m;
    }
    // One-pixel black and white squares.
    static std::shared_ptr<Texture2D> Checker(int w, int h) {
        auto t = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) t->SetPixel(x, y, (x + y) % 2 ? Color::white() : Color::black());
        // Point filtering keeps every sample pure black or white; smoothing between squares would
        // produce greys that look like blur.
        t->setFilterMode(FilterMode::Point);
        t->Apply();
        return t;
    }
    // The side is twice halfSize and the centre lies at the object's origin, with the texture's
    // (0, 0) corner at lower left.
    static std::shared_ptr<Mesh> Quad(float halfSize) {
        auto mesh = std::make_shared<Mesh>("Quad");
        const float h = halfSize;
        mesh->setVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
        mesh->setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        mesh->setTriangles({0, 1, 2, 0, 2, 3});
        return mesh;
    }
    static GameObject* QuadObject(const char* name, Vector3 at, float halfSize, std::shared_ptr<Material> m, int layer = 0) {
        auto* go = GameObject::Create(name);
        go->transform()->setPosition(at);
        go->setLayer(layer);
        go->AddComponent<MeshFilter>()->setSharedMesh(Quad(halfSize));
        go->AddComponent<MeshRenderer>()->setSharedMaterial(std::move(m));
        return go;
    }
    // How far a pixel is from pure black or white (0: pure).
    static int Impurity(Color32 c) { return std::min<int>(c.r, 255 - c.r); }
    // ReadPixels takes its data from the active render texture, so the target is made active for
    // the read and the previous one put back afterwards. Pixels come back row by row: pixel (x, y)
    // is at y * width + x.
    static std::vector<Color32> Read(RenderTexture* target) {
        RenderTexture* previous = RenderTexture::active();
        RenderTexture::setActive(target);
        Texture2D all(target->width(), target->height(), TextureFormat::RGBA32, false);
        all.ReadPixels({0, 0, float(target->width()), float(target->height())}, 0, 0);
        RenderTexture::setActive(previous);
        return all.GetPixels32();
    }
    static void SavePng(RenderTexture* target, const std::string& name) {
        RenderTexture* previous = RenderTexture::active();
        RenderTexture::setActive(target);
        Texture2D all(target->width(), target->height(), TextureFormat::RGBA32, false);
        all.ReadPixels({0, 0, float(target->width()), float(target->height())}, 0, 0);
        RenderTexture::setActive(previous);
        // getenv returns null when the variable is unset, and building a string from null is
        // undefined, so the current folder stands in.
        const char* binary = std::getenv("STAGE_BINARY_DIR");
        const std::string folder = std::string(binary ? binary : ".") + "/test-output";
        Directory::CreateDirectory(folder);
        File::WriteAllBytes(folder + "/" + name, all.EncodeToPNG());
    }
};

TEST_F(SkinBlurTest, TheShaderBlursOnlyWhereTheMaskIsBright) {
    const int w = 96, h = 40;
    auto source = Checker(w, h);
    // Mask half the size of the image: its left half white.
    auto mask = std::make_shared<Texture2D>(w / 2, h / 2, TextureFormat::RGBA32, false);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) mask->SetPixel(x, y, x < w / 4 ? Color::white() : Color::black());
    // Without smoothing, the mask ends sharply: its white columns 0 to 23 of 48 cover image
    // columns 0 to 47 of 96.
    mask->setFilterMode(FilterMode::Point);
    mask->Apply();
    auto material = BlurMaterial();
    material->SetTexture("_TexMask", mask);
    auto out = std::make_shared<RenderTexture>(w, h, 0);
    Graphics::Blit(source, out, material.get());
    const auto pixels = Read(out.get());
    // Skips a 4 pixel border. The steps of 3 and 5 are odd, so the samples alternate between black
    // and white squares.
    for (int y = 4; y < h - 4; y += 5) {
        for (int x = 4; x < w - 4; x += 3) {
            const Color32 c = pixels[static_cast<std::size_t>(y * w + x)];
            if (x < w / 2 - 3) {
                // A fully mixed grey near 128 scores about 127 and an untouched pixel 0, so 40
                // asks for clear blurring without fixing its exact strength.
                EXPECT_GT(Impurity(c), 40) << x << "," << y;
            }
            // Columns 45 to 51 are held to neither limit, because the blur can mix across the
            // mask's edge there.
            if (x > w / 2 + 3) {
                EXPECT_LT(Impurity(c), 3) << x << "," << y;
            }
        }
    }
}

TEST_F(SkinBlurTest, TheMaskIsHalfTheScreenAndFollowsARotationOnce) {
    // An odd size rounds down: 1081 / 2 gives 540.
    struct Case {
        int width, height, maskWidth, maskHeight;
    } cases[] = {{1080, 1920, 540, 960}, {1081, 1920, 540, 960}, {kWidth, kHeight, 64, 48}};
    for (const Case& c : cases) {
        Screen::SetResolution(c.width, c.height);
        auto* camGo = GameObject::Create("Main");
        camGo->AddComponent<Camera>();
        auto* maskCam = GameObject::Create("Mask")->AddComponent<Camera>();
        auto* blur = camGo->AddComponent<skinblur>();
        blur->material = BlurMaterial();
        blur->m_MaskCamera = maskCam;
        // The mask does not have to exist before this; one frame is enough for the component to
        // create it and pass it on.
        Player::Frame();
        auto mask = blur->maskTexture();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->width(), c.maskWidth) << c.width;
        EXPECT_EQ(mask->height(), c.maskHeight) << c.width;
        EXPECT_EQ(mask->format(), RenderTextureFormat::R8);
        EXPECT_EQ(mask->depth(), 16);
        EXPECT_EQ(blur->material->GetTexture("_TexMask"), mask);
        // The screen turns: the next frame's pass makes one new mask, the one after keeps it.
        Screen::SetResolution(c.height, c.width);
        Player::Frame();
        auto turned = blur->maskTexture();
        EXPECT_NE(turned, mask);
        // Width and height trade places: 1081 by 1920 becomes 1920 by 1081, so the mask goes from
        // 540 by 960 to 960 by 540.
        EXPECT_EQ(turned->width(), c.maskHeight) << c.width;
        EXPECT_EQ(turned->height(), c.maskWidth) << c.width;
        Player::Frame();
        // Comparing with the previous mask shows that a steady screen size does not cause a new
        // texture every frame.
        EXPECT_EQ(blur->maskTexture(), turned);
        EXPECT_EQ(blur->material->GetTexture("_TexMask"), turned);
        // Both cameras are removed at once, so the next case's frames do not render leftovers from
        // this one.
        DestroyImmediate(camGo);
        DestroyImmediate(maskCam->gameObject());
    }
    // Puts back the size from Configure after the cases have changed it.
    Screen::SetResolution(kWidth, kHeight);
}

TEST_F(SkinBlurTest, ItSwitchesOffWithoutAUsableMaterial) {
    struct Case {
        const char* what;
        std::shared_ptr<Material> material;
        bool withMaskCamera;
        bool enabled;
    } cases[] = {
        {"blur material", BlurMaterial(), true, true},
        {"no material", nullptr, true, false},
        {"no mask camera: nothing to mask, still running", BlurMaterial(), false, true},
    };
    for (const Case& c : cases) {
        auto* camGo = GameObject::Create("Main");
        camGo->AddComponent<Camera>();
        auto* maskCam = GameObject::Create("Mask")->AddComponent<Camera>();
        auto* blur = camGo->AddComponent<skinblur>();
        blur->material = c.material;
        if (c.withMaskCamera) blur->m_MaskCamera = maskCam;
        Player::Frame();
        // The component turns itself off during the frame when it has no material; a missing mask
        // camera alone does not do that.
        EXPECT_EQ(blur->enabled(), c.enabled) << c.what;
        // The mask is kept even when there is no material to hand it to.
        EXPECT_EQ(maskCam->targetTexture() != nullptr, c.withMaskCamera) << c.what;
        DestroyImmediate(camGo);
        DestroyImmediate(maskCam->gameObject());
    }
}

TEST_F(SkinBlurTest, AWhiteQuadOverHalfTheMaskBlursOnlyThatHalfOfTheFrame) {
    auto unlit = [](std::shared_ptr<Texture> t, Color c = Color::white()) {
        auto m = std::make_shared<Material>(Shader::Find(t ? "Unlit/Texture" : "Unlit/Color"));
        if (t) m->setMainTexture(t);
        m->setColor(c);
        return m;
    };
    QuadObject("Checker", {0, 0, 1}, 2.f, unlit(Checker(kWidth, kHeight)));
    // At distance 1 a 90 degree view reaches at most 1 unit up and 1.33 sideways on a 128 by 96
    // target, so a quad from x = -2 to 0 and y = -1 to 1 fills the left half.
    QuadObject("Skin", {-1, 0, 1}, 1.f, unlit(nullptr), kMaskLayer);  // the left half of the view
    auto target = std::make_shared<RenderTexture>(kWidth, kHeight, 24);
    auto* main = GameObject::Create("Main")->AddComponent<Camera>();
    // Keeps the white quad out of the visible image; it should appear in the mask only.
    main->setCullingMask(~(1u << kMaskLayer));
    main->setFieldOfView(90);
    main->setTargetTexture(target);
    main->setClearFlags(CameraClearFlags::SolidColor);
    auto* mask = GameObject::Create("MaskCamera")->AddComponent<Camera>();
    mask->setCullingMask(1u << kMaskLayer);
    mask->setFieldOfView(90);
    // Orders the mask camera ahead of the main one, so that the mask is drawn before the blur
    // reads it.
    mask->setDepth(-1);
    mask->setClearFlags(CameraClearFlags::SolidColor);
    // Black means no blur, so everything outside the quad leaves the image as it is.
    mask->setBackgroundColor(Color::black());

    for (bool blurOn : {false, true}) {
        auto* blur = main->gameObject()->AddComponent<skinblur>();
        blur->material = BlurMaterial();
        blur->m_MaskCamera = mask;
        blur->setEnabled(blurOn);
        // Two frames, so that a mask created during the first has been drawn into by the end of
        // the second.
        Player::Frame();
        Player::Frame();
        // Saved before the checks, so a failing run still leaves its picture to look at.
        SavePng(target.get(), blurOn ? "skinblur_on.png" : "skinblur_off.png");
        const auto pixels = Read(target.get());
        int left = 0, right = 0;
        for (int y = 8; y < kHeight - 8; ++y) {
            for (int x = 8; x < kWidth / 2 - 8; ++x) left += Impurity(pixels[static_cast<std::size_t>(y * kWidth + x)]) > 40;
            for (int x = kWidth / 2 + 8; x < kWidth - 8; ++x) right += Impurity(pixels[static_cast<std::size_t>(y * kWidth + x)]) > 40;
        }
        // With 8 pixel margins each half has 80 rows of 48 columns, 3840 pixels, and the blurred
        // side needs more than 3456 grey ones.
        const int half = (kHeight - 16) * (kWidth / 2 - 16);
        EXPECT_EQ(right, 0) << blurOn;
        if (blurOn) {
            EXPECT_GT(left, half * 9 / 10);
        } else {
            EXPECT_EQ(left, 0);
        }
        // The camera is reused, so the disabled component must go before the enabled one is added.
        DestroyImmediate(blur);
    }
}

}  // namespace
}  // namespace stage_test

