/*
 * Start records its own object as the shared target and then runs the build, which reads that
 * target to find the MeshControl to fill.
 */
#include "avatar/sculpt/parse_json.h"

#include "avatar/sculpt/bone_range_table.h"
#include "avatar/sculpt/detail/slider_build.h"
#include "avatar/sculpt/mesh_control.h"
#include "engine/core/game_object.h"

namespace avatar {

void ParseJson::Start() {
    target = gameObject();
    IniMeshControl(jsontext);
}

void ParseJson::IniMeshControl(const std::string& text) {
    auto table = ParsePART(text);
    if (!table) return;
    auto map = std::make_shared<ModifyDataGroupMap>();
    // Published before the build, so this shared pointer sees the same map object BuildGroups
    // fills, even if that build then fails.
    modifyDataGroups = map;
    auto find = [](const std::string& name) -> engine::Transform* {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go ? go->transform() : nullptr;
    };
    if (!detail::BuildGroups(table->part_BoneLst, find, *map, /*stopAtMissingBone=*/true)) return;
    MeshControl* control = target ? target->GetComponent<MeshControl>() : nullptr;
    if (!control) return;
    // The list copies the map's shared pointers, so both refer to the same group objects.
    control->Install(map, std::make_shared<ModifyDataGroupList>(map->groups()));
}

void ParseJson::Reset() {
    target.reset();
    modifyDataGroups.reset();
}

}  // namespace avatar
