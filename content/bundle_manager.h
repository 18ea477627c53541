#pragma once
// BundleManager: the one entry through which the stage loads content packed
// as asset bundles: asynchronous loads by relative path (or by short name
// through fixed formats), synchronous and typed loads, a sprite cache per
// atlas, textures recorded per UI view, the release queue and its per-frame
// pass, and a few file helpers.
//
// Requests: see bundle_loader.h for the answer rule (exactly once, on the
// main thread) and the keys (lower-cased paths with ".data"). A holder gives
// its reference back by queueing a release (`UnloadObject`); the release
// pass (`Update`, once per frame from the instantiation queue) carries
// releases out, stopping after the first record that took longer than
// 15 ms of real time.
//
// One shared instance, created on first use; `OnDestroy` drops it and
// answers every load still under way as failed.
// Main thread only.

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/bundle_loader.h"
#include "content/handler_param.h"
#include "content/object_pair.h"
#include "engine/core/game_object.h"

namespace stage {

// Type tests and decoders the graphics layer replaces once its texture,
// sprite and material types exist. Defaults recognise the bundle layer's
// data assets.
struct BundleAssetKinds {
    static std::function<bool(engine::Object*)> isTexture;      // a texture or a type derived from it
    static std::function<bool(engine::Object*)> isSprite;       // exactly the sprite type
    // Decodes PNG or JPG file bytes into a texture; null when they are neither.
    static std::function<std::shared_ptr<engine::Object>(std::vector<std::uint8_t>, const std::string& name)> decodeImage;
    // Re-binds the shader of each UI image under an object (inactive ones
    // included) by its name; the UI layer sets it once its image type
    // exists. `ShaderRecover` calls it before it does the renderers.
    static std::function<void(engine::GameObject*)> recoverUIImageShaders;
    static void Reset();
};

class BundleManager {
public:
    static BundleManager& Instance();
    // Forgets the shared instance; the next Instance() is a fresh facade.
    static void OnDestroy();

    // Asynchronous loads (see the header comment for the answer rule).
    void LoadObjectAsync(const std::string& bundleName, LoadCallBackHandler loadCallBack, HandlerParamPtr HP = nullptr,
                         bool loadAssets = true, bool isScene = false);
    void LoadObjectAsync(const std::string& bundleName, const std::string& extension, LoadCallBackHandler loadCallBack,
                         HandlerParamPtr HP = nullptr, bool loadAssets = true, bool isScene = false);
    void LoadModelAsync(const std::string& folderName, const std::string& bundleName, LoadCallBackHandler loadCallBack,
                        HandlerParamPtr HP = nullptr, bool loadAssets = true, bool isScene = false);
    void LoadAssetAsync(const std::string& folderName, const std::string& bundleName, LoadCallBackHandler loadCallBack,
                        HandlerParamPtr HP = nullptr, bool loadAssets = true, bool isScene = false);
    void LoadUIAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                     bool loadAssets = true, bool isScene = false);
    void LoadAdminAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                        bool loadAssets = true, bool isScene = false);
    void LoadSoundAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                        bool loadAssets = true, bool isScene = false);
    void LoadEffectAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                         bool loadAssets = true, bool isScene = false);
    void LoadTextureAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                          bool loadAssets = true, bool isScene = false);
    void LoadTableAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                        bool loadAssets = true, bool isScene = false);
    void LoadSpriteAtlasAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                              bool loadAssets = true, bool isScene = false);
    void LoadAsyncAsset(const std::string& assetPath, LoadCallBackHandler cb, HandlerParamPtr HP = nullptr,
                        const std::any& pp = {}, bool loadAssets = true);
    // A fresh record whose assetName is the lower-cased path.
    void LoadBundleAsync(const std::string& bundleName, LoadCallBackHandler loadCallBack);

    // Synchronous loads: the main asset or null; one reference taken.
    engine::Object* LoadObject(const std::string& bundleName, bool loadAssets = true);
    // LoadObject, falling back to the path with its file name replaced by
    // spawnName + "_Default"; answers `HP` through `loadCallBack` (both required).
    void LoadAsset(const std::string& assetPath, LoadCallBackHandler loadCallBack, HandlerParamPtr HP,
                   const std::string& spawnName, bool loadAssets = true);
    // Loads the bundle without its main asset (one reference) and returns its assets of type T.
    template <class T>
    std::vector<T*> LoadAllBundleAssets(const std::string& bundleName) {
        LoadObject(bundleName, false);
        return Filter<T>(mAssetLoader->LoadBundleAllAssets(bundleName));
    }
    // Assets of type T of a registered, loaded bundle; no load, no reference.
    template <class T>
    std::vector<T*> LoadBundleAllAssets(const std::string& bundleName) {
        return Filter<T>(mAssetLoader->LoadBundleAllAssets(bundleName));
    }
    template <class T>
    T* LoadBundleAssets(const std::string& bundleName, const std::string& assetName) {
        return dynamic_cast<T*>(mAssetLoader->LoadBundleAssets(bundleName, assetName));
    }

    // Sprites from atlases ("ConfigAtlas/<atlas>.png"), cached per atlas.
    void LoadAtlasSpriteAsync(const std::string& atlasName, const std::string& spriteName, LoadCallBackHandler loadCallBack);

    // Textures loaded for UI views, released together.
    static engine::Object* LoadTexture(const std::string& resName, const std::string& szBundleName);
    static void asynLoadTexture(const std::string& resName, const std::string& szBundleName, LoadCallBackHandler loadCallBack);
    static void ReleaseUITexture(const std::string& szBundleName);
    static void ReleaseUITextureByTextureName(const std::string& uiName, const std::string& texName);
    static void ReleaseAllUITexture();
    static void OnUIDestroy(const std::string& szBundleName, engine::Ref<engine::Object> obj);

    // Releases and tracking.
    void UnloadObject(const std::string& bundleName, engine::Ref<engine::Object> obj, bool delRes);
    void UnloadObject(const std::string& bundleName, bool delRes);
    void AddBundleObject(const std::string& assetName, engine::Ref<engine::Object> obj);
    void UnloadAllBundle();
    // The release pass.
    void Update();

    // Set-up and the local file list.
    void InitAssetBundleManifest();
    void InitLocalFileList();
    void AddFilePath(const std::string& path);
    bool IsAlreadyDownLoad(const std::string& path);

    // File helpers (".data" appended unless present).
    static std::shared_ptr<engine::Object> LoadImageFromFile(const std::string& fileName);
    static std::optional<std::string> LoadTextFromFile(const std::string& fileName);
    static std::vector<std::string> GetAllFilePath(const std::string& path, const std::string& target);
    // Each material of the UI images and renderers under obj (inactive ones
    // included) gets the registered shader of its shader's name again, so
    // materials read from bundles draw with this build's shaders. A name with
    // no registered shader keeps the material's own (the error is logged).
    static void ShaderRecover(engine::GameObject* obj);

    BundleLoader& loader() noexcept { return *mAssetLoader; }
    std::size_t releaseQueueLength() const noexcept { return mReleaseLinkedList.size(); }
    std::size_t trackedPathCount() const noexcept { return nBundleObjectAssetList.size(); }

    // Real time in seconds for the release pass's budget; tests replace it.
    static inline std::function<double()> realtime;
    static inline LoadResourcesType LoadBundle = LoadResourcesType::LocalResources;
    static std::map<std::string, std::vector<std::string>>& mUITextureDicList();

private:
    BundleManager();
    template <class T>
    static std::vector<T*> Filter(const std::vector<engine::Object*>& all) {
        std::vector<T*> out;
        for (engine::Object* o : all)
            if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
        return out;
    }

    std::list<ObjectPair> mReleaseLinkedList;
    // Bundle path -> objects made from it, in the order paths were first tracked.
    std::vector<std::pair<std::string, std::vector<engine::Ref<engine::Object>>>> nBundleObjectAssetList;
    std::unique_ptr<BundleLoader> mAssetLoader;
    std::map<std::string, std::map<std::string, engine::Ref<engine::Object>>> atlasSpriteDic;
    static std::unique_ptr<BundleManager>& instance();
};

}  // namespace stage
