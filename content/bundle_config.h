#pragma once
// BundleConfig: roots, names and path formats of the bundle store.
//
// Roots are computed from the player's storage folders on each read unless
// set; every root ends in "/". Formats use "{0}" and "{1}" for the first and
// second argument (see `Format`). Main thread only.

#include <string>
#include <string_view>

namespace stage {

class BundleConfig {
public:
    // persistent + "/BundleAssets/" unless set (the platform set-up and the
    // script module set it).
    static std::string localPathRoot();
    static void setLocalPathRoot(std::string root);
    // streaming + "/BundleAssets/": the second and third load sources.
    static std::string appOutputPath();
    static std::string apkPath();
    static std::string localDownloadPathRoot();     // persistent + "/temp/"
    static std::string developOutputConfigPath();   // data + "/../_Developer/Config/BundleAssets/"
    static std::string appResourcesPath();          // data + "/Resources/"

    static constexpr const char* mainManifestFile = "BundleAssets";
    static constexpr const char* uiResPath = "UI/{0}.prefab";
    static constexpr const char* admiResPath = "Admin/{0}.anim";
    static constexpr const char* soundResPath = "Sound/{0}.prefab";
    static constexpr const char* effectResPath = "Effect/{0}.prefab";
    static constexpr const char* textureResPath = "Texture/{0}";
    static constexpr const char* tablesResPath = "DataTables/{0}.txt";
    static constexpr const char* ModelResPath = "{0}/{1}.prefab";
    static constexpr const char* ModelAssetPath = "{0}/{1}.asset";
    static constexpr const char* SpriteAtlasResPath = "SpriteAtlas/{0}.SpriteAtlas";
    static constexpr const char* AtlasAssetPath = "ConfigAtlas/{0}.png";
    static constexpr const char* unkownUIName = "_load_texture_unkonw_uiname";
    static constexpr const char* assetNameIndex = "  assetBundleName: ";
    static constexpr double limitedTimeEachFrame = 0.015;  // seconds
    static constexpr double bundleObjectCacheTime = 60.0;  // seconds

    // `format` with "{0}" and "{1}" replaced (every occurrence).
    static std::string Format(std::string_view format, std::string_view a0, std::string_view a1 = {});

    // The ".data" rule: `path` + ".data" unless its extension is exactly ".data".
    static std::string WithDataExtension(const std::string& path);
    // The bundle key: the ".data" rule, then lower case. Every table of the
    // loaders is keyed by it, so a release finds what a load registered.
    static std::string BundleKey(const std::string& path);
    // The main asset name: the text between the last "/" and the last "." of
    // `pathWithData` ("" when it cannot be found).
    static std::string MainAssetName(const std::string& pathWithData);

    static void Reset();
};

}  // namespace stage
