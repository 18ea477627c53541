/*
 * Builds asset bundles from the bundles.json index of a source folder. Build works in two passes:
 * the first turns the index into PlannedBundle entries in memory and checks paths, payloads and
 * dependencies; the second, entered only if no error was recorded, writes the bundle files, then
 * the manifest bundle with their digests, then the optional archive. Bundles are known by the key
 * from BundleKey, which is also their path in the output folder. A bad bundle or asset is added to
 * result.errors and skipped, so one run can report several.
 */
#include "tools/content-builder/content_builder.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/core/base64.h"
#include "engine/graph/node_graph_format.h"
#include "engine/io/digest.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace content_builder {

namespace {

using nlohmann::json;

constexpr const char* kDefaultManifestBundle = "BundleAssets";
constexpr const char* kDefaultExtension = ".data";
constexpr const char* kManifestAsset = "AssetBundleManifest";

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}


// Every {"bundle": ..., "asset": ...} reference inside a JSON payload.
void CollectReferences(const json& j, std::set<std::string>& bundles, const std::string& extension) {
    if (j.is_object()) {
        auto b = j.find("bundle");
        auto a = j.find("asset");
        if (b != j.end() && a != j.end() && b->is_string() && a->is_string() && !b->get<std::string>().empty()) {
            // References go through the same key function as the bundles, so they compare equal to
            // the planned keys, and the set drops repeats. An empty bundle name adds nothing.
            bundles.insert(BundleKey(b->get<std::string>(), extension));
        }
        for (auto& [k, v] : j.items()) CollectReferences(v, bundles, extension);
    } else if (j.is_array()) {
        for (auto& v : j) CollectReferences(v, bundles, extension);
    }
}

// The main asset name the loaders compute: the text between the last "/"
// and the last "." of the path with ".data".
std::string MainAssetName(const std::string& pathWithData) {
    const auto slash = pathWithData.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = pathWithData.rfind('.');
    // ui/Main.Menu.data gives Main.Menu. A dot before the last slash belongs to a folder, so a.b/c
    // gives c.
    if (dot == std::string::npos || dot < start) return pathWithData.substr(start);
    return pathWithData.substr(start, dot - start);
}

// File payloads of these types are parsed, searched for references and written out again as JSON;
// files of other types are stored byte for byte. A type that can name other bundles has to be
// listed here, or its references in files go unseen.
bool IsJsonType(const std::string& type) {
    // Controllers are JSON too, and may name clips of other bundles.
    return type == engine::AssetTypeName::kGameObject || type == engine::AssetTypeName::kMaterial ||
           type == engine::AssetTypeName::kSprite || type == engine::AssetTypeName::kSpriteAtlas ||
           type == "AnimatorController" || type == engine::NodeGraphFormat::kAssetType ||
           type == "ZKAnimatorOverrideController" || type == engine::skeleton2d::SkeletonFormat::kDataType ||
           type == engine::skeleton2d::SkeletonFormat::kReferenceType;
}

// Holds one bundle between planning and writing. Dependencies are keys, and the set keeps them
// sorted for the manifest; the writer starts as a placeholder until the key and main asset are
// known.
struct PlannedBundle {
    std::string key;
    std::string mainAsset;
    std::set<std::string> dependencies;
    engine::BundleWriter writer{""};
};

}  // namespace

std::string BundleKey(const std::string& path, const std::string& extension) {
    // UI/Main with .data becomes ui/main.data, and ui/v1.2 becomes ui/v1.2.data because .2 is not
    // the wanted extension. Lowercasing comes last, so the extension is compared as given.
    std::string p = engine::Path::Normalize(path);
    if (engine::Path::GetExtension(p) != extension) p += extension;
    return Lower(p);
}

Result Build(const Options& options) {
    Result result;
    auto error = [&](std::string text) { result.errors.push_back(std::move(text)); };

    std::string why;
    const std::string indexPath = engine::Path::Combine(options.sourceFolder, "bundles.json");
    auto indexText = engine::File::ReadAllText(indexPath, &why);
    if (!indexText) {
        error(fmt::format("{}: {}", indexPath, why));
        return result;
    }
    json index = json::parse(*indexText, nullptr, false);
    if (index.is_discarded() || !index.is_object() || !index.contains("bundles") || !index["bundles"].is_array()) {
        error(fmt::format("{}: not an object with a \"bundles\" list", indexPath));
        return result;
    }

    // The bundle extension and the manifest bundle's file name; the defaults
    // are what the stage's own loaders read.
    std::string bundleExtension = kDefaultExtension;
    std::string manifestBundle = kDefaultManifestBundle;
    if (auto it = index.find("extension"); it != index.end()) {
        // A value that is not a string becomes empty and fails the length test. A second dot is
        // refused because MainAssetName cuts at the last one: with .a.b, the path x.a.b would
        // leave x.a.
        const std::string e = it->is_string() ? it->get<std::string>() : "";
        if (e.size() < 2 || e[0] != '.' || e.find_first_of("/\\", 0) != std::string::npos ||
            e.find('.', 1) != std::string::npos) {
            error(fmt::format("{}: \"extension\" must be one \".name\"", indexPath));
            return result;
        }
        bundleExtension = e;
    }
    if (auto it = index.find("manifest"); it != index.end()) {
        const std::string m = it->is_string() ? it->get<std::string>() : "";
        // The name serves as a file in the output folder and as the top folder inside the archive,
        // so it has to be a single path part.
        if (m.empty() || !engine::Path::IsSafeRelative(m) || m.find('/') != std::string::npos) {
            error(fmt::format("{}: \"manifest\" must be a plain file name", indexPath));
            return result;
        }
        manifestBundle = m;
    }

    std::map<std::string, PlannedBundle> planned;  // sorted by key: the output order
    for (const json& b : index["bundles"]) {
        if (!b.is_object() || !b.contains("path") || !b["path"].is_string()) {
            error("a bundle without \"path\"");
            continue;
        }
        const std::string path = b["path"].get<std::string>();
        if (!engine::Path::IsSafeRelative(engine::Path::Normalize(path)) || path.find('\\') != std::string::npos) {
            error(fmt::format("bundle {}: not a safe relative path", path));
            continue;
        }
        const std::string key = BundleKey(path, bundleExtension);
        // Keys are lowercase, so UI/A and ui/a clash. The manifest is compared in lowercase too:
        // with the manifest named All.data, a bundle All would otherwise take the same file on a
        // file system that ignores case.
        if (key == Lower(manifestBundle) || planned.count(key)) {
            error(fmt::format("bundle {}: path used twice (or reserved)", path));
            continue;
        }
        // The main asset name comes from the path as written, not from the key, so it keeps its
        // case: UI/Main has the key ui/main.data and the main asset Main.
        std::string withData = path;
        if (engine::Path::GetExtension(withData) != bundleExtension) withData += bundleExtension;
        PlannedBundle pb;
        pb.key = key;
        pb.mainAsset = MainAssetName(withData);
        pb.writer = engine::BundleWriter(key, pb.mainAsset);
        if (auto it = b.find("dependencies"); it != b.end()) {
            for (const json& d : *it)
                if (d.is_string()) pb.dependencies.insert(BundleKey(d.get<std::string>(), bundleExtension));
        }
        if (!b.contains("assets") || !b["assets"].is_array()) {
            error(fmt::format("bundle {}: no \"assets\" list", path));
            continue;
        }
        for (const json& a : b["assets"]) {
            if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("type") ||
                !a["type"].is_string()) {
                error(fmt::format("bundle {}: an asset without name or type", path));
                continue;
            }
            const std::string name = a["name"].get<std::string>();
            const std::string type = a["type"].get<std::string>();
            std::vector<std::uint8_t> bytes;
            std::string extension = ".bytes";
            bool have = false;
            // The first usable source wins, in the order object, text, base64, file. References
            // are searched for in objects and in files of JSON types; bundles named inside text or
            // base64 have to be listed under dependencies.
            if (auto it = a.find("object"); it != a.end()) {
                const std::string text = it->dump(1);
                CollectReferences(*it, pb.dependencies, bundleExtension);
                bytes.assign(text.begin(), text.end());
                extension = ".json";
                have = true;
            } else if (auto it = a.find("text"); it != a.end() && it->is_string()) {
                const std::string text = it->get<std::string>();
                bytes.assign(text.begin(), text.end());
                extension = ".txt";
                have = true;
            } else if (auto it = a.find("base64"); it != a.end() && it->is_string()) {
                std::string why;
                auto decoded = engine::Base64::Decode(it->get<std::string>(), &why);
                if (!decoded) {
                    error(fmt::format("bundle {}: asset {}: bad base64 ({})", path, name, why));
                    continue;
                }
                bytes = std::move(*decoded);
                extension = a.contains("extension") && a["extension"].is_string() ? a["extension"].get<std::string>()
                                                                                   : ".bytes";
                have = true;
            } else if (auto it = a.find("file"); it != a.end() && it->is_string()) {
                const std::string rel = it->get<std::string>();
                if (!engine::Path::IsSafeRelative(rel)) {
                    error(fmt::format("bundle {}: asset {}: unsafe file path {}", path, name, rel));
                    continue;
                }
                auto fileBytes = engine::File::ReadAllBytes(engine::Path::Combine(options.sourceFolder, rel), &why);
                if (!fileBytes) {
                    error(fmt::format("bundle {}: asset {}: {}", path, name, why));
                    continue;
                }
                if (IsJsonType(type)) {
                    json j = json::parse(fileBytes->begin(), fileBytes->end(), nullptr, false);
                    if (j.is_discarded()) {
                        error(fmt::format("bundle {}: asset {}: {} is not JSON", path, name, rel));
                        continue;
                    }
                    CollectReferences(j, pb.dependencies, bundleExtension);
                    // Writing the parsed value again makes the bytes independent of the source's
                    // spacing and key order, since json keeps object keys sorted.
                    const std::string text = j.dump(1);
                    bytes.assign(text.begin(), text.end());
                    extension = ".json";
                } else {
                    bytes = std::move(*fileBytes);
                    extension = Lower(engine::Path::GetExtension(rel));
                    if (extension.empty()) extension = ".bytes";
                }
                have = true;
            }
            // have is kept apart from bytes because an empty text or file is still a payload.
            if (!have) {
                error(fmt::format("bundle {}: asset {}: no object, text, base64 or file", path, name));
                continue;
            }
            // The checks from here on read the final bytes, so they apply whichever source the
            // asset came from. Each node graph problem is reported before the asset is dropped.
            if (type == engine::NodeGraphFormat::kAssetType) {
                json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
                const auto problems = engine::NodeGraphFormat::Check(j);
                for (const std::string& p : problems) error(fmt::format("bundle {}: node graph {}: {}", path, name, p));
                if (!problems.empty()) continue;
            }
            if (type == engine::skeleton2d::SkeletonFormat::kDataType) {
                // Refused files never reach a bundle; page textures are checked at load.
                json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
                std::string why;
                if (!engine::skeleton2d::SkeletonFormat::Read(j, nullptr, &why)) {
                    error(fmt::format("bundle {}: skeleton data {}: {}", path, name, why));
                    continue;
                }
            }
            if (type == engine::AssetTypeName::kGameObject) {
                json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
                // Bytes that failed to parse are a discarded value, which is not an object, so
                // they end up here as well.
                if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
                    error(fmt::format("bundle {}: template {} has no root name", path, name));
                    continue;
                }
            }
            if (!pb.writer.AddAsset(name, type, std::move(bytes), extension)) {
                error(fmt::format("bundle {}: asset name {} used twice", path, name));
            }
        }
        pb.dependencies.erase(key);  // a reference into itself is no dependency
        planned.emplace(key, std::move(pb));
    }

    engine::AssetBundleManifest manifest;
    for (auto& [key, pb] : planned) {
        // Planning is finished by now, so the order in the index does not matter. A bundle skipped
        // above is missing from planned, and one error there can bring further errors here for
        // those that depend on it.
        for (const std::string& d : pb.dependencies)
            if (!planned.count(d)) error(fmt::format("bundle {}: depends on unknown bundle {}", key, d));
        // The digest stays empty in this pass: entries are set early so that FindCycle can see the
        // whole graph before anything is written.
        manifest.Set(key, {std::vector<std::string>(pb.dependencies.begin(), pb.dependencies.end()), ""});
    }
    if (auto cycle = manifest.FindCycle()) {
        std::string chain;
        for (const std::string& n : *cycle) chain += n + " -> ";
        error("dependency cycle: " + chain + cycle->front());
    }
    // Up to here nothing has been created on disk, so a faulty index leaves earlier output alone.
    if (!result.errors.empty()) return result;

    if (!engine::Directory::CreateDirectory(options.outputFolder, &why)) {
        error(why);
        return result;
    }
    engine::ZipWriter archive;
    for (auto& [key, pb] : planned) {
        auto bytes = pb.writer.Finish(&why);
        if (!bytes) {
            error(fmt::format("bundle {}: {}", key, why));
            continue;
        }
        // The digest is taken from the same bytes that are written below, and before they are
        // moved into the archive.
        manifest.Set(key, {std::vector<std::string>(pb.dependencies.begin(), pb.dependencies.end()), engine::Sha256Hex(*bytes)});
        const std::string out = engine::Path::Combine(options.outputFolder, key);
        const std::string parent = engine::Path::GetDirectoryName(out);
        if (!engine::Directory::CreateDirectory(parent, &why) || !engine::File::WriteAllBytes(out, *bytes, &why)) {
            error(fmt::format("bundle {}: {}", key, why));
            continue;
        }
        archive.Add(std::string(manifestBundle) + "/" + key, std::move(*bytes), engine::ZipWriter::Method::Stored);
        result.bundles.push_back(key);
    }
    // The manifest goes last because it needs the digests of the bundles. Its file keeps the name
    // as given, without lowercasing or an added extension.
    engine::BundleWriter manifestWriter(manifestBundle, kManifestAsset);
    manifestWriter.AddAsset(kManifestAsset, engine::AssetTypeName::kAssetBundleManifest, manifest.ToJson(), ".json");
    auto manifestBytes = manifestWriter.Finish(&why);
    if (!manifestBytes ||
        !engine::File::WriteAllBytes(engine::Path::Combine(options.outputFolder, manifestBundle), *manifestBytes, &why)) {
        error(fmt::format("manifest bundle: {}", why));
        return result;
    }
    archive.Add(std::string(manifestBundle) + "/" + manifestBundle, std::move(*manifestBytes),
                engine::ZipWriter::Method::Stored);
    // Extras are read from the path as given, not relative to the source folder, and land in the
    // archive beside the bundles.
    for (const auto& [entry, path] : options.zipExtras) {
        auto bytes = engine::File::ReadAllBytes(path, &why);
        if (!bytes) {
            error(fmt::format("archive extra {}: {}", entry, why));
            continue;
        }
        archive.Add(manifestBundle + "/" + entry, std::move(*bytes), engine::ZipWriter::Method::Stored);
    }
    if (!options.zipPath.empty() && !archive.WriteFile(options.zipPath, &why)) error(fmt::format("archive: {}", why));
    // ok is true only when no step has added an error.
    result.ok = result.errors.empty();
    return result;
}

}  // namespace content_builder
