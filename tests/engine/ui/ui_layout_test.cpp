/*
 * Checks where layout puts rects, without looking at drawn pixels. The tests build nodes under a
 * canvas, call UpdateCanvas so that sizes and positions are worked out, and compare ScreenRect
 * with rects computed by hand. Three of the tests run through tables and build a fresh canvas for
 * each case, destroying it and running a frame before the next one. The scroll test keeps one
 * canvas and moves its content step by step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/application.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class UILayoutTest : public UIFixture {};

// Uses EXPECT so that one call reports every side that is off. The failures point into this
// helper, so `what` and the caller's SCOPED_TRACE are what identify the case.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.width, want.width, 0.01f) << what;
    EXPECT_NEAR(got.height, want.height, 0.01f) << what;
}

// Runs every node on both screens under all three scalings. Expectations are written in canvas
// units and multiplied by the scale just before the comparison, so one table serves all six
// combinations.
TEST_F(UILayoutTest, AnchorsPivotsAndSizesLandOnThePixelsOfEachScreenAndScale) {
    struct Screen_ {
        int w, h;
    };
    struct Scaling {
        const char* name;
        bool scaler;
        float match;
    };
    struct Node_ {
        const char* name;
        Vector2 aMin, aMax, pivot, size, pos;
        // Expected rect in canvas units for a canvas cw x ch.
        std::function<Rect(float cw, float ch)> want;
    };
    // The pivot is placed at the anchor plus the position, and the size spreads around it.
    // Upper-left corner: the pivot sits at (5, ch - 7) and the 20 high box hangs below it, so its
    // bottom is at ch - 27. Off-centre pivot: x is cw / 2 + 10 - 0.25 * 40 = cw / 2, and y is ch /
    // 2 - 0.75 * 20 = ch / 2 - 15. The stretched entry must stay first, because the nested node is
    // built under made[0].
    const std::vector<Node_> nodes = {
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0},
         [](float cw, float ch) { return Rect{10, 5, cw - 20, ch - 10}; }},
        {"upper-left corner", {0, 1}, {0, 1}, {0, 1}, {30, 20}, {5, -7},
         [](float, float ch) { return Rect{5, ch - 27, 30, 20}; }},
        {"lower-right corner", {1, 0}, {1, 0}, {1, 0}, {40, 10}, {-2, 3},
         [](float cw, float) { return Rect{cw - 42, 3, 40, 10}; }},
        {"top band", {0, 1}, {1, 1}, {0.5f, 1}, {0, 25}, {0, 0},
         [](float cw, float ch) { return Rect{0, ch - 25, cw, 25}; }},
        {"off-centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {40, 20}, {10, 0},
         [](float cw, float ch) { return Rect{cw / 2, ch / 2 - 15, 40, 20}; }},
        {"a third of the width, anchored unevenly", {0.2f, 0.1f}, {0.5f, 0.3f}, {0, 0}, {0, 0}, {0, 0},
         [](float cw, float ch) { return Rect{0.2f * cw, 0.1f * ch, 0.3f * cw, 0.2f * ch}; }},
    };
    // The first screen has the shape of the 60 x 100 reference, so matching width or height gives
    // scale 2 alike. Only the second tells them apart: 300 / 60 = 5 against 160 / 100 = 1.6.
    const Screen_ screens[] = {{120, 200}, {300, 160}};
    const Scaling scalings[] = {{"constant", false, 0}, {"reference, match width", true, 0}, {"reference, match height", true, 1}};
    for (const Screen_& screen : screens)
        for (const Scaling& scaling : scalings) {
            SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h) + " " + scaling.name);
            Screen::SetResolution(screen.w, screen.h);
            Canvas* canvas = MakeCanvas();
            float s = 1;
            if (scaling.scaler) {
                auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
                scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
                scaler->referenceResolution = {60, 100};
                scaler->matchWidthOrHeight = scaling.match;
                s = scaling.match == 0 ? screen.w / 60.f : screen.h / 100.f;
            }
            std::vector<RectTransform*> made;
            for (const Node_& n : nodes) made.push_back(Node(canvas, n.name, n.aMin, n.aMax, n.pivot, n.size, n.pos));
            // A child of the stretched node: bottom centre of it.
            RectTransform* inner = Node(made[0], "inner", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {10, 10});
            canvas->UpdateCanvas();
            // The canvas measures the screen divided by the scale: 300 x 160 at scale 5 is 60 x 32
            // units.
            const float cw = screen.w / s, ch = screen.h / s;
            EXPECT_NEAR(canvas->scaleFactor(), s, 1e-4f);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                Rect want = nodes[i].want(cw, ch);
                ExpectRect(ScreenRect(made[i], *canvas), {want.x * s, want.y * s, want.width * s, want.height * s},
                           nodes[i].name);
            }
            // The parent's bottom margin is 5 and its centre is the canvas centre, hence cw / 2 -
            // 5 for a box 10 wide. On 300 x 160 at scale 5 that is x 125, y 25 and a side of 50
            // pixels.
            ExpectRect(ScreenRect(inner, *canvas), {(cw / 2 - 5) * s, 5 * s, 10 * s, 10 * s}, "nested");
            Destroy(canvas->gameObject());
            Player::Frame();
        }
}

// A camera canvas has to measure the same in pixels whatever the projection, so both nodes are
// expected at plain pixel positions of the camera's target.
TEST_F(UILayoutTest, ACameraCanvasFillsItsCameraAtAnyDistanceAndTarget) {
    struct Case {
        const char* name;
        bool orthographic;
        int targetW, targetH;  // 0: the screen
    };
    const Case cases[] = {{"orthographic on the screen", true, 0, 0},
                          {"perspective on the screen", false, 0, 0},
                          {"orthographic into a wide texture", true, 160, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* camGo = GameObject::Create("UICamera");
        // A camera away from the origin shows whether the canvas follows it; a canvas left at the
        // origin would miss the expected corners.
        camGo->transform()->setPosition({3, -2, -10});
        auto* cam = camGo->AddComponent<Camera>();
        cam->setOrthographic(c.orthographic);
        cam->setOrthographicSize(7);
        if (c.targetW) cam->setTargetTexture(std::make_shared<RenderTexture>(c.targetW, c.targetH, 24));
        Canvas* canvas = MakeCanvas();
        canvas->setRenderMode(RenderMode::ScreenSpaceCamera);
        canvas->setWorldCamera(cam);
        canvas->setPlaneDistance(50);
        RectTransform* all = Node(canvas, "all", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        RectTransform* corner = Node(canvas, "corner", {1, 1}, {1, 1}, {1, 1}, {20, 10});
        canvas->UpdateCanvas();
        // Without a target texture the canvas takes the screen's size. The corner node then starts
        // at (100, 190), and in the 160 x 90 texture at (140, 80).
        const float w = c.targetW ? float(c.targetW) : float(kWidth);
        const float h = c.targetW ? float(c.targetH) : float(kHeight);
        Rect a = ScreenRect(all, *canvas), k = ScreenRect(corner, *canvas);
        EXPECT_NEAR(a.x, 0, 0.05f);
        EXPECT_NEAR(a.y, 0, 0.05f);
        EXPECT_NEAR(a.width, w, 0.05f);
        EXPECT_NEAR(a.height, h, 0.05f);
        EXPECT_NEAR(k.x, w - 20, 0.05f);
        EXPECT_NEAR(k.y, h - 10, 0.05f);
        Destroy(canvas->gameObject());
        Destroy(camGo);
        Player::Frame();
    }
}

TEST_F(UILayoutTest, LayoutGroupsPlaceTheirActiveChildren) {
    struct Case {
        const char* name;
        std::function<LayoutGroup*(GameObject*)> make;
        int children;
        // Expected upper-left corner (x right, y down from the group's upper
        // left) and size of every child.
        std::vector<Rect> want;
    };
    // Padding reads left, right, top, bottom. Horizontal: the second child starts at 3 + 20 + 5 =
    // 28. Vertical, centred: the children take 10 + 4 + 10 = 24 of 60, which leaves 18 above them.
    // Controlled width: 100 - 6 - 4 = 90, while the heights stay 10. Flexible grid: three columns
    // need 3 * 30 + 2 * 4 = 98 of 100, so the fourth cell wraps to y = 15 + 2. `want` needs one
    // entry for each child, as the checks index it by child.
    const std::vector<Case> cases = {
        {"horizontal, spacing and padding",
         [](GameObject* g) {
             auto* h = g->AddComponent<HorizontalLayoutGroup>();
             h->spacing = 5;
             h->padding = {3, 0, 2, 0};
             return h;
         },
         3, {{3, 2, 20, 10}, {28, 2, 20, 10}, {53, 2, 20, 10}}},
        {"vertical, centred",
         [](GameObject* g) {
             auto* v = g->AddComponent<VerticalLayoutGroup>();
             v->spacing = 4;
             v->childAlignment = TextAnchor::MiddleCenter;
             return v;
         },
         2, {{40, 18, 20, 10}, {40, 32, 20, 10}}},
        {"vertical, controls and expands the width",
         [](GameObject* g) {
             auto* v = g->AddComponent<VerticalLayoutGroup>();
             v->childControlWidth = true;
             v->childForceExpandWidth = true;
             v->padding = {6, 4, 0, 0};
             return v;
         },
         2, {{6, 0, 90, 10}, {6, 10, 90, 10}}},
        {"grid, flexible: as many columns as fit",
         [](GameObject* g) {
             auto* grid = g->AddComponent<GridLayoutGroup>();
             grid->cellSize = {30, 15};
             grid->spacing = {4, 2};
             return grid;
         },
         4, {{0, 0, 30, 15}, {34, 0, 30, 15}, {68, 0, 30, 15}, {0, 17, 30, 15}}},
        {"grid, two fixed columns",
         [](GameObject* g) {
             auto* grid = g->AddComponent<GridLayoutGroup>();
             grid->cellSize = {30, 15};
             grid->constraint = GridConstraint::FixedColumnCount;
             // Three cells of 30 would fit into 100, so the third one moves down only because of
             // the constraint.
             grid->constraintCount = 2;
             return grid;
         },
         3, {{0, 0, 30, 15}, {30, 0, 30, 15}, {0, 15, 30, 15}}},
        {"grid, two fixed rows fill column by column",
         [](GameObject* g) {
             auto* grid = g->AddComponent<GridLayoutGroup>();
             grid->cellSize = {30, 15};
             grid->constraint = GridConstraint::FixedRowCount;
             grid->constraintCount = 2;
             return grid;
         },
         3, {{0, 0, 30, 15}, {0, 15, 30, 15}, {30, 0, 30, 15}}},
        {"grid, a constraint count below 1 counts as 1",
         [](GameObject* g) {
             auto* grid = g->AddComponent<GridLayoutGroup>();
             grid->cellSize = {30, 15};
             grid->constraint = GridConstraint::FixedColumnCount;
             grid->constraintCount = 0;
             return grid;
         },
         2, {{0, 0, 30, 15}, {0, 15, 30, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas* canvas = MakeCanvas();
        // The group: 100 x 60 with its upper left at (10, 130) on the screen.
        RectTransform* group = Node(canvas, "group", {0, 0}, {0, 0}, {0, 1}, {100, 60}, {10, 130});
        c.make(group->gameObject());
        std::vector<RectTransform*> kids;
        // Anchors and pivot are chosen to disagree with every expected corner, so the group has to
        // override the children's own placement.
        for (int i = 0; i < c.children; ++i)
            kids.push_back(Node(group, "child", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.3f, 0.6f}, {20, 10}));
        // An inactive child takes no place.
        Node(group, "hidden", {0, 0}, {0, 0}, {0, 0}, {50, 50})->gameObject()->SetActive(false);
        // This second hidden child is moved to the front and then switched off through
        // GetChild(0). Inactive children thus stand both before and after the active ones, and
        // neither may shift them.
        Node(group, "hidden", {0, 0}, {0, 0}, {0, 0}, {50, 50})->gameObject()->transform()->SetSiblingIndex(0);
        group->GetChild(0)->gameObject()->SetActive(false);
        canvas->UpdateCanvas();
        for (int i = 0; i < c.children; ++i) {
            const Rect& w = c.want[i];
            // Turns the table's y, which runs down from the group's top at 130, into the screen's
            // y, which runs up. The first horizontal child {3, 2, 20, 10} becomes x 13 and y 130 -
            // 2 - 10 = 118.
            ExpectRect(ScreenRect(kids[i], *canvas), {10 + w.x, 130 - w.y - w.height, w.width, w.height}, "child");
        }
        Destroy(canvas->gameObject());
        Player::Frame();
    }
}

TEST_F(UILayoutTest, ScrollRectNormalisedPositionMovesTheContentWithinTheView) {
    Canvas* canvas = MakeCanvas();
    RectTransform* view = Box(canvas, "view", {100, 80});
    view->gameObject()->AddComponent<RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    // Content wider and taller than the view, top-left anchored.
    RectTransform* content = Node(view, "content", {0, 1}, {0, 1}, {0, 1}, {300, 400});
    scroll->setContent(content);
    // Starts outside the range 0 to 1, so a callback that never ran cannot pass for a reported
    // position.
    Vector2 reported{-1, -1};
    scroll->onValueChanged.Add([&](Vector2 v) { reported = v; });
    struct Step {
        Vector2 set;
        Vector2 contentOffset;  // content upper-left relative to the view's upper left
    };
    // The content exceeds the view by 300 - 100 = 200 across and 400 - 80 = 320 down. Vertical 1
    // is the top and 0 the bottom, so 0.25 lifts the content by 0.75 * 320 = 240, and horizontal
    // 0.5 shifts it by -100. The first step asks for the place where the content already lies and
    // must still be reported.
    const Step steps[] = {{{0, 1}, {0, 0}}, {{1, 0}, {-200, 320}}, {{0.5f, 0.25f}, {-100, 240}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.set.x) + "," + std::to_string(s.set.y));
        scroll->setNormalizedPosition(s.set);
        canvas->UpdateCanvas();
        Rect v = ScreenRect(view, *canvas), c = ScreenRect(content, *canvas);
        EXPECT_NEAR(c.x - v.x, s.contentOffset.x, 0.01f);
        EXPECT_NEAR(c.yMax() - v.yMax(), s.contentOffset.y, 0.01f);
        EXPECT_NEAR(scroll->normalizedPosition().x, s.set.x, 1e-4f);
        EXPECT_NEAR(scroll->normalizedPosition().y, s.set.y, 1e-4f);
        EXPECT_NEAR(reported.y, s.set.y, 1e-4f);
    }
    // A non-finite position leaves the content where it is.
    scroll->setVerticalNormalizedPosition(std::nanf(""));
    // 0.25 is the vertical position that the last step left behind.
    EXPECT_NEAR(scroll->normalizedPosition().y, 0.25f, 1e-4f);
}

}  // namespace
}  // namespace stage_test
