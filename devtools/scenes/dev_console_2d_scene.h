#pragma once
// "DevConsole2D": "DevConsole" with the 2D role test panel
// (CCTestController_2D) in place of the role test panel: the same controls,
// plus "ChangeClothButton" (a random looping animation on 2D role "1") and
// "StopAnimButton" (the idle list) under the list buttons. Main thread,
// while the scene loads.

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace stage {

void BuildDevConsole2DScene();

// The 2D role test panel "RoleTestPanel" with every control it finds by
// name, under `parent` (a canvas of the design size).
engine::GameObject* BuildRoleTestPanel2D(engine::Transform* parent);

}  // namespace stage
