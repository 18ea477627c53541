/*
 * Extends the role test panel for 2D roles. The creation flow and the lists stay in the base
 * class, which calls CreateDefaultRole when neither creation toggle is on; the override builds a
 * record in memory and hands it to the 2D target.
 */
#include "devtools/panels/role_test_panel_2d.h"

#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "engine/core/debug.h"
#include "records/protobuf_helper.h"
#include "records/role_info.pb.h"

namespace stage {

// The base wires the shared controls first. Buttons added through OnClick are recorded with the
// rest, so the base OnDisable removes these two as well.
void CCTestController_2D::Init() {
    CCTestController::Init();
    OnClick("ChangeClothButton", [this] { OnChangeClothButtonClick(); });
    OnClick("StopAnimButton", [this] { OnStopAnimButtonClick(); });
}

bool CCTestController_2D::CreateDefaultRole() {
    // No editor record: the id and the model are all a 2D role needs.
    Tutorial::RoleInfoPB info;
    info.set_roleid("1");
    info.set_model("spine_role_4");
    roleID = "1";
    const std::string key = CallBackManager::instance().addMethod("CreateRole", 1);
    auto& T = TestInterface::targets();
    // The model name also forms the asset path, here "Role/spine_role_4".
    if (T.CreateSpineRole)
        T.CreateSpineRole("1", "Spine", "Role/" + info.model(), records::ProtobufHelper::Serialize1(info), key);
    else
        engine::Debug::LogWarning("CCTestController_2D: no target for CreateSpineRole");
    return true;
}

void CCTestController_2D::OnChangeClothButtonClick() {
    // An empty arr has no index to draw.
    if (arr.empty()) return;
    const auto& name = arr[random.Range(0, static_cast<int>(arr.size()))];
    auto& T = TestInterface::targets();
    if (T.PlaySpineAnim)
        T.PlaySpineAnim("1", name, true, "");
    else
        engine::Debug::LogWarning("CCTestController_2D: no target for PlaySpineAnim");
}

void CCTestController_2D::OnStopAnimButtonClick() {
    auto& T = TestInterface::targets();
    if (T.LoadSpineAnimArray)
        T.LoadSpineAnimArray("1", R"(["a_01_idle1","a_02_idle2","a_03_stop"])", "");
    else
        engine::Debug::LogWarning("CCTestController_2D: no target for LoadSpineAnimArray");
}

}  // namespace stage
