/*
 * Builds a preset appearance record, serializes it and hands it to the CreateRole target, and
 * later copies what the role registry knows about that role into the canvas's record. Creation and
 * reading are separate calls joined only by RoleId: creating fills in none of the record's other
 * fields, so GetRoleInfo has to run once the role is registered. PlayAnimation does its own
 * registry lookup by id and does not depend on GetRoleInfo. The record itself is found on the same
 * object in OnEnable.
 */
#include "devtools/face_data/test_role_info_logic.h"

#include <vector>

#include "avatar/registry/role_manager.h"
#include "avatar/sculpt/mesh_control.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "records/protobuf_helper.h"

namespace stage {

namespace {

// A cloth as the creation loads it: bundle loads name the file alone.
std::string Cloth(const std::string& path) {
    // In bundle mode "Model/Female/toufa/Female_toufa_0005.prefab" becomes "Female_toufa_0005";
    // otherwise the path passes through unchanged.
    return AppConst::BundleMode ? engine::Path::GetFileNameWithoutExtension(path) : path;
}

}  // namespace

Tutorial::RoleInfoPB Test_RoleInfoLogic::FemalePreset(const std::string& roleId) {
    Tutorial::RoleInfoPB r;
    r.set_roleid(roleId);
    r.set_modeltype(Tutorial::Female);
    TestInterface::SetFemalePresetFace(r);
    r.set_hair(Cloth("Model/Female/toufa/Female_toufa_0005.prefab"));
    r.set_upcloth(Cloth("Model/Female/shangshen/Female_shangyi_XFT_0001.prefab"));
    // The blank after "Female_" is the preset's own: it names no shoes.
    r.set_shoes(Cloth("Model/Female/xie/Female_ gaogenxie_0001.prefab"));
    return r;
}

// Sets the id and the model type alone; unlike FemalePreset it leaves face, hair and cloths unset.
Tutorial::RoleInfoPB Test_RoleInfoLogic::MalePreset(const std::string& roleId) {
    Tutorial::RoleInfoPB r;
    r.set_roleid(roleId);
    r.set_modeltype(Tutorial::Male);
    return r;
}

void Test_RoleInfoLogic::OnEnable() { m_RoleInfo = gameObject()->GetComponent<Test_RoleInfo>(); }

void Test_RoleInfoLogic::CreatMale() {
    if (!m_RoleInfo) return engine::Debug::LogError("Test_RoleInfoLogic: no Test_RoleInfo");
    auto& T = TestInterface::targets();
    if (!T.CreateRole) return engine::Debug::LogWarning("Test_RoleInfoLogic: no target for CreateRole");
    T.CreateRole(m_RoleInfo->RoleId, "Model", "Male", records::ProtobufHelper::Serialize1(MalePreset(m_RoleInfo->RoleId)), "");
}

void Test_RoleInfoLogic::CreatFemaleRole() {
    if (!m_RoleInfo) return engine::Debug::LogError("Test_RoleInfoLogic: no Test_RoleInfo");
    const auto bytes = records::ProtobufHelper::Serialize1(FemalePreset(m_RoleInfo->RoleId));
    const std::string key = CallBackManager::instance().addMethod("CreateRole", 1);
    // Bundle loads add ".prefab" and the folder themselves: the role's
    // template is then the bundle "femaleRole".
    const std::string template_ = AppConst::BundleMode ? "femaleRole" : "model/FemaleRole.prefab";
    auto& T = TestInterface::targets();
    if (!T.CreateRole) return engine::Debug::LogWarning("Test_RoleInfoLogic: no target for CreateRole");
    T.CreateRole(m_RoleInfo->RoleId, "model", template_, bytes, key);
}

// Both early returns come before the first assignment, so after a failed lookup the record still
// holds what an earlier read put there.
void Test_RoleInfoLogic::GetRoleInfo() {
    if (!m_RoleInfo) return engine::Debug::LogError("Test_RoleInfoLogic: no Test_RoleInfo");
    auto* role = avatar::RoleManager::FindRole(m_RoleInfo->RoleId);
    if (!role) return engine::Debug::LogError("获取角色信息：没有角色 " + m_RoleInfo->RoleId);
    m_RoleInfo->RoleIns = role;
    m_RoleInfo->RoleAnimator = role->GetComponent<engine::Animator>();
    auto& meshes = avatar::RoleManager::Role_MeshControls();
    auto it = meshes.find(m_RoleInfo->RoleId);
    // A role without a registered mesh control clears the field. The sex is still decided below,
    // and only the InitMesh call is skipped.
    m_RoleInfo->RoleMeshCol = it == meshes.end() ? nullptr : it->second.get();
    // Only the first character decides, and case counts.
    const std::string& name = role->name();
    auto* mesh = m_RoleInfo->RoleMeshCol.get();
    if (name.starts_with('F')) {
        m_RoleInfo->RoleType = ERoleType::Femal;
        if (mesh) mesh->InitMesh(avatar::ModelType::Female);
    } else if (name.starts_with('M')) {
        m_RoleInfo->RoleType = ERoleType::Male;
        if (mesh) mesh->InitMesh(avatar::ModelType::Male);
    } else {
        // With any other first letter RoleType keeps its previous value, while the role, animator
        // and mesh fields have already been replaced.
        engine::Debug::LogError("获取角色信息：区分男女失败，检测命名是否不对");
    }
}

// Leaves quietly when the role is not registered. Each target is tested on its own, so a missing
// one does not hold back the calls after it.
void Test_RoleInfoLogic::PlayAnimation() {
    if (!m_RoleInfo || !avatar::RoleManager::FindRole(m_RoleInfo->RoleId)) return;
    const std::string& id = m_RoleInfo->RoleId;
    auto& T = TestInterface::targets();
    if (T.AddBodyAnimation) T.AddBodyAnimation(id, "1", "AnyState", "");
    if (T.OnPlayZKBodyAnimation) T.OnPlayZKBodyAnimation(id, "1", "");
    if (T.CaptureExpression)
        T.CaptureExpression(id, true, "");
    else
        engine::Debug::LogWarning("Test_RoleInfoLogic: no target for CaptureExpression");
}

}  // namespace stage
