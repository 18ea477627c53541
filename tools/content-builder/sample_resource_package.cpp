// sample-resource-package --packaged <folder> --server <folder> [--resources <folder>]
// Writes the sample resource package "DefaultPackage": the copy packaged with
// the app (complete at version 1) and the server's newer version 2, in which
// three files changed (the main window, the icon atlas and the UI settings);
// the sample module's window "SamplePanel" is in both. With --resources it
// also writes the built-in dialog "CommonConfirm.prefab.json" there.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/io/digest.h"
#include "engine/io/storage.h"
#include "tools/content-builder/package_builder.h"
#include "tools/content-builder/sample_ui.h"

namespace {

using content_builder::PackageEntry;
using content_builder::PackageInput;

// A 1x1 white PNG.
constexpr const char* kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==";

// Each character adds six bits to `value`, and `bits` is the shift that brings the next whole byte
// down, negative while there is none. It runs -8, -2, 4: the second character completes a byte and
// `bits` drops to -4. The third gives 2 and the fourth 0, so four characters make three bytes.
// Decoding ends at the first character outside the alphabet, which includes '=' padding.
std::vector<std::uint8_t> Decode64(const std::string& text) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    int value = 0, bits = -8;
    for (char c : text) {
        const auto pos = chars.find(c);
        if (pos == std::string::npos) break;
        value = (value << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<std::uint8_t>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// The single asset is also the bundle's main asset, so package entries can leave their asset name
// empty and still reach it.
std::vector<std::uint8_t> Bundle(const std::string& key, const std::string& main, const std::string& type,
                                 const nlohmann::json& payload) {
    engine::BundleWriter w(key, main);
    w.AddAsset(main, type, payload.dump(), ".json");
    return *w.Finish();
}

std::vector<std::uint8_t> Window(const std::string& name, std::vector<std::string> children) {
    nlohmann::json node{{"name", name}, {"components", {{{"type", "UIOfflineData"}}}}, {"children", nlohmann::json::array()}};
    for (const auto& c : children) node["children"].push_back({{"name", c}});
    return Bundle("ui/" + name + ".prefab.data", name + ".prefab", "GameObject", node);
}

// The sprites share one texture and each covers its full 1x1 rect, so they differ only by name.
// The list in the atlas asset and the sprite assets come from the same vector and therefore match.
std::vector<std::uint8_t> Atlas(const std::vector<std::string>& sprites) {
    engine::BundleWriter w("ui/atlas/icons.spriteatlas.data", "Icons.spriteatlas");
    w.AddAsset("icons.png", "Texture2D", Decode64(kPixelPng), ".png");
    nlohmann::json atlas{{"texture", {{"asset", "icons.png"}}}, {"sprites", sprites}};
    w.AddAsset("Icons.spriteatlas", "SpriteAtlas", atlas.dump(), ".json");
    for (const auto& s : sprites) {
        nlohmann::json sprite{{"texture", {{"asset", "icons.png"}}}, {"rect", {0, 0, 1, 1}}, {"pivot", {0.5, 0.5}}};
        w.AddAsset(s, "Sprite", sprite.dump(), ".json");
    }
    return *w.Finish();
}

std::vector<std::uint8_t> Text(const std::string& t) { return {t.begin(), t.end()}; }

// Any `v` above 1 selects the newer content, so Version(2) and Version(3) would differ only in the
// version text. An entry whose bytes are equal in both versions also gets the same file name in
// both packages, because the name depends on the content.
PackageInput Version(int v) {
    PackageInput in{"DefaultPackage", std::to_string(v), {}};
    const bool newer = v > 1;
    in.entries.push_back({"UI/MainWindow", "ui_mainwindow", ".data",
                          newer ? Window("MainWindow", {"Title", "Buttons", "Banner"}) : Window("MainWindow", {"Title", "Buttons"})});
    in.entries.push_back({"UI/LoginWindow", "ui_loginwindow", ".data", Window("LoginWindow", {"Account", "Password"})});
    in.entries.push_back({"UI/CommonConfirm", "ui_commonconfirm", ".data", Window("CommonConfirm", {"Text", "Ok"})});
    in.entries.push_back({"SamplePanel", "ui_samplepanel", ".data",
                          Bundle("ui/samplepanel.prefab.data", "SamplePanel.prefab", "GameObject",
                                 content_builder::SamplePanelTemplate())});
    in.entries.push_back({"UI/Atlas/Icons", "ui_atlas_icons", ".data",
                          newer ? Atlas({"icon_home", "icon_role", "icon_shop"}) : Atlas({"icon_home", "icon_role"})});
    // The final `true` marks a raw entry: the JSON text is stored as it stands, without a bundle
    // around it, and the manifest gives it no asset name.
    in.entries.push_back({"Config/UISettings", "config_uisettings", ".bytes",
                          Text(newer ? "{\"theme\":\"light\",\"banner\":true}" : "{\"theme\":\"light\"}"), "", true});
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the sample resource package: the packaged copy and the server's newer version"};
    std::string packaged, server, resources;
    app.add_option("--packaged", packaged, "Folder of the packaged copy (<streaming>/yoo/DefaultPackage)")->required();
    app.add_option("--server", server, "Folder the server serves for the app version (Android/<GameVesion>)")->required();
    app.add_option("--resources", resources, "Folder of the app's built-in resources");
    CLI11_PARSE(app, argc, argv);
    std::string error;
    // The server folder is written only once the packaged copy has succeeded, and `error` belongs
    // to whichever call failed.
    if (!content_builder::WritePackage(Version(1), packaged, &error) ||
        !content_builder::WritePackage(Version(2), server, &error)) {
        std::fprintf(stderr, "sample-resource-package: %s\n", error.c_str());
        return 1;
    }
    if (!resources.empty()) {
        const std::string confirm = resources + "/CommonConfirm.prefab.json";
        std::string why;
        // Both packages are already on disk here, so a failure leaves them in place although the
        // exit code is 1. The file is written only if the folder could be made, and `why` then
        // holds the reason of the step that failed.
        if (!engine::Directory::CreateDirectory(resources, &why) ||
            !engine::File::WriteAllText(confirm, content_builder::CommonConfirmTemplate().dump(1), &why)) {
            std::fprintf(stderr, "sample-resource-package: %s: %s\n", confirm.c_str(), why.c_str());
            return 1;
        }
    }
    std::printf("sample-resource-package: version 1 in %s, version 2 in %s\n", packaged.c_str(), server.c_str());
    return 0;
}
