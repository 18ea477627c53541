// The script module's face tracker over the replaying library and a
// scripted camera: what the head, the pupils, the IK target, the 2D head
// bone and the game event receive.

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "animation/face_tracker_controller.h"
#include "animation/ik_controller.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "replay_library.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::FaceTrackerController;
using engine::Quaternion;
using engine::Vector3;

// q and -q are the same rotation, hence the absolute value of the dot product. For unit
// quaternions that is the cosine of half the angle between them, so the default tolerance accepts
// about 1.6 degrees. NaN compares false and fails.
bool Same(Quaternion a, Quaternion b, float tolerance = 1e-4f) {
    return std::abs(std::abs(Quaternion::Dot(a, b)) - 1.f) < tolerance;
}

bool Finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A neutral estimate for tests to fill in: pitch, yaw and roll at 0 to 2, blendshape weights from
// 3, pupil angles at 55 to 58.
std::vector<float> Raw() { return std::vector<float>(59, 0.f); }

// A test queues raw floats with Push, calls UpdateSkin or UpdateSpineFace with the camera, then
// reads the bones, the IK target, the renderer or the events. Updates have an effect only once the
// model copy is done, so tests wait on Ready() after an Init.
class TrackerTest : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        replay_ = std::make_unique<ReplayLibrary>();
        engine::CameraPermission::Reset();
        source_ = std::make_shared<engine::ScriptedFrameSource>();
        engine::CameraFrame frame;
        frame.width = 200, frame.height = 120;  // arrives as 120 x 200 in portrait
        // Four bytes a pixel, all 90, which is the value the log reports as first=90.
        frame.rgba.assign(200 * 120 * 4, 90);
        source_->Push(frame);
        // The device is registered under the name the WebCamTexture below opens.
        engine::WebCamTexture::SetDevices({{{"front", true}, source_}});
        role_ = MakeRole("1");
        engine::Transform* bip = role_->transform()->Find("Bip001");
        // A neck turned 10 degrees about z, so its world rotation is not the
        // identity; the head and pupils sit at rest unturned.
        neck_ = Bone("Bip001 Neck", bip);
        neck_->setLocalRotation(Quaternion::Euler(0, 0, 10));
        head_ = Bone("Bip001 Head", bip);
        left_ = Bone("zuoyan", head_);
        right_ = Bone("youyan", head_);
        spineHead_ = Bone("HeadCtrl", bip);
        spineHead_->setLocalRotation(Quaternion::Euler(0, 0, 30));
        ik_ = role_->AddComponent<animation::IKController>();
        // Starts disabled, so a test can tell whether an Init switched it on.
        ik_->setEnabled(false);
        tracker_ = engine::GameObject::Create("ZKFaceObj")->AddComponent<FaceTrackerController>();
        camera_ = std::make_unique<engine::WebCamTexture>("front");
        camera_->Play();
        // Passes once the pushed frame has arrived, 120 wide in portrait. Without it the tests
        // could start before the camera has a picture.
        ASSERT_TRUE(RunUntil([&] { return camera_->width() > 100; }));
    }
    void TearDown() override {
        // The texture goes before the device list and the frame source behind it are reset.
        camera_.reset();
        engine::WebCamTexture::ResetDevices();
        engine::CameraPermission::Reset();
        replay_.reset();
        AnimationCommandFixture::TearDown();
    }
    engine::Transform* Bone(const char* name, engine::Transform* parent) {
        engine::GameObject* go = engine::GameObject::Create(name);
        // false keeps the local pose, so a new bone sits unturned relative to its parent.
        go->transform()->SetParent(parent, false);
        return go->transform();
    }
    // The 3D Init with factors X 1, Y 3, Z 2 and follow 0.5.
    void Init3D(bool neckRoll) {
        // The factors are passed as X, Y, Z after the follow value. The last two arguments, 0.1
        // and 3, are the follow and factor of the 2D head bone.
        tracker_->Init(left_, right_, head_, neck_, ik_, neckRoll, 0.5f, 1, 3, 2, 0.1f, 3);
    }
    // The model copy reads its files on threads of their own: frames with
    // a little real time between them until it has completed.
    static bool Settle(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            engine::Player::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, because the loop ends after its 600th frame without checking what that
        // frame completed.
        return done();
    }
    // Counts over the whole log, so a caller compares the count before and after. The text
    // searched for starts with the letter O, not a zero.
    int InitErrors() {
        int n = 0;
        for (auto& r : Log()) n += r.message.find("Init error code is Ox1A4") != std::string::npos;
        return n;
    }
    bool Ready() { return Settle([&] { return tracker_->inited; }); }
    engine::SkinnedMeshRenderer* Skin() { return Head(role_); }
    // Events "SpineFaceTraker" heard so far.
    std::vector<std::vector<std::string>> SpineEvents() {
        // Events pile up over the whole test, and the newest is last.
        std::vector<std::vector<std::string>> out;
        for (auto& [name, args] : events_)
            if (name == "SpineFaceTraker") out.push_back(args);
        return out;
    }

    std::unique_ptr<ReplayLibrary> replay_;
    std::shared_ptr<engine::ScriptedFrameSource> source_;
    std::unique_ptr<engine::WebCamTexture> camera_;
    // The pointers from here on are borrowed: the objects are made through the engine, and this
    // class does not delete them.
    engine::GameObject* role_ = nullptr;
    engine::Transform *neck_ = nullptr, *head_ = nullptr, *left_ = nullptr, *right_ = nullptr,
                      *spineHead_ = nullptr;
    animation::IKController* ik_ = nullptr;
    FaceTrackerController* tracker_ = nullptr;
};

TEST_F(TrackerTest, NothingHappensBeforeTheModelCopyCompletes) {
    Init3D(true);
    auto raw = Raw();
    raw[3] = 80, raw[1] = 20;
    // Queued before the tracker is ready and left untouched by the early updates, so the first
    // update after Ready() is the one that receives it.
    replay_->Push(0, raw);
    const Quaternion before = ik_->quaternion;
    const float weight = Skin()->GetBlendShapeWeight(0);  // the face state's
    tracker_->UpdateSkin(camera_.get(), Skin());
    tracker_->UpdateSpineFace(camera_.get());
    EXPECT_FALSE(tracker_->inited);
    EXPECT_TRUE(replay_->CallsOf("estimate").empty());
    EXPECT_TRUE(replay_->CallsOf("init").empty());
    EXPECT_EQ(Skin()->GetBlendShapeWeight(0), weight);
    EXPECT_TRUE(Same(ik_->quaternion, before));
    EXPECT_TRUE(SpineEvents().empty());

    ASSERT_TRUE(Ready());
    // Path setting 1, the persistent data folder, then multithreading and the large model both on.
    EXPECT_EQ(replay_->CallsOf("init"),
              std::vector<std::string>{"init 1 " + engine::Application::persistentDataPath() + " 1 1"});
    // Weight 80 from raw[3] reaches blendshape 0, which also shows that no earlier call used up
    // the queued estimate.
    tracker_->UpdateSkin(camera_.get(), Skin());
    EXPECT_FLOAT_EQ(Skin()->GetBlendShapeWeight(0), 80);
    // The frame as the camera holds it, with the codes the module set.
    tracker_->SetCodes(3, 0);
    // Nothing is queued any more, so the library repeats its last estimate; only the logged
    // arguments matter here. The 200 x 120 source frame is logged as 120x200.
    tracker_->UpdateSkin(camera_.get(), Skin());
    EXPECT_EQ(replay_->CallsOf("estimate").back(),
              "estimate 120x200 first=90 len=640 smooth=1 color=2 flip=3 rotate=0 tongue=1");
}

// One tracker runs through all steps, so every expected row depends on the rows before it.
TEST_F(TrackerTest, EyeAndMouthCodesRememberTheirStateAndTravelEveryCall) {
    struct Step {
        float left, right, mouth;
        const char* codes[3];  // "<nil>": never changed
    };
    // Eyes start open, the mouth shut. An eye keeps its state at exactly 50,
    // the mouth shuts at 50.
    const Step steps[] = {
        {60, 60, 50, {"<nil>", "<nil>", "<nil>"}},
        {40, 40, 60, {"0", "2", "5"}},
        {50, 50, 50, {"0", "2", "4"}},
        {70, 50, 51, {"1", "2", "5"}},
        {70, 55, 40, {"1", "3", "4"}},
    };
    tracker_->Init(spineHead_, 0.1f, 3);
    ASSERT_TRUE(Ready());
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        auto raw = Raw();
        // Blendshapes 10 and 11 drive the left and right eye, and 24 the mouth.
        raw[3 + 10] = steps[i].left, raw[3 + 11] = steps[i].right, raw[3 + 24] = steps[i].mouth;
        replay_->Push(0, raw);
        tracker_->UpdateSpineFace(camera_.get());
        const auto events = SpineEvents();
        // An event is due on every call, also when no code changed, and a missing one would make
        // back() show an older step.
        ASSERT_EQ(events.size(), i + 1) << "one event per call";
        EXPECT_EQ(events.back(), (std::vector<std::string>{steps[i].codes[0], steps[i].codes[1], steps[i].codes[2]}))
            << "step " << i;
    }
}

TEST_F(TrackerTest, TheHeadControlBoneFollowsTheRollFromItsStartAngles) {
    struct Case {
        float roll, lerp, factor;
    };
    const Case cases[] = {{6, 0.1f, 3}, {-10, 0.5f, 2}, {4, 1.5f, 1}};  // a follow above 1 acts as 1
    for (const auto& c : cases) {
        // Put back before Init, which takes the bone's current angles as the origin that the roll
        // is subtracted from.
        spineHead_->setLocalRotation(Quaternion::Euler(0, 0, 30));
        tracker_->Init(spineHead_, c.lerp, c.factor);
        ASSERT_TRUE(Ready());
        EXPECT_NEAR(tracker_->vc_headCtr_origin.z, 30, 1e-3);
        auto raw = Raw();
        raw[2] = c.roll;
        replay_->Push(0, raw);
        // This is the quaternion's z component, not an angle, and it is read before the update
        // changes it. For a bone at 30 degrees it is sin(15), about 0.259.
        const float qz = spineHead_->rotation().z;
        tracker_->UpdateSpineFace(camera_.get());
        const float t = std::min(c.lerp, 1.f);
        // With roll 6, follow 0.1 and factor 3 the goal is 18, so l is 0.259 + 17.741 * 0.1, about
        // 2.03, and the bone ends near 27.97. In the last case t is capped at 1, l is 4 and the
        // bone ends at 26.
        const float l = qz + (c.roll * c.factor - qz) * t;
        EXPECT_TRUE(Same(spineHead_->rotation(), Quaternion::Euler(0, 0, 30 - l))) << c.roll;
    }
}

// The same angles run with neck roll on and off. With it on, the IK target and the head take the
// values worked out below; with it off, both must stay as they were just before the call.
TEST_F(TrackerTest, HeadAnglesTurnTheNeckTargetAndTheHeadOnlyWithNeckRoll) {
    struct Case {
        float pitch, yaw, roll;
    };
    const Case cases[] = {{0, 10, 0}, {0, 0, 4}, {6, 0, 0}, {-3, -8, 2}};
    for (bool neckRoll : {true, false}) {
        Init3D(neckRoll);
        ASSERT_TRUE(Ready());
        EXPECT_FALSE(ik_->enabled()) << "the twelve-argument Init leaves the controller alone";
        for (const auto& c : cases) {
            auto raw = Raw();
            raw[0] = c.pitch, raw[1] = c.yaw, raw[2] = c.roll;
            replay_->Push(0, raw);
            const Quaternion ikBefore = ik_->quaternion, spineBefore = ik_->quaternion_spine;
            const Quaternion headBefore = head_->localRotation();
            tracker_->UpdateSkin(camera_.get(), Skin());
            EXPECT_TRUE(Same(ik_->quaternion_spine, spineBefore)) << "the spine target is never touched";
            if (!neckRoll) {
                EXPECT_TRUE(Same(ik_->quaternion, ikBefore));
                EXPECT_TRUE(Same(head_->localRotation(), headBefore));
                continue;
            }
            // The neck's world rotation enters component by component: Euler(0, 0, 10).
            const float qz = std::sin(5.f * 3.14159265f / 180.f);
            // Yaw drives x, roll drives y and pitch drives z. Yaw 10 gives x = 10 * 1 * 0.5 = 5,
            // and roll 4 gives y = 4 * 3 * 0.5 = 6. Pitch 6 aims at 12, and halfway there from
            // 0.087 is 6.04, so z is about -26.04.
            const Vector3 neck{c.yaw * 1 * 0.5f, c.roll * 3 * 0.5f, -20 - (qz + (c.pitch * 2 - qz) * 0.5f)};
            EXPECT_TRUE(Same(ik_->quaternion, Quaternion::Euler(neck))) << c.pitch << " " << c.yaw << " " << c.roll;
            // The head at rest faces the role's front: turned half round about
            // up, the back axis is the head's forward and its right its left.
            const Quaternion head = Quaternion::AngleAxis(c.roll, Vector3::forward()) *
                                    Quaternion::AngleAxis(c.yaw, Vector3::down()) *
                                    Quaternion::AngleAxis(c.pitch, Vector3::left());
            EXPECT_TRUE(Same(head_->localRotation(), head)) << c.pitch << " " << c.yaw << " " << c.roll;
        }
        // Clears the turn left by the last case before the next pass, because a repeated Init does
        // not put the head back.
        head_->setLocalRotation(Quaternion::identity());
    }
}

TEST_F(TrackerTest, PupilsFollowTheirChannelsWithTheRightLeftFactor) {
    struct Case {
        const char* what;
        float leftH, leftV, rightH, rightV;  // raw degrees
        float wantLeftH, wantLeftV, wantRightH, wantRightV;
    };
    // Horizontal: the left pupil doubles its negative channel, the right its
    // positive one. Vertical: the positive channel turns down.
    const Case cases[] = {
        {"left -5, right 5", -5, 0, 5, 0, -10, 0, 10, 0},
        {"left 3, right -3", 3, 0, -3, 0, 3, 0, -3, 0},
        {"vertical up", 0, 4, 0, 6, 0, -4, 0, -6},
        {"vertical down", 0, -4, 0, -6, 0, 4, 0, 6},
        {"both", 7, -2, -1.5f, 3, 7, 2, -1.5f, -3},
    };
    Init3D(false);
    ASSERT_TRUE(Ready());
    for (const auto& c : cases) {
        auto raw = Raw();
        // Each eye has its vertical channel before its horizontal one, left eye first.
        raw[55] = c.leftV, raw[56] = c.leftH, raw[57] = c.rightV, raw[58] = c.rightH;
        replay_->Push(0, raw);
        tracker_->UpdateSkin(camera_.get(), Skin());
        // At rest half round from the role's front: left reads as right.
        auto want = [](float h, float v) {
            // The vertical turn acts first, then the horizontal one about up.
            return Quaternion::AngleAxis(h, Vector3::up()) * Quaternion::AngleAxis(v, Vector3::right());
        };
        EXPECT_TRUE(Same(left_->localRotation(), want(c.wantLeftH, c.wantLeftV))) << c.what;
        EXPECT_TRUE(Same(right_->localRotation(), want(c.wantRightH, c.wantRightV))) << c.what;
    }
}

TEST_F(TrackerTest, RestPosesComeFromTheFirstThreeDimensionalInitOnly) {
    Init3D(false);
    ASSERT_TRUE(Ready());
    const Quaternion rest = tracker_->HeadRotation;
    // Turns the head away from rest, so a second Init that read the pose again would give a
    // visibly different HeadRotation.
    head_->setLocalRotation(Quaternion::Euler(0, 40, 0));
    Init3D(true);
    EXPECT_TRUE(Same(tracker_->HeadRotation, rest));
    EXPECT_EQ(replay_->CallsOf("create").size(), 1u) << "the initialised estimator is kept";
    EXPECT_EQ(replay_->CallsOf("init").size(), 1u);
}

TEST_F(TrackerTest, TheNineArgumentInitSwitchesTheController) {
    // The third pass shows that the controller comes back on after being switched off. There is no
    // wait for the model copy, since the switch happens within Init itself.
    for (bool neckRoll : {true, false, true}) {
        tracker_->Init(neck_, ik_, neckRoll, 0.5f, 1, 3, 2, 0.1f, 3);
        EXPECT_EQ(ik_->enabled(), neckRoll);
    }
}

TEST_F(TrackerTest, OnlyTheThreeDimensionalInitLogsAFailedInitialisation) {
    struct Case {
        const char* what;
        std::function<void(FaceTrackerController*)> init;
        bool logged;
    };
    const Case cases[] = {
        {"twelve arguments", [&](FaceTrackerController* t) { t->Init(left_, right_, head_, neck_, ik_, false, 0.5f, 1, 1, 1, 0.1f, 3); }, true},
        {"2D", [&](FaceTrackerController* t) { t->Init(spineHead_, 0.1f, 3); }, false},
        {"nine arguments", [&](FaceTrackerController* t) { t->Init(neck_, ik_, false, 0.5f, 1, 1, 1, 0.1f, 3); }, false},
    };
    // Every initialisation from here on returns this failing code, whichever Init started it.
    replay_->SetCodes(0x1A4, 0);
    for (const auto& c : cases) {
        const int before = InitErrors();
        // Each case needs a tracker of its own, because one that has initialised keeps its
        // estimator and would not run init again.
        auto* tracker = engine::GameObject::Create(c.what)->AddComponent<FaceTrackerController>();
        c.init(tracker);
        // inited means that the attempt is over, not that it succeeded.
        ASSERT_TRUE(Settle([&] { return tracker->inited; })) << c.what << ": initialised whatever the result";
        EXPECT_EQ(InitErrors() - before, c.logged ? 1 : 0) << c.what;
    }
}

// Both cases use the same tracker and never bind the head or the pupils. The estimate still
// carries angles for them, so an unbound bone that moved would be noticed.
TEST_F(TrackerTest, UpdateSkinAfterAnInitWithoutHeadOrPupilsTurnsOnlyWhatIsBound) {
    struct Case {
        const char* what;
        std::function<void()> init;
        bool neckMoves;
    };
    const Case cases[] = {
        {"2D Init", [&] { tracker_->Init(spineHead_, 0.1f, 3); }, false},
        {"nine-argument Init with neck roll",
         [&] { tracker_->Init(neck_, ik_, true, 0.5f, 1, 3, 2, 0.1f, 3); }, true},
    };
    for (const auto& c : cases) {
        c.init();
        ASSERT_TRUE(Ready()) << c.what;
        auto raw = Raw();
        // raw[20] is blendshape 17, whose 64 has to reach the renderer in both cases, whatever is
        // bound.
        raw[0] = 5, raw[1] = -12, raw[2] = 7, raw[3 + 17] = 64, raw[56] = -5, raw[55] = 3;
        replay_->Push(0, raw);
        const Quaternion before = ik_->quaternion;
        tracker_->UpdateSkin(camera_.get(), Skin());
        EXPECT_FLOAT_EQ(Skin()->GetBlendShapeWeight(17), 64) << c.what;
        // Only the nine-argument Init binds the neck with neck roll on, so only there may the
        // target change.
        EXPECT_EQ(!Same(ik_->quaternion, before), c.neckMoves) << c.what;
        for (engine::Transform* t : {head_, left_, right_}) {
            // Checked apart from the pose, so that a NaN is reported as such and not just as a
            // wrong rotation.
            EXPECT_TRUE(Finite(t->localRotation())) << c.what;
            EXPECT_TRUE(Same(t->localRotation(), Quaternion::identity())) << c.what;
        }
        EXPECT_TRUE(Finite(ik_->quaternion)) << c.what;
    }
}

// A null renderer holds back the bones and the IK target as well as the weights, even though the
// full 3D Init has bound them all and neck roll is on.
TEST_F(TrackerTest, WithoutAHeadRendererNothingMoves) {
    Init3D(true);
    ASSERT_TRUE(Ready());
    auto raw = Raw();
    raw[1] = 20, raw[56] = 8;
    replay_->Push(0, raw);
    const Quaternion before = ik_->quaternion;
    tracker_->UpdateSkin(camera_.get(), nullptr);
    EXPECT_TRUE(Same(ik_->quaternion, before));
    EXPECT_TRUE(Same(head_->localRotation(), Quaternion::identity()));
    EXPECT_TRUE(Same(left_->localRotation(), Quaternion::identity()));
    EXPECT_EQ(replay_->CallsOf("estimate").size(), 1u) << "the frame is still estimated";
}

}  // namespace
}  // namespace stage_test
