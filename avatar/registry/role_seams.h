#pragma once
// Seams through which the role registry and the dressing reach the makeup
// command API, the sculpt value files and the camera rig, whose modules
// are connected later. Each is a class-level function that the owning
// module installs at start-up; an unset seam is skipped, except the
// highlight switch, whose default acts on the role's part 'R' directly.
// Main thread only.

#include <functional>
#include <string>

namespace engine {
class GameObject;
}
namespace Tutorial {
class RoleInfoPB;
}

namespace avatar {

struct RoleSeams {
    // The default highlight switch.
    static bool ActiveHightLightOnParts(const std::string& roleId, const std::string& isOn, const std::string& key);

    // The makeup API's per-role table: the role's makeup component (on
    // `role`) entered under roleId at creation, removed at deletion.
    static inline std::function<void(const std::string& roleId, engine::GameObject* role)> addMakeup;
    static inline std::function<void(const std::string& roleId)> removeMakeup;
    // The makeup set-up at creation, once the role's materials are known.
    static inline std::function<void(const std::string& roleId)> initMakeup;
    // Applies a record's makeup fields to the role of its RoleID; isInit
    // writes the state component at once, otherwise through the setters.
    static inline std::function<void(const Tutorial::RoleInfoPB& record, bool isInit)> initMakeupInfo;
    // Applies a face bone-value file (relative to persistent storage).
    static inline std::function<void(const std::string& roleId, const std::string& path, const std::string& key)>
        loadBonesDataFromJson;
    // The camera rig's highlight switch: "true" shows the role's part 'R'
    // (object active, renderer enabled), anything else hides it; then
    // answers the key when it is not empty. False, with an error logged,
    // for a role without 'R'.
    static inline std::function<bool(const std::string& roleId, const std::string& isOn, const std::string& key)>
        activeHightLight = &ActiveHightLightOnParts;

    // Every seam back to its default (tests).
    static void Reset();
};

}  // namespace avatar
