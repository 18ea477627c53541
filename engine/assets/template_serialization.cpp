/*
 * Turns an object tree into nested JSON nodes and back, with a registry from type name to a writer
 * and reader pair supplying the component part. Writing and reading both recurse node by node,
 * parent before children. A malformed node fails the read of the whole tree, while a component
 * that cannot be handled costs only itself. References between components go through the context's
 * deferred steps, which ReadTemplate leaves for its caller to run; AddComponentByName brings its
 * own small context and runs them itself.
 */
#include "engine/assets/template_serialization.h"

#include <map>

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

using nlohmann::json;

// Either function may be empty. A type without a writer is left out on write, and one without a
// reader is skipped on read, just like an unregistered type.
struct Registration {
    ComponentSerialization::Writer writer;
    ComponentSerialization::Reader reader;
};

// The map is built on first use, so registering from another file's static initializer does not
// depend on initialization order.
std::map<std::string, Registration>& Registry() {
    static std::map<std::string, Registration> registry;
    return registry;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

json Vec3(Vector3 v) { return json::array({v.x, v.y, v.z}); }

// A missing key succeeds and leaves `out` as the caller filled it, which is how defaults work. On
// failure `out` may be partly overwritten: [1, "a", 3] stores the 1 and then returns false.
bool ReadVec(const json& node, const char* key, std::size_t n, float* out, std::string* error) {
    auto it = node.find(key);
    if (it == node.end()) return true;
    if (!it->is_array() || it->size() != n) {
        SetError(error, fmt::format("\"{}\" is not {} numbers", key, n));
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!(*it)[i].is_number()) {
            SetError(error, fmt::format("\"{}\" is not {} numbers", key, n));
            return false;
        }
        out[i] = (*it)[i].get<float>();
    }
    return true;
}

json WriteNode(const GameObject& go) {
    json node = json::object();
    node["name"] = go.name();
    node["active"] = go.activeSelf();
    node["layer"] = go.layer();
    const Transform* t = go.transform();
    node["position"] = Vec3(t->localPosition());
    const Quaternion q = t->localRotation();
    node["rotation"] = json::array({q.x, q.y, q.z, q.w});
    node["scale"] = Vec3(t->localScale());
    json components = json::array();
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const Component* c = go.componentAt(i);
        if (!c || !c->alive()) continue;
        const std::string type(c->typeName());
        // The node itself holds a plain transform; a transform with more
        // (a rect transform) is written by its own registration.
        if (c == t && !Registry().count(type)) continue;
        auto it = Registry().find(type);
        if (it == Registry().end() || !it->second.writer) {
            Debug::LogError(fmt::format("template {}: component {} has no writer; left out", go.name(), type));
            continue;
        }
        json fields = it->second.writer(*c);
        // A writer that returns null or another non-object still yields an entry, holding nothing
        // but the type.
        if (!fields.is_object()) fields = json::object();
        // Set after the writer has run, so a "type" field of the writer's own cannot break the
        // lookup on reading.
        fields["type"] = type;
        components.push_back(std::move(fields));
    }
    if (!components.empty()) node["components"] = std::move(components);
    json children = json::array();
    for (const Transform* child : t->children()) children.push_back(WriteNode(*child->gameObject()));
    if (!children.empty()) node["children"] = std::move(children);
    return node;
}

// Builds objects depth first; components are read once the node's own
// object exists, so readers may look at the object's other components.
GameObject* ReadNode(const json& node, Transform* parent, TemplateReadContext& ctx, std::string* error) {
    if (!node.is_object()) {
        SetError(error, "template node is not an object");
        return nullptr;
    }
    auto nameIt = node.find("name");
    if (nameIt == node.end() || !nameIt->is_string()) {
        SetError(error, "template node has no name");
        return nullptr;
    }
    // These defaults are the identity transform. Everything up to the creation of the object only
    // checks and collects values, so the early returns have nothing to destroy.
    float pos[3] = {0, 0, 0}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    if (!ReadVec(node, "position", 3, pos, error) || !ReadVec(node, "rotation", 4, rot, error) ||
        !ReadVec(node, "scale", 3, scale, error)) {
        return nullptr;
    }
    bool active = true;
    if (auto it = node.find("active"); it != node.end()) {
        if (!it->is_boolean()) {
            SetError(error, "\"active\" is not true or false");
            return nullptr;
        }
        active = it->get<bool>();
    }
    int layer = 0;
    if (auto it = node.find("layer"); it != node.end()) {
        // The kind is tested before the value because get<int> throws on a text or a list.
        if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 31) {
            SetError(error, "\"layer\" is not a layer index 0..31");
            return nullptr;
        }
        layer = it->get<int>();
    }

    GameObject* go = GameObject::CreateTemplate(nameIt->get<std::string>());
    // Attached before the components are read, so a reader sees its owner already in place under
    // the parent. The children do not exist yet, which is why lookups in the tree belong in
    // deferred steps.
    if (parent) go->transform()->SetParent(parent, false);
    go->transform()->setLocalPosition(Vector3(pos[0], pos[1], pos[2]));
    go->transform()->setLocalRotation(Quaternion(rot[0], rot[1], rot[2], rot[3]));
    go->transform()->setLocalScale(Vector3(scale[0], scale[1], scale[2]));
    go->setLayer(layer);
    go->SetActive(active);

    if (auto it = node.find("components"); it != node.end() && it->is_array()) {
        for (const json& fields : *it) {
            // The order of the tests matters: `fields` is const, and operator[] on a const object
            // requires the key to exist. An entry without a usable type is looked up under the
            // empty name.
            const std::string type = fields.is_object() && fields.contains("type") && fields["type"].is_string()
                                         ? fields["type"].get<std::string>()
                                         : std::string();
            auto reg = Registry().find(type);
            if (reg == Registry().end() || !reg->second.reader) {
                Debug::LogError(fmt::format("template {}: unknown component type \"{}\"; skipped", go->name(), type));
                continue;
            }
            std::string why;
            // A refusal is logged and the loop goes on, so the remaining components and the
            // children are still read.
            if (!reg->second.reader(*go, fields, ctx, &why)) {
                Debug::LogError(fmt::format("template {}: component {} not read: {}", go->name(), type, why));
            }
        }
    }
    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) {
            SetError(error, "\"children\" is not a list");
            DestroyImmediate(go);
            return nullptr;
        }
        for (const json& child : *it) {
            // The failing child has already cleaned up after itself. Each level above then
            // destroys its own object and returns null, so one bad node deep down makes the whole
            // read return null.
            if (!ReadNode(child, go->transform(), ctx, error)) {
                DestroyImmediate(go);
                return nullptr;
            }
        }
    }
    return go;
}

}  // namespace

void ComponentSerialization::Register(const std::string& typeName, Writer writer, Reader reader) {
    // Registering a name again replaces the earlier pair.
    Registry()[typeName] = Registration{std::move(writer), std::move(reader)};
}

bool ComponentSerialization::IsRegistered(const std::string& typeName) { return Registry().count(typeName) != 0; }

void ComponentSerialization::Reset() { Registry().clear(); }

namespace {

// A reader made to run outside a template: no assets, no tree but the owner.
class RuntimeAddContext final : public TemplateReadContext {
public:
    explicit RuntimeAddContext(GameObject& owner) : owner_(owner) {}
    Object* ResolveAsset(const AssetReference&) override { return nullptr; }
    Transform* FindTransform(const std::string& path) override {
        return path.empty() ? owner_.transform() : owner_.transform()->Find(path);
    }
    // Queued, not run on the spot, because a step may need the component that the reader is still
    // setting up.
    void Defer(std::function<void()> step) override { deferred_.push_back(std::move(step)); }
    // A step must not call Defer itself: growing the vector would invalidate the iterators of this
    // loop.
    void RunDeferred() {
        for (auto& step : deferred_) step();
        deferred_.clear();
    }

private:
    GameObject& owner_;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace

Component* ComponentSerialization::AddComponentByName(GameObject& owner, const std::string& typeName,
                                                      std::string* error) {
    auto it = Registry().find(typeName);
    if (it == Registry().end() || !it->second.reader) {
        SetError(error, "no component type " + typeName);
        return nullptr;
    }
    // Marks where new components start. With 2 present, a reader that adds a helper at index 2 and
    // the wanted type at index 3 is answered with index 3, even if an older component of that type
    // sits at index 0.
    const std::size_t before = owner.componentCount();
    RuntimeAddContext ctx(owner);
    std::string why;
    // The nested braces make an object with one key, not an array, because the inner pair starts
    // with a string.
    if (!it->second.reader(owner, json{{"type", typeName}}, ctx, &why)) {
        SetError(error, "component type " + typeName + ": " + why);
        return nullptr;
    }
    // Reached after success only; when the reader refuses, the queued steps are dropped together
    // with the context.
    ctx.RunDeferred();
    // The reader's component is the first one added with that type name.
    for (std::size_t i = before; i < owner.componentCount(); ++i)
        if (owner.componentAt(i)->typeName() == typeName) return owner.componentAt(i);
    // A reader that reuses a component already there.
    for (std::size_t i = 0; i < before; ++i)
        if (owner.componentAt(i)->typeName() == typeName) return owner.componentAt(i);
    SetError(error, "component type " + typeName + ": the reader added nothing");
    return nullptr;
}

json ComponentSerialization::WriteTemplate(const GameObject& root) { return WriteNode(root); }

GameObject* ComponentSerialization::ReadTemplate(const json& node, TemplateReadContext& ctx, std::string* error) {
    // Deferred steps may hold pointers into the tree. The owner of `ctx` runs them after a
    // non-null result and must discard them after null, since the objects made so far have been
    // destroyed.
    GameObject* root = ReadNode(node, nullptr, ctx, error);
    return root;
}

json ComponentSerialization::ReferenceToJson(const AssetReference& ref) {
    json j = json::object();
    // Leaving out an empty bundle keeps the reference relative: it is resolved in whichever bundle
    // is being read.
    if (!ref.bundle.empty()) j["bundle"] = ref.bundle;
    j["asset"] = ref.asset;
    return j;
}

// A value of the wrong kind gives empty strings, not an error, so it is up to the caller to reject
// a reference it cannot use.
AssetReference ComponentSerialization::ReferenceFromJson(const json& value) {
    AssetReference ref;
    if (!value.is_object()) return ref;
    if (auto it = value.find("bundle"); it != value.end() && it->is_string()) ref.bundle = it->get<std::string>();
    if (auto it = value.find("asset"); it != value.end() && it->is_string()) ref.asset = it->get<std::string>();
    return ref;
}

std::string ComponentSerialization::PathFromRoot(const Transform* root, const Transform* t) {
    std::vector<const Transform*> chain;
    // Names are gathered from `t` upwards and joined in reverse: for root/arm/hand the chain is
    // hand, arm and the path "arm/hand". The root's own name is left out, so `t` equal to `root`
    // gives "".
    for (const Transform* p = t; p && p != root; p = p->parent()) chain.push_back(p);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->gameObject()->name();
    }
    return path;
}

}  // namespace engine
