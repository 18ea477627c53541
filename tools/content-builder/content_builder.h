#pragma once
// The content builder: packs the bundles described by a source folder into
// ".data" bundle files, the manifest bundle "BundleAssets" and the archive
// "BundleAssets.zip" (a source may name its own bundle extension and
// manifest bundle: top-level "extension" and "manifest"). Identical sources give byte-identical outputs: bundles
// are written in sorted order with fixed zip times, and JSON payloads are
// rewritten in one canonical form. The source format is in docs/bundles.md.

#include <string>
#include <utility>
#include <vector>

namespace content_builder {

struct Options {
    std::string sourceFolder;  // holds "bundles.json"
    std::string outputFolder;  // gets <bundle>.data files and "BundleAssets"
    std::string zipPath;       // "" = no archive; entries are "BundleAssets/<file>"
    // Further files for the archive: {entry below "BundleAssets/", file path}
    // (the signed script module as "hotfix/HotFix_Project.dll").
    std::vector<std::pair<std::string, std::string>> zipExtras;
};

struct Result {
    bool ok = false;
    std::vector<std::string> errors;   // one line per problem, every problem reported
    std::vector<std::string> bundles;  // bundle file names written, sorted
};

// Bundle key of a source path: lower case, `extension` appended unless the
// path already ends in exactly that extension.
std::string BundleKey(const std::string& path, const std::string& extension = ".data");

Result Build(const Options& options);

}  // namespace content_builder
