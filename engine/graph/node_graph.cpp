/*
 * Keeps a node graph consistent while nodes come and go and ports are joined and unjoined. A join
 * is stored twice, as a plain pointer in each port's list, so Connect and Disconnect change both
 * ends together and RemoveNode clears a node's joins before freeing it. Nodes enter the list with
 * Init run first when made by AddNode, but without it through CopyNode and AppendRead. Types are
 * looked up in the NodeTypes registry, so a type must be registered before it can be made by name
 * or copied.
 */
#include "engine/graph/node_graph.h"

#include <algorithm>
#include <typeindex>

#include "engine/graph/node_graph_registry.h"

namespace engine {

// ---- ports -------------------------------------------------------------------

bool NodePort::IsConnectedTo(const NodePort* other) const {
    return std::find(connections_.begin(), connections_.end(), other) != connections_.end();
}

bool NodePort::Connect(NodePort* other) {
    if (!other || other == this || other->direction_ == direction_) return false;
    if (!node_ || !other->node_ || node_ == other->node_) return false;
    if (node_->graph() != other->node_->graph()) return false;
    // One side is enough to test, because a join is stored on both.
    if (IsConnectedTo(other)) return false;
    NodePort* output = IsOutput() ? this : other;
    NodePort* input = IsOutput() ? other : this;
    // Both lists are filled before either node is told, so each OnCreateConnection already sees
    // the finished join; the output's node hears first.
    output->connections_.push_back(input);
    input->connections_.push_back(output);
    output->node_->OnCreateConnection(*output, *input);
    input->node_->OnCreateConnection(*output, *input);
    return true;
}

void NodePort::Disconnect(NodePort* other) {
    if (!other || !IsConnectedTo(other)) return;
    std::erase(connections_, other);
    std::erase(other->connections_, this);
    if (node_) node_->OnRemoveConnection(*this);
    if (other->node_) other->node_->OnRemoveConnection(*other);
}

void NodePort::ClearConnections() {
    // A copy: each Disconnect shortens the list.
    const auto joined = connections_;
    for (NodePort* p : joined) Disconnect(p);
}

// ---- nodes -------------------------------------------------------------------

Node::~Node() = default;

// Ports are made anew because each points at its owning node. A derived copy constructor that
// declares its ports again gets these back from AddPort.
Node::Node(const Node& other) : position(other.position) {
    for (const auto& p : other.ports_) AddPort(p->fieldName(), p->direction());
}

std::string Node::NodeName() const { return typeName(); }
std::any Node::GetValue(const NodePort&) const { return {}; }
void Node::OnCreateConnection(NodePort&, NodePort&) {}
void Node::OnRemoveConnection(NodePort&) {}

NodePort* Node::GetPort(std::string_view fieldName) const {
    for (const auto& p : ports_)
        if (p->fieldName() == fieldName) return p.get();
    return nullptr;
}

std::vector<NodePort*> Node::Inputs() const {
    std::vector<NodePort*> out;
    for (const auto& p : ports_)
        if (p->IsInput()) out.push_back(p.get());
    return out;
}

std::vector<NodePort*> Node::Outputs() const {
    std::vector<NodePort*> out;
    for (const auto& p : ports_)
        if (p->IsOutput()) out.push_back(p.get());
    return out;
}

std::string Node::typeName() const {
    // typeid gives the most derived type, so an unregistered subclass has no name even when its
    // base is registered.
    const auto* info = NodeTypes::Find(std::type_index(typeid(*this)));
    return info ? info->name : std::string();
}

NodePort* Node::AddPort(std::string fieldName, PortDirection direction) {
    // Field names are unique within a node: a second call returns the first port, whatever
    // direction is passed.
    if (NodePort* existing = GetPort(fieldName)) return existing;
    ports_.push_back(std::make_unique<NodePort>(std::move(fieldName), direction, this));
    return ports_.back().get();
}

// ---- graphs ------------------------------------------------------------------

NodeGraph::NodeGraph() = default;
NodeGraph::NodeGraph(std::string name) : Object(std::move(name)) {}

NodeGraph::~NodeGraph() {
    // Ports point at each other across nodes: unhook quietly, the nodes go together.
    for (auto& n : nodes_)
        if (n)
            for (auto& p : n->ports_) p->connections_.clear();
}

std::size_t NodeGraph::IndexOf(const Node* node) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (node && nodes_[i].get() == node) return i;
    return nodes_.size();
}

Node* NodeGraph::AddNode(std::unique_ptr<Node> node) {
    if (!node) return nullptr;
    node->graph_ = this;
    node->Init();
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

Node* NodeGraph::AddNode(const std::string& typeName) {
    const auto* info = NodeTypes::Find(typeName);
    if (!info) return nullptr;
    return AddNode(info->create());
}

Node* NodeGraph::CopyNode(const Node& original) {
    const auto* info = NodeTypes::Find(std::type_index(typeid(original)));
    if (!info) return nullptr;
    auto copy = info->copy(original);
    copy->graph_ = this;
    nodes_.push_back(std::move(copy));
    return nodes_.back().get();
}

void NodeGraph::RemoveNode(Node* node) {
    const std::size_t at = IndexOf(node);
    if (at == nodes_.size()) return;
    // Joins go first, or ports of other nodes would keep pointers to freed ports. The erase then
    // destroys the node, and the index of each later node drops by one.
    for (auto& p : node->ports_) p->ClearConnections();
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(at));
}

void NodeGraph::Clear() {
    // A null entry is popped directly: RemoveNode would not find it, and the loop would never end.
    while (!nodes_.empty()) {
        if (nodes_.back()) RemoveNode(nodes_.back().get());
        else nodes_.pop_back();
    }
}

void NodeGraph::AppendRead(std::unique_ptr<Node> node) {
    if (node) node->graph_ = this;
    nodes_.push_back(std::move(node));
}

void NodeGraph::RememberReference(const Object* asset, AssetReference ref) {
    if (asset) references_[asset] = std::move(ref);
}

AssetReference NodeGraph::ReferenceOf(const Object* asset) const {
    if (!asset) return {};
    auto it = references_.find(asset);
    if (it != references_.end()) return it->second;
    return {"", asset->name()};
}

std::string NodeGraph::typeName() const { return NodeTypes::GraphName(std::type_index(typeid(*this))); }

}  // namespace engine
