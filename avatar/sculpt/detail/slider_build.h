#pragma once
// Shared steps of the sculpt components: building groups from a table,
// reading value texts and writing the slider readout. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avatar/sculpt/bone_range_table.h"
#include "avatar/sculpt/modify_data.h"

namespace engine {
class Transform;
}

namespace avatar::detail {

// Name -> transform over `root` and everything below it, inactive included,
// depth-first with `root` first; the first transform of a name wins.
std::unordered_map<std::string, engine::Transform*> CollectBones(engine::Transform* root);

using BoneFinder = std::function<engine::Transform*(const std::string& name)>;

// Fills `into` entry by entry (it is already in place at the caller). Stops
// with false and an error in the log at a repeated group name; the groups
// made before it stay. Unfound bones are left null unless `stopAtMissingBone`.
bool BuildGroups(const std::vector<Part_Bones>& entries, const BoneFinder& find, ModifyDataGroupMap& into,
                 bool stopAtMissingBone = false);
bool BuildGroups(const std::vector<Part_Bones_New>& entries, const BoneFinder& find, ModifyDataGroupMap& into);

// Channel key -> value of a bone-value text. Nothing, with an error in the
// log, when the text is not a JSON object or a member is not a number;
// members that are numbers but not finite are left out with an error, so the
// readout stays valid JSON.
using ValueTable = std::unordered_map<std::string, float>;
std::optional<ValueTable> ParseValueText(std::string_view text);
// The same from a file under the persistent folder, named by the host.
std::optional<ValueTable> ReadValueFile(const std::string& relativePath);

// {"group":0.50,...}: each group with the value of its first channel present
// in `values`, groups without one left out; "{}" when none is.
std::string ReadoutByChannels(const ModifyDataGroupList& groups, const ValueTable& values);
// The same over table entries looked up by their English name.
std::string ReadoutByEnName(const std::vector<Part_Bones_New>& entries, const ValueTable& values);

}  // namespace avatar::detail
