/*
 * Computes the folders bundles are read from and turns a requested path into the names the loader
 * works with. The only state is the local root override; an empty override means the default under
 * the persistent folder. A path first gets its ".data" ending, and the result yields both the
 * lower-case key and the asset name in its original case.
 */
#include "content/bundle_config.h"

#include "engine/core/application.h"
#include "engine/io/path.h"

namespace stage {

namespace {
std::string& LocalRoot() {
    // Built on first use, so it is ready even if another static initializer asks for it.
    static std::string root;
    return root;
}
}  // namespace

std::string BundleConfig::localPathRoot() {
    if (!LocalRoot().empty()) return LocalRoot();
    return engine::Application::persistentDataPath() + "/BundleAssets/";
}
void BundleConfig::setLocalPathRoot(std::string root) { LocalRoot() = std::move(root); }
std::string BundleConfig::appOutputPath() { return engine::Application::streamingAssetsPath() + "/BundleAssets/"; }
// Same folder as appOutputPath, so the loader's second and third sources currently coincide.
std::string BundleConfig::apkPath() { return engine::Application::streamingAssetsPath() + "/BundleAssets/"; }
std::string BundleConfig::localDownloadPathRoot() { return engine::Application::persistentDataPath() + "/temp/"; }
std::string BundleConfig::developOutputConfigPath() {
    return engine::Application::dataPath() + "/../_Developer/Config/BundleAssets/";
}
std::string BundleConfig::appResourcesPath() { return engine::Application::dataPath() + "/Resources/"; }

std::string BundleConfig::Format(std::string_view format, std::string_view a0, std::string_view a1) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Other braces, such as "{2}", are copied as they stand, and inserted text is not scanned
        // again.
        if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && (format[i + 1] == '0' || format[i + 1] == '1')) {
            out += format[i + 1] == '0' ? a0 : a1;
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string BundleConfig::WithDataExtension(const std::string& path) {
    return engine::Path::GetExtension(path) == ".data" ? path : path + ".data";
}

std::string BundleConfig::BundleKey(const std::string& path) {
    std::string key = WithDataExtension(path);
    // The cast matters: std::tolower is undefined for negative char values, which non-ASCII bytes
    // can be.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string BundleConfig::MainAssetName(const std::string& pathWithData) {
    const auto slash = pathWithData.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = pathWithData.rfind('.');
    // "ui/a.b.data" gives "a.b"; in "a.b/c" the dot belongs to the folder, so the result is "".
    if (dot == std::string::npos || dot < start) return std::string();
    return pathWithData.substr(start, dot - start);
}

void BundleConfig::Reset() { LocalRoot().clear(); }

}  // namespace stage
