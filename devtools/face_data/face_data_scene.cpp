/*
 * Builds the development scene for trying faces, clothes and screenshots on a role: three cameras
 * under one rig and a canvas of button panels, returned together as FaceDataSceneObjects. Small
 * helpers create rectangles, images, texts and buttons, and the panel builders combine them into a
 * slider list, a clothes list and button columns. The canvas is switched off while its hierarchy
 * is assembled and switched on as the last step, so component fields and clothes lists are filled
 * before anything on it becomes active. Object names form part of the contract, since captions are
 * found again by name. No click handlers are attached here.
 */
#include "devtools/face_data/face_data_scene.h"

#include <string>
#include <vector>

#include "devtools/face_data/test_canvas_controler.h"
#include "devtools/face_data/test_change_clothes.h"
#include "devtools/face_data/test_face_art.h"
#include "devtools/face_data/test_role_info.h"
#include "devtools/face_data/test_role_info_logic.h"
#include "devtools/face_data/test_screen_shot.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gui/gui.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace {

using engine::Vector2;

// Both anchors are set to the same point, so sizeDelta is the real width and height, and the
// position is the offset from that anchor to the pivot. Column, FaceSliders and Clothes read
// sizeDelta back as a size, which works because their panels come through here with joined
// anchors.
engine::RectTransform* Rect(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 at,
                            Vector2 anchor = {0.5f, 0.5f}, Vector2 pivot = {0.5f, 0.5f}) {
    auto* go = engine::GameObject::Create(name);
    auto* r = engine::RectTransform::ConvertInPlace(go);
    r->SetParent(parent, false);
    r->setAnchorMin(anchor);
    r->setAnchorMax(anchor);
    r->setPivot(pivot);
    r->setSizeDelta(size);
    r->setAnchoredPosition(at);
    return r;
}

// Starts from a zero-size rectangle and then spreads the anchors to the parent's corners. With
// sizeDelta zero the result has exactly the parent's size and follows it; a nonzero size would
// become extra margin instead.
engine::RectTransform* Stretch(engine::Transform* parent, const std::string& name) {
    auto* r = Rect(parent, name, {0, 0}, {0, 0});
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    return r;
}

// Returns the image so that the caller can use it as a button's target graphic or turn off its
// raycastTarget.
engine::Image* Paint(engine::RectTransform* r, engine::Color c) {
    auto* image = r->gameObject()->AddComponent<engine::Image>();
    image->setColor(c);
    return image;
}

engine::Text* Label(engine::RectTransform* parent, const std::string& name, const std::string& text, int size = 30,
                    engine::Color colour = engine::Color{0.1f, 0.1f, 0.12f, 1}) {
    auto* r = Stretch(parent, name);
    auto* t = r->gameObject()->AddComponent<engine::Text>();
    t->setText(text);
    t->setFontSize(size);
    t->setColor(colour);
    t->setAlignment(engine::TextAnchor::MiddleCenter);
    // The text stretches over its whole parent, so it must not take pointer hits, or it would
    // cover the button, slider or toggle beneath it.
    t->raycastTarget = false;
    return t;
}

// The image is both the visible face and the hit area of the button. The caption is a child named
// captionName; BuildFaceDataObjects relies on the default "Text" when it renames three of them.
engine::Button* MakeButton(engine::Transform* parent, const std::string& name, const std::string& caption,
                           Vector2 size, Vector2 at, const std::string& captionName = "Text") {
    auto* r = Rect(parent, name, size, at);
    auto* image = Paint(r, engine::Color{0.92f, 0.92f, 0.95f, 0.92f});
    auto* b = r->gameObject()->AddComponent<engine::Button>();
    b->setTargetGraphic(image);
    Label(r, captionName, caption, 28);
    return b;
}

engine::RectTransform* Panel(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 at,
                             bool painted = false) {
    auto* r = Rect(parent, name, size, at);
    // The backdrop is visual and lets pointer events through to whatever lies behind the panel.
    if (painted) Paint(r, engine::Color{0.15f, 0.17f, 0.22f, 0.55f})->raycastTarget = false;
    return r;
}

// A column of buttons from the top of its panel.
void Column(engine::RectTransform* panel, const std::vector<std::pair<const char*, const char*>>& buttons,
            float height, float width) {
    // Positions are measured from the panel's centre, so the first button sits half a step below
    // the top edge. For the 560 high menu with a step of 110, top is 280 - 55 = 225, and the five
    // buttons land at 225, 115, 5, -105 and -215. Nothing checks that the column fits, so adding
    // entries may require a taller panel.
    const float top = panel->sizeDelta().y / 2 - height / 2;
    float y = top;
    for (const auto& [name, caption] : buttons) {
        // Buttons are 12 units shorter than the step, which leaves that much gap between
        // neighbours.
        MakeButton(panel, name, caption, {width, height - 12}, {0, y});
        y -= height;
    }
}

// The clothes of the sample content, by slot.
void FemaleLists(ClothNameLists& l) {
    // Assignment replaces whatever a list held. The strings are content names, so they must match
    // the sample content letter for letter.
    l.Suit_Names = {"Female_taozhuang_BPAC_gaogenxie"};
    l.Hat_Names = {"Female_maozi_0_01"};
    l.Hair_Names = {"Female_toufa_01_duan", "Female_toufa_02_chang", "Female_toufa_03_mawei"};
    l.HeadWear_Names = {"Female_toushi_0_huaduo"};
    l.FaceMask_Names = {"Female_mianju_0_01"};
    l.OcularRegion_Names = {"Female_yanbu_0_yanjing"};
    l.EarLobe_Names = {"Female_erchui_0_01"};
    l.Mouth_Names = {"Female_zuibu_0_bangbangtang"};
    l.Neck_Names = {"Female_xianglian_0_01"};
    l.UpperBody_Names = {"Female_shangyi_BA_01", "Female_shangyi_B_02"};
    l.DorsumIdiosoma_Names = {"Female_beibu_0_chibang"};
    l.OrnShoulder_Names = {"Female_jianshi_0_zuo"};
    l.ShouWan_Names = {"Female_jianshi_0_you"};
    // The name ending in "shuang" stands in both wrist lists, as the one ending in "qiu" does in
    // both palm lists, so it can be picked from either side. A rename has to be made in both
    // places.
    l.LeftWrist_Names = {"Female_shouzhuo_0_zuo", "Female_shouzhuo_0_shuang"};
    l.RightWrist_Names = {"Female_shouzhuo_0_you", "Female_shouzhuo_0_shuang"};
    l.Gloves_Names = {"Female_shoutao_S_01"};
    l.LeftHeartofPalms_Names = {"Female_shouchi_0_huatong", "Female_shouchi_0_qiu"};
    l.RightHeartofPalms_Names = {"Female_shouchi_0_shanzi", "Female_shouchi_0_qiu"};
    l.Waist_Names = {"Female_yaobu_0_01"};
    l.BottomsBody_Names = {"Female_xiashen_P_01", "Female_xiashen_P_02"};
    l.Socks_Names = {"Female_wazi_01_chang"};
    l.Shoes_Names = {"Female_xie_01_pingdi", "Female_xie_02_gaogenxie"};
}

// Fills eight slots; the remaining lists keep the state in which the component was created.
void MaleLists(ClothNameLists& l) {
    l.Suit_Names = {"Male_taozhuang_BPAC_01"};
    l.Hat_Names = {"Male_maozi_0_01"};
    l.Hair_Names = {"Male_toufa_01_cun", "Male_toufa_02_zhong", "Male_toufa_03_mawei"};
    l.UpperBody_Names = {"Male_shangyi_BA_01", "Male_shangyi_B_02"};
    l.BottomsBody_Names = {"Male_xiashen_P_01", "Male_xiashen_P_02"};
    l.Socks_Names = {"Male_wazi_01_chang"};
    l.Shoes_Names = {"Male_xie_01_pingdi", "Male_xie_02_gaogenxie"};
    l.Gloves_Names = {"Male_shoutao_S_01"};
}

// Enough sliders for the face tables (16 groups), with room to spare.
constexpr int kFaceSliders = 20;

void FaceSliders(engine::RectTransform* view) {
    // The sliders scroll in a masked viewport; the eye toggle sits below it.
    const Vector2 size = view->sizeDelta();
    // Hangs from the top edge and leaves 80 units free at the bottom. With the 420 by 760 view it
    // is 680 high, and the toggle, 56 high and raised by 12, ends at 68 and so stays clear of it.
    auto* viewport = Rect(view, "Viewport", {size.x, size.y - 80}, {0, 0}, {0.5f, 1}, {0.5f, 1});
    // The height follows the row count: 20 rows of 60 give 1200, more than the 680 viewport, hence
    // the scrolling. The top pivot keeps the first row at the top edge.
    auto* content = Rect(viewport, "Content", {size.x, 60.f * kFaceSliders}, {0, 0}, {0.5f, 1}, {0.5f, 1});
    for (int i = 0; i < kFaceSliders; ++i) {
        // Row centres lie at -30, -90 and so on down to -1170. Each row is 50 high in a 60 step,
        // so the last one ends at -1195, just inside the content.
        auto* row = Rect(content, "Slider" + std::to_string(i), {size.x - 40, 50}, {0, -30.f - 60.f * i}, {0.5f, 1});
        Paint(row, engine::Color{0.35f, 0.38f, 0.45f, 0.8f});
        // Both anchors end up on the left edge at full height, so the fill starts with no width
        // until the slider sizes it.
        auto* fill = Rect(row, "Fill", {0, 0}, {0, 0});
        fill->setAnchorMin({0, 0});
        fill->setAnchorMax({0, 1});
        Paint(fill, engine::Color{0.55f, 0.75f, 0.95f, 0.9f})->raycastTarget = false;
        auto* slider = row->gameObject()->AddComponent<engine::Slider>();
        slider->setFillRect(fill);
        // Added after the fill so that the text is drawn over it; the caption starts empty.
        Label(row, "Label", "", 24, engine::Color{1, 1, 1, 1});
    }
    auto* scroll = viewport->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->setContent(content);
    scroll->horizontal = false;
    viewport->gameObject()->AddComponent<engine::RectMask2D>();

    auto* toggleRect = Rect(view, "Stoggle", {200, 56}, {0, 12}, {0.5f, 0}, {0.5f, 0});
    Paint(toggleRect, engine::Color{0.9f, 0.9f, 0.9f, 1});
    auto* toggle = toggleRect->gameObject()->AddComponent<engine::Toggle>();
    toggle->SetIsOnWithoutNotify(false);
    Label(toggleRect, "Label", "睁眼", 24);

    auto* art = view->gameObject()->AddComponent<Test_FaceArt>();
    // Test_FaceArt receives the parent of the slider rows, not the viewport, so other children
    // should not be put into the content.
    art->_SliderPar = content;
    art->Stoggle = toggle;
}

void Clothes(engine::RectTransform* panel) {
    // Starts with zero height and a top pivot, so it grows downwards as its height is raised.
    auto* content = Rect(panel, "ChangeClothesPanelContent", {panel->sizeDelta().x, 0}, {0, 0}, {0.5f, 1}, {0.5f, 1});
    auto* scroll = panel->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->setContent(content);
    scroll->horizontal = false;
    panel->gameObject()->AddComponent<engine::RectMask2D>();

    // The template item: its own selector, both buttons and both texts.
    auto* item = Rect(panel, "ChangeClothesItemPrefab", {panel->sizeDelta().x - 20, 70}, {0, 0}, {0.5f, 1});
    Paint(item, engine::Color{0.96f, 0.96f, 0.98f, 0.95f})->raycastTarget = false;
    MakeButton(item, "LeftBtn", "<", {70, 60}, {-(item->sizeDelta().x / 2) + 45, 0});
    MakeButton(item, "RightBtn", ">", {70, 60}, {item->sizeDelta().x / 2 - 45, 0});
    auto* type = Rect(item, "TypeText", {120, 60}, {-(item->sizeDelta().x / 2) + 160, 0});
    auto* typeText = type->gameObject()->AddComponent<engine::Text>();
    typeText->setText("类型");
    typeText->setFontSize(26);
    typeText->setColor(engine::Color{0.1f, 0.1f, 0.12f, 1});
    typeText->setAlignment(engine::TextAnchor::MiddleCenter);
    // The widths are fitted to each other. For the 600 wide item the type text ends at -80, this
    // 270 wide text covers -75 to 195, and the right button begins at 220. Changing one offset
    // means checking the others.
    auto* name = Rect(item, "CurrentClothesNameText", {item->sizeDelta().x - 330, 60}, {60, 0});
    auto* nameText = name->gameObject()->AddComponent<engine::Text>();
    nameText->setText("衣服名称");
    nameText->setFontSize(24);
    nameText->setColor(engine::Color{0.1f, 0.1f, 0.12f, 1});
    nameText->setAlignment(engine::TextAnchor::MiddleCenter);
    item->gameObject()->AddComponent<Test_ChangeClothesItem>();
}

}  // namespace

FaceDataSceneObjects BuildFaceDataObjects() {
    FaceDataSceneObjects out;
    // An event system already in the scene is reused, so a second one is not added beside it.
    if (!engine::GameObject::FindObjectOfType<engine::EventSystem>())
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();

    // Three views of a role standing at the origin facing the cameras.
    out.cameraRig = engine::GameObject::Create("CameraController");
    struct View {
        const char* name;
        engine::Vector3 at;
        float fov;
    };
    // The field of view is the same for the three, so distance alone sets the framing: 30 degrees
    // cover about 2.4 units at 4.4, 1.2 at 2.2 and 0.5 at 0.9, around the height given in y.
    for (const View& v : {View{"FullBodyCamera", {0, 0.88f, -4.4f}, 30}, View{"HalfBodyCamera", {0, 1.3f, -2.2f}, 30},
                          View{"FaceCamera", {0, 1.58f, -0.9f}, 30}}) {
        auto* go = engine::GameObject::Create(v.name);
        go->transform()->SetParent(out.cameraRig->transform(), false);
        go->transform()->setLocalPosition(v.at);
        auto* cam = go->AddComponent<engine::Camera>();
        cam->setFieldOfView(v.fov);
        cam->setClearFlags(engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(engine::Color{0.62f, 0.66f, 0.72f, 1});
    }

    auto* canvasObject = engine::GameObject::Create("FaceDataCanvas");
    // Must come before the components are added, and is undone at the end, so that none of them
    // becomes active with unset fields.
    canvasObject->SetActive(false);
    out.canvas = canvasObject;
    auto* root = engine::RectTransform::ConvertInPlace(canvasObject);
    canvasObject->AddComponent<engine::Canvas>();
    auto* scaler = canvasObject->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    // A value of 1 scales by screen height alone: a screen 960 high gives a factor of 0.5 whatever
    // its width. Panels near the sides can therefore be cut off on narrower screens.
    scaler->matchWidthOrHeight = 1;

    auto* panels = Stretch(root, "Panels");

    auto* create = Panel(panels, "CreatRolePanel", {560, 220}, {0, 800}, true);
    MakeButton(create, "CreatMaleButton", "创建男性角色", {250, 100}, {-135, 0});
    MakeButton(create, "CreatFemaleButton", "创建女性角色", {250, 100}, {135, 0});
    // Takes the same place and size as the creation panel and is drawn over it. Both are left
    // active here, so showing one at a time is up to the code that drives the canvas.
    auto* info = Panel(panels, "GetRoleInfoPanel", {560, 220}, {0, 800}, true);
    MakeButton(info, "GetRoleInfoButton", "获取角色信息", {300, 100}, {0, 0});

    auto* menu = Panel(panels, "FeatureMenuPanel", {240, 560}, {-400, 640}, true);
    Column(menu,
           {{"PlayAnimationButton", "播放动画"},
            {"ChangeCameraButton", "切换相机"},
            {"OpenOrCloseScreenShotPanelButton", ""},
            {"OpenOrCloseChangeClothesPanelButton", ""},
            {"OpenOrCloseChangeFaceScrollViewButton", ""}},
           110, 220);
    // The open/close captions carry their own names below their buttons.
    for (const char* b : {"OpenOrCloseScreenShotPanelButton", "OpenOrCloseChangeClothesPanelButton",
                          "OpenOrCloseChangeFaceScrollViewButton"}) {
        // These names must repeat the entries given to Column above, since the lookup results are
        // used without a null check.
        auto* button = menu->Find(b);
        auto* label = button->Find("Text");
        // Turns "OpenOrCloseScreenShotPanelButton" into "OpenOrCloseScreenShotPanelText". A name
        // without "Button" would make replace throw, because find would return npos.
        label->gameObject()->setName(std::string(b).replace(std::string(b).find("Button"), 6, "Text"));
    }
    // The path uses the new label name, so this has to follow the renaming loop. The other two
    // captions stay empty here.
    if (auto* t = menu->Find("OpenOrCloseChangeFaceScrollViewButton/OpenOrCloseChangeFaceScrollViewText"))
        t->gameObject()->GetComponent<engine::Text>()->setText("打开捏脸面板");

    auto* shots = Panel(panels, "ScreenShotPanel", {260, 900}, {400, 470}, true);
    Column(shots,
           {{"StartChangeFaceAndScreenShotAndSaveFaceButton", "随机捏脸截图"},
            {"StartLoadFaceDataAndChangeFaceAndScreenShotButton", "读取数据截图"},
            {"LoadOneFaceJsonButton", "读取一个数据"},
            {"LoadLastFaceJsonButton", "上一个"},
            {"LoadNextFaceJsonButton", "下一个"},
            {"CloseOneFaceControlButton", "关闭浏览"},
            {"AmendJsonButton", "修正数据"},
            {"DeleteJsonByPngButton", "删除无图数据"}},
           110, 240);

    auto* face = Panel(panels, "ChangeFaceScrollView", {420, 760}, {0, 260}, true);
    FaceSliders(face);

    auto* clothes = Panel(panels, "ChangeClothesPanel", {620, 640}, {0, -600}, true);
    Clothes(clothes);

    canvasObject->AddComponent<Test_RoleInfo>();
    auto* screenShot = canvasObject->AddComponent<Test_ScreenShot>();
    screenShot->LoadDataPath = "ChangeFaceScreenShot_0.json";
    canvasObject->AddComponent<Test_RoleInfoLogic>();
    // The lists are written straight into the new component through a reference, while the canvas
    // is still inactive.
    FemaleLists(*canvasObject->AddComponent<Test_FemaleClothes>());
    MaleLists(*canvasObject->AddComponent<Test_MaleClothes>());
    canvasObject->AddComponent<Test_ChangeClothes>();
    canvasObject->AddComponent<Test_CanvasControler>();
    // Keep this after all wiring; anything added below it would join a canvas that is already
    // active.
    canvasObject->SetActive(true);
    return out;
}

}  // namespace stage
