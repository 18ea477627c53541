/*
 * Runs the content builder on small source folders and reads back what it wrote: bundles, manifest
 * and archive. Some sources come ready-made, while others are written into the test's temporary
 * folder so that a header, a payload or a reference can vary from case to case. Refused sources
 * are judged by their error texts, and accepted ones by the dependencies the manifest reports. The
 * last test takes finished archives through the runtime path instead: unpack, load the manifest,
 * then load an object by bundle path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/asset_bundle.h"
#include "engine/core/application.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"
#include "tests/support/player_fixture.h"
#include "tools/content-builder/content_builder.h"
#include "content_fixture.h"

namespace stage_test {
namespace {

// A path set at compile time by the build; the tests name the folders below it.
const std::string kSources = STAGE_CONTENT_FIXTURE_SOURCES;

class ContentBuilderTest : public PlayerFixture {
protected:
    // Derives both outputs from one name: out gives the folder out and the archive out.zip, side
    // by side in the temporary folder, so two builds in one test do not overwrite each other.
    content_builder::Result Build(const std::string& source, const std::string& out) {
        content_builder::Options o{kSources + "/" + source, (tempDir_ / out).string(), (tempDir_ / (out + ".zip")).string()};
        return content_builder::Build(o);
    }
};

TEST_F(ContentBuilderTest, IdenticalSourcesGiveIdenticalFiles) {
    auto first = Build("basic", "one");
    ASSERT_TRUE(first.ok) << (first.errors.empty() ? "" : first.errors[0]);
    // Waits more than a second so that a time stamp kept in whole seconds would differ between the
    // builds and show up in the byte comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto second = Build("basic", "two");
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(first.bundles, second.bundles);
    EXPECT_EQ(engine::File::ReadAllBytes((tempDir_ / "one.zip").string()),
              engine::File::ReadAllBytes((tempDir_ / "two.zip").string()));
    // The archives are compared above as a whole. Comparing the loose files too tells which bundle
    // differs when something does.
    for (const std::string& b : first.bundles) {
        EXPECT_EQ(engine::File::ReadAllBytes((tempDir_ / "one" / b).string()),
                  engine::File::ReadAllBytes((tempDir_ / "two" / b).string()))
            << b;
    }
}

TEST_F(ContentBuilderTest, ArchiveAndManifestDescribeEveryBundle) {
    auto result = Build("basic", "out");
    ASSERT_TRUE(result.ok);
    auto zip = engine::ZipArchive::OpenFile((tempDir_ / "out.zip").string());
    ASSERT_TRUE(zip);
    auto names = zip->EntryNames();
    // The manifest bundle has the same name as the folder it lies in and is written as the last
    // entry.
    EXPECT_EQ(names.back(), "BundleAssets/BundleAssets");
    for (const std::string& b : result.bundles) {
        // The lambda lower-cases a copy; equality then means the bundle key was already lower
        // case.
        EXPECT_EQ(b, [&] { std::string l = b; for (char& c : l) c = static_cast<char>(std::tolower(c)); return l; }());
        EXPECT_NE(std::find(names.begin(), names.end(), "BundleAssets/" + b), names.end()) << b;
    }
    // Leaves out the last entry. The manifest comes at the end although its capital B sorts before
    // the lower-case keys.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end() - 1));

    auto manifestBundle = engine::AssetBundle::LoadFromFile((tempDir_ / "out/BundleAssets").string());
    ASSERT_TRUE(manifestBundle);
    // The cast gives null if the asset is of another type, which the next line catches.
    auto manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(manifestBundle->LoadSharedAsset("AssetBundleManifest"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), result.bundles);
    // References in payloads become dependencies, and explicit ones are kept.
    EXPECT_EQ(manifest->GetDirectDependencies("model/female/toufa/hair_01.prefab.data"),
              (std::vector<std::string>{"texture/hair_01.png.data"}));
    // The order is part of the check: chain_c is listed before chain_b, and the vectors would
    // differ if it were reversed.
    EXPECT_EQ(manifest->GetAllDependencies("scene/chain_a.data"),
              (std::vector<std::string>{"scene/chain_c.data", "scene/chain_b.data"}));
    EXPECT_EQ(manifest->GetAssetBundleHash("effect/spark.prefab.data").size(), 64u);
    EXPECT_NE(manifest->GetAssetBundleHash("effect/spark.prefab.data"), manifest->GetAssetBundleHash("scene/chain_a.data"));

    auto hair = engine::AssetBundle::LoadFromFile((tempDir_ / "out/model/female/toufa/hair_01.prefab.data").string());
    ASSERT_TRUE(hair);
    // The bundle key is lower case, but the name of the main asset keeps the capitals of its
    // source.
    EXPECT_EQ(hair->mainAssetName(), "Hair_01.prefab");
    // Comes last because the manifest loaded from this bundle is read until here.
    manifestBundle->Unload(true);
}

// The source holds several unrelated faults at once. Finding each of their messages after one
// build shows that the builder goes on collecting after the first.
TEST_F(ContentBuilderTest, EveryProblemOfASourceIsReportedAndNothingWritten) {
    auto result = Build("broken_cycle", "bad");
    EXPECT_FALSE(result.ok);
    // Searches the whole list, so the test does not depend on the order in which the faults are
    // found.
    auto has = [&](const std::string& text) {
        for (const std::string& e : result.errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("not a safe relative path")) << result.errors.size();
    EXPECT_TRUE(has("unknown bundle ghost.data"));
    EXPECT_TRUE(has("used twice"));
    // The message follows the cycle and ends on the bundle it started from.
    EXPECT_TRUE(has("dependency cycle: a.data -> b.data -> a.data"));
    EXPECT_FALSE(engine::File::Exists((tempDir_ / "bad.zip").string()));
}

// Controllers are JSON payloads: their clip references across bundles reach
// the manifest, and a controller file that is not JSON is reported.
TEST_F(ContentBuilderTest, ASourceNamesItsBundleExtensionAndManifest) {
    // The source folder is written here because the cases differ only in the header of
    // bundles.json.
    const std::string source = (tempDir_ / "legacy-source").string();
    engine::Directory::CreateDirectory(source);
    // Leaves out the outer braces so a header can be put in front. Coat depends on Cloth/Lining by
    // its explicit list, and Cloth/Lining refers back to Coat through the texture of its material,
    // which makes a cycle.
    const std::string bundles = R"("bundles": [
        {"path": "Coat", "dependencies": ["Cloth/Lining"], "assets": [{"name": "coat", "type": "TextAsset", "text": "c"}]},
        {"path": "Cloth/Lining", "assets": [{"name": "lining", "type": "TextAsset", "text": "l"},
          {"name": "ref", "type": "Material", "object": {"shader": "Unlit/Color",
            "textures": {"_MainTex": {"bundle": "Coat", "asset": "coat"}}}}]}])";
    // The header is pasted between the opening brace and the bundles key, so one that is not empty
    // must end with a comma. The error is a piece of text looked for in the first message.
    struct Case {
        const char* what;
        std::string header;
        const char* error;
    } cases[] = {
        // The reference back to Coat names it with the source's extension, so
        // both spellings close the same cycle.
        {"defaults", "", "dependency cycle"},
        {"named", R"("extension": ".assetbundle", "manifest": "LegacyAssets",)", "dependency cycle"},
        {"bad extension", R"("extension": "ab",)", "\"extension\""},
        {"two dots", R"("extension": ".a.b",)", "\"extension\""},
        {"manifest in a folder", R"("manifest": "../LegacyAssets",)", "\"manifest\""},
    };
    // Expects every case to be refused, which lets them share one source file and one output
    // folder.
    for (const Case& c : cases) {
        engine::File::WriteAllText(source + "/bundles.json", "{" + c.header + bundles + "}");
        const auto r = content_builder::Build({source, (tempDir_ / "legacy-out").string(), ""});
        EXPECT_FALSE(r.ok) << c.what;
        // Stops here when the list is empty, since the next line reads its first element.
        ASSERT_FALSE(r.errors.empty()) << c.what;
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << c.what << ": " << r.errors[0];
    }
    // Without the cycle, the named extension and manifest are what is written.
    const std::string acyclic = R"("bundles": [
        {"path": "Coat", "dependencies": ["Cloth/Lining"], "assets": [{"name": "coat", "type": "TextAsset", "text": "c"}]},
        {"path": "Cloth/Lining", "assets": [{"name": "lining", "type": "TextAsset", "text": "l"}]},
        {"path": "Old.assetbundle", "assets": [{"name": "old", "type": "TextAsset", "text": "o"}]}])";
    engine::File::WriteAllText(source + "/bundles.json",
                               R"({"extension": ".assetbundle", "manifest": "LegacyAssets",)" + acyclic + "}");
    const std::string out = (tempDir_ / "legacy-out").string();
    const auto r = content_builder::Build({source, out, (tempDir_ / "legacy.zip").string()});
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    // The extension is added where it is absent but not doubled: Old.assetbundle becomes
    // old.assetbundle. The keys are lower case and sorted, so cloth/lining comes before coat
    // although it was listed after it.
    EXPECT_EQ(r.bundles, (std::vector<std::string>{"cloth/lining.assetbundle", "coat.assetbundle", "old.assetbundle"}));
    // With a manifest name given, the default name must not be written beside it.
    EXPECT_FALSE(engine::File::Exists(out + "/BundleAssets"));
    auto manifestBundle = engine::AssetBundle::LoadFromFile(out + "/LegacyAssets");
    ASSERT_TRUE(manifestBundle);
    auto* manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // The dependency was given as Cloth/Lining, without an extension and with capitals, and is
    // recorded under the finished key.
    EXPECT_EQ(manifest->GetDirectDependencies("coat.assetbundle"), std::vector<std::string>{"cloth/lining.assetbundle"});
    auto zip = engine::ZipArchive::OpenFile((tempDir_ / "legacy.zip").string());
    ASSERT_TRUE(zip);
    // The manifest name also replaces the folder name inside the archive.
    EXPECT_TRUE(zip->Contains("LegacyAssets/LegacyAssets"));
    EXPECT_TRUE(zip->Contains("LegacyAssets/coat.assetbundle"));
}

TEST_F(ContentBuilderTest, ControllerClipReferencesBecomeDependencies) {
    const auto source = tempDir_ / "controllers";
    std::filesystem::create_directories(source);
    const std::string controller =
        R"({"name": "role", "layers": [{"name": "Body", "defaultState": "stand", "states": [)"
        R"({"name": "stand", "clip": {"bundle": "Animation/Role.anim", "asset": "stand"}}]}]})";
    // Both controller files exist in either case; the index decides which of them the builder
    // reads.
    engine::File::WriteAllText((source / "role.controller.json").string(), controller);
    engine::File::WriteAllText((source / "broken.controller.json").string(), "{not json");
    // Neither bundle lists a dependency, so one found in the manifest can only come from the clip
    // reference inside the controller file.
    const std::string index = R"({"bundles": [
        {"path": "Animation/Role.anim", "assets": [{"name": "stand", "type": "AnimationClip", "text": "{}"}]},
        {"path": "Model/Role.prefab", "assets": [
            {"name": "Role.prefab", "type": "GameObject", "object": {"name": "Role"}},
            {"name": "role", "type": "AnimatorController", "file": "role.controller.json"}]}]})";
    struct Case {
        const char* what;
        bool broken;
    } cases[] = {{"a good controller", false}, {"a controller that is not JSON", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = index;
        // The 20 is the length of role.controller.json, so the whole file name is swapped and the
        // JSON around it stays intact.
        if (c.broken) text.replace(text.find("role.controller.json"), 20, "broken.controller.json");
        engine::File::WriteAllText((source / "bundles.json").string(), text);
        // Keeps the two outcomes in separate folders, so a refused build cannot be mistaken for
        // the accepted one before it.
        const std::string out = c.broken ? "bad" : "good";
        auto result = content_builder::Build({source.string(), (tempDir_ / out).string(), ""});
        if (c.broken) {
            EXPECT_FALSE(result.ok);
            ASSERT_FALSE(result.errors.empty());
            EXPECT_NE(result.errors[0].find("broken.controller.json is not JSON"), std::string::npos) << result.errors[0];
            continue;
        }
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
        auto manifestBundle = engine::AssetBundle::LoadFromFile((tempDir_ / out / "BundleAssets").string());
        ASSERT_TRUE(manifestBundle);
        auto* manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
        ASSERT_TRUE(manifest);
        // The state's clip names Animation/Role.anim. The manifest shows it in lower case with the
        // default .data extension.
        EXPECT_EQ(manifest->GetDirectDependencies("model/role.prefab.data"),
                  (std::vector<std::string>{"animation/role.anim.data"}));
        manifestBundle->Unload(true);
    }
}

// 2D skeleton data and animation references are JSON: a reference to the
// data's bundle becomes a dependency, and data the reader refuses is reported
// with its bundle and asset.
TEST_F(ContentBuilderTest, SkeletonDataIsCheckedAndAnimationReferencesBecomeDependencies) {
    const auto source = tempDir_ / "skeletons";
    std::filesystem::create_directories(source);
    // A null error marks a case that must build; otherwise the text is the complete first message.
    struct Case {
        const char* what;
        const char* bones;
        const char* error;  // null: built
    } cases[] = {
        {"sound data", R"([{"name": "root"}, {"name": "arm", "parent": "root"}])", nullptr},
        {"a later parent", R"([{"name": "arm", "parent": "root"}, {"name": "root"}])",
         "bundle Spine/Role/r.prefab: skeleton data r: bone arm: parent root is unknown or listed later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bones of the case are pasted between two raw strings, so they must form a complete
        // JSON array.
        const std::string index = std::string(R"({"bundles": [
            {"path": "Spine/Role/r.prefab", "assets": [{"name": "r", "type": "SkeletonData", "object":
                {"format": 1, "bones": )") + c.bones + R"(, "animations": [{"name": "idle", "duration": 1}]}}]},
            {"path": "Spine/Anim/role_3/idle.asset", "assets": [{"name": "idle.asset", "type": "AnimationReferenceAsset",
                "object": {"format": 1, "skeletonData": {"bundle": "spine/role/r.prefab.data", "asset": "r"}, "animation": "idle"}}]}]})";
        engine::File::WriteAllText((source / "bundles.json").string(), index);
        const std::string out = c.error ? "bad" : "good";
        auto result = content_builder::Build({source.string(), (tempDir_ / out).string(), ""});
        if (c.error) {
            EXPECT_FALSE(result.ok);
            ASSERT_FALSE(result.errors.empty());
            // Compares the whole message, which names the bundle as written in the source, then
            // the asset, the bone and the missing parent.
            EXPECT_EQ(result.errors[0], c.error);
            continue;
        }
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
        auto manifestBundle = engine::AssetBundle::LoadFromFile((tempDir_ / out / "BundleAssets").string());
        ASSERT_TRUE(manifestBundle);
        auto* manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
        ASSERT_TRUE(manifest);
        // The reference used the finished key spine/role/r.prefab.data, although the index
        // declares the bundle as Spine/Role/r.prefab; both lead to the same bundle.
        EXPECT_EQ(manifest->GetDirectDependencies("spine/anim/role_3/idle.asset.data"),
                  (std::vector<std::string>{"spine/role/r.prefab.data"}));
        manifestBundle->Unload(true);
    }
}

// What the bundle bootstrap does with the packaged archive: unpack it into
// persistent storage, load the manifest, then load bundles by path.
class PackagedArchiveTest : public ContentFixture {};

TEST_F(PackagedArchiveTest, BuiltArchivesUnpackAndLoad) {
    // The last field is the name of the loaded object. For the first archive it is Hair_01, while
    // the asset inside the bundle is called Hair_01.prefab.
    struct Case {
        std::string zip;
        const char* bundle;
        const char* mainAssetName;
    } cases[] = {
        {std::string(STAGE_CONTENT_FIXTURES) + "/basic/BundleAssets.zip", "Model/Female/toufa/Hair_01.prefab", "Hair_01"},
        {std::string(STAGE_SAMPLE_PACKAGE) + "/BundleAssets.zip", "Model/Female/Female.prefab", "Female"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        // ResetTables also resets the content settings, so the offline switch has to be set again
        // after it.
        ResetTables();
        stage::ContentSettings::bundleOnline = [] { return false; };
        // Removes what the previous archive unpacked, so the second case cannot find bundles of
        // the first.
        engine::Directory::Delete(stage::BundleConfig::localPathRoot());
        auto zip = engine::ZipArchive::OpenFile(c.zip);
        ASSERT_TRUE(zip);
        // The entries already begin with the BundleAssets folder, so the archive is unpacked into
        // the folder above it.
        ASSERT_TRUE(zip->ExtractToDirectory(engine::Application::persistentDataPath() + "/"));
        // Reads the manifest just unpacked, so it has to follow the extraction and come before the
        // load by path.
        Bundles().InitAssetBundleManifest();
        ASSERT_TRUE(Bundles().loader().manifest());
        std::vector<stage::HandlerParamPtr> got;
        // The callback fills got by reference during the frames below. The path is given with
        // capitals and without the .data extension.
        Bundles().LoadObjectAsync(c.bundle, [&](const stage::HandlerParamPtr& hp) { got.push_back(hp); });
        Frames(3);
        // Three frames must bring exactly one answer, neither none nor a repeated one.
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(got[0]->assetObj);
        EXPECT_EQ(got[0]->assetObj->name(), c.mainAssetName);
    }
}

}  // namespace
}  // namespace stage_test
