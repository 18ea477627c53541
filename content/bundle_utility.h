#pragma once
// BundleUtility: digests, file walks and asset-description renaming used
// around the bundle store; and the records of the bundle build. Class-level,
// main thread (they block while reading files).

#include <string>
#include <vector>

namespace stage {

class BundleUtility {
public:
    // MD5 of the file's bytes as 32 upper-case hex digits; "" on any error.
    static std::string GetMD5Hash(const std::string& pathName);
    // MD5 of the text's UTF-16LE bytes, each byte as lower-case hex without
    // a leading zero ("x" format), concatenated (shorter than 32 when a byte
    // is below 16).
    static std::string GetMD5(const std::string& myString);
    // False without "."; else whether `ext` equals the lower-cased text from
    // the path's first "." to its end.
    static bool isTargetExtension(const std::string& path, const std::string& ext);
    // Files under the folder, depth first. "All": every file whose lower-cased
    // extension is neither ".meta" nor ".cs" and whose extension is not
    // exactly ".DS_Store"; otherwise files whose lower-cased extension is `target`.
    static std::vector<std::string> GetAllFilePath(const std::string& path, const std::string& target);
    // Rewrites "  assetBundleName: <x>" lines (x not blank) to the lower-cased
    // `name`, through path + ".tmp"; untouched when no line matches.
    static void NamedMetaFile(const std::string& path, const std::string& name);
    // The texts that differ from `target` and end neither in ".cs" nor ".js",
    // with "\\" turned to "/".
    static std::vector<std::string> RemoveTargetAndScript(const std::vector<std::string>& strs, const std::string& target);
};

// Records of the bundle build; nothing at run time reads them.
struct BundlePathPair {
    BundlePathPair(std::string assetPath, std::string bundlePath)
        : mAssetPath(std::move(assetPath)), mBundlePath(std::move(bundlePath)) {}
    std::string mAssetPath;
    std::string mBundlePath;
};

struct BundlePathConfigPair {
    BundlePathConfigPair(std::string assetPath, std::string bundleName, int bundlePart)
        : mAssetPath(std::move(assetPath)), mBundleName(std::move(bundleName)), mBundlePart(bundlePart) {}
    std::string mAssetPath;
    std::string mBundleName;
    int mBundlePart;
};

struct GetBundlePathAttribute {
    std::string label;
};

}  // namespace stage
