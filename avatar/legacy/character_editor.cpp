/*
 * Reshapes a role's face bones and swaps its upper-body garment on request. Callers queue slider
 * values and garment names in CustomData's static lists; CharacterEditor drains them in Update,
 * once Bind has found the head bone, the garment mount and the active bones below the head. Queued
 * face values go through the slider groups, while CustomFacePart is called directly and blends
 * bones between two opposite poses of the face table that Start loads. The queues and that table
 * are shared by all editors, so whichever editor updates first takes the requests.
 */
#include "avatar/legacy/character_editor.h"

#include <cmath>

#include <fmt/format.h>

#include "avatar/registry/role_info.h"
#include "avatar/sculpt/face_slider_move.h"
#include "avatar/sculpt/load_json.h"
#include "content/legacy/prefab_load_mgr.h"
#include "core/serialize_list.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"

namespace avatar {

namespace {

using json = nlohmann::json;

json VectorJson(const engine::Vector3& v) { return json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
// A non-object gives a default vector, since value() throws on anything but an object. In an
// object a missing axis reads as 0, so {"x": 2} becomes (2, 0, 0).
engine::Vector3 VectorFrom(const json& j) {
    engine::Vector3 v;
    if (!j.is_object()) return v;
    v.x = j.value("x", 0.f);
    v.y = j.value("y", 0.f);
    v.z = j.value("z", 0.f);
    return v;
}

float Axis(const engine::Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
// The conditional yields a reference to the chosen component, so the assignment writes into v
// itself. An index other than 0 or 1 means z, as in Axis.
void SetComponent(engine::Vector3& v, int i, float value) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value; }

constexpr const char* kAxes[3] = {"x", "y", "z"};

// The head bone and the descendants that are active below it.
void CollectActive(engine::Transform* t, std::vector<engine::Ref<engine::Transform>>& out, bool isRoot) {
    // An inactive object drops out with its whole subtree, even where a descendant is itself
    // marked active. The root is exempt, so a head that is switched off still yields its bones.
    if (!isRoot && !t->gameObject()->activeSelf()) return;
    out.emplace_back(t);
    for (engine::Transform* child : t->children()) CollectActive(child, out, false);
}

}  // namespace

void to_json(json& j, const BoneData& b) {
    j = json{{"RoleName", b.RoleName},
             {"BoneName", b.BoneName},
             {"BoneLocalScale", VectorJson(b.BoneLocalScale)},
             {"BoneLocalEul", VectorJson(b.BoneLocalEul)},
             {"BoneLocalPos", VectorJson(b.BoneLocalPos)}};
}
// A missing vector key keeps the value b already has, while a vector that is present but lacks an
// axis gets 0 there; for a scale that difference matters. A name stored as something other than a
// string makes value() throw.
void from_json(const json& j, BoneData& b) {
    b.RoleName = j.value("RoleName", "");
    b.BoneName = j.value("BoneName", "");
    if (j.contains("BoneLocalScale")) b.BoneLocalScale = VectorFrom(j["BoneLocalScale"]);
    if (j.contains("BoneLocalEul")) b.BoneLocalEul = VectorFrom(j["BoneLocalEul"]);
    if (j.contains("BoneLocalPos")) b.BoneLocalPos = VectorFrom(j["BoneLocalPos"]);
}
void to_json(json& j, const FaceData& f) {
    j = json{{"PartName", f.PartName}, {"current", f.current}, {"BonesData", f.BonesData}};
}
void from_json(const json& j, FaceData& f) {
    f.PartName = j.value("PartName", "");
    // A pose without a stored slider position starts at 0.5, halfway between the small and the big
    // pose.
    f.current = j.value("current", 0.5f);
    if (j.contains("BonesData") && j["BonesData"].is_array()) f.BonesData = j["BonesData"].get<std::vector<BoneData>>();
}

// ---- CustomData ----

void CustomData::CustomFaceValue(const std::string& partName, float targetValue) {
    // Update pairs the two lists by index, so a name and its value must be pushed together.
    IsCustomFace = true;
    partNames.push_back(partName);
    targetValues.push_back(targetValue);
}

// Leaves IsChangeObject alone; Update also acts on a non-empty name list, so the request is still
// picked up.
void CustomData::ChangeObjectValue(const std::string& partName, const std::string& targetName) {
    changePartNames.push_back(partName);
    targetNames.push_back(targetName);
}

// Reads the bones of the first editor found on or below the object named "GameObject". A failed
// lookup is logged and gives an empty map, which is also what an editor with no bound bones and no
// earlier values returns.
std::map<std::string, float> CustomData::RequireFaceBoneData() {
    engine::GameObject* holder = engine::GameObject::Find("GameObject");
    CharacterEditor* editor = holder ? holder->GetComponentInChildren<CharacterEditor>() : nullptr;
    if (!editor) {
        engine::Debug::LogError(holder ? "RequireFaceBoneData: no CharacterEditor on or below \"GameObject\""
                                       : "RequireFaceBoneData: no object named \"GameObject\"");
        return {};
    }
    return editor->RequireFaceData();
}

// Clears the shared queues and tables only; an editor keeps its bound transforms and its
// FaceParameter values.
void CustomData::Reset() {
    Roles.clear();
    FaceDatas.clear();
    IsCustomFace = false;
    partNames.clear();
    targetValues.clear();
    IsChangeObject = false;
    changePartNames.clear();
    targetNames.clear();
}

// ---- CharacterEditor ----

void CharacterEditor::Start() {
    auto* info = gameObject()->GetComponent<RoleInfo>();
    if (!info) {
        engine::Debug::LogError("CharacterEditor: the role object has no RoleInfo");
        return;
    }
    // The role id is read once, here, so it must be set on RoleInfo before this component starts.
    auto text = LoadJson::LoadJsonFromFile(info->roleID);
    if (!text) return;  // no face table: the current one stays
    // Replaces the table for all editors, because FaceDatas is static. Pointers into the old table
    // do not survive this.
    CustomData::FaceDatas = stage::SerializeList::ListFromJson<FaceData>(*text);
}

bool CharacterEditor::isNull() const { return !Head || !ShangYi || Transforms.empty(); }

void CharacterEditor::Bind() {
    engine::Transform* root = transform();
    Head = root->Find(CustomConfig::HeadPath);
    if (!Head) engine::Debug::LogError(fmt::format("CharacterEditor: no head bone at {}", CustomConfig::HeadPath));
    if (root->childCount() < 4) {
        engine::Debug::LogError(fmt::format("CharacterEditor: {} has {} children, the upper-body mount is the fourth",
                                            gameObject()->name(), root->childCount()));
    } else {
        // The mount is found by position, not by name, so reordering the role's direct children
        // changes where garments go.
        ShangYi = root->GetChild(3);
    }
    // Bind is repeated until everything is found, so the list is rebuilt from empty; otherwise
    // each retry would add the same bones again.
    Transforms.clear();
    if (Head) CollectActive(Head.get(), Transforms, true);
}

void CharacterEditor::Update() {
    // While a binding is missing, a frame does nothing but try to bind. Requests stay queued and
    // are handled in the first frame that starts out fully bound.
    if (isNull()) {
        Bind();
        return;
    }
    if (CustomData::IsCustomFace || !CustomData::partNames.empty()) {
        // The loops walk copies, so a call that queues another request cannot invalidate the
        // iteration. The index is bounded by both lists, and a name without a value is dropped
        // when the lists are cleared.
        const auto parts = CustomData::partNames;
        const auto values = CustomData::targetValues;
        for (std::size_t i = 0; i < parts.size() && i < values.size(); ++i) UpdateBones(parts[i], values[i]);
        CustomData::partNames.clear();
        CustomData::targetValues.clear();
        CustomData::IsCustomFace = false;
    }
    if (CustomData::IsChangeObject || !CustomData::changePartNames.empty()) {
        const auto parts = CustomData::changePartNames;
        const auto targets = CustomData::targetNames;
        for (std::size_t i = 0; i < parts.size() && i < targets.size(); ++i) ChangeObject(parts[i], targets[i]);
        CustomData::changePartNames.clear();
        CustomData::targetNames.clear();
        CustomData::IsChangeObject = false;
    }
}

void CharacterEditor::UpdateBones(const std::string& part, float res) {
    if (!modifyDataGroups) {
        engine::Debug::LogError("modifyDataGroups is null");
        return;
    }
    // The group is looked up first so that an unknown part is logged by name and no slider is
    // moved.
    if (!modifyDataGroups->Find(part)) {
        engine::Debug::LogError("CharacterEditor UpdateBones: no slider group " + part);
        return;
    }
    MoveFaceSlider(modifyDataGroups.get(), part, res, "");
}

// Takes a snapshot of the bound bones into FaceParameter, keyed by bone name, a kind mark and an
// axis: for a bone "jaw", "jaw_ex" is an angle, "jaw_sx" a scale and "jaw_x" a position. The map
// is a member, so keys written earlier remain in the result, and bones sharing a name share keys,
// the last one winning.
std::map<std::string, float> CharacterEditor::RequireFaceData() {
    for (const auto& ref : Transforms) {
        engine::Transform* t = ref.get();
        if (!t) continue;
        const std::string& name = t->gameObject()->name();
        const engine::Vector3 e = t->localEulerAngles(), s = t->localScale(), p = t->localPosition();
        for (int i = 0; i < 3; ++i) {
            FaceParameter[name + "_e" + kAxes[i]] = Axis(e, i);
            FaceParameter[name + "_s" + kAxes[i]] = Axis(s, i);
            FaceParameter[name + "_" + kAxes[i]] = Axis(p, i);
        }
    }
    return FaceParameter;
}

// Searches the bound bones alone, so a bone that was inactive when Bind ran is not found. The
// first of a name wins.
engine::Transform* CharacterEditor::FindInTransforms(const std::string& name) const {
    for (const auto& ref : Transforms)
        if (ref && ref->gameObject()->name() == name) return ref.get();
    return nullptr;
}

// Moves one part along one direction, where targetValue 0 stands for the small pose and 1 for the
// big one. Part "nose" with "X" blends "nose_zuo" (small) and "nose_you" (big), with "Y"
// "nose_xia" and "nose_shang", and with "Z" "nose_Z_xiao" and "nose_Z_da". Each bone is shifted
// from where it stands, so offsets from other adjustments survive.
void CharacterEditor::CustomFacePart(const std::string& partName, const std::string& adjustDir, float targetValue) {
    engine::Debug::Log("开始捏脸");
    if (Transforms.empty()) engine::Debug::Log("Transforms == null");
    std::string bigName, smallName;
    if (adjustDir == "X") {
        bigName = partName + "_you";
        smallName = partName + "_zuo";
    } else if (adjustDir == "Y") {
        bigName = partName + "_shang";
        smallName = partName + "_xia";
    } else {
        bigName = partName + "_" + adjustDir + "_da";
        smallName = partName + "_" + adjustDir + "_xiao";
    }
    // These point into the shared table so that the new slider position can be written back at the
    // end; the table must not be resized or replaced in between.
    FaceData* big = nullptr;
    FaceData* small = nullptr;
    float current = 0.5f;
    for (FaceData& f : CustomData::FaceDatas) {
        // Names match by substring, and the last match wins for the pose as well as for current. A
        // part name contained in a longer one can therefore pick up the longer one's pose.
        const bool isBig = f.PartName.find(bigName) != std::string::npos;
        const bool isSmall = f.PartName.find(smallName) != std::string::npos;
        if (isBig) big = &f;
        if (isSmall) small = &f;
        if (isBig || isSmall) current = f.current;
    }
    if (!big || !small) {
        engine::Debug::LogError(fmt::format("CustomFacePart: no poses {} and {} in the face table", bigName, smallName));
        return;
    }
    // The poses are paired by index and the bone name is taken from the big one, so both must list
    // the same bones in the same order. Extra entries in the longer list are ignored.
    const std::size_t count = std::min(big->BonesData.size(), small->BonesData.size());
    for (std::size_t k = 0; k < count; ++k) {
        const BoneData& b = big->BonesData[k];
        const BoneData& s = small->BonesData[k];
        for (const auto& ref : Transforms) {
            engine::Transform* t = ref.get();
            if (!t || t->gameObject()->name() != b.BoneName) continue;
            const std::string& bone = b.BoneName;
            // This bone first takes the negated angles of its counterpart: with the counterpart at
            // (10, 20, 5) it starts from (-10, -20, -5). It has to happen before the angle step
            // below, which reads the bone's angles afresh.
            if (bone == "lianjia_zuo") {
                if (engine::Transform* right = FindInTransforms("lianjia_you")) {
                    const engine::Vector3 e = right->localEulerAngles();
                    t->setLocalEulerAngles({-e.x, -e.y, -e.z});
                }
            }
            if (!(b.BoneLocalPos == s.BoneLocalPos)) {
                engine::Vector3 p = t->localPosition();
                for (int i = 0; i < 3; ++i) {
                    const float bi = Axis(b.BoneLocalPos, i), si = Axis(s.BoneLocalPos, i);
                    // y moves only while the small pose lies above the big one.
                    const bool moves = i == 1 ? si - bi >= Precision : bi != si;
                    if (!moves) continue;
                    // e is where the slider's old position alone would put the bone. With small 0,
                    // big 2 and current 0.5, e is 1: a bone at 1 sent to 0.75 is set to 1.5
                    // outright, which stops rounding errors from piling up. A bone displaced to 3,
                    // beyond Precision, gets 3 - (0.5 - 0.75) * 2 = 3.5, the same step of 0.5 with
                    // its displacement kept.
                    const float e = si + current * (bi - si);
                    const float value = std::abs(Axis(p, i) - e) <= Precision
                                            ? si + (bi - si) * targetValue
                                            : Axis(p, i) - (current - targetValue) * (bi - si);
                    SetComponent(p, i, value);
                    // Records the slider value, not the coordinate; a later RequireFaceData
                    // overwrites this key with the bone's measured position.
                    FaceParameter[bone + "_" + kAxes[i]] = targetValue;
                }
                t->setLocalPosition(p);
                engine::Debug::Log(fmt::format("{}Pos:{}:{}:{}", k, partName, adjustDir, bone));
            }
            if (!(b.BoneLocalEul == s.BoneLocalEul)) {
                engine::Vector3 a = t->localEulerAngles();
                for (int i = 0; i < 3; ++i) {
                    const float bi = Axis(b.BoneLocalEul, i), si = Axis(s.BoneLocalEul, i);
                    if (bi == si) continue;
                    const float e = engine::Mathf::Lerp(si, bi, current);
                    const float ai = Axis(a, i);
                    const float value = ai * e > 0 && std::abs(ai - e) < Precision
                                            ? engine::Mathf::Lerp(si, bi, targetValue)
                                            : ai + (bi - si) * targetValue;
                    SetComponent(a, i, value);
                    FaceParameter[bone + "_r" + kAxes[i]] = targetValue;
                }
                t->setLocalEulerAngles(a);
            }
            if (!(b.BoneLocalScale == s.BoneLocalScale)) {
                engine::Vector3 sc = t->localScale();
                for (int i = 0; i < 3; ++i) {
                    const float bi = Axis(b.BoneLocalScale, i), si = Axis(s.BoneLocalScale, i);
                    if (bi == si) continue;
                    // Same rule as for positions: with small 1, big 2 and current 0.5, a bone at
                    // 1.5 sent to 1 becomes 2, while one enlarged to 1.8 moves by the same 0.5 to
                    // 2.3 if Precision is below 0.3.
                    const float e = si + current * (bi - si);
                    const float value = std::abs(Axis(sc, i) - e) <= Precision
                                            ? si + (bi - si) * targetValue
                                            : Axis(sc, i) - (current - targetValue) * (bi - si);
                    SetComponent(sc, i, value);
                    FaceParameter[bone + "_s" + kAxes[i]] = targetValue;
                }
                t->setLocalScale(sc);
                engine::Debug::Log(fmt::format("{}Scale:{}:{}:{}", k, partName, adjustDir, bone));
            }
        }
    }
    // Once for the whole pair: setting it after the first bone would make
    // every later bone of the part read the new value as its own and stay put.
    big->current = targetValue;
    // Both poses store the same position, so the next call reads the right current whichever of
    // them matches last.
    small->current = targetValue;
    engine::Debug::Log("捏脸结束");
}

// Answers to the part name "ShangYi" alone; other names are ignored without a log entry. Both
// checks come before the old garment is destroyed, so a refused request leaves the role dressed as
// it was.
void CharacterEditor::ChangeObject(const std::string& partName, const std::string& targetName) {
    if (partName != "ShangYi") return;
    // The name becomes a file path below persistent storage.
    if (!engine::Path::IsSafeRelative(targetName)) {
        engine::Debug::LogError("CharacterEditor ChangeObject: refused cloth name " + targetName);
        return;
    }
    if (!ShangYi) {
        engine::Debug::LogError("CharacterEditor ChangeObject: no upper-body mount");
        return;
    }
    // The old garment goes before the load is even started, so the mount stays bare until the new
    // one arrives. Only the first child is removed, which assumes one garment on the mount.
    if (ShangYi->childCount() > 0) stage::PrefabLoadMgr::I().Destroy(ShangYi->GetChild(0)->gameObject());
    const std::string name = targetName + ".assetbundle";
    stage::PrefabLoadMgr::I().LoadAsync(engine::Path::Combine(engine::Application::persistentDataPath(), name), name,
                                        nullptr, ShangYi.get());
}

// Queues 0.5 for the part of each pose whose name contains "da" anywhere: "nose_Z_da" gives part
// "nose", and a name without '_' is used whole. A part with several such poses is queued several
// times, and nothing moves until the next Update.
void CharacterEditor::TestNieL() {
    for (const FaceData& f : CustomData::FaceDatas) {
        if (f.PartName.find("da") == std::string::npos) continue;
        CustomData::CustomFaceValue(f.PartName.substr(0, f.PartName.find('_')), 0.5f);
    }
}

// ---- registration ----

void RegisterLegacyEditorComponents() {
    using CS = engine::ComponentSerialization;
    // The check lets this function run more than once without registering a type twice.
    if (!CS::IsRegistered(std::string(CharacterEditor::kTypeName))) {
        CS::Register(
            std::string(CharacterEditor::kTypeName),
            [](const engine::Component& c) {
                const auto& e = static_cast<const CharacterEditor&>(c);
                // Precision is the one setting stored; the bone references are left out because
                // Bind finds them again on the new object.
                return nlohmann::json{{"type", CharacterEditor::kTypeName}, {"Precision", e.Precision}};
            },
            [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
                // Reuses a component the owner already has, so reading a template does not add a
                // second one. A missing or non-numeric Precision keeps the component's current
                // value.
                auto* e = owner.GetOrAddComponent<CharacterEditor>();
                if (f.contains("Precision") && f["Precision"].is_number()) e->Precision = f["Precision"].get<float>();
                return true;
            });
    }
    if (!CS::IsRegistered(std::string(RoleInfo::kTypeName))) {
        CS::Register(
            std::string(RoleInfo::kTypeName),
            [](const engine::Component& c) {
                return nlohmann::json{{"type", RoleInfo::kTypeName}, {"roleID", static_cast<const RoleInfo&>(c).roleID}};
            },
            [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
                auto* info = owner.GetOrAddComponent<RoleInfo>();
                if (f.contains("roleID") && f["roleID"].is_string()) info->roleID = f["roleID"].get<std::string>();
                return true;
            });
    }
}

}  // namespace avatar
