// The rig's touch and motion-sensor control, driven through the scripted
// input at 1/60 s frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/io/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/widgets.h"
#include "stage/camera/touch_control.h"
#include "tests/stage/camera/rig_fixture.h"

namespace stage_test {
namespace {

using engine::UIDriver;
using stage::CameraManager;
using stage::TouchControl;

float Fov() { return CameraManager::RigCamera()->fieldOfView(); }
// Reads the second camera, which has to follow the rig camera's field of view. It is looked up by
// name on each call, so "camera0" must exist in the scene.
float Fov0() { return engine::GameObject::Find("camera0")->GetComponent<engine::Camera>()->fieldOfView(); }

class TouchFixture : public RigFixture {
public:
    void Configure(engine::PlayerSettings& s) override {
        // Each frame advances the clock by exactly 1/60 s, so the tests can count time in frames:
        // 60 frames are one second however long they take to run.
        s.clock = std::make_shared<engine::SteppedClock>(1.0 / 60.0);
        s.screenWidth = 720;
        s.screenHeight = 1280;
    }
    void SetUp() override {
        RigFixture::SetUp();
        engine::InputDriver::Reset();
        // Points the preferences at the test's own data folder, so that "UIKey" starts out unset
        // and the hint's first showing can be tested.
        ASSERT_TRUE(engine::PlayerPrefs::Configure(engine::Application::persistentDataPath()));
        TouchControl::BuildGestureUI();
        TouchControl::BuildOrbitCentre();
        role = MakeRole("1");
        // The rig was made before the scene objects above: its set-up again.
        TouchControl::SetUp(*rigObject->GetComponent<CameraManager>());
        engine::Player::RunFrames(1);
    }
    void TearDown() override {
        engine::InputDriver::Reset();
        // The hint turns multi-touch off while it shows. A test that ends in that state would
        // otherwise leave the next one with single touches.
        engine::Input::setMultiTouchEnabled(true);
        engine::PlayerPrefs::Reset();
        RigFixture::TearDown();
    }
    // Marks the hint as already shown. Without it the first pinch opens the hint and switches
    // multi-touch off, and later pinches would count as one finger.
    static void HintSeen() { engine::PlayerPrefs::SetInt("UIKey", 1); }
    float RoleYaw() const { return role->transform()->eulerAngles().y; }
    // The slider and the hint panel are hidden for much of a test, and a plain Find may not return
    // inactive objects.
    engine::GameObject* Slider() { return engine::GameObject::FindIncludingInactive("GestureUI_Slider"); }
    engine::GameObject* Hint() { return engine::GameObject::FindIncludingInactive("Move_UI_Panel"); }

    engine::GameObject* role = nullptr;
};

// Euler angles come back as 0 to 360, so a turn of -1 degree reads 359. The remainder maps it to
// the range -180 to 180, where it can be compared with a small tolerance.
float Wrapped(float degrees) { return std::remainder(degrees, 360.f); }

// An event system and, on an overlay canvas, a 300x200 button centred at
// (360, 640) on the 720x1280 screen.
void ButtonAtTheCentre() {
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    engine::RectTransform::ConvertInPlace(canvas);
    canvas->AddComponent<engine::Canvas>()->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    engine::GameObject* button = engine::GameObject::Create("Button");
    auto* rt = engine::RectTransform::ConvertInPlace(button);
    rt->SetParent(canvas->transform(), false);
    // Centred on the screen, this covers x 210 to 510 and y 540 to 740. The rows below pick their
    // touch points inside or outside that area.
    rt->setSizeDelta({300, 200});
    button->AddComponent<engine::Image>();
    button->AddComponent<engine::Button>();
    engine::Player::RunFrames(1);
}

// One table row. Both functions get the fixture, since the rows are built before any fixture
// exists; act may also hold checks of intermediate states.
struct GestureCase {
    const char* what;
    std::function<void(TouchFixture&)> act;
    std::function<void(TouchFixture&)> check;
};

class GestureTest : public TouchFixture, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(GestureTest, DoesWhatTheTableSays) {
    // Has to precede act, so that a row with a pinch tests the zoom and not the hint.
    HintSeen();
    GetParam().act(*this);
    GetParam().check(*this);
}

void Height(RigFixture& f, float y) {
    auto p = f.rig()->position();
    // Changes only y, so the rig's distance and side offset stay as SetUp left them.
    p.y = y;
    f.rig()->setPosition(p);
}

const GestureCase kGestures[] = {
    {"widest view: a vertical drag moves nothing and the slider hides",
     [](TouchFixture& f) {
         Height(f, 1.5f);
         f.Slider()->SetActive(true);
         // The fixture's field of view is 50, the widest that touch allows, and there the height
         // is locked. Rows that want the rig to move first narrow the view to 45 or 40.
         UIDriver::Drag({300, 300}, {300, 400}, 2);
     },
     [](TouchFixture& f) {
         EXPECT_FLOAT_EQ(f.rig()->position().y, 1.5f);
         EXPECT_FALSE(f.Slider()->activeSelf());
     }},
    {"pinch to 45, then 100 px up moves the rig 0.06 m down and the slider tracks it",
     [](TouchFixture& f) {
         Height(f, 1.5f);
         // The fingers part by 250 px, and 50 px are worth one degree: 50 - 250 / 50 = 45.
         UIDriver::Pinch({360, 600}, 100, 350, 1);
         EXPECT_NEAR(Fov(), 45, 1e-3);
         // Height moves 0.0006 m per pixel against the finger, so 100 px up give 1.5 - 0.06 =
         // 1.44.
         UIDriver::Drag({300, 300}, {300, 400}, 1);
     },
     [](TouchFixture& f) {
         EXPECT_NEAR(f.rig()->position().y, 1.44f, 1e-4);
         EXPECT_TRUE(f.Slider()->activeSelf());
         // The factor is 1 / (1.81 - 0.86), which maps the allowed heights to 0 to 1. At 1.44 the
         // slider reads about 0.61.
         EXPECT_NEAR(f.Slider()->GetComponent<engine::Slider>()->value(), (1.44f - 0.86f) * 1.0526316f, 1e-3);
     }},
    {"height clamps at 0.86 and 1.81",
     [](TouchFixture& f) {
         CameraManager::SetfieldOfView(40);
         Height(f, 0.9f);
         // Unclamped, 200 px up would end at 0.9 - 0.12 = 0.78. The later drag of 400 px down
         // would end at 1.7 + 0.24 = 1.94, so both limits are really reached.
         UIDriver::Drag({300, 300}, {300, 500}, 1);
         EXPECT_NEAR(f.rig()->position().y, 0.86f, 1e-5);
         Height(f, 1.7f);
         UIDriver::Drag({300, 500}, {300, 100}, 1);
     },
     [](TouchFixture& f) { EXPECT_NEAR(f.rig()->position().y, 1.81f, 1e-5); }},
    {"widening past 50 ends at 50 on both cameras",
     [](TouchFixture&) {
         CameraManager::SetfieldOfView(45);
         // Closing the fingers by 500 px would add 10 degrees and give 55, which is past the limit
         // of 50.
         UIDriver::Pinch({360, 600}, 600, 100, 2);
     },
     [](TouchFixture&) {
         EXPECT_FLOAT_EQ(Fov(), 50);
         EXPECT_FLOAT_EQ(Fov0(), 50);
     }},
    {"narrowing past 20 ends at 20 on both cameras",
     [](TouchFixture&) { UIDriver::Pinch({360, 600}, 50, 2500, 3); },
     [](TouchFixture&) {
         EXPECT_FLOAT_EQ(Fov(), 20);
         EXPECT_FLOAT_EQ(Fov0(), 20);
     }},
    {"a second finger's first frame only records",
     [](TouchFixture&) {
         CameraManager::SetfieldOfView(40);
         // One finger goes down a frame before the other, so the second frame has a pair but no
         // earlier distance to compare with. Zooming there would make the view jump.
         engine::InputDriver::SetFingers({{0, {100, 600}}});
         engine::Player::RunFrames(1);
         engine::InputDriver::SetFingers({{0, {100, 600}}, {1, {600, 600}}});
         engine::Player::RunFrames(1);
     },
     [](TouchFixture& f) {
         EXPECT_FLOAT_EQ(Fov(), 40);
         // The next frame zooms from the recorded pair.
         engine::InputDriver::SetFingers({{0, {100, 600}}, {1, {650, 600}}});
         // The distance grows from 500 to 550 px, one degree's worth, so the view goes from 40 to
         // 39. That shows the previous frame stored the pair.
         engine::Player::RunFrames(1);
         EXPECT_NEAR(Fov(), 39, 1e-3);
         (void)f;
     }},
    {"a pinch stops a playing camera clip",
     [](TouchFixture& f) {
         f.OfferClip("Orbit", {0, 1, -2}, 5);
         // The fixture's loader answers at once here, so the clip is available by the time
         // OnPlayAni is called.
         CameraManager::SetCameraAni("Orbit", "");
         CameraManager::OnPlayAni("Orbit", 5, "");
         // Proves the clip was running before the pinch; otherwise the check below would pass on a
         // player that never started.
         ASSERT_TRUE(f.player()->isPlaying());
         UIDriver::Pinch({360, 600}, 100, 200, 1);
     },
     [](TouchFixture& f) { EXPECT_FALSE(f.player()->isPlaying()); }},
    {"-20 px in a frame turns the role +1 degree",
     [](TouchFixture&) { UIDriver::Drag({300, 300}, {280, 300}, 1); },
     [](TouchFixture& f) { EXPECT_NEAR(Wrapped(f.RoleYaw()), 1, 1e-3); }},
    {"with IsRotateType the rig orbits -1 degree around QMBControl",
     [](TouchFixture&) {
         // Moved off the origin so that an orbit around this point ends somewhere else than one
         // around the role or the world's centre.
         engine::GameObject::Find("QMBControl")->transform()->setPosition({0.5f, 0, 0});
         CameraManager::IsRotateType = true;
         UIDriver::Drag({300, 300}, {280, 300}, 1);
     },
     [](TouchFixture& f) {
         // From (0, 0.88, -4.4) about (0.5, 0, 0), -1 degree about up.
         const float a = -1 * 3.14159265f / 180, x = -0.5f, z = -4.4f;
         // Turns the offset (-0.5, -4.4) by -1 degree and adds the pivot back, which gives about
         // (0.077, 0.88, -4.408). The height is not part of the turn.
         const engine::Vector3 expected{0.5f + x * std::cos(a) + z * std::sin(a), 0.88f, -x * std::sin(a) + z * std::cos(a)};
         EXPECT_TRUE(NearVec(f.rig()->position(), expected)) << f.rig()->position().x << "," << f.rig()->position().z;
         // The same drag turns the role when IsRotateType is off, so this checks that only one of
         // the two moves.
         EXPECT_NEAR(Wrapped(f.RoleYaw()), 0, 1e-4);
     }},
    {"an unknown IsModle turns nothing while the height still moves",
     [](TouchFixture& f) {
         CameraManager::IsModle = "7";
         CameraManager::SetfieldOfView(40);
         Height(f, 1.5f);
         // The drag has both parts: 20 px left, which would be one degree of turn, and 10 px up,
         // which lowers the rig by 0.006 m. Only the second may show.
         UIDriver::Drag({300, 300}, {280, 310}, 1);
     },
     [](TouchFixture& f) {
         EXPECT_NEAR(Wrapped(f.RoleYaw()), 0, 1e-4);
         EXPECT_NEAR(f.rig()->position().y, 1.494f, 1e-4);
     }},
    {"a touch over a button steers nothing: no turn, no lift, no zoom",
     [](TouchFixture& f) {
         ButtonAtTheCentre();
         // Touches can be recognised as being over the UI only through a current event system, so
         // the row would prove nothing without one.
         ASSERT_NE(engine::EventSystem::current(), nullptr);
         CameraManager::SetfieldOfView(40);
         Height(f, 1.5f);
         // Every point of this drag and of the pinch after it lies on the button. The view is 40,
         // so height and zoom would both be free to change.
         UIDriver::Drag({380, 620}, {340, 680}, 2);
         UIDriver::Pinch({360, 640}, 60, 120, 2);
     },
     [](TouchFixture& f) {
         EXPECT_FLOAT_EQ(f.rig()->position().y, 1.5f);
         EXPECT_FLOAT_EQ(Fov(), 40);
         EXPECT_NEAR(Wrapped(f.RoleYaw()), 0, 1e-4);
     }},
    {"beside the button, the same drag steers",
     [](TouchFixture& f) {
         ButtonAtTheCentre();
         CameraManager::SetfieldOfView(40);
         Height(f, 1.5f);
         // At y 220 to 230 the finger is well below the button's lower edge at 540, while the
         // button and event system still exist. Their mere presence must not block steering.
         UIDriver::Drag({380, 220}, {360, 230}, 1);
     },
     [](TouchFixture& f) {
         EXPECT_NEAR(Wrapped(f.RoleYaw()), 1, 1e-3);
         EXPECT_NEAR(f.rig()->position().y, 1.494f, 1e-4);
     }},
    {"the hint panel and the slider take no touches: a drag over them still steers",
     [](TouchFixture& f) {
         ButtonAtTheCentre();
         // Keeps the event system and canvas but takes the button away, so that the panel and the
         // slider are what could catch the touch.
         engine::GameObject::Find("Button")->SetActive(false);
         f.Hint()->SetActive(true);
         f.Slider()->SetActive(true);
         engine::Player::RunFrames(1);
         // The slider sits 300 px right of the centre, 40x400.
         UIDriver::Drag({380, 640}, {360, 640}, 1);
         // x 670 to 650 lies on the slider, which spans 640 to 680. Together with the drag over
         // the panel this makes two turns of one degree, so a total of 2 shows that neither was
         // swallowed.
         UIDriver::Drag({670, 640}, {650, 640}, 1);
     },
     [](TouchFixture& f) { EXPECT_NEAR(Wrapped(f.RoleYaw()), 2, 1e-3); }},
    {"isControl off: nothing steers",
     [](TouchFixture& f) {
         CameraManager::isControl = false;
         CameraManager::SetfieldOfView(40);
         Height(f, 1.5f);
         // Would move both height and role if control were on; the pinch that follows would zoom
         // by 6 degrees.
         UIDriver::Drag({300, 300}, {280, 400}, 1);
         UIDriver::Pinch({360, 600}, 100, 400, 1);
     },
     [](TouchFixture& f) {
         EXPECT_FLOAT_EQ(f.rig()->position().y, 1.5f);
         EXPECT_FLOAT_EQ(Fov(), 40);
         EXPECT_NEAR(Wrapped(f.RoleYaw()), 0, 1e-4);
     }},
};

// Each row is named after the start of its description
// ("Case3_WideningPast50EndsAt50OnBothCameras"), so a failure says which.
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.what; }

std::string RowName(std::size_t index, const char* what) {
    // GoogleTest requires unique names made of letters, digits and underscores. The index keeps
    // two rows apart even when their descriptions begin alike.
    std::string name = "Case" + std::to_string(index) + "_";
    bool upper = true;
    // The limit counts the whole name, prefix included, so long descriptions are cut at 48
    // characters.
    for (const char* c = what; *c && name.size() < 48; ++c) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII text.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            // Other characters are dropped and the next letter is raised, so "past 50 ends"
            // becomes "Past50Ends". A run of separators has the same effect as one.
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Touch, GestureTest, ::testing::ValuesIn(kGestures),
                         [](const auto& info) { return RowName(info.index, info.param.what); });

TEST_F(TouchFixture, HintShowsOnceZoomsAndCountsTwoFingersAsOneUntilTwoSeconds) {
    // The test depends on the hint never having been shown, so a leftover preference must stop it
    // here.
    ASSERT_EQ(engine::PlayerPrefs::GetInt("UIKey", 0), 0);
    UIDriver::Pinch({360, 600}, 100, 350, 1);
    EXPECT_TRUE(Hint()->activeSelf());
    EXPECT_NEAR(Fov(), 45, 1e-3) << "the first pinch still zooms";
    EXPECT_FALSE(engine::Input::multiTouchEnabled());
    // Two fingers count as one: a pinch now drags instead.
    CameraManager::SetfieldOfView(45);
    engine::InputDriver::SetFingers({{0, {100, 600}}, {1, {600, 600}}});
    engine::Player::RunFrames(2);
    // The driver still holds two fingers, but with multi-touch off only one is reported. The view
    // therefore stays at 45, as no pair exists to zoom from.
    EXPECT_EQ(engine::Input::touchCount(), 1);
    EXPECT_FLOAT_EQ(Fov(), 45);
    engine::InputDriver::SetFingers({});
    // About 1 s in: "UIKey" stored; 2 s: hidden, multi-touch back.
    engine::Player::RunFrames(58);
    // 60 frames have passed since the pinch, 2 with fingers and 58 without. The preference is
    // written half-way, while the panel is still up, so the two events have separate times.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UIKey", 0), 1);
    EXPECT_TRUE(Hint()->activeSelf());
    // Brings the count to 122 frames, just past two seconds, where the panel closes.
    engine::Player::RunFrames(62);
    EXPECT_FALSE(Hint()->activeSelf());
    EXPECT_TRUE(engine::Input::multiTouchEnabled());

    // Preferences reloaded from disk: no hint.
    engine::PlayerPrefs::Reset();
    // The reset dropped the values in memory, so a 1 read after this must have been saved to disk.
    ASSERT_TRUE(engine::PlayerPrefs::Configure(engine::Application::persistentDataPath()));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UIKey", 0), 1);
    UIDriver::Pinch({360, 600}, 100, 200, 1);
    EXPECT_FALSE(Hint()->activeSelf());

    // Cleared in the same run: the timer was never reset, so it closes at once.
    engine::PlayerPrefs::DeleteKey("UIKey");
    UIDriver::Pinch({360, 600}, 100, 200, 1);
    // Multi-touch came back after the first showing, so this pinch can open the hint again. Its
    // elapsed time is already past the limit, and a single frame is enough to close it.
    engine::Player::RunFrames(1);
    EXPECT_FALSE(Hint()->activeSelf());
}

TEST(TapRules, FirstMatchingRuleNamesTheClip) {
    struct Case {
        const char* name;
        const char* clip;
    } cases[] = {
        {"Collider_Arm_L", "Animations/Unity/16femaleani_shengqi"},
        {"Collider_Leg_R", "Animations/Unity/16femaleani_shengqi"},
        {"Collider_BodyHead", "Animations/Unity/10femaleani_toutong"},
        {"Collider_Body", "Animations/Unity/5femaleani_dazhaohu"},
        {"Collider_Tail", ""},
    };
    // The order of the rules shows in "Collider_BodyHead", which contains both "Body" and "Head":
    // the head clip has to win over the one for plain "Collider_Body". A name that matches no rule
    // gives an empty string, not an error.
    for (const Case& c : cases) EXPECT_EQ(TouchControl::ReactionFor(c.name), c.clip) << c.name;
}

TEST(ConvertRotation, NegatesZAndW) {
    // The inputs are four different values, so a swapped component would show up as well as a
    // missing sign. The result is not normalised, as the inputs come back with only signs changed.
    const auto q = TouchControl::ConvertRotation(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_FLOAT_EQ(q.x, 0.1f);
    EXPECT_FLOAT_EQ(q.y, 0.2f);
    EXPECT_FLOAT_EQ(q.z, -0.3f);
    EXPECT_FLOAT_EQ(q.w, -0.9f);
}

// Shooting around role "1" at the origin, one fixed step per call.
TEST_F(TouchFixture, ShootingOrbitsZoomsAndLooksAsTheSensorSays) {
    struct Case {
        const char* what;
        // startGravity is the reading stored as the reference, gravity the current one, and push
        // the acceleration without gravity. The orbit depends on the first two, the zoom on the
        // push.
        engine::Vector3 startGravity, gravity, push;
        int steps;
        // Totals over all steps of the row, not per step: three steps at -0.9 degrees are entered
        // as -0.9f * 3. lookRise is the height of the point looked at above the role's origin.
        float orbitDegrees, fovChange, lookRise;
    } cases[] = {
        {"upright at rest: no orbit, look 2 m up", {0, -1, 0}, {0, -1, 0}, {}, 1, 0, 0, 2},
        {"no step: nothing", {0, -1, 0}, {0.5f, -0.8f, 0}, {0, 0, 0.5f}, 0, 0, 0, 0},
        {"tilted right: orbit clamped to 0.15 * 15", {0, -1, 0}, {-0.3f, -0.95f, 0}, {}, 1, 2.25f, 0, 1.95f},
        {"started tilted sideways: orbits by itself", {0.04f, -1, 0}, {0.04f, -1, 0}, {}, 1, 0, 0, 2},
        {"three steps tilted left", {0, -1, 0}, {0.06f, -1, 0}, {}, 3, -0.9f * 3, 0, 2},
        {"push along +z zooms out", {0, -1, 0}, {0, -1, 0}, {0, 0, 0.5f}, 1, 0, -1, 2},
        {"push along -z zooms in", {0, -1, 0}, {0, -1, 0}, {0, 0, -0.5f}, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& s = TouchControl::State();
        s.m_StartGyroX = c.startGravity.x;
        s.m_StartGyroY = c.startGravity.y;
        engine::InputDriver::SetMotion({}, {}, c.gravity, c.push);
        // Lets the input system take in the motion values. The camera is placed only after this
        // frame, so what the frame does to it can't reach the result.
        engine::Player::RunFrames(1);
        CameraManager::SetfieldOfView(60);
        rig()->setPosition({0, 1, -4});
        rig()->setRotation({});
        // Called directly, without the mode or the fixed-step timing, so the number of steps is
        // exact. With 0 steps the rig must stay where it was put.
        for (int i = 0; i < c.steps; ++i) TouchControl::Shooting(role->transform());
        const engine::Vector3 p = rig()->position();
        // The rig starts at (0, 1, -4), where this angle is 0.
        const float angle = std::atan2(p.x, -p.z) * 180 / 3.14159265f;
        // RotateAround with positive degrees about up turns -z towards -x.
        EXPECT_NEAR(-angle, c.orbitDegrees, 0.02f);
        EXPECT_NEAR(Fov() - 60, c.fovChange, 1e-3);
        if (c.steps > 0) {
            const engine::Vector3 f = rig()->forward();
            const float dist = std::sqrt(p.x * p.x + p.z * p.z);
            // Compares slopes, height over horizontal distance, so the length of the forward
            // vector doesn't matter. Upright this is (2 - 1) / 4 = 0.25; tilted, with a rise of
            // 1.95, it is 0.2375.
            EXPECT_NEAR(f.y / std::sqrt(f.x * f.x + f.z * f.z), (c.lookRise - p.y) / dist, 2e-3);
        }
    }
}

TEST_F(TouchFixture, ShootingClampsBetween20And100) {
    // The view changes by twice the push, with the opposite sign. From 50, a push of -30 would
    // give 110 and stops at 100; the second push of 60 would then give -20 and stops at 20.
    engine::InputDriver::SetMotion({}, {}, {0, -1, 0}, {0, 0, -30});
    engine::Player::RunFrames(1);
    TouchControl::State().m_StartGyroY = -1;
    TouchControl::Shooting(role->transform());
    EXPECT_FLOAT_EQ(Fov(), 100);
    engine::InputDriver::SetMotion({}, {}, {0, -1, 0}, {0, 0, 60});
    engine::Player::RunFrames(1);
    TouchControl::Shooting(role->transform());
    EXPECT_FLOAT_EQ(Fov(), 20);
}

TEST_F(TouchFixture, SensorModesNeedTheGyroscopeTheSwitchAndRoleOne) {
    CameraManager::cameraMode = stage::CameraMode::Shooting;
    // A tilt of -0.3 is enough to orbit at the clamped rate, so a step that got through would
    // visibly move the rig.
    engine::InputDriver::SetMotion({}, {}, {-0.3f, -1, 0}, {});
    auto& s = TouchControl::State();
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Each variant takes away one condition and keeps the other two: no gyroscope for 0, the
        // switch off for 1, no role "1" for 2. A failure then points to one check.
        s.gyroBool = variant != 0;
        s.isGyro = variant != 1;
        if (variant == 2) avatar::RoleManager::Roles().erase("1");
        rig()->setPosition({0, 1, -4});
        engine::Player::RunFrames(3);
        EXPECT_TRUE(NearVec(rig()->position(), {0, 1, -4}));
    }
}

TEST_F(TouchFixture, GyroControlTurnsOnlyAbovePointZeroOneFiveG) {
    CameraManager::cameraMode = stage::CameraMode::GyroControl;
    TouchControl::State().gyroBool = true;
    const engine::Quaternion attitude = engine::Quaternion::Euler(10, 20, 30);
    // The expected rotation is built as the base rotation times the converted attitude. The order
    // matters, as quaternion products don't commute.
    const engine::Quaternion target = TouchControl::State().cameraBase *
                                      TouchControl::ConvertRotation(attitude.x, attitude.y, attitude.z, attitude.w);
    rig()->setRotation({});
    // A push of 0.01 is below the threshold of 0.015, so the rig must ignore an attitude that is
    // far from its own.
    engine::InputDriver::SetMotion(attitude, {}, {0, -1, 0}, {0.01f, 0, 0});
    engine::Player::RunFrames(2);
    EXPECT_NEAR(engine::Quaternion::Angle(rig()->rotation(), {}), 0, 1e-3);
    engine::InputDriver::SetMotion(attitude, {}, {0, -1, 0}, {0.02f, 0, 0});
    // The rig closes in on the target by a fraction in each step and never lands on it exactly,
    // hence many frames and a tolerance of one degree.
    engine::Player::RunFrames(40);
    EXPECT_LT(engine::Quaternion::Angle(rig()->rotation(), target), 1.f);
}

// The sensor modes as the engine's physics timing runs them: 1/60 s frames
// with a fixed delta that gives 0, 1 or 3 fixed steps in each frame.
class FixedStepCounter final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(FixedStepCounter)
public:
    FixedStepCounter() = default;
    // Copies only the component base, so a cloned counter starts again from 0.
    FixedStepCounter(const FixedStepCounter& o) : engine::MonoBehaviour(o) {}
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class SensorTiming : public TouchFixture, public ::testing::WithParamInterface<int> {
public:
    void Configure(engine::PlayerSettings& s) override {
        TouchFixture::Configure(s);
        // No step at all within the test's few frames for 0.
        s.fixedDeltaTime = GetParam() == 0 ? 3600.0 : 1.0 / 60.0 / GetParam();
    }
    void SetUp() override {
        TouchFixture::SetUp();
        counter = engine::GameObject::Create("steps")->AddComponent<FixedStepCounter>();
        // Gets the new counter through its first frame before Frame() starts to compare counts.
        engine::Player::RunFrames(1);
        // Set after the base set-up so that this value stands. With it false, neither sensor mode
        // would act and the tests would see a still camera.
        TouchControl::State().gyroBool = true;
    }
    int Steps() const { return GetParam(); }
    // One frame; checks that the timing ran the expected number of steps.
    void Frame() {
        const int before = counter->steps;
        engine::Player::RunFrames(1);
        // The step count is checked first because all expected values are multiples of it. A
        // failed ASSERT leaves only this function, so the calling test goes on with its own
        // checks.
        ASSERT_EQ(counter->steps - before, Steps()) << "fixed delta " << engine::Time::fixedDeltaTime();
    }
    FixedStepCounter* counter = nullptr;
};

TEST_P(SensorTiming, ShootingOrbitsZoomsAndLooksOncePerFixedStep) {
    CameraManager::cameraMode = stage::CameraMode::Shooting;
    // Per fixed step: orbit degrees and field-of-view change; the look rise
    // holds from the first step on. Role "1" stands at the origin.
    struct Case {
        const char* what;
        engine::Vector3 startGravity, gravity, push;
        // The orbit is -15 degrees times the sum of both x values, with the sum limited to 0.15.
        // For 0.06 and 0.06 that is -1.8; for 0 and -0.3 it is 2.25. A current x below 0.05 gives
        // no orbit, which is why the 0.04 row expects 0.
        float orbitDegrees, fovChange, lookRise;
    } cases[] = {
        {"upright at rest: no orbit, look 2 m up", {0, -1, 0}, {0, -1, 0}, {}, 0, 0, 2},
        {"tilted right: orbit clamped to 0.15 * 15", {0, -1, 0}, {-0.3f, -0.95f, 0}, {}, 2.25f, 0, 1.95f},
        {"tilted left a little", {0, -1, 0}, {0.06f, -1, 0}, {}, -0.9f, 0, 2},
        {"started tilted sideways, at rest: below 0.05 no orbit", {0.04f, -1, 0}, {0.04f, -1, 0}, {}, 0, 0, 2},
        {"started tilted sideways, at rest: orbits by itself", {0.06f, -1, 0}, {0.06f, -1, 0}, {}, -1.8f, 0, 2},
        {"push along +z zooms out", {0, -1, 0}, {0, -1, 0}, {0, 0, 0.5f}, 0, -1, 2},
        {"push along -z zooms in", {0, -1, 0}, {0, -1, 0}, {0, 0, -0.5f}, 0, 1, 2},
        {"a push below 0.1 g zooms nothing", {0, -1, 0}, {0, -1, 0}, {0, 0, 0.08f}, 0, 0, 2},
        {"a hard push in stops at 100", {0, -1, 0}, {0, -1, 0}, {0, 0, -30}, 0, 60, 2},
        {"a hard push out stops at 20", {0, -1, 0}, {0, -1, 0}, {0, 0, 60}, 0, -120, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& s = TouchControl::State();
        s.m_StartGyroX = c.startGravity.x;
        s.m_StartGyroY = c.startGravity.y;
        engine::InputDriver::SetMotion({}, {}, c.gravity, c.push);
        // View, position and rotation are put back for each row, since the one before has moved
        // them; the loop shares one rig.
        CameraManager::SetfieldOfView(60);
        rig()->setPosition({0, 1, -4});
        rig()->setRotation({});
        Frame();
        const engine::Vector3 p = rig()->position();
        // RotateAround with positive degrees about up turns -z towards -x.
        const float angle = -std::atan2(p.x, -p.z) * 180 / 3.14159265f;
        // The orbit adds up over the steps, so the clamped tilt of 2.25 gives 6.75 degrees at
        // three steps and 0 when none ran.
        EXPECT_NEAR(angle, c.orbitDegrees * Steps(), 0.02f);
        // Clamping the total gives the same value as clamping after each step, because a row
        // pushes in one direction only. A push of -30 at three steps would reach 240 and ends at
        // 100.
        EXPECT_NEAR(Fov(), std::clamp(60 + c.fovChange * Steps(), 20.f, 100.f), 1e-3);
        // The second camera must follow the sensor zoom too, not just the touch zoom.
        EXPECT_FLOAT_EQ(Fov0(), Fov());
        if (Steps() > 0) {
            const engine::Vector3 f = rig()->forward();
            const float dist = std::sqrt(p.x * p.x + p.z * p.z);
            EXPECT_NEAR(f.y / std::sqrt(f.x * f.x + f.z * f.z), (c.lookRise - p.y) / dist, 2e-3);
        } else {
            // Without a fixed step the frame must leave the rotation alone, which shows that the
            // look is not applied in the per-frame update.
            EXPECT_LT(engine::Quaternion::Angle(rig()->rotation(), {}), 1e-3f);
        }
    }
    // The sensor zoom allows 100; the next touch brings it back to 50.
    CameraManager::SetfieldOfView(60);
    engine::InputDriver::SetMotion({}, {}, {0, -1, 0}, {0, 0, -30});
    Frame();
    EXPECT_FLOAT_EQ(Fov(), Steps() > 0 ? 100.f : 60.f);
    // Takes the push away first, so that steps within the drag's own frames don't widen the view
    // again.
    engine::InputDriver::SetMotion({}, {}, {0, -1, 0}, {});
    HintSeen();
    // The touch range ends at 50, so the view comes down from 100, or from 60 when no step ran, to
    // the same value.
    UIDriver::Drag({600, 100}, {600, 110}, 1);
    EXPECT_FLOAT_EQ(Fov(), 50);
}

TEST_P(SensorTiming, TheSensorModesNeedTheGyroscopeTheSwitchAndRoleOne) {
    // Strong enough for either mode: the tilt would orbit in Shooting, and the push of 0.05
    // exceeds the threshold that GyroControl needs to turn.
    engine::InputDriver::SetMotion(engine::Quaternion::Euler(10, 20, 30), {}, {-0.3f, -1, 0}, {0.05f, 0, 0});
    struct Case {
        const char* what;
        stage::CameraMode mode;
        std::function<void()> arrange;
    } cases[] = {
        {"Shooting without a gyroscope", stage::CameraMode::Shooting, [] { TouchControl::State().gyroBool = false; }},
        {"Shooting with isGyro off", stage::CameraMode::Shooting, [] { TouchControl::State().isGyro = false; }},
        {"Shooting without role 1", stage::CameraMode::Shooting, [] { avatar::RoleManager::Roles().erase("1"); }},
        {"GyroControl without a gyroscope", stage::CameraMode::GyroControl,
         [] { TouchControl::State().gyroBool = false; }},
        {"GyroControl with isGyro off", stage::CameraMode::GyroControl, [] { TouchControl::State().isGyro = false; }},
        {"the default mode", stage::CameraMode::Default, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts with all conditions met, so that only its own change can hold the
        // camera still. Without this the switch turned off by one row would hide the next row's
        // cause.
        TouchControl::State().gyroBool = true;
        TouchControl::State().isGyro = true;
        // Erasing the entry removed the role from the table but not from the scene, so the same
        // object can be entered again.
        if (!avatar::RoleManager::Roles().contains("1")) avatar::RoleManager::Roles()["1"] = role;
        CameraManager::cameraMode = c.mode;
        c.arrange();
        CameraManager::SetfieldOfView(60);
        rig()->setPosition({0, 1, -4});
        rig()->setRotation({});
        Frame();
        Frame();
        EXPECT_TRUE(NearVec(rig()->position(), {0, 1, -4}));
        EXPECT_LT(engine::Quaternion::Angle(rig()->rotation(), {}), 1e-3f);
        EXPECT_FLOAT_EQ(Fov(), 60);
    }
}

TEST_P(SensorTiming, GyroControlClosesFourTenthsOfTheTurnEachFixedStepAbovePointZeroOneFiveG) {
    CameraManager::cameraMode = stage::CameraMode::GyroControl;
    const engine::Quaternion attitude = engine::Quaternion::Euler(10, 20, 30);
    const engine::Quaternion target = TouchControl::State().cameraBase *
                                      TouchControl::ConvertRotation(attitude.x, attitude.y, attitude.z, attitude.w);
    // The full angle from the unrotated rig to the target; the rows state what share of it is
    // left.
    const float start = engine::Quaternion::Angle(engine::Quaternion{}, target);
    struct Case {
        engine::Vector3 push;
        // Each step leaves 0.6 of the angle, so one step gives 0.6, three give 0.216 and none
        // gives 1. A push of exactly 0.015 still does nothing. In the third row both axes are
        // below 0.015 but the length is 0.0156, so it is the length that counts.
        float remaining;  // of the start angle, after one frame
    } cases[] = {
        {{0.01f, 0, 0}, 1},
        {{0.015f, 0, 0}, 1},
        {{0, 0.01f, 0.012f}, static_cast<float>(std::pow(0.6, GetParam()))},  // 0.0156 g
        {{0.02f, 0, 0}, static_cast<float>(std::pow(0.6, GetParam()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push.x + c.push.y + c.push.z);
        engine::InputDriver::SetMotion(attitude, {}, {0, -1, 0}, c.push);
        // Back to the start angle, or the share left by the previous row would be multiplied into
        // this one.
        rig()->setRotation({});
        Frame();
        EXPECT_NEAR(engine::Quaternion::Angle(rig()->rotation(), target), start * c.remaining, 0.05f);
    }
}

// Three rates separate per-step from per-frame work: 0 shows what happens without a step, 3 shows
// whether effects add up.
INSTANTIATE_TEST_SUITE_P(FixedSteps, SensorTiming, ::testing::Values(0, 1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "PerFrame"; });

}  // namespace
}  // namespace stage_test
