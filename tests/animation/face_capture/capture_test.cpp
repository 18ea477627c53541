// Host-path face capture over the replaying library and a scripted camera:
// what the head, the IK targets, the animator and the library are given.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/mobile_zk.h"
#include "animation/unity_ator_manager.h"
#include "animation/ik_controller.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/application.h"
#include "engine/device/web_cam_texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "replay_library.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::Mobile_ZK;
using engine::Quaternion;

// Every byte is 128, alpha included, which is the "first=128" in the library's call lines. A 200 x
// 120 picture takes 96000 bytes; the cast comes before the product so that it is computed as
// size_t.
engine::CameraFrame Grey(int width, int height) {
    engine::CameraFrame f;
    f.width = width;
    f.height = height;
    f.rgba.assign(static_cast<std::size_t>(width) * height * 4, 128);
    return f;
}

// A quaternion and its negative are the same rotation, hence the absolute value of the dot
// product. For unit quaternions the dot is the cosine of half the angle between them, so a
// tolerance of 0.001 accepts about 5 degrees of difference.
bool Same(Quaternion a, Quaternion b, float tolerance = 1e-3f) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::abs(std::abs(dot) - 1.f) < tolerance;
}

// Sets up two scripted cameras, a replaying library and a role with a neck bone and an IK
// controller. A test opens the view, waits until Capturing holds, pushes library results and runs
// one frame for each to take effect.
class CaptureTest : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        replay_ = std::make_unique<ReplayLibrary>();
        Mobile_ZK::ResetClassState();
        engine::CameraPermission::Reset();
        engine::Screen::setOrientation(engine::ScreenOrientation::Portrait);
        back_ = std::make_shared<engine::ScriptedFrameSource>();
        front_ = std::make_shared<engine::ScriptedFrameSource>();
        engine::WebCamTexture::SetDevices({{{"back", false}, back_}, {{"front", true}, front_}});
        // Sensor frames are portrait turned a quarter: a 200 x 120 picture
        // arrives as 120 x 200.
        back_->Push(Grey(200, 120));
        front_->Push(Grey(200, 120));
        role_ = MakeRole("1");
        neck_ = engine::GameObject::Create("Bip001 Neck");
        // Parented without keeping the world position, so the neck has no rotation of its own. The
        // expected angles of the head turn cases assume this rest pose.
        neck_->transform()->SetParent(role_->transform()->Find("Bip001"), false);
        ik_ = role_->AddComponent<animation::IKController>();
        // Starts disabled so that a test can tell whether capture switched it on: with neck roll
        // it does, without it the controller stays off.
        ik_->setEnabled(false);
    }
    void TearDown() override {
        // The view goes first, while the cameras and the library it uses still exist. Tests that
        // destroy it themselves set view_ to null, so it is not destroyed twice.
        if (view_) engine::DestroyImmediate(view_);
        engine::WebCamTexture::ResetDevices();
        engine::CameraPermission::Reset();
        Mobile_ZK::ResetClassState();
        replay_.reset();
        AnimationCommandFixture::TearDown();
    }

    // The view as the backdrop manager opens it; true once capture estimates.
    Mobile_ZK* Open(bool neckRoll = true) {
        view_ = engine::Instantiate(Mobile_ZK::BuildTemplate());
        auto* zk = view_->GetComponent<Mobile_ZK>();
        // The numbers are, in order, the neck's follow 0.5, the factors X 1, Y 3 and Z 2, the
        // spine's follow 0.1 and the spine divisor 3. The expected angles in
        // HeadTurnDrivesNeckSpineAndWeights are worked out from them. Init runs before ToggleAni
        // so that capture starts with these targets.
        zk->Init(neck_->transform(), ik_, neckRoll, 0.5f, 1, 3, 2, 0.1f, 3);
        zk->ToggleAni(true, neckRoll, "1", "");
        return zk;
    }
    bool Capturing(Mobile_ZK* zk) {
        // Asks for a real call to the library as well as the flags, because results pushed before
        // estimation runs would say nothing about the frame a test means.
        return RunUntil([&] { return zk->started && Mobile_ZK::aniOn && !replay_->CallsOf("estimate").empty(); });
    }

    std::unique_ptr<ReplayLibrary> replay_;
    std::shared_ptr<engine::ScriptedFrameSource> back_, front_;
    engine::GameObject* role_ = nullptr;
    engine::GameObject* neck_ = nullptr;
    engine::GameObject* view_ = nullptr;
    animation::IKController* ik_ = nullptr;
};

// One raw library result: the three head angles, then the blendshape weights from index 3, so
// weight i is at 3 + i. A result is 59 values long; what a test does not set stays 0.
std::vector<float> Pose(float pitch, float yaw, float roll) {
    std::vector<float> raw(59, 0.f);
    raw[0] = pitch, raw[1] = yaw, raw[2] = roll;
    return raw;
}

TEST_F(CaptureTest, HeadTurnDrivesNeckSpineAndWeights) {
    // Yaw drives X, roll drives Y and pitch drives Z with its sign turned, on top of a fixed -20
    // for the neck and 15 for the spine. Pitch 6 gives neck Z = -20 - 6 * 0.5 * 2 = -26 and spine
    // Z = 15 - 6 * 0.1 * 2 / 3 = 14.6. Yaw 10 gives neck X = 10 * 0.5 * 1 = 5 and spine X = 10 *
    // 0.1 * 1 / 3 = 0.3333.
    struct Case {
        float pitch, yaw, roll;
        engine::Vector3 neck, spine;  // Euler degrees
    };
    // Factors X 1, Y 3, Z 2, follow 0.5 and 0.1, spine divisor 3, neck at rest.
    const Case cases[] = {
        {0, 10, 0, {5, 0, -20}, {0.3333f, 0, 15}},
        {0, 0, 4, {0, 6, -20}, {0, 0.4f, 15}},
        {6, 0, 0, {0, 0, -26}, {0, 0, 14.6f}},
        {-3, -8, 2, {-4, 3, -17}, {-0.2667f, 0.2f, 15.2f}},
    };
    Mobile_ZK* zk = Open();
    ASSERT_TRUE(Capturing(zk));
    EXPECT_TRUE(ik_->enabled());
    for (const auto& c : cases) {
        auto raw = Pose(c.pitch, c.yaw, c.roll);
        raw[3 + 17] = 64;  // jawOpen
        // Pushed before the frame, so the estimate made in that frame returns it and the targets
        // can be checked straight after.
        replay_->Push(0, raw);
        engine::Player::Frame();
        EXPECT_TRUE(Same(ik_->quaternion, Quaternion::Euler(c.neck))) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_TRUE(Same(ik_->quaternion_spine, Quaternion::Euler(c.spine))) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_FLOAT_EQ(Head(role_)->GetBlendShapeWeight(17), 64);
    }
    // Every estimate takes the camera's sensor-sized frame with the portrait codes.
    EXPECT_EQ(replay_->CallsOf("estimate").back(),
              "estimate 120x200 first=128 len=640 smooth=1 color=2 flip=0 rotate=3 tongue=1");
    EXPECT_EQ(replay_->CallsOf("init").at(0), "init 1 " + engine::Application::persistentDataPath() + " 1 1");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "Init error code is Ox0"));
}

TEST_F(CaptureTest, AFailedEstimateIsLoggedAndZeroesTheFace) {
    Mobile_ZK* zk = Open(false);
    ASSERT_TRUE(Capturing(zk));
    auto raw = Pose(0, 0, 0);
    raw[3] = 90;
    // A good frame raises weight 0 to 90 first; otherwise the later 0 could not be told from a
    // face that was never driven.
    replay_->Push(0, raw);
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(Head(role_)->GetBlendShapeWeight(0), 90);
    replay_->Push(0x1A4);
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(Head(role_)->GetBlendShapeWeight(0), 0);
    // The code is logged in upper-case hex after "Ox", written with the letter O, so the expected
    // text has to be spelt the same way.
    EXPECT_TRUE(LogContains(engine::LogType::Log, "getExpression error code is Ox1A4"));
    EXPECT_FALSE(ik_->enabled());
}

TEST_F(CaptureTest, CaptureOffRestoresTheFaceAndLetsTheCameraGo) {
    engine::Animator* animator = EngineAnimator("1");
    // Kept to show that switching off puts back this very controller, not the override controller
    // used while capture runs.
    const auto before = animator->runtimeAnimatorController();
    Mobile_ZK* zk = Open();
    ASSERT_TRUE(Capturing(zk));
    auto& overrides = animation::UnityAtorManager::unityAnimatorOverrideControllerMap;
    ASSERT_TRUE(overrides.count("1"));
    EXPECT_NE((*overrides["1"])["stand_face"]->name(), "stand_face");  // the empty clip plays meanwhile
    auto raw = Pose(0, 0, 0);
    // Indices 3 to 54 are weights 0 to 51. The check after capture goes over all 64 shapes, so it
    // also covers the twelve that this loop leaves out.
    for (int i = 3; i < 55; ++i) raw[i] = 30;
    replay_->Push(0, raw);
    engine::Player::Frame();
    ASSERT_FLOAT_EQ(Head(role_)->GetBlendShapeWeight(5), 30);

    zk->ToggleAni(false, true, "1", "");
    for (int i = 0; i < 64; ++i) EXPECT_EQ(Head(role_)->GetBlendShapeWeight(i), 0.f) << i;
    EXPECT_EQ(animator->runtimeAnimatorController(), before);
    EXPECT_EQ((*overrides["1"])["stand_face"]->name(), "stand_face");
    // The face layer starts in "face_idle" and no transition leads to "stand_face", so finding it
    // after one frame shows that switching off played it.
    engine::Player::Frame();
    EXPECT_EQ(StateOn("1", 2), "stand_face");
    EXPECT_FALSE(Mobile_ZK::aniOn);
    EXPECT_EQ(zk->webCamTexture(), nullptr);
    EXPECT_FALSE(zk->image->enabled());
    // The IK controller keeps its last targets and stays on.
    EXPECT_TRUE(ik_->enabled());
}

// The button's flag picks the camera, false for "back" and true for "front", and turns arf by 180
// or 0 degrees about z. The view was opened with neck roll, yet after the switch a new head pose
// no longer moves the targets, although the IK controller stays enabled.
TEST_F(CaptureTest, ACameraSwitchRestartsWithoutNeckRollAndFreezesTheTargets) {
    Mobile_ZK* zk = Open(true);
    ASSERT_TRUE(Capturing(zk));
    replay_->Push(0, Pose(0, 10, 0));
    engine::Player::Frame();
    const Quaternion neck = ik_->quaternion, spine = ik_->quaternion_spine;
    const std::size_t before = replay_->CallsOf("estimate").size();

    zk->OnButtonEnvent("1", false);
    EXPECT_TRUE(Same(zk->arf->transform()->localRotation(), Quaternion::Euler(0, 0, 180)));
    replay_->Push(0, Pose(5, 30, 8));
    // At least three further estimates must have run, so the pushed pose has had time to act
    // before the targets are compared with the saved ones.
    ASSERT_TRUE(RunUntil([&] { return zk->started && replay_->CallsOf("estimate").size() > before + 2; }));
    EXPECT_EQ(zk->webCamTexture()->deviceName(), "back");
    EXPECT_TRUE(Same(ik_->quaternion, neck));
    EXPECT_TRUE(Same(ik_->quaternion_spine, spine));
    EXPECT_TRUE(ik_->enabled());
    EXPECT_TRUE(Mobile_ZK::aniOn);
    EXPECT_EQ(replay_->CallsOf("create").size(), 1u);  // the estimator is kept

    zk->OnButtonEnvent("1", true);
    EXPECT_TRUE(Same(zk->arf->transform()->localRotation(), Quaternion::Euler(0, 0, 0)));
    // The width test waits for the new camera's 120-wide frame; a camera object alone does not
    // mean that a picture has arrived.
    ASSERT_TRUE(RunUntil([&] { return zk->started && zk->webCamTexture() && zk->webCamTexture()->width() > 100; }));
    EXPECT_EQ(zk->webCamTexture()->deviceName(), "front");
}

TEST_F(CaptureTest, ASwitchNamingAnotherRoleKeepsEachRolesController) {
    engine::GameObject* other = MakeRole("2");
    (void)other;
    // Gives role 2 a controller that can be recognised. Capture was opened for role 1, so
    // switching off under "2" must leave this one in place and not hand role 2 the controller of
    // role 1.
    auto own = std::make_shared<engine::AnimatorOverrideController>(EngineAnimator("2")->runtimeAnimatorController(), "two");
    EngineAnimator("2")->setRuntimeAnimatorController(own);
    const auto first = EngineAnimator("1")->runtimeAnimatorController();
    Mobile_ZK* zk = Open(false);
    ASSERT_TRUE(Capturing(zk));
    zk->OnButtonEnvent("2", true);
    zk->ToggleAni(false, false, "2", "");
    EXPECT_EQ(EngineAnimator("2")->runtimeAnimatorController(), own);
    EXPECT_NE(EngineAnimator("2")->runtimeAnimatorController(), first);
}

TEST_F(CaptureTest, TheScreenOrientationSetsTheCodesOfTheNextFrame) {
    Mobile_ZK* zk = Open(false);
    ASSERT_TRUE(Capturing(zk));
    struct Case {
        engine::ScreenOrientation orientation;
        const char* codes;
    };
    using O = engine::ScreenOrientation;
    // Portrait comes last because the fixture starts in it; this way the change back to it is
    // checked too.
    const Case cases[] = {
        {O::LandscapeLeft, "flip=3 rotate=0"},  {O::PortraitUpsideDown, "flip=3 rotate=0"},
        {O::LandscapeRight, "flip=0 rotate=0"}, {O::AutoRotation, "flip=0 rotate=0"},
        {O::Portrait, "flip=0 rotate=3"},
    };
    for (const auto& c : cases) {
        engine::Screen::setOrientation(c.orientation);
        engine::Player::Frame();
        EXPECT_NE(replay_->CallsOf("estimate").back().find(c.codes), std::string::npos)
            << static_cast<int>(c.orientation) << ": " << replay_->CallsOf("estimate").back();
        // Reads the digits out of the text: position 5 is the flip code and position 14 the rotate
        // code, so "flip=3 rotate=0" gives 30 on both sides. This works only while both codes have
        // one digit.
        EXPECT_EQ(zk->flipCode * 10 + zk->rotateCode,
                  (c.codes[5] - '0') * 10 + (c.codes[14] - '0'));
    }
}

TEST_F(CaptureTest, TheMultithreadSwitchEstimatesEverySecondFrame) {
    Mobile_ZK* zk = Open(false);
    ASSERT_TRUE(Capturing(zk));
    zk->SwitchMultiThread(true);
    EXPECT_EQ(replay_->CallsOf("multithread").size(), 1u);
    // Sets the phase of the alternation, so that the first frame below is one that estimates.
    // Without it the counts could start with 0.
    zk->counttwice = 0;
    std::vector<std::size_t> counts;
    const std::size_t start = replay_->CallsOf("estimate").size();
    for (int i = 0; i < 6; ++i) {
        engine::Player::Frame();
        counts.push_back(replay_->CallsOf("estimate").size() - start);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 2, 2, 3, 3}));
    zk->SwitchMultiThread(false);
    engine::Player::RunFrames(2);
    // Three estimates from the six alternating frames plus one for each of the two frames after
    // the switch is off make 5.
    EXPECT_EQ(replay_->CallsOf("estimate").size() - start, 5u);
}

TEST_F(CaptureTest, WithoutPermissionOrCameraNothingStarts) {
    struct Case {
        const char* what;
        bool granted;
        bool frontCamera;
        const char* log;  // expected, "" for none
    };
    // The refused case has to come first. The loop does not clear the log, and that case expects
    // the authorization line to be absent while the next one expects it. The camera list is not
    // restored between cases either.
    const Case cases[] = {
        {"permission refused", false, true, ""},
        {"no front camera", true, false, "webCamTexture is null"},
    };
    for (const auto& c : cases) {
        engine::CameraPermission::Reset();
        engine::CameraPermission::setGranted(c.granted);
        if (!c.frontCamera) engine::WebCamTexture::SetDevices({{{"back", false}, back_}});
        Mobile_ZK* zk = Open(false);
        engine::Player::RunFrames(10);
        EXPECT_FALSE(zk->started) << c.what;
        EXPECT_EQ(zk->webCamTexture(), nullptr) << c.what;
        EXPECT_TRUE(replay_->CallsOf("estimate").empty()) << c.what;
        EXPECT_EQ(LogContains(engine::LogType::Log, "Application.HasUserAuthorization"), c.granted) << c.what;
        if (*c.log) EXPECT_TRUE(LogContains(engine::LogType::Error, c.log)) << c.what;
        // Each case opens its own view, so the old one goes now; the null keeps TearDown from
        // destroying it again.
        engine::DestroyImmediate(view_);
        view_ = nullptr;
    }
}

TEST_F(CaptureTest, CalibrationWaitsForAGoodFrameAndCancelForACalibration) {
    Mobile_ZK* zk = Open(false);
    // No frame has run since the view was opened, so there is nothing to calibrate on and neither
    // button may reach the library.
    zk->OnCalibButtonClick();
    zk->OnCancelButtonClick();
    EXPECT_TRUE(replay_->CallsOf("normalize").empty());
    EXPECT_TRUE(replay_->CallsOf("cancel").empty());
    ASSERT_TRUE(Capturing(zk));
    replay_->Push(0, Pose(0, 0, 0));
    engine::Player::Frame();
    ASSERT_TRUE(zk->setupExpEstimator);

    // A calibration that the library answers with an error leaves isCalib false, and cancel then
    // still has nothing to undo. Only after a code of 0 does cancel make its call.
    replay_->SetCodes(0, 0x201);
    zk->OnCalibButtonClick();
    EXPECT_FALSE(zk->isCalib);
    zk->OnCancelButtonClick();
    EXPECT_TRUE(replay_->CallsOf("cancel").empty());

    replay_->SetCodes(0, 0);
    zk->OnCalibButtonClick();
    EXPECT_TRUE(zk->isCalib);
    EXPECT_EQ(replay_->CallsOf("normalize").back(), "normalize 120x200 first=128 color=2 flip=0 rotate=3 pose=0 pupil=0");
    zk->OnCancelButtonClick();
    EXPECT_FALSE(zk->isCalib);
    EXPECT_EQ(replay_->CallsOf("cancel").size(), 1u);
}

TEST_F(CaptureTest, AnUnknownRoleChangesNothing) {
    // Built by hand rather than through Open, so Init has not run. An unknown role has to be
    // turned away before an estimator is created.
    view_ = engine::Instantiate(Mobile_ZK::BuildTemplate());
    auto* zk = view_->GetComponent<Mobile_ZK>();
    zk->ToggleAni(true, true, "nobody", "");
    engine::Player::RunFrames(5);
    EXPECT_FALSE(Mobile_ZK::aniOn);
    EXPECT_EQ(zk->estimator(), nullptr);
    EXPECT_TRUE(replay_->CallsOf("create").empty());
}

TEST_F(CaptureTest, TheViewsControlsReachTheirOperations) {
    Mobile_ZK* zk = Open(false);
    ASSERT_TRUE(Capturing(zk));
    auto* root = view_->transform();
    // Looks the control up by its object name under the view's root, so renaming one in the
    // template breaks this test. The events are invoked directly, without pointer input or layout.
    auto control = [&](const char* name) { return root->Find(name)->gameObject(); };
    control("CalibButton")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(zk->isCalib);
    control("CancelButton")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_FALSE(zk->isCalib);
    control("MultiThreadToggle")->GetComponent<engine::Toggle>()->onValueChanged.Invoke(true);
    EXPECT_TRUE(zk->callByIntervalTime);
    control("ModelSizeToggle")->GetComponent<engine::Toggle>()->onValueChanged.Invoke(false);
    EXPECT_EQ(replay_->CallsOf("modelsize").back(), "modelsize 1 " + engine::Application::persistentDataPath() + " 0");
    control("SetupButton")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
}

}  // namespace
}  // namespace stage_test
