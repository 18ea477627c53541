/*
 * Moves face and body bones from slider values and turns saved bone values back into slider
 * readouts. Initialisation comes first: a range table is parsed, its channels are tied to bones
 * below this component's transform, and the resulting groups are stored. A slider update then
 * finds its group by name, checks the number and writes the channels in table order. Face sliders
 * run straight from min to max; body sliders pass through the bone's recorded pose, so
 * InitBodyBoneTrans must have run before them. An update that fails sends no answer.
 */
#include "avatar/sculpt/mesh_control.h"

#include <cmath>

#include "records/role_setting.h"
#include "avatar/sculpt/detail/slider_build.h"
#include "avatar/sculpt/face_slider_move.h"
#include "avatar/sculpt/load_json.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace avatar {
namespace {

constexpr const char* kFaceTableMissing = "面部骨骼配置信息缺失！";
constexpr const char* kBodyTableMissing = "身体骨骼配置信息缺失！";

detail::BoneFinder FinderBelow(engine::Transform* root) {
    // The name map is built once, when the finder is made, so bones added or renamed later are not
    // seen. It sits behind a shared pointer so that copies of the finder share it instead of
    // duplicating it.
    auto bones = std::make_shared<std::unordered_map<std::string, engine::Transform*>>(detail::CollectBones(root));
    return [bones](const std::string& name) -> engine::Transform* {
        auto it = bones->find(name);
        return it == bones->end() ? nullptr : it->second;
    };
}

// Every channel must have its bone before anything is judged; the channels
// before a missing one have moved already, as the table order says.
template <class MidValue>
bool MoveGroup(ModifyDataGroup& group, float res, const std::string& part, const char* missingBoneText,
               MidValue&& target) {
    for (const ModifyData& m : group.modifys) {
        engine::Transform* bone = m.boneOjb.get();
        if (!bone) {
            engine::Debug::LogError(std::string(missingBoneText) + part);
            // Both callers return on false without sending their answer, so a half-moved group is
            // not reported as a success.
            return false;
        }
        ApplyChannel(*bone, m.type, target(m, *bone, res));
    }
    return true;
}

// A slider value that is not a number would write NaN into the bones.
bool CheckSliderValue(float res, const std::string& part) {
    if (std::isfinite(res)) return true;
    engine::Debug::LogError("滑杆数值无效：" + part);
    return false;
}

engine::Transform* FindBelow(engine::Transform* t, const std::string& name, bool includeSelf) {
    if (includeSelf && t->gameObject()->name() == name) return t;
    // Depth-first search in child order: the whole subtree of one child is searched before its
    // next sibling, and the first match wins. Active state is not looked at, so hidden objects are
    // found too.
    for (engine::Transform* child : t->children())
        if (engine::Transform* found = FindBelow(child, name, true)) return found;
    return nullptr;
}

// The bone and the descendants that are active below it; the role object
// itself may still be hidden while it loads.
void RecordPose(engine::Transform* t, std::vector<CacheTranform>& out, bool isRoot) {
    // An inactive descendant is left out together with everything below it, so those bones have no
    // recorded pose.
    if (!isRoot && !t->gameObject()->activeSelf()) return;
    // The third field is stored as zero rather than read from the bone; UpdateBodyBones uses just
    // the position and scale of a record.
    out.push_back({t->gameObject()->name(), t->localPosition(), engine::Vector3::zero(), t->localScale()});
    for (engine::Transform* child : t->children()) RecordPose(child, out, false);
}

}  // namespace

// A face slider: every bone of the group between its Min and Max; an unknown
// group is answered too, as the slider has nothing to move.
void MoveFaceSlider(ModifyDataGroupMap* groups, const std::string& part, float res, const std::string& methodName) {
    // Without a group map there is neither a move nor an answer, unlike an unknown group in an
    // existing map, which is answered with success.
    if (!groups) return;
    ModifyDataGroup* group = groups->Find(part);
    if (group) {
        // Checked inside the group branch, so the value does not matter when there is nothing to
        // move.
        if (!CheckSliderValue(res, part)) return;
        // With min 0.8 and max 1.2, a value of 0.25 gives 0.9, and a value of 3 is clamped to 1
        // and gives 1.2. The bone is unused because the result depends on the range alone.
        auto linear = [](const ModifyData& m, engine::Transform&, float t) {
            return m.min + (m.max - m.min) * engine::Mathf::Clamp01(t);
        };
        if (!MoveGroup(*group, res, part, "骨骼部件未找到！", linear)) return;
    }
    SculptAnswer::Send(methodName, true);
}

// ---- MeshControl ----

MeshControl::MeshControl(const MeshControl& other) : MonoBehaviour(other), modifyDatas(other.modifyDatas) {
    // The initialiser list has copied the source's list pointer by now; CloneGroups gets its
    // address along with the source map and returns the map for this copy.
    modifyDataGroups = CloneGroups(other.modifyDataGroups, &modifyDatas);
}

void MeshControl::RemapReferences(const engine::CloneMap& clones) {
    RemapGroupBones(modifyDataGroups.get(), modifyDatas.get(), clones);
}

void MeshControl::InitMesh(ModelType type) {
    // A kind other than Female or Male yields no text, so the call ends with the table-missing
    // message and existing groups stay as they are.
    InitMesh(LoadJson::LoadFaceTable(type, RoleSetting::FemaleFaceBas, RoleSetting::MaleFaceBas));
}

void MeshControl::InitMesh(const std::optional<std::string>& maxminStr) {
    if (!maxminStr) {
        engine::Debug::Log(kFaceTableMissing);
        return;
    }
    std::string error;
    auto table = ParsePART(*maxminStr, &error);
    if (!table) {
        engine::Debug::LogError("骨骼配置解析失败：" + error);
        return;
    }
    auto map = std::make_shared<ModifyDataGroupMap>();
    // Set before the groups are built, and BuildGroups fills this same map. If a repeated name
    // stops it, the groups made so far can still be moved through this component, while
    // modifyDatas keeps its earlier value because Install is not reached.
    modifyDataGroups = map;
    if (!detail::BuildGroups(table->part_BoneLst, FinderBelow(transform()), *map)) return;
    Install(map, std::make_shared<ModifyDataGroupList>(map->groups()));
}

void MeshControl::Install(const std::shared_ptr<ModifyDataGroupMap>& map,
                          const std::shared_ptr<ModifyDataGroupList>& list) {
    // The finished groups go to the MeshControl that GetComponent returns for this object, which
    // need not be this one. Without an object or a match they stay here.
    MeshControl* first = gameObject() ? gameObject()->GetComponent<MeshControl>() : nullptr;
    if (!first) first = this;
    first->modifyDatas = list;
    first->modifyDataGroups = map;
}

void MeshControl::UpdateBones(const std::string& part, float res, const std::string& methodName) {
    MoveFaceSlider(modifyDataGroups.get(), part, res, methodName);
}

void MeshControl::FaceBonesToSlider(const std::string&, const std::string& jsonPath, const std::string& methodName) {
    if (!modifyDataGroups) {
        engine::Debug::LogError("面部骨骼未初始化！");
        return;
    }
    // A file that cannot be read or parsed has been logged by then, and the callback gets no
    // answer.
    auto values = detail::ReadValueFile(jsonPath);
    if (!values) return;
    SculptAnswer::Send(methodName, true, {detail::ReadoutByChannels(modifyDataGroups->groups(), *values)});
}

std::optional<std::string> MeshControl::FaceBonesToSliderByJsonStr(const std::string&, const std::string& readJsonStr,
                                                                   const std::string&) {
    if (!modifyDataGroups) {
        engine::Debug::LogError("面部骨骼未初始化！");
        return std::nullopt;
    }
    // Unlike FaceBonesToSlider, the readout is returned to the caller and not sent as an answer;
    // the first and last parameters are unused.
    auto values = detail::ParseValueText(readJsonStr);
    if (!values) return std::nullopt;
    std::string result = detail::ReadoutByChannels(modifyDataGroups->groups(), *values);
    engine::Debug::Log("骨骼反显" + result);
    return result;
}

engine::Transform* MeshControl::getHiddenObj(engine::GameObject* obj, const std::string& childName) {
    // `obj` itself counts as a match, and a null `obj` gives null.
    return obj ? FindBelow(obj->transform(), childName, true) : nullptr;
}

// ---- MeshControl_New ----

MeshControl_New::MeshControl_New(const MeshControl_New& other)
    : MonoBehaviour(other),
      modifyDatas(other.modifyDatas),
      parts_new(other.parts_new),
      modifyBodyDatas(other.modifyBodyDatas),
      bodyParts_new(other.bodyParts_new),
      cacheBodyInitInfo(other.cacheBodyInitInfo) {
    // Face and body groups are cloned separately, each with its own list. The pose records were
    // copied as they are: they identify bones by name, so RemapReferences has nothing to do for
    // them.
    modifyDataGroups = CloneGroups(other.modifyDataGroups, &modifyDatas);
    modifyBodyDataGroups = CloneGroups(other.modifyBodyDataGroups, &modifyBodyDatas);
}

void MeshControl_New::RemapReferences(const engine::CloneMap& clones) {
    RemapGroupBones(modifyDataGroups.get(), modifyDatas.get(), clones);
    RemapGroupBones(modifyBodyDataGroups.get(), modifyBodyDatas.get(), clones);
}

void MeshControl_New::InitMesh(ModelType type) {
    // The male kind has no newer face table of its own in use.
    InitMesh(LoadJson::LoadFaceTable(type, RoleSetting::FemaleFaceBas_New, RoleSetting::MaleFaceBas));
}

void MeshControl_New::InitMesh(const std::optional<std::string>& maxminStr) { Build(maxminStr, false); }

void MeshControl_New::InitBodyMesh(const std::optional<std::string>& maxminStr) { Build(maxminStr, true); }

// One routine for both tables: `body` selects which parsed table, group map and group list are
// written, and which message is logged when the text is missing. A failed parse leaves the
// previous ones in place.
bool MeshControl_New::Build(const std::optional<std::string>& text, bool body) {
    if (!text) {
        engine::Debug::Log(body ? kBodyTableMissing : kFaceTableMissing);
        return false;
    }
    std::string error;
    auto table = ParsePART_New(*text, &error);
    if (!table) {
        engine::Debug::LogError("骨骼配置解析失败：" + error);
        return false;
    }
    auto& parsed = body ? bodyParts_new : parts_new;
    // Stored before the groups are built, because the readouts from a text need just this table
    // and so work even when a repeated group name stops the build below.
    parsed = std::move(table);
    auto map = std::make_shared<ModifyDataGroupMap>();
    (body ? modifyBodyDataGroups : modifyDataGroups) = map;
    // Reads from `parsed`, since `table` has been moved from. On false the partly filled map stays
    // on this component and the list is not replaced.
    if (!detail::BuildGroups(parsed->part_BoneLst, FinderBelow(transform()), *map)) return false;
    auto list = std::make_shared<ModifyDataGroupList>(map->groups());
    MeshControl_New* first = gameObject() ? gameObject()->GetComponent<MeshControl_New>() : nullptr;
    if (!first) first = this;
    (body ? first->modifyBodyDatas : first->modifyDatas) = list;
    (body ? first->modifyBodyDataGroups : first->modifyDataGroups) = map;
    return true;
}

void MeshControl_New::InitBodyBoneTrans(engine::Transform* root) {
    // The search starts with the children, so `root` is not taken even if it carries the bone's
    // name itself.
    engine::Transform* bone = root ? FindBelow(root, RoleSetting::BaseBodyBoneNode, false) : nullptr;
    if (!bone) {
        engine::Debug::LogError("身体骨骼未找到：" + RoleSetting::BaseBodyBoneNode);
        return;
    }
    // A second call appends to the records instead of replacing them. UpdateBodyBones takes the
    // first record of a name, so the earliest recorded pose of a bone stays its midpoint. Call
    // this before body sliders move anything, or an already changed pose becomes the midpoint.
    if (!cacheBodyInitInfo) cacheBodyInitInfo.emplace();
    RecordPose(bone, *cacheBodyInitInfo, true);
}

void MeshControl_New::UpdateBones(const std::string& part, float res, const std::string& methodName) {
    MoveFaceSlider(modifyDataGroups.get(), part, res, methodName);
}

void MeshControl_New::UpdateBodyBones(const std::string& part, float res, const std::string& methodName) {
    if (!modifyBodyDataGroups) return;
    ModifyDataGroup* group = modifyBodyDataGroups->Find(part);
    if (group) {
        if (!CheckSliderValue(res, part)) return;
        // Without recorded poses there is no midpoint to pass through, so the move is refused
        // before any bone changes.
        if (!cacheBodyInitInfo) {
            engine::Debug::LogError("身体骨骼初始姿态未记录！" + part);
            return;
        }
        const auto& pose = *cacheBodyInitInfo;
        auto threePoint = [&pose](const ModifyData& m, engine::Transform& bone, float t) {
            // Stays 0 when the bone has no record, for instance because it was inactive at
            // recording, or when the channel type is outside 0..2 and 6..8.
            float mid = 0;
            auto i = static_cast<std::int32_t>(m.type);
            for (const CacheTranform& rec : pose) {
                if (rec.name != bone.gameObject()->name()) continue;
                // Types 0 to 2 index the position's components and 6 to 8 those of the scale, so
                // type 7 takes localScale[1] as its midpoint.
                if (i >= 0 && i <= 2) mid = rec.localPosition[i];
                else if (i >= 6 && i <= 8) mid = rec.localScale[i - 6];
                break;
            }
            return ThreeVLerp(m.min, mid, m.max, t);
        };
        if (!MoveGroup(*group, res, part, "身体骨骼部件未找到！", threePoint)) return;
    }
    SculptAnswer::Send(methodName, true);
}

float MeshControl_New::ThreeVLerp(float min, float mid, float max, float t) {
    // Each half of the slider is stretched to its own 0..1, and both meet at `mid` when t is 0.5.
    // With min 0.8, mid 1 and max 1.4, t 0.25 gives Lerp(0.8, 1, 0.5) = 0.9 and t 0.75 gives
    // Lerp(1, 1.4, 0.5) = 1.2.
    if (t <= 0.5f) return engine::Mathf::Lerp(min, mid, t * 2);
    return engine::Mathf::Lerp(mid, max, t * 2 - 1);
}

void MeshControl_New::FaceBonesToSlider(const std::string&, const std::string& jsonPath,
                                        const std::string& methodName) {
    // This readout goes through the groups' channel keys, so it needs the built groups; the text
    // versions below need the parsed table instead.
    if (!modifyDataGroups) {
        engine::Debug::LogError("面部骨骼未初始化！");
        return;
    }
    auto values = detail::ReadValueFile(jsonPath);
    if (!values) return;
    SculptAnswer::Send(methodName, true, {detail::ReadoutByChannels(modifyDataGroups->groups(), *values)});
}

namespace {

// The slider readout of a value text over one part table; nothing when the
// table was never read (logged) or the text does not parse.
std::optional<std::string> ReadoutOfText(const std::optional<PART_New>& parts, const std::string& text,
                                         const char* notInitialised) {
    if (!parts) {
        engine::Debug::LogError(notInitialised);
        return std::nullopt;
    }
    auto values = detail::ParseValueText(text);
    if (!values) return std::nullopt;
    // The text's member names must be the table's En_Name values here, not channel keys as in the
    // file readout. Entries whose name is not in the text are left out, so a text with no match
    // gives {}.
    return detail::ReadoutByEnName(parts->part_BoneLst, *values);
}

}  // namespace

std::optional<std::string> MeshControl_New::FaceBonesToSliderByJsonStr(const std::string&,
                                                                       const std::string& readJsonStr,
                                                                       const std::string&) {
    // Returned directly, with no answer sent; the first and last parameters are unused, as in the
    // body version.
    return ReadoutOfText(parts_new, readJsonStr, "面部骨骼未初始化！");
}

std::optional<std::string> MeshControl_New::BodyBonesToSliderByJsonStr(const std::string&,
                                                                       const std::string& readJsonStr,
                                                                       const std::string&) {
    // Depends on InitBodyMesh having parsed a table; the face table is not consulted.
    return ReadoutOfText(bodyParts_new, readJsonStr, "身体骨骼未初始化！");
}

}  // namespace avatar
