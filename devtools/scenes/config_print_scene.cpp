#include "devtools/scenes/config_print_scene.h"

#include "devtools/panels/config_print.h"
#include "devtools/scenes/scene_widgets.h"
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

using namespace devscene;

namespace {

constexpr float kLineHeight = 30;
constexpr int kMostLines = 140;  // the appearance record has 123 fields

}  // namespace

ConfigPrint* BuildConfigPrintScene() {
    auto* camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    camera->setMainCamera(true);
    camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    camera->setBackgroundColor({0.1f, 0.11f, 0.13f, 1});
    camera->setCullingMask(0);

    engine::RectTransform* canvas = BuildCanvas("ConfigPrintCanvas");
    engine::RectTransform* panel = Fill(canvas, "ConfigPrintPanel", 0, {0.12f, 0.13f, 0.16f, 1});
    engine::GameObject* panelObject = panel->gameObject();
    panelObject->SetActive(false);  // wired once everything is in place

    Label(Node(panel, "Title", {1000, 90}, {0, 890}), "配置打印", 52);

    engine::RectTransform* row = Node(panel, "ConfigTypeToggles", {1040, 90}, {0, 780});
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
    for (int i = 0; i < 4; ++i)
        MakeToggle(row, switches[i].name, switches[i].caption, {250, 80}, {-390.f + 260 * i, 0}, i == 0, group);

    MakeField(panel, "ConfigInputField", {720, 90}, {-150, 670});
    MakeButton(panel, "ReadConfigButton", "读取", {260, 90}, {380, 670});

    // The lines: a masked scroll view whose content holds only printed lines;
    // the template sits beside it, hidden.
    engine::RectTransform* view = Node(panel, "ConfigScroll", {1040, 1500}, {0, -180});
    view->gameObject()->AddComponent<engine::Image>()->setColor({0.07f, 0.08f, 0.1f, 1});
    view->gameObject()->AddComponent<engine::RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    engine::RectTransform* content = Node(view, "ConfigPanel", {1000, kLineHeight * kMostLines}, {0, -10}, {0.5f, 1});
    content->setPivot({0.5f, 1});
    auto* layout = content->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    layout->childControlWidth = true;
    layout->childForceExpandWidth = true;
    scroll->setContent(content);
    scroll->setViewport(view);

    engine::RectTransform* lineRect = Node(panel, "ConfigText", {1000, kLineHeight}, {0, 0});
    auto* line = lineRect->gameObject()->AddComponent<engine::Text>();
    line->setFontSize(24);
    line->setAlignment(engine::TextAnchor::MiddleLeft);
    line->setHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    line->setSupportRichText(true);
    line->raycastTarget = false;
    lineRect->gameObject()->SetActive(false);

    auto* printer = panelObject->AddComponent<ConfigPrint>();
    panelObject->SetActive(true);
    return printer;
}

}  // namespace stage
