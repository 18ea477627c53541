#pragma once
// The in-memory slider model of sculpting.
//
// A slider (ModifyDataGroup) drives one or more bone channels (ModifyData);
// each channel moves one component of one bone's local position, local Euler
// angles (degrees) or local scale between `min` (slider 0) and `max`
// (slider 1). Groups are shared by the map and the array of a sculpt
// component, so both always see the same group objects. Main thread only
// (bones are scene objects).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Transform;
class CloneMap;
}  // namespace engine

namespace avatar {

// Channel kinds. Numbers are fixed by the tables and the value files.
enum class ModifyType : std::int32_t {
    X = 0,
    Y = 1,
    Z = 2,
    EulX = 3,
    EulY = 4,
    EulZ = 5,
    ScaleX = 6,
    ScaleY = 7,
    ScaleZ = 8,
};

struct ModifyData {
    std::string name;  // bone name
    ModifyType type = ModifyType::X;
    float min = 0;
    float max = 0;
    // Key points of the response curve: always the straight ramp from (0, 0)
    // to (1, 1). The sliders apply values linearly and never read it; it is
    // kept for the script module, which reads the record whole.
    std::array<engine::Vector2, 2> curve{{{0, 0}, {1, 1}}};
    engine::Ref<engine::Transform> boneOjb;  // null when the role lacks the bone

    // "x", "y", "z", "rx", "ry", "rz", "sx", "sy", "sz"; "" for a type
    // outside 0..8.
    std::string_view NameSuffix() const noexcept;
    // Channel key of value files and readouts: name + "_" + suffix.
    std::string Key() const;
};

struct ModifyDataGroup {
    std::string name;
    float value = 0.5f;  // slider value; the build sets it from the table
    std::vector<ModifyData> modifys;
};

using ModifyDataGroupList = std::vector<std::shared_ptr<ModifyDataGroup>>;

// Groups by name, enumerated in table order.
class ModifyDataGroupMap {
public:
    ModifyDataGroup* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // False, and nothing added, when the name is taken.
    bool Add(std::shared_ptr<ModifyDataGroup> group);
    const ModifyDataGroupList& groups() const noexcept { return groups_; }
    std::size_t size() const noexcept { return groups_.size(); }

private:
    ModifyDataGroupList groups_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Replaces the component of the bone's local position, Euler angles or scale
// that `type` names with `value`, leaving the other two as they were. A type
// outside 0..8 writes the vector back unchanged.
void ApplyChannel(engine::Transform& bone, ModifyType type, float value);

// Deep copies for component clones: new group objects, bones remapped into
// the copied tree.
std::shared_ptr<ModifyDataGroupMap> CloneGroups(const std::shared_ptr<ModifyDataGroupMap>& map,
                                                std::shared_ptr<ModifyDataGroupList>* list);
void RemapGroupBones(ModifyDataGroupMap* map, ModifyDataGroupList* list, const engine::CloneMap& clones);

}  // namespace avatar
