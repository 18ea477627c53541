#pragma once
// The files of a versioned resource package (format in docs/resource-package.md):
//
//   "<package>.version"          the version text, nothing else
//   "<package>_<version>.json"   the manifest of that version
//   "<file name>"                each file the manifest lists: a ".data"
//                                bundle or a raw file
//
// A manifest lists every file with its size and SHA-256 and every asset
// location with the file that holds it (and the asset's name inside a
// bundle; none for a raw file). Pure data and text; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct PackageFile {
    std::string name;    // a plain relative name, unique in the manifest
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

struct PackageAsset {
    std::string location;  // what callers load by ("UI/Main")
    std::string file;      // the file holding it
    std::string asset;     // the asset inside the bundle; "" = the bundle's main asset
    bool raw = false;      // the file itself is the asset (bytes)
};

struct PackageManifest {
    static constexpr int kFormat = 1;

    std::string packageName;
    std::string packageVersion;
    std::vector<PackageFile> files;
    std::vector<PackageAsset> assets;

    const PackageFile* FindFile(const std::string& name) const;
    const PackageAsset* FindAsset(const std::string& location) const;
    std::uint64_t totalBytes() const;

    std::string ToJson() const;
    // Null with `error` set for text that is no manifest of this format, an
    // entry without a name, a duplicate name, an unsafe name (see
    // IsSafeFileName) or an asset naming an unknown file.
    static std::optional<PackageManifest> Parse(const std::string& text, std::string* error = nullptr);

    // A name a package may use for a file below its folders: a safe relative
    // path (Path::IsSafeRelative) without a drive letter.
    static bool IsSafeFileName(const std::string& name);
    static std::string VersionFileName(const std::string& packageName);
    static std::string ManifestFileName(const std::string& packageName, const std::string& version);
};

}  // namespace engine
