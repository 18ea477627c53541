// The camera rig: each command's answer or silence against a fake recorder
// and fake bundle loads, the host GIF's own stop, camera-clip moves during a
// close-up, follow, and the close-up presets.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation_events.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/gfx/lut_filter.h"
#include "engine/gfx/texture.h"
#include "tests/stage/camera/rig_fixture.h"

namespace stage_test {
namespace {

using stage::CameraManager;

// Joins an answer's name and its payload with colons, starting at index 1 because the first
// payload field repeats the name. A payload of {"StopRecordVideo", "True", "out/a.mp4"} becomes
// "StopRecordVideo:True:out/a.mp4"; an empty payload leaves the bare name.
std::string Heard(const HeardAnswer& a) {
    std::string s = a.name;
    for (std::size_t i = 1; i < a.payload.size(); ++i) s += ":" + a.payload[i];
    return s;
}

// One row of the command table: what to do to a fresh rig and what must be heard afterwards. The
// check may be left out when the answers, or expectations inside act itself, already say enough.
struct CommandCase {
    const char* name;
    std::function<void(RigFixture&)> act;
    std::vector<std::string> answers;  // "Name:True[:payload]" in order; empty: silence
    std::function<void(RigFixture&)> check;
};

class RigCommandTest : public RigFixture, public ::testing::WithParamInterface<CommandCase> {};

// Runs one row: act issues the commands, then the answers gathered by the fixture are turned into
// text and compared, and the row's own check looks at the state left behind.
TEST_P(RigCommandTest, AnswersOrStaysSilentAsTheTableSays) {
    const CommandCase& c = GetParam();
    // Building the rig already leaves recorder calls behind, such as InitFunc(2), so the list is
    // emptied here and the rows can compare it with exactly what their command caused.
    calls.clear();
    c.act(*this);
    std::vector<std::string> got;
    for (const auto& a : heard) got.push_back(Heard(a));
    // The whole list is compared, so a missing, extra or reordered answer fails the row, and an
    // empty expected list proves silence.
    EXPECT_EQ(got, c.answers);
    // Rows without a check hold an empty std::function, and calling one of those would throw.
    if (c.check) c.check(*this);
}

// The rows run as separate tests with a fixture each, so none may rely on what another left
// behind. Their lambdas sit at namespace scope and capture nothing, so they reach the fixture
// through the argument.
const CommandCase kCommands[] = {
    {"MicMuteTruthValueWithBlanksAndCapitals",
     [](RigFixture& f) { CameraManager::StartRecordVideo(" TRUE ", 720, 1280, f.Key("StartRecordVideo")); },
     {"StartRecordVideo:True"},
     [](RigFixture& f) { EXPECT_EQ(f.calls, std::vector<std::string>{"StartRecording(mic,720x1280)"}); }},
    {"MicMuteThatIsNoTruthValueStartsNothing",
     [](RigFixture& f) { CameraManager::StartRecordVideo("yes", 720, 1280, f.Key("StartRecordVideo")); },
     {},
     [](RigFixture& f) {
         // A refused value must not reach the recorder at all, and the log has to quote the
         // rejected text so that the sender of the command can be found.
         EXPECT_TRUE(f.calls.empty());
         EXPECT_TRUE(f.Logged(engine::LogType::Error, "micMute \"yes\""));
     }},
    {"StickerMp4MicFalseInAnyCase",
     [](RigFixture& f) { CameraManager::StartEmojiMp4Video("False", 720, 720, 0, 0, 720, 720, f.Key("StartEmojiMp4Video")); },
     {"StartEmojiMp4Video:True"},
     [](RigFixture& f) { EXPECT_EQ(f.calls, std::vector<std::string>{"StartEmojiMp4Recording(quiet)"}); }},
    {"StopRecordVideoAnswersWithThePathOnceWritten",
     [](RigFixture& f) {
         // Stopping only asks for the file. The answer carries the path, so nothing may be heard
         // until FinishAll lets the recorder report that the file is written.
         CameraManager::StopRecordVideo(f.Key("StopRecordVideo"));
         EXPECT_TRUE(f.heard.empty());
         f.FinishAll("out/a.mp4");
     },
     {"StopRecordVideo:True:out/a.mp4"}},
    {"ModeThatIsNoNumberStoresNothing",
     [](RigFixture& f) {
         // A known mode is put in place first, so that a failed number parse which still stored
         // something would show up in the check.
         CameraManager::cameraMode = stage::CameraMode::GyroControl;
         CameraManager::SetCameraMode("1", "x", f.Key("SetCameraMode"));
     },
     {},
     [](RigFixture&) { EXPECT_EQ(CameraManager::cameraMode, stage::CameraMode::GyroControl); }},
    {"EveryNonZeroModeIsStoredUncheckedAndLoadsNoClip",
     [](RigFixture& f) {
         // The value is compared after a cast back to int, so it must come through unchanged, even
         // when negative. Code that reads cameraMode therefore cannot count on a range having been
         // enforced.
         for (int mode : {1, 2, 7, -1}) {
             CameraManager::SetCameraMode("1", std::to_string(mode), f.Key("SetCameraMode"));
             EXPECT_EQ(static_cast<int>(CameraManager::cameraMode), mode);
         }
     },
     {"SetCameraMode:True", "SetCameraMode:True", "SetCameraMode:True", "SetCameraMode:True"},
     [](RigFixture& f) { EXPECT_TRUE(f.requested.empty()); }},
    {"ModeZeroPlaysTheFullBodyClipWhenItsBundleIsLoaded",
     [](RigFixture& f) {
         // The clip has to be on offer before the command runs. With bundles loaded, mode 0 can
         // fetch, add and start it inside the call, so no frame is needed before the check.
         f.OfferClip("Cam_FullBody_Front");
         CameraManager::SetCameraMode("1", "0", f.Key("SetCameraMode"));
     },
     {"SetCameraMode:True"},
     [](RigFixture& f) {
         EXPECT_TRUE(f.player()->IsPlaying("Cam_FullBody_Front"));
         EXPECT_EQ(CameraManager::currentAnimtionName, "Cam_FullBody_Front");
     }},
    {"ModeZeroWithTheBundleStillLoadingAddsTheClipLaterUnplayed",
     [](RigFixture& f) {
         // Loads now wait until ReleaseLoads. The late clip must only be added: nothing starts
         // playing and the current name stays empty, unlike the row above where the same command
         // plays it.
         f.bundlesLoaded = false;
         f.OfferClip("Cam_FullBody_Front");
         CameraManager::SetCameraMode("1", "0", f.Key("SetCameraMode"));
         f.ReleaseLoads();
     },
     {"SetCameraMode:True"},
     [](RigFixture& f) {
         ASSERT_NE(f.player()->GetClip("Cam_FullBody_Front"), nullptr);
         EXPECT_FALSE(f.player()->isPlaying());
         EXPECT_TRUE(CameraManager::currentAnimtionName.empty());
     }},
    {"ClipThatDoesNotLoadIsNotAnswered",
     [](RigFixture& f) { CameraManager::SetCameraAni("Cam_Missing", f.Key("SetCameraAni")); },
     {},
     [](RigFixture& f) { EXPECT_TRUE(f.Logged(engine::LogType::Error, "缺少镜头动画资源！！")); }},
    {"ClipNameLeavingTheBundleFolderIsRefused",
     [](RigFixture& f) { CameraManager::SetCameraAni("../../secret", f.Key("SetCameraAni")); },
     {},
     [](RigFixture& f) { EXPECT_TRUE(f.requested.empty()); }},
    {"SecondAddOfANameReplacesTheClip",
     [](RigFixture& f) {
         // Both clips carry one name but different positions. Comparing the held pointer with the
         // second one shows a real replacement, and the count of 1 shows that the first was not
         // kept beside it.
         f.OfferClip("Cam_A", {0, 1, -2});
         CameraManager::SetCameraAni("Cam_A", f.Key("SetCameraAni"));
         auto second = f.OfferClip("Cam_A", {0, 2, -3});
         CameraManager::SetCameraAni("Cam_A", f.Key("SetCameraAni"));
         EXPECT_EQ(f.player()->GetClip("Cam_A"), second);
         EXPECT_EQ(f.player()->GetClipCount(), 1);
     },
     {"SetCameraAni:True", "SetCameraAni:True"}},
    {"PlayKeepsTheFirstLengthAndTheTimeRunsOn",
     [](RigFixture& f) {
         f.OfferClip("Cam_A");
         CameraManager::SetCameraAni("Cam_A", "");
         CameraManager::OnPlayAni("Cam_A", 5, f.Key("OnPlayAni"));
         // Lets some clip time build up between the two plays, so that a second play which
         // restarted the count would be noticed.
         engine::Player::RunFrames(3);
         CameraManager::OnPlayAni("Cam_A", 8, f.Key("OnPlayAni"));
     },
     {"OnPlayAni:True", "OnPlayAni:True"},
     [](RigFixture&) {
         // The second play passed 8, but the length stored by the first play, 5, is the one that
         // stays.
         EXPECT_FLOAT_EQ(CameraManager::AnimationLengths["Cam_A"], 5);
         // Three frames of 1/30 s make 0.1 s. Had the second play reset the time, this would be 0.
         EXPECT_NEAR(CameraManager::AnimationTime["Cam_A"], 3 / 30.f, 1e-4f);
     }},
    {"PlayOfAClipNotHeldIsSilent",
     [](RigFixture& f) { CameraManager::OnPlayAni("Cam_None", 2, f.Key("OnPlayAni")); },
     {},
     [](RigFixture&) { EXPECT_TRUE(CameraManager::AnimationLengths.empty()); }},
    {"DeletingThePlayingClipWarnsAndKeepsIt",
     [](RigFixture& f) {
         f.OfferClip("Cam_A");
         CameraManager::SetCameraAni("Cam_A", "");
         CameraManager::OnPlayAni("Cam_A", 1, "");
         // The answer is True although the clip is kept, so the sender cannot read a successful
         // deletion from it; the warning in the log is what tells the two outcomes apart.
         CameraManager::DeleteCamAni("Cam_A", f.Key("DeleteCamAni"));
     },
     {"DeleteCamAni:True"},
     [](RigFixture& f) {
         EXPECT_NE(f.player()->GetClip("Cam_A"), nullptr);
         EXPECT_TRUE(f.Logged(engine::LogType::Warning, "没有该动画或者该动画正在播放： Cam_A"));
     }},
    {"DeletingAStoppedClipRemovesIt",
     [](RigFixture& f) {
         f.OfferClip("Cam_A");
         CameraManager::SetCameraAni("Cam_A", "");
         CameraManager::DeleteCamAni("Cam_A", f.Key("DeleteCamAni"));
     },
     {"DeleteCamAni:True"},
     [](RigFixture& f) { EXPECT_EQ(f.player()->GetClip("Cam_A"), nullptr); }},
    {"DeletingWithoutAClipPlayerIsSilent",
     [](RigFixture& f) {
         // Takes away the clip player component but leaves the rig, so the command runs normally
         // up to the point where it needs the player.
         engine::DestroyImmediate(f.player());
         CameraManager::DeleteCamAni("Cam_A", f.Key("DeleteCamAni"));
     },
     {}},
    {"StickerClipsPlayWithoutBecomingCurrentAndAlwaysAnswer",
     [](RigFixture& f) {
         auto clip = std::make_shared<engine::AnimationClip>("Emoji_Cam");
         clip->SetCurve<engine::Transform>("", "localPosition.y", engine::AnimationCurve::Constant(0, 1, 1.2f));
         CameraManager::AddEmojiCameraAni(clip, f.Key("AddEmojiCameraAni"));
         // A null clip is answered like a real one but adds nothing, which is why the check finds
         // a clip count of 1.
         CameraManager::AddEmojiCameraAni(nullptr, f.Key("AddEmojiCameraAni"));
         // An unknown sticker clip is answered too, in contrast to OnPlayAni, which stays silent
         // for a clip it does not hold.
         CameraManager::OnPlayEmojiAni("Emoji_None", f.Key("OnPlayEmojiAni"));
         CameraManager::OnPlayEmojiAni("Emoji_Cam", f.Key("OnPlayEmojiAni"));
     },
     {"AddEmojiCameraAni:True", "AddEmojiCameraAni:True", "OnPlayEmojiAni:True", "OnPlayEmojiAni:True"},
     [](RigFixture& f) {
         EXPECT_TRUE(f.player()->IsPlaying("Emoji_Cam"));
         EXPECT_EQ(f.player()->GetClipCount(), 1);
         // Sticker clips share the player with camera clips but leave the bookkeeping alone: no
         // current name and no recorded length.
         EXPECT_TRUE(CameraManager::currentAnimtionName.empty());
         EXPECT_TRUE(CameraManager::AnimationLengths.empty());
     }},
    {"RotateTypeTakesOnlyTheExactTexts",
     [](RigFixture& f) {
         // The capitals are not recognised, yet the command still answers; only the flag shows
         // that the text had no effect.
         CameraManager::SetRotateType("r7", "TRUE", f.Key("SetCameraOrRoleRotate"));
         EXPECT_FALSE(CameraManager::IsRotateType);
         CameraManager::SetRotateType("r7", "true", f.Key("SetCameraOrRoleRotate"));
         EXPECT_TRUE(CameraManager::IsRotateType);
         // Here the flag is already true, so a text that is neither of the accepted ones must keep
         // it. The id is stored regardless, which is why IsModle ends as "r8".
         CameraManager::SetRotateType("r8", "x", f.Key("SetCameraOrRoleRotate"));
         EXPECT_TRUE(CameraManager::IsRotateType);
     },
     {"SetCameraOrRoleRotate:True", "SetCameraOrRoleRotate:True", "SetCameraOrRoleRotate:True"},
     [](RigFixture&) { EXPECT_EQ(CameraManager::IsModle, "r8"); }},
    {"FollowOfAnUnknownRoleKeepsTheTarget",
     [](RigFixture& f) {
         f.MakeRole("1");
         CameraManager::SetCameralDis("1", true, f.Key("SetCameralFollow"));
         // Passes false on purpose: if the unknown role were accepted, both the target and the
         // follow flag would change, and the check covers both.
         CameraManager::SetCameralDis("ghost", false, f.Key("SetCameralFollow"));
     },
     {"SetCameralFollow:True"},
     [](RigFixture&) {
         EXPECT_EQ(CameraManager::TarPointID, "1");
         EXPECT_TRUE(CameraManager::isFollow);
     }},
    {"FollowPointWithoutAFollowedRoleIsSilent",
     [](RigFixture& f) { CameraManager::SetFollowPoint("", f.Key("SetFollowPoint")); },
     {}},
    {"MissingLookupStripAnswersAndKeepsTheGrade",
     [](RigFixture& f) {
         // A valid strip is N*N wide and N high, so 16x4 is the small case N = 4. It is filed
         // under the path that the command builds from the bare name "warm".
         auto strip = std::make_shared<engine::Texture2D>(16, 4, engine::TextureFormat::RGBA32, false);
         f.textures["Texture/Lut/warm.png"] = strip;
         CameraManager::LutFunctionLookup("warm", f.Key("LutFunctionLookup"));
         CameraManager::LutFunctionLookup("gone", f.Key("LutFunctionLookup"));
         // The second lookup finds no texture, but the strip from the first must still be in use,
         // so a bad name does not wipe the current grade.
         EXPECT_EQ(CameraManager::LutFilter()->lookupTexture(), strip);
     },
     {"LutFunctionLookup:True", "LutFunctionLookup:True"},
     [](RigFixture& f) { EXPECT_TRUE(f.Logged(engine::LogType::Log, "未加载到资源:gone")); }},
    {"BadlyShapedStripAnswersAndTurnsTheFilterOff",
     [](RigFixture& f) {
         // A height of 16 would need a width of 256, so 64x16 is refused. The texture does load,
         // which separates this case from a missing one: here the filter ends up off.
         f.textures["Texture/Lut/odd.png"] = std::make_shared<engine::Texture2D>(64, 16, engine::TextureFormat::RGBA32, false);
         CameraManager::LutFunctionLookup("odd", f.Key("LutFunctionLookup"));
     },
     {"LutFunctionLookup:True"},
     [](RigFixture&) { EXPECT_FALSE(CameraManager::LutFilter()->active()); }},
    {"BlendIsStoredUnclampedAndNoneClearsTheStrip",
     [](RigFixture& f) {
         // Puts a strip in place directly, so that LutFunctionNone has something to clear.
         CameraManager::LutFilter()->setLookupTexture(
             std::make_shared<engine::Texture2D>(16, 4, engine::TextureFormat::RGBA32, false));
         CameraManager::LutFunctionBlend(1.5f, f.Key("LutFunctionBlend"));
         // 1.5 lies outside 0..1 and must come back as it is, since the filter uses larger amounts
         // to overshoot the grade.
         EXPECT_FLOAT_EQ(CameraManager::LutFilter()->blend(), 1.5f);
         CameraManager::LutFunctionNone(f.Key("LutFunctionNone"));
     },
     {"LutFunctionBlend:True", "LutFunctionNone:True"},
     [](RigFixture&) { EXPECT_EQ(CameraManager::LutFilter()->lookupTexture(), nullptr); }},
    {"CameraLinePlaysNothingButAnswers",
     [](RigFixture& f) {
         const engine::Vector3 before = f.rig()->position();
         CameraManager::LoadCameraLine({1, 2, 3}, f.Key("LoadCameraLine"));
         // The id is stored as TarPointID even though no line is played, so this command does
         // change what the camera regards as its target.
         CameraManager::PlayCameraLine("r9", {1, 2, 3}, f.Key("PlayCameraLine"));
         CameraManager::StopCameraLine(f.Key("StopCameraLine"));
         // Gives any movement started by the commands two frames to show before the position is
         // compared.
         engine::Player::RunFrames(2);
         EXPECT_TRUE(NearVec(f.rig()->position(), before));
     },
     {"PlayCameraLine:True", "StopCameraLine:True"},
     [](RigFixture&) { EXPECT_EQ(CameraManager::TarPointID, "r9"); }},
    {"CameraLineWithoutItsComponentIsSilent",
     [](RigFixture& f) {
         // The component is destroyed and the class's static Reset follows, after which neither
         // command may answer.
         engine::DestroyImmediate(f.rigObject->GetComponent<stage::CameraLineManager>());
         stage::CameraLineManager::Reset();
         CameraManager::PlayCameraLine("r9", {}, f.Key("PlayCameraLine"));
         CameraManager::StopCameraLine(f.Key("StopCameraLine"));
     },
     {}},
    {"WithoutARecorderTheRequestsLogAndStaySilent",
     [](RigFixture& f) {
         // An empty recorder stands for a build without recording. The requests must notice it
         // before using it, log an error and give no answer.
         CameraManager::recorder = {};
         CameraManager::StartRecordVideo("true", 720, 1280, f.Key("StartRecordVideo"));
         CameraManager::StopRecordGIF(f.Key("StopRecordGIF"));
     },
     {},
     [](RigFixture& f) { EXPECT_TRUE(f.Logged(engine::LogType::Error, "the recorder is not part of the build")); }},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the same holds for the name of each row in the table.
INSTANTIATE_TEST_SUITE_P(Commands, RigCommandTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

using RigTest = RigFixture;

// Checks both ends of the rig's life. The 2 passed to InitFunc matches the two cameras listed
// afterwards, and their order matters because callers pick them by index.
TEST_F(RigTest, CreationTakesTheRecordingCamerasAndDestructionStopsTheMicrophone) {
    // The main camera first, then "camera0".
    EXPECT_EQ(calls.front(), "InitFunc(2)");
    const auto cameras = CameraManager::Cameras();
    // The lines below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0], rigObject->GetComponent<engine::Camera>());
    EXPECT_EQ(cameras[1]->gameObject()->name(), "camera0");
    // Immediate destruction runs the rig's teardown inside this call, so the microphone stop is
    // already the last entry without a frame in between.
    engine::DestroyImmediate(rigObject);
    EXPECT_EQ(calls.back(), "StopMicrophone");
}

// An explicit stop does not cancel the timed one. The test first completes the explicit stop, then
// steps frame by frame until another stop request appears, and finally lets that one finish as
// well.
TEST_F(RigTest, HostGifStopsItselfHalfASecondAfterItsStartEvenAfterAnExplicitStop) {
    CameraManager::StartRecordGIF(320, 320, 0.1f, 2, Key("StartRecordGIF"));
    ASSERT_EQ(HeardOf("StartRecordGIF").size(), 1u);  // at once
    // No frame has run since the start, so this is the moment from which the half second counts.
    const float started = engine::Time::time();
    CameraManager::StopRecordGIF(Key("StopRecordGIF"));
    // Finishing the explicit stop empties the list of waiting finishers. Any finisher that appears
    // after this must come from the timed stop.
    FinishAll("out/explicit.gif");
    ASSERT_EQ(HeardOf("StopRecordGIF").size(), 1u);
    int stopsAt = -1;
    // Thirty frames of 1/30 s are one second, twice the expected delay, so the loop ends even if
    // the stop never comes.
    for (int frame = 0; frame < 30 && stopsAt < 0; ++frame) {
        engine::Player::Frame();
        if (!finishers.empty()) stopsAt = frame;
        // While no stop has appeared, the half second must not have passed yet; the small margin
        // absorbs rounding in the summed frame times.
        if (stopsAt < 0) EXPECT_LT(engine::Time::time() - started, 0.5f + 1e-4f);
    }
    ASSERT_GE(stopsAt, 0);
    EXPECT_GE(engine::Time::time() - started, 0.5f - 1e-4f);
    // The timed stop answers as "StopRecordGif", the explicit one as "StopRecordGIF". The names
    // differ only in case, and the test relies on keeping them apart.
    EXPECT_TRUE(HeardOf("StopRecordGif").empty());
    FinishAll("out/host.gif");
    const auto unasked = HeardOf("StopRecordGif");
    ASSERT_EQ(unasked.size(), 1u);
    EXPECT_EQ(unasked[0].payload, (std::vector<std::string>{"StopRecordGif", "True", "out/host.gif"}));
    // Once only.
    engine::Player::RunFrames(30);
    EXPECT_TRUE(finishers.empty());
}

// Two moves compete for the rig's local position: the close-up preset and the one started by a
// clip event. The later one must win, and the earlier one must not resume.
TEST_F(RigTest, ClipMoveEventReplacesARunningCloseUpMove) {
    MakeRole("1");
    CameraManager::PlayPosCamersAnim("1", 3, "true", Key("PlayPosCamersAnim"));
    engine::Player::RunFrames(10);  // a third of the 1.5 s move
    // The rig must still be on its way to the preset; a finished move would leave nothing to
    // replace and prove nothing.
    ASSERT_FALSE(NearVec(rig()->localPosition(), {0, 1.629f, -0.8f}));
    // A clip whose event fires at its first frame.
    auto clip = std::make_shared<engine::AnimationClip>("Cam_Event");
    // The clip only writes a rotation, so the position reached later can come only from the
    // event's move and not from the clip's own curve.
    clip->SetCurve<engine::Transform>("", "localEulerAngles.y", engine::AnimationCurve::Constant(0, 1, 0));
    clip->AddEvent({0.f, "AnimatonMoveEvent", R"({"x":0,"y":1.6,"z":-0.8})"});
    CameraManager::AddEmojiCameraAni(clip, "");
    CameraManager::OnPlayEmojiAni("Cam_Event", "");
    engine::Player::RunFrames(7);  // 0.2 s and a frame
    EXPECT_TRUE(NearVec(rig()->localPosition(), {0, 1.6f, -0.8f}));
    // Another 45 frames are 1.5 s, longer than what was left of the preset. If its move were still
    // alive, the height would end at 1.629 instead of 1.6.
    engine::Player::RunFrames(45);  // past the preset's end
    EXPECT_TRUE(NearVec(rig()->localPosition(), {0, 1.6f, -0.8f}));
}

// The text lacks y and z, so the event must be rejected before it touches the running move. That
// move lasts 1 s, and 31 frames are enough to see it arrive.
TEST_F(RigTest, MoveEventThatIsNoPositionChangesNothing) {
    engine::Tweens::LocalMove(rig(), {0, 1, -1}, 1.f);
    CameraManager::AnimatonMoveEvent("{\"x\":1}");
    engine::Player::RunFrames(31);
    EXPECT_TRUE(NearVec(rig()->localPosition(), {0, 1, -1}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "AnimatonMoveEvent"));
}

// ---- follow ----

engine::Vector3 LookDirection(engine::Transform* t) { return t->forward(); }
// Gives the unit direction between two transforms, so that it can be compared with a forward
// vector whatever the distance.
engine::Vector3 Towards(engine::Transform* from, engine::Transform* to) {
    return (to->position() - from->position()).normalized();
}

// The steps build on each other and run on one rig, so their order is part of the test. The roles
// stand 2 units apart, which makes looking at the wrong role's bone visible as a different
// direction.
TEST_F(RigTest, FollowLooksAtTheChosenBoneAndKeepsItAcrossRoleSwitches) {
    MakeRole("1", {0, 0, 0});
    MakeRole("2", {2, 0, 0});
    CameraManager::SetCameralDis("1", true, "");
    // The expected bone is given as a function because it must be looked up after the step has
    // run; a pointer taken earlier could belong to a bone that the step destroys.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<engine::Transform*()> expected;
        bool errorLogged;
    };
    const Step steps[] = {
        {"empty field: the head", [] { CameraManager::SetFollowPoint("", ""); }, [&] { return Bone("1", "CameraHead"); },
         false},
        {"a bone of the role", [] { CameraManager::SetFollowPoint("Spine", ""); }, [&] { return Bone("1", "Spine"); },
         false},
        {"an unknown bone keeps the previous", [] { CameraManager::SetFollowPoint("Tail", ""); },
         [&] { return Bone("1", "Spine"); }, true},
        {"a role switch keeps the first role's bone", [] { CameraManager::SetCameralDis("2", true, ""); },
         [&] { return Bone("1", "Spine"); }, false},
        {"a destroyed bone gives way to the new role's head",
         [&] { engine::DestroyImmediate(Bone("1", "Spine")->gameObject()); },
         [&] { return Bone("2", "CameraHead"); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Counting before the step lets the last check see errors of this step alone, since the
        // log keeps those of earlier steps.
        const int errors = CountLog(engine::LogType::Error);
        s.act();
        // The rig is turned during a frame, so the direction is compared only after one has run.
        engine::Player::Frame();
        engine::Transform* bone = s.expected();
        ASSERT_NE(bone, nullptr);
        EXPECT_TRUE(NearVec(LookDirection(rig()), Towards(rig(), bone), 1e-3f));
        EXPECT_EQ(CountLog(engine::LogType::Error) > errors, s.errorLogged);
    }
    EXPECT_TRUE(LogContains(engine::LogType::Error, "未找到关注点"));
}

TEST_F(RigTest, FollowWithoutAHeadBoneSkipsTheLookAtAndTheFrameGoesOn) {
    MakeRole("1");
    engine::DestroyImmediate(Bone("1", "CameraHead")->gameObject());
    // A yaw of 30 that no look-at would produce by chance: finding it unchanged two frames later
    // shows that the turn was skipped.
    rig()->setRotation(engine::Quaternion::Euler({0, 30, 0}));
    CameraManager::SetCameralDis("1", true, "");
    OfferClip("Cam_A");
    CameraManager::SetCameraAni("Cam_A", "");
    CameraManager::OnPlayAni("Cam_A", 1, "");
    engine::Player::RunFrames(2);
    EXPECT_NEAR(rig()->eulerAngles().y, 30, 1e-3f);
    EXPECT_GT(CameraManager::AnimationTime["Cam_A"], 0);  // clip time still counted
}

// The second camera is found by its name "camera0", so renaming that object would break this
// lookup.
TEST_F(RigTest, FieldOfViewGoesToBothCameras) {
    CameraManager::SetfieldOfView(42);
    EXPECT_FLOAT_EQ(rigObject->GetComponent<engine::Camera>()->fieldOfView(), 42);
    EXPECT_FLOAT_EQ(engine::GameObject::Find("camera0")->GetComponent<engine::Camera>()->fieldOfView(), 42);
}

}  // namespace
}  // namespace stage_test
