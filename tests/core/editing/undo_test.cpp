// Undo and redo of object moves: the command stack, the transform command
// and the drag marker over a canvas on a non-square screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editing/command_manager.h"
#include "core/editing/object_ui_tracker.h"
#include "engine/core/player.h"
#include "engine/gfx/camera.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using stage::CommandManager;

// A command that writes what happens to it into a shared log.
struct LoggedCommand : stage::ICommand {
    // The log is held by reference, so it must outlive the command. The test declares it before
    // the stack, and it is therefore destroyed after it.
    LoggedCommand(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void Execute() override { log.push_back("do " + name); }
    void Undo() override { log.push_back("undo " + name); }
    std::string name;
    std::vector<std::string>& log;
};

// Redo runs Execute again, which is why "do A" appears twice in the log. After A, B, two undos and
// one redo, A is on the undo stack and B on the redo stack.
TEST(CommandStackTest, UndoRedoAndANewCommandDropsTheRedoSteps) {
    std::vector<std::string> log;
    CommandManager stack;
    stack.Undo();  // empty: nothing
    stack.Redo();
    EXPECT_TRUE(log.empty());
    stack.ExecuteCommand(std::make_shared<LoggedCommand>("A", log));
    stack.ExecuteCommand(std::make_shared<LoggedCommand>("B", log));
    stack.Undo();
    stack.Undo();
    stack.Redo();
    EXPECT_EQ(log, (std::vector<std::string>{"do A", "do B", "undo B", "undo A", "do A"}));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoCount(), 1u);  // B waits on the redo stack
    stack.Undo();
    stack.Undo();  // nothing more to undo: the redo stack stays as it is
    EXPECT_EQ(stack.redoCount(), 2u);
    // Brings A back and leaves B to redo, so the next command has a step to drop.
    stack.Redo();
    stack.ExecuteCommand(std::make_shared<LoggedCommand>("C", log));
    EXPECT_EQ(stack.redoCount(), 0u);
    // With the redo stack empty this does nothing, and the last log line is still the one from
    // executing C.
    stack.Redo();
    EXPECT_EQ(log.back(), "do C");
}

// Builds the scene for the tests below: a main camera, a target in front of it, and a canvas with
// a marker that carries an image, a button and the tracker. The tests call Init themselves, as the
// move and rotate flags differ between them.
class UndoTest : public stage_test::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        auto* camGo = engine::GameObject::Create("Main Camera");
        camera = camGo->AddComponent<engine::Camera>();
        camera->setMainCamera(true);
        target = engine::GameObject::Create("Target")->transform();
        // On the axis of an unmoved camera, so the target starts at the centre of the screen. The
        // undo checks compare with exactly this position.
        target->setPosition({0, 0, 10});
        canvas = MakeCanvas();
        // Needed by the test that injects pointer events; the others call the drag handlers
        // directly.
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        // Reaches 20 units to each side of its centre, so a press 3 px off the target still lands
        // on it.
        auto* marker = Box(canvas, "Marker", {40, 40});
        markerImage = Paint(marker, engine::Color::white());
        markerImage->setSprite(engine::Sprite::Create(std::make_shared<engine::Texture2D>(8, 8), {0, 0, 8, 8}));
        button = marker->gameObject()->AddComponent<engine::Button>();
        // Added last, when the image and button it works with are already on the object.
        tracker = marker->gameObject()->AddComponent<stage::ObjectUITracker>();
        engine::Player::Frame();
    }
    // The z of the result is the depth from the camera, which the drag test compares to see that
    // the target keeps its distance.
    Vector3 Screen(Vector3 world) const { return camera->WorldToScreenPoint(world); }
    // Sets the position alone; the other event fields keep their defaults.
    static engine::PointerEventData At(float x, float y) {
        engine::PointerEventData e;
        e.position = {x, y};
        return e;
    }

    // Borrowed pointers: the objects belong to the scene, and the fixture does not delete them.
    engine::Camera* camera = nullptr;
    engine::Transform* target = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::Image* markerImage = nullptr;
    engine::Button* button = nullptr;
    stage::ObjectUITracker* tracker = nullptr;
};

TEST_F(UndoTest, TransformCommandSetsAndRestoresThePose) {
    const Quaternion turned = Quaternion::Euler({0, 90, 0});
    // Argument order is old position, new position, old rotation, new rotation. Positions come
    // back exactly as given, while angles go through a quaternion and need a tolerance.
    stage::ObjectTransformCommand command(target, {0, 0, 10}, {1, 2, 3}, Quaternion::identity(), turned);
    command.Execute();
    EXPECT_EQ(target->position(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(target->eulerAngles().y, 90, 1e-3f);
    command.Undo();
    EXPECT_EQ(target->position(), (Vector3{0, 0, 10}));
    EXPECT_NEAR(target->eulerAngles().y, 0, 1e-3f);

    // A destroyed transform: the command does nothing but still moves.
    auto* gone = engine::GameObject::Create("Gone")->transform();
    CommandManager stack;
    stack.ExecuteCommand(std::make_shared<stage::ObjectTransformCommand>(gone, Vector3{}, Vector3{5, 5, 5},
                                                                         Quaternion::identity(), turned));
    // The command ran once while the transform was alive; from here on, Undo and Redo must cope
    // with a target that is gone.
    engine::DestroyImmediate(gone->gameObject());
    stack.Undo();
    stack.Redo();
    // The step went to the redo stack and back, so the counts stay right even when a command has
    // nothing to act on.
    EXPECT_EQ(stack.undoCount(), 1u);
}

// The move flag decides the sprite: both cases with it clear the sprite, and both without it keep
// it. Rotation changes the colour only together with move, from blue to yellow; without move the
// marker is red either way.
TEST_F(UndoTest, ColourAndSpritePerFlagPair) {
    struct Case {
        bool move, rotate;
        engine::Color color;
        bool keepsSprite;
    } cases[] = {{false, false, engine::Color::red(), true},
                 {false, true, engine::Color::red(), true},
                 {true, true, engine::Color::yellow(), false},
                 {true, false, engine::Color::blue(), false}};
    for (const auto& c : cases) {
        // Restored in each round because the move cases clear it. White is none of the expected
        // colours, so a colour left unset would show.
        markerImage->setSprite(engine::Sprite::Create(std::make_shared<engine::Texture2D>(8, 8), {0, 0, 8, 8}));
        markerImage->setColor(engine::Color::white());
        tracker->Init(canvas, target, c.move, c.rotate);
        EXPECT_EQ(markerImage->color(), c.color) << c.move << c.rotate;
        EXPECT_EQ(markerImage->sprite() != nullptr, c.keepsSprite) << c.move << c.rotate;
        EXPECT_EQ(tracker->mainCamera.get(), camera);
    }
}

TEST_F(UndoTest, MarkerFollowsTheTargetOnTheCanvas) {
    tracker->Init(canvas, target, true, false);
    auto* marker = dynamic_cast<engine::RectTransform*>(tracker->transform());
    // Covers the centre, each axis alone, and a point with a different depth, where the same
    // offset gives a smaller shift on screen.
    const Vector3 places[] = {{0, 0, 10}, {1.5f, 0, 10}, {0, -2, 10}, {-1, 3, 12}};
    for (const Vector3& p : places) {
        target->setPosition(p);
        // The marker is moved during a frame, so one must pass before its position is read.
        engine::Player::Frame();
        const Vector3 screen = Screen(p);
        // The overlay canvas spans the screen with its pivot at the centre.
        const engine::Vector2 expected{screen.x - kWidth / 2.0f, screen.y - kHeight / 2.0f};
        EXPECT_NEAR(marker->anchoredPosition().x, expected.x, 0.05f) << p.x << "," << p.y;
        EXPECT_NEAR(marker->anchoredPosition().y, expected.y, 0.05f) << p.x << "," << p.y;
    }
}

TEST_F(UndoTest, DragKeepsTheGrabOffsetAndReportsThePoses) {
    tracker->Init(canvas, target, true, true);
    // Turned after Init, so the pose at the start of the drag differs from the one at Init.
    target->setRotation(Quaternion::Euler({0, 30, 0}));
    std::vector<std::pair<Vector3, Vector3>> reports;
    tracker->OnDragEnd.Add(this, [&](engine::Transform* t, Vector3 from, Vector3 to, Quaternion, Quaternion) {
        EXPECT_EQ(t, target);
        reports.emplace_back(from, to);
    });
    const Vector3 start = Screen(target->position());
    // Grab 7 px right of and 4 px above the target, move by (25, -30).
    auto e = At(start.x + 7, start.y + 4);
    tracker->OnBeginDrag(e);
    // A stop on the way: the final place must depend on the last pointer position and the grab
    // offset, not on the sum of the steps.
    e = At(start.x + 20, start.y - 10);
    tracker->OnDrag(e);
    EXPECT_FALSE(button->interactable());
    // The pointer ends at (+32, -26); less the grab offset of (7, 4), the target has moved by (25,
    // -30).
    e = At(start.x + 32, start.y - 26);
    tracker->OnDrag(e);
    tracker->OnEndDrag(e);
    // The button is off during the drag and must be usable again afterwards.
    EXPECT_TRUE(button->interactable());
    const Vector3 now = Screen(target->position());
    EXPECT_NEAR(now.x, start.x + 25, 0.05f);
    EXPECT_NEAR(now.y, start.y - 30, 0.05f);
    EXPECT_NEAR(now.z, start.z, 1e-3f);  // stays in the plane facing the camera
    ASSERT_EQ(reports.size(), 1u);
    // The first pose is the one from before the drag, not from before the last step, so a single
    // undo takes back the whole movement.
    EXPECT_EQ(reports[0].first, (Vector3{0, 0, 10}));
    EXPECT_EQ(reports[0].second, target->position());
}

TEST_F(UndoTest, ATargetBehindTheCameraStaysAndReportsEqualPoses) {
    tracker->Init(canvas, target, true, false);
    // Behind the camera, where a pointer position gives no sensible place for the target.
    target->setPosition({0, 0, -5});
    // An earlier drag leaves an offset behind.
    tracker->offset = {3, 3, 3};
    std::vector<std::pair<Vector3, Vector3>> reports;
    tracker->OnDragEnd.Add(this, [&](engine::Transform*, Vector3 from, Vector3 to, Quaternion, Quaternion) {
        reports.emplace_back(from, to);
    });
    // The comma runs both calls for each position, so every grab is followed by a drag without an
    // end between them.
    for (auto e : {At(60, 100), At(10, 20), At(100, 180)}) tracker->OnBeginDrag(e), tracker->OnDrag(e);
    auto e = At(90, 150);
    tracker->OnEndDrag(e);
    EXPECT_EQ(target->position(), (Vector3{0, 0, -5}));
    ASSERT_FALSE(reports.empty());
    // Equal poses mean that a command made from this report would change nothing.
    EXPECT_EQ(reports.back().first, reports.back().second);
}

TEST_F(UndoTest, AnInjectedDragFedToTheStackIsUndone) {
    tracker->Init(canvas, target, true, false);
    CommandManager stack;
    tracker->OnDragEnd.Add(this, [&](engine::Transform* t, Vector3 from, Vector3 to, Quaternion r0, Quaternion r1) {
        // ExecuteCommand sets the new pose once more; the target is already there, so this only
        // records the step.
        stack.ExecuteCommand(std::make_shared<stage::ObjectTransformCommand>(t, from, to, r0, r1));
    });
    const Vector3 start = Screen(target->position());
    engine::EventSystem::InjectPointerDown(0, {start.x + 3, start.y + 3});
    engine::Player::Frame();
    // Each move gets its own frame, so the drag arrives as several steps and not as one jump.
    for (float dx : {12.0f, 24.0f, 36.0f}) {
        engine::EventSystem::InjectPointerMove(0, {start.x + 3 + dx, start.y + 3});
        engine::Player::Frame();
    }
    // The same point as the last move, 3 + 36 = 39, so the release adds no movement.
    engine::EventSystem::InjectPointerUp(0, {start.x + 39, start.y + 3});
    engine::Player::Frame();
    // One step for the whole drag, however many moves it had.
    ASSERT_EQ(stack.undoCount(), 1u);
    const Vector3 moved = target->position();
    // The pointer travels 36 px; the looser bound of 10 leaves room for distance lost before the
    // drag begins.
    EXPECT_GT(Screen(moved).x, start.x + 10);  // the target followed the pointer to the right
    EXPECT_NEAR(Screen(moved).y, start.y, 0.05f);
    stack.Undo();
    EXPECT_EQ(target->position(), (Vector3{0, 0, 10}));
    stack.Redo();
    // Exact, because the command stores the pose and does not work it out again.
    EXPECT_EQ(target->position(), moved);
    EXPECT_TRUE(button->interactable());
}

}  // namespace
