#pragma once
// Writes a versioned resource package folder: every file, the manifest of
// the version and the version file (format in docs/resource-package.md).
// A file is named "<stem>_<first 8 hex digits of its SHA-256><extension>", so
// a changed file gets a new name and a name never stands for two contents.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/package/package_manifest.h"

namespace content_builder {

struct PackageEntry {
    std::string location;
    std::string stem;       // "ui_main"
    std::string extension;  // ".data" for bundles
    std::vector<std::uint8_t> bytes;
    std::string asset;      // asset inside the bundle; "" = its main asset
    bool raw = false;
};

struct PackageInput {
    std::string packageName;
    std::string version;
    std::vector<PackageEntry> entries;
};

// The manifest `input` gives (file names, sizes, digests), without writing.
engine::PackageManifest MakeManifest(const PackageInput& input);

// Writes the package into `folder` (created when missing). False with
// `error` set when a name is unsafe or a file cannot be written.
bool WritePackage(const PackageInput& input, const std::string& folder, std::string* error = nullptr,
                  engine::PackageManifest* written = nullptr);

}  // namespace content_builder
