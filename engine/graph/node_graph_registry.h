#pragma once
// Node and graph types by name. A node type is registered with the reader
// and writer of its fields (a JSON object, ports excluded: ports are the
// type's own, declared in its constructor); a graph type with its factory.
// Registering a name again replaces it. Register at start-up, on the main
// thread, before graphs are read.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/graph/node_graph.h"

namespace engine {

// What a field reader may ask: the asset a stored reference names. A
// reference that resolves to nothing, or to an asset of another type, reads
// as none (warned); the graph remembers every resolved reference so a writer
// gives it back unchanged.
class GraphFieldContext {
public:
    using Resolver = std::function<std::shared_ptr<Object>(const AssetReference&)>;
    GraphFieldContext(NodeGraph& graph, Resolver resolver) : graph_(graph), resolver_(std::move(resolver)) {}

    // The asset under `key` of `fields`: none for a missing key or null.
    template <class T>
    std::shared_ptr<T> Asset(const nlohmann::json& fields, const char* key) {
        auto object = ResolveField(fields, key);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed) WarnType(fields, key);
        return typed;
    }

private:
    std::shared_ptr<Object> ResolveField(const nlohmann::json& fields, const char* key);
    void WarnType(const nlohmann::json& fields, const char* key) const;
    NodeGraph& graph_;
    Resolver resolver_;
};

// A stored reference to `asset` as `graph` knows it ({"bundle", "asset"}),
// null for none.
nlohmann::json GraphAssetRef(const NodeGraph& graph, const Object* asset);

class NodeTypes {
public:
    // Throws TemplateFields::ReadError (or a JSON error) for a field of the wrong kind.
    using Reader = std::function<void(Node&, const nlohmann::json& fields, GraphFieldContext&)>;
    using Writer = std::function<nlohmann::json(const Node&, const NodeGraph&)>;

    struct Info {
        std::string name;
        std::type_index type = typeid(void);
        std::function<std::unique_ptr<Node>()> create;
        std::function<std::unique_ptr<Node>(const Node&)> copy;
        Reader read;
        Writer write;
    };

    template <class T>
    static void Register(const std::string& name, Reader reader, Writer writer) {
        Info info;
        info.name = name;
        info.type = typeid(T);
        info.create = [] { return std::unique_ptr<Node>(new T()); };
        info.copy = [](const Node& n) { return std::unique_ptr<Node>(new T(static_cast<const T&>(n))); };
        info.read = std::move(reader);
        info.write = std::move(writer);
        Add(std::move(info));
    }
    static void Add(Info info);
    static const Info* Find(const std::string& name);
    static const Info* Find(std::type_index type);

    template <class T>
    static void RegisterGraph(const std::string& name) {
        AddGraph(name, typeid(T), [] { return std::shared_ptr<NodeGraph>(new T()); });
    }
    static void AddGraph(const std::string& name, std::type_index type, std::function<std::shared_ptr<NodeGraph>()> create);
    static std::shared_ptr<NodeGraph> CreateGraph(const std::string& name);
    static std::string GraphName(std::type_index type);

    static void Reset();  // tests
};

}  // namespace engine
