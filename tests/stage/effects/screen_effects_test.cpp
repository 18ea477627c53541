/*
 * Checks image effects against pictures computed on the CPU and against scenes whose depth is
 * known. A test picture is uploaded into a render texture, sent through an effect's OnRenderImage,
 * read back as 8-bit pixels and compared with what Picture and ExpectedBlur compute with the same
 * sampling, rounding and order of passes. For depth, a probe component draws the camera's depth
 * texture as grey, so a plane's distance can be read off a pixel. The template tests register the
 * components, read them from JSON, run the deferred steps once the root is known, and write the
 * tree back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/shader.h"
#include "stage/effects/screen_effects.h"
#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

// A float picture with the GPU's bilinear sampling (clamped at the edges)
// and its 8-bit storage, to compute what the blur must produce.
struct Picture {
    int w = 0, h = 0;
    // Row by row, texel (x, y) at y * w + x, with values from 0 to 1.
    std::vector<float> v;  // one channel; the tests' pictures are grey
    // Coordinates outside the picture give the nearest edge texel, so at(-1, 0) is v[0]. Blur taps
    // near a border depend on this.
    float at(int x, int y) const { return v[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; }
    float Sample(float u, float t) const {
        // Texel centres lie at half coordinates, hence the 0.5 taken off. In a picture 4 wide, u =
        // 0.375 gives x = 1, texel 1 alone; u = 0.5 gives 1.5, half of texel 1 and half of texel
        // 2.
        float x = u * w - 0.5f, y = t * h - 0.5f;
        // floor and not a bare cast, which rounds towards zero: x = -0.25 must give texel -1 with
        // fraction 0.75, not texel 0 with fraction -0.25.
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
    template <class Fn>
    static Picture Make(int w, int h, Fn texel) {
        // Values are rounded to steps of 1/255 whenever a picture is made. A chain of passes thus
        // loses precision after each pass, as it does in 8-bit targets, and not just once at the
        // end.
        Picture p{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.v[y * w + x] = std::round(texel(x, y) * 255) / 255;
        return p;
    }
    // Takes one bilinear sample at the centre of each new texel, not an average over the area it
    // covers. From 64 to 32 wide, new texel 0 samples at x = 0.5, the mean of old texels 0 and 1;
    // at a quarter of the size, some old texels are skipped.
    Picture Resized(int nw, int nh) const {
        return Make(nw, nh, [&](int x, int y) { return Sample((x + 0.5f) / nw, (y + 0.5f) / nh); });
    }
    // One pass of the blur shader along (ax, ay).
    Picture Blurred(int ax, int ay, float size) const {
        return Make(w, h, [&](int x, int y) {
            float u = (x + 0.5f) / w, t = (y + 0.5f) / h;
            // `size` counts texels of this picture and is turned into a texture offset here. Taps
            // lie at 0, 1 and 2 times that offset on both sides, and the weights add up to 1
            // (0.4026 + 2 * 0.2442 + 2 * 0.0545), so a flat picture keeps its brightness.
            float du = ax * size / w, dt = ay * size / h;
            return Sample(u, t) * 0.4026f + (Sample(u + du, t + dt) + Sample(u - du, t - dt)) * 0.2442f +
                   (Sample(u + 2 * du, t + 2 * dt) + Sample(u - 2 * du, t - 2 * dt)) * 0.0545f;
        });
    }
};

// The reference for the whole effect: scale down, blur across and then down once per iteration,
// scale back up. Since each step rounds, the order of the passes is part of the expected result.
Picture ExpectedBlur(const Picture& source, int downSample, int iterations, float blurSize) {
    // A divisor of 0 or less would divide by zero or give a negative size; it counts as 1.
    int d = std::max(1, downSample);
    // A picture smaller than the divisor still keeps one texel per side.
    Picture a = source.Resized(std::max(1, source.w / d), std::max(1, source.h / d));
    for (int i = 0; i < iterations; ++i) {
        // The step widens with each iteration: with blurSize 1.5 it is 1 texel, then 2.5. It
        // counts texels of the scaled-down picture, so at a quarter of the size 2.5 texels span 10
        // of the source.
        float size = 1 + i * blurSize;
        a = a.Blurred(1, 0, size).Blurred(0, 1, size);
    }
    return a.Resized(source.w, source.h);
}

class ScreenEffectsTest : public GfxFixture {
protected:
    // A render texture holding `p` (grey, opaque).
    static std::shared_ptr<RenderTexture> Upload(const Picture& p) {
        // Pixels can be set on a Texture2D, but OnRenderImage takes render textures, so the
        // picture goes in through a blit.
        auto tex = std::make_shared<Texture2D>(p.w, p.h, TextureFormat::RGBA32, false);
        std::vector<Color32> px(p.v.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            // Exact for pictures from Make, whose values are already whole steps of 1/255.
            auto g = static_cast<std::uint8_t>(std::lround(p.v[i] * 255));
            px[i] = Color32(g, g, g, 255);
        }
        tex->SetPixels32(px);
        // Point sampling makes the blit a plain copy. The render texture is bilinear instead,
        // since the effect samples it between texels when it scales down.
        tex->setFilterMode(FilterMode::Point);
        tex->Apply();
        auto rt = std::make_shared<RenderTexture>(p.w, p.h, 0);
        rt->setFilterMode(FilterMode::Bilinear);
        Graphics::Blit(tex.get(), rt.get());
        return rt;
    }
    static std::vector<Color32> ReadAll(RenderTexture* rt) {
        // ReadPixels reads from the active render texture, so `rt` is made active for the read and
        // the previous one is put back.
        RenderTexture* previous = RenderTexture::active();
        RenderTexture::setActive(rt);
        Texture2D all(rt->width(), rt->height(), TextureFormat::RGBA32, false);
        all.ReadPixels({0, 0, float(rt->width()), float(rt->height())}, 0, 0);
        RenderTexture::setActive(previous);
        return all.GetPixels32();
    }

    // A blur component on a plain object (its frame callbacks are not needed).
    static stage::GaussianBlurCtrl* Blur(std::shared_ptr<Shader> shader) {
        auto* b = GameObject::Create("Blur")->AddComponent<stage::GaussianBlurCtrl>();
        b->shader = std::move(shader);
        return b;
    }
};

// One bright pixel, so every tap and weight of every pass shows.
Picture Dot(int w, int h) {
    // Off the centre line, so a quarter-size bilinear step still catches it.
    return Picture::Make(w, h, [&](int x, int y) { return x == w / 2 + 1 && y == h / 2 + 1 ? 1.f : 0.f; });
}

TEST_F(ScreenEffectsTest, BlurMatchesTheReferenceAcrossSizesDivisorsAndIterations) {
    struct Case {
        const char* what;
        int w, h, downSample, iterations;
        float blurSize;
    } cases[] = {
        {"defaults: half size, _BlurSize 1, 1.6, 2.2", 64, 48, 2, 3, 0.6f},
        {"full size, two iterations, odd sizes", 50, 30, 1, 2, 0.6f},
        {"downSample 0 counts as 1", 40, 24, 0, 1, 0.6f},
        {"no iterations: only scaled down and up", 64, 48, 2, 0, 0.6f},
        {"quarter size, a wider step", 48, 64, 4, 2, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture dot = Dot(c.w, c.h);
        auto source = Upload(dot);
        auto dest = std::make_shared<RenderTexture>(c.w, c.h, 0);
        auto* blur = Blur(Shader::Find("Hidden/GaussianBlur"));
        blur->downSample = c.downSample;
        blur->iterations = c.iterations;
        blur->blurSize = c.blurSize;
        blur->OnRenderImage(source.get(), dest.get());
        // Taken after the first run, because that run may have to create the temporaries it uses.
        const int poolAfterOne = RenderTexture::temporaryPoolSize();
        // Every temporary went back: a second run reuses them all.
        blur->OnRenderImage(source.get(), dest.get());
        EXPECT_EQ(RenderTexture::temporaryPoolSize(), poolAfterOne);

        Picture expected = ExpectedBlur(dot, c.downSample, c.iterations, c.blurSize);
        auto got = ReadAll(dest.get());
        int worst = 0, lit = 0;
        for (int i = 0; i < c.w * c.h; ++i) {
            int want = static_cast<int>(std::lround(expected.v[i] * 255));
            // Red stands for all channels, as the picture is grey. The largest difference over the
            // whole picture is kept, and up to 3 steps of 255 are allowed for rounding on the GPU.
            worst = std::max(worst, std::abs(int(got[i].r) - want));
            lit += got[i].r > 0;
        }
        EXPECT_LE(worst, 3);
        // A dot spread over many texels becomes dim, and black output could then come close to
        // passing the tolerance. Counting lit pixels rules that out.
        EXPECT_GT(lit, 1) << "the dot spread";
    }
}

TEST_F(ScreenEffectsTest, MissingOrUnsupportedShaderPassesThePictureThroughExactly) {
    // The vertex stage does not compile, so this shader can be registered and held but not used.
    // It stands for the unsupported case beside the null pointer.
    auto broken = Shader::Register({"Test/BrokenBlur", {}, {{"void main() { nonsense }", "void main() {}"}}});
    // The values change along both axes, so a flipped or shifted copy would differ. They are whole
    // steps of 1/255, up to 302 before the wrap at 256, and so survive the upload unchanged.
    Picture ramp = Picture::Make(36, 20, [](int x, int y) { return float((x * 7 + y * 3) % 256) / 255; });
    for (auto shader : {std::shared_ptr<Shader>(), broken}) {
        SCOPED_TRACE(shader ? "unsupported" : "missing");
        auto source = Upload(ramp);
        auto dest = std::make_shared<RenderTexture>(36, 20, 0);
        Blur(shader)->OnRenderImage(source.get(), dest.get());
        // No tolerance here: passing the picture through must not resample or tint it.
        EXPECT_EQ(ReadAll(dest.get()), ReadAll(source.get()));
    }
}

TEST_F(ScreenEffectsTest, EffectMaterialIsKeptForItsShaderAndRemadeForAnother) {
    auto blur = Shader::Find("Hidden/GaussianBlur");
    auto other = Shader::Find("Unlit/Color");
    auto first = stage::ScreenEffectBase::CheckShaderAndCreatMat(blur, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->shader(), blur);
    // The same material comes back, so whatever was set on it is kept from one call to the next.
    EXPECT_EQ(stage::ScreenEffectBase::CheckShaderAndCreatMat(blur, first), first);
    auto remade = stage::ScreenEffectBase::CheckShaderAndCreatMat(other, first);
    ASSERT_TRUE(remade);
    EXPECT_NE(remade, first);
    EXPECT_EQ(remade->shader(), other);
    // A material offered along with a null shader is not handed back.
    EXPECT_FALSE(stage::ScreenEffectBase::CheckShaderAndCreatMat(nullptr, first));

    auto* effect = Blur(blur);
    Material* m = effect->Material();
    EXPECT_EQ(effect->Material(), m) << "cached";
}

// Writes the decoded "_CameraDepthTexture" it reads (grey = depth / far).
class DepthProbe final : public Behaviour, public ImageEffect {
    ENGINE_COMPONENT(DepthProbe)

public:
    DepthProbe() = default;
    DepthProbe(const DepthProbe&) = default;
    // Stays true once set. The test therefore checks for false before it switches the depth
    // texture on.
    bool sawGlobal = false;
    void OnRenderImage(RenderTexture*, RenderTexture* destination) override {
        sawGlobal = sawGlobal || Shader::GetGlobalTexture("_CameraDepthTexture") != nullptr;
        static std::shared_ptr<Material> show;
        // Built on the first call and shared by later ones, so the shader is registered once.
        if (!show) {
            // The vertex stage maps clip space -1..1 to texture coordinates 0..1. The fragment
            // stage joins a depth split over four channels, each 255 times finer than the one
            // before, hence the divisors 255, 255² and 255³.
            auto shader = Shader::Register({"Test/ShowDepth", {}, {{R"(
out vec2 v_UV;
void main() { v_UV = stage_Vertex.xy * 0.5 + 0.5; gl_Position = vec4(stage_Vertex.xy, 0.0, 1.0); }
)",
                                                                  R"(
in vec2 v_UV;
uniform sampler2D _CameraDepthTexture;
void main() {
    float d = dot(texture(_CameraDepthTexture, v_UV), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    stage_FragColor = vec4(d, d, d, 1.0);
}
)",
                                                                  BlendMode::Off, false, DepthTest::Always, CullMode::Off}}});
            show = std::make_shared<Material>(shader);
        }
        // No source is passed: the shader reads just the global depth texture.
        Graphics::Blit(nullptr, destination, show.get(), 0);
    }
};

TEST_F(ScreenEffectsTest, DepthTextureHoldsTheSceneDepthOnlyWhenSwitchedOn) {
    // Left half: a plane at 2 m; the right half: one at 5 m; far plane 10 m.
    auto target = std::make_shared<RenderTexture>(48, 32, 24);
    Camera* cam = CameraInto(target, Color(0, 0, 0, 1));
    // EnableDepthTexture acts on the main camera; without this mark it would warn and change
    // nothing.
    cam->setMainCamera(true);
    // Grey is depth divided by this distance: 2 m gives 0.2, about 51 of 255, and 5 m gives 0.5,
    // about 128.
    cam->setFarClipPlane(10);
    cam->setFieldOfView(60);
    QuadObject("Near", {-1.5f, 0, 2}, ColorMaterial(Color(1, 0, 0)), 1.4f);
    QuadObject("Far", {2.5f, 0, 5}, ColorMaterial(Color(0, 1, 0)), 3.f);
    auto* probe = cam->gameObject()->AddComponent<DepthProbe>();

    cam->Render();
    EXPECT_FALSE(probe->sawGlobal) << "no depth texture without EnableDepthTexture";
    EXPECT_GT(Pixel(target.get(), 6, 16).r, 250) << "the default reads as far";

    GameObject::Create("Depth")->AddComponent<stage::EnableDepthTexture>();
    // The component takes effect when a frame runs, not when it is added.
    Player::RunFrames(1);
    ASSERT_EQ(cam->depthTextureMode(), DepthTextureMode::Depth);
    cam->Render();
    EXPECT_TRUE(probe->sawGlobal);
    EXPECT_FALSE(Shader::GetGlobalTexture("_CameraDepthTexture")) << "unset once the camera is done";
    // Columns 6 and 42 of 48 look well into the left and the right plane, clear of their edges and
    // of the gap between them.
    const int nearGrey = Pixel(target.get(), 6, 16).r, farGrey = Pixel(target.get(), 42, 16).r;
    EXPECT_NEAR(nearGrey, 0.2 * 255, 3);
    EXPECT_NEAR(farGrey, 0.5 * 255, 3);
}

TEST_F(ScreenEffectsTest, EnableDepthTextureWithoutMainCameraWarnsAndDoesNothing) {
    // This camera is not marked as the main one, so the test also shows that the component does
    // not fall back on some other camera.
    Camera* cam = CameraInto(Target(), Color(0, 0, 0, 1));
    GameObject::Create("Depth")->AddComponent<stage::EnableDepthTexture>();
    Player::RunFrames(1);
    EXPECT_EQ(cam->depthTextureMode(), DepthTextureMode::None);
    EXPECT_TRUE(LogContains(LogType::Warning, "no main camera"));
}

TEST_F(ScreenEffectsTest, HighLightCentreFollowsTheBoneOnlyWithBoneAndMaterial) {
    auto* parent = GameObject::Create("Parent");
    parent->transform()->setPosition({1, 2, 3});
    parent->transform()->setLocalScale({2, 2, 2});
    auto* bone = GameObject::Create("Bone");
    bone->transform()->SetParent(parent->transform(), false);
    // Scaled by 2 and moved by (1, 2, 3), this gives the world position (2, 2, 1). Copying the
    // local position would give (0.5, 0, -1), so the two cannot be confused.
    bone->transform()->setLocalPosition({0.5f, 0, -1});
    struct Case {
        const char* what;
        bool withBone, withMaterial;
        Vector4 expected;
    } cases[] = {
        {"both: the bone's world position, w 0", true, true, {2, 2, 1, 0}},
        {"no bone: untouched", false, true, {9, 9, 9, 9}},
        {"no material: nothing to set", true, false, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto material = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        // A value that no bone position here yields, so "untouched" can be told from "set". The
        // material is new in each round, which keeps highlights of earlier rounds from writing to
        // it.
        material->SetVector("_Center", {9, 9, 9, 9});
        auto* h = GameObject::Create("Highlight")->AddComponent<stage::HighLightPoint>();
        if (c.withBone) h->m_BoneNode = bone;
        if (c.withMaterial) h->m_HighlightMaterial = material;
        Player::RunFrames(1);
        Vector4 got = material->GetVector("_Center");
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
        EXPECT_FLOAT_EQ(got.z, c.expected.z);
        EXPECT_FLOAT_EQ(got.w, c.expected.w);
    }
}

// Reads templates against one held material and the tree being read.
class TestContext final : public TemplateReadContext {
public:
    std::shared_ptr<Material> material;  // written only
    // Null while ReadTemplate runs and set from its result. Paths can therefore be looked up in
    // the deferred steps, but not during the read itself.
    GameObject* root = nullptr;
    std::vector<std::function<void()>> deferred;
    // Finds no asset at all; the material test further down relies on that.
    Object* ResolveAsset(const AssetReference&) override { return nullptr; }
    Transform* FindTransform(const std::string& path) override {
        return path.empty() ? root->transform() : root->transform()->Find(path);
    }
    void Defer(std::function<void()> step) override { deferred.push_back(std::move(step)); }
};

TEST_F(ScreenEffectsTest, TemplatesCarryTheFourComponents) {
    // The type names in the JSON are known to the reader after this call, so it has to come before
    // ReadTemplate.
    stage::RegisterScreenEffectComponents();
    TestContext ctx;
    ctx.material = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    ctx.material->setName("Glow");
    // The blur's numbers differ from the effect's defaults (3, 0.6 and 2), so a field that was
    // skipped would show. The bone is named by a path to a child that comes later in the same
    // template.
    nlohmann::json node = {
        {"name", "Root"},
        {"components",
         {{{"type", "GaussianBlurCtrl"}, {"shader", "Hidden/GaussianBlur"}, {"iterations", 0}, {"blurSize", 1.25},
           {"downSample", 0}},
          {{"type", "HighLightPoint"}, {"m_BoneNode", "Hips/Head"}},
          {{"type", "EnableDepthTexture"}, {"enabled", false}},
          {{"type", "Capture"}}}},
        {"children", {{{"name", "Hips"}, {"children", {{{"name", "Head"}}}}}}}};
    std::string error;
    ctx.root = ComponentSerialization::ReadTemplate(node, ctx, &error);
    ASSERT_TRUE(ctx.root) << error;
    // Resolves the bone path, now that the children exist and ctx.root is set.
    for (auto& step : ctx.deferred) step();

    auto* blur = ctx.root->GetComponent<stage::GaussianBlurCtrl>();
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->shader, Shader::Find("Hidden/GaussianBlur"));
    EXPECT_EQ(blur->iterations, 0);
    EXPECT_FLOAT_EQ(blur->blurSize, 1.25f);
    EXPECT_EQ(blur->downSample, 0) << "kept as written; the blur counts it as 1";
    auto* point = ctx.root->GetComponent<stage::HighLightPoint>();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->m_BoneNode.get(), ctx.root->transform()->Find("Hips/Head")->gameObject());
    // Material references resolve through the bundle's loader (covered with
    // the graphics assets); here it is set to see it written.
    point->m_HighlightMaterial = ctx.material;
    ASSERT_TRUE(ctx.root->GetComponent<stage::EnableDepthTexture>());
    EXPECT_FALSE(ctx.root->GetComponent<stage::EnableDepthTexture>()->enabled());
    EXPECT_TRUE(ctx.root->GetComponent<stage::Capture>());

    // Written back, the same fields come out.
    nlohmann::json written = ComponentSerialization::WriteTemplate(*ctx.root);
    const auto& comps = written.at("components");
    // For a type that was not written this gives a null value, on which at() throws, so a missing
    // component fails the test.
    auto find = [&](const char* type) {
        for (const auto& c : comps)
            if (c.at("type") == type) return c;
        return nlohmann::json();
    };
    EXPECT_EQ(find("GaussianBlurCtrl").at("shader"), "Hidden/GaussianBlur");
    EXPECT_EQ(find("GaussianBlurCtrl").at("downSample"), 0);
    EXPECT_EQ(find("HighLightPoint").at("m_BoneNode"), "Hips/Head");
    // The material is written as a reference by its name, the one set at the start, and not by its
    // contents.
    EXPECT_EQ(find("HighLightPoint").at("m_HighlightMaterial").at("asset"), "Glow");
}

TEST_F(ScreenEffectsTest, TemplateFieldsOfTheWrongKindLeaveTheComponentOut) {
    stage::RegisterScreenEffectComponents();
    // One wrong field per component, so a case stands for just one reason to leave the component
    // out. The last one has the right shape but names an asset that the context does not find.
    struct Case {
        const char* what;
        nlohmann::json component;
    } cases[] = {
        {"iterations as text", {{"type", "GaussianBlurCtrl"}, {"iterations", "3"}}},
        {"downSample fractional", {{"type", "GaussianBlurCtrl"}, {"downSample", 1.5}}},
        {"shader as a number", {{"type", "GaussianBlurCtrl"}, {"shader", 4}}},
        {"bone as a number", {{"type", "HighLightPoint"}, {"m_BoneNode", 4}}},
        {"material of no bundle", {{"type", "HighLightPoint"}, {"m_HighlightMaterial", {{"bundle", ""}, {"asset", "None"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext ctx;
        std::string error;
        ctx.root = ComponentSerialization::ReadTemplate({{"name", "Root"}, {"components", {c.component}}}, ctx, &error);
        // The read as a whole succeeds: a bad component costs itself and not the object it sits
        // on.
        ASSERT_TRUE(ctx.root) << error;
        EXPECT_EQ(ctx.root->componentCount(), 1u) << "only the transform";
        EXPECT_TRUE(LogContains(LogType::Error, "not read"));
    }
}

}  // namespace
}  // namespace stage_test
