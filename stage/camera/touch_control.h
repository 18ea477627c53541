#pragma once
// The rig's hands-on control: what fingers and the motion sensor do to the
// stage camera. InstallTouchControl fills the rig's CameraControlSteps:
//
// - set-up: the hint panel "GestureUIPanel/Move_UI_Panel" with its image,
//   the slider "GestureUIPanel/GestureUI_Slider", the gyroscope (switched on
//   when the platform has one) and the sensor reference (gravity x and y as
//   read now);
// - each frame: the hint timer (from 1 s "UIKey" = 1 is stored and saved and
//   the image fades to 0 over 1 s; at 2 s the hint hides and multi-touch
//   comes back) and the height slider ((height - 0.86) * 1.0526316; hidden
//   at field of view 50);
// - late: taps on a role collider in "ClickRoleCllider" play a reaction clip
//   while `isInHomePage` is on and the current role's body layer stands in
//   "Female_stand"; then, while `isControl`: a pinch zooms both cameras by
//   the change of finger distance / 50 px; a drag turns the role (or orbits
//   the rig around "QMBControl") by dx * frame time * damping degrees and,
//   below field of view 50, moves the rig down by dy * moveSpeed within
//   0.86..1.81 m; the view is then kept within 20..50 degrees;
// - fixed steps: `Shooting` (the sideways tilt orbits around role "1", a push
//   along z zooms up to 100 degrees, the look rises by the tilt difference)
//   and `GyroControl` (the rig turns towards cameraBase * the attitude).
//
// The sensor reference is gravity as read, while each reading is negated:
// at rest the difference is -2 x the start tilt. Content is tuned to that
// rule (it sets the look height), so it stays. Main thread only.

#include <string>

#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class GameObject;
class Image;
class Slider;
class Transform;
}  // namespace engine

namespace stage {

class CameraManager;

struct RigTouchState {
    float moveSpeed = 0.0006f;
    float damping = 3;
    engine::Ref<engine::GameObject> gesture_UI_Panel;
    engine::Ref<engine::Image> gesture_image;
    engine::Ref<engine::Slider> gesture_UI_slider;
    bool gesture_UI_OP = false;
    float gesture_UI_closeTime = 0;  // never reset
    bool gesture_UI_sliderOP = false;
    engine::Touch oldTouch1, oldTouch2;
    bool gyroBool = false;
    bool isGyro = true;
    float m_StartGyroX = 0, m_StartGyroY = 0, m_StartGyroZ = 0;
    float m_CurGyroX = 0, m_CurGyroY = 0, m_CurGyroZ = 0;
    float diff_X = 0, diff_Y = 0, diff_Z = 0;
    engine::Quaternion cameraBase = engine::Quaternion::Euler(90, -90, 0);
};

class TouchControl {
public:
    // The rig's touch state (one rig per process); fresh at each rig set-up.
    static RigTouchState& State();
    // Fills CameraManager::controlSteps with the steps above.
    static void Install();

    static void SetUp(CameraManager& rig);
    static void HintAndSlider(CameraManager& rig);
    static void TapReactions(CameraManager& rig);
    static void TouchGestures(CameraManager& rig);
    static void MotionSensor(CameraManager& rig);
    // One fixed step of the Shooting mode around `role`.
    static void Shooting(engine::Transform* role);
    static void GyroControl();

    // (x, y, -z, -w): the sensor's attitude in the stage's hands.
    static engine::Quaternion ConvertRotation(float x, float y, float z, float w);
    // The main scene's hint canvas "GestureUIPanel" (its "Move_UI_Panel" with
    // an image and "GestureUI_Slider", both hidden, neither a raycast
    // target, so touches over them still steer) and the orbit centre
    // "QMBControl" where the role stands. Before the rig is made.
    static void BuildGestureUI();
    static void BuildOrbitCentre();

    // The clip a tap on a collider of that name plays; empty for none.
    static std::string ReactionFor(const std::string& colliderName);
};

}  // namespace stage
