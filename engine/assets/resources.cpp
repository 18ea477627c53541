/*
 * Loads single files from a resources folder by relative path without extension and keeps the
 * results for later calls. Load tries its cache, searches the folder for a matching file name,
 * then chooses by extension between building a template object and passing the bytes to
 * AssetLoaders. A template may refer to other resources, so reading one can call Load again.
 * Folder setting and cache live in one shared state, and just successful loads are cached, so a
 * failed path is tried afresh next time.
 */
#include "engine/assets/resources.h"

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace engine {

namespace {

// Load fills one of the two: shared owns a loaded asset, templ is a handle to a template object.
// When templ reads null, Load drops the entry and reads the file again.
struct Cached {
    std::shared_ptr<Object> shared;
    Ref<GameObject> templ;
    Object* get() const { return shared ? shared.get() : templ.get(); }
};

struct ResourcesState {
    std::string root;  // "" = the default folder
    std::map<std::string, Cached> cache;
};

ResourcesState& State() {
    static ResourcesState state;
    return state;
}

// Built-in templates reference other built-in resources by path in "asset".
class ResourceTemplateContext final : public TemplateReadContext {
public:
    Object* ResolveAsset(const AssetReference& ref) override { return ref.asset.empty() ? nullptr : Resources::Load(ref.asset); }
    Transform* FindTransform(const std::string& path) override {
        // root is still null while ReadTemplate runs, so path lookups can succeed only in the
        // deferred steps.
        if (!root) return nullptr;
        return path.empty() ? root->transform() : root->transform()->Find(path);
    }
    void Defer(std::function<void()> step) override { deferred.push_back(std::move(step)); }
    GameObject* root = nullptr;
    std::vector<std::function<void()>> deferred;
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::string& Resources::root() {
    static std::string fallback;
    if (!State().root.empty()) return State().root;
    // Worked out anew on each call that has no override. The returned reference is to this static
    // string, so copy it if it must outlast the next call.
    fallback = Path::Combine(Application::dataPath(), "Resources");
    return fallback;
}

void Resources::setRoot(const std::string& folder) {
    // The cache is keyed by relative path, so old entries would otherwise answer for the new
    // folder.
    UnloadAll();
    State().root = folder;
}

// Pointers returned earlier by Load must not be used after this.
void Resources::UnloadAll() {
    for (auto& [path, c] : State().cache)
        if (Object* o = c.get()) DestroyImmediate(o);
    State().cache.clear();
}

Object* Resources::Load(const std::string& path) {
    if (!Path::IsSafeRelative(path)) {
        Debug::LogError(fmt::format("Resources.Load refused an unsafe path: {}", path));
        return nullptr;
    }
    auto& cache = State().cache;
    if (auto it = cache.find(path); it != cache.end()) {
        if (Object* o = it->second.get()) return o;
        cache.erase(it);
    }
    const std::string full = Path::Combine(root(), path);
    const std::string folder = Path::GetDirectoryName(full);
    const std::string stem = Path::GetFileName(path);
    std::string found;
    if (auto files = Directory::GetFiles(folder.empty() ? "." : folder)) {
        for (const std::string& f : *files) {
            const std::string name = Path::GetFileName(f);
            // A dot must directly follow the stem: "button" matches button.png but not
            // button2.png. The first match in the order GetFiles returns wins.
            if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 && name[stem.size()] == '.') {
                found = f;
                break;
            }
        }
    }
    if (found.empty()) {
        Debug::LogWarning(fmt::format("Resources.Load found nothing at {}", path));
        return nullptr;
    }
    std::string why;
    auto bytes = File::ReadAllBytes(found, &why);
    if (!bytes) {
        Debug::LogError(fmt::format("Resources.Load cannot read {}: {}", found, why));
        return nullptr;
    }
    // Taken from the first dot so that door.prefab.json gives ".prefab.json" and not just ".json".
    const std::string ext = Lower(Path::GetExtensionFromFirstDot(found));
    // Two passes strip a double extension: door.prefab.json becomes door.prefab, then door.
    const std::string name = Path::GetFileNameWithoutExtension(Path::GetFileNameWithoutExtension(found));
    Cached cached;
    if (ext == ".prefab" || ext == ".prefab.json") {
        auto node = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        ResourceTemplateContext ctx;
        GameObject* root = node.is_discarded() ? nullptr : ComponentSerialization::ReadTemplate(node, ctx, &why);
        if (!root) {
            Debug::LogError(fmt::format("Resources.Load: template {} unreadable: {}", found, why));
            return nullptr;
        }
        ctx.root = root;
        // Needs root to be set, as path lookups start from it. A step must not call Defer, since
        // growing the vector would invalidate this loop.
        for (auto& step : ctx.deferred) step();
        cached.templ = root;
    } else {
        std::string type = AssetTypeName::kTextAsset;
        const std::string last = Lower(Path::GetExtension(found));
        if (last == ".png" || last == ".jpg" || last == ".jpeg") type = AssetTypeName::kTexture2D;
        else if (last == ".mat") type = AssetTypeName::kMaterial;
        AssetPayload payload{name, type, found, std::move(*bytes), nullptr};
        cached.shared = AssetLoaders::Load(payload, &why);
        if (!cached.shared) {
            Debug::LogError(fmt::format("Resources.Load: {} unreadable: {}", found, why));
            return nullptr;
        }
    }
    // Fetched before the move below, which leaves cached.shared empty.
    Object* out = cached.get();
    cache[path] = std::move(cached);
    return out;
}

}  // namespace engine
