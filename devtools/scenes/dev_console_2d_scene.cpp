/*
 * Takes the shared role panel controls, adds two animation buttons and the 2D panel component, and
 * passes this builder to the common console setup. The controls arrive inactive and are activated
 * last, once the component and its default record name are set.
 */
#include "devtools/scenes/dev_console_2d_scene.h"

#include "core/utility_tools.h"
#include "devtools/panels/role_test_panel_2d.h"
#include "devtools/scenes/dev_console_scene.h"
#include "devtools/scenes/ui_kit.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace stage {

engine::GameObject* BuildRoleTestPanel2D(engine::Transform* parent) {
    engine::Transform* root = BuildRoleTestPanelControls(parent);
    // The two animation buttons, below the list buttons (seven rows of 62).
    engine::Transform* lists = UtilityTools::FindChildRecursion(root, "TestPanel");
    // Falling back to the root keeps both buttons under the panel's own object, though placed from
    // its corner.
    if (!lists) {
        engine::Debug::LogError("DevConsole2D: no \"TestPanel\" for the animation buttons");
        lists = root;
    }
    devui::AddButton(lists, "ChangeClothButton", "随机动画", {190, 7 * 62, 170, 56});
    devui::AddButton(lists, "StopAnimButton", "待机列表", {190, 8 * 62, 170, 56});
    auto* panel = root->gameObject()->AddComponent<CCTestController_2D>();
    panel->defaultRoleConfigPath = "Female_configuration";
    root->gameObject()->SetActive(true);
    return root->gameObject();
}

// Unlike the plain console, this one adds no emoji panel.
void BuildDevConsole2DScene() { BuildDevConsoleWith(BuildRoleTestPanel2D); }

}  // namespace stage
