#pragma once
// The script module's view of the role registry, by role id: `RoleManager`
// `Roles(id)` (the role's root object), `Role_BonesDic(id, bone)` (a bone
// under "Bip001" by name), `Role_Parts(id, letter)` (a body part's
// transform), `Role_IKCtrlDic(id)` (the neck and spine IK controller) and
// `role_ModelTypes(id)` (the template kind as a number). Unknown ids and
// names read nil. Idempotent; called once at start.

namespace avatar {

void RegisterRoleScriptBindings();

}  // namespace avatar
