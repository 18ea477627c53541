/*
 * Turns content requests into bundle paths, passes them to one BundleLoader, and takes the
 * holders' references back through a queue. Most asynchronous loads end in the first
 * LoadObjectAsync; LoadBundleAsync, and atlas sprites through it, call the loader directly. UI
 * textures are also listed per view in a static table that lives outside the shared instance, so a
 * view's paths can be released together. Queued releases take effect only in Update, which first
 * queues the tracked paths whose objects are gone and then works through the queue under a time
 * limit.
 */
#include "content/bundle_manager.h"

#include <chrono>

#include <fmt/format.h>

#include "content/bundle_config.h"
#include "content/bundle_utility.h"
#include "content/content_settings.h"
#include "engine/assets/asset_types.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/gfx/material.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

using engine::Debug;

// The cast to unsigned char is required: std::tolower is undefined for negative values, which a
// signed char gives for bytes above 127, such as those of UTF-8 names.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The steady clock never runs backwards, so differences are valid durations. Its zero point is
// arbitrary, so a single reading means nothing.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Decides by the leading bytes and not by a file extension. Each size test comes before the bytes
// are read, so a short or empty buffer simply fails. codec is written only when the result is
// true.
bool SniffImage(const std::vector<std::uint8_t>& b, engine::TextureData::Codec& codec) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::equal(png, png + 8, b.begin())) {
        codec = engine::TextureData::Codec::Png;
        return true;
    }
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        codec = engine::TextureData::Codec::Jpg;
        return true;
    }
    return false;
}

}  // namespace

// --- BundleAssetKinds ------------------------------------------------------

std::function<bool(engine::Object*)> BundleAssetKinds::isTexture;
// These function objects must stay defined above kKindsReady. Dynamic initialization within one
// source file follows the order of definition, and Reset assigns to all of them, so they have to
// be constructed before it runs.
std::function<bool(engine::Object*)> BundleAssetKinds::isSprite;
std::function<std::shared_ptr<engine::Object>(std::vector<std::uint8_t>, const std::string&)> BundleAssetKinds::decodeImage;
std::function<void(engine::GameObject*)> BundleAssetKinds::recoverUIImageShaders;

// Puts the defaults back, discarding any replacement the graphics or UI layer installed. Runs once
// during static initialization, through kKindsReady.
void BundleAssetKinds::Reset() {
    isTexture = [](engine::Object* o) { return dynamic_cast<engine::TextureData*>(o) != nullptr; };
    isSprite = [](engine::Object* o) { return dynamic_cast<engine::SpriteData*>(o) != nullptr; };
    // The pixels are not decoded here: the file bytes are moved into the texture together with the
    // codec found. The sniff has to come before the move, which hands the bytes over.
    decodeImage = [](std::vector<std::uint8_t> bytes, const std::string& name) -> std::shared_ptr<engine::Object> {
        engine::TextureData::Codec codec;
        if (!SniffImage(bytes, codec)) return nullptr;
        return std::make_shared<engine::TextureData>(name, std::move(bytes), codec);
    };
    // An empty function means there is no UI image step; ShaderRecover tests for it before
    // calling.
    recoverUIImageShaders = nullptr;
}

namespace {
// Defaults in place before any facade call.
const bool kKindsReady = (BundleAssetKinds::Reset(), true);
}  // namespace

// --- shared instance -------------------------------------------------------

std::unique_ptr<BundleManager>& BundleManager::instance() {
    // Returns the owning pointer by reference, so that OnDestroy can move the facade out and
    // Instance can fill the empty slot again.
    static std::unique_ptr<BundleManager> shared;
    return shared;
}

BundleManager& BundleManager::Instance() {
    (void)kKindsReady;
    auto& shared = instance();
    // The constructor is private, so std::make_unique cannot reach it and a plain new is used.
    // After OnDestroy the pointer is null and this builds a new facade with a new loader.
    if (!shared) shared.reset(new BundleManager());
    return *shared;
}

// Does nothing when no facade exists. Otherwise the old facade is destroyed on return, and its
// queued releases, tracked objects and sprite cache go with it; the static UI texture table stays.
void BundleManager::OnDestroy() {
    // Detached first: a callback answered below that asks for the facade
    // gets the fresh one.
    std::unique_ptr<BundleManager> old = std::move(instance());
    if (old) old->mAssetLoader->AbandonLoads();
}

BundleManager::BundleManager() : mAssetLoader(std::make_unique<BundleLoader>()) {
    // realtime is static and outlives the instance, so it is set only while empty. A clock
    // installed by a test before the first Instance call, or before a re-creation, is kept.
    if (!realtime) realtime = SteadySeconds;
}

std::map<std::string, std::vector<std::string>>& BundleManager::mUITextureDicList() {
    // Maps a view name to the bundle paths loaded for it, one element per successful load. The
    // same path may appear several times, each standing for its own reference.
    static std::map<std::string, std::vector<std::string>> list;
    return list;
}

// --- asynchronous loads ----------------------------------------------------

void BundleManager::LoadObjectAsync(const std::string& bundleName, LoadCallBackHandler loadCallBack, HandlerParamPtr HP,
                                    bool loadAssets, bool isScene) {
    Debug::Log(fmt::format("Start LoadObjectAsync  bundleName  :{}   :   {}", bundleName, engine::Time::realtimeSinceStartup()));
    // The result is delivered in a record, so one is made when the caller passes none.
    if (!HP) HP = std::make_shared<HandlerParam>();
    // Replaces any assetName the caller had set. It is the path as given, not the lower-cased key
    // the loader uses.
    HP->assetName = bundleName;
    mAssetLoader->LoadAssetAsyncBundle(bundleName, std::move(loadCallBack), HP, loadAssets, isScene);
}

void BundleManager::LoadObjectAsync(const std::string& bundleName, const std::string& extension,
                                    LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    LoadObjectAsync(bundleName + extension, std::move(loadCallBack), std::move(HP), loadAssets, isScene);
}

void BundleManager::LoadModelAsync(const std::string& folderName, const std::string& bundleName,
                                   LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    // Outside bundle mode bundleName is already the whole path, and folderName has no effect.
    const std::string path =
        ContentSettings::bundleMode() ? BundleConfig::Format(BundleConfig::ModelResPath, folderName, bundleName) : bundleName;
    LoadObjectAsync(path, std::move(loadCallBack), std::move(HP), loadAssets, isScene);
}

void BundleManager::LoadAssetAsync(const std::string& folderName, const std::string& bundleName,
                                   LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    const std::string path = ContentSettings::bundleMode()
                                 ? BundleConfig::Format(BundleConfig::ModelAssetPath, folderName, bundleName)
                                 : bundleName;
    LoadObjectAsync(path, std::move(loadCallBack), std::move(HP), loadAssets, isScene);
}

// Generates one loader per short-name format. The name is expanded before LoadObjectAsync sees it,
// so the record's assetName holds the full formatted path and not the short name. The parameters
// are moved because each generated method uses them once.
#define STAGE_FORMATTED_LOAD(Name, format)                                                                     \
    void BundleManager::Name(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP,        \
                             bool loadAssets, bool isScene) {                                                  \
        LoadObjectAsync(BundleConfig::Format(format, bundleName), std::move(cb), std::move(HP), loadAssets, isScene); \
    }
STAGE_FORMATTED_LOAD(LoadUIAsync, BundleConfig::uiResPath)
STAGE_FORMATTED_LOAD(LoadAdminAsync, BundleConfig::admiResPath)
STAGE_FORMATTED_LOAD(LoadSoundAsync, BundleConfig::soundResPath)
STAGE_FORMATTED_LOAD(LoadEffectAsync, BundleConfig::effectResPath)
STAGE_FORMATTED_LOAD(LoadTableAsync, BundleConfig::tablesResPath)
STAGE_FORMATTED_LOAD(LoadSpriteAtlasAsync, BundleConfig::SpriteAtlasResPath)
#undef STAGE_FORMATTED_LOAD

void BundleManager::LoadTextureAsync(const std::string& bundleName, LoadCallBackHandler cb, HandlerParamPtr HP,
                                     bool loadAssets, bool isScene) {
    // Unlike the formatted loaders above, this takes the path as it stands and adds no folder or
    // extension.
    LoadObjectAsync(bundleName, std::move(cb), std::move(HP), loadAssets, isScene);
}

void BundleManager::LoadAsyncAsset(const std::string& assetPath, LoadCallBackHandler cb, HandlerParamPtr HP,
                                   const std::any&, bool loadAssets) {
    LoadObjectAsync(assetPath, std::move(cb), std::move(HP), loadAssets, false);
}

// Calls the loader directly because LoadObjectAsync would overwrite assetName with the path in its
// original case.
void BundleManager::LoadBundleAsync(const std::string& bundleName, LoadCallBackHandler loadCallBack) {
    auto record = std::make_shared<HandlerParam>();
    record->assetName = Lower(bundleName);
    mAssetLoader->LoadAssetAsyncBundle(bundleName, std::move(loadCallBack), record, true, false);
}

// --- synchronous loads -----------------------------------------------------

engine::Object* BundleManager::LoadObject(const std::string& bundleName, bool loadAssets) {
    Debug::Log("LoadObject : " + bundleName);
    // Each call that finds a bundle takes another reference, so two loads of one path need two
    // queued releases.
    return mAssetLoader->LoadAssetBundle(bundleName, loadAssets);
}

void BundleManager::LoadAsset(const std::string& assetPath, LoadCallBackHandler loadCallBack, HandlerParamPtr HP,
                              const std::string& spawnName, bool loadAssets) {
    // Checked before loading, so a rejected call takes no reference that nobody could give back.
    if (!HP || !loadCallBack) {
        Debug::LogError("LoadAsset needs a record and a callback: " + assetPath);
        return;
    }
    engine::Object* obj = LoadObject(assetPath, loadAssets);
    if (!obj) {
        const std::string stem = engine::Path::GetFileNameWithoutExtension(assetPath);
        std::string fallback = assetPath;
        if (!stem.empty()) {
            const std::string with = spawnName + "_Default";
            // Replaces every occurrence of the file stem. With path "ui/hero.png" and spawnName
            // "npc", the stem "hero" gives "ui/npc_Default.png". The search resumes after the
            // inserted text: if the stem were "npc", searching from the same place would find it
            // inside "npc_Default" again and never end.
            for (std::size_t at = fallback.find(stem); at != std::string::npos; at = fallback.find(stem, at + with.size())) {
                fallback.replace(at, stem.size(), with);
            }
        }
        // The fallback asks for its main asset whatever loadAssets says.
        obj = LoadObject(fallback, true);
    }
    // The callback runs inside this call even when both loads found nothing; assetObj is then
    // null, so callers must test it.
    HP->assetObj = obj;
    loadCallBack(HP);
}

// --- sprites from atlases --------------------------------------------------

void BundleManager::LoadAtlasSpriteAsync(const std::string& atlasName, const std::string& spriteName,
                                         LoadCallBackHandler loadCallBack) {
    // Captures by reference because it is used only before this method returns. The completion
    // callback below may run in a later frame and therefore copies what it needs.
    const auto answer = [&](engine::Object* sprite) {
        if (!loadCallBack) return;
        auto record = std::make_shared<HandlerParam>();
        record->assetName = spriteName;
        record->assetObj = sprite;
        loadCallBack(record);
    };
    // A cached sprite is answered inside the call, without touching the loader or taking a
    // reference.
    if (auto a = atlasSpriteDic.find(atlasName); a != atlasSpriteDic.end()) {
        if (auto s = a->second.find(spriteName); s != a->second.end() && s->second) {
            answer(s->second.get());
            return;
        }
    }
    atlasSpriteDic.try_emplace(atlasName);
    LoadBundleAsync(BundleConfig::Format(BundleConfig::AtlasAssetPath, atlasName),
                    [this, atlasName, spriteName, loadCallBack](const HandlerParamPtr& hp) {
                        auto reply = [&](engine::Object* sprite) {
                            if (!loadCallBack) return;
                            auto record = std::make_shared<HandlerParam>();
                            record->assetName = spriteName;
                            record->assetObj = sprite;
                            loadCallBack(record);
                        };
                        // A record without assets is answered with a null sprite, so the requester
                        // learns that the atlas gave nothing.
                        if (hp->assetObjArray.empty()) {
                            reply(nullptr);
                            return;
                        }
                        // The cache is looked up again by name when the load ends, so the callback
                        // holds no reference into the map across frames.
                        auto& cache = atlasSpriteDic[atlasName];
                        for (const auto& ref : hp->assetObjArray) {
                            engine::Object* o = ref.get();
                            if (!o || !BundleAssetKinds::isSprite(o)) continue;
                            // Stores every sprite of the atlas under its own name, not just the
                            // requested one. A later request for a sibling sprite can then be
                            // answered from the cache.
                            cache.try_emplace(o->name(), o);
                        }
                        if (auto s = cache.find(spriteName); s != cache.end() && s->second) {
                            reply(s->second.get());
                        } else {
                            Debug::LogError("图集" + atlasName + "中没有" + spriteName + "图片");
                        }
                    });
}

// --- UI textures -----------------------------------------------------------

engine::Object* BundleManager::LoadTexture(const std::string& resName, const std::string& szBundleName) {
    if (resName.empty() || szBundleName.empty()) return nullptr;
    const std::string path = BundleConfig::Format(BundleConfig::textureResPath, resName) + ".png";
    engine::Object* obj = Instance().LoadObject(path, true);
    // Only an asset that passes the texture test is recorded below and returned.
    if (!obj || !BundleAssetKinds::isTexture(obj)) return nullptr;
    // Pushed without a duplicate check on purpose of the count: each load took its own reference,
    // so loading one path twice for a view lists it twice and ReleaseUITexture queues two
    // releases.
    mUITextureDicList()[szBundleName].push_back(path);
    return obj;
}

void BundleManager::asynLoadTexture(const std::string& resName, const std::string& szBundleName,
                                    LoadCallBackHandler loadCallBack) {
    if (resName.empty() || szBundleName.empty()) return;
    // resName must bring its own extension, since none is added here as LoadTexture does.
    const std::string path = BundleConfig::appResourcesPath() + "/" + resName;
    Instance().LoadObjectAsync(
        path,
        [path, szBundleName, loadCallBack](const HandlerParamPtr& hp) {
            // Recorded before the caller's callback runs, so a callback that releases the view
            // already finds this path. A failed load leaves no entry.
            if (hp->assetObj) mUITextureDicList()[szBundleName].push_back(path);
            if (loadCallBack) loadCallBack(hp);
        },
        nullptr, true, false);
}

void BundleManager::ReleaseUITexture(const std::string& szBundleName) {
    const std::string ui = szBundleName.empty() ? BundleConfig::unkownUIName : szBundleName;
    auto it = mUITextureDicList().find(ui);
    if (it == mUITextureDicList().end()) return;
    // This only appends to the release queue, so the list being walked does not change. The entry
    // is erased afterwards, so a second call for the same view queues nothing more.
    for (const std::string& path : it->second) Instance().UnloadObject(path, nullptr, true);
    mUITextureDicList().erase(it);
}

void BundleManager::ReleaseUITextureByTextureName(const std::string& uiName, const std::string& texName) {
    const std::string ui = uiName.empty() ? BundleConfig::unkownUIName : uiName;
    auto it = mUITextureDicList().find(ui);
    if (it == mUITextureDicList().end()) return;
    auto& list = it->second;
    if (auto t = std::find(list.begin(), list.end(), texName); t != list.end()) list.erase(t);
}

void BundleManager::ReleaseAllUITexture() {
    for (auto& [ui, paths] : mUITextureDicList())
        for (const std::string& path : paths) Instance().UnloadObject(path, nullptr, true);
    mUITextureDicList().clear();
}

void BundleManager::OnUIDestroy(const std::string& szBundleName, engine::Ref<engine::Object> obj) {
    // The view object is queued ahead of its textures, and the queue runs first in, first out, so
    // the object is destroyed before the textures it may show are released.
    Instance().UnloadObject(szBundleName, std::move(obj), true);
    ReleaseUITexture(szBundleName);
}

// --- releases --------------------------------------------------------------

void BundleManager::UnloadObject(const std::string& bundleName, engine::Ref<engine::Object> obj, bool delRes) {
    // Nothing is destroyed or unloaded here. The record keeps the object and the flag until Update
    // reaches it.
    mReleaseLinkedList.emplace_back(bundleName, std::move(obj), delRes);
}

void BundleManager::UnloadObject(const std::string& bundleName, bool delRes) {
    Debug::Log(bundleName);
    mReleaseLinkedList.emplace_back(bundleName, nullptr, delRes);
}

// Ties a bundle reference to the life of the objects made from it: once all objects tracked under
// a path are gone, Update queues one release for that path. The path is compared as written, so
// two spellings make two entries.
void BundleManager::AddBundleObject(const std::string& assetName, engine::Ref<engine::Object> obj) {
    auto it = std::find_if(nBundleObjectAssetList.begin(), nBundleObjectAssetList.end(),
                           [&](const auto& p) { return p.first == assetName; });
    if (it == nBundleObjectAssetList.end()) {
        nBundleObjectAssetList.emplace_back(assetName, std::vector<engine::Ref<engine::Object>>{});
        // emplace_back may reallocate the vector and invalidate the iterator, so it is set again.
        it = std::prev(nBundleObjectAssetList.end());
    }
    for (const auto& r : it->second)
        if (r.raw() == obj.raw()) return;
    it->second.push_back(std::move(obj));
}

// Goes straight to the loader without the queue. Records still queued stay there; the loader
// releases nothing for a path it no longer holds.
void BundleManager::UnloadAllBundle() { mAssetLoader->UnloadAllAssetBundle(); }

void BundleManager::Update() {
    // Tracked objects: a path whose objects are all gone is released.
    std::vector<std::string> paths;
    // The paths are copied first because entries are erased during the pass, which would
    // invalidate iterators into the list. Each one is looked up again by name.
    for (const auto& p : nBundleObjectAssetList) paths.push_back(p.first);
    for (const std::string& path : paths) {
        auto it = std::find_if(nBundleObjectAssetList.begin(), nBundleObjectAssetList.end(),
                               [&](const auto& p) { return p.first == path; });
        if (it == nBundleObjectAssetList.end()) continue;
        auto& objects = it->second;
        // A Ref tests false once its object is gone, so this keeps only the living ones.
        objects.erase(std::remove_if(objects.begin(), objects.end(), [](const auto& r) { return !r; }), objects.end());
        if (objects.empty()) {
            nBundleObjectAssetList.erase(it);
            // path refers to the copy made above and stays valid after the entry is erased. The
            // record joins the queue handled just below, so it can be carried out in this same
            // call.
            UnloadObject(path, true);
        }
    }
    // The release queue: each record is timed on its own; the first one over
    // the limit ends this frame's pass so large unloads spread over frames.
    while (!mReleaseLinkedList.empty()) {
        const double start = realtime();
        ObjectPair record = std::move(mReleaseLinkedList.front());
        // The record leaves the queue before any work is done on it, so releases queued while it
        // is being handled are appended normally and cannot disturb it.
        mReleaseLinkedList.pop_front();
        if (record.delRes()) {
            // The object goes first, while the bundle it came from is still held; the loader gives
            // the reference back only afterwards.
            if (engine::Object* o = record.object().get()) engine::Destroy(o);
        }
        mAssetLoader->UnloadAssetBundle(record.resName(), record.delRes());
        // Tested after the work, so each pass handles at least one record and the queue keeps
        // moving. With the 15 ms limit, three records of 10 ms each all run in one frame, while a
        // single one of 20 ms ends the pass.
        if (realtime() - start > BundleConfig::limitedTimeEachFrame) break;
    }
}

// --- set-up and the local file list ----------------------------------------

void BundleManager::InitAssetBundleManifest() { mAssetLoader->LoadManifest(BundleConfig::mainManifestFile); }
void BundleManager::InitLocalFileList() { mAssetLoader->readVersionText(); }
void BundleManager::AddFilePath(const std::string& path) { mAssetLoader->AddFilePath(path); }
bool BundleManager::IsAlreadyDownLoad(const std::string& path) { return mAssetLoader->IsAlreadyDownLoad(path); }

// --- file helpers ----------------------------------------------------------

std::shared_ptr<engine::Object> BundleManager::LoadImageFromFile(const std::string& fileName) {
    const std::string path = BundleConfig::WithDataExtension(fileName);
    if (!engine::File::Exists(path)) return nullptr;
    auto bytes = engine::File::ReadAllBytes(path);
    if (!bytes) return nullptr;
    // The texture is named from fileName and not from path, so the added extension stays out of
    // it: "icons/a.png" is read from "icons/a.png.data" and named "a".
    return BundleAssetKinds::decodeImage(std::move(*bytes), engine::Path::GetFileNameWithoutExtension(fileName));
}

std::optional<std::string> BundleManager::LoadTextFromFile(const std::string& fileName) {
    const std::string path = BundleConfig::WithDataExtension(fileName);
    // A missing file gives nullopt, which callers can tell apart from a file with empty text.
    if (!engine::File::Exists(path)) return std::nullopt;
    return engine::File::ReadAllText(path);
}

std::vector<std::string> BundleManager::GetAllFilePath(const std::string& path, const std::string& target) {
    std::vector<std::string> out;
    auto files = engine::Directory::WalkFiles(path);
    if (!files) return out;
    for (const std::string& f : *files) {
        const std::string ext = Lower(engine::Path::GetExtension(f));
        // Only the file's extension is lower-cased, so target must be lower case with its dot:
        // ".png" accepts "A.PNG". The word "All" is matched exactly and takes everything except
        // .meta and .cs files.
        if (target == "All" ? (ext != ".meta" && ext != ".cs") : ext == target) out.push_back(f);
    }
    return out;
}

void BundleManager::ShaderRecover(engine::GameObject* obj) {
    if (!obj) return;
    if (BundleAssetKinds::recoverUIImageShaders) BundleAssetKinds::recoverUIImageShaders(obj);
    for (engine::Renderer* renderer : obj->GetComponentsInChildren<engine::Renderer>(true)) {
        // These are the shared materials, changed in place, so the new shader shows on everything
        // that uses the same material.
        for (const std::shared_ptr<engine::Material>& material : renderer->sharedMaterials()) {
            // Empty material slots and materials without a shader are skipped, since there is no
            // name to look up.
            if (!material || !material->shader()) continue;
            if (auto shader = engine::Shader::Find(material->shader()->name())) material->setShader(std::move(shader));
        }
    }
}

}  // namespace stage
