#pragma once
// "DevConsole": the main scene run without a host. The dispatcher is in test
// mode (InitNativeInteraction::IsTest: no host registration, its own queue
// not taken; the instantiation queue runs), "QMBControl" carries the command
// console (TestInterface) and the scene's only ScenesManager, and the canvas
// "DevConsoleCanvas" holds the role and emoji test panels, the console's slider and the
// object its highlight button shows. Main thread, while the scene loads.

#include <functional>

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace stage {

void BuildDevConsoleScene();
// The same scene with the role test panel `buildPanel` makes under the canvas
// (the 2D consoles use it with their own panel).
void BuildDevConsoleWith(const std::function<engine::GameObject*(engine::Transform*)>& buildPanel);

// The role test panel "RoleTestPanel" (CCTestController) with every control
// it finds by name, under `parent` (a canvas of the design size). Its record
// field shows "Female_configuration".
engine::GameObject* BuildRoleTestPanel(engine::Transform* parent);
// Its object with every control (the rotate buttons' stored listeners
// included), inactive and without a panel component: the caller adds
// controls of its own and the panel, then enables it.
engine::Transform* BuildRoleTestPanelControls(engine::Transform* parent);

// The emoji test panel "EmojiTestPanel" (EmojiTestController) with the
// controls it finds by name, under `parent` beside the role panel.
engine::GameObject* BuildEmojiTestPanel(engine::Transform* parent);

}  // namespace stage
