/*
 * Applies saved sculpt values to a role object handed in by the caller, then answers success. The
 * older pair differs only in where the text comes from and meets in ApplyOlder, which leaves the
 * bone work to MakeFace. The newer pair meets in ApplyNewer, which walks the table entries itself
 * and takes a callable that turns a slider value into a channel value. That callable is the main
 * difference between face and body. The newer pair also needs state prepared on the component: the
 * built table, and for the body a recorded pose.
 */
#include "avatar/sculpt_files/hotfix_sculpt_loaders.h"

#include <algorithm>

#include "avatar/sculpt/load_json.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt_files/make_face.h"
#include "core/utility_tools.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"

namespace avatar {

namespace {

// Takes the component as an untyped pointer because it is only tested for null, which lets one
// check serve both MeshControl and MeshControl_New.
bool CheckRole(engine::GameObject* role, const void* control, const char* op) {
    if (role && control) return true;
    engine::Debug::LogError(std::string(op) + ": no role object or sculpt component");
    return false;
}

void ApplyOlder(const std::optional<BoneValues>& values, engine::GameObject* role, MeshControl& control,
                const std::string& methodName) {
    if (!values || !MakeFace::ApplyBoneValues(role, control, *values, true)) return;
    engine::Debug::Log("改变骨骼数值：\t");
    SculptAnswer::Send(methodName, true);
}

// The newer loaders: groups by English name, channels moved to `channelValue`.
template <class ChannelValue>
bool ApplyNewer(const BoneValues& values, engine::GameObject* role, const PART_New& table,
                ModifyDataGroupList* groups, const char* missingBoneText, ChannelValue&& channelValue) {
    for (const auto& item : values) {
        // Plain names: clang 14 cannot capture a structured binding in a lambda.
        const std::string& name = item.first;
        const float value = item.second;
        // The text is keyed by En_Name while the groups are matched by PartName, so the table
        // entry is the link between the two. If an English name repeats, the first entry wins.
        const auto entry = std::find_if(table.part_BoneLst.begin(), table.part_BoneLst.end(),
                                        [&](const Part_Bones_New& p) { return p.En_Name == name; });
        if (entry == table.part_BoneLst.end()) {
            engine::Debug::LogError("读取数据：没有名为" + name + "的部件");
            return false;
        }
        // Without a group array the bones still move and only the stored slider values are
        // skipped. The value is stored as read; limiting it to the slider range is left to
        // channelValue.
        if (groups)
            for (const auto& g : *groups)
                if (g->name == entry->PartName) g->value = value;
        // Channels are written one by one with no rollback. When the third bone of an entry is
        // missing, the group value and the first two channels have already changed.
        for (const BoneMaxMinData& channel : entry->BonesDatas) {
            // Searched by name for each channel instead of using the group's bound bone, so a bone
            // created after the groups were built is still found.
            engine::Transform* bone = stage::UtilityTools::FindChildRecursion(role->transform(), channel.BoneName);
            if (!bone) {
                engine::Debug::LogError(missingBoneText + channel.BoneName);
                return false;
            }
            ApplyChannel(*bone, static_cast<ModifyType>(channel.ModifyType), channelValue(channel, value));
        }
    }
    return true;
}

}  // namespace

void HotFixSculptLoaders::LoadBonseDataFromJson(const std::string& jsonPath, engine::GameObject* humanIns,
                                                MeshControl* humanMeshCol, const std::string& methodName) {
    if (!CheckRole(humanIns, humanMeshCol, "LoadBonseDataFromJson")) return;
    const auto path = MakeFace::PersistentPath(jsonPath, "LoadBonseDataFromJson");
    if (!path) return;
    std::string error;
    const auto text = engine::File::ReadAllText(*path, &error);
    if (!text) return engine::Debug::LogError("LoadBonseDataFromJson: " + *path + ": " + error);
    ApplyOlder(MakeFace::ParseBoneValues(*text, jsonPath), humanIns, *humanMeshCol, methodName);
}

void HotFixSculptLoaders::LoadBonseDataFromJsonInfo(const std::string& jsonInfo, engine::GameObject* humanIns,
                                                    MeshControl* humanMeshCol, const std::string& methodName) {
    if (!CheckRole(humanIns, humanMeshCol, "LoadBonseDataFromJsonInfo")) return;
    ApplyOlder(MakeFace::ParseBoneValues(jsonInfo, "jsonInfo"), humanIns, *humanMeshCol, methodName);
}

void HotFixSculptLoaders::LoadNewRoleBonseDataFromJson(const std::string& jsonInfo, engine::GameObject* humanIns,
                                                       MeshControl_New* humanMeshCol, const std::string& methodName) {
    if (!CheckRole(humanIns, humanMeshCol, "LoadNewRoleBonseDataFromJson")) return;
    // The table is optional and dereferenced below, so InitMesh must have filled it before this
    // loader is called.
    if (!humanMeshCol->parts_new)
        return engine::Debug::LogError("LoadNewRoleBonseDataFromJson: the face table was never built");
    const auto values = MakeFace::ParseBoneValues(jsonInfo, "jsonInfo");
    if (!values) return;
    // A straight ramp over the channel's range: with Min 10 and Max 30, a value of 0.25 gives 15,
    // and 1.4 is clamped to 1 and gives 30.
    const auto faceValue = [](const BoneMaxMinData& c, float v) { return c.Min + (c.Max - c.Min) * std::clamp(v, 0.f, 1.f); };
    if (!ApplyNewer(*values, humanIns, *humanMeshCol->parts_new, humanMeshCol->modifyDatas.get(),
                    "读取数据并捏脸：数据错误，未找到对应骨骼", faceValue))
        return;
    SculptAnswer::Send(methodName, true);
}

void HotFixSculptLoaders::LoadNewRoleBodyBonseDataFromJson(const std::string& jsonInfo, engine::GameObject* humanIns,
                                                           MeshControl_New* humanMeshCol, const std::string& methodName) {
    if (!CheckRole(humanIns, humanMeshCol, "LoadNewRoleBodyBonseDataFromJson")) return;
    if (!humanMeshCol->bodyParts_new)
        return engine::Debug::LogError("LoadNewRoleBodyBonseDataFromJson: the body table was never built");
    // The recorded pose supplies the middle point of the body interpolation, so InitBodyBoneTrans
    // has to run before this loader.
    if (!humanMeshCol->cacheBodyInitInfo)
        return engine::Debug::LogError("LoadNewRoleBodyBonseDataFromJson: the initial body pose was not recorded");
    const auto values = MakeFace::ParseBoneValues(jsonInfo, "jsonInfo");
    if (!values) return;
    const auto& pose = *humanMeshCol->cacheBodyInitInfo;
    // The pose is captured by reference, which holds because the callable is used only within this
    // call. The search takes the first record of a name, so when a pose was recorded twice the
    // earlier one counts.
    const auto bodyValue = [&pose](const BoneMaxMinData& c, float v) {
        // Stays 0 for rotation channels, whose middle is 0 by design. Positions and scales take
        // the recorded component: type 7 reads localScale[1], so with Min 0.8, a recorded scale of
        // 1 and Max 1.3, slider 0.5 gives 1 and leaves the bone at its initial size.
        float mid = 0;
        const auto rec = std::find_if(pose.begin(), pose.end(), [&](const CacheTranform& t) { return t.name == c.BoneName; });
        if (rec != pose.end()) {
            if (c.ModifyType >= 0 && c.ModifyType <= 2) mid = rec->localPosition[c.ModifyType];
            if (c.ModifyType >= 6 && c.ModifyType <= 8) mid = rec->localScale[c.ModifyType - 6];
        }
        return MeshControl_New::ThreeVLerp(c.Min, mid, c.Max, v);
    };
    if (!ApplyNewer(*values, humanIns, *humanMeshCol->bodyParts_new, humanMeshCol->modifyBodyDatas.get(),
                    "读取数据并调节体型：数据错误，未找到对应骨骼", bodyValue))
        return;
    SculptAnswer::Send(methodName, true);
}

void HotFixSculptLoaders::DoDestroy(engine::GameObject* obj) { engine::Destroy(obj); }

}  // namespace avatar
