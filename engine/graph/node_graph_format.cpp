/*
 * Holds the registry of node and graph types and turns graphs into JSON and back. Read first
 * checks the document's structure and gives up if it is broken, then builds the nodes in list
 * order, and only then makes the connections, since a join needs both ends to exist. Past that
 * check, a node that cannot be read becomes a null entry and a bad connection is dropped, each
 * with a warning. Write goes the other way, using list positions as ids. Both consult the same
 * registry, so types must be registered beforehand.
 */
#include "engine/graph/node_graph_format.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"

namespace engine {

using json = nlohmann::json;

// ---- registry ------------------------------------------------------------------

namespace {

// Nodes and graphs each have two maps: name to entry, for reading, and C++ type to name, for
// writing. The type maps are not cleaned when a name is registered again, so an older type can
// still lead to a name that now belongs to another.
struct Registry {
    std::map<std::string, NodeTypes::Info> nodes;
    std::map<std::type_index, std::string> nodeNames;
    std::map<std::string, std::function<std::shared_ptr<NodeGraph>()>> graphs;
    std::map<std::type_index, std::string> graphNames;
};

Registry& Types() {
    // Built on first use, so registration during static initialization does not depend on the
    // order in which files are initialized.
    static Registry r;
    return r;
}

}  // namespace

void NodeTypes::Add(Info info) {
    auto& r = Types();
    r.nodeNames[info.type] = info.name;
    // The key is copied out so that it does not refer into the info being moved from.
    const std::string name = info.name;
    r.nodes.insert_or_assign(name, std::move(info));
}

const NodeTypes::Info* NodeTypes::Find(const std::string& name) {
    auto& r = Types();
    auto it = r.nodes.find(name);
    // The pointer leads into the map itself: adding other names leaves it valid, adding the same
    // name again changes what it shows, and Reset makes it dangle.
    return it == r.nodes.end() ? nullptr : &it->second;
}

const NodeTypes::Info* NodeTypes::Find(std::type_index type) {
    auto& r = Types();
    auto it = r.nodeNames.find(type);
    if (it == r.nodeNames.end()) return nullptr;
    const Info* info = Find(it->second);
    // If types A and B are both added as "x", both map to "x" but the entry is B's. The check
    // makes Find(A) null, so an A is never copied or written with B's functions.
    return info && info->type == type ? info : nullptr;
}

void NodeTypes::AddGraph(const std::string& name, std::type_index type, std::function<std::shared_ptr<NodeGraph>()> create) {
    auto& r = Types();
    r.graphs.insert_or_assign(name, std::move(create));
    r.graphNames[type] = name;
}

std::shared_ptr<NodeGraph> NodeTypes::CreateGraph(const std::string& name) {
    auto& r = Types();
    auto it = r.graphs.find(name);
    return it == r.graphs.end() ? nullptr : it->second();
}

std::string NodeTypes::GraphName(std::type_index type) {
    auto& r = Types();
    auto it = r.graphNames.find(type);
    return it == r.graphNames.end() ? std::string() : it->second;
}

void NodeTypes::Reset() { Types() = Registry{}; }

// ---- field context -------------------------------------------------------------

std::shared_ptr<Object> GraphFieldContext::ResolveField(const json& fields, const char* key) {
    // An absent field, a null and an empty reference all mean no asset and give null without a
    // warning. A value of the wrong kind throws instead, which Read reports as a failure of the
    // whole node.
    if (!fields.is_object()) return nullptr;
    auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw TemplateFields::ReadError(fmt::format("\"{}\" must be an asset reference", key));
    AssetReference ref = ComponentSerialization::ReferenceFromJson(*it);
    if (ref.empty()) return nullptr;
    auto object = resolver_ ? resolver_(ref) : nullptr;
    if (!object) {
        // An asset that cannot be found gives a warning and null rather than an exception, so the
        // reader can go on with the node's other fields.
        Debug::LogWarning(fmt::format("node graph '{}': \"{}\": asset '{}' not found", graph_.name(), key, ref.asset));
        return nullptr;
    }
    // Remembered by the object's address, so GraphAssetRef can write back the stored reference
    // instead of one built from the object's name.
    graph_.RememberReference(object.get(), ref);
    return object;
}

void GraphFieldContext::WarnType(const json& fields, const char* key) const {
    // at throws when the key is absent, so call this only for a key that ResolveField has just
    // resolved.
    Debug::LogWarning(fmt::format("node graph '{}': \"{}\": asset '{}' is of another type", graph_.name(), key,
                                  ComponentSerialization::ReferenceFromJson(fields.at(key)).asset));
}

json GraphAssetRef(const NodeGraph& graph, const Object* asset) {
    // Becomes JSON null, which ResolveField reads back as no asset.
    if (!asset) return nullptr;
    return ComponentSerialization::ReferenceToJson(graph.ReferenceOf(asset));
}

// ---- format ----------------------------------------------------------------------

namespace NodeGraphFormat {

namespace {

bool IsId(const json& v) {
    // Ids run from 0 to 2147483647; negatives are refused, leaving -1 free to mark a null entry.
    // An unsigned number too large for int64 turns negative in the conversion and fails the first
    // test.
    return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
}

// A connection end {"node": id, "port": name}; false when malformed.
bool ReadEnd(const json& end, std::int64_t& id, std::string& port) {
    if (!end.is_object()) return false;
    auto n = end.find("node");
    auto p = end.find("port");
    // Everything is checked before id or port is set, so a malformed end leaves both untouched.
    if (n == end.end() || p == end.end() || !IsId(*n) || !p->is_string()) return false;
    id = n->get<std::int64_t>();
    port = p->get<std::string>();
    return true;
}

// Structure shared by Check and Read: the id of every entry (-1 for null).
bool Structure(const json& doc, std::vector<std::int64_t>& ids, std::vector<std::string>& problems) {
    // A wrong top-level shape returns at once, while faults in single entries are collected so
    // Check can list them together. For nodes with ids 4, null, 4 the result is false, ids holds
    // 4, -1, 4, and one problem says id 4 is used twice.
    if (!doc.is_object()) {
        problems.push_back("not a JSON object");
        return false;
    }
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_number_integer() || format->get<std::int64_t>() != kFormat) {
        problems.push_back(fmt::format("\"format\" must be {}", kFormat));
        return false;
    }
    auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) {
        problems.push_back("no \"nodes\" list");
        return false;
    }
    // The list may be left out, which means no connections.
    if (auto c = doc.find("connections"); c != doc.end() && !c->is_array()) {
        problems.push_back("\"connections\" must be a list");
        return false;
    }
    std::set<std::int64_t> seen;
    bool ok = true;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const json& n = (*nodes)[i];
        if (n.is_null()) {
            ids.push_back(-1);
            continue;
        }
        // The order of the tests matters: on a const json, operator[] with a missing key is
        // undefined behaviour, so contains must come first.
        if (!n.is_object() || !n.contains("id") || !IsId(n["id"])) {
            problems.push_back(fmt::format("node entry {} has no id", i));
            ok = false;
            // Pushed even for a bad entry, so ids[i] keeps matching nodes[i].
            ids.push_back(-1);
            continue;
        }
        const std::int64_t id = n["id"].get<std::int64_t>();
        if (!seen.insert(id).second) {
            problems.push_back(fmt::format("node id {} used twice", id));
            ok = false;
        }
        ids.push_back(id);
    }
    return ok;
}

json Position(Vector2 p) { return json::array({p.x, p.y}); }

Vector2 ReadPosition(const json& n) {
    auto it = n.find("position");
    if (it == n.end()) return {};
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        throw TemplateFields::ReadError("\"position\" must be [x, y]");
    const Vector2 p{(*it)[0].get<float>(), (*it)[1].get<float>()};
    // Tested after narrowing to float: 1e300 is a valid JSON number but does not fit one.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw TemplateFields::ReadError("\"position\" must be finite");
    return p;
}

}  // namespace

std::vector<std::string> Check(const json& doc) {
    std::vector<std::string> problems;
    std::vector<std::int64_t> ids;
    if (!Structure(doc, ids, problems)) return problems;
    // Only shape and ids are checked here. Unknown node types and port names pass, and first show
    // up as warnings in Read. The -1 of null entries does no harm in this set, since ReadEnd
    // refuses negative ids.
    const std::set<std::int64_t> known(ids.begin(), ids.end());
    if (auto c = doc.find("connections"); c != doc.end()) {
        for (std::size_t i = 0; i < c->size(); ++i) {
            const json& con = (*c)[i];
            std::int64_t from = 0, to = 0;
            std::string fromPort, toPort;
            // is_object must come first, because value throws on anything else. A missing end
            // becomes null, which ReadEnd refuses.
            if (!con.is_object() || !ReadEnd(con.value("from", json()), from, fromPort) ||
                !ReadEnd(con.value("to", json()), to, toPort)) {
                problems.push_back(fmt::format("connection {} is malformed", i));
                continue;
            }
            for (std::int64_t id : {from, to})
                if (!known.count(id)) problems.push_back(fmt::format("connection {} names no node {}", i, id));
        }
    }
    return problems;
}

std::shared_ptr<NodeGraph> Read(const json& doc, const GraphFieldContext::Resolver& resolver, std::string* error) {
    std::vector<std::string> problems;
    std::vector<std::int64_t> ids;
    if (!Structure(doc, ids, problems)) {
        // The caller gets only the first problem; Check gives the full list.
        if (error) *error = problems.empty() ? "malformed" : problems.front();
        return nullptr;
    }
    const std::string graphType = doc.value("type", std::string());
    auto graph = NodeTypes::CreateGraph(graphType);
    if (!graph) {
        // A type that is named but not registered fails the read. Only an absent or empty name
        // falls back to a plain NodeGraph.
        if (!graphType.empty()) {
            if (error) *error = fmt::format("unknown graph type '{}'", graphType);
            return nullptr;
        }
        graph = std::make_shared<NodeGraph>();
    }
    // Set before anything else is read, so the warnings below carry the graph's name.
    if (auto name = doc.find("name"); name != doc.end() && name->is_string()) graph->setName(name->get<std::string>());
    auto warn = [&](const std::string& text) {
        Debug::LogWarning(fmt::format("node graph '{}': {}", graph->name(), text));
    };

    GraphFieldContext ctx(*graph, resolver);
    // Connections name nodes by id, which need not equal the list position. A node left missing is
    // kept here as null.
    std::map<std::int64_t, Node*> byId;
    const json& nodes = doc["nodes"];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        if (n.is_null() || ids[i] < 0) {
            // The gap is kept, so later nodes stay at the positions they had in the document.
            graph->AppendRead(nullptr);
            continue;
        }
        const std::string type = n.value("type", std::string());
        const auto* info = NodeTypes::Find(type);
        if (!info) {
            warn(fmt::format("node {}: unknown type '{}', left missing", ids[i], type));
            graph->AppendRead(nullptr);
            byId[ids[i]] = nullptr;
            continue;
        }
        std::unique_ptr<Node> node = info->create();
        std::string why;
        // A failure in here costs this node only: it has not been appended yet, so it is freed at
        // the end of the pass and a null entry takes its place.
        const bool ok = TemplateFields::Guarded(&why, [&] {
            node->position = ReadPosition(n);
            const json fields = n.value("fields", json::object());
            if (!fields.is_object()) throw TemplateFields::ReadError("\"fields\" must be an object");
            // A node joins its graph before its fields are read, so a reader sees the graph.
            graph->Attach(*node);
            // A type registered without a read function keeps what its constructor set.
            if (info->read) info->read(*node, fields, ctx);
        });
        if (!ok) {
            warn(fmt::format("node {} ({}): {}; left missing", ids[i], type, why));
            graph->AppendRead(nullptr);
            byId[ids[i]] = nullptr;
            continue;
        }
        // Taken before the move. The pointer stays valid as the list grows, since the list holds
        // owning pointers and not the nodes themselves.
        byId[ids[i]] = node.get();
        graph->AppendRead(std::move(node));
    }

    // Joins are made in document order, which sets the order of GetConnections on both ports.
    if (auto c = doc.find("connections"); c != doc.end()) {
        for (std::size_t i = 0; i < c->size(); ++i) {
            const json& con = (*c)[i];
            std::int64_t from = 0, to = 0;
            std::string fromPort, toPort;
            if (!con.is_object() || !ReadEnd(con.value("from", json()), from, fromPort) ||
                !ReadEnd(con.value("to", json()), to, toPort)) {
                warn(fmt::format("connection {} is malformed; dropped", i));
                continue;
            }
            auto a = byId.find(from);
            auto b = byId.find(to);
            if (a == byId.end() || b == byId.end() || !a->second || !b->second) {
                warn(fmt::format("connection {} names an unknown or missing node; dropped", i));
                continue;
            }
            NodePort* out = a->second->GetPort(fromPort);
            NodePort* in = b->second->GetPort(toPort);
            if (!out || !in) {
                warn(fmt::format("connection {} names an unknown port; dropped", i));
                continue;
            }
            // Connect accepts its ends either way round, so without this test a "from" naming an
            // input and a "to" naming an output would be joined silently.
            if (!out->IsOutput() || !in->IsInput()) {
                warn(fmt::format("connection {} does not run from an output to an input; dropped", i));
                continue;
            }
            // By now the ends exist, have opposite directions and share one graph, so a repeat and
            // a join within one node are what is left for Connect to refuse.
            if (!out->Connect(in)) warn(fmt::format("connection {} repeats a join or joins a node to itself; dropped", i));
        }
    }
    return graph;
}

std::shared_ptr<NodeGraph> Read(std::span<const std::uint8_t> bytes, const GraphFieldContext::Resolver& resolver,
                                std::string* error) {
    // The last argument turns parse exceptions off; bad text gives a discarded value instead.
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not valid JSON";
        return nullptr;
    }
    return Read(doc, resolver, error);
}

json Write(const NodeGraph& graph) {
    json doc = json::object();
    doc["format"] = kFormat;
    doc["type"] = graph.typeName();
    doc["name"] = graph.name();
    json nodes = json::array();
    const auto& list = graph.nodes();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Node* n = list[i].get();
        const auto* info = n ? NodeTypes::Find(std::type_index(typeid(*n))) : nullptr;
        if (!info) {
            // A missing or unregistered node still takes its place as null, because ids are list
            // positions: a list of A, null, B is written with ids 0 and 2 and a null between them.
            nodes.push_back(nullptr);
            continue;
        }
        json fields = info->write ? info->write(*n, graph) : json::object();
        // Read refuses a node whose fields are not an object, so anything else is replaced by an
        // empty one.
        if (!fields.is_object()) fields = json::object();
        nodes.push_back({{"id", i}, {"type", info->name}, {"position", Position(n->position)}, {"fields", fields}});
    }
    doc["nodes"] = std::move(nodes);
    json connections = json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Node* n = list[i].get();
        // The same test as in the node pass, so no connection starts from an entry written as
        // null.
        if (!n || !NodeTypes::Find(std::type_index(typeid(*n)))) continue;
        for (const auto& port : n->Ports()) {
            // A join is in the lists of both its ports; walking the outputs alone writes it once
            // and in the right direction.
            if (!port->IsOutput()) continue;
            // Following the join order lets a later Read rebuild this output's list in the same
            // order.
            for (const NodePort* other : port->GetConnections()) {
                const std::size_t j = graph.IndexOf(other->node());
                // IndexOf gives the list's size for a node outside this graph, which has no id to
                // write.
                if (j == list.size()) continue;
                connections.push_back({{"from", {{"node", i}, {"port", port->fieldName()}}},
                                       {"to", {{"node", j}, {"port", other->fieldName()}}}});
            }
        }
    }
    doc["connections"] = std::move(connections);
    return doc;
}

void RegisterAssetType() {
    AssetLoaders::Register(kAssetType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        AssetBundle* own = nullptr;
        // The payload's bundle is only compared by address until it is found among the loaded
        // ones, so its name is not read from a bundle that has gone.
        for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
            if (b == p.bundle) own = b;
        const std::string ownName = own ? own->name() : std::string();
        auto resolver = [ownName](const AssetReference& ref) -> std::shared_ptr<Object> {
            // Looked up again at each call: a field read may open nothing, but the list can change.
            const std::string wanted = ref.bundle.empty() ? ownName : ref.bundle;
            // The first bundle with the wanted name decides: if it lacks the asset, no other
            // bundle is tried.
            for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
                if (b->name() == wanted) return b->LoadSharedAsset(ref.asset);
            return nullptr;
        };
        // Parsed here and not by the byte overload of Read, so the name can be filled in before
        // the graph is built.
        json doc = json::parse(p.bytes.begin(), p.bytes.end(), nullptr, false);
        if (doc.is_discarded()) {
            if (error) *error = "node graph: not valid JSON";
            return nullptr;
        }
        // A name stored in the document wins; the payload's name is used only when there is none.
        if (!doc.contains("name")) doc["name"] = p.name;
        return Read(doc, resolver, error);
    });
}

}  // namespace NodeGraphFormat

}  // namespace engine
