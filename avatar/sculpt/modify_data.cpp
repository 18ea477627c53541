/*
 * Keeps slider groups in insertion order with lookup by name, writes single channels to bones, and
 * duplicates groups for component clones. Order and lookup share one store, because the index
 * holds positions in the group vector. Cloning takes two calls in sequence: CloneGroups makes new
 * group objects whose bone references still point at the source tree, then RemapGroupBones passes
 * those references through the clone map.
 */
#include "avatar/sculpt/modify_data.h"

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace avatar {

// The table follows the numeric order of ModifyType, so the two must change together: type 4
// (EulY) gives "ry", and Key() for a bone "Jaw" then gives "Jaw_ry".
std::string_view ModifyData::NameSuffix() const noexcept {
    static constexpr std::string_view kSuffixes[] = {"x", "y", "z", "rx", "ry", "rz", "sx", "sy", "sz"};
    auto i = static_cast<std::int32_t>(type);
    return i >= 0 && i < 9 ? kSuffixes[i] : std::string_view{};
}

std::string ModifyData::Key() const {
    std::string key = name;
    key += '_';
    key += NameSuffix();
    return key;
}

ModifyDataGroup* ModifyDataGroupMap::Find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : groups_[it->second].get();
}

bool ModifyDataGroupMap::Add(std::shared_ptr<ModifyDataGroup> group) {
    if (!group || index_.contains(group->name)) return false;
    // The size is taken before the push, so it equals the position the new group is about to get;
    // swapping these two lines would shift each index by one.
    index_.emplace(group->name, groups_.size());
    groups_.push_back(std::move(group));
    return true;
}

// Reads the whole vector, replaces one component and writes it back. Types come in threes, so type
// 7 takes the scale branch and sets s[1], the y scale. A type outside 0..8 touches nothing.
void ApplyChannel(engine::Transform& bone, ModifyType type, float value) {
    auto i = static_cast<std::int32_t>(type);
    if (i >= 0 && i <= 2) {
        engine::Vector3 p = bone.localPosition();
        p[i] = value;
        bone.setLocalPosition(p);
    } else if (i >= 3 && i <= 5) {
        engine::Vector3 e = bone.localEulerAngles();
        e[i - 3] = value;
        bone.setLocalEulerAngles(e);
    } else if (i >= 6 && i <= 8) {
        engine::Vector3 s = bone.localScale();
        s[i - 6] = value;
        bone.setLocalScale(s);
    }
}

std::shared_ptr<ModifyDataGroupMap> CloneGroups(const std::shared_ptr<ModifyDataGroupMap>& map,
                                                std::shared_ptr<ModifyDataGroupList>* list) {
    if (!map) {
        if (list && *list) *list = std::make_shared<ModifyDataGroupList>(**list);
        return nullptr;
    }
    auto copy = std::make_shared<ModifyDataGroupMap>();
    // Original to copy, so that a group held by both the map and the array becomes one shared
    // copy; two separate copies would let their slider values drift apart.
    std::unordered_map<const ModifyDataGroup*, std::shared_ptr<ModifyDataGroup>> copies;
    for (const auto& g : map->groups()) {
        auto c = std::make_shared<ModifyDataGroup>(*g);
        copies.emplace(g.get(), c);
        copy->Add(c);
    }
    // The array may hold groups the map no longer does (a build that stopped
    // at a repeated name); those are copied too.
    if (list && *list) {
        auto newList = std::make_shared<ModifyDataGroupList>();
        for (const auto& g : **list) {
            auto it = copies.find(g.get());
            newList->push_back(it != copies.end() ? it->second : std::make_shared<ModifyDataGroup>(*g));
        }
        *list = std::move(newList);
    }
    return copy;
}

void RemapGroupBones(ModifyDataGroupMap* map, ModifyDataGroupList* list, const engine::CloneMap& clones) {
    // A group in both is visited twice; the second remap finds a copy, which
    // is not an original, and leaves it.
    if (map)
        for (const auto& g : map->groups())
            for (auto& m : g->modifys) clones.Remap(m.boneOjb);
    if (list)
        for (const auto& g : *list)
            for (auto& m : g->modifys) clones.Remap(m.boneOjb);
}

}  // namespace avatar
