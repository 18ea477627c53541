#pragma once
// Test_RoleInfoLogic: creates the face-data canvas's test role from a preset
// appearance record and fills the test role record (Test_RoleInfo on the
// same object) from the role registry.
//
// Creation, the test animation and its face capture go through the
// consoles' targets (TestInterface::targets()), the same operations the host
// commands reach.
// Main thread only.

#include <string>

#include "devtools/face_data/test_role_info.h"
#include "engine/core/mono_behaviour.h"
#include "records/role_info.pb.h"

namespace stage {

class Test_RoleInfoLogic final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_RoleInfoLogic)
public:
    Test_RoleInfoLogic() = default;
    Test_RoleInfoLogic(const Test_RoleInfoLogic& o) = default;

    engine::Ref<Test_RoleInfo> m_RoleInfo;

    // The presets. In bundle mode the female's cloths are cut to their file
    // names, as bundle loads name cloths; elsewhere they are full paths.
    static Tutorial::RoleInfoPB FemalePreset(const std::string& roleId);
    static Tutorial::RoleInfoPB MalePreset(const std::string& roleId);

    void CreatMale();
    void CreatFemaleRole();
    void CreatFemaleRole1() { CreatFemaleRole(); }
    void GetRoleInfo();
    void PlayAnimation();

    void OnEnable() override;
};

}  // namespace stage
