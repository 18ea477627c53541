/*
 * Converts clips, animator controllers and avatars to and from JSON. The readers check as they go:
 * small helpers fetch a member and throw a FormatError through Fail when it has the wrong form,
 * and Guard, around the public readers, turns that into a null result and a message. The `where`
 * strings passed down grow from the clip to its curves and events, so the message names the spot.
 * The writers build the members the readers look for, and the name tables serve both directions,
 * so a new member or enum value has to be handled on both sides.
 */
#include "engine/anim/animation_formats.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace engine {

namespace {

using json = nlohmann::json;

// A type of its own lets Guard catch faults in the data while other exceptions, such as running
// out of memory, pass on to the caller.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw FormatError(what); }

// One table for ReadWrap and WrapName, so what is written can be read back. The names are matched
// exactly, including case.
const std::map<std::string, WrapMode>& WrapNames() {
    static const std::map<std::string, WrapMode> names = {{"Default", WrapMode::Default},
                                                          {"Once", WrapMode::Once},
                                                          {"Loop", WrapMode::Loop},
                                                          {"PingPong", WrapMode::PingPong},
                                                          {"ClampForever", WrapMode::ClampForever}};
    return names;
}

std::string WrapName(WrapMode m) {
    for (auto& [name, mode] : WrapNames())
        if (mode == m) return name;
    return "Default";
}

// Only an absent member takes the fallback. One that is present but null, or not a known name,
// fails.
WrapMode ReadWrap(const json& obj, const char* key, WrapMode fallback, const std::string& where) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_string()) Fail(where + ": \"" + key + "\" must be a text");
    auto it = WrapNames().find(v.get<std::string>());
    if (it == WrapNames().end()) Fail(where + ": unknown wrap mode \"" + v.get<std::string>() + "\"");
    return it->second;
}

const json& Member(const json& obj, const char* key, const std::string& where) {
    if (!obj.is_object() || !obj.contains(key)) Fail(where + ": \"" + key + "\" is missing");
    return obj.at(key);
}

// `required` asks only that the member exists: an empty text passes and reaches the caller.
std::string Text(const json& obj, const char* key, const std::string& where, const std::string& fallback,
                 bool required = false) {
    if (!obj.contains(key)) {
        if (required) Fail(where + ": \"" + key + "\" is missing");
        return fallback;
    }
    const json& v = obj.at(key);
    if (!v.is_string()) Fail(where + ": \"" + key + "\" must be a text");
    return v.get<std::string>();
}

float Number(const json& obj, const char* key, const std::string& where, float fallback) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_number()) Fail(where + ": \"" + key + "\" must be a number");
    double d = v.get<double>();
    // JSON text has no NaN or infinity, but a json value built in code can hold them.
    if (!std::isfinite(d)) Fail(where + ": \"" + key + "\" must be finite");
    return static_cast<float>(d);
}

bool Flag(const json& obj, const char* key, const std::string& where, bool fallback) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_boolean()) Fail(where + ": \"" + key + "\" must be true or false");
    return v.get<bool>();
}

// Reads one entry of a key array. Only tangents may be the texts "inf" and "-inf", which make a
// step in AnimationCurve; a time or value given that way fails as not a number.
float KeyNumber(const json& v, const std::string& where, bool tangent) {
    if (tangent && v.is_string()) {
        std::string s = v.get<std::string>();
        if (s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-inf") return -std::numeric_limits<float>::infinity();
    }
    if (!v.is_number()) Fail(where + ": key values must be numbers");
    double d = v.get<double>();
    if (!std::isfinite(d)) Fail(where + ": key values must be finite");
    return static_cast<float>(d);
}

// JSON cannot express infinity, and the library would write it as null, so it goes out as the text
// KeyNumber understands.
json TangentJson(float t) {
    if (std::isinf(t)) return t > 0 ? "inf" : "-inf";
    return t;
}

json CurveKeysJson(const AnimationCurve& curve) {
    // Starts as an array because a default json is null, which ClipFrom would refuse.
    json keys = json::array();
    for (const auto& k : curve.keys()) {
        // The short form loses nothing, because a two-number key gets flat tangents when read. A
        // key at 1 with value 5 becomes [1.0, 5.0], and one with an infinite outgoing slope
        // becomes [1.0, 5.0, 0.0, "inf"].
        if (k.inTangent == 0 && k.outTangent == 0) keys.push_back({k.time, k.value});
        else keys.push_back({k.time, k.value, TangentJson(k.inTangent), TangentJson(k.outTangent)});
    }
    return keys;
}

// Builds a new clip or throws; the caller never sees a partly filled one. The name is read first
// so that later messages can carry it, as in: clip 'Walk' curve 0: "keys" is missing.
std::shared_ptr<AnimationClip> ClipFrom(const json& v, const std::string& whereIn) {
    if (!v.is_object()) Fail(whereIn + ": a clip must be an object");
    std::string name = Text(v, "name", whereIn, "");
    std::string where = whereIn + " '" + name + "'";
    auto clip = std::make_shared<AnimationClip>(name);
    float fps = Number(v, "frameRate", where, 60.f);
    // setFrameRate ignores such a value and keeps the old rate, so the error has to be raised
    // here.
    if (fps <= 0) Fail(where + ": \"frameRate\" must be above 0");
    clip->setFrameRate(fps);
    clip->setWrapMode(ReadWrap(v, "wrapMode", WrapMode::Once, where));
    clip->setLegacy(Flag(v, "legacy", where, false));
    if (v.contains("curves")) {
        const json& curves = v.at("curves");
        if (!curves.is_array()) Fail(where + ": \"curves\" must be an array");
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const json& c = curves[i];
            std::string cw = where + " curve " + std::to_string(i);
            if (!c.is_object()) Fail(cw + ": must be an object");
            std::string path = Text(c, "path", cw, "");
            std::string type = Text(c, "type", cw, "", true);
            std::string property = Text(c, "property", cw, "", true);
            // SetCurve would silently replace the earlier curve, so a repeated binding is caught
            // first. Path, type and property must all match as text; another spelling of the same
            // property counts as a different binding.
            if (clip->GetCurve(path, type, property)) Fail(cw + ": a second curve for " + type + " " + property);
            AnimationCurve curve;
            curve.setPreWrapMode(ReadWrap(c, "preWrapMode", WrapMode::ClampForever, cw));
            curve.setPostWrapMode(ReadWrap(c, "postWrapMode", WrapMode::ClampForever, cw));
            const json& keys = Member(c, "keys", cw);
            // An empty array must not get through: SetCurve takes a curve without keys as a
            // request to remove the binding.
            if (!keys.is_array() || keys.empty()) Fail(cw + ": \"keys\" must be a non-empty array");
            for (const json& k : keys) {
                if (!k.is_array() || (k.size() != 2 && k.size() != 4)) Fail(cw + ": a key is [time, value] or [time, value, in, out]");
                Keyframe key(KeyNumber(k[0], cw, false), KeyNumber(k[1], cw, false));
                if (k.size() == 4) {
                    key.inTangent = KeyNumber(k[2], cw, true);
                    key.outTangent = KeyNumber(k[3], cw, true);
                }
                // Times are compared after narrowing to float, so 0.1 and 0.1000000001 count as
                // the same time.
                if (curve.AddKey(key) < 0) Fail(cw + ": two keys at time " + std::to_string(key.time));
            }
            clip->SetCurve(path, type, property, std::move(curve));
        }
    }
    if (v.contains("events")) {
        const json& events = v.at("events");
        if (!events.is_array()) Fail(where + ": \"events\" must be an array");
        // Gathered first and handed over in one go; setEvents sorts by time, so the file may list
        // events in any order.
        std::vector<AnimationEvent> list;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const json& e = events[i];
            std::string ew = where + " event " + std::to_string(i);
            if (!e.is_object()) Fail(ew + ": must be an object");
            AnimationEvent ev;
            ev.time = Number(e, "time", ew, 0.f);
            ev.functionName = Text(e, "functionName", ew, "", true);
            ev.stringParameter = Text(e, "stringParameter", ew, "");
            ev.floatParameter = Number(e, "floatParameter", ew, 0.f);
            if (e.contains("intParameter")) {
                // A number written with a fraction, even 3.0, is not an integer to the library and
                // is refused.
                if (!e.at("intParameter").is_number_integer()) Fail(ew + ": \"intParameter\" must be a whole number");
                ev.intParameter = e.at("intParameter").get<int>();
            }
            list.push_back(std::move(ev));
        }
        clip->setEvents(std::move(list));
    }
    return clip;
}

const std::map<std::string, AnimatorControllerParameterType>& ParamTypes() {
    static const std::map<std::string, AnimatorControllerParameterType> t = {
        {"Float", AnimatorControllerParameterType::Float},
        {"Int", AnimatorControllerParameterType::Int},
        {"Bool", AnimatorControllerParameterType::Bool},
        {"Trigger", AnimatorControllerParameterType::Trigger}};
    return t;
}

const std::map<std::string, AnimatorConditionMode>& ConditionModes() {
    static const std::map<std::string, AnimatorConditionMode> m = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
    return m;
}

template <class Map, class V>
std::string NameOf(const Map& map, V value) {
    for (auto& [name, v] : map)
        if (v == value) return name;
    return {};
}

// Reads one transition, for a state or for any state. The controller's parameters must be loaded
// before this runs, since conditions are checked against them. The destination is only copied; the
// caller checks it once all states of the layer exist.
AnimatorStateTransition TransitionFrom(const json& t, const std::string& where, const AnimatorController& controller) {
    if (!t.is_object()) Fail(where + ": must be an object");
    AnimatorStateTransition tr;
    tr.destinationState = Text(t, "to", where, "");
    tr.hasExitTime = Flag(t, "hasExitTime", where, false);
    tr.exitTime = Number(t, "exitTime", where, 1.f);
    tr.hasFixedDuration = Flag(t, "hasFixedDuration", where, true);
    tr.duration = Number(t, "duration", where, 0.25f);
    if (tr.duration < 0) Fail(where + ": \"duration\" must not be negative");
    tr.offset = Number(t, "offset", where, 0.f);
    tr.canTransitionToSelf = Flag(t, "canTransitionToSelf", where, true);
    if (t.contains("conditions")) {
        const json& conds = t.at("conditions");
        if (!conds.is_array()) Fail(where + ": \"conditions\" must be an array");
        for (const json& c : conds) {
            if (!c.is_object()) Fail(where + ": a condition must be an object");
            AnimatorCondition cond;
            std::string mode = Text(c, "mode", where, "", true);
            auto it = ConditionModes().find(mode);
            if (it == ConditionModes().end()) Fail(where + ": unknown condition mode \"" + mode + "\"");
            cond.mode = it->second;
            cond.parameter = Text(c, "parameter", where, "", true);
            // FindParameter gives a negative number for an unknown name. The check looks at the
            // name only, not at whether the mode suits the parameter's type.
            if (controller.FindParameter(cond.parameter) < 0) Fail(where + ": unknown parameter \"" + cond.parameter + "\"");
            cond.threshold = Number(c, "threshold", where, 0.f);
            tr.conditions.push_back(std::move(cond));
        }
    }
    return tr;
}

json TransitionJson(const AnimatorStateTransition& t, bool anyState) {
    json j = {{"to", t.destinationState},   {"hasExitTime", t.hasExitTime}, {"exitTime", t.exitTime},
              {"hasFixedDuration", t.hasFixedDuration}, {"duration", t.duration}, {"offset", t.offset}};
    // Written only for any-state transitions; where it is absent, TransitionFrom takes true.
    if (anyState) j["canTransitionToSelf"] = t.canTransitionToSelf;
    json conds = json::array();
    for (const auto& c : t.conditions)
        conds.push_back({{"mode", NameOf(ConditionModes(), c.mode)}, {"parameter", c.parameter}, {"threshold", c.threshold}});
    j["conditions"] = conds;
    return j;
}

json Parse(std::span<const std::uint8_t> bytes) {
    // The last argument turns off exceptions, so bad text comes back as a discarded value and
    // becomes a FormatError with a plain message.
    json v = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (v.is_discarded()) Fail("not valid JSON");
    return v;
}

// Compact text without line breaks. The library's dump throws when a text is not valid UTF-8, and
// no Guard stands around the writers, so names must be valid.
std::vector<std::uint8_t> Bytes(const json& v) {
    std::string s = v.dump();
    return {s.begin(), s.end()};
}

// Runs `f` and turns the two expected kinds of exception into a null pointer. `error` may be null
// and is left untouched on success, so callers should test the result, not the message.
template <class F>
auto Guard(std::string* error, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FormatError& e) {
        if (error) *error = e.what();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationFormats::ClipFromJson(const json& value, std::string* error) {
    return Guard(error, [&] { return ClipFrom(value, "clip"); });
}

std::shared_ptr<AnimationClip> AnimationFormats::ReadClip(std::span<const std::uint8_t> bytes, std::string* error) {
    return Guard(error, [&] { return ClipFrom(Parse(bytes), "clip"); });
}

json AnimationFormats::ClipToJson(const AnimationClip& clip) {
    json curves = json::array();
    for (const auto& c : clip.curves()) {
        json j = {{"path", c.binding.path}, {"type", c.binding.type}, {"property", c.binding.propertyName},
                  {"keys", CurveKeysJson(c.curve)}};
        // ClampForever is what ClipFrom assumes when the member is absent, so leaving it out reads
        // back the same.
        if (c.curve.preWrapMode() != WrapMode::ClampForever) j["preWrapMode"] = WrapName(c.curve.preWrapMode());
        if (c.curve.postWrapMode() != WrapMode::ClampForever) j["postWrapMode"] = WrapName(c.curve.postWrapMode());
        curves.push_back(std::move(j));
    }
    json events = json::array();
    for (const auto& e : clip.events())
        events.push_back({{"time", e.time},
                          {"functionName", e.functionName},
                          {"stringParameter", e.stringParameter},
                          {"floatParameter", e.floatParameter},
                          {"intParameter", e.intParameter}});
    return {{"name", clip.name()},  {"frameRate", clip.frameRate()}, {"wrapMode", WrapName(clip.wrapMode())},
            {"legacy", clip.legacy()}, {"curves", curves},             {"events", events}};
}

std::vector<std::uint8_t> AnimationFormats::WriteClip(const AnimationClip& clip) { return Bytes(ClipToJson(clip)); }

// Loads in the order the parts depend on each other: clips before the states that play them,
// parameters before the conditions that test them, and in a layer all states before any
// transition. Changing the order would make valid files fail their checks. The controller is
// returned only at the end, so a failure yields null, not a half-built one.
std::shared_ptr<AnimatorController> AnimationFormats::ControllerFromJson(const json& v, const ClipResolver& resolver,
                                                                         std::string* error) {
    return Guard(error, [&]() -> std::shared_ptr<AnimatorController> {
        if (!v.is_object()) Fail("controller: must be an object");
        auto controller = std::make_shared<AnimatorController>(Text(v, "name", "controller", ""));
        std::string where = "controller '" + controller->name() + "'";
        // Holds the embedded clips by name while loading. The states share ownership of those they
        // use; a clip no state uses is released when the function ends.
        std::map<std::string, std::shared_ptr<AnimationClip>> ownClips;
        if (v.contains("clips")) {
            const json& clips = v.at("clips");
            if (!clips.is_array()) Fail(where + ": \"clips\" must be an array");
            for (const json& c : clips) {
                auto clip = ClipFrom(c, where + " clip");
                // Clips without a name all get the empty one, so two of them clash too.
                if (!ownClips.emplace(clip->name(), clip).second) Fail(where + ": two clips named '" + clip->name() + "'");
            }
        }
        if (v.contains("parameters")) {
            const json& params = v.at("parameters");
            if (!params.is_array()) Fail(where + ": \"parameters\" must be an array");
            for (const json& p : params) {
                if (!p.is_object()) Fail(where + ": a parameter must be an object");
                AnimatorControllerParameter param;
                param.name = Text(p, "name", where + " parameter", "", true);
                std::string type = Text(p, "type", where + " parameter '" + param.name + "'", "", true);
                auto it = ParamTypes().find(type);
                if (it == ParamTypes().end()) Fail(where + ": unknown parameter type \"" + type + "\"");
                param.type = it->second;
                // One number serves all parameter types: 2.5 gives the float 2.5, the int 3 and
                // the bool true. A Bool parameter's default must therefore be written as a number
                // such as 0 or 1, since true is refused here.
                float def = Number(p, "default", where + " parameter '" + param.name + "'", 0.f);
                param.defaultFloat = def;
                param.defaultInt = static_cast<int>(std::lround(def));
                param.defaultBool = def != 0;
                if (controller->FindParameter(param.name) >= 0) Fail(where + ": two parameters named '" + param.name + "'");
                controller->parameters.push_back(std::move(param));
            }
        }
        const json& layers = Member(v, "layers", where);
        if (!layers.is_array()) Fail(where + ": \"layers\" must be an array");
        for (std::size_t li = 0; li < layers.size(); ++li) {
            const json& l = layers[li];
            std::string lw = where + " layer " + std::to_string(li);
            if (!l.is_object()) Fail(lw + ": must be an object");
            AnimatorControllerLayer& layer = controller->AddLayer(Text(l, "name", lw, ""));
            layer.defaultWeight = Number(l, "weight", lw, 1.f);
            std::string blending = Text(l, "blending", lw, "Override");
            if (blending == "Override") layer.blendingMode = AnimatorLayerBlendingMode::Override;
            else if (blending == "Additive") layer.blendingMode = AnimatorLayerBlendingMode::Additive;
            else Fail(lw + ": unknown blending \"" + blending + "\"");
            layer.iKPass = Flag(l, "ikPass", lw, false);
            auto& machine = layer.stateMachine;
            if (l.contains("states")) {
                const json& states = l.at("states");
                if (!states.is_array()) Fail(lw + ": \"states\" must be an array");
                for (const json& s : states) {
                    std::string name = Text(s, "name", lw + " state", "", true);
                    // Names have to be unique within a layer because transitions, the default
                    // state and the second pass below find states by name.
                    if (machine.FindState(name) >= 0) Fail(lw + ": two states named '" + name + "'");
                    AnimatorState& state = machine.AddState(name);
                    std::string sw = lw + " state '" + name + "'";
                    state.speed = Number(s, "speed", sw, 1.f);
                    // A missing or null clip is fine and gives a state without motion.
                    if (s.contains("clip") && !s.at("clip").is_null()) {
                        const json& c = s.at("clip");
                        if (c.is_string()) {
                            // A plain name is looked up first among the embedded clips, which hide
                            // an outside clip of the same name, and then goes to the resolver with
                            // an empty bundle.
                            auto it = ownClips.find(c.get<std::string>());
                            if (it != ownClips.end()) state.motion = it->second;
                            else if (resolver) state.motion = resolver("", c.get<std::string>());
                            if (!state.motion) Fail(sw + ": clip '" + c.get<std::string>() + "' not found");
                        } else if (c.is_object()) {
                            std::string bundle = Text(c, "bundle", sw, "");
                            std::string asset = Text(c, "asset", sw, "", true);
                            // A reference goes straight to the resolver, even when an embedded
                            // clip has that name. Without a resolver, or with a null answer, the
                            // load fails below.
                            if (resolver) state.motion = resolver(bundle, asset);
                            if (!state.motion) Fail(sw + ": clip '" + asset + "' not found");
                        } else {
                            Fail(sw + ": \"clip\" must be a name or a reference");
                        }
                    }
                }
            }
            machine.defaultState = Text(l, "defaultState", lw, "");
            if (!machine.defaultState.empty() && machine.FindState(machine.defaultState) < 0)
                Fail(lw + ": default state '" + machine.defaultState + "' does not exist");
            // Lets an empty destination through, which is what TransitionFrom leaves when "to" is
            // absent.
            auto checkDest = [&](const AnimatorStateTransition& t, const std::string& tw) {
                if (!t.destinationState.empty() && machine.FindState(t.destinationState) < 0)
                    Fail(tw + ": state '" + t.destinationState + "' does not exist");
            };
            // A second pass over the states, since a transition may lead to one listed later: with
            // A listed before B, a transition from A to B could not be checked while reading A.
            if (l.contains("states"))
                for (const json& s : l.at("states")) {
                    // The first pass has checked "name" and added the state, so the lookup by name
                    // succeeds.
                    AnimatorState* state = machine.GetState(s.at("name").get<std::string>());
                    if (!s.contains("transitions")) continue;
                    const json& ts = s.at("transitions");
                    std::string tw = lw + " state '" + state->name + "' transition";
                    if (!ts.is_array()) Fail(tw + "s must be an array");
                    for (const json& t : ts) {
                        auto tr = TransitionFrom(t, tw, *controller);
                        checkDest(tr, tw);
                        state->transitions.push_back(std::move(tr));
                    }
                }
            if (l.contains("anyState")) {
                const json& ts = l.at("anyState");
                std::string tw = lw + " any-state transition";
                if (!ts.is_array()) Fail(tw + "s must be an array");
                for (const json& t : ts) {
                    auto tr = TransitionFrom(t, tw, *controller);
                    checkDest(tr, tw);
                    machine.anyStateTransitions.push_back(std::move(tr));
                }
            }
        }
        return controller;
    });
}

std::shared_ptr<AnimatorController> AnimationFormats::ReadController(std::span<const std::uint8_t> bytes,
                                                                     const ClipResolver& resolver, std::string* error) {
    json v;
    // Parsed outside Guard so that the message can say it was the controller, giving: controller:
    // not valid JSON. Faults in the content are reported by ControllerFromJson.
    try {
        v = Parse(bytes);
    } catch (const FormatError& e) {
        if (error) *error = std::string("controller: ") + e.what();
        return nullptr;
    }
    return ControllerFromJson(v, resolver, error);
}

// With `embedClips` the result carries its clips along; otherwise it only names them, and reading
// it back needs a resolver that can find them.
json AnimationFormats::ControllerToJson(const AnimatorController& controller, bool embedClips) {
    json params = json::array();
    for (const auto& p : controller.parameters) {
        // Folds the typed default back into the one number the reader expects. A Trigger takes the
        // bool branch: true gives 1, which reads back as true.
        float def = p.type == AnimatorControllerParameterType::Float ? p.defaultFloat
                    : p.type == AnimatorControllerParameterType::Int ? static_cast<float>(p.defaultInt)
                                                                     : (p.defaultBool ? 1.f : 0.f);
        params.push_back({{"name", p.name}, {"type", NameOf(ParamTypes(), p.type)}, {"default", def}});
    }
    json layers = json::array();
    for (const auto& l : controller.layers) {
        json states = json::array();
        for (const auto& s : l.stateMachine.states) {
            json st = {{"name", s.name}, {"speed", s.speed}};
            if (s.motion) {
                // A plain text is looked up among the embedded clips on reading. The object form
                // names no bundle, so the resolver gets an empty one and has to find the clip by
                // its name alone.
                if (embedClips) st["clip"] = s.motion->name();
                else st["clip"] = {{"asset", s.motion->name()}};
            }
            json ts = json::array();
            for (const auto& t : s.transitions) ts.push_back(TransitionJson(t, false));
            st["transitions"] = ts;
            states.push_back(std::move(st));
        }
        json any = json::array();
        for (const auto& t : l.stateMachine.anyStateTransitions) any.push_back(TransitionJson(t, true));
        layers.push_back({{"name", l.name},
                          {"weight", l.defaultWeight},
                          {"blending", l.blendingMode == AnimatorLayerBlendingMode::Override ? "Override" : "Additive"},
                          {"ikPass", l.iKPass},
                          {"defaultState", l.stateMachine.defaultState},
                          {"states", states},
                          {"anyState", any}});
    }
    json j = {{"name", controller.name()}, {"parameters", params}, {"layers", layers}};
    if (embedClips) {
        json clips = json::array();
        for (const auto& c : controller.animationClips()) clips.push_back(ClipToJson(*c));
        j["clips"] = clips;
    }
    return j;
}

std::vector<std::uint8_t> AnimationFormats::WriteController(const AnimatorController& controller, bool embedClips) {
    return Bytes(ControllerToJson(controller, embedClips));
}

// The "humanBones" member is optional and maps a bone's name to the text stored with SetHumanBone.
// One unknown bone name fails the whole avatar rather than being skipped.
std::shared_ptr<Avatar> AnimationFormats::AvatarFromJson(const json& v, std::string* error) {
    return Guard(error, [&]() -> std::shared_ptr<Avatar> {
        if (!v.is_object()) Fail("avatar: must be an object");
        auto avatar = std::make_shared<Avatar>(Text(v, "name", "avatar", ""));
        if (v.contains("humanBones")) {
            const json& bones = v.at("humanBones");
            if (!bones.is_object()) Fail("avatar: \"humanBones\" must be an object");
            for (auto it = bones.begin(); it != bones.end(); ++it) {
                auto bone = HumanBodyBoneFromName(it.key());
                if (!bone) Fail("avatar: unknown human bone \"" + it.key() + "\"");
                if (!it.value().is_string()) Fail("avatar: bone of \"" + it.key() + "\" must be a text");
                avatar->SetHumanBone(*bone, it.value().get<std::string>());
            }
        }
        return avatar;
    });
}

json AnimationFormats::AvatarToJson(const Avatar& avatar) {
    // Starts as an object, because with no bones a default json would be written as null and the
    // reader would refuse it.
    json bones = json::object();
    for (const auto& [bone, name] : avatar.humanBones()) bones[std::string(HumanBodyBoneName(bone))] = name;
    return {{"name", avatar.name()}, {"humanBones", bones}};
}

}  // namespace engine
