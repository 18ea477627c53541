// Graphics assets in bundles: the binary mesh payload (round trip and the
// payloads it refuses), textures and materials read from a bundle, and the
// template fields of the renderers, cameras and lights.

#include <gtest/gtest.h>

#include <functional>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/texture.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using namespace engine;
using json = nlohmann::json;

// Two triangles in two sub-meshes, every channel, two bones, two shapes.
Mesh FullMesh() {
    Mesh m("Full");
    m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    m.setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    // The third tangent has w = -1, unlike the others, so a reader that drops or fixes the sign is
    // caught.
    m.setTangents({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}});
    m.setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m.setColors({Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1), Color(1, 1, 1, 0.5f)});
    // The count is set first so that sub-mesh 1 exists when its triangles are assigned.
    m.setSubMeshCount(2);
    m.SetTriangles({0, 1, 2}, 0);
    m.SetTriangles({0, 2, 3}, 1);
    // Each entry holds four bone indices, then their four weights. Vertex 0 is split 0.75 to 0.25
    // between bones 0 and 1; the others follow one bone fully.
    m.setBoneWeights({{0, 1, 0, 0, 0.75f, 0.25f, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0},
                      {0, 0, 0, 0, 1, 0, 0, 0}});
    // A bind pose takes mesh space into the bone's space, so a bone at height 1 has a y
    // translation of -1.
    Matrix4x4 second;
    second.m[3][1] = -1;  // bone 1 sits one metre up
    m.setBindposes({Matrix4x4::identity(), second});
    // This shape carries normal deltas and the next one none, so both forms of a shape go through
    // the format. The second name is not ASCII, which checks that names are kept byte for byte.
    m.AddBlendShapeFrame("up", 100, {{0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
                         {{0, 0.1f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    m.AddBlendShapeFrame("\xe5\x98\xb4", 100, {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 2}});
    return m;
}

TEST(MeshFormatTest, RoundTripKeepsEveryChannel) {
    const Mesh original = FullMesh();
    const auto bytes = MeshFormat::Write(original);
    std::string error;
    auto read = MeshFormat::Read(bytes, "copy", &error);
    ASSERT_TRUE(read) << error;
    // The name comes from the caller's argument; the mesh that was written is called Full.
    EXPECT_EQ(read->name(), "copy");
    EXPECT_EQ(read->vertices(), original.vertices());
    EXPECT_EQ(read->normals(), original.normals());
    ASSERT_EQ(read->tangents().size(), 4u);
    EXPECT_EQ(read->tangents()[2].w, -1.f);
    EXPECT_EQ(read->uv(), original.uv());
    ASSERT_EQ(read->colors().size(), 4u);
    EXPECT_EQ(read->colors()[3], original.colors()[3]);
    ASSERT_EQ(read->subMeshCount(), 2);
    EXPECT_EQ(read->GetTriangles(1), original.GetTriangles(1));
    ASSERT_EQ(read->boneWeights().size(), 4u);
    EXPECT_EQ(read->boneWeights()[0].boneIndex1, 1);
    EXPECT_EQ(read->boneWeights()[0].weight0, 0.75f);
    ASSERT_EQ(read->bindposes().size(), 2u);
    EXPECT_EQ(read->bindposes()[1].m[3][1], -1.f);
    ASSERT_EQ(read->blendShapeCount(), 2);
    EXPECT_EQ(read->GetBlendShapeName(1), "\xe5\x98\xb4");
    EXPECT_EQ(read->blendShapes()[0].deltaNormals.size(), 4u);
    // A shape without normal deltas must read back as empty, not as four zero vectors.
    EXPECT_TRUE(read->blendShapes()[1].deltaNormals.empty());
    EXPECT_EQ(read->blendShapes()[1].deltaVertices[3], Vector3(0, 0, 2));
    // Comparing bytes also covers values not checked one by one above, and shows that writing is
    // repeatable.
    EXPECT_EQ(MeshFormat::Write(*read), bytes) << "written again, the same bytes";
}

TEST(MeshFormatTest, RefusesBrokenPayloads) {
    const auto good = MeshFormat::Write(FullMesh());
    // Copies the good payload and overwrites four bytes, lowest byte first, so a case differs from
    // a valid payload in a single field.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    // Offsets: magic 0, version 4, vertex count 8, channels 12, positions 16.
    const std::size_t firstIndex = 16 + 4 * 12 * 2 + 4 * 16 * 2 + 4 * 8 + 4 * 32 + 4 + 4;
    // firstIndex adds up to 16 + 96 + 128 + 32 + 128 + 8 = 408: the header, the channels of four
    // vertices, and two four-byte values ahead of the indices. Changing the channels or the vertex
    // count of FullMesh moves it.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "cut short"},
        {"cut in the middle", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), "cut short"},
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "cut short"},
        {"trailing bytes", [&] { auto b = good; b.push_back(0); return b; }(), "bytes after"},
        {"another magic", patched(0, 0x48534D58), "not a mesh payload"},
        {"a later version", patched(4, 2), "format 2"},
        {"a vertex count past the payload", patched(8, 0x40000000), "larger than the payload"},
        {"an unknown channel", patched(12, 0xFF), "unknown vertex channels"},
        {"an index past the vertices", patched(firstIndex, 9), "past the 4 vertices"},
    };
    // The large vertex count is chosen with care: 0x40000000 positions of 12 bytes wrap round to 0
    // in 32 bits, so a size check done in that width would let it through.
    for (const Case& c : cases) {
        // A fresh string per case keeps an earlier message from satisfying the search.
        std::string error;
        EXPECT_FALSE(MeshFormat::Read(c.bytes, "m", &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

class GfxAssetsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Registration has to come before a test loads its bundle, because loading is what turns
        // mesh, texture and material payloads into objects.
        RegisterGraphicsAssetTypes();
    }

    // A bundle with a 2x2 texture, a material using it, a skinned mesh and a
    // template whose `edit` may change before it is written.
    std::unique_ptr<AssetBundle> Bundle(const std::function<void(json&)>& edit = nullptr) {
        // The second argument names the main asset, so mainAsset() returns the template stored
        // under rig.prefab.
        BundleWriter w("test/rig.prefab.data", "rig.prefab");
        json templ = {
            {"name", "rig"},
            {"components",
             json::array({{{"type", "Camera"}, {"fieldOfView", 35}, {"clearFlags", "SolidColor"},
                           {"backgroundColor", {0.1, 0.2, 0.3, 1}}, {"cullingMask", 5}, {"main", true}},
                          {{"type", "Light"}, {"color", {1, 0.5, 0.25, 1}}, {"intensity", 0.5}},
                          {{"type", "Skybox"}, {"material", {{"asset", "skin"}}}, {"enabled", false}}})},
            {"children",
             json::array({{{"name", "body"},
                           {"components", json::array({{{"type", "SkinnedMeshRenderer"},
                                                        {"mesh", {{"asset", "full"}}},
                                                        {"materials", json::array({{{"asset", "skin"}}, {{"asset", "skin"}}})},
                                                        {"bones", json::array({"root", "root/upper"})},
                                                        {"rootBone", "root"},
                                                        {"blendShapeWeights", {0, 40}}}})}},
                          {{"name", "prop"},
                           {"components", json::array({{{"type", "MeshFilter"}, {"mesh", {{"asset", "full"}}}},
                                                       {{"type", "MeshRenderer"},
                                                        {"materials", json::array({{{"asset", "skin"}}})}}})}},
                          {{"name", "root"}, {"children", json::array({{{"name", "upper"}, {"position", {0, 1, 0}}}})}}})}};
        // The edit works on the JSON before it is turned into text, so a test can spoil one field
        // and leave the rest of the bundle valid.
        if (edit) edit(templ);
        w.AddAsset("rig.prefab", "GameObject", templ.dump(), ".json");
        w.AddAsset("full", "Mesh", MeshFormat::Write(FullMesh()), ".bytes");
        // In reading order the pixels are red and green, then blue and white. No two are alike, so
        // a flipped image is noticed.
        const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        w.AddAsset("checker.png", "Texture2D", ImageCodec::EncodePNG(rgba, 2, 2), ".png");
        // The _BumpMap entry names an asset the bundle does not hold, on purpose: the material
        // must still load without it.
        json skin = {{"shader", "Stage/Lit"},
                     {"colors", {{"_Color", {0.5, 0.5, 0.5, 1}}}},
                     {"floats", {{"_Glossiness", 0.25}}},
                     {"textures", {{"_MainTex", {{"asset", "checker.png"}}}, {"_BumpMap", {{"asset", "missing.png"}}}}}};
        w.AddAsset("skin", "Material", skin.dump(), ".json");
        auto bytes = w.Finish();
        // A failed write gives a null bundle, which callers have to check before use.
        if (!bytes) return nullptr;
        return AssetBundle::LoadFromMemory(std::move(*bytes));
    }
};

TEST_F(GfxAssetsTest, TemplateReadsRenderersCameraLightAndSkyWithSharedAssets) {
    auto bundle = Bundle();
    ASSERT_TRUE(bundle);
    auto* templ = dynamic_cast<GameObject*>(bundle->mainAsset());
    ASSERT_TRUE(templ);
    // Instantiate makes a copy of the template. What follows checks which objects the copy has of
    // its own and which it shares with the bundle.
    GameObject* go = Instantiate(templ);
    Transform* root = go->transform();

    auto* smr = root->Find("body")->gameObject()->GetComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(smr);
    EXPECT_EQ(smr->sharedMesh(), bundle->LoadSharedAsset("full")) << "the bundle's mesh, shared";
    // The body child is listed before the root child that its bones point into, so bone paths can
    // be resolved only once the whole tree exists. They must then lead to transforms of this
    // instance, not of the template.
    ASSERT_EQ(smr->bones().size(), 2u);
    EXPECT_EQ(smr->bones()[1].get(), root->Find("root/upper")) << "bones are the instance's";
    EXPECT_EQ(smr->rootBone(), root->Find("root"));
    EXPECT_EQ(smr->GetBlendShapeWeight(1), 40.f);
    ASSERT_EQ(smr->sharedMaterials().size(), 2u);
    auto material = smr->sharedMaterials()[0];
    EXPECT_EQ(material, bundle->LoadSharedAsset("skin"));
    EXPECT_EQ(material->shader()->name(), "Stage/Lit");
    EXPECT_EQ(material->GetFloat("_Glossiness"), 0.25f);
    auto texture = std::dynamic_pointer_cast<Texture2D>(material->mainTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->name(), "checker.png");
    // Texture rows count from the bottom while PNG rows count from the top. Red, the first pixel
    // in the file, is therefore at (0, 1), and blue, which starts the second row, at (0, 0).
    EXPECT_EQ(texture->GetPixel(0, 1), Color(1, 0, 0, 1)) << "the PNG's first (top) row is the texture's upper row";
    EXPECT_EQ(texture->GetPixel(0, 0), Color(0, 0, 1, 1));
    EXPECT_FALSE(material->GetTexture("_BumpMap"));
    EXPECT_TRUE(LogContains(LogType::Warning, "missing.png")) << "a missing texture is reported, the rest stays";

    auto* prop = root->Find("prop")->gameObject();
    ASSERT_TRUE(prop->GetComponent<MeshFilter>());
    // Comparing pointers shows that two components naming the same asset share one object, so
    // nothing is loaded twice.
    EXPECT_EQ(prop->GetComponent<MeshFilter>()->sharedMesh(), smr->sharedMesh());
    EXPECT_EQ(prop->GetComponent<MeshRenderer>()->sharedMaterial(), material);

    auto* cam = go->GetComponent<Camera>();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->fieldOfView(), 35.f);
    EXPECT_EQ(cam->nearClipPlane(), 0.3f) << "absent fields keep the defaults";
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->backgroundColor(), Color(0.1f, 0.2f, 0.3f, 1));
    // The mask has one bit per layer; 5 selects layers 0 and 2.
    EXPECT_EQ(cam->cullingMask(), 5u);
    EXPECT_TRUE(cam->isMainCamera());
    auto* light = go->GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->intensity(), 0.5f);
    EXPECT_EQ(light->color(), Color(1, 0.5f, 0.25f, 1));
    auto* sky = go->GetComponent<Skybox>();
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->material(), bundle->LoadSharedAsset("skin")) << "the backdrop's sky shares the bundle's material";
    EXPECT_FALSE(sky->enabled());

    // Written back, the fields read the same.
    const json written = ComponentSerialization::WriteTemplate(*go);
    const json& body = written["children"][0]["components"][0];
    EXPECT_EQ(body["type"], "SkinnedMeshRenderer");
    EXPECT_EQ(body["mesh"]["asset"], "full");
    EXPECT_EQ(body["bones"], json::array({"root", "root/upper"}));
    EXPECT_EQ(body["rootBone"], "root");
    EXPECT_EQ(body["blendShapeWeights"][1], 40.f);
    EXPECT_EQ(written["components"][0]["clearFlags"], "SolidColor");
    EXPECT_EQ(written["components"][1]["intensity"], 0.5f);
    EXPECT_EQ(written["components"][2]["material"]["asset"], "skin");
    EXPECT_EQ(written["components"][2]["enabled"], false);
    // The instance goes first, so that none of its components still uses the mesh and material
    // when the bundle unloads them.
    DestroyImmediate(go);
    bundle->Unload(true);
}

TEST_F(GfxAssetsTest, BadComponentFieldsLeaveTheComponentOutAndTheTreeIn) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        // A fragment of the logged message. The last case includes the field name because the
        // second already expects the same words about 'full', and a match on those alone could
        // come from the wrong component.
        const char* error;
    } cases[] = {
        {"a mesh that is not there", [](json& t) { t["children"][0]["components"][0]["mesh"]["asset"] = "ghost"; },
         "'ghost' not found"},
        {"a material of another type", [](json& t) { t["children"][0]["components"][0]["materials"][0]["asset"] = "full"; },
         "'full' not found or of another type"},
        {"fewer bones than bind poses", [](json& t) { t["children"][0]["components"][0]["bones"] = json::array({"root"}); },
         "1 bones for a mesh with 2 bind poses"},
        {"a bone path that is no text", [](json& t) { t["children"][0]["components"][0]["bones"][0] = 3; },
         "a bone path must be a text"},
        {"unknown clear flags", [](json& t) { t["components"][0]["clearFlags"] = "Sky"; }, "unknown clear flags"},
        {"a colour of three numbers", [](json& t) { t["components"][1]["color"] = {1, 1, 1}; }, "\"color\" must be"},
        {"a sky material that is a mesh", [](json& t) { t["components"][2]["material"]["asset"] = "full"; },
         "\"material\": asset 'full' not found or of another type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing does not check the component fields, so the bundle is built even with a spoiled
        // template, and the mistake comes to light on loading.
        auto bundle = Bundle(c.edit);
        ASSERT_TRUE(bundle);
        auto* templ = dynamic_cast<GameObject*>(bundle->mainAsset());
        ASSERT_TRUE(templ) << "the tree still loads";
        // Finding a transform two levels down, in another branch than body, shows that the bad
        // component did not take its siblings or their children with it.
        EXPECT_TRUE(templ->transform()->Find("root/upper"));
        EXPECT_TRUE(LogContains(LogType::Error, c.error));
        bundle->Unload(true);
    }
}

TEST_F(GfxAssetsTest, ABrokenTextureOrMeshPayloadIsReportedNotHandedOut) {
    BundleWriter w("test/broken.data", "broken");
    // The payload type is taken from what the caller says, so these bytes are accepted here and
    // fail only when the asset is read.
    w.AddAsset("bad.png", "Texture2D", std::string("not a png"), ".png");
    // This payload ends after four bytes, before the version field at offset 4, hence the cut
    // short message below.
    w.AddAsset("bad", "Mesh", std::string("SMSH"), ".bytes");
    auto bytes = w.Finish();
    ASSERT_TRUE(bytes);
    auto bundle = AssetBundle::LoadFromMemory(std::move(*bytes));
    ASSERT_TRUE(bundle);
    // A payload that cannot be read gives null, not an empty texture or mesh, while the bundle
    // itself stays usable.
    EXPECT_FALSE(bundle->LoadAsset("bad.png"));
    EXPECT_FALSE(bundle->LoadAsset("bad"));
    EXPECT_TRUE(LogContains(LogType::Error, "cut short"));
    bundle->Unload(true);
}

}  // namespace
}  // namespace stage_test
