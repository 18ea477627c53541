/*
 * Saves a role's sculpted pose as normalised JSON values, applies such values back to its bones,
 * and takes screenshots whose result is confirmed a frame later. Saving goes from the role lookup
 * through ReadBoneValues to CreateFile; loading goes from the file text through ParseBoneValues to
 * ApplyBoneValues, which a ready value list enters directly. Both directions use the channel table
 * of the role's mesh control, so a saved key finds its channel again by bone name and suffix. The
 * two static lookup functions must be filled before a role can be found.
 */
#include "avatar/sculpt_files/make_face.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "avatar/sculpt/load_json.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt/value_text.h"
#include "core/hotfix_helper.h"
#include "core/utility_tools.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/gfx/screen_capture.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace avatar {

namespace {

constexpr const char* kHead = "Bip001 Head";

// Whether the value's general text form (seven significant digits) would
// use exponent notation; such values are saved as 0.
bool UsesExponent(float v) {
    // Zero is excluded first because it would otherwise fall below 1e-4 and count as exponent
    // form; infinities and NaN have no digits to round.
    if (v == 0 || !std::isfinite(v)) return false;
    char text[32];
    // Rounding before the comparison matters at the borders: 1e-4f is really 0.0000999999975,
    // below the limit, but rounds to 1.000000e-04 and so keeps its value.
    std::snprintf(text, sizeof text, "%.6e", std::fabs(static_cast<double>(v)));
    const double rounded = std::strtod(text, nullptr);
    return rounded < 1e-4 || rounded >= 1e7;
}

// The channel number picks both vector and axis: 0 to 2 are position, 3 to 5 Euler angles, 6 to 8
// scale, so type 4 reads index 1 of the angles. Nothing is checked here; the caller has to rule
// out other numbers first, as ReadBoneValues does.
float RawValue(const engine::Transform& bone, ModifyType type) {
    const int i = static_cast<int>(type);
    if (i <= 2) return bone.localPosition()[i];
    if (i <= 5) return bone.localEulerAngles()[i - 3];
    return bone.localScale()[i - 6];
}

// An unfilled lookup function counts as a null result, so it ends in the same error as an unknown
// role. Callers may use the two outputs only when this returns true.
bool LookUp(const std::string& roleId, const char* op, engine::GameObject*& role, MeshControl*& control) {
    role = MakeFace::findRole ? MakeFace::findRole(roleId) : nullptr;
    control = MakeFace::findMeshControl ? MakeFace::findMeshControl(roleId) : nullptr;
    if (role && control) return true;
    engine::Debug::LogError(fmt::format("{}: role {} is not registered", op, roleId));
    return false;
}

// Which file a name held before a capture: a capture replaces the file
// (a new one renamed over it), so a new identity means this request wrote it.
struct FileIdentity {
    ino_t inode = 0;
    // Time of the last status change in nanoseconds. It is compared along with the inode because a
    // file system may give a freed inode number to the next file.
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
    // lstat does not follow links, so a symbolic link under this name counts as no file, just like
    // a folder or a missing entry.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{info.st_ino, std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// The arguments are taken by value because the routine goes on after ScreenShot has returned;
// references to the caller's strings would dangle after the first wait.
engine::Routine AnswerWhenWritten(std::string path, std::string key, std::optional<FileIdentity> before) {
    // The capture is written at the end of the frame, after the end-of-frame
    // routines; the frame after that one finds it on disk.
    co_await engine::WaitForEndOfFrame{};
    co_await engine::NextFrame{};
    const auto after = RegularFileIdentity(path);
    // A file where there was none counts as written. Where one existed, its inode or change time
    // must differ, so an old image left in place answers false.
    const bool written = after && (!before || *after != *before);
    if (!written) engine::Debug::LogError("ScreenShot: no image was written to " + path);
    SculptAnswer::Send(key, written);
}

}  // namespace

// Once emptied, LookUp reports roles as not registered until both functions are filled again.
void MakeFace::ResetSeams() {
    findRole = nullptr;
    findMeshControl = nullptr;
}

std::optional<std::string> MakeFace::PersistentPath(const std::string& relative, const char* op) {
    std::string error;
    auto path = engine::File::ResolveUnder(engine::Application::persistentDataPath(), relative,
                                           engine::File::Expect::File, &error);
    if (!path) engine::Debug::LogError(fmt::format("{}: {}", op, error));
    return path;
}

bool MakeFace::CreateFile(const std::string& name, const std::string& info) {
    const auto path = PersistentPath(name, "CreateFile");
    if (!path) return false;
    std::string error;
    if (!engine::File::WriteAllText(*path, info + "\n", &error)) {
        engine::Debug::LogError("CreateFile: " + *path + ": " + error);
        return false;
    }
    return true;
}

// A missing head or bone drops the whole result, so a partly read pose is never saved. A wrong
// channel type or a repeated key is only logged, and the loop goes on.
std::optional<BoneValues> MakeFace::ReadBoneValues(engine::GameObject* role, const MeshControl& control) {
    if (!control.modifyDatas || control.modifyDatas->empty()) {
        engine::Debug::LogError("SaveBonesDataToJson: the role has no sculpt groups");
        return std::nullopt;
    }
    engine::Transform* head = stage::UtilityTools::FindChildRecursion(role->transform(), kHead);
    if (!head) {
        engine::Debug::LogError("boneRootTransform == null");
        return std::nullopt;
    }
    BoneValues out;
    std::set<std::string> written;
    for (const auto& group : *control.modifyDatas) {
        for (const ModifyData& m : group->modifys) {
            engine::Transform* bone = stage::UtilityTools::FindChildRecursion(head, m.name);
            if (!bone) {
                engine::Debug::LogError("存储骨骼数据：未找到对应骨骼" + m.name);
                return std::nullopt;
            }
            const int type = static_cast<int>(m.type);
            // A type outside 0 to 8 keeps this -1 and the bare bone name as its key; the error is
            // logged, yet the entry is still normalised and added.
            float raw = -1;
            std::string key = m.name;
            if (type < 0 || type > 8) {
                engine::Debug::LogError("存储截图数据时，骨骼类型错误");
            } else {
                raw = RawValue(*bone, m.type);
                key = m.Key();
            }
            // Readings above 180 wrap to the negative side so that they fit ranges around zero:
            // 350 becomes -10, which in a range of -20 to 20 is saved as 0.25.
            if (UsesExponent(raw))
                raw = 0;
            else if (raw > 180)
                raw -= 360;
            // A channel without a range has no position within it; it saves as 0.
            float value = m.max != m.min ? (raw - m.min) / (m.max - m.min) : 0.f;
            // The division can produce a tiny number from an ordinary reading: 0.001 in a range of
            // 0 to 100 gives 0.00001, which is saved as 0.
            if (UsesExponent(value)) value = 0;
            // The first channel with a given key is kept; a later one is logged and dropped.
            if (!written.insert(key).second) {
                engine::Debug::LogError("骨骼数据存在问题，存在相同名称相同操作类型的骨骼：\n骨骼名称+操作类型：" + key +
                                        "\t骨骼操作类型数字：" + std::to_string(type));
                continue;
            }
            out.emplace_back(key, value);
        }
    }
    return out;
}

void MakeFace::SaveBonesDataToJson(const std::string& roleId, const std::string& jsonPath, const std::string& methodName) {
    engine::GameObject* role = nullptr;
    MeshControl* control = nullptr;
    if (!LookUp(roleId, "SaveBonesDataToJson", role, control)) return;
    const auto values = ReadBoneValues(role, *control);
    if (!values) return;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // The ordered object keeps the table order in the file. The float is widened without rounding,
    // so 0.1f appears as 0.10000000149011612.
    for (const auto& [key, value] : *values) object[key] = static_cast<double>(value);
    if (!CreateFile(jsonPath, object.dump(2))) return;
    engine::Debug::Log(jsonPath);
    engine::Debug::Log("创建Json文件");
    SculptAnswer::Send(methodName, true);
}

std::optional<BoneValues> MakeFace::ParseBoneValues(const std::string& text, const std::string& what) {
    // The false argument turns off exceptions: malformed text comes back as a discarded value,
    // tested below. The ordered type keeps the file's order, which ApplyBoneValues follows.
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        engine::Debug::LogError("读取骨骼数据：" + what + " is not a JSON object");
        return std::nullopt;
    }
    BoneValues out;
    for (const auto& [name, value] : json.items()) {
        // A value that is not finite would throw the bone out of sight.
        const auto v = MemberValueAsFloat(value);
        if (!v || !std::isfinite(*v)) {
            engine::Debug::LogError("读取骨骼数据：" + what + ": the value of " + name + " is not a number");
            return std::nullopt;
        }
        out.emplace_back(name, *v);
    }
    return out;
}

bool MakeFace::ApplyBoneValues(engine::GameObject* role, const MeshControl& control, const BoneValues& values,
                               bool logMissingHead) {
    if (!control.modifyDatas) {
        engine::Debug::LogError("读取数据并捏脸：the role has no sculpt groups");
        return false;
    }
    for (const auto& [member, value] : values) {
        // The cut is at the last underscore, so bone names may contain underscores themselves:
        // "Jaw_L_rx" splits into "Jaw_L" and "rx".
        const std::size_t cut = member.rfind('_');
        if (cut == std::string::npos) {
            engine::Debug::LogError("读取数据并捏脸：数据错误，成员名没有类型后缀：" + member);
            return false;
        }
        const std::string boneName = member.substr(0, cut);
        const std::string suffix = member.substr(cut + 1);
        // The search sits inside the loop, so an empty value list succeeds even for a role without
        // the head bone.
        engine::Transform* head = stage::UtilityTools::FindChildRecursion(role->transform(), kHead);
        if (!head) {
            // The flag only controls the message; the result is false either way.
            if (logMissingHead) engine::Debug::Log("boneRootTransform == null");
            return false;
        }
        engine::Transform* bone = stage::UtilityTools::FindChildRecursion(head, boneName);
        if (!bone) {
            engine::Debug::LogError("读取数据并捏脸：数据错误，未找到对应骨骼" + boneName);
            return false;
        }
        // The last matching channel in table order decides.
        std::optional<std::pair<ModifyType, float>> target;
        // This reverses the normalisation: with a range of -20 to 20, 0.25 gives -10. Values are
        // not clamped here, so 1.5 gives 40.
        for (const auto& group : *control.modifyDatas)
            for (const ModifyData& m : group->modifys)
                if (m.name == boneName && m.NameSuffix() == suffix)
                    target = std::pair{m.type, m.min + (m.max - m.min) * value};
        // An existing bone without a channel for this suffix is passed over silently and does not
        // count as a failure.
        if (target) ApplyChannel(*bone, target->first, target->second);
    }
    return true;
}

void MakeFace::LoadBonseDataFromJson(const std::string& roleId, const std::string& jsonPath, const std::string& methodName) {
    engine::GameObject* role = nullptr;
    MeshControl* control = nullptr;
    if (!LookUp(roleId, "LoadBonseDataFromJson", role, control)) return;
    const auto path = PersistentPath(jsonPath, "LoadBonseDataFromJson");
    if (!path) return;
    std::string error;
    const auto text = engine::File::ReadAllText(*path, &error);
    if (!text) return engine::Debug::LogError("LoadBonseDataFromJson: " + *path + ": " + error);
    // The whole text is parsed before a bone is touched, so a bad value late in the file changes
    // nothing.
    const auto values = ParseBoneValues(*text, jsonPath);
    if (!values || !ApplyBoneValues(role, *control, *values, true)) return;
    engine::Debug::Log("改变骨骼数值：\t");
    SculptAnswer::Send(methodName, true);
}

void MakeFace::LoadBonseDataFromDictionary(const std::string& roleId, const BoneValues& dataDic) {
    engine::GameObject* role = nullptr;
    MeshControl* control = nullptr;
    if (!LookUp(roleId, "LoadBonseDataFromDictionary", role, control)) return;
    // The result is dropped, and a missing head is not even logged here.
    ApplyBoneValues(role, *control, dataDic, false);
}

void MakeFace::ScreenShot(const std::string& fileName, const std::string& methodName) {
    const auto path = PersistentPath(fileName, "ScreenShot");
    if (!path) return;
    // The identity has to be taken before the capture is requested; taken later, it could already
    // describe the new image and the answer would be false.
    const auto before = RegularFileIdentity(*path);
    engine::ScreenCapture::CaptureScreenshot(*path);
    stage::HotFixHelper::Instance()->StartCoroutine(AnswerWhenWritten(*path, methodName, before));
}

}  // namespace avatar
