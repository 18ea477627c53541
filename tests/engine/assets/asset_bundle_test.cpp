/*
 * Builds asset bundles with BundleWriter, opens them through AssetBundle and compares what loads
 * with what was written. The fixture registers the sample component Marker, so that a template
 * holding references can pass through serialization, and resets the static component and loader
 * registries around every test. Asynchronous tests start requests, check that they are still
 * pending, then run one Player::Frame, which completes them. The closing test needs no bundle: it
 * parses dependency graphs straight from JSON.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/io/zip_archive.h"
#include "tests/support/player_fixture.h"

namespace engine {
namespace {

using nlohmann::json;

// A component with the two kinds of reference templates carry: one into its
// own tree and one to an asset.
class Marker : public Component {
    ENGINE_COMPONENT(Marker)
public:
    Marker() = default;
    // The copy takes over the source's target as it is, so a cloned Marker points into the source
    // tree until RemapReferences has run.
    Marker(const Marker& o) : Component(o), label(o.label), target(o.target), texture(o.texture) {}
    std::string label;
    Ref<Transform> target;
    Ref<Object> texture;
    // Only target is remapped. The texture lies outside the tree, so clones go on sharing the same
    // asset.
    void RemapReferences(const CloneMap& map) override { map.Remap(target); }
};

// Registers a writer and a reader under the name that templates give in "type". The reader refuses
// an entry by filling *error and returning false.
void RegisterMarker() {
    ComponentSerialization::Register(
        "Marker",
        [](const Component& c) {
            // The cast is unchecked, so this writer must only ever be handed Marker components.
            const auto& m = static_cast<const Marker&>(c);
            json j{{"label", m.label}};
            // The target is stored as a path from the root, such as "Bone/Tip", because a pointer
            // means nothing in a file. An unset target leaves the field out, which the reader
            // accepts.
            if (m.target) j["target"] = ComponentSerialization::PathFromRoot(m.target->root(), m.target.get());
            return j;
        },
        [](GameObject& owner, const json& fields, TemplateReadContext& ctx, std::string* error) {
            // The label is checked before AddComponent, so a refused entry leaves no half-filled
            // component on the object.
            if (!fields.contains("label") || !fields["label"].is_string()) {
                *error = "no label";
                return false;
            }
            auto* m = owner.AddComponent<Marker>();
            m->label = fields["label"].get<std::string>();
            if (fields.contains("texture")) m->texture = ctx.ResolveAsset(ComponentSerialization::ReferenceFromJson(fields["texture"]));
            // The path may name a child that has not been built yet, so the lookup is deferred
            // instead of being done here.
            if (fields.contains("target")) {
                const std::string path = fields["target"].get<std::string>();
                // The deferred step holds a Ref and tests it first, so a marker destroyed in the
                // meantime is skipped. It captures ctx by reference, so it must run while the read
                // context is still alive.
                Ref<Marker> self(m);
                ctx.Defer([self, path, &ctx] {
                    if (self) self->target = ctx.FindTransform(path);
                });
            }
            return true;
        });
}

// A literal passes through std::string on its way in, so it would be cut at its first zero byte.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The root carries one usable component, one of an unregistered type and one Marker without a
// label, so a single load covers acceptance and both refusals. Bone is inactive and scaled so that
// these fields are seen to be read.
const json kTemplate = json::parse(R"({
  "name": "Hair_01", "layer": 3, "position": [1, 2, 3],
  "components": [{"type": "Marker", "label": "root", "target": "Bone/Tip", "texture": {"asset": "hair.png"}},
                 {"type": "Unheard", "x": 1},
                 {"type": "Marker"}],
  "children": [{"name": "Bone", "active": false, "scale": [2, 2, 2], "children": [{"name": "Tip"}]},
               {"name": "Mesh"}]
})");

class AssetBundleTest : public stage_test::PlayerFixture {
protected:
    // Reset comes before RegisterMarker, since the other order would throw the registration away
    // again.
    void SetUp() override {
        PlayerFixture::SetUp();
        ComponentSerialization::Reset();
        AssetLoaders::Reset();
        RegisterMarker();
    }
    // Cleanup runs before the base fixture's own teardown, the reverse of the order in SetUp.
    void TearDown() override {
        ComponentSerialization::Reset();
        AssetLoaders::Reset();
        AssetBundle::UnloadUnusedAssets();
        PlayerFixture::TearDown();
    }
    // The order of the AddAsset calls matters: GetAllAssetNames is expected to repeat it, and the
    // stored file names are numbered by it.
    std::vector<std::uint8_t> SampleBundle() {
        // The second argument picks the main asset and has to match the name of an added one, here
        // the template.
        BundleWriter w("model/female/toufa/hair_01.prefab.data", "Hair_01.prefab");
        w.AddAsset("Hair_01.prefab", AssetTypeName::kGameObject, kTemplate.dump(), ".json");
        // The bytes begin like a PNG signature but hold no image, so they serve only where no
        // pixels are decoded.
        w.AddAsset("hair.png", AssetTypeName::kTexture2D, Bytes("\x89PNG fake"), ".png");
        w.AddAsset("notes", AssetTypeName::kTextAsset, std::string("hello"), ".txt");
        w.AddAsset("hair_mat", AssetTypeName::kMaterial,
                   R"({"shader":"Stage/Hair","colors":{"_Color":[1,0.5,0,1]},"floats":{"_Gloss":0.25},
                       "textures":{"_MainTex":{"asset":"hair.png"}}})",
                   ".json");
        // Finish returns a value that may be empty. It is dereferenced unchecked because these
        // fixed inputs are expected to pack.
        return *w.Finish();
    }
};

TEST_F(AssetBundleTest, TemplateHierarchyRoundTripsWithComponentsAndReferences) {
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "model/female/toufa/hair_01.prefab.data");
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Hair_01.prefab", "hair.png", "notes", "hair_mat"}));
    // mainAsset is not typed as a GameObject, so the cast also proves that the main asset was read
    // as a template.
    auto* root = dynamic_cast<GameObject*>(bundle->mainAsset());
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isTemplate());
    EXPECT_EQ(root->name(), "Hair_01");
    EXPECT_EQ(root->layer(), 3);
    EXPECT_EQ(root->transform()->localPosition(), Vector3(1, 2, 3));
    Transform* bone = root->transform()->Find("Bone");
    ASSERT_TRUE(bone);
    EXPECT_FALSE(bone->gameObject()->activeSelf());
    EXPECT_EQ(bone->localScale(), Vector3(2, 2, 2));
    auto markers = root->GetComponents<Marker>();
    ASSERT_EQ(markers.size(), 1u);  // the one without a label is refused, the unknown type skipped
    EXPECT_EQ(markers[0]->target.get(), root->transform()->Find("Bone/Tip"));
    // Comparing pointers shows that the reference inside the template and a direct load by name
    // give one and the same object.
    EXPECT_EQ(markers[0]->texture.get(), bundle->LoadAsset("hair.png"));
    // Both bad components are reported in the log, yet the template around them still loads.
    EXPECT_TRUE(LogContains(LogType::Error, "Unheard"));
    EXPECT_TRUE(LogContains(LogType::Error, "no label"));

    // Written back, the tree reads the same.
    const json again = ComponentSerialization::WriteTemplate(*root);
    EXPECT_EQ(again["children"][0]["children"][0]["name"], "Tip");
    EXPECT_EQ(again["components"][0]["target"], "Bone/Tip");

    // Instances point into their own tree.
    GameObject* copy = Instantiate(root);
    EXPECT_EQ(copy->name(), "Hair_01(Clone)");
    // The copy's target must be the Tip below the copy. Without the remapping it would still be
    // the template's Tip.
    EXPECT_EQ(copy->GetComponent<Marker>()->target.get(), copy->transform()->Find("Bone/Tip"));
}

TEST_F(AssetBundleTest, DataAssetsAndTypedQueries) {
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    ASSERT_TRUE(bundle);
    auto* tex = bundle->LoadAsset<TextureData>("hair.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->codec(), TextureData::Codec::Png);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes")->text(), "hello");
    // The asset exists under this name, but a typed load gives null rather than an object of
    // another type.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("hair.png"), nullptr);  // wrong type
    auto* mat = bundle->LoadAsset<MaterialData>("hair_mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->shader, "Stage/Hair");
    EXPECT_EQ(mat->colors.at("_Color"), Color(1, 0.5f, 0, 1));
    EXPECT_FLOAT_EQ(mat->floats.at("_Gloss"), 0.25f);
    // A material keeps its texture as a reference by name; the texture object itself is not part
    // of MaterialData.
    EXPECT_EQ(mat->textures.at("_MainTex").asset, "hair.png");
    EXPECT_EQ(bundle->LoadAsset("notes"), bundle->LoadAsset("notes"));  // cached
    EXPECT_EQ(bundle->LoadAsset("hair"), bundle->LoadAsset("hair.png"));  // name without extension
    EXPECT_EQ(bundle->LoadAllAssets<TextAsset>().size(), 1u);
    EXPECT_EQ(bundle->LoadAllAssets().size(), 4u);
    EXPECT_EQ(bundle->LoadAsset("absent"), nullptr);
}

// The loader is registered before the bundle is opened and returns a TextAsset for a texture
// entry, which makes it plain that its result was used and not the built-in TextureData.
TEST_F(AssetBundleTest, RegisteredLoaderReplacesTheDataLoader) {
    AssetLoaders::Register(AssetTypeName::kTexture2D, [](const AssetPayload& p, std::string*) -> std::shared_ptr<Object> {
        return std::make_shared<TextAsset>("decoded " + p.name + " from " + p.file, p.bytes);
    });
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    auto* decoded = bundle->LoadAsset<TextAsset>("hair.png");
    ASSERT_TRUE(decoded);
    // hair.png is the second asset added, so its zero-based index gives the stored name
    // assets/1.png.
    EXPECT_EQ(decoded->name(), "decoded hair.png from assets/1.png");
}

TEST_F(AssetBundleTest, UnloadWithAndWithoutDestroyingAssets) {
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy);
        auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
        // A Ref turns false once its object is destroyed, which lets the checks below tell
        // destroyed assets from surviving ones without touching freed memory.
        Ref<Object> tex = bundle->LoadAsset("hair.png");
        Ref<Object> templ = bundle->LoadAsset("Hair_01.prefab");
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
        bundle->Unload(destroy);
        EXPECT_EQ(static_cast<bool>(tex), !destroy);
        EXPECT_EQ(static_cast<bool>(templ), !destroy);
        // Whether or not the assets were destroyed, a closed bundle loads nothing more.
        EXPECT_EQ(bundle->LoadAsset("notes"), nullptr);
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
        bundle->Unload(true);  // second call: nothing
        // In the pass with destroy false, the assets released by the first call must survive the
        // later Unload(true).
        EXPECT_EQ(static_cast<bool>(tex), !destroy);
        // A template that outlived its bundle has to be destroyed by hand, or it would outlast the
        // test.
        if (templ) DestroyImmediate(templ.get());
    }
}

TEST_F(AssetBundleTest, BrokenBundlesAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Makes a valid zip with the given text as its index. An empty argument leaves the index entry
    // out, while "other" keeps the archive from being empty.
    auto zipWith = [](const std::string& index) {
        ZipWriter w;
        if (!index.empty()) w.Add(AssetBundle::kIndexEntry, index);
        w.Add("other", std::string("x"));
        return *w.Finish();
    };
    // Each case gets one step further than the one before: archive, index entry, JSON syntax,
    // format version, fields of an asset entry.
    const Case cases[] = {
        {"not a zip", Bytes("garbage")},
        {"no index", zipWith("")},
        {"index is not JSON", zipWith("{oops")},
        {"unknown format version", zipWith(R"({"format": 99, "assets": []})")},
        {"index entry without name", zipWith(R"({"format": 1, "assets": [{"name": "a"}]})")},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(AssetBundleTest, AsyncOpenCompletesOnALaterFrame) {
    const std::string path = (tempDir_ / "b.data").string();
    BundleWriter w("b.data", "x");
    w.AddAsset("x", AssetTypeName::kTextAsset, std::string("X"), ".txt");
    ASSERT_TRUE(w.WriteFile(path));
    auto request = AssetBundle::LoadFromFileAsync(path);
    // A file that does not exist still yields a request, and the failure arrives through its
    // callback like a success would.
    auto missing = AssetBundle::LoadFromFileAsync((tempDir_ / "none.data").string());
    int completions = 0;
    request->AddCompleted([&](AssetBundleCreateRequest& r) {
        ++completions;
        EXPECT_TRUE(r.assetBundle());
    });
    missing->AddCompleted([&](AssetBundleCreateRequest& r) {
        ++completions;
        EXPECT_FALSE(r.assetBundle());
        EXPECT_FALSE(r.error().empty());
    });
    // Even a small file that is already on disk must not complete inside the call, so callers have
    // time to attach callbacks.
    EXPECT_FALSE(request->isDone());
    Player::Frame();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(completions, 2);
    auto bundle = request->TakeAssetBundle();
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("x")->text(), "X");
}

TEST_F(AssetBundleTest, AsyncAssetReadsCompleteOnTheNextFrame) {
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    ASSERT_TRUE(bundle);
    struct Case {
        const char* name;
        bool found;
        bool isTemplate;
    } cases[] = {
        {"notes", true, false},
        {"Hair_01.prefab", true, true},
        {"Hair_01", true, true},  // without its extension, as LoadAsset finds it
        {"absent", false, false},
    };
    // Requests are kept in the order of the cases, so index i pairs a request with its
    // expectations below.
    std::vector<std::shared_ptr<AssetBundleRequest>> requests;
    for (const Case& c : cases) requests.push_back(bundle->LoadAssetAsync(c.name));
    for (auto& r : requests) EXPECT_FALSE(r->isDone());
    Player::Frame();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(requests[i]->isDone()) << c.name;
        EXPECT_EQ(requests[i]->asset() != nullptr, c.found) << c.name;
        EXPECT_EQ(dynamic_cast<GameObject*>(requests[i]->asset()) != nullptr, c.isTemplate) << c.name;
        // sharedAsset is empty for a template even when it was found; callers reach a template
        // through asset() alone.
        EXPECT_EQ(requests[i]->sharedAsset() != nullptr, c.found && !c.isTemplate) << c.name;
    }
    // Unloading the bundle with its assets destroys the template the request read.
    bundle->Unload(true);
    // Request 1 is Hair_01.prefab. Its asset() must turn null instead of keeping a dangling
    // pointer.
    EXPECT_EQ(requests[1]->asset(), nullptr);
}

TEST_F(AssetBundleTest, AsyncAssetReadOfABundleClosedMeanwhileGivesNothing) {
    // One pass closes the bundle with Unload and keeps the object, the other destroys the object
    // itself while the read is pending.
    for (bool destroy : {false, true}) {
        auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
        auto request = bundle->LoadAssetAsync("notes");
        if (destroy) {
            bundle.reset();
        } else {
            bundle->Unload(false);
        }
        Player::Frame();
        // The request still completes, so code waiting for it is not left hanging.
        EXPECT_TRUE(request->isDone()) << destroy;
        EXPECT_EQ(request->asset(), nullptr) << destroy;
        EXPECT_TRUE(LogContains(LogType::Error, "was unloaded before notes was read")) << destroy;
    }
}

TEST_F(AssetBundleTest, ManifestWalksDependenciesAndRefusesCycles) {
    auto ok = AssetBundleManifest::Parse(R"({"bundles":[
        {"name":"a.data","dependencies":["b.data","c.data"],"hash":"aa"},
        {"name":"b.data","dependencies":["c.data"]},
        {"name":"c.data"}]})",
                                         nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetAllAssetBundles(), (std::vector<std::string>{"a.data", "b.data", "c.data"}));
    EXPECT_EQ(ok->GetDirectDependencies("a.data"), (std::vector<std::string>{"b.data", "c.data"}));
    // Dependencies come before what needs them, each once: a.data leads to b.data, which first
    // needs c.data, giving c then b; the direct link from a.data to c.data adds nothing more.
    EXPECT_EQ(ok->GetAllDependencies("a.data"), (std::vector<std::string>{"c.data", "b.data"}));
    EXPECT_EQ(ok->GetAssetBundleHash("a.data"), "aa");
    EXPECT_EQ(ok->GetAssetBundleHash("zzz"), "");

    // Refused in turn: a cycle of two bundles, a bundle depending on itself, a dependency that is
    // not listed, and a document without "bundles".
    const char* bad[] = {
        R"({"bundles":[{"name":"a.data","dependencies":["b.data"]},{"name":"b.data","dependencies":["a.data"]}]})",
        R"({"bundles":[{"name":"a.data","dependencies":["a.data"]}]})",
        R"({"bundles":[{"name":"a.data","dependencies":["ghost.data"]}]})",
        R"({"nothing": 1})",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(AssetBundleManifest::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    AssetBundleManifest::Parse(bad[0], &error);
    EXPECT_NE(error.find("cycle"), std::string::npos) << error;

    // Comparing the two JSON texts shows that writing and parsing lose nothing that ToJson
    // records.
    auto reparsed = AssetBundleManifest::Parse(ok->ToJson(), nullptr);
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->ToJson(), ok->ToJson());
}

}  // namespace
}  // namespace engine
