/*
 * Walks a transform's descendants by recursion, either stopping at the first matching name or
 * collecting them by name into the caller's map.
 */
#include "core/utility_tools.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace stage {

engine::Transform* UtilityTools::FindChildRecursion(engine::Transform* target, const std::string& name) {
    if (!target) return nullptr;
    for (engine::Transform* child : target->children()) {
        if (child->gameObject()->name() == name) return child;
        if (engine::Transform* hit = FindChildRecursion(child, name)) return hit;
    }
    return nullptr;
}

void UtilityTools::GetAllChild(engine::Transform* target, std::map<std::string, engine::Transform*>& childDic) {
    if (!target) return;
    for (engine::Transform* child : target->children()) {
        // try_emplace leaves an existing key alone, including keys the caller's map already held,
        // so several trees can be gathered into one map with earlier entries winning.
        childDic.try_emplace(child->gameObject()->name(), child);
        GetAllChild(child, childDic);
    }
}

void UtilityTools::BrowserCallFunc(engine::Transform*, const std::string&, const std::vector<std::string>&) {}
void UtilityTools::BrowserLoadUrl(engine::Transform*, const std::string&) {}

}  // namespace stage
