#pragma once
// Node graphs: an asset holding an ordered list of nodes whose ports are
// joined by connections. Nodes belong to their graph (an entry of the list
// may be missing: a node type that could not be read). A port is named after
// the node field it stands for ("in", "out"), is an input or an output, and
// keeps the ports joined to it in the order the joins were made; a
// connection always runs from an output to an input and is made once.
//
// Node types and graph types are registered by name (node_graph_registry.h);
// the registry also reads and writes their fields, and the JSON form is in
// node_graph_format.h. Graphs know nothing of what their nodes mean: the
// layer that registers the types walks the graph itself. Main thread only.

#include <any>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_types.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Node;
class NodeGraph;

enum class PortDirection : int { Input = 0, Output = 1 };

class NodePort {
public:
    NodePort(std::string fieldName, PortDirection direction, Node* node)
        : fieldName_(std::move(fieldName)), direction_(direction), node_(node) {}
    NodePort(const NodePort&) = delete;
    NodePort& operator=(const NodePort&) = delete;

    const std::string& fieldName() const noexcept { return fieldName_; }
    PortDirection direction() const noexcept { return direction_; }
    bool IsInput() const noexcept { return direction_ == PortDirection::Input; }
    bool IsOutput() const noexcept { return direction_ == PortDirection::Output; }
    Node* node() const noexcept { return node_; }

    // The joined ports, in the order the joins were made.
    const std::vector<NodePort*>& GetConnections() const noexcept { return connections_; }
    std::size_t ConnectionCount() const noexcept { return connections_.size(); }
    NodePort* GetConnection(std::size_t i) const { return i < connections_.size() ? connections_[i] : nullptr; }
    bool IsConnectedTo(const NodePort* other) const;

    // Joins this port and `other` (either end may be the output). False,
    // nothing changed, when either is null, both have one direction, both
    // are on one node, they are already joined, or their nodes are in
    // different graphs. Both nodes hear OnCreateConnection (output, input).
    bool Connect(NodePort* other);
    // Unjoins the two; each node hears OnRemoveConnection with its own port.
    void Disconnect(NodePort* other);
    void ClearConnections();

private:
    friend class NodeGraph;
    std::string fieldName_;
    PortDirection direction_;
    Node* node_;
    std::vector<NodePort*> connections_;
};

class Node {
public:
    virtual ~Node();
    Node& operator=(const Node&) = delete;

    // Display properties each node type supplies.
    virtual std::string NodeName() const;
    virtual Vector2 Size() const { return {100, 25}; }
    // Sets up a node made in code, before it joins its graph's list (a read
    // node keeps its stored fields and is not set up).
    virtual void Init() {}
    // What an output port hands on; none unless a type says otherwise.
    virtual std::any GetValue(const NodePort& port) const;
    virtual void OnCreateConnection(NodePort& from, NodePort& to);
    virtual void OnRemoveConnection(NodePort& port);

    NodeGraph* graph() const noexcept { return graph_; }
    // The port of the field, or null.
    NodePort* GetPort(std::string_view fieldName) const;
    std::vector<NodePort*> Inputs() const;
    std::vector<NodePort*> Outputs() const;
    const std::vector<std::unique_ptr<NodePort>>& Ports() const noexcept { return ports_; }
    // The name the type was registered under ("" for an unregistered type).
    std::string typeName() const;

    Vector2 position;

protected:
    Node() = default;
    // A copy has the same fields and ports, no connections and no graph.
    Node(const Node& other);
    // Types declare their ports in their constructors, in field order.
    NodePort* AddPort(std::string fieldName, PortDirection direction);

private:
    friend class NodeGraph;
    NodeGraph* graph_ = nullptr;
    std::vector<std::unique_ptr<NodePort>> ports_;
};

class NodeGraph : public Object, public std::enable_shared_from_this<NodeGraph> {
public:
    NodeGraph();
    explicit NodeGraph(std::string name);
    ~NodeGraph() override;
    NodeGraph(const NodeGraph&) = delete;

    // The ordered list; an entry may be null.
    const std::vector<std::unique_ptr<Node>>& nodes() const noexcept { return nodes_; }
    std::size_t IndexOf(const Node* node) const;  // nodes().size() when absent

    // A new node of the type: set up (Init, seeing the graph but not yet in
    // its list), then appended.
    template <class T>
    T* AddNode() {
        return static_cast<T*>(AddNode(std::make_unique<T>()));
    }
    Node* AddNode(std::unique_ptr<Node> node);
    // A new node of a registered type name; null for an unknown name.
    Node* AddNode(const std::string& typeName);
    // A copy of `original` (same type and fields, no connections), appended
    // without being set up again. Null for an unregistered type.
    Node* CopyNode(const Node& original);
    // Unjoins every port of the node (both ends) and takes it out of the list.
    void RemoveNode(Node* node);
    void Clear();

    // Appends an entry as read from a file (null for a node that could not
    // be read), without setting it up.
    void AppendRead(std::unique_ptr<Node> node);
    // Lets a node being read see this graph before it is appended.
    void Attach(Node& node) noexcept { node.graph_ = this; }

    // The reference a read asset came from, so a writer gives it back as it
    // was stored; an asset not listed is written as one of the graph's own
    // bundle, by its name.
    void RememberReference(const Object* asset, AssetReference ref);
    AssetReference ReferenceOf(const Object* asset) const;

    // The name the graph's type was registered under.
    std::string typeName() const;

private:
    std::vector<std::unique_ptr<Node>> nodes_;
    std::map<const Object*, AssetReference> references_;
};

}  // namespace engine
