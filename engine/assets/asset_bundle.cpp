/*
 * Reads named assets out of a zip archive listed by a JSON index, and writes such archives. File
 * and memory loading both end in Open, which checks the index but reads no payload; LoadAsset
 * later fetches, decodes and caches each asset on demand. References inside templates lead back
 * into LoadAsset, of this bundle or of another in the process-wide open list, so a bundle that
 * others refer to has to be opened first. The async calls post the same synchronous work to the
 * player and fill in a shared request.
 */
#include "engine/assets/asset_bundle.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace engine {

namespace {

using nlohmann::json;

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Bundles open right now and the assets their Unload(false) left alive:
// process-wide, like the engine's own loaded-bundle list.
// Both tables live for the whole process and are never destroyed: class-level
// owners of bundles (the loaders' caches) may free them during exit, after
// function-level statics would already be gone.
std::vector<AssetBundle*>& OpenBundles() {
    // Holds plain pointers it does not own: Open adds one on success, and Unload, which the
    // destructor also calls, takes it out.
    static auto* open = new std::vector<AssetBundle*>;
    return *open;
}
std::vector<std::shared_ptr<Object>>& KeptAssets() {
    static auto* kept = new std::vector<std::shared_ptr<Object>>;
    return *kept;
}

}  // namespace

// Resolves references of a template being read from `bundle`: an empty
// bundle name is the bundle itself, any other name is looked up among the
// open bundles.
class BundleTemplateContext final : public TemplateReadContext {
public:
    explicit BundleTemplateContext(AssetBundle& bundle) : bundle_(bundle) {}
    Object* ResolveAsset(const AssetReference& ref) override {
        if (ref.asset.empty()) return nullptr;
        if (ref.bundle.empty() || ref.bundle == bundle_.name()) return bundle_.LoadAsset(ref.asset);
        for (AssetBundle* b : OpenBundles())
            if (b->name() == ref.bundle) return b->LoadAsset(ref.asset);
        Debug::LogWarning(fmt::format("bundle {}: referenced bundle {} is not loaded (asset {})", bundle_.name(),
                                      ref.bundle, ref.asset));
        return nullptr;
    }
    Transform* FindTransform(const std::string& path) override {
        // The root stays null while the template is being read, so a path can be resolved only
        // from a deferred step, once Finish has set it.
        if (!root_) return nullptr;
        return path.empty() ? root_->transform() : root_->transform()->Find(path);
    }
    void Defer(std::function<void()> step) override { deferred_.push_back(std::move(step)); }
    void Finish(GameObject* root) {
        root_ = root;
        // A step must not call Defer, which would grow the vector under this loop.
        for (auto& step : deferred_) step();
        deferred_.clear();
    }

private:
    AssetBundle& bundle_;
    GameObject* root_ = nullptr;
    std::vector<std::function<void()>> deferred_;
};

AssetBundle::~AssetBundle() { Unload(false); }

std::unique_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<ZipArchive> zip, const std::string& where,
                                               std::string* error) {
    const auto fail = [&](const std::string& why) -> std::unique_ptr<AssetBundle> {
        const std::string text = fmt::format("asset bundle {}: {}", where, why);
        Debug::LogError(text);
        SetError(error, text);
        return nullptr;
    };
    std::string why;
    if (!zip) return fail(why.empty() ? "not a bundle" : why);
    auto indexBytes = zip->Read(kIndexEntry, &why);
    if (!indexBytes) return fail("no index: " + why);
    json index = json::parse(indexBytes->begin(), indexBytes->end(), nullptr, false);
    if (index.is_discarded() || !index.is_object()) return fail("index is not JSON");
    // The tests run in this order because operator[] would insert a missing key and get<int>
    // throws on a wrong type. Only the exact version is accepted, neither older nor newer.
    if (!index.contains("format") || !index["format"].is_number_integer() || index["format"].get<int>() != kFormatVersion) {
        return fail(fmt::format("unknown format version (this build reads {})", kFormatVersion));
    }
    // The constructor is private and out of reach of make_unique. A failure further down destroys
    // this bundle, whose Unload then finds nothing to take out of the open list.
    auto bundle = std::unique_ptr<AssetBundle>(new AssetBundle());
    if (index.contains("bundle") && index["bundle"].is_string()) bundle->name_ = index["bundle"].get<std::string>();
    if (index.contains("main") && index["main"].is_string()) bundle->mainAsset_ = index["main"].get<std::string>();
    if (!index.contains("assets") || !index["assets"].is_array()) return fail("index lists no assets");
    // One malformed entry refuses the whole bundle. Whether the payload entry exists shows only
    // when LoadAsset reads it.
    for (const json& a : index["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("type") ||
            !a["type"].is_string() || !a.contains("file") || !a["file"].is_string()) {
            return fail("index entry without name, type or file");
        }
        bundle->entries_.push_back({a["name"].get<std::string>(), a["type"].get<std::string>(), a["file"].get<std::string>()});
    }
    // Registered last, so other bundles never resolve references into one that failed to open.
    bundle->zip_ = std::move(zip);
    OpenBundles().push_back(bundle.get());
    return bundle;
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    std::string why;
    auto zip = ZipArchive::OpenFile(path, &why);
    if (!zip) {
        const std::string text = fmt::format("asset bundle {}: {}", path, why);
        Debug::LogError(text);
        SetError(error, text);
        return nullptr;
    }
    return Open(std::move(zip), path, error);
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string* error) {
    std::string why;
    auto zip = ZipArchive::OpenBytes(std::move(bytes), &why);
    if (!zip) {
        const std::string text = fmt::format("asset bundle from memory: {}", why);
        Debug::LogError(text);
        SetError(error, text);
        return nullptr;
    }
    return Open(std::move(zip), "(memory)", error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    Player::Post([request, path] {
        std::string error;
        auto bundle = LoadFromFile(path, &error);
        request->Finish(std::move(bundle), std::move(error));
    });
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<std::uint8_t> bytes) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    // Captures are const when the lambda is called, so the bytes sit behind a pointer from which
    // they can be moved without a copy.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    Player::Post([request, shared] {
        std::string error;
        auto bundle = LoadFromMemory(std::move(*shared), &error);
        request->Finish(std::move(bundle), std::move(error));
    });
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& assetName) {
    auto request = std::shared_ptr<AssetBundleRequest>(new AssetBundleRequest());
    request->assetName_ = assetName;
    // The bundle may be gone when the task runs. The flag dies with it, or reads false after
    // Unload, so the captured pointer is used only once that test has passed; the name is copied
    // for the log message.
    std::weak_ptr<bool> open = open_;
    Player::Post([this, request, open, assetName, bundleName = name_] {
        auto stillOpen = open.lock();
        if (stillOpen && *stillOpen) {
            Object* asset = LoadAsset(assetName);
            if (auto* go = dynamic_cast<GameObject*>(asset)) {
                request->templ_ = go;
            } else if (asset) {
                // Already cached by the call above, so this only fetches the handle. A template
                // has no shared handle and is held by Ref instead.
                request->shared_ = LoadSharedAsset(assetName);
            }
        } else {
            Debug::LogError(fmt::format("asset bundle: {} was unloaded before {} was read", bundleName, assetName));
        }
        request->done_ = true;
    });
    return request;
}

const AssetBundle::IndexEntry* AssetBundle::Find(const std::string& assetName) const {
    // Exact names are tried over the whole index first, so an asset called "logo" wins over
    // "logo.png" wherever it stands. The returned pointer stays valid because only Open fills
    // entries_.
    for (const IndexEntry& e : entries_)
        if (e.name == assetName) return &e;
    // As the engine does, a name without its extension finds the asset too
    // ("WaterMark" finds "WaterMark.png").
    for (const IndexEntry& e : entries_) {
        // Only the last extension is cut: "a.b.png" answers to "a.b" but not to "a". When
        // "logo.png" and "logo.json" both exist, "logo" gives the one listed first.
        const auto dot = e.name.rfind('.');
        if (dot != std::string::npos && e.name.compare(0, dot, assetName) == 0 && dot == assetName.size()) return &e;
    }
    return nullptr;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const IndexEntry& e : entries_) names.push_back(e.name);
    return names;
}

bool AssetBundle::Contains(const std::string& assetName) const { return Find(assetName) != nullptr; }

std::string AssetBundle::AssetTypeOf(const std::string& assetName) const {
    const IndexEntry* e = Find(assetName);
    return e ? e->type : std::string();
}

Object* AssetBundle::LoadAsset(const std::string& requested) {
    if (unloaded_) return nullptr;
    const IndexEntry* e = Find(requested);
    if (!e) return nullptr;
    // Cached under the asset's own name, whichever spelling found it.
    const std::string& assetName = e->name;
    if (auto it = loaded_.find(assetName); it != loaded_.end()) {
        if (Object* o = it->second.get()) return o;
        loaded_.erase(it);  // destroyed by someone else: read it again
    }
    std::string why;
    auto bytes = zip_->Read(e->file, &why);
    // Failures are not cached, so the next request reads and logs again.
    if (!bytes) {
        Debug::LogError(fmt::format("asset bundle {}: asset {} unreadable: {}", name_, assetName, why));
        return nullptr;
    }
    Loaded loaded;
    if (e->type == AssetTypeName::kGameObject) {
        json node = json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (node.is_discarded()) {
            Debug::LogError(fmt::format("asset bundle {}: template {} is not JSON", name_, assetName));
            return nullptr;
        }
        BundleTemplateContext ctx(*this);
        GameObject* root = ComponentSerialization::ReadTemplate(node, ctx, &why);
        if (!root) {
            Debug::LogError(fmt::format("asset bundle {}: template {} unreadable: {}", name_, assetName, why));
            return nullptr;
        }
        // Runs the lookups put off until the whole tree existed, before the template is cached or
        // handed out.
        ctx.Finish(root);
        loaded.templ = root;
    } else {
        AssetPayload payload{e->name, e->type, e->file, std::move(*bytes), this};
        loaded.shared = AssetLoaders::Load(payload, &why);
        if (!loaded.shared) {
            Debug::LogError(fmt::format("asset bundle {}: asset {} ({}) unreadable: {}", name_, assetName, e->type, why));
            return nullptr;
        }
    }
    // Taken before the move, which empties the shared handle. Resolving references may have added
    // other entries to loaded_ meanwhile, so no iterator is held across the read.
    Object* out = loaded.get();
    loaded_[assetName] = std::move(loaded);
    return out;
}

std::shared_ptr<Object> AssetBundle::LoadSharedAsset(const std::string& assetName) {
    if (!LoadAsset(assetName)) return nullptr;
    // After a successful load both the index entry and the cache entry exist, so operator[] adds
    // nothing. The lookup goes through Find because the request may lack the extension.
    return loaded_[Find(assetName)->name].shared;
}

std::vector<Object*> AssetBundle::LoadAllAssets() {
    std::vector<Object*> out;
    for (const IndexEntry& e : entries_)
        if (Object* o = LoadAsset(e.name)) out.push_back(o);
    return out;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloaded_) return;
    // Set before anything is destroyed, so a call back into LoadAsset during the loop returns null
    // and cannot change loaded_.
    unloaded_ = true;
    *open_ = false;
    for (auto& [name, loaded] : loaded_) {
        if (unloadAllLoadedObjects) {
            if (Object* o = loaded.get()) DestroyImmediate(o);
        } else if (loaded.shared) {
            // Only shared assets need a new owner; the cache's Ref was not what kept a template
            // alive.
            KeptAssets().push_back(std::move(loaded.shared));
        }
    }
    loaded_.clear();
    zip_.reset();
    auto& open = OpenBundles();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// Returns a copy, so a caller may unload bundles while walking the list.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() { return OpenBundles(); }
std::size_t AssetBundle::KeptAssetCount() { return KeptAssets().size(); }
void AssetBundle::UnloadUnusedAssets() { KeptAssets().clear(); }

void AssetBundleCreateRequest::AddCompleted(std::function<void(AssetBundleCreateRequest&)> handler) {
    if (!handler) return;
    if (done_) {
        handler(*this);
        return;
    }
    completed_.push_back(std::move(handler));
}

void AssetBundleCreateRequest::Finish(std::unique_ptr<AssetBundle> bundle, std::string error) {
    bundle_ = std::move(bundle);
    error_ = std::move(error);
    done_ = true;
    // The result and done_ are set by now, so a handler added from within a handler runs at once;
    // moving the list out keeps the loop independent of the member. A handler may take the bundle,
    // and those after it then see null.
    auto handlers = std::move(completed_);
    completed_.clear();
    for (auto& h : handlers) h(*this);
}

// --- BundleWriter ----------------------------------------------------------

BundleWriter::BundleWriter(std::string bundleName, std::string mainAsset)
    : bundleName_(std::move(bundleName)), mainAsset_(std::move(mainAsset)) {}

bool BundleWriter::AddAsset(const std::string& name, const std::string& type, std::vector<std::uint8_t> bytes,
                            const std::string& extension) {
    if (name.empty()) return false;
    for (const Item& i : items_)
        if (i.name == name) return false;
    // Numbered by the items already held, so a refused name leaves no gap: the first two may
    // become assets/0.png and assets/1.json.
    std::string file = fmt::format("assets/{}{}", items_.size(), extension);
    items_.push_back({name, type, std::move(file), std::move(bytes)});
    return true;
}

bool BundleWriter::AddAsset(const std::string& name, const std::string& type, const std::string& text,
                            const std::string& extension) {
    return AddAsset(name, type, std::vector<std::uint8_t>(text.begin(), text.end()), extension);
}

// Leaves the items untouched, so it can be called again, also after adding more.
std::optional<std::vector<std::uint8_t>> BundleWriter::Finish(std::string* error) const {
    json index = json::object();
    index["format"] = AssetBundle::kFormatVersion;
    index["bundle"] = bundleName_;
    index["main"] = mainAsset_;
    json assets = json::array();
    for (const Item& i : items_) assets.push_back(json{{"name", i.name}, {"type", i.type}, {"file", i.file}});
    index["assets"] = std::move(assets);
    ZipWriter zip;
    zip.Add(AssetBundle::kIndexEntry, index.dump(1));
    for (const Item& i : items_) {
        // Encoded images gain nothing from deflate.
        const auto codec = TextureCodecFromFile(i.file);
        // Judged by the entry's file name, so the extension given to AddAsset decides, not the
        // asset's type or its bytes.
        const auto method =
            codec == TextureData::Codec::Unknown ? ZipWriter::Method::Deflated : ZipWriter::Method::Stored;
        if (!zip.Add(i.file, i.bytes, method)) {
            SetError(error, fmt::format("bundle {}: cannot add {}", bundleName_, i.file));
            return std::nullopt;
        }
    }
    return zip.Finish(error);
}

bool BundleWriter::WriteFile(const std::string& path, std::string* error) const {
    // The archive is complete in memory before the disk is touched, so a failed Finish leaves no
    // new folder or file.
    auto bytes = Finish(error);
    if (!bytes) return false;
    // "out/ui/a.data" gives "out/ui"; "a.data" and "/a.data" give an empty parent, and no folder
    // is made.
    const std::string parent = path.find('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/'));
    if (!parent.empty() && !Directory::CreateDirectory(parent, error)) return false;
    return File::WriteAllBytes(path, *bytes, error);
}

}  // namespace engine
