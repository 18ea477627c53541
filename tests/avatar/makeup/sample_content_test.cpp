// With the sample content: makeup composited on the sample faces (written as
// PNG files for a person to look at) and the sample bone-range tables
// driving the sample skeletons.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "avatar/makeup/makeup_manager.h"
#include "avatar/sculpt/load_json.h"
#include "avatar/sculpt/mesh_control.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"
#include "tools/sample-content/bone_tables.h"
#include "tools/sample-content/role_template.h"
#include "tools/sample-content/skeleton.h"
#include "tools/sample-content/textures.h"

namespace makeup_test {
namespace {

using avatar::MakeUp::MakeupManager;
using sample_content::Kind;

// Packs four consecutive bytes into each pixel and keeps the row order of the image, so pixel i of
// the texture is byte i * 4 onwards of the source.
std::shared_ptr<engine::Texture2D> ToTexture(const sample_content::Image& im) {
    auto t = std::make_shared<engine::Texture2D>(im.width, im.height, engine::TextureFormat::RGBA32, false);
    // The cast comes before the multiplication so that the pixel count is computed in size_t and
    // not in int.
    std::vector<engine::Color32> px(static_cast<std::size_t>(im.width) * im.height);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = {im.rgba[i * 4], im.rgba[i * 4 + 1], im.rgba[i * 4 + 2], im.rgba[i * 4 + 3]};
    t->SetPixels32(px);
    t->Apply(false);
    t->setName(im.name);
    return t;
}

// A single pixel with alpha above zero is enough. A texture that is not a Texture2D cannot be
// examined here and counts as visible, so the test then demands a change from it.
bool Visible(engine::Texture& t) {
    auto* t2 = dynamic_cast<engine::Texture2D*>(&t);
    if (!t2) return true;
    for (const auto& p : t2->GetPixels32())
        if (p.a > 0) return true;
    return false;
}

avatar::ModelType ModelOf(Kind kind) { return kind == Kind::Female ? avatar::ModelType::Female : avatar::ModelType::Male; }

class SampleFaceTest : public stage_test::PlayerFixture {
protected:
    // A skip raised in SetUp keeps the test body from running, but TearDown still runs, so it has
    // to cope with graphics that did not start.
    void SetUp() override {
        PlayerFixture::SetUp();
        if (!engine::Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    }
    // Graphics go down before the base fixture, the reverse of the order in SetUp.
    void TearDown() override {
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }
};

// For each kind the decals are composited over the face colour map, the result is read back and
// compared with the untouched map twice: inside the box of each visible decal, where something
// must differ, and outside all boxes, where nothing may.
TEST_F(SampleFaceTest, DecalsLandOnTheSampleFacesAtTheirCentres) {
    std::map<std::string, sample_content::Image> decals;
    // try_emplace keeps the first image listed for a field, so further textures for the same field
    // are ignored.
    for (auto& t : sample_content::BuildMakeupTextures()) decals.try_emplace(t.field, t.image);
    for (Kind kind : {Kind::Female, Kind::Male}) {
        SCOPED_TRACE(sample_content::KindName(kind));
        auto skeleton = sample_content::BuildSkeleton(kind);
        auto base = ToTexture(sample_content::FaceDiffuse(kind, skeleton));
        auto face = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Face"));
        auto body = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Body"));
        face->SetTexture("_MainTex", base);
        // Only the colour map is composited here; small stand-ins serve the other two.
        face->SetTexture("_BumpMap", std::make_shared<engine::Texture2D>(4, 4));
        body->SetTexture("_MainTex", std::make_shared<engine::Texture2D>(4, 4));
        auto blit = std::make_shared<engine::Material>(engine::Shader::Find("Hidden/MakeupBlit"));

        MakeupManager m;
        m.Initialize(ModelOf(kind), MakeupManager::MMU_CM, face, body,
                     std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eyelash")),
                     std::make_shared<engine::Material>(engine::Shader::Find("Stage/Eye")), nullptr, blit, {});
        // Everything below reads this target back, so the test stops here when there is none.
        ASSERT_TRUE(m.m_FaceCombined);
        // No alpha setter is called, so each decal shows at the strength the manager starts with.
        m.SetEyelinerInfoTexture(ToTexture(decals.at("EyelinerTexture")));
        m.SetEyelinerInfoColor({0.1f, 0.05f, 0.05f, 1});
        m.SetEyeMakeupInfoTexture(ToTexture(decals.at("EyeMakeupeTexture")));
        m.SetEyeMakeupInfoColor({0.55f, 0.3f, 0.65f, 1}, false);
        m.SetEyeLidInfoTexture(ToTexture(decals.at("EyeLidTexture")));
        m.SetBlushInfoTexture(ToTexture(decals.at("BlushTexture")));
        m.SetBlushInfoColor({1, 0.4f, 0.5f, 1});
        m.SetFaceLineInfoTexture(ToTexture(decals.at("FaceLineTexture")));
        m.SetFacelinerInfoColor({0.2f, 0.1f, 0.3f, 1}, false);

        // The target has to be active while ReadPixels runs, and it is released again straight
        // afterwards.
        engine::RenderTexture::setActive(m.m_FaceCombined.get());
        // The copy has the size of the base map, so one index addresses the same pixel in both.
        engine::Texture2D out(base->width(), base->height(), engine::TextureFormat::RGBA32, false);
        out.ReadPixels({0, 0, float(base->width()), float(base->height())}, 0, 0, false);
        engine::RenderTexture::setActive(nullptr);

        // For a person to look at: the composited face of each kind.
        const char* binary = std::getenv("STAGE_BINARY_DIR");
        // Without the environment variable the pictures go below the current directory.
        std::filesystem::path dir = std::filesystem::path(binary ? binary : ".") / "test-artifacts";
        std::filesystem::create_directories(dir);
        auto png = out.EncodeToPNG();
        // A failed write is reported but does not end the test, so the pixel checks still run.
        EXPECT_TRUE(engine::File::WriteAllBytes(
            (dir / (std::string("makeup_") + sample_content::KindName(kind) + ".png")).string(), png));

        // Every decal changes the face inside its own footprint around its
        // centre, and nothing changes outside the footprints.
        auto pixels = out.GetPixels32();
        auto basePixels = base->GetPixels32();
        const int w = base->width(), h = base->height();
        // Sums the differences of red, green and blue and ignores alpha. The threshold absorbs
        // small rounding: 2 + 2 + 2 = 6 still counts as equal, 3 + 2 + 2 = 7 as changed.
        auto differs = [&](int x, int y) {
            auto a = pixels[static_cast<std::size_t>(y) * w + x], b = basePixels[static_cast<std::size_t>(y) * w + x];
            return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
        };
        struct Box {
            int x0, y0, x1, y1;
        };
        // Holds only the boxes of visible decals, so a change made where only a transparent decal
        // lies counts as a stray.
        std::vector<Box> boxes;
        // Slot 7 is not in the list; a change it made outside the other boxes would show up as a
        // stray.
        for (int slot : {0, 1, 2, 3, 4, 5, 6, 8}) {
            const auto& d = m.slot(slot);
            if (!Visible(*d.m_Image)) continue;  // a fully transparent decal changes nothing
            // Half the scaled width, cut to a whole number, plus two pixels of margin for filtered
            // edges: a 256 pixel decal at scale 0.5 gives 64 + 2 = 66.
            const int hw = static_cast<int>(d.m_Scale * d.m_Image->width() / 2) + 2;
            const int hh = static_cast<int>(d.m_Scale * d.m_Image->height() / 2) + 2;
            // Clamping to the map is required, because differs indexes the pixel arrays without a
            // bounds check.
            Box box{std::max(0, d.m_Center.x - hw), std::max(0, d.m_Center.y - hh), std::min(w - 1, d.m_Center.x + hw),
                    std::min(h - 1, d.m_Center.y + hh)};
            boxes.push_back(box);
            int changed = 0;
            // Looking at every second pixel in both directions is enough, since one changed pixel
            // satisfies the check.
            for (int y = box.y0; y <= box.y1; y += 2)
                for (int x = box.x0; x <= box.x1; x += 2) changed += differs(x, y);
            EXPECT_GT(changed, 0) << "slot " << slot << " at " << d.m_Center.x << "," << d.m_Center.y;
        }
        int strays = 0;
        for (int y = 0; y < h; y += 4)
            for (int x = 0; x < w; x += 4) {
                bool inside = false;
                // The box edges are inclusive on all four sides, matching the loops above.
                for (const Box& b : boxes) inside |= x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
                if (!inside) strays += differs(x, y);
            }
        EXPECT_EQ(strays, 0) << "pixels changed outside every decal";
    }
}

// The sample skeleton as scene objects below a root "Role".
engine::GameObject* BuildRole(const sample_content::Skeleton& s) {
    auto* root = engine::GameObject::Create("Role");
    // Holds the objects by bone index, so a bone's parent must come before it in the skeleton's
    // list; a negative parent hangs the bone on the root.
    std::vector<engine::GameObject*> made;
    for (const auto& b : s.bones) {
        auto* go = engine::GameObject::Create(b.name);
        go->transform()->SetParent(b.parent < 0 ? root->transform() : made[b.parent]->transform(), false);
        go->transform()->setLocalPosition({b.localPosition.x, b.localPosition.y, b.localPosition.z});
        go->transform()->setLocalRotation({b.localRotation.x, b.localRotation.y, b.localRotation.z, b.localRotation.w});
        go->transform()->setLocalScale({b.localScale.x, b.localScale.y, b.localScale.z});
        made.push_back(go);
    }
    return root;
}

float AngleGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// Serves the generated bone tables from memory, so the sculpt components load them by path without
// any files.
class SampleSculptTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        for (auto& t : sample_content::BuildBoneTables()) tables[t.path] = t.text;
        // The reader captures this fixture, so it must be removed before the fixture goes;
        // TearDown does that. A path without a table yields nullopt.
        avatar::LoadJson::SetResourceReader([this](const std::string& path) -> std::optional<std::string> {
            auto it = tables.find(path);
            return it == tables.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
    }
    void TearDown() override {
        avatar::LoadJson::SetResourceReader(nullptr);
        PlayerFixture::TearDown();
    }
    std::map<std::string, std::string> tables;
};

TEST_F(SampleSculptTest, TheSampleTablesDriveTheSampleSkeletonsAndHalfwayIsTheRestPose) {
    for (Kind kind : {Kind::Female, Kind::Male}) {
        SCOPED_TRACE(sample_content::KindName(kind));
        auto* role = BuildRole(sample_content::BuildSkeleton(kind));
        auto* mc = role->AddComponent<avatar::MeshControl>();
        mc->InitMesh(ModelOf(kind));
        ASSERT_TRUE(mc->modifyDataGroups);
        // An empty set of groups would let the loops below pass without checking anything.
        ASSERT_GT(mc->modifyDataGroups->size(), 0u);
        for (const auto& g : mc->modifyDataGroups->groups()) {
            for (const auto& ch : g->modifys) {
                ASSERT_TRUE(ch.boneOjb) << g->name << " " << ch.name;
                // Each range is centred on the bone's rest value.
                engine::Transform* t = ch.boneOjb.get();
                // The type number selects the value: 0 to 2 a position axis, 3 to 5 a Euler angle,
                // 6 and up a scale axis. Type 4, for example, reads localEulerAngles()[1].
                auto i = static_cast<int>(ch.type);
                float rest = i <= 2 ? t->localPosition()[i] : i <= 5 ? t->localEulerAngles()[i - 3] : t->localScale()[i - 6];
                float mid = (ch.min + ch.max) / 2;
                // Angles need the circular comparison, as a rest value of 350 and a middle of -10
                // are the same angle.
                if (i >= 3 && i <= 5)
                    EXPECT_LT(AngleGap(rest, mid), 0.05f) << ch.Key();
                else
                    EXPECT_NEAR(rest, mid, 1e-3f) << ch.Key();
            }
        }
        // The second sculpt component is added to the same role after the first, and is only
        // checked for having loaded some groups.
        auto* nm = role->AddComponent<avatar::MeshControl_New>();
        nm->InitMesh(ModelOf(kind));
        EXPECT_TRUE(nm->modifyDataGroups && nm->modifyDataGroups->size() > 0);
    }
}

}  // namespace
}  // namespace makeup_test
