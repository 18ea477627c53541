#pragma once
// AssetBundleManifest: every bundle of a bundle root, its direct
// dependencies and the SHA-256 of its file; held as the asset
// "AssetBundleManifest" of the manifest bundle ("BundleAssets").
//
// Payload (JSON): {"bundles": [{"name": "a.data", "dependencies": ["b.data"],
// "hash": "<64 hex digits>"}, ...]}, names lower case with ".data", sorted.
// A manifest whose dependencies form a cycle is refused when read, so
// walking the dependencies can never recurse without end. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset_types.h"

namespace engine {

class AssetBundleManifest final : public DataAsset {
public:
    struct Entry {
        std::vector<std::string> dependencies;  // direct, in the order the builder wrote them
        std::string hash;                       // lower-case hex SHA-256 of the bundle file
    };

    explicit AssetBundleManifest(std::string name = "AssetBundleManifest")
        : DataAsset(std::move(name), AssetTypeName::kAssetBundleManifest) {}

    // Null with `error` set for malformed JSON, a dependency that names no
    // bundle of the manifest, or a dependency cycle (the cycle is named).
    static std::shared_ptr<AssetBundleManifest> Parse(const std::string& json, std::string* error);
    std::string ToJson() const;

    // Adds or replaces a bundle (for the builder and tests).
    void Set(const std::string& bundle, Entry entry) { entries_[bundle] = std::move(entry); }

    // Every bundle name, sorted.
    std::vector<std::string> GetAllAssetBundles() const;
    // Direct dependencies; empty for an unknown bundle.
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Every bundle `bundle` needs, directly or not, each once, dependencies
    // of a bundle listed before it (depth first).
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
    // "" for an unknown bundle.
    std::string GetAssetBundleHash(const std::string& bundle) const;
    bool Contains(const std::string& bundle) const { return entries_.count(bundle) != 0; }

    // The first cycle found, as the list of names around it; nothing when acyclic.
    std::optional<std::vector<std::string>> FindCycle() const;

private:
    std::map<std::string, Entry> entries_;
};

}  // namespace engine
