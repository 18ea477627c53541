#pragma once
// MakeFace: bone-value files of a sculpted face, and the plain screenshot.
//
// A bone-value file is one JSON object: for every channel of the role's
// slider groups, "<bone>_<suffix>" (suffixes x y z rx ry rz sx sy sz) ->
// where the bone stands within the channel's range, 0 at `min`, 1 at `max`,
// not limited to 0..1. Files live under the persistent folder; the relative
// path comes from the host and must stay inside it (no "..", no leading
// "/", no "\\" or NUL): an unsafe one is refused with an error in the log
// and handled as a missing file or a failed write. Channel bones are
// searched below the role's head bone "Bip001 Head" (its descendants only).
//
// The role's object and sculpt component are found through two lookups the
// role registry fills (`findRole`, `findMeshControl`). Answers go through
// SculptAnswer only when the key is not empty; a failure answers nothing and
// logs an error. Class-level only; main thread only; files are written and
// read synchronously.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class GameObject;
}

namespace avatar {

class MeshControl;

// Channel key -> normalised value, in file (or save) order.
using BoneValues = std::vector<std::pair<std::string, float>>;

class MakeFace {
public:
    MakeFace() = delete;

    // Filled by the role registry: the role's scene object and sculpt
    // component by role id, null when it holds none.
    static inline std::function<engine::GameObject*(const std::string& roleId)> findRole;
    static inline std::function<MeshControl*(const std::string& roleId)> findMeshControl;
    static void ResetSeams();

    // Writes (or replaces) the role's bone-value file; answers once written.
    static void SaveBonesDataToJson(const std::string& roleId, const std::string& jsonPath, const std::string& methodName);
    // Applies a bone-value file to the role; members applied before a
    // failure stay applied.
    static void LoadBonseDataFromJson(const std::string& roleId, const std::string& jsonPath, const std::string& methodName);
    // Applies ready values; no answer.
    static void LoadBonseDataFromDictionary(const std::string& roleId, const BoneValues& dataDic);
    // Writes `info` and a line feed as the whole file persistent/<name>.
    static bool CreateFile(const std::string& name, const std::string& info);
    // Captures the rendered screen as a PNG to persistent/<fileName> at the
    // end of this frame; answers on the next frame, once the file is there
    // (false, with an error, when the capture wrote nothing).
    static void ScreenShot(const std::string& fileName, const std::string& methodName);

    // ---- shared with the script module's loaders ----
    // The file's or text's members, each value read as the slider readout
    // reads it (a number, or a text holding one, MemberValueAsFloat); none
    // (error logged) when it is not a JSON object or a value is not a finite
    // number. `what` names the source in the error.
    static std::optional<BoneValues> ParseBoneValues(const std::string& text, const std::string& what);
    // persistent/<relative>; none (error logged) when `relative` is unsafe or
    // reaches through a link, a folder or a special file (`File::ResolveUnder`).
    static std::optional<std::string> PersistentPath(const std::string& relative, const char* op);
    // Applies values to `role` with `control`'s channels, in order. False
    // when the head, a bone or a member name fails (logged); members before
    // stay applied.
    static bool ApplyBoneValues(engine::GameObject* role, const MeshControl& control, const BoneValues& values,
                                bool logMissingHead);
    // The saved normalised value of the role's current bones; none on failure.
    static std::optional<BoneValues> ReadBoneValues(engine::GameObject* role, const MeshControl& control);
};

}  // namespace avatar
