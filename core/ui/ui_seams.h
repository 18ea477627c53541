#pragma once
// Where the UI widgets of the core reach the role registry, which lives in
// a higher layer. Each slot is set once, on the main thread, by the stage's
// start (stage::StartStage); an empty slot is skipped with a warning.

#include <functional>
#include <string>

namespace stage {

struct UISeams {
    // RoleManager.DeleteRole(roleID) without a callback key.
    static inline std::function<void(const std::string& roleID)> deleteRole;
    // Removes roleID from RoleManager.role_ModelTypes.
    static inline std::function<void(const std::string& roleID)> forgetRoleModelType;

    static void Reset() {
        deleteRole = nullptr;
        forgetRoleModelType = nullptr;
    }
};

}  // namespace stage
