// The self-driven face manager over the replaying library: the camera it
// opens for CaptureExpression, the preview, the answers and the weights it
// writes into the captured role's head.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "animation/zk_face_manager.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "replay_library.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::ZKFaceManager;

// A plain picture of four bytes a pixel, all 70. It needs no face, since the replaying library
// answers with whatever was pushed; the 70 turns up again as "first=70" in the recorded estimate
// call. The cast makes the product a size_t before it can overflow an int.
engine::CameraFrame Frame(int width, int height) {
    engine::CameraFrame f;
    f.width = width, f.height = height;
    f.rgba.assign(static_cast<std::size_t>(width) * height * 4, 70);
    return f;
}

// Runs the manager with scripted cameras and a replaying library. Tests push an estimate, call
// CaptureExpression, run frames, and then look at the answers heard, the calls recorded and the
// weights on the roles' heads.
class FaceManagerTest : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        replay_ = std::make_unique<ReplayLibrary>();
        // The manager keeps its role, camera and flags in static members, which would otherwise
        // carry over from one test to the next.
        ZKFaceManager::ResetClassState();
        engine::CameraPermission::Reset();
        back_ = std::make_shared<engine::ScriptedFrameSource>();
        front_ = std::make_shared<engine::ScriptedFrameSource>();
        back_->Push(Frame(320, 160));
        front_->Push(Frame(300, 140));  // 140 x 300 in portrait
        // The back camera is listed first, so a manager that simply took the first device would
        // fail the test that expects "front".
        engine::WebCamTexture::SetDevices({{{"back", false}, back_}, {{"front", true}, front_}});
        for (const char* id : {"1", "2"}) {
            roles_[id] = MakeRole(id);
            // The manager finds the head to write through this table, by role id. Tests change its
            // entries to stand for roles without a head.
            ZKFaceManager::skins[id] = Head(roles_[id]);
        }
    }
    void TearDown() override {
        ZKFaceManager::ResetClassState();
        ZKFaceManager::ResetTables();
        engine::WebCamTexture::ResetDevices();
        engine::CameraPermission::Reset();
        AnimationCommandFixture::TearDown();
        // The replaying library goes last, so it is still in place while the base fixture tears
        // down its objects.
        replay_.reset();
    }
    // The model copy reads its files on threads of their own: frames with
    // a little real time between them until it has completed.
    static bool Settle(const std::function<bool()>& done) {
        // Bounded at 600 rounds, at least 1.2 s of sleep, so a copy that never completes fails the
        // test instead of hanging it.
        for (int i = 0; i < 600 && !done(); ++i) {
            engine::Player::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, so a condition that became true during the last round still counts. The
        // condition is evaluated many times and must have no side effects.
        return done();
    }
    // The panel as the main scene has it; its copy completes a few frames on.
    ZKFaceManager* Panel(bool waitForCopy = true) {
        ZKFaceManager* m = ZKFaceManager::BuildPanel();
        // A filled model_path is the sign that the copy has completed. The check is an EXPECT
        // because gtest's ASSERT can only be used in functions returning void.
        if (waitForCopy) EXPECT_TRUE(Settle([m] { return !m->model_path.empty(); }));
        return m;
    }
    // Answers of "CaptureExpression" keys, in order, as flags.
    std::vector<std::string> Answers() {
        std::vector<std::string> out;
        // An answer without a flag becomes an empty string: it still counts as an answer but
        // cannot pass for "True".
        for (auto& p : Heard("CaptureExpression")) out.push_back(p.size() < 2 ? "" : p[1]);
        return out;
    }
    // Builds a raw estimate with the same weight at positions 3 to 54, the 52 expressions, and 0
    // for the pose before them and the values after them.
    static std::vector<float> Weights(float w) {
        std::vector<float> raw(59, 0.f);
        for (int i = 3; i < 55; ++i) raw[i] = w;
        return raw;
    }

    std::unique_ptr<ReplayLibrary> replay_;
    // Kept by the fixture so that a test can list the same sources again with other devices, as
    // the camera failure test does.
    std::shared_ptr<engine::ScriptedFrameSource> back_, front_;
    std::map<std::string, engine::GameObject*> roles_;
};

TEST_F(FaceManagerTest, AFirstCaptureOpensTheFrontCameraShowsItAndWritesTheRolesHead) {
    ZKFaceManager* m = Panel();
    ASSERT_NE(ZKFaceManager::image.get(), nullptr);
    ASSERT_NE(ZKFaceManager::arf.get(), nullptr);
    EXPECT_FALSE(ZKFaceManager::arf->gameObject()->activeSelf());
    // Pushed before the capture starts, so the first estimate already finds its answer. The 0 is
    // the return code, success.
    replay_->Push(0, Weights(40));
    // What the fixture's face state leaves on the heads.
    const float before52 = Head(roles_["1"])->GetBlendShapeWeight(52), other = Head(roles_["2"])->GetBlendShapeWeight(0);
    ZKFaceManager::CaptureExpression("1", true, Key("CaptureExpression"));
    EXPECT_TRUE(Answers().empty()) << "the answer waits for the camera";
    // The answer comes only after frames have run, because asking permission and opening the
    // camera are spread over several of them.
    ASSERT_TRUE(RunUntil([&] { return !Answers().empty(); }));
    EXPECT_EQ(Answers(), std::vector<std::string>{"True"});
    ASSERT_NE(ZKFaceManager::webCamTexture(), nullptr);
    EXPECT_EQ(ZKFaceManager::webCamTexture()->deviceName(), "front");
    EXPECT_TRUE(ZKFaceManager::started && ZKFaceManager::aniOn && ZKFaceManager::IsInit);
    EXPECT_EQ(ZKFaceManager::roleID, "1");
    // The preview: the camera's picture in the camera's shape, shown.
    EXPECT_EQ(ZKFaceManager::image->texture(), ZKFaceManager::webCamTexture()->texture());
    EXPECT_FLOAT_EQ(ZKFaceManager::arf->aspectRatio, 140.f / 300.f);
    EXPECT_TRUE(ZKFaceManager::arf->gameObject()->activeSelf());
    EXPECT_TRUE(LogContains(engine::LogType::Log, "cameraIndex: 0, is frontFace: False"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "cameraIndex: 1, is frontFace: True"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "webCamTex inited!!"));

    engine::Player::RunFrames(2);
    // Raw position i + 3 goes to head weight i, so indices 0 and 51 check both ends of the range:
    // raw positions 3 and 54.
    EXPECT_FLOAT_EQ(Head(roles_["1"])->GetBlendShapeWeight(0), 40);
    EXPECT_FLOAT_EQ(Head(roles_["1"])->GetBlendShapeWeight(51), 40);
    // Raw position 55 holds 0 in the pushed estimate, so a copy one place too long would overwrite
    // this weight with 0.
    EXPECT_EQ(Head(roles_["1"])->GetBlendShapeWeight(52), before52) << "only the 52 expression weights";
    EXPECT_EQ(Head(roles_["2"])->GetBlendShapeWeight(0), other);
    EXPECT_EQ(replay_->CallsOf("create").size(), 1u);
    // at() throws when no init was recorded, which fails the test cleanly where an unchecked index
    // would be undefined.
    EXPECT_EQ(replay_->CallsOf("init").at(0), "init 1 " + engine::Application::persistentDataPath() + " 1 1");
    EXPECT_EQ(replay_->CallsOf("estimate").back(),
              "estimate 140x300 first=70 len=640 smooth=1 color=2 flip=0 rotate=3 tongue=1");
    EXPECT_TRUE(m->setupExpEstimator);
}

TEST_F(FaceManagerTest, LaterCallsReuseTheCamera) {
    Panel();
    replay_->Push(0, Weights(25));
    // An empty key asks for no answer, so the answers counted below belong to the later calls
    // alone.
    ZKFaceManager::CaptureExpression("1", true, "");
    ASSERT_TRUE(RunUntil([] { return ZKFaceManager::started; }));
    engine::WebCamTexture* camera = ZKFaceManager::webCamTexture();

    // Another role: no new camera, answered at once.
    ZKFaceManager::CaptureExpression("2", true, Key("CaptureExpression"));
    // No frame has run since the call, so the answer was given inside it. There is just one, as
    // the first call had an empty key.
    EXPECT_EQ(Answers(), std::vector<std::string>{"True"});
    EXPECT_EQ(ZKFaceManager::webCamTexture(), camera);
    EXPECT_EQ(ZKFaceManager::roleID, "2");
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(Head(roles_["2"])->GetBlendShapeWeight(3), 25);

    // Capture off: estimation stops, the preview hides, the face keeps its
    // last weights and the camera runs on.
    const std::size_t estimates = replay_->CallsOf("estimate").size();
    ZKFaceManager::CaptureExpression("2", false, Key("CaptureExpression"));
    // A different weight is pushed after capture is off. If estimation went on, the head would
    // move from 25 to 90.
    replay_->Push(0, Weights(90));
    engine::Player::RunFrames(3);
    EXPECT_EQ(Answers().size(), 2u);
    EXPECT_EQ(replay_->CallsOf("estimate").size(), estimates);
    EXPECT_FALSE(ZKFaceManager::arf->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(Head(roles_["2"])->GetBlendShapeWeight(3), 25);
    EXPECT_TRUE(ZKFaceManager::webCamTexture()->isPlaying());
    // Changing role and switching capture off both keep the first estimator; a second create would
    // mean it had been rebuilt.
    EXPECT_EQ(replay_->CallsOf("create").size(), 1u);
}

TEST_F(FaceManagerTest, CallsMadeWhileTheCameraOpensJoinItsWait) {
    Panel();
    ZKFaceManager::CaptureExpression("1", true, Key("CaptureExpression"));
    engine::Player::Frame();  // the permission is being asked
    // Even a call that switches capture off waits for the camera here, and gets its own answer
    // along with the others.
    ZKFaceManager::CaptureExpression("2", false, Key("CaptureExpression"));
    ZKFaceManager::CaptureExpression("2", true, Key("CaptureExpression"));
    EXPECT_TRUE(Answers().empty());
    ASSERT_TRUE(RunUntil([&] { return Answers().size() == 3; }));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"True", "True", "True"}));
    EXPECT_EQ(ZKFaceManager::roleID, "2") << "the last call wins";
    EXPECT_TRUE(ZKFaceManager::aniOn);
    int opened = 0;
    // The comparison adds 1 for each matching line and 0 otherwise.
    for (auto& r : Log()) opened += r.message == "webCamTex inited!!";
    EXPECT_EQ(opened, 1) << "one camera for all three";
}

// Each case makes the camera fail in a different way. The answer reports that the call was
// handled, not that a picture exists: started stays false while the role and aniOn are set as
// asked.
TEST_F(FaceManagerTest, WithoutACameraTheCallStillAnswersTrue) {
    struct Case {
        const char* what;
        bool granted;
        bool frontCamera;
        bool delivers;
        const char* error;  // "" for none
    };
    const Case cases[] = {
        {"permission refused", false, true, true, ""},
        {"no front camera", true, false, true, "webCamTexture is null"},
        {"a camera that never delivers", true, true, false, "gave no picture within 10 s"},
    };
    Panel();
    for (const auto& c : cases) {
        // State, panel, permission and devices are all renewed for each case, so a camera or a
        // refusal from the case before cannot decide this one. The permission is set after its
        // Reset so that the case's choice is the one in force.
        ZKFaceManager::ResetClassState();
        ZKFaceManager::BuildPanel();
        engine::CameraPermission::Reset();
        engine::CameraPermission::setGranted(c.granted);
        std::vector<engine::WebCamDeviceSetup> devices{{{"back", false}, back_}};
        // A device with a null source is listed and can be chosen but never delivers a picture,
        // which leads to the timeout rather than to a missing camera.
        if (c.frontCamera) devices.push_back({{"front", true}, c.delivers ? front_ : nullptr});
        engine::WebCamTexture::SetDevices(devices);
        // Answers pile up over the cases, so each waits for the count to grow rather than for a
        // first answer.
        const std::size_t before = Answers().size();
        ZKFaceManager::CaptureExpression("1", true, Key("CaptureExpression"));
        // 10 s of stage time at 30 frames a second, and a little more.
        ASSERT_TRUE(RunUntil([&] { return Answers().size() > before; }, 330)) << c.what;
        EXPECT_EQ(Answers().back(), "True") << c.what;
        EXPECT_FALSE(ZKFaceManager::started) << c.what;
        EXPECT_EQ(ZKFaceManager::webCamTexture(), nullptr) << c.what;
        EXPECT_TRUE(ZKFaceManager::aniOn) << c.what;
        EXPECT_EQ(ZKFaceManager::roleID, "1") << c.what;
        if (*c.error) { EXPECT_TRUE(LogContains(engine::LogType::Error, c.error)) << c.what; }
        engine::Player::RunFrames(2);
        // aniOn is true here, so it alone must not start estimation; there has to be a running
        // camera too. The recorded calls cover the whole test, so this also holds for the earlier
        // cases.
        EXPECT_TRUE(replay_->CallsOf("estimate").empty()) << c.what;
    }
    // The camera that failed is tried again by the next call.
    engine::WebCamTexture::SetDevices({{{"front", true}, front_}});
    // The class state is deliberately not reset here: the call has to get past what the failed
    // attempt left behind.
    ZKFaceManager::CaptureExpression("1", true, "");
    ASSERT_TRUE(RunUntil([] { return ZKFaceManager::started; }));
}

TEST_F(FaceManagerTest, ThePanelGoneDuringTheWaitStillAnswers) {
    ZKFaceManager* m = Panel();
    ZKFaceManager::CaptureExpression("1", true, Key("CaptureExpression"));
    engine::DestroyImmediate(m->gameObject());
    // No frame runs between the destruction and this check, so destroying the panel itself has to
    // release the waiting call. Otherwise its caller would never hear back.
    EXPECT_EQ(Answers(), std::vector<std::string>{"True"});
    // A later call with no panel answers at once, without a camera.
    ZKFaceManager::ResetClassState();
    ZKFaceManager::CaptureExpression("2", true, Key("CaptureExpression"));
    EXPECT_EQ(Answers().size(), 2u);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no face manager in the scene"));
}

TEST_F(FaceManagerTest, ARoleWithoutAHeadGetsNoWeights) {
    Panel();
    ZKFaceManager::skins["3"] = nullptr;  // a head destroyed with its role
    replay_->Push(0, Weights(60));
    const float before[] = {Head(roles_["1"])->GetBlendShapeWeight(0), Head(roles_["2"])->GetBlendShapeWeight(0)};
    // Two different ways to have no head: "3" is in the table with a null entry, "unknown" is not
    // in it at all. Neither may crash or fall back to another role's head.
    for (const char* id : {"3", "unknown"}) {
        ZKFaceManager::CaptureExpression(id, true, Key("CaptureExpression"));
        ASSERT_TRUE(RunUntil([] { return ZKFaceManager::started; }));
        engine::Player::RunFrames(2);
        EXPECT_EQ(Head(roles_["1"])->GetBlendShapeWeight(0), before[0]) << id;
        EXPECT_EQ(Head(roles_["2"])->GetBlendShapeWeight(0), before[1]) << id;
    }
    EXPECT_EQ(Answers().size(), 2u);
    EXPECT_FALSE(replay_->CallsOf("estimate").empty()) << "estimation itself goes on";
}

TEST_F(FaceManagerTest, ACaptureBeforeTheCopyCompletesWaitsForItsEstimator) {
    ZKFaceManager* m = Panel(false);
    replay_->Push(0, Weights(33));
    ZKFaceManager::CaptureExpression("1", true, "");
    ASSERT_TRUE(RunUntil([] { return ZKFaceManager::started; }));
    // The rest of the test means something only while the copy is still running, so it stops here
    // if the files arrived first.
    ASSERT_TRUE(m->model_path.empty()) << "the camera runs before the model files are in place";
    engine::Player::Frame();
    // A frame with a running camera but no model folder must not create an estimator, since it
    // would be initialised with an empty path.
    EXPECT_EQ(m->estimator(), nullptr);
    // Uses Settle and not RunUntil, because the copy runs on real threads and needs real time as
    // well as frames.
    ASSERT_TRUE(Settle([m] { return m->estimator() != nullptr; }));
    EXPECT_FALSE(m->model_path.empty());
    EXPECT_EQ(replay_->CallsOf("init"),
              std::vector<std::string>{"init 1 " + engine::Application::persistentDataPath() + " 1 1"})
        << "initialised once, with the copied folder";
    // An exact comparison works because 33 has an exact float value and is expected to reach the
    // head unscaled.
    ASSERT_TRUE(RunUntil([&] { return Head(roles_["1"])->GetBlendShapeWeight(0) == 33.f; }));
}

}  // namespace
}  // namespace stage_test
