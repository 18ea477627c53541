/*
 * Looks up, writes and reads the JSON index of a package. ToJson and Parse mirror each other:
 * fields that ToJson leaves out are those for which Parse has a default. Parse collects the file
 * names first and then checks each asset against them, so a manifest it returns has no asset
 * pointing to an unlisted file.
 */
#include "engine/package/package_manifest.h"

#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/io/path.h"

namespace engine {

// Searches the list in order. The pointer refers into files, so it lasts only until that vector
// changes or the manifest is replaced.
const PackageFile* PackageManifest::FindFile(const std::string& name) const {
    for (const auto& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

const PackageAsset* PackageManifest::FindAsset(const std::string& location) const {
    for (const auto& a : assets)
        if (a.location == location) return &a;
    return nullptr;
}

std::uint64_t PackageManifest::totalBytes() const {
    std::uint64_t total = 0;
    for (const auto& f : files) total += f.size;
    return total;
}

// The ordered JSON type keeps keys in the order they are added, so equal manifests give equal
// text.
std::string PackageManifest::ToJson() const {
    nlohmann::ordered_json j;
    j["format"] = kFormat;
    j["package"] = packageName;
    j["version"] = packageVersion;
    j["files"] = nlohmann::ordered_json::array();
    for (const auto& f : files) j["files"].push_back({{"name", f.name}, {"size", f.size}, {"sha256", f.sha256}});
    j["assets"] = nlohmann::ordered_json::array();
    for (const auto& a : assets) {
        nlohmann::ordered_json e{{"location", a.location}, {"file", a.file}};
        // A raw entry is written without its asset name, and an empty name is left out; Parse
        // reads both back as an empty string.
        if (a.raw) {
            e["raw"] = true;
        } else if (!a.asset.empty()) {
            e["asset"] = a.asset;
        }
        j["assets"].push_back(std::move(e));
    }
    return j.dump(1);
}

bool PackageManifest::IsSafeFileName(const std::string& name) { return Path::IsSafeRelative(name); }

std::string PackageManifest::VersionFileName(const std::string& packageName) { return packageName + ".version"; }

std::string PackageManifest::ManifestFileName(const std::string& packageName, const std::string& version) {
    return packageName + "_" + version + ".json";
}

std::optional<PackageManifest> PackageManifest::Parse(const std::string& text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<PackageManifest> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // With exceptions turned off, bad text gives a discarded value, tested on the next line.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("the manifest is not JSON");
    if (j.value("format", 0) != kFormat) return fail("unknown manifest format");
    PackageManifest m;
    // A missing key or a value of the wrong type throws from at() or get(), and the catch turns it
    // into an ordinary failure.
    try {
        m.packageName = j.at("package").get<std::string>();
        m.packageVersion = j.at("version").get<std::string>();
        std::set<std::string> names;
        for (const auto& f : j.at("files")) {
            PackageFile file{f.at("name").get<std::string>(), f.at("size").get<std::uint64_t>(),
                             f.at("sha256").get<std::string>()};
            if (!IsSafeFileName(file.name)) return fail("unsafe file name in the manifest: \"" + file.name + "\"");
            // insert reports false for a name already in the set, which stops a second entry from
            // giving the same file another size or hash.
            if (!names.insert(file.name).second) return fail("file listed twice in the manifest: " + file.name);
            m.files.push_back(std::move(file));
        }
        for (const auto& a : j.at("assets")) {
            PackageAsset asset{a.at("location").get<std::string>(), a.at("file").get<std::string>(),
                               a.value("asset", std::string()), a.value("raw", false)};
            if (!names.count(asset.file)) return fail("asset " + asset.location + " names an unknown file " + asset.file);
            m.assets.push_back(std::move(asset));
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("malformed manifest: ") + e.what());
    }
    return m;
}

}  // namespace engine
