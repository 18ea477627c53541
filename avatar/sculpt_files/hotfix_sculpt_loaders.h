#pragma once
// HotFixSculptLoaders: the sculpt loaders the script module calls. The module
// keeps its own role tables, so it passes the role object and its sculpt
// component instead of a role id.
//
// The two older loaders take bone-value files or texts (see MakeFace) and
// search bones below "Bip001 Head". The two newer ones take value texts
// keyed by the newer tables' English group names (`En_Name`) -> slider value,
// set the groups' slider values and move every channel: the face with the
// value clamped to 0..1, the body through the role's recorded initial pose
// (three-point interpolation); they search bones among all descendants of
// the role object. Every loader answers success through the key when it is
// not empty; a failure logs an error, answers nothing, and leaves the
// members applied before it. The routine-hosting side of the script
// module's helper is stage::HotFixHelper. Main thread only.

#include <string>

namespace engine {
class GameObject;
}

namespace avatar {

class MeshControl;
class MeshControl_New;

class HotFixSculptLoaders {
public:
    HotFixSculptLoaders() = delete;

    static void LoadBonseDataFromJson(const std::string& jsonPath, engine::GameObject* humanIns,
                                      MeshControl* humanMeshCol, const std::string& methodName);
    static void LoadBonseDataFromJsonInfo(const std::string& jsonInfo, engine::GameObject* humanIns,
                                          MeshControl* humanMeshCol, const std::string& methodName);
    static void LoadNewRoleBonseDataFromJson(const std::string& jsonInfo, engine::GameObject* humanIns,
                                             MeshControl_New* humanMeshCol, const std::string& methodName);
    static void LoadNewRoleBodyBonseDataFromJson(const std::string& jsonInfo, engine::GameObject* humanIns,
                                                 MeshControl_New* humanMeshCol, const std::string& methodName);
    // Destroys the object through the engine.
    static void DoDestroy(engine::GameObject* obj);
};

}  // namespace avatar
