#pragma once
// Template objects as JSON: a hierarchy of named objects with transforms,
// active flags, layers and components.
//
// Node form (every key optional but "name"):
//   {"name": "root", "active": true, "layer": 0,
//    "position": [x, y, z], "rotation": [x, y, z, w], "scale": [x, y, z],
//    "components": [{"type": "TypeName", ...fields}], "children": [node, ...]}
// The Transform is the node itself; every other component is written and
// read by the functions registered for its type name (ENGINE_COMPONENT's
// kTypeName), so later layers add renderers, animators and UI without
// touching the container. A component type with no registration is skipped
// on write and on read with an error in the log; the rest of the tree stays.
// References to assets are {"bundle": "...", "asset": "..."} objects, read
// through the context. Register on the main thread at start-up.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_types.h"
#include "engine/core/game_object.h"

namespace engine {

// What a component reader may ask while a template is being read.
class TemplateReadContext {
public:
    virtual ~TemplateReadContext() = default;
    // The asset a reference names (resolved against the bundle being read
    // when `ref.bundle` is empty); null when it cannot be found.
    virtual Object* ResolveAsset(const AssetReference& ref) = 0;
    // The transform at `path` ("a/b", names from the template root's
    // children down; "" is the root), inactive ones included. Valid only in
    // deferred steps, once the whole tree exists.
    virtual Transform* FindTransform(const std::string& path) = 0;
    // Runs `step` once every object of the tree exists (for references
    // between components of the same tree).
    virtual void Defer(std::function<void()> step) = 0;
};

class ComponentSerialization {
public:
    using Writer = std::function<nlohmann::json(const Component&)>;
    // Adds the component to `owner` from `fields` (the component's JSON
    // object, "type" included). False with `error` set when the fields do not
    // make sense; the component is then left out.
    using Reader = std::function<bool(GameObject& owner, const nlohmann::json& fields, TemplateReadContext& ctx,
                                      std::string* error)>;

    static void Register(const std::string& typeName, Writer writer, Reader reader);
    static bool IsRegistered(const std::string& typeName);
    static void Reset();  // tests

    // The tree under `root` as one node object.
    static nlohmann::json WriteTemplate(const GameObject& root);
    // A new template object (outside every scene) from a node object. Null
    // with `error` set when the node itself is malformed (no name, a field of
    // the wrong kind); unknown components are skipped and logged.
    static GameObject* ReadTemplate(const nlohmann::json& node, TemplateReadContext& ctx, std::string* error);

    // Components made by type name at run time: the registered reader runs
    // with nothing but {"type": typeName}, so every field takes its default.
    // Null with `error` set ("no component type NAME") for a type without a
    // reader, or when the reader refuses. Deferred steps run at once.
    static Component* AddComponentByName(GameObject& owner, const std::string& typeName, std::string* error);

    // Helpers for readers and writers.
    static nlohmann::json ReferenceToJson(const AssetReference& ref);
    static AssetReference ReferenceFromJson(const nlohmann::json& value);
    // The path of `t` below `root` as FindTransform takes it.
    static std::string PathFromRoot(const Transform* root, const Transform* t);
};

}  // namespace engine
