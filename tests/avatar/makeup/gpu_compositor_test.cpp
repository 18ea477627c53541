// The compositor on the GPU: decals land at their centres on the composited
// face, the right-hand twins mirrored.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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

// Width and height of the square face base in the first test. The at() lambda also uses it as the
// row stride, so the composited target has to be exactly this wide for the probes to read the
// right pixels.
constexpr int kFace = 2048;
const Color32 kSkin{128, 128, 128, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kBlue{0, 0, 255, 255};

// Builds a single-colour texture. The width is widened to size_t before the multiplication, so the
// pixel count is not computed in int. Mip levels play no part here, hence the two false arguments.
std::shared_ptr<engine::Texture2D> Solid(int w, int h, Color32 c) {
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h, c);
    t->SetPixels32(px);
    t->Apply(false);
    return t;
}

// Left half red, right half blue: shows which way a decal faces.
std::shared_ptr<engine::Texture2D> LeftRight(int w, int h) {
    // For the 64 by 32 eyeliner the split falls at x = 32: texels 0 to 31 are red, 32 to 63 blue.
    // Mirroring swaps the two, which a symmetric texture could not show.
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = x < w / 2 ? kRed : kBlue;
    t->SetPixels32(px);
    t->Apply(false);
    return t;
}

// Gives each test a working GPU device, or skips the test, and offers an exact read-back of a
// render target plus a tolerant colour comparison.
class GpuCompositorTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A skip raised in SetUp keeps the test body from running, but GoogleTest still calls
        // TearDown, so Reset below also runs after a failed Initialize.
        if (!engine::Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the graphics state goes first, while the player it
        // was built on still exists.
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    // The whole target read back once; pixels with the lower-left origin.
    static std::vector<Color32> ReadBack(engine::RenderTexture& target) {
        // ReadPixels copies from the active target, so this one is made active for the read. The
        // previous one is put back afterwards so that reading does not change where later drawing
        // goes.
        engine::RenderTexture* previous = engine::RenderTexture::active();
        engine::RenderTexture::setActive(&target);
        engine::Texture2D out(target.width(), target.height(), engine::TextureFormat::RGBA32, false);
        out.ReadPixels({0, 0, float(target.width()), float(target.height())}, 0, 0, false);
        engine::RenderTexture::setActive(previous);
        return out.GetPixels32();
    }
    // Compares colour only; alpha is ignored. The byte channels are promoted to int before
    // subtracting, so the difference may be negative. A green of 251 passes against 255, 250
    // fails.
    static bool Near(Color32 a, Color32 b) {
        return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4;
    }
};

// Dresses a plain grey face with one eyeliner texture and one blush, then probes single pixels
// where each decal should and should not be.
TEST_F(GpuCompositorTest, DecalsLandAtTheirCentresAndTheRightTwinIsMirrored) {
    auto face = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
    auto body = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Body"));
    auto lashes = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eyelash"));
    auto eye = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eye"));
    auto blit = std::make_shared<engine::Material>(engine::Shader::Find("Hidden/MakeupBlit"));
    face->SetTexture("_MainTex", Solid(kFace, kFace, kSkin));
    // The colour (128, 128, 255) encodes an unbent surface normal, so the bump map adds no relief
    // of its own.
    face->SetTexture("_BumpMap", Solid(256, 256, {128, 128, 255, 255}));
    body->SetTexture("_MainTex", Solid(16, 16, kSkin));

    MakeupManager m;  // the GPU blitter
    m.Initialize(avatar::ModelType::Female, MakeupManager::MMU_CM, face, body, lashes, eye, nullptr, blit, {});
    // Fatal on failure, because everything after it dereferences m_FaceCombined.
    ASSERT_TRUE(m.m_FaceCombined);
    // A single texture is set for both eyes; the probes below expect it at the left centre as it
    // is and at the right centre mirrored.
    m.SetEyelinerInfoTexture(LeftRight(64, 32));
    m.SetBlushInfoTexture(Solid(100, 100, {255, 255, 255, 255}));
    // Colours given to the setters run from 0 to 1, unlike the 0 to 255 of the pixels. White times
    // this tint gives (0, 255, 0), so an untinted blush would fail the probes.
    m.SetBlushInfoColor({0, 1, 0, 1});  // tinted green
    ASSERT_EQ(face->GetTexture("_MainTex"), m.m_FaceCombined);

    auto px = ReadBack(*m.m_FaceCombined);
    // Captures px by reference, so after px is read again further down the same lambda looks at
    // the new pixels. Rows count from the bottom, so a larger y is higher on the face.
    auto at = [&px](int x, int y) { return px[static_cast<std::size_t>(y) * kFace + x]; };
    // The offsets follow from the decal sizes. The eyeliner reaches 32 pixels sideways and 16 up
    // from its centre, so 16 sideways is the middle of one half and 24 up is clear of it. The
    // blush reaches 50 pixels, so 45 is still inside and 60 is outside.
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
        // The channels are printed through int because a byte would be streamed as a character.
        Color32 c = at(p.x, p.y);
        EXPECT_TRUE(Near(c, p.expected)) << p.what << ": got " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }

    // A second face pass starts again from the base: no decal is drawn twice over.
    m.SetBlushInfoAlpha(0.0f);
    // With alpha 0 the centre must be bare skin again, which fails if the new pass blends over the
    // previous result. The eyeliner probe shows that the decals that did not change are still
    // there.
    px = ReadBack(*m.m_FaceCombined);
    EXPECT_TRUE(Near(at(1024, 1024), kSkin));
    EXPECT_TRUE(Near(at(1255 - 16, 714), kRed));
}

// The GPU blitter, counting clipped blits, or refusing to clip so every pass
// draws the whole face (the reference a clipped pass must equal).
class GpuBlitterProbe : public avatar::MakeUp::MakeupBlitter {
public:
    explicit GpuBlitterProbe(bool clips) : clips_(clips) {}
    // Targets come from the real GPU blitter, so both the clipping and the whole-face side draw
    // into real render textures and can be read back.
    std::shared_ptr<engine::RenderTexture> CreateTarget(int width, int height) override {
        return gpu_->CreateTarget(width, height);
    }
    void Blit(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest, engine::Material& m,
              int pass) override {
        ++whole;
        gpu_->Blit(source, dest, m, pass);
    }
    // This answer is what sets the two sides of the comparison apart: with false, the compositor
    // is expected to do without BlitClipped and redraw the whole face.
    bool ClipsBlits() const override { return clips_; }
    void BlitClipped(const std::shared_ptr<engine::Texture>& source, engine::RenderTexture& dest,
                     engine::Material& m, int pass, const engine::Rect& clip) override {
        ++clipped;
        // The base and the decals in these tests are Texture2D objects, for which the cast gives
        // null. A source that is a render texture is therefore a copy the compositor made itself.
        if (dynamic_cast<engine::RenderTexture*>(source.get())) ++fromPrefix;
        gpu_->BlitClipped(source, dest, m, pass, clip);
    }
    // Running totals that are not reset between steps; the test compares values taken before and
    // after a step.
    int whole = 0, clipped = 0;
    int fromPrefix = 0;  // clipped copies out of a target: the base and lower decals kept aside

private:
    bool clips_;
    std::shared_ptr<avatar::MakeUp::MakeupBlitter> gpu_ = avatar::MakeUp::GpuMakeupBlitter();
};

// Every texel differs from its neighbours, alpha included, so a pixel
// blended twice, missed or taken from a stale decal shows.
std::shared_ptr<engine::Texture2D> Pattern(int w, int h, int seed) {
    // Made with mip levels, and Apply() below refreshes them, because one step shrinks a decal and
    // then samples the smaller levels.
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, true);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h);
    // The casts wrap at 256: with seed 1, x = 7 gives red 7 * 37 + 11 = 270, stored as 14. Alpha
    // stays between 60 and 249, so no texel is fully clear or fully opaque and what lies beneath a
    // decal affects the result.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * w + x] = Color32(static_cast<std::uint8_t>(x * 37 + seed * 11),
                                                              static_cast<std::uint8_t>(y * 53 + seed * 29),
                                                              static_cast<std::uint8_t>((x + y) * 17 + seed),
                                                              static_cast<std::uint8_t>(60 + (x * 7 + y * 13 + seed) % 190));
    t->SetPixels32(px);
    t->Apply();
    return t;
}

// Runs the same list of changes on two compositors and demands equal pixels after each step. The
// steps build on one another, so inserting, removing or reordering one can change what the later
// ones expect to be clipped or kept.
TEST_F(GpuCompositorTest, EveryChangeAfterOthersLeavesTheFaceAsAWholeRecompositionWould) {
    // A non-square face with overlapping decals; one compositor redraws only
    // where a change shows, the other redraws the whole face every pass.
    constexpr int kW = 176, kH = 104;
    // One compositor with the parts the test needs to look into. The blitter is shared with the
    // manager so that its counters stay readable here. The manager is declared last and so is
    // destroyed first, before the material and this reference to the blitter.
    struct Side {
        std::shared_ptr<GpuBlitterProbe> blitter;
        std::shared_ptr<engine::Material> face;
        std::unique_ptr<MakeupManager> m;
    };
    // Both sides use the same base and bump textures, so one edit in place reaches both and any
    // difference comes from the compositing.
    auto faceBase = Pattern(kW, kH, 1);
    auto bumpBase = Solid(kW, kH, {128, 128, 255, 255});
    auto make = [&](bool clips) {
        Side s;
        s.blitter = std::make_shared<GpuBlitterProbe>(clips);
        s.face = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
        s.face->SetTexture("_MainTex", faceBase);
        s.face->SetTexture("_BumpMap", bumpBase);
        auto body = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Body"));
        body->SetTexture("_MainTex", Solid(8, 8, kSkin));
        auto mat = [](const char* n) { return std::make_shared<engine::Material>(engine::Shader::Find(n)); };
        s.m = std::make_unique<MakeupManager>(s.blitter);
        s.m->Initialize(avatar::ModelType::Female, MakeupManager::MMU_CM, s.face, body, mat("Stage/Eyelash"),
                        mat("Stage/Eye"), nullptr, mat("Hidden/MakeupBlit"), {});
        // Centres inside this small face, overlapping one another.
        const engine::Vector2Int centres[9] = {{70, 60}, {104, 60}, {72, 56}, {102, 56}, {74, 64},
                                               {100, 64}, {88, 50}, {90, 30}, {120, 44}};
        // Replaces the centres of slots 0 to 8 after Initialize and before any decal is set. The
        // Female centres seen in the first test, such as (1255, 714), lie far outside a face of
        // 176 by 104.
        for (int p = 0; p <= 8; ++p) s.m->m_MakeUpImages[p].m_Center = centres[p];
        return s;
    };
    Side inc = make(true), ref = make(false);
    ASSERT_TRUE(inc.m->m_FaceCombined && ref.m->m_FaceCombined);

    // Each decal has its own seed, so one drawn in place of another shows. The second shadow is
    // taller and narrower than the first (18 by 22 against 30 by 14), so swapping them must also
    // clear what the old one covered.
    auto liner = Pattern(24, 10, 2), shadow = Pattern(30, 14, 3), shadow2 = Pattern(18, 22, 4),
         lid = Pattern(16, 8, 5), blush = Pattern(56, 40, 6), lips = Pattern(40, 16, 7), line = Pattern(20, 28, 8);
    using Step = std::function<void(MakeupManager&)>;
    // One step with what the incremental side may do in it. The two expectations concern only how
    // it draws; the pixels must match the whole-face side in each case.
    struct Case {
        const char* what;
        Step step;
        bool redrawsOnlyPart;  // the incremental side must clip this pass
        int fromPrefix = -1;   // 1: it must start from the kept base and lower decals, 0: must not, -1: either
    } cases[] = {
        {"every decal dressed", [&](MakeupManager& m) {
             m.SetEyelinerInfoTexture(liner);
             m.SetEyeMakeupInfoTexture(shadow);
             m.SetEyeLidInfoTexture(lid);
             m.SetBlushInfoTexture(blush);
             m.SetLipGlossInfoTexture(lips);  // slot 7 is drawn by the next face pass
             m.SetFaceLineInfoTexture(line);
         }, true},
        {"blush alpha, under later decals", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.35f); }, true},
        {"eyeliner colour, under every other decal", [](MakeupManager& m) { m.SetEyelinerInfoColor({0.2f, 0.9f, 0.4f, 1}); }, true},
        {"eye shadow in its own colours", [](MakeupManager& m) { m.SetEyeMakeupInfoColor({1, 0, 0, 1}, true); }, true},
        {"eye shadow swapped for one of another size", [&](MakeupManager& m) { m.SetEyeMakeupInfoTexture(shadow2); }, true},
        {"face line moved: old and new place", [](MakeupManager& m) { m.SetFacelinerPosX(40.7f); }, true},
        {"face line turned", [](MakeupManager& m) { m.SetFacelinerRot(0.7f); }, true},
        {"face line shrunk (mip levels)", [](MakeupManager& m) { m.SetFacelinerSize(0.6f); }, true},
        {"blush pixels edited in place, then another decal changes", [&](MakeupManager& m) {
             // The incremental side is stepped first, so the edit is in place before either side
             // redraws. The edit itself calls no manager; the alpha setter after it starts the
             // pass that has to notice the new blush pixels.
             if (&m == inc.m.get()) {  // the texture is shared: edit it once
                 blush->SetPixel(3, 3, engine::Color(0, 0, 1, 1));
                 blush->SetPixel(50, 30, engine::Color(1, 1, 0, 0.5f));
                 blush->Apply();
             }
             m.SetFacelinerInfoAlpha(0.8f);
         }, true},
        {"blush sampled another way, then another decal changes", [&](MakeupManager& m) {
             // The filter mode changes how the blush is sampled while its pixels stay the same, so
             // noticing pixel edits alone would leave the old look on the face.
             if (&m == inc.m.get()) blush->setFilterMode(engine::FilterMode::Point);
             m.SetEyelinerInfoAlpha(0.5f);
         }, true},
        {"nothing changes", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.35f); }, false},
        {"face line taken off", [](MakeupManager& m) { m.SetFaceLineInfoTexture(nullptr); }, true},
        {"a decal over more than half the face", [](MakeupManager& m) {
             // Solid runs inside the step, so each side gets its own texture with equal pixels. A
             // change this large is expected to be drawn whole, without any clipped blit.
             m.SetFaceLineInfoTexture(Solid(150, 90, {10, 200, 30, 120}));
         }, false},
        {"base pixels edited in place", [&](MakeupManager& m) {
             if (&m == inc.m.get()) {
                 // The base lies under the whole face, so an edit to it can show anywhere and
                 // clipping to the changed decal would leave old base pixels behind.
                 faceBase->SetPixel(5, 5, engine::Color(1, 1, 1, 1));
                 faceBase->Apply();
             }
             m.SetBlushInfoAlpha(0.6f);
         }, false},
        // A decal changed pass after pass redraws from itself up, over a
        // kept copy of the base and the decals below it.
        {"the large face line swapped for a small one", [](MakeupManager& m) {
             // The new line is small, but the place of the large one it replaces has to be redrawn
             // too, so this pass is whole as well.
             m.SetFaceLineInfoTexture(Pattern(20, 28, 9));
         }, false},
        {"blush alpha once more after a whole pass", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.4f); }, true, 0},
        {"blush alpha again: lower decals kept aside", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.45f); }, true, 1},
        {"blush colour, from the kept copy", [](MakeupManager& m) { m.SetBlushInfoColor({0.9f, 0.3f, 0.2f, 1}); }, true, 1},
        {"blush pixels edited in place", [&](MakeupManager& m) {
             if (&m == inc.m.get()) {
                 // The kept copy holds only what lies below the blush, so editing the blush itself
                 // leaves the copy valid and the pass must still start from it.
                 blush->SetPixel(20, 20, engine::Color(0, 1, 0, 0.7f));
                 blush->Apply();
             }
             m.SetBlushInfoAlpha(0.5f);
         }, true, 1},
        {"face line moved, above the kept decals", [](MakeupManager& m) { m.SetFacelinerPosX(100.3f); }, true, 1},
        {"eye shadow alpha, below the kept decals", [](MakeupManager& m) { m.SetEyeMakeupInfoAlpha(0.3f); }, true, 0},
        {"eye shadow alpha again: kept from the base", [](MakeupManager& m) { m.SetEyeMakeupInfoAlpha(0.6f); }, true, 1},
        {"face line moved, above the kept copy", [](MakeupManager& m) { m.SetFacelinerPosX(96.0f); }, true, 1},
        {"face line again: the kept copy brought up to it", [](MakeupManager& m) { m.SetFacelinerRot(0.3f); }, true, 1},
        {"blush, now under the kept decals", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.2f); }, true, 0},
        {"blush again", [](MakeupManager& m) { m.SetBlushInfoAlpha(0.3f); }, true, 1},
        {"eyelid pixels edited in place under the kept copy", [&](MakeupManager& m) {
             if (&m == inc.m.get()) {
                 // The eyelid is one of the decals inside the kept copy. Starting from that copy
                 // would bring back the old eyelid, so the pass must go back to the base texture.
                 lid->SetPixel(2, 2, engine::Color(1, 0, 1, 1));
                 lid->Apply();
             }
             m.SetBlushInfoAlpha(0.25f);
         }, true, 0},
        {"eyeliner twice: nothing below it to keep", [](MakeupManager& m) {
             // Both calls count as one step. Repeating a change normally makes the second pass use
             // a kept copy, but the eyeliner is the lowest decal, so neither pass may read one.
             m.SetEyelinerInfoAlpha(0.7f);
             m.SetEyelinerInfoAlpha(0.9f);
         }, true, 0},
        {"face line twice", [](MakeupManager& m) {
             // The counters cover both calls together, so it is enough that one of the two passes
             // starts from the kept copy.
             m.SetFacelinerPosY(40.2f);
             m.SetFacelinerPosY(60.9f);
         }, true, 1},
        {"base pixels edited after a kept copy", [&](MakeupManager& m) {
             if (&m == inc.m.get()) {
                 // An edited base makes each copy taken from it stale. This pass must be whole,
                 // and the next step checks that the old copy is not picked up again later.
                 faceBase->SetPixel(90, 52, engine::Color(0, 0, 0, 1));
                 faceBase->Apply();
             }
             m.SetFacelinerPosY(50.0f);
         }, false},
        {"face line after the base changed: nothing kept is used", [](MakeupManager& m) {
             m.SetFacelinerPosY(45.0f);
         }, true, 0},
    };
    for (const Case& c : cases) {
        // The counters only grow, so the values before the step are kept and a rise means that
        // this step made such a blit.
        const int clippedBefore = inc.blitter->clipped, prefixBefore = inc.blitter->fromPrefix;
        // The incremental side has to go first, because the steps that edit a shared texture do so
        // only when called for it.
        c.step(*inc.m);
        c.step(*ref.m);
        EXPECT_EQ(inc.blitter->clipped > clippedBefore, c.redrawsOnlyPart) << c.what;
        // A fromPrefix of -1 leaves the source of the pass unchecked; 0 and 1 demand that a kept
        // copy was not used or was used.
        if (c.fromPrefix >= 0) EXPECT_EQ(inc.blitter->fromPrefix > prefixBefore, c.fromPrefix == 1) << c.what;
        // A partial pass must leave the material pointing at the composited target, not at a kept
        // copy.
        EXPECT_EQ(inc.face->GetTexture("_MainTex"), inc.m->m_FaceCombined) << c.what;
        auto a = ReadBack(*inc.m->m_FaceCombined), b = ReadBack(*ref.m->m_FaceCombined);
        // Fatal on a mismatch, because the loop indexes both arrays by the size of the first.
        ASSERT_EQ(a.size(), b.size());
        // Pixels are compared exactly, alpha included, without the tolerance of Near. The count
        // covers each differing pixel, but only the first three are printed. An index turns into a
        // position by the width: 1000 is x = 1000 % 176 = 120, y = 1000 / 176 = 5.
        int wrong = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && wrong++ < 3)
                ADD_FAILURE() << c.what << ": pixel " << i % kW << "," << i / kW << " is " << int(a[i].r) << ","
                              << int(a[i].g) << "," << int(a[i].b) << "," << int(a[i].a) << ", not " << int(b[i].r)
                              << "," << int(b[i].g) << "," << int(b[i].b) << "," << int(b[i].a);
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

}  // namespace
}  // namespace makeup_test
