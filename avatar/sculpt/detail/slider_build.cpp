/*
 * Connects parsed tables to a live skeleton and to the slider texts. Bones are gathered by name,
 * then table entries become groups whose channels carry their range and the bone found for them.
 * In the other direction a bone-value text, given directly or read from a file, becomes a
 * name-to-number table, and the readouts look up groups or entries in it and write one JSON
 * object. Failures are logged here and returned as false or nothing, except a missing bone, which
 * is reported by false alone.
 */
#include "avatar/sculpt/detail/slider_build.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "avatar/sculpt/value_text.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace avatar::detail {
namespace {

void Collect(engine::Transform* t, std::unordered_map<std::string, engine::Transform*>& out) {
    // try_emplace leaves an existing entry alone, so of two bones with one name the one met
    // earlier in the walk is kept.
    out.try_emplace(t->gameObject()->name(), t);
    for (engine::Transform* child : t->children()) Collect(child, out);
}

template <class Entry>
bool Build(const std::vector<Entry>& entries, const BoneFinder& find, ModifyDataGroupMap& into,
           bool stopAtMissingBone) {
    for (const Entry& e : entries) {
        auto group = std::make_shared<ModifyDataGroup>();
        group->name = e.PartName;
        group->value = e.SlideValue;
        for (const BoneMaxMinData& c : e.BonesDatas) {
            ModifyData m;
            m.name = c.BoneName;
            m.type = static_cast<ModifyType>(c.ModifyType);
            m.max = c.Max;
            m.min = c.Min;
            m.boneOjb = find ? find(c.BoneName) : nullptr;
            // Leaves before the group is added: the half-built group is dropped, while those of
            // earlier entries remain in `into`.
            if (stopAtMissingBone && !m.boneOjb) return false;
            group->modifys.push_back(std::move(m));
        }
        if (into.Contains(group->name)) {
            engine::Debug::LogError("骨骼配置部件重复：" + group->name);
            return false;
        }
        into.Add(std::move(group));
    }
    return true;
}

// Two decimals, "." as the decimal point, whatever the device's language.
std::string FormatSliderValue(float v) { return fmt::format("{:.2f}", v); }

// Group names come from the tables; quotes or control characters in one
// must not break the readout.
std::string QuotedName(const std::string& name) {
    // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
    // would throw.
    return nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendMember(std::string& out, const std::string& name, float value) {
    out += QuotedName(name);
    out += ':';
    out += FormatSliderValue(value);
    out += ',';
}

std::string Close(std::string out) {
    // Members end with a comma, so the last one is cut: {"A":0.50, becomes {"A":0.50}. With no
    // member the text is just the opening brace and closes to {}. `out` must not be empty here,
    // which both readouts ensure by starting with the brace.
    if (out.back() == ',') out.pop_back();
    out += '}';
    return out;
}

}  // namespace

std::unordered_map<std::string, engine::Transform*> CollectBones(engine::Transform* root) {
    std::unordered_map<std::string, engine::Transform*> out;
    if (root) Collect(root, out);
    return out;
}

bool BuildGroups(const std::vector<Part_Bones>& entries, const BoneFinder& find, ModifyDataGroupMap& into,
                 bool stopAtMissingBone) {
    return Build(entries, find, into, stopAtMissingBone);
}

bool BuildGroups(const std::vector<Part_Bones_New>& entries, const BoneFinder& find, ModifyDataGroupMap& into) {
    return Build(entries, find, into, false);
}

std::optional<ValueTable> ParseValueText(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test turns into an error.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        engine::Debug::LogError("骨骼数据不是JSON对象");
        return std::nullopt;
    }
    ValueTable values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        std::optional<float> v = MemberValueAsFloat(it.value());
        if (!v) {
            engine::Debug::LogError("骨骼数据不是数字：" + it.key());
            return std::nullopt;
        }
        if (!std::isfinite(*v)) {
            engine::Debug::LogError("骨骼数据不是有限数值：" + it.key());
            continue;
        }
        values[it.key()] = *v;
    }
    return values;
}

std::optional<ValueTable> ReadValueFile(const std::string& relativePath) {
    // The name comes from the host: it must stay inside the persistent folder.
    std::string error;
    const auto resolved = engine::File::ResolveUnder(engine::Application::persistentDataPath(), relativePath,
                                                     engine::File::Expect::File, &error);
    if (!resolved) {
        engine::Debug::LogError("骨骼数据路径不安全：" + relativePath + " " + error);
        return std::nullopt;
    }
    const std::string& path = *resolved;
    auto text = engine::File::ReadAllText(path, &error);
    if (!text) {
        engine::Debug::LogError("骨骼数据读取失败：" + path + " " + error);
        return std::nullopt;
    }
    return ParseValueText(*text);
}

std::string ReadoutByChannels(const ModifyDataGroupList& groups, const ValueTable& values) {
    std::string out = "{";
    for (const auto& g : groups) {
        // The number written is the one from the text, not a position recomputed from min and max.
        // The break keeps a group to one member even when several of its channels are in `values`.
        for (const ModifyData& m : g->modifys) {
            auto it = values.find(m.Key());
            if (it == values.end()) continue;
            AppendMember(out, g->name, it->second);
            break;
        }
    }
    return Close(std::move(out));
}

std::string ReadoutByEnName(const std::vector<Part_Bones_New>& entries, const ValueTable& values) {
    std::string out = "{";
    for (const Part_Bones_New& e : entries) {
        // Looked up under En_Name but written under PartName, so the two names may differ.
        auto it = values.find(e.En_Name);
        if (it != values.end()) AppendMember(out, e.PartName, it->second);
    }
    return Close(std::move(out));
}

}  // namespace avatar::detail
