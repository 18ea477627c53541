/*
 * Reads and writes the graph of dependencies between asset bundles and answers questions about it.
 * Everything works on one map of entries keyed by bundle name, so full listings and the written
 * JSON come out in name order. Parse fills the map, then checks for dependencies that name no
 * entry and after that for cycles, and hands out an object just when both checks pass. Entries
 * added through Set skip those checks, so the walks here cope with unknown names and loops
 * themselves.
 */
#include "engine/assets/asset_bundle_manifest.h"

#include <functional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

using nlohmann::json;

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(const std::string& text, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::shared_ptr<AssetBundleManifest> {
        if (error) *error = "bundle manifest: " + why;
        return nullptr;
    };
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
        return fail("not a manifest document");
    }
    auto m = std::make_shared<AssetBundleManifest>();
    for (const json& b : j["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) return fail("entry without a name");
        Entry e;
        if (auto it = b.find("dependencies"); it != b.end()) {
            if (!it->is_array()) return fail("dependencies of " + b["name"].get<std::string>() + " are not a list");
            for (const json& d : *it) {
                if (!d.is_string()) return fail("dependency of " + b["name"].get<std::string>() + " is not a text");
                e.dependencies.push_back(d.get<std::string>());
            }
        }
        // A missing or non-text hash is tolerated and stays empty, whereas a bad dependency list
        // fails the parse.
        if (auto it = b.find("hash"); it != b.end() && it->is_string()) e.hash = it->get<std::string>();
        // A name listed twice keeps its last entry, since the assignment replaces the earlier one.
        m->entries_[b["name"].get<std::string>()] = std::move(e);
    }
    // Runs once the map is complete, because a bundle may depend on one listed later in the
    // document.
    for (const auto& [name, e] : m->entries_)
        for (const std::string& d : e.dependencies)
            if (!m->Contains(d)) return fail(fmt::format("{} depends on unknown bundle {}", name, d));
    if (auto cycle = m->FindCycle()) {
        std::string chain;
        for (const std::string& n : *cycle) chain += n + " -> ";
        // Repeats the first name to close the loop: the cycle a, b reads "a -> b -> a".
        chain += cycle->front();
        return fail("dependency cycle refused: " + chain);
    }
    return m;
}

std::string AssetBundleManifest::ToJson() const {
    json bundles = json::array();
    for (const auto& [name, e] : entries_) {
        bundles.push_back(json{{"name", name}, {"dependencies", e.dependencies}, {"hash", e.hash}});
    }
    return json{{"bundles", std::move(bundles)}}.dump(1);
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (const auto& [name, e] : entries_) out.push_back(name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    auto it = entries_.find(bundle);
    return it == entries_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    std::vector<std::string> out;
    // Seeding the set with the bundle itself keeps it out of its own result, even when a loop
    // leads back to it.
    std::set<std::string> seen{bundle};
    std::function<void(const std::string&)> walk = [&](const std::string& b) {
        auto it = entries_.find(b);
        if (it == entries_.end()) return;
        for (const std::string& d : it->second.dependencies) {
            if (!seen.insert(d).second) continue;  // also stops a cycle set by hand
            walk(d);
            // Added after its own dependencies: with a needing b and c, and b needing c, the
            // result for a is c, b.
            out.push_back(d);
        }
    };
    walk(bundle);
    return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(const std::string& bundle) const {
    auto it = entries_.find(bundle);
    return it == entries_.end() ? std::string() : it->second.hash;
}

std::optional<std::vector<std::string>> AssetBundleManifest::FindCycle() const {
    enum class Mark { None, Open, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> stack;
    std::optional<std::vector<std::string>> found;
    // Depth-first search. Open marks bundles on the current path, Done those from which no cycle
    // can be reached, so a bundle shared by many others is expanded just once. Meeting an Open
    // bundle means the path has closed on itself.
    std::function<bool(const std::string&)> visit = [&](const std::string& b) -> bool {
        Mark& m = marks[b];
        if (m == Mark::Done) return false;
        if (m == Mark::Open) {
            // Cuts off the lead-in to the loop: a stack of a, b, c that meets b again reports b,
            // c.
            auto start = std::find(stack.begin(), stack.end(), b);
            found = std::vector<std::string>(start, stack.end());
            return true;
        }
        m = Mark::Open;
        stack.push_back(b);
        if (auto it = entries_.find(b); it != entries_.end())
            for (const std::string& d : it->second.dependencies)
                if (visit(d)) return true;
        stack.pop_back();
        marks[b] = Mark::Done;
        return false;
    };
    for (const auto& [name, e] : entries_)
        if (visit(name)) return found;
    return std::nullopt;
}

}  // namespace engine
