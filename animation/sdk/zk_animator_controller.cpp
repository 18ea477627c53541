/*
 * Turns controller graphs into the animator's states, and reads and writes the JSON form of graph
 * nodes and components. A build goes through the nodes in list order: a state node's slots are
 * decoded into a clip, a state is registered under the node's name, and the wires leaving it
 * become transitions aimed at names. An override controller runs the same build over its graph,
 * swapping assets by name as each slot is converted. RegisterAnimationSdkTypes has to run before
 * assets or templates of these types are read, as reading goes through the callbacks it registers.
 */
#include "animation/sdk/zk_animator_controller.h"

#include <cmath>

#include <fmt/format.h>

#include "animation/sdk/zk_animation.h"
#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/sdk/zk_animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/debug.h"
#include "engine/graph/node_graph_format.h"

namespace ZK::Animation {

using json = nlohmann::json;
using namespace ZK::Animation::Node;

// ---- assets ----------------------------------------------------------------------

bool ZKAnimatorOverrideController::TryGetOverrideValue(const std::string& key,
                                                       std::shared_ptr<engine::Object>& value) const {
    // The first item with a live value and the exact key wins; items whose value is missing or
    // destroyed are passed over, so a later item with the same key can still answer.
    for (const Item& item : overrideList) {
        if (item.value && item.value->alive() && item.key == key) {
            value = item.value;
            return true;
        }
    }
    value.reset();
    return false;
}

// ---- nodes -------------------------------------------------------------------------

ZKStateNode::ZKStateNode() {
    AddPort("in", engine::PortDirection::Input);
    AddPort("out", engine::PortDirection::Output);
}

void ZKStateNode::Init() {
    // A name already given is kept. Otherwise the number is the count of state nodes in the graph
    // at this moment: three in the list give State3, no graph gives State0.
    if (!stateName.empty()) return;
    int count = 0;
    if (auto* g = graph())
        for (const auto& n : g->nodes())
            if (dynamic_cast<const ZKStateNode*>(n.get())) ++count;
    stateName = fmt::format("State{}", count);
}

ZKAnyStateNode::ZKAnyStateNode() { AddPort("out", engine::PortDirection::Output); }
ZKEntryNode::ZKEntryNode() { AddPort("out", engine::PortDirection::Output); }

ZKTransitionNode::ZKTransitionNode() {
    AddPort("in", engine::PortDirection::Input);
    AddPort("out", engine::PortDirection::Output);
}

// ---- the build ---------------------------------------------------------------------

void ZKAnimator::LoadController() {
    if (!controller_) return;
    if (auto* graph = dynamic_cast<const ZKAnimatorController*>(controller_.get())) LoadController(graph);
    else if (auto* over = dynamic_cast<const ZKAnimatorOverrideController*>(controller_.get())) LoadController(over);
}

namespace {

// The walk is shared by the plain and the override build, which differ only in convert.
// Transitions name their target as text, so a node may point at one further down the list that is
// not registered yet.
template <class Convert>
void Build(ZKAnimator& animator, const ZKAnimatorController& graph, Convert&& convert) {
    for (const auto& entry : graph.nodes()) {
        if (!entry) continue;
        if (auto* state = dynamic_cast<const ZKStateNode*>(entry.get())) {
            auto built = convert(*state);
            const bool isDefault = ZKAnimator::IsDefault(*state);
            // A default state is entered inside this call, before its transitions are added below.
            animator.AddState(state->stateName, built, isDefault);
            if (built) ZKAnimator::SetupTransition(*state, *built);
        } else if (dynamic_cast<const ZKAnyStateNode*>(entry.get())) {
            if (animator.AnyState()) ZKAnimator::SetupTransition(*entry, *animator.AnyState());
        }
    }
}

std::shared_ptr<IZKAnimationClip> Decode(const std::vector<std::uint8_t>& bytes, bool body, bool loop) {
    if (body) {
        // Looping is a setting of the slot, not of the blob, so it is set after decoding. A blob
        // that fails to decode stays null.
        auto clip = ZKAnimationClipLoader::UnCompressBodyData(bytes);
        if (clip) clip->setLoop(loop);
        return clip;
    }
    auto clip = ZKAnimationClipLoader::UnCompressFaceData(bytes);
    if (clip) clip->setLoop(loop);
    return clip;
}

// The bytes a slot decodes: its own asset's, or an override's text asset.
std::shared_ptr<IZKAnimationClip> Slot(const ZKStateNode::ClipInfo& info, bool body,
                                       const ZKAnimatorOverrideController* over) {
    // The slot's own asset must be live even when an override exists, because its name is the key.
    // With an asset named walk and an item keyed walk that holds a text asset, the item's bytes
    // are decoded with this slot's loop flag; an item of another type leaves the slot's own bytes
    // in use.
    if (!info.bytesAsset || !info.bytesAsset->alive()) return nullptr;
    const engine::TextAsset* source = info.bytesAsset.get();
    // Declared out here so the swapped asset stays owned until Decode has read its bytes.
    std::shared_ptr<engine::Object> value;
    if (over && over->TryGetOverrideValue(info.bytesAsset->name(), value))
        if (auto* text = dynamic_cast<const engine::TextAsset*>(value.get())) source = text;
    return Decode(source->bytes(), body, info.loop);
}

}  // namespace

void ZKAnimator::LoadController(const ZKAnimatorController* graph) {
    if (!graph) return;
    Build(*this, *graph, [&](const ZKStateNode& node) { return ConvertNode(node); });
}

void ZKAnimator::LoadController(const ZKAnimatorOverrideController* over) {
    if (!over || !over->controller) return;
    Build(*this, *over->controller, [&](const ZKStateNode& node) { return ConvertNodeWithOverride(node, *over); });
}

// A slot that is empty or fails to decode comes back null, and the state is created even so; a
// node with sound alone still gets its state.
std::shared_ptr<IZKFSMState> ZKAnimator::ConvertNode(const ZKStateNode& node) {
    auto body = Slot(node.bodyClip, true, nullptr);
    auto face = Slot(node.faceClip, false, nullptr);
    auto clip = ZKAnimationClipGroup::Create({body, face});
    auto audio = node.audioClip && node.audioClip->alive() ? node.audioClip : nullptr;
    return CreateState(std::move(clip), std::move(audio), node.speed);
}

std::shared_ptr<IZKFSMState> ZKAnimator::ConvertNodeWithOverride(const ZKStateNode& node,
                                                                 const ZKAnimatorOverrideController& over) {
    auto body = Slot(node.bodyClip, true, &over);
    auto face = Slot(node.faceClip, false, &over);
    auto clip = ZKAnimationClipGroup::Create({body, face});
    std::shared_ptr<engine::AudioClip> audio = node.audioClip && node.audioClip->alive() ? node.audioClip : nullptr;
    // Only a node with a sound of its own can have it swapped, since the key is that sound's name.
    // The override list is one table for both kinds of asset, so a match that is no sound leaves
    // the original in place.
    if (audio) {
        std::shared_ptr<engine::Object> value;
        if (over.TryGetOverrideValue(audio->name(), value))
            if (auto swapped = std::dynamic_pointer_cast<engine::AudioClip>(value)) audio = std::move(swapped);
    }
    return CreateState(std::move(clip), std::move(audio), node.speed);
}

// Looks through every input port, whatever its name, and accepts just a direct wire from an Entry
// node, not one that passes through a transition node.
bool ZKAnimator::IsDefault(const ZKStateNode& node) {
    for (const engine::NodePort* port : node.Inputs())
        for (const engine::NodePort* other : port->GetConnections())
            if (other && dynamic_cast<const ZKEntryNode*>(other->node())) return true;
    return false;
}

// Follows two wires for each transition: from this node's out port to a transition node, and from
// that node's out port to a state. For a trigger node with trigger jump and fade 0.5 wired to a
// state named Air, the result is AddTrigger with Air, jump and 0.5.
void ZKAnimator::SetupTransition(const engine::Node& node, IZKFSMState& state) {
    const engine::NodePort* out = node.GetPort("out");
    if (!out || !out->IsOutput()) return;
    for (const engine::NodePort* joined : out->GetConnections()) {
        auto* transition = joined ? dynamic_cast<const ZKTransitionNode*>(joined->node()) : nullptr;
        if (!transition) continue;
        const engine::NodePort* next = transition->GetPort("out");
        // Exactly one target is required: none leaves nowhere to go and two would be ambiguous.
        // The check also makes GetConnection(0) valid.
        if (!next || !next->IsOutput() || next->ConnectionCount() != 1) continue;
        auto* target = dynamic_cast<const ZKStateNode*>(next->GetConnection(0)->node());
        if (!target) continue;
        const std::string& name = target->stateName;
        if (auto* t = dynamic_cast<const ZKTriggerTransitionNode*>(transition))
            state.AddTrigger(name, t->trigger, t->fadeDuration);
        else if (auto* i = dynamic_cast<const ZKIntTransitionNode*>(transition))
            state.AddIntCondition(name, i->value, i->compare, i->fadeDuration);
        else if (auto* f = dynamic_cast<const ZKFloatTransitionNode*>(transition))
            state.AddFloatCondition(name, f->value, f->compare, f->fadeDuration);
        else if (auto* e = dynamic_cast<const ZKEndStateNode*>(transition))
            state.AddEndState(name, e->fadeDuration);
    }
}

// ---- registration ------------------------------------------------------------------

namespace {

using engine::GraphFieldContext;
using engine::NodeTypes;
using engine::TemplateFields::ReadError;
namespace TF = engine::TemplateFields;

std::int32_t ReadInt(const json& f, const char* key, std::int32_t fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    // The range is tested in 64 bits before narrowing, so 2147483648 is refused rather than
    // wrapped. A number written as 2.0 is refused too, as the parser holds it as a float.
    if (!v.is_number_integer() || v.get<std::int64_t>() < INT32_MIN || v.get<std::int64_t>() > INT32_MAX)
        throw ReadError(fmt::format("\"{}\" must be a 32-bit integer", key));
    return v.get<std::int32_t>();
}

// Fields whose text form must survive a write: no infinities.
float ReadFloat(const json& f, const char* key, float fallback) {
    const float v = TF::ReadFloat(f, key, fallback);
    // JSON has no text for infinity or NaN, and the library writes them as null, which could not
    // be read back as the same value.
    if (!std::isfinite(v)) throw ReadError(fmt::format("\"{}\" must be a finite number", key));
    return v;
}

CompareValueType ReadCompare(const json& f) {
    // Stored as the enum's number, so renumbering CompareValueType changes the meaning of saved
    // graphs. An absent field gives Equal.
    return static_cast<CompareValueType>(ReadInt(f, "compare", static_cast<std::int32_t>(CompareValueType::Equal)));
}

ZKStateNode::ClipInfo ReadClipInfo(const json& f, const char* key, GraphFieldContext& ctx) {
    ZKStateNode::ClipInfo info;
    // A missing or null slot is a valid empty one; anything else that is not an object is refused.
    if (!f.contains(key) || f.at(key).is_null()) return info;
    const json& c = f.at(key);
    if (!c.is_object()) throw ReadError(fmt::format("\"{}\" must be an object", key));
    info.bytesAsset = ctx.Asset<engine::TextAsset>(c, "bytesAsset");
    info.loop = TF::ReadBool(c, "loop", false);
    return info;
}

json WriteClipInfo(const ZKStateNode::ClipInfo& info, const engine::NodeGraph& g) {
    return {{"bytesAsset", engine::GraphAssetRef(g, info.bytesAsset.get())}, {"loop", info.loop}};
}

// The transition kinds registered below all read their fade here, with 0.5 when the field is
// absent.
void ReadTransition(ZKTransitionNode& t, const json& f) { t.fadeDuration = ReadFloat(f, "fadeDuration", 0.5f); }

template <class T, class Read, class Write>
void RegisterTransition(const char* name, Read read, Write write) {
    // The two callables are captured by value, because the registered callbacks run after this
    // call has returned.
    NodeTypes::Register<T>(
        name,
        [read](engine::Node& n, const json& f, GraphFieldContext&) {
            auto& t = static_cast<T&>(n);
            ReadTransition(t, f);
            read(t, f);
        },
        [write](const engine::Node& n, const engine::NodeGraph&) {
            const auto& t = static_cast<const T&>(n);
            json j = {{"fadeDuration", t.fadeDuration}};
            write(t, j);
            return j;
        });
}

void RegisterNodes() {
    // The quoted names tie stored nodes to these classes, so a rename cuts off graphs saved under
    // the old one.
    NodeTypes::RegisterGraph<ZKAnimatorController>("ZKAnimatorController");
    NodeTypes::Register<ZKStateNode>(
        "ZKStateNode",
        [](engine::Node& n, const json& f, GraphFieldContext& ctx) {
            auto& s = static_cast<ZKStateNode&>(n);
            s.stateName = TF::ReadText(f, "stateName", "");
            s.speed = ReadFloat(f, "speed", 1.f);
            s.bodyClip = ReadClipInfo(f, "bodyClip", ctx);
            s.faceClip = ReadClipInfo(f, "faceClip", ctx);
            s.audioClip = ctx.Asset<engine::AudioClip>(f, "audioClip");
        },
        [](const engine::Node& n, const engine::NodeGraph& g) {
            const auto& s = static_cast<const ZKStateNode&>(n);
            return json{{"stateName", s.stateName},
                        {"speed", s.speed},
                        {"bodyClip", WriteClipInfo(s.bodyClip, g)},
                        {"faceClip", WriteClipInfo(s.faceClip, g)},
                        {"audioClip", engine::GraphAssetRef(g, s.audioClip.get())}};
        });
    // These nodes have no fields, only wires, so there is nothing to read or write.
    NodeTypes::Register<ZKAnyStateNode>("ZKAnyStateNode", nullptr, nullptr);
    NodeTypes::Register<ZKEntryNode>("ZKEntryNode", nullptr, nullptr);
    RegisterTransition<ZKTriggerTransitionNode>(
        "ZKTriggerTransitionNode", [](auto& t, const json& f) { t.trigger = TF::ReadText(f, "trigger", ""); },
        [](const auto& t, json& j) { j["trigger"] = t.trigger; });
    RegisterTransition<ZKIntTransitionNode>(
        "ZKIntTransitionNode",
        [](auto& t, const json& f) {
            t.value = ReadInt(f, "value", 0);
            t.compare = ReadCompare(f);
        },
        [](const auto& t, json& j) {
            j["value"] = t.value;
            j["compare"] = static_cast<std::int32_t>(t.compare);
        });
    RegisterTransition<ZKFloatTransitionNode>(
        "ZKFloatTransitionNode",
        [](auto& t, const json& f) {
            t.value = ReadFloat(f, "value", 0.f);
            t.compare = ReadCompare(f);
        },
        [](const auto& t, json& j) {
            j["value"] = t.value;
            j["compare"] = static_cast<std::int32_t>(t.compare);
        });
    RegisterTransition<ZKEndStateNode>(
        "ZKEndStateNode", [](auto&, const json&) {}, [](const auto&, json&) {});
}

engine::AssetBundle* FindBundle(const std::string& name) {
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
        if (b->name() == name) return b;
    return nullptr;
}

std::shared_ptr<engine::Object> ResolveIn(const engine::AssetPayload& p, const engine::AssetReference& ref) {
    std::string bundle = ref.bundle;
    if (bundle.empty()) {
        // An empty bundle name means the bundle the payload came from. Its pointer is compared
        // with the loaded bundles rather than followed, so one that is null or no longer loaded
        // leaves the name empty.
        for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
            if (b == p.bundle) bundle = b->name();
    }
    auto* b = FindBundle(bundle);
    return b ? b->LoadSharedAsset(ref.asset) : nullptr;
}

// {"controller": ref, "overrideList": [{"key": k, "value": ref, "type": 0}]}
void RegisterOverrideLoader() {
    engine::AssetLoaders::Register(
        kOverrideControllerType, [](const engine::AssetPayload& p, std::string* error) -> std::shared_ptr<engine::Object> {
            // With exceptions turned off, unparsable text yields a discarded value, which is not
            // an object and so takes the same error path as a list or number.
            json doc = json::parse(p.bytes.begin(), p.bytes.end(), nullptr, false);
            if (!doc.is_object()) {
                if (error) *error = "override controller: not a JSON object";
                return nullptr;
            }
            auto over = std::make_shared<ZKAnimatorOverrideController>(p.name);
            // A malformed field throws ReadError and fails the whole asset, while a reference that
            // does not resolve is only logged and loading goes on.
            const bool ok = TF::Guarded(error, [&] {
                if (doc.contains("controller") && !doc["controller"].is_null()) {
                    auto ref = engine::ComponentSerialization::ReferenceFromJson(doc["controller"]);
                    over->controller = std::dynamic_pointer_cast<ZKAnimatorController>(ResolveIn(p, ref));
                    if (!over->controller)
                        engine::Debug::LogWarning(fmt::format("override controller '{}': controller '{}' not found",
                                                              p.name, ref.asset));
                }
                if (!doc.contains("overrideList")) return;
                if (!doc["overrideList"].is_array()) throw ReadError("\"overrideList\" must be a list");
                for (const json& e : doc["overrideList"]) {
                    if (!e.is_object()) throw ReadError("an override item must be an object");
                    ZKAnimatorOverrideController::Item item;
                    item.key = TF::ReadText(e, "key", "");
                    item.type = static_cast<ZKAnimatorOverrideController::Item::Type>(ReadInt(e, "type", 0));
                    if (e.contains("value") && !e["value"].is_null()) {
                        auto ref = engine::ComponentSerialization::ReferenceFromJson(e["value"]);
                        item.value = ResolveIn(p, ref);
                        if (!item.value)
                            engine::Debug::LogWarning(fmt::format("override controller '{}': asset '{}' not found",
                                                                  p.name, ref.asset));
                    }
                    // An item whose asset was not found is kept without a value;
                    // TryGetOverrideValue passes over it.
                    over->overrideList.push_back(std::move(item));
                }
            });
            return ok ? over : nullptr;
        });
}

// The resolver gives a plain pointer, so the shared owner is recovered from the object itself. The
// two-argument constructor keeps that ownership count while pointing at the controller base. An
// object no shared pointer owns gives null, as does one of another class.
std::shared_ptr<ZKAnimatorControllerBase> SharedController(engine::Object* object) {
    if (auto* graph = dynamic_cast<ZKAnimatorController*>(object)) {
        auto shared = graph->weak_from_this().lock();
        if (shared) return std::shared_ptr<ZKAnimatorControllerBase>(shared, graph);
    } else if (auto* over = dynamic_cast<ZKAnimatorOverrideController*>(object)) {
        auto shared = over->weak_from_this().lock();
        if (shared) return std::shared_ptr<ZKAnimatorControllerBase>(shared, over);
    }
    return nullptr;
}

void WriteEnabled(json& j, const engine::Behaviour& b) { j["enabled"] = b.enabled(); }
void ReadEnabled(const json& f, engine::Behaviour& b) { b.setEnabled(TF::ReadBool(f, "enabled", true)); }

void RegisterComponents() {
    using CS = engine::ComponentSerialization;
    CS::Register(
        std::string(ZKAnimator::kTypeName),
        [](const engine::Component& c) {
            const auto& a = static_cast<const ZKAnimator&>(c);
            json j = {{"controller", TF::AssetRef(dynamic_cast<const engine::Object*>(a.controller().get()))}};
            WriteEnabled(j, a);
            return j;
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext& ctx, std::string* error) {
            return TF::Guarded(error, [&] {
                std::shared_ptr<ZKAnimatorControllerBase> controller;
                if (f.contains("controller") && !f.at("controller").is_null()) {
                    auto ref = CS::ReferenceFromJson(f.at("controller"));
                    // Resolved and checked before the component is added, so a bad reference does
                    // not leave the owner with a half-made animator.
                    controller = SharedController(ctx.ResolveAsset(ref));
                    if (!controller)
                        throw ReadError(fmt::format("\"controller\": '{}' is no controller graph or override controller",
                                                    ref.asset));
                }
                auto* a = owner.AddComponent<ZKAnimator>();
                // The controller has to be in place before Start, which builds the states from it.
                // An absent or null field leaves it empty, and Start then builds nothing.
                a->setController(std::move(controller));
                ReadEnabled(f, *a);
            });
        });
    CS::Register(
        std::string(ZKAnimation::kTypeName),
        [](const engine::Component& c) {
            json j = json::object();
            WriteEnabled(j, static_cast<const ZKAnimation&>(c));
            return j;
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return TF::Guarded(error, [&] { ReadEnabled(f, *owner.AddComponent<ZKAnimation>()); });
        });
}

}  // namespace

void RegisterAnimationSdkTypes() {
    RegisterNodes();
    engine::NodeGraphFormat::RegisterAssetType();
    RegisterOverrideLoader();
    RegisterComponents();
}

}  // namespace ZK::Animation
