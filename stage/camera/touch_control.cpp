/*
 * Implements the hands-on control of the camera rig as steps that the rig calls through its slots.
 * Touches zoom the cameras, turn the role or orbit the rig, and shift the rig's height; taps on a
 * role start a reaction; the motion sensor drives two further modes. The steps share one state
 * object, which SetUp resets and fills from the gesture panel, so that panel has to be built
 * first. Pinch starts the first-use hint and HintAndSlider ends it.
 */
#include "stage/camera/touch_control.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "avatar/registry/role_manager.h"
#include "core/app_const.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/layer_mask.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/io/player_prefs.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "records/role_setting.h"
#include "stage/camera/camera_manager.h"

namespace stage {

namespace {

// World heights in metres between which a drag may move the rig. The slider factor in
// HintAndSlider is derived from this span, so change them together.
constexpr float kLowest = 0.86f, kHighest = 1.81f;
// Field-of-view limits in degrees. The 50 also serves as the mark for "fully zoomed out", which
// switches off the slider and vertical dragging.
constexpr float kWidest = 50, kNarrowest = 20, kSensorWidest = 100;

engine::Camera* Camera0() {
    engine::GameObject* child = engine::GameObject::Find("camera0");
    return child ? child->GetComponent<engine::Camera>() : nullptr;
}

// Both cameras' fields of view.
void AddFieldOfView(float delta) {
    // The change is relative and unlimited here; callers run ClampFieldOfView afterwards.
    if (engine::Camera* rig = CameraManager::RigCamera()) rig->setFieldOfView(rig->fieldOfView() + delta);
    if (engine::Camera* c = Camera0()) c->setFieldOfView(c->fieldOfView() + delta);
}

// Only the rig camera is measured, but the correction goes through SetfieldOfView, which sets
// "camera0" to the same limit.
void ClampFieldOfView(float widest) {
    engine::Camera* rig = CameraManager::RigCamera();
    if (!rig) return;
    if (rig->fieldOfView() < kNarrowest) CameraManager::SetfieldOfView(kNarrowest);
    if (rig->fieldOfView() > widest) CameraManager::SetfieldOfView(widest);
}

// Without an event system no touch counts as being over the UI.
bool OverUI(const engine::Touch& t) {
    engine::EventSystem* es = engine::EventSystem::current();
    return es && es->IsPointerOverGameObject(t.fingerId);
}

float Distance(const engine::Touch& a, const engine::Touch& b) {
    const float dx = a.position.x - b.position.x, dy = a.position.y - b.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Null for an unknown id as well as for a role whose object was destroyed.
engine::Transform* RoleTransform(const std::string& id) {
    auto& roles = avatar::RoleManager::Roles();
    auto it = roles.find(id);
    engine::GameObject* go = it == roles.end() ? nullptr : it->second.get();
    return go ? go->transform() : nullptr;
}

// Zooms by the change in finger distance since the previous call. The clip player is stopped first
// so that a running camera clip does not compete with the fingers.
void Pinch(RigTouchState& s) {
    if (engine::Animation* player = CameraManager::Animation.get()) player->Stop();
    const engine::Touch t0 = engine::Input::GetTouch(0), t1 = engine::Input::GetTouch(1);
    // A newly landed second finger only sets the baseline; otherwise the first step would be
    // measured against touches of an earlier gesture and the view would jump.
    if (t1.phase == engine::TouchPhase::Began) {
        s.oldTouch1 = t0;
        s.oldTouch2 = t1;
        return;
    }
    if (engine::Slider* slider = s.gesture_UI_slider.get()) slider->gameObject()->SetActive(true);
    s.gesture_UI_sliderOP = true;
    // UIKey stays 0 until the hint has been shown. The first pinch opens the hint and turns
    // multi-touch off, yet still zooms in this call; later calls return early until HintAndSlider
    // ends the hint.
    if (engine::PlayerPrefs::GetInt("UIKey", 0) == 0) {
        if (engine::GameObject* panel = s.gesture_UI_Panel.get()) panel->SetActive(true);
        if (s.gesture_UI_OP) return;
        s.gesture_UI_OP = true;
        engine::Input::setMultiTouchEnabled(false);
    }
    // Fifty pixels make one degree. Fingers going from 200 to 300 pixels apart give a step of 2,
    // so 40 degrees becomes 38: spreading zooms in.
    const float step = (Distance(t0, t1) - Distance(s.oldTouch1, s.oldTouch2)) / 50.f;
    AddFieldOfView(-step);
    s.oldTouch1 = t0;
    s.oldTouch2 = t1;
}

// A mainly horizontal drag turns the role or orbits the rig. The height step below is separate and
// uses the vertical part of any drag, even a mainly horizontal one.
void Drag(RigTouchState& s) {
    const engine::Touch t = engine::Input::GetTouch(0);
    const float dx = t.deltaPosition.x, dy = t.deltaPosition.y;
    const float degrees = dx * engine::Time::deltaTime() * s.damping;
    if (std::abs(dy) < std::abs(dx)) {
        if (CameraManager::IsRotateType) {
            engine::GameObject* centre = engine::GameObject::Find("QMBControl");
            engine::Transform* rig = CameraManager::Tran();
            if (centre && rig) rig->RotateAround(centre->transform()->position(), engine::Vector3::up(), degrees);
        } else {
            engine::Transform* role = nullptr;
            // IsModle is used as a role id. The search by object name applies only when it is
            // empty; an id that is not registered turns nothing.
            if (!CameraManager::IsModle.empty()) {
                role = RoleTransform(CameraManager::IsModle);
            } else if (engine::GameObject* female = engine::GameObject::Find("FemaleRole(Clone)")) {
                role = female->transform();
                engine::Debug::Log("获取不到人，用其他查找方法");
            }
            // Opposite in sign to the orbit above, because turning the role one way looks like
            // moving the camera the other way round it.
            if (role) role->Rotate(engine::Vector3::up(), -degrees, engine::Space::Self);
            if (dx < 0) engine::Debug::Log(CameraManager::TarPointID);
        }
    }
    engine::Camera* cam = CameraManager::RigCamera();
    engine::Transform* rig = CameraManager::Tran();
    // Height changes only while zoomed in. Comparing with exactly 50 works because
    // ClampFieldOfView stores that very value at the limit.
    if (cam && rig && cam->fieldOfView() != kWidest && t.phase == engine::TouchPhase::Moved) {
        engine::Vector3 p = rig->position();
        p.y = std::clamp(p.y - dy * s.moveSpeed, kLowest, kHighest);
        rig->setPosition(p);
    }
}

}  // namespace

// Created on first use and shared by all the steps.
RigTouchState& TouchControl::State() {
    static RigTouchState state;
    return state;
}

void TouchControl::Install() {
    CameraManager::controlSteps.setUp = SetUp;
    CameraManager::controlSteps.hintAndSlider = HintAndSlider;
    CameraManager::controlSteps.tapReactions = TapReactions;
    CameraManager::controlSteps.touchGestures = TouchGestures;
    CameraManager::controlSteps.motionSensor = MotionSensor;
}

// Flips z and w to bring the sensor's right-handed attitude into the engine's left-handed axes:
// (0.1, 0.2, 0.3, 0.9) becomes (0.1, 0.2, -0.3, -0.9).
engine::Quaternion TouchControl::ConvertRotation(float x, float y, float z, float w) { return {x, y, -z, -w}; }

// Matching is case-sensitive and the first hit wins, so a name with both "Head" and "Body" gets
// the head reaction. An empty result means no reaction.
std::string TouchControl::ReactionFor(const std::string& name) {
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (has("Head")) return "Animations/Unity/10femaleani_toutong";
    if (has("Body")) return "Animations/Unity/5femaleani_dazhaohu";
    if (has("Arm") || has("Leg")) return "Animations/Unity/16femaleani_shengqi";
    return {};
}

// SetUp finds these objects by name, so names here and there must match. Hint and slider start
// hidden until a pinch shows them.
void TouchControl::BuildGestureUI() {
    engine::GameObject* root = engine::GameObject::Create("GestureUIPanel");
    // Converted before any child is attached, since the children are parented to the transform
    // that the root has from then on.
    engine::RectTransform::ConvertInPlace(root);
    root->AddComponent<engine::Canvas>()->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    auto child = [&](const char* name, engine::Vector2 size, engine::Vector2 at) {
        engine::GameObject* go = engine::GameObject::Create(name);
        auto* rt = engine::RectTransform::ConvertInPlace(go);
        rt->SetParent(root->transform(), false);
        rt->setSizeDelta(size);
        rt->setAnchoredPosition(at);
        return go;
    };
    engine::GameObject* hint = child("Move_UI_Panel", {400, 240}, {0, 0});
    auto* image = hint->AddComponent<engine::Image>();
    image->setColor({0, 0, 0, 0.6f});
    // Keeps the hint from catching touches, which OverUI would otherwise take for UI touches and
    // so block the gestures.
    image->raycastTarget = false;
    hint->SetActive(false);
    engine::GameObject* slider = child("GestureUI_Slider", {40, 400}, {300, 0});
    auto* s = slider->AddComponent<engine::Slider>();
    s->setDirection(engine::SliderDirection::BottomToTop);
    slider->SetActive(false);
}

// Drag looks this object up by name as the centre of its orbit; without it, horizontal drags in
// rotate mode do nothing.
void TouchControl::BuildOrbitCentre() { engine::GameObject::Create("QMBControl"); }

void TouchControl::SetUp(CameraManager&) {
    RigTouchState& s = State();
    // Starting from a fresh state drops references and timers left by an earlier rig. Parts not
    // found below stay null, and the steps skip them.
    s = RigTouchState{};
    if (engine::GameObject* panel = engine::GameObject::FindIncludingInactive("GestureUIPanel")) {
        if (engine::Transform* hint = panel->transform()->Find("Move_UI_Panel")) {
            s.gesture_UI_Panel = hint->gameObject();
            s.gesture_image = hint->gameObject()->GetComponent<engine::Image>();
        }
        if (engine::Transform* slider = panel->transform()->Find("GestureUI_Slider"))
            s.gesture_UI_slider = slider->gameObject()->GetComponent<engine::Slider>();
    }
    s.gyroBool = engine::Input::gyroSupported();
    if (s.gyroBool) {
        engine::Input::gyro().enabled = true;
        s.m_StartGyroX = engine::Input::gyro().gravity.x;
        s.m_StartGyroY = engine::Input::gyro().gravity.y;
    }
}

void TouchControl::HintAndSlider(CameraManager&) {
    RigTouchState& s = State();
    // The hint runs on accumulated frame time: after one second it is stored as shown and starts
    // to fade, after two it is closed.
    if (s.gesture_UI_OP) {
        s.gesture_UI_closeTime += engine::Time::deltaTime();
        if (s.gesture_UI_closeTime >= 1) {
            engine::PlayerPrefs::SetInt("UIKey", 1);
            engine::PlayerPrefs::Save();
            if (engine::Image* image = s.gesture_image.get()) engine::Tweens::Fade(image, 0, 1);
        }
        if (s.gesture_UI_closeTime >= 2) {
            s.gesture_UI_OP = false;
            if (engine::GameObject* panel = s.gesture_UI_Panel.get()) panel->SetActive(false);
            // Undoes the switch-off in Pinch; without it a second finger would stay unreported and
            // zooming would be impossible.
            engine::Input::setMultiTouchEnabled(true);
        }
    }
    engine::Camera* cam = CameraManager::RigCamera();
    engine::Slider* slider = s.gesture_UI_slider.get();
    if (cam && cam->fieldOfView() == kWidest) {
        if (slider) slider->gameObject()->SetActive(false);
        s.gesture_UI_sliderOP = false;
    } else if (s.gesture_UI_sliderOP && slider) {
        // The factor is 1 / (1.81 - 0.86), mapping the height range to 0..1: a rig at 1.335 puts
        // the slider at 0.5.
        if (engine::Transform* rig = CameraManager::Tran())
            slider->setValue((rig->position().y - kLowest) * 1.0526316f);
    }
}

// Reacts only in the frame a single touch begins, so holding the finger down does not repeat the
// reaction.
void TouchControl::TapReactions(CameraManager&) {
    if (!CameraManager::isInHomePage || engine::Input::touchCount() != 1) return;
    const engine::Touch t = engine::Input::GetTouch(0);
    if (t.phase != engine::TouchPhase::Began) return;
    const std::string& id = AppConst::currentRoleID;
    auto it = animation::ZKAtorManager::UnityAnimators.find(id);
    engine::Animator* animator = it == animation::ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
    // Only a role standing idle reacts, so a tap does not cut into another animation.
    if (!animator || !animator->GetCurrentAnimatorStateInfo(avatar::RoleSetting::BodyAnimatorLayer).IsName("Female_stand"))
        return;
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    const engine::Ray ray = cam->ScreenPointToRay({t.position.x, t.position.y, 0});
    engine::RaycastHit hit;
    // The mask limits the ray to the role click layer; colliders on other layers neither react nor
    // block it.
    if (!engine::Physics::Raycast(ray, hit, engine::Physics::kInfinity,
                                  engine::LayerMask::GetMask(avatar::RoleSetting::ClickRoleLayerName)) ||
        !hit.collider)
        return;
    const std::string name = hit.collider->gameObject()->name();
    engine::Debug::Log(name);
    const std::string clip = ReactionFor(name);
    if (!clip.empty()) animation::UnityAtorManager::AddAndPlayUnityAnimation(id, clip);
}

void TouchControl::TouchGestures(CameraManager&) {
    const int count = engine::Input::touchCount();
    // Only the first touch is tested: if it is over the UI, the whole gesture is ignored, second
    // finger included.
    if (count == 0 || OverUI(engine::Input::GetTouch(0))) return;
    RigTouchState& s = State();
    if (count >= 2) Pinch(s);
    else Drag(s);
    ClampFieldOfView(kWidest);
}

void TouchControl::MotionSensor(CameraManager&) {
    RigTouchState& s = State();
    // Needs both a supported sensor and the isGyro switch. The Default camera mode falls through
    // to no action.
    if (!s.gyroBool || !s.isGyro) return;
    switch (CameraManager::cameraMode) {
        case CameraMode::Shooting:
            if (engine::Transform* role = RoleTransform("1")) Shooting(role);
            break;
        case CameraMode::GyroControl: GyroControl(); break;
        default: break;
    }
}

// Orbits the rig around the role by device tilt, zooms on a push along the device's z axis, then
// aims at the role again.
void TouchControl::Shooting(engine::Transform* role) {
    RigTouchState& s = State();
    engine::Transform* rig = CameraManager::Tran();
    if (!role || !rig) return;
    const engine::Gyroscope& g = engine::Input::gyro();
    s.m_CurGyroX = -g.gravity.x;
    s.m_CurGyroY = -g.gravity.y;
    s.m_CurGyroZ = -g.userAcceleration.z;
    s.diff_X = s.m_CurGyroX - s.m_StartGyroX;
    s.diff_Y = s.m_CurGyroY - s.m_StartGyroY;
    s.diff_Z = s.m_CurGyroZ - s.m_StartGyroZ;
    const engine::Vector3 centre = role->position();
    // Tilt up to 0.05 is ignored as noise. The difference is capped at 0.15, so one step turns at
    // most 2.25 degrees: 0.1 gives 1.5, 0.4 gives 2.25.
    if (std::abs(s.m_CurGyroX) > 0.05f)
        rig->RotateAround(centre, {0, 1, 0}, std::clamp(s.diff_X, -0.15f, 0.15f) * 15.f);
    if (g.userAcceleration.z > 0.1f || g.userAcceleration.z < -0.1f) AddFieldOfView(2 * s.diff_Z);
    // Must follow the orbit, since the aim depends on the rig's new position. The y difference
    // raises or lowers the point looked at.
    rig->LookAt(engine::Vector3{centre.x, centre.y + s.diff_Y, centre.z});
    s.diff_X = s.diff_Y = s.diff_Z = 0;
    ClampFieldOfView(kSensorWidest);
}

void TouchControl::GyroControl() {
    engine::Transform* rig = CameraManager::Tran();
    if (!rig) return;
    const engine::Gyroscope& g = engine::Input::gyro();
    const engine::Vector3 a = g.userAcceleration;
    // Below this acceleration the device counts as still and the rig keeps its rotation, which
    // stops sensor noise from shaking the view.
    if (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) <= 0.015f) return;
    const engine::Quaternion q = g.attitude;
    // Each step covers 40 percent of the remaining turn, smoothing the motion: after three steps
    // towards a fixed attitude about 22 percent is left.
    rig->setRotation(engine::Quaternion::Slerp(rig->rotation(), State().cameraBase * ConvertRotation(q.x, q.y, q.z, q.w), 0.4f));
}

}  // namespace stage
