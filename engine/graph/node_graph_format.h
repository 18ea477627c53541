#pragma once
// The JSON form of node graphs ("format": 1) and the bundle asset type
// "NodeGraph". The form is described in docs/node-graph.md:
//   {"format": 1, "type": "<graph type>",
//    "nodes": [{"id": 0, "type": "<node type>", "position": [x, y], "fields": {...}}, null, ...],
//    "connections": [{"from": {"node": 0, "port": "out"}, "to": {"node": 2, "port": "in"}}, ...]}
//
// Reading: nodes keep their file order (null entries stay missing); an
// unknown node type, or fields that cannot be read, read as a missing entry
// (warned); a connection naming an unknown or missing node or port, joining
// two ports of one direction, or repeating a join, is dropped (warned).
// Each port's list follows the file order. A repeated node id, or a
// document that is not of format 1, refuses the whole file. Stored fields
// stay as stored: nothing read is set up again.
//
// Writing gives the canonical form: nodes in list order with their index as
// id, connections output by output (nodes in order, ports in field order,
// each port's list in order). Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/graph/node_graph_registry.h"

namespace engine::NodeGraphFormat {

inline constexpr int kFormat = 1;
inline constexpr const char* kAssetType = "NodeGraph";

// Null with `error` set when the document is refused.
std::shared_ptr<NodeGraph> Read(const nlohmann::json& doc, const GraphFieldContext::Resolver& resolver,
                                std::string* error);
std::shared_ptr<NodeGraph> Read(std::span<const std::uint8_t> bytes, const GraphFieldContext::Resolver& resolver,
                                std::string* error);
nlohmann::json Write(const NodeGraph& graph);

// The faults that refuse a document, found without the registry (for the
// content builder): not format 1, nodes or connections malformed, a repeated
// node id, a connection naming an id no node entry has. Empty when sound.
std::vector<std::string> Check(const nlohmann::json& doc);

// The bundle loader for "NodeGraph" payloads: references resolve against
// the payload's own bundle, or another open bundle by name. Calling again
// changes nothing.
void RegisterAssetType();

}  // namespace engine::NodeGraphFormat
