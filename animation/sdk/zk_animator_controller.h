#pragma once
// Controller graphs: the assets that give a ZKAnimator its states from a
// node graph instead of from code, and the node types drawn in them.
//
// - ZKAnimatorController: a node graph of state, AnyState, Entry and
//   transition nodes. State nodes point at text assets whose raw bytes are
//   compact body and face clips, and at a sound.
// - ZKAnimatorOverrideController: a graph reused with some clip text assets
//   and sounds swapped by asset name.
// Wiring: Entry.out -> state.in (the default state); state.out or
// AnyState.out -> transition.in; transition.out -> exactly one state.in.
// Assets from bundles: "NodeGraph" payloads of graph type
// "ZKAnimatorController" and "ZKAnimatorOverrideController" payloads
// (docs/node-graph.md). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_fsm_state.h"
#include "engine/assets/asset_types.h"
#include "engine/graph/node_graph.h"

namespace engine {
class AudioClip;
}

namespace ZK::Animation {

// The base of the two controller kinds.
class ZKAnimatorControllerBase {
public:
    virtual ~ZKAnimatorControllerBase() = default;
};

class ZKAnimatorController : public engine::NodeGraph, public ZKAnimatorControllerBase {
public:
    ZKAnimatorController() = default;
    explicit ZKAnimatorController(std::string name) : engine::NodeGraph(std::move(name)) {}
};

class ZKAnimatorOverrideController : public engine::Object,
                                     public ZKAnimatorControllerBase,
                                     public std::enable_shared_from_this<ZKAnimatorOverrideController> {
public:
    struct Item {
        enum class Type : std::int32_t { TextAsset = 0, AudioAsset = 1 };
        std::string key;                       // the name of the asset to replace
        std::shared_ptr<engine::Object> value;  // the replacing asset
        Type type = Type::TextAsset;            // an editing aid; the build does not look at it
    };

    ZKAnimatorOverrideController() = default;
    explicit ZKAnimatorOverrideController(std::string name) : engine::Object(std::move(name)) {}

    std::shared_ptr<ZKAnimatorController> controller;
    std::vector<Item> overrideList;

    // The value of the first item whose value exists and whose key is `key`.
    bool TryGetOverrideValue(const std::string& key, std::shared_ptr<engine::Object>& value) const;
};

inline constexpr const char* kOverrideControllerType = "ZKAnimatorOverrideController";

}  // namespace ZK::Animation

namespace ZK::Animation::Node {

class ZKStateNodeBase : public engine::Node {
protected:
    ZKStateNodeBase() = default;
    ZKStateNodeBase(const ZKStateNodeBase&) = default;
};

class ZKStateNode : public ZKStateNodeBase {
public:
    struct ClipInfo {
        std::shared_ptr<engine::TextAsset> bytesAsset;  // raw bytes of a compact clip, or none
        bool loop = false;
    };

    ZKStateNode();
    ZKStateNode(const ZKStateNode&) = default;

    std::string stateName;
    float speed = 1;
    ClipInfo bodyClip;
    ClipInfo faceClip;
    std::shared_ptr<engine::AudioClip> audioClip;

    std::string NodeName() const override { return stateName; }
    engine::Vector2 Size() const override { return {200, 50}; }
    // An empty name becomes "State{n}", n the state nodes already in the graph.
    void Init() override;
};

class ZKAnyStateNode : public ZKStateNodeBase {
public:
    ZKAnyStateNode();
    ZKAnyStateNode(const ZKAnyStateNode&) = default;
    std::string NodeName() const override { return "AnyState"; }
    engine::Vector2 Size() const override { return {180, 35}; }
};

class ZKConnectNodeBase : public engine::Node {
protected:
    ZKConnectNodeBase() = default;
    ZKConnectNodeBase(const ZKConnectNodeBase&) = default;
};

class ZKEntryNode : public ZKConnectNodeBase {
public:
    ZKEntryNode();
    ZKEntryNode(const ZKEntryNode&) = default;
    std::string NodeName() const override { return "Entry"; }
    engine::Vector2 Size() const override { return {180, 35}; }
};

class ZKTransitionNode : public ZKConnectNodeBase {
public:
    float fadeDuration = 0.5f;
    engine::Vector2 Size() const override { return {100, 25}; }

protected:
    ZKTransitionNode();
    ZKTransitionNode(const ZKTransitionNode&) = default;
};

class ZKTriggerTransitionNode : public ZKTransitionNode {
public:
    ZKTriggerTransitionNode() = default;
    ZKTriggerTransitionNode(const ZKTriggerTransitionNode&) = default;
    std::string trigger;
    std::string NodeName() const override { return "Trigger"; }
};

class ZKIntTransitionNode : public ZKTransitionNode {
public:
    ZKIntTransitionNode() = default;
    ZKIntTransitionNode(const ZKIntTransitionNode&) = default;
    std::int32_t value = 0;
    CompareValueType compare = CompareValueType::Equal;
    std::string NodeName() const override { return "Int"; }
};

class ZKFloatTransitionNode : public ZKTransitionNode {
public:
    ZKFloatTransitionNode() = default;
    ZKFloatTransitionNode(const ZKFloatTransitionNode&) = default;
    float value = 0;
    CompareValueType compare = CompareValueType::Equal;
    std::string NodeName() const override { return "Float"; }
};

class ZKEndStateNode : public ZKTransitionNode {
public:
    ZKEndStateNode() = default;
    ZKEndStateNode(const ZKEndStateNode&) = default;
    std::string NodeName() const override { return "End"; }
};

}  // namespace ZK::Animation::Node

namespace ZK::Animation {

// Registers the node types, the graph type, the override-controller
// loader and the template fields of ZKAnimator and ZKAnimation:
//   ZKAnimator  {"enabled": b, "controller": ref (a controller graph or an override controller)}
//   ZKAnimation {"enabled": b}
// Call at start-up, on the main thread, before bundles are opened; calling
// again changes nothing.
void RegisterAnimationSdkTypes();

}  // namespace ZK::Animation
