// The bundle loaders of the 2D skeleton types and the template field of
// SkeletonComponent.
#include <map>

#include <fmt/format.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/skeleton2d/skeleton_component.h"
#include "engine/skeleton2d/skeleton_format.h"

namespace engine::skeleton2d::SkeletonFormat {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;

// Template readers get raw pointers from the container; the component holds
// its data by shared pointer, so the loader remembers what it handed out.
std::map<const Object*, std::weak_ptr<SkeletonData>>& Loaded() {
    // Values are weak, so this table never keeps an asset loaded. A key is only an address and
    // means nothing until its weak pointer has been locked.
    static std::map<const Object*, std::weak_ptr<SkeletonData>> table;
    return table;
}

// Sweeping expired entries at every insertion keeps the table from growing as data is loaded and
// dropped. The assignment replaces whatever was stored under the same address, so a reused address
// maps to the newer object.
void Remember(const std::shared_ptr<SkeletonData>& data) {
    auto& table = Loaded();
    std::erase_if(table, [](const auto& e) { return e.second.expired(); });
    table[data.get()] = data;
}

// Gives back shared ownership for a raw pointer. The pointer is only compared, not dereferenced,
// so null, an object of another type or one that has expired all end in a null result, as does
// data that is no longer alive.
std::shared_ptr<SkeletonData> SharedOf(const Object* o) {
    auto it = Loaded().find(o);
    if (it == Loaded().end()) return nullptr;
    auto data = it->second.lock();
    return data && data->alive() ? data : nullptr;
}

// The returned function keeps a copy of the bundle's name, not the payload, so it does not depend
// on `p` after the loader returns.
Resolver ResolverFor(const AssetPayload& p) {
    std::string ownName;
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (b == p.bundle) ownName = b->name();
    // Bundles are searched when a reference is resolved, so a bundle it names must be loaded by
    // then. The first bundle of that name decides the result, even if it lacks the asset.
    return [ownName](const AssetReference& ref) -> std::shared_ptr<Object> {
        const std::string wanted = ref.bundle.empty() ? ownName : ref.bundle;
        for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
            if (b->name() == wanted) return b->LoadSharedAsset(ref.asset);
        return nullptr;
    };
}

json ParsePayload(const AssetPayload& p, std::string* error) {
    // The final false turns parse exceptions off: malformed text comes back as a discarded value,
    // which both loaders test before reading on.
    json doc = json::parse(p.bytes.begin(), p.bytes.end(), nullptr, false);
    if (doc.is_discarded() && error) *error = p.name + ": not valid JSON";
    return doc;
}

void RegisterComponent() {
    CS::Register(
        std::string(SkeletonComponent::kTypeName),
        [](const Component& c) {
            const auto& s = static_cast<const SkeletonComponent&>(c);
            json f = {{"skeletonData", TemplateFields::AssetRef(s.skeletonData().get())},
                      {"initialSkin", s.initialSkinName},
                      {"animation", s.startingAnimation},
                      {"loop", s.startingLoop},
                      {"scale", s.scale},
                      {"drivenBones", s.drivenBones}};
            return f;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return TemplateFields::Guarded(error, [&] {
                std::shared_ptr<SkeletonData> data;
                // A missing or null entry is accepted and leaves the component without data. A
                // reference that is given but cannot be resolved is an error.
                if (auto it = f.find("skeletonData"); it != f.end() && !it->is_null()) {
                    if (!it->is_object()) throw TemplateFields::ReadError("\"skeletonData\" must be an asset reference");
                    const AssetReference ref = CS::ReferenceFromJson(*it);
                    // Only data recorded by Remember is found here, so a reference to an asset of
                    // another type also ends as "not found".
                    data = SharedOf(ctx.ResolveAsset(ref));
                    if (!data) throw TemplateFields::ReadError("skeleton data '" + ref.asset + "' not found");
                }
                std::vector<std::string> driven;
                if (auto it = f.find("drivenBones"); it != f.end()) {
                    if (!it->is_array()) throw TemplateFields::ReadError("\"drivenBones\" must be a list of names");
                    for (const json& n : *it) {
                        if (!n.is_string()) throw TemplateFields::ReadError("\"drivenBones\" must be a list of names");
                        driven.push_back(n.get<std::string>());
                    }
                }
                // The reference and the list are checked before the component is added, so a throw
                // from either leaves the owner without a half-filled one.
                auto* c = owner.AddComponent<SkeletonComponent>();
                // This only stores the data; the skeleton is made later, on first use, when the
                // settings below are in place.
                c->setSkeletonData(std::move(data));
                c->initialSkinName = TemplateFields::ReadText(f, "initialSkin", "");
                c->startingAnimation = TemplateFields::ReadText(f, "animation", "");
                c->startingLoop = TemplateFields::ReadBool(f, "loop", true);
                c->scale = TemplateFields::ReadFloat(f, "scale", 0.01f);
                c->drivenBones = std::move(driven);
            });
        });
}

}  // namespace

void RegisterAssetTypes() {
    AssetLoaders::Register(kDataType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        json doc = ParsePayload(p, error);
        if (doc.is_discarded()) return nullptr;
        // Read sees the payload's name when the document has none of its own.
        if (doc.is_object() && !doc.contains("name")) doc["name"] = p.name;
        std::string why;
        auto data = Read(doc, ResolverFor(p), &why);
        if (!data) {
            if (error) *error = "skeleton data " + p.name + ": " + why;
            return nullptr;
        }
        // The asset ends up under its bundle name, whatever name the document carried.
        data->setName(p.name);
        // Without this step SharedOf could not turn the template reader's raw pointer back into a
        // shared one.
        Remember(data);
        return data;
    });
    // These assets are not remembered, because the component's template field looks up skeleton
    // data only.
    AssetLoaders::Register(kReferenceType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        json doc = ParsePayload(p, error);
        if (doc.is_discarded()) return nullptr;
        std::string why;
        auto asset = ReadReference(doc, ResolverFor(p), &why);
        if (!asset) {
            if (error) *error = "animation reference " + p.name + ": " + why;
            return nullptr;
        }
        asset->setName(p.name);
        return asset;
    });
    RegisterComponent();
}

}  // namespace engine::skeleton2d::SkeletonFormat
