/*
 * Turns a bone-value file into slider values by building a temporary set of groups from the kind's
 * face table and reading the file's channels against it; nothing is cached, so each request loads
 * and parses the table again.
 */
#include "avatar/sculpt/zk_face_slider_tool.h"

#include "records/role_setting.h"
#include "avatar/sculpt/bone_range_table.h"
#include "avatar/sculpt/detail/slider_build.h"
#include "avatar/sculpt/load_json.h"
#include "engine/core/debug.h"

namespace avatar {

std::shared_ptr<ModifyDataGroupMap> ZkFaceSliderTool::GetModifyDataGroups(ModelType type) {
    const auto text = LoadJson::LoadFaceTable(type, RoleSetting::FemaleFaceBas, RoleSetting::MaleFaceBas);
    if (!text) {
        engine::Debug::Log("面部骨骼配置信息缺失！");
        return nullptr;
    }
    std::string error;
    auto table = ParsePART(*text, &error);
    if (!table) {
        engine::Debug::LogError("骨骼配置解析失败：" + error);
        return nullptr;
    }
    auto map = std::make_shared<ModifyDataGroupMap>();
    // The null finder replaces the bone search, as the readout needs only channel names and
    // ranges.
    if (!detail::BuildGroups(table->part_BoneLst, nullptr, *map)) return nullptr;
    return map;
}

void ZkFaceSliderTool::FaceBonesToSlider(int typeID, const std::string& path, const std::string& methodName) {
    auto groups = GetModifyDataGroups(static_cast<ModelType>(typeID));
    // The groups come first, so a kind without a table ends here before the value file is opened.
    if (!groups) return;
    auto values = detail::ReadValueFile(path);
    if (!values) return;
    SculptAnswer::Send(methodName, true, {detail::ReadoutByChannels(groups->groups(), *values)});
}

}  // namespace avatar
