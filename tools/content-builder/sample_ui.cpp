/*
 * Builds two UI prefabs as JSON trees: a panel that shows many kinds of widget, and a confirm
 * dialog. Small helpers each make one component, Node joins components and children under a name,
 * and the two public functions nest Node calls into a whole tree. Components refer to other nodes
 * by a path that starts below the prefab's root, such as "Title/Close". Nothing here checks these
 * paths, so renaming or moving a node means updating every path that names it.
 */
#include "tools/content-builder/sample_ui.h"

#include <string>
#include <vector>

namespace content_builder {

namespace {

using json = nlohmann::json;

struct V2 {
    float x, y;
};
json J(V2 v) { return json::array({v.x, v.y}); }
json Color(float r, float g, float b, float a = 1) { return json::array({r, g, b, a}); }

// On an axis where both anchors meet, `size` is the full size. Where they differ it is added to
// the anchored span: anchors 0 and 1 with a size of -80 give the parent's width less 80. `pos`
// moves the pivot away from its anchor point.
json Rect(V2 anchorMin, V2 anchorMax, V2 pivot, V2 size, V2 pos = {0, 0}) {
    return {{"type", "RectTransform"}, {"anchorMin", J(anchorMin)}, {"anchorMax", J(anchorMax)},
            {"pivot", J(pivot)},       {"sizeDelta", J(size)},      {"anchoredPosition", J(pos)}};
}
// Placed from the parent's upper left corner: x right, y down.
json TopLeft(float x, float y, float w, float h) { return Rect({0, 1}, {0, 1}, {0, 1}, {w, h}, {x, -y}); }
json Centered(V2 size, V2 pos = {0, 0}) { return Rect({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos); }
// `inset` is the total taken off an axis, not the margin on one side. The pivot is central, so
// {40, 0} leaves 20 free on the left and 20 on the right.
json Stretch(V2 inset = {0, 0}) { return Rect({0, 0}, {1, 1}, {0.5f, 0.5f}, {-inset.x, -inset.y}); }

// The rect goes in front of the given components, so RectTransform is the first component of every
// node built here. The "children" key is left out when there are none.
json Node(const std::string& name, json rect, std::vector<json> components = {}, std::vector<json> children = {}) {
    components.insert(components.begin(), std::move(rect));
    json node{{"name", name}, {"components", components}};
    if (!children.empty()) node["children"] = children;
    return node;
}

json Image(json color, bool raycast = true) {
    return {{"type", "Image"}, {"color", std::move(color)}, {"raycastTarget", raycast}};
}
// Text never takes raycasts, so a press on a label reaches the graphic behind it, such as the
// button it names.
json TextOf(const std::string& text, int size, json color, const char* alignment = "MiddleCenter") {
    return {{"type", "Text"}, {"text", text},           {"fontSize", size},        {"color", std::move(color)},
            {"alignment", alignment}, {"raycastTarget", false}, {"wrap", false}, {"truncate", false}};
}
// With the default rect the text fills its parent, which is how the button captions end up centred
// on their buttons.
json Label(const std::string& name, const std::string& text, int size, json color, json rect = Stretch(),
           const char* alignment = "MiddleCenter") {
    return Node(name, std::move(rect), {TextOf(text, size, std::move(color), alignment)});
}
json Selectable(const char* type, const std::string& targetGraphic) {
    return {{"type", type}, {"interactable", true}, {"targetGraphic", targetGraphic}};
}

const json kDark = Color(0.15f, 0.15f, 0.2f);
const json kWhite = Color(1, 1, 1);

// A button filling its cell of a layout row, with a label.
json LayoutButton(const std::string& name, const std::string& text, json color, std::vector<json> extra = {},
                  json calls = json::array()) {
    // The path is fixed to the "Buttons" row, so a button made here must be a direct child of a
    // node with that name below the root.
    json button = Selectable("Button", "Buttons/" + name);
    if (!calls.empty()) button["calls"] = std::move(calls);
    std::vector<json> components{Image(std::move(color)), std::move(button), {{"type", "ButtonHander"}}};
    for (auto& e : extra) components.push_back(std::move(e));
    // The 100 wide rect is only a starting value. The row controls and expands its children's
    // widths: 920 less two gaps of 20, shared by three buttons, gives each about 293.
    return Node(name, Rect({0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 90}), components,
                {Label("Text", text, 40, kWhite)});
}

}  // namespace

// `rows` gathers the panel's direct children from top to bottom, placed by fixed offsets, so
// making one row taller means moving those below it. The widest rows run from x 40 to 960, which
// leaves equal margins when the panel is 1000 wide, that is, in a parent 1080 wide. The last row
// ends at 985 + 90 = 1075 of the panel's 1100 height.
json SamplePanelTemplate() {
    std::vector<json> rows;

    // Title bar: an icon, the title and the close button.
    rows.push_back(Node(
        "Title", Rect({0, 1}, {1, 1}, {0.5f, 1}, {0, 110}), {Image(Color(0.85f, 0.3f, 0.3f))},
        {Node("Icon", Rect({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {80, 80}, {20, 0}),
              {{{"type", "RawImage"}, {"color", Color(1, 0.8f, 0.3f)}, {"raycastTarget", false}},
               {{"type", "AspectRatioFitter"}, {"aspectMode", "HeightControlsWidth"}, {"aspectRatio", 1}}}),
         Label("Text", "示例面板", 56, kWhite),
         Node("Close", Rect({1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {160, 80}, {-20, 0}),
              {Image(Color(0.95f, 0.95f, 0.95f)), Selectable("Button", "Title/Close"), {{"type", "ButtonHander"}}},
              {Label("Text", "关闭", 40, Color(0.85f, 0.3f, 0.3f))})}));

    // A marquee notice and an auto-snapping number strip.
    rows.push_back(Node("Notice", TopLeft(40, 130, 540, 60),
                        {TextOf("公告：欢迎来到虚拟形象舞台！", 34, kDark, "MiddleLeft"),
                         {{"type", "MarqueeText"}, {"visibleCharacters", 15}, {"scrollSpeed", 2}}}));
    // Items and paths are filled in the same loop, so the path at an index names the item at that
    // index.
    std::vector<json> snapItems;
    json snapPaths = json::array();
    const char* numbers[] = {"一", "二", "三", "四", "五"};
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Item" + std::to_string(i);
        // Centres are 120 apart and items 100 wide, which leaves gaps of 20. Item0 starts on the
        // panel's centre and Item4 lies 480 to its right.
        snapItems.push_back(Node(name, Centered({100, 50}, {120.f * i, 0}), {Image(Color(0.3f, 0.5f, 0.8f))},
                                 {Label("Text", numbers[i], 34, kWhite)}));
        snapPaths.push_back("Snap/Panel/" + name);
    }
    // The items spread far beyond the 100 wide Panel; the mask on Snap is what cuts them off. Its
    // 360 width has room for three items, since centres at -120, 0 and 120 reach out to 170 on
    // either side of the middle.
    rows.push_back(Node("Snap", TopLeft(600, 125, 360, 70),
                        {Image(Color(0.2f, 0.25f, 0.35f)),
                         {{"type", "RectMask2D"}},
                         {{"type", "ScrollViewAutoSnap"}, {"panel", "Snap/Panel"}, {"center", "Snap/Center"},
                          {"bttns", snapPaths}}},
                        {Node("Panel", Centered({100, 50}), {}, snapItems), Node("Center", Centered({10, 10}))}));

    // A toggle whose label style follows it, and a dropdown.
    rows.push_back(Node(
        "Toggle", TopLeft(40, 215, 80, 80),
        {Image(Color(0.8f, 0.8f, 0.8f)),
         {{"type", "Toggle"}, {"isOn", true}, {"graphic", "Toggle/Checkmark"}, {"targetGraphic", "Toggle"}},
         {{"type", "ToggleExtend"}, {"normalStyle", "Toggle/Off"}, {"onStyle", "Toggle/On"}}},
        {Node("Checkmark", Centered({50, 50}), {Image(Color(0.2f, 0.7f, 0.3f), false)}),
         Label("On", "背景音乐：开", 36, Color(0.2f, 0.55f, 0.25f), Rect({1, 0.5f}, {1, 0.5f}, {0, 0.5f}, {300, 60}, {20, 0}),
               "MiddleLeft"),
         Label("Off", "背景音乐：关", 36, Color(0.5f, 0.5f, 0.5f), Rect({1, 0.5f}, {1, 0.5f}, {0, 0.5f}, {300, 60}, {20, 0}),
               "MiddleLeft")}));
    // The caption label is stored empty and handed over through "captionText"; value 0 selects the
    // first option.
    rows.push_back(Node("Dropdown", TopLeft(520, 210, 440, 90),
                        {Image(Color(0.88f, 0.9f, 1)),
                         {{"type", "Dropdown"},
                          {"targetGraphic", "Dropdown"},
                          {"options", {"长发", "短发", "马尾"}},
                          {"value", 0},
                          {"captionText", "Dropdown/Label"},
                          {"itemHeight", 80},
                          {"itemFontSize", 36}}},
                        {Label("Label", "", 36, kDark, Stretch({40, 0}), "MiddleLeft")}));

    // A slider that reports its drags.
    rows.push_back(Label("VolumeLabel", "音量", 36, kDark, TopLeft(40, 330, 140, 60), "MiddleLeft"));
    // Fill is stored with no width and Handle at the left edge, so the look for value 0.6 has to
    // come from the component, which gets both paths. On a track 720 wide, 0.6 lies at 432.
    rows.push_back(Node("Volume", TopLeft(200, 345, 720, 30),
                        {Image(Color(0.7f, 0.7f, 0.7f)),
                         {{"type", "GameSlider"},
                          {"targetGraphic", "Volume/Handle"},
                          {"minValue", 0},
                          {"maxValue", 1},
                          {"value", 0.6},
                          {"fillRect", "Volume/Fill"},
                          {"handleRect", "Volume/Handle"}}},
                        {Node("Fill", Rect({0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}), {Image(Color(0.95f, 0.6f, 0.1f), false)}),
                         Node("Handle", Rect({0, 0}, {0, 1}, {0.5f, 0.5f}, {40, 30}), {Image(kDark)})}));

    // A text field that drops the selection before it takes a press.
    rows.push_back(Node("Nickname", TopLeft(40, 410, 920, 90),
                        {Image(kWhite),
                         {{"type", "InputFieldAssist"},
                          {"targetGraphic", "Nickname"},
                          {"characterLimit", 12},
                          {"textComponent", "Nickname/Text"},
                          {"placeholder", "Nickname/Placeholder"}}},
                        {Label("Text", "", 38, kDark, Stretch({40, 0}), "MiddleLeft"),
                         Label("Placeholder", "请输入昵称（最多十二个字）", 38, Color(0.6f, 0.6f, 0.6f), Stretch({40, 0}),
                               "MiddleLeft")}));

    // A paged list of clothes with its scrollbar.
    std::vector<json> items;
    const char* clothes[] = {"上衣", "裤子", "鞋子", "帽子", "眼镜", "耳环", "项链", "手套"};
    // The bound must match the number of names in `clothes`. The red channel rises by 0.05 an
    // item, from 0.55 to 0.90, so it would pass 1 from the twelfth item on at the latest.
    for (int i = 0; i < 8; ++i)
        items.push_back(Node("Item" + std::to_string(i), Rect({0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {210, 170}),
                             {Image(Color(0.55f + 0.05f * i, 0.8f, 0.7f)), {{"type", "BaseItem"}}},
                             {Label("Text", clothes[i], 40, kDark)}));
    // The content width is worked out by hand: 20 padding + 8 * 210 for the items + 7 * 20 spacing
    // = 1840, twice the 920 wide view. Four items with their gaps take 4 * 230 = 920, so a page of
    // four is exactly one view wide. Changing the item count, width or spacing means changing 1840
    // too. The height also adds up: 170 + 20 padding = 190.
    rows.push_back(Node("Pages", TopLeft(40, 520, 920, 190),
                        {Image(Color(0.85f, 0.85f, 0.85f)),
                         {{"type", "RectMask2D"}},
                         {{"type", "ScrollRect"},
                          {"content", "Pages/Content"},
                          {"viewport", "Pages"},
                          {"horizontalScrollbar", "PagesBar"},
                          {"horizontal", true},
                          {"vertical", false},
                          {"movementType", "Clamped"}},
                         {{"type", "ScrollSnap"}, {"showGridNum", 4}, {"delay", 0.2}},
                         {{"type", "ScrollViewHandler"}}},
                        {Node("Content", Rect({0, 0}, {0, 1}, {0, 0.5f}, {1840, 0}),
                              {{{"type", "HorizontalLayoutGroup"},
                                {"padding", {10, 10, 10, 10}},
                                {"spacing", 20},
                                {"childAlignment", "MiddleLeft"}}},
                              items)}));
    // A sibling of Pages, not a child, because the mask on Pages would clip it: the list ends at y
    // 710 and the bar starts at 720. The size 0.5 is the visible share, 920 of 1840.
    rows.push_back(Node("PagesBar", TopLeft(40, 720, 920, 24),
                        {Image(Color(0.75f, 0.75f, 0.75f)),
                         {{"type", "Scrollbar"}, {"targetGraphic", "PagesBar/Handle"}, {"direction", "LeftToRight"},
                          {"size", 0.5}, {"handleRect", "PagesBar/Handle"}}},
                        {Node("Handle", Stretch(), {Image(Color(0.45f, 0.45f, 0.5f))})}));

    // A colour grid whose cells fit four to a row, and a progress ring.
    std::vector<json> cells;
    const char* colours[] = {"红", "橙", "黄", "绿", "青", "蓝", "紫", "灰"};
    // Row i is the colour for the name at index i in `colours`, so the two tables must keep the
    // same order and length.
    const float tints[8][3] = {{0.9f, 0.3f, 0.3f}, {0.95f, 0.6f, 0.2f}, {0.95f, 0.85f, 0.3f}, {0.3f, 0.75f, 0.4f},
                               {0.3f, 0.8f, 0.8f}, {0.3f, 0.45f, 0.9f}, {0.6f, 0.4f, 0.85f}, {0.6f, 0.6f, 0.6f}};
    for (int i = 0; i < 8; ++i)
        cells.push_back(Node("Cell" + std::to_string(i), Rect({0, 1}, {0, 1}, {0.5f, 0.5f}, {130, 80}),
                             {Image(Color(tints[i][0], tints[i][1], tints[i][2]))}, {Label("Text", colours[i], 36, kWhite)}));
    // Four columns need 4 * 130 + 3 * 10 + 20 = 570 of the 620 width, and two rows need 2 * 80 +
    // 10 + 20 = 190 of the 200 height. The cells carry no position of their own; the layout group
    // places them. Content is as high as the view, so as stored there is nothing to scroll.
    rows.push_back(Node("Grid", TopLeft(40, 765, 620, 200),
                        {Image(Color(0.9f, 0.9f, 0.92f)),
                         {{"type", "RectMask2D"}},
                         {{"type", "ScrollRect"}, {"content", "Grid/Content"}, {"horizontal", false}, {"vertical", true}}},
                        {Node("Content", Rect({0, 1}, {1, 1}, {0.5f, 1}, {0, 200}),
                              {{{"type", "GridLayoutGroup"},
                                {"padding", {10, 10, 10, 10}},
                                {"cellSize", {130, 80}},
                                {"spacing", {10, 10}},
                                {"constraint", "FixedColumnCount"},
                                {"constraintCount", 4}},
                               {{"type", "GridAdaption"}}},
                              cells)}));
    // Written out rather than made with Image(), which has no fill fields. The 0.7 and the "70%"
    // label are separate values and must be changed together.
    rows.push_back(Node("Progress", TopLeft(720, 775, 180, 180),
                        {{{"type", "Image"},
                          {"color", Color(0.95f, 0.55f, 0.15f)},
                          {"imageType", "Filled"},
                          {"fillMethod", "Radial360"},
                          {"fillAmount", 0.7},
                          {"raycastTarget", false}}},
                        {Label("Text", "70%", 40, kDark)}));

    // The button row: confirm, cancel and the scene change.
    rows.push_back(Node("Buttons", TopLeft(40, 985, 920, 90),
                        {{{"type", "HorizontalLayoutGroup"},
                          {"spacing", 20},
                          {"childControlWidth", true},
                          {"childControlHeight", true},
                          {"childForceExpandWidth", true},
                          {"childForceExpandHeight", true}}},
                        {LayoutButton("Ok", "确定", Color(0.3f, 0.6f, 0.9f)),
                         LayoutButton("Cancel", "取消", Color(0.6f, 0.6f, 0.65f)),
                         // Its click calls the scene change as a stored listener.
                         LayoutButton("Switch", "切换场景", Color(0.45f, 0.35f, 0.75f), {{{"type", "Transition_scence"}}},
                                      json::array({{{"target", "Buttons/Switch"}, {"method", "OPTransition_scence"}}}))}));

    // The panel: over the lower part of the screen, the stage above it.
    return Node("SamplePanel", Rect({0, 0}, {1, 0}, {0.5f, 0}, {-80, 1100}, {0, 40}),
                {Image(Color(0.95f, 0.95f, 0.97f, 0.96f)), {{"type", "CanvasGroup"}, {"alpha", 1}}}, rows);
}

// The root covers its whole parent with half-transparent black and takes raycasts, so presses
// beside the dialog land on it and not on what lies beneath.
json CommonConfirmTemplate() {
    // The buttons hang from the middle of the dialog's lower edge, with pivots on their inner
    // sides. Ok spans 30 to 330 right of the middle and Cancel 30 to 330 left of it, which leaves
    // a gap of 60 and keeps both inside the dialog's half width of 400. The message is 800 - 80 =
    // 720 wide and sits 20 above the centre.
    return Node(
        "CommonConfirm", Stretch(), {Image(Color(0, 0, 0, 0.5f))},
        {Node("Dialog", Centered({800, 480}), {Image(kWhite)},
              {Label("Title", "提示", 52, kDark, Rect({0, 1}, {1, 1}, {0.5f, 1}, {0, 110})),
               Label("Content", "确定要执行此操作吗？", 40, kDark, Rect({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-80, 160}, {0, 20})),
               Node("Ok", Rect({0.5f, 0}, {0.5f, 0}, {0, 0}, {300, 100}, {30, 40}),
                    {Image(Color(0.3f, 0.6f, 0.9f)), Selectable("Button", "Dialog/Ok"), {{"type", "ButtonHander"}}},
                    {Label("Text", "确定", 42, kWhite)}),
               Node("Cancel", Rect({0.5f, 0}, {0.5f, 0}, {1, 0}, {300, 100}, {-30, 40}),
                    {Image(Color(0.6f, 0.6f, 0.65f)), Selectable("Button", "Dialog/Cancel"), {{"type", "ButtonHander"}}},
                    {Label("Text", "取消", 42, kWhite)})})});
}

}  // namespace content_builder
