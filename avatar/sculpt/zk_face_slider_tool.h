#pragma once
// ZkFaceSliderTool: the slider readout of a bone-value file for a model kind,
// without a role (the groups carry no bones). Class-level; main thread.

#include <memory>
#include <string>

#include "records/role_types.h"
#include "avatar/sculpt/modify_data.h"

namespace avatar {

class ZkFaceSliderTool {
public:
    ZkFaceSliderTool() = delete;

    // Groups of "partmaxmin_Female" (Female) or "partmaxmin_Male" (Male);
    // null, with "面部骨骼配置信息缺失！" in the log, for another kind or a
    // missing table.
    static std::shared_ptr<ModifyDataGroupMap> GetModifyDataGroups(ModelType type);

    // Answers {"group":0.50,...} for the file (relative to the persistent
    // folder); no answer when the kind has no groups or the file fails.
    static void FaceBonesToSlider(int typeID, const std::string& path, const std::string& methodName);
};

}  // namespace avatar
