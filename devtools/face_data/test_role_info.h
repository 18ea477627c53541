#pragma once
// Test_RoleInfo: the test role of the face-data canvas, on the canvas's own
// object. Only RoleId holds a value until the canvas reads the role's
// information (Test_RoleInfoLogic::GetRoleInfo); the batch tool, the clothes
// selectors and the role logic all read it from there. Main thread only.

#include <string>

#include "avatar/sculpt/mesh_control.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

enum class ERoleType : int { Male = 0, Femal = 1 };

class Test_RoleInfo final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_RoleInfo)
public:
    Test_RoleInfo() = default;
    Test_RoleInfo(const Test_RoleInfo& o) = default;

    std::string RoleId = "1";
    engine::Ref<engine::GameObject> RoleIns;   // the role's root, from RoleManager::Roles
    ERoleType RoleType = ERoleType::Male;
    engine::Ref<avatar::MeshControl> RoleMeshCol;  // from RoleManager::Role_MeshControls
    engine::Ref<engine::Animator> RoleAnimator;    // on the role's root; may be absent
};

}  // namespace stage
