/*
 * Puts together a camera that only clears the screen, a canvas and one full-screen panel of
 * controls, then adds the printer component and hands it back to the caller. The panel object
 * stays inactive until its controls and the printer are in place, so activating it is the last
 * step. Everything the printer uses sits under that one panel, including the hidden text line kept
 * as a template.
 */
#include "devtools/scenes/config_print_scene.h"

#include <iterator>

#include "devtools/panels/config_print.h"
#include "devtools/scenes/scene_setup.h"
#include "devtools/scenes/ui_kit.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace {

constexpr float kLineHeight = 30;
constexpr int kMostLines = 140;  // the appearance record has 107 fields

}  // namespace

ConfigPrint* BuildConfigPrintScene() {
    EnsureTestDispatcher();
    auto* camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    camera->setMainCamera(true);
    camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    camera->setBackgroundColor({0.1f, 0.11f, 0.13f, 1});
    // An empty mask draws no scene objects, so this camera only fills the background colour.
    camera->setCullingMask(0);

    auto* canvas = devui::AddCanvas("ConfigPrintCanvas", 20);
    engine::RectTransform* panel = devui::Fill(canvas->transform(), "ConfigPrintPanel");
    engine::GameObject* panelObject = panel->gameObject();
    panelObject->SetActive(false);  // wired once everything is in place

    auto* title = devui::AddText(panel, "Title", "配置打印", {40, 40, 1000, 80}, 48);
    title->setAlignment(engine::TextAnchor::MiddleCenter);

    // Switches sit 260 apart and are 250 wide: the fourth starts at 780 and ends at 1030, inside
    // the row's 1040. The shared group keeps one type on at a time.
    auto* row = devui::Node(panel, "ConfigTypeToggles", {20, 140, 1040, 80});
    auto* group = row->gameObject()->AddComponent<engine::ToggleGroup>();
    const struct {
        const char* name;
        const char* caption;
    } switches[] = {
        {"RoleConfigToggle", "角色"},
        {"EmojiConfigToggle", "表情"},
        {"CameraLineConfigToggle", "镜头线"},
        {"ColorConfigToggle", "颜色"},
    };
    // The appearance switch shows on, as the printer starts with that type.
    for (std::size_t i = 0; i < std::size(switches); ++i)
        devui::AddToggle(row, switches[i].name, switches[i].caption, {260.f * i, 0, 250, 80}, i == 0)->setGroup(group);

    devui::AddField(panel, "ConfigInputField", "记录名，如 Editor/Female_configuration", {20, 240, 760, 80});
    devui::AddButton(panel, "ReadConfigButton", "读取", {800, 240, 260, 80});

    // The lines: a masked scroll view whose content holds only printed lines;
    // the template sits beside it, hidden, since every print clears the content.
    auto* view = devui::Node(panel, "ConfigScroll", {20, 340, 1040, 1540});
    // The background also catches drags for the scroll view, since the printed lines take no
    // raycasts.
    view->gameObject()->AddComponent<engine::Image>()->setColor({0.07f, 0.08f, 0.1f, 1});
    view->gameObject()->AddComponent<engine::RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    // The height is fixed at 30 * 140 = 4200 and does not follow the text: 107 fields need 3210,
    // and lines past the 140th fall outside the scroll range.
    auto* content = devui::Node(view, "ConfigPanel", {20, 10, 1000, kLineHeight * kMostLines});
    auto* layout = content->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    layout->childControlWidth = true;
    layout->childForceExpandWidth = true;
    scroll->setContent(content);
    scroll->setViewport(view);

    auto* line = devui::AddText(panel, "ConfigText", "", {20, 0, 1000, kLineHeight}, 24);
    // Long values run on past the edge instead of wrapping, so each line keeps to one row of
    // kLineHeight.
    line->setHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    line->setSupportRichText(true);
    line->raycastTarget = false;
    line->gameObject()->SetActive(false);

    // Added while the object is inactive, so the printer is not enabled until the next line.
    auto* printer = panelObject->AddComponent<ConfigPrint>();
    panelObject->SetActive(true);
    return printer;
}

}  // namespace stage
