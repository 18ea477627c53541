// The sticker player on a test role: sticker templates packed into real
// bundles under "Emoji/", the camera rig and the screenshot as recording
// seams, every answer heard through a recording host.
//
// Stickers: "smile" (subtitle "微笑", sound, particles, a camera clip
// "smile_cam", a body clip without the screenshot event), "nod" (no camera
// clip, no particles; its body clip carries "OnEmojiScreenShot" at 0.5 s).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "avatar/dressing/clothes_manager.h"
#include "content/bundle_config.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/base64.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/particles/particle_assets.h"
#include "engine/particles/particle_system.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_assets.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/dispatcher/stage_services.h"
#include "stage/emoji/emoji_manager.h"
#include "stage/emoji/emoji_script_bindings.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "tests/animation/command_fixture.h"
#include "tests/support/bundle_build.h"

namespace stage_test {
namespace {

using json = nlohmann::json;
using stage::EmojiManager;
using stage::EmojiSeams;
using Bytes = std::vector<std::uint8_t>;

// A clip that turns "Bip001" about x from 0 to 45 degrees over `length` seconds. Its events are
// passed in, because they decide whether the player has to add a screenshot event of its own.
json BodyClip(const std::string& name, float length, json events) {
    // A key is a pair of time and value.
    json keys = json::array({json::array({0, 0}), json::array({length, 45})});
    return {{"name", name},
            {"frameRate", 30},
            {"wrapMode", "Once"},
            {"curves", {{{"path", "Bip001"}, {"type", "Transform"}, {"property", "localEulerAngles.x"}, {"keys", keys}}}},
            {"events", events}};
}

json Sound(const std::string& name) {
    // Four bytes a sample: 4800 samples at 48000 per second make the 0.1 s.
    std::vector<std::uint8_t> samples(4 * 4800, 0);  // 0.1 s of silence, mono
    return {{"name", name}, {"channels", 1}, {"frequency", 48000}, {"samples", engine::Base64::Encode(samples)}};
}

json Node(const std::string& name, json components, json children = json::array()) {
    return {{"name", name}, {"components", components}, {"children", children}};
}

// Builds one bundle: a prefab with the children the player looks for, and the clips they use.
// Children refer to their clips by asset name, so "_sound", "_body" and "_cam" must be spelled
// alike in the tree and in the asset list.
json Sticker(const std::string& name, bool withCamera, bool withParticles, json bodyEvents) {
    json children = json::array();
    children.push_back(Node("Foreground", {{{"type", "Canvas"}}},
                            {Node("Label", {{{"type", "Text"}, {"text", name == "smile" ? "微笑" : "点头"}}})}));
    children.push_back(Node("Background", {{{"type", "Canvas"}}}));
    // A part the sticker lacks is left out as a child, not added empty.
    if (withParticles)
        children.push_back(Node("EnvEffect", {{{"type", "ParticleSystem"}, {"rateOverTime", 30}, {"randomSeed", 7}}}));
    // Automatic play is off here and on the animations, so that sound or motion in a test comes
    // from EmojiPlay.
    children.push_back(Node("AudioSource", {{{"type", "AudioSource"}, {"clip", {{"asset", name + "_sound"}}},
                                             {"playOnAwake", false}}}));
    children.push_back(Node("AnimationClip", {{{"type", "Animation"}, {"clip", {{"asset", name + "_body"}}},
                                               {"playAutomatically", false}}}));
    if (withCamera)
        children.push_back(Node("CameraClip", {{{"type", "Animation"}, {"clip", {{"asset", name + "_cam"}}},
                                                {"playAutomatically", false}}}));
    json assets = json::array();
    assets.push_back({{"name", name + ".prefab"}, {"type", "GameObject"}, {"object", Node(name, json::array(), children)}});
    assets.push_back({{"name", name + "_body"}, {"type", "AnimationClip"}, {"object", BodyClip(name + "_body", 1, bodyEvents)}});
    assets.push_back({{"name", name + "_sound"}, {"type", "AudioClip"}, {"object", Sound(name + "_sound")}});
    if (withCamera)
        assets.push_back({{"name", name + "_cam"}, {"type", "AnimationClip"}, {"object", BodyClip(name + "_cam", 1, json::array())}});
    // "faces" and the sticker's name are the path and name that EmojiCreate is given.
    return {{"path", "Emoji/faces/" + name + ".prefab"}, {"assets", assets}};
}

// The play time travels as text, which lets tests pass values that are not numbers. The id is the
// same throughout, as stickers are told apart by name.
Bytes Record(const std::string& totaltime) {
    Tutorial::EmojiInfoPB record;
    record.set_emojiid("e");
    record.set_totaltime(totaltime);
    return records::Encode(record);
}

class Stickers : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        // The bundles hold UI, audio and particle parts, so their types and template fields are
        // registered before a sticker is loaded.
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        engine::AudioClip::RegisterAssetType();
        engine::RegisterAudioTemplateFields();
        engine::RegisterParticleTemplateFields();
        // The two stickers differ in what the tests compare: "smile" has the optional parts and no
        // events, "nod" has neither optional part but brings its own screenshot event.
        json bundles = json::array({Sticker("smile", true, true, json::array()),
                                    Sticker("nod", false, false,
                                            {{{"time", 0.5}, {"functionName", "OnEmojiScreenShot"}}})});
        ASSERT_TRUE(stage_test::BuildBundles(tempDir_ / "emoji-src", bundles));

        auto* queue = engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>();
        queue->IsTest = true;
        // "1" is the role id that the creates in these tests pass.
        role_ = MakeRole("1");
        InstallRig();
    }
    void TearDown() override {
        // The seams hold lambdas that capture this fixture, so they are dropped before it goes
        // away.
        EmojiSeams::Reset();
        EmojiManager::Reset();
        AnimationCommandFixture::TearDown();
    }

    // Every rig and screenshot call, as text.
    void InstallRig() {
        // Also called in the middle of a test after a restart, so it begins with an empty record.
        rig_.clear();
        EmojiSeams::AddEmojiCameraAni = [this](std::shared_ptr<engine::AnimationClip> c, const std::string&) {
            rig_.push_back("add " + (c ? c->name() : std::string("none")));
        };
        EmojiSeams::OnPlayEmojiAni = [this](const std::string& a, const std::string&) { rig_.push_back("emoji " + a); };
        EmojiSeams::SetCameraAni = [this](const std::string& a, const std::string&) { rig_.push_back("load " + a); };
        EmojiSeams::OnPlayAni = [this](const std::string& a, float, const std::string&) { rig_.push_back("play " + a); };
        EmojiSeams::StartEmojiMp4Video = [this](const std::string& mic, int w, int h, engine::Rect r, const std::string&) {
            rig_.push_back("mp4 start " + mic + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                           std::to_string(static_cast<int>(r.width)));
        };
        // Answers at once through the key it was given, as a recorder would when its file is done.
        // The host then hears the flag "True" and the path.
        EmojiSeams::StopEmojiMp4Video = [this](const std::string& key) {
            rig_.push_back("mp4 stop");
            stage::CallBackManager::instance().callBack(key, true, {std::string("out/sticker.mp4")});
        };
        EmojiSeams::StartEmojiRecordGif = [this](int w, int h, engine::Rect, const std::string&) {
            rig_.push_back("gif start " + std::to_string(w) + "x" + std::to_string(h));
        };
        EmojiSeams::StopEmojiRecordGif = [this](const std::string& key) {
            rig_.push_back("gif stop");
            stage::CallBackManager::instance().callBack(key, true, {std::string("out/sticker.gif")});
        };
        // Notes the size of the output and of the cut-out rectangle, since the scale has to reach
        // both.
        EmojiSeams::ScreenShotPNG = [this](int w, int h, engine::Rect r, const std::string& key) {
            rig_.push_back("png " + std::to_string(w) + "x" + std::to_string(h) + " " +
                           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height)));
            stage::CallBackManager::instance().callBack(key, true, {std::string("out/shot.png")});
        };
    }

    // Fetched at each use and not kept, as tests call EmojiManager::Reset() midway.
    static EmojiManager& Emoji() { return *EmojiManager::Instance(); }

    // A create of `name` run until it is answered; the answer's flag.
    std::string Create(const std::string& name, const Bytes& record, const std::string& path = "faces") {
        // Answers to earlier creates are still on record, so the wait is for one more than there
        // were.
        const std::size_t before = Count("EmojiCreate");
        Emoji().EmojiCreate("1", path, name, record, Key("EmojiCreate"));
        RunUntil([&] { return Count("EmojiCreate") > before; });
        // "none" means that no answer came in time, which a test can tell from an answered
        // "False".
        if (Count("EmojiCreate") == before) return "none";
        return Heard("EmojiCreate").back().at(1);
    }

    // Frames until "OnEmojiCompleted" has been heard `n` times (at most `max`).
    int FramesUntilCompleted(std::size_t n, int max = 400) {
        // `n` counts completions since the test or case began, not new ones; that is why callers
        // ask for 1, then 2, then 3. The result is at least 1, or -1 when the limit is reached, so
        // callers check for more than 0.
        for (int f = 1; f <= max; ++f) {
            engine::Player::RunFrames(1);
            if (Count("OnEmojiCompleted") >= n) return f;
        }
        return -1;
    }

    engine::GameObject* role_ = nullptr;
    std::vector<std::string> rig_;
};

TEST_F(Stickers, APlayCompletesTheFrameAfterItsTimerFallsBelowZero) {
    ASSERT_EQ(Create("nod", Record("2.5")), "True");
    Emoji().EmojiPlay(Key("EmojiPlay"));
    int belowAt = -1;
    int frame = 0;
    // Frames run one at a time to catch the very frame in which the timer drops below 0. The limit
    // of 200 ends the loop if no completion comes; about 76 frames are expected.
    while (Count("OnEmojiCompleted") == 0 && frame < 200) {
        engine::Player::RunFrames(1);
        ++frame;
        // Noted once, at the first negative value. The check inside shows that this frame does not
        // yet complete the play.
        if (belowAt < 0 && Emoji().timer < 0) {
            belowAt = frame;
            EXPECT_EQ(Count("OnEmojiCompleted"), 0u) << "not in the frame the timer fell below 0";
        }
    }
    ASSERT_GT(belowAt, 0);
    EXPECT_EQ(frame, belowAt + 1);
    // 2.5 s at 30 frames a second is 75 frames, with two frames of leeway.
    EXPECT_NEAR(belowAt / 30.0, 2.5, 2.0 / 30);
    // A further second without looping must bring no second completion.
    engine::Player::RunFrames(30);
    EXPECT_EQ(Count("OnEmojiCompleted"), 1u) << "one completion without looping";
    EXPECT_FALSE(Emoji().isPlay);
    EXPECT_EQ(EngineAnimator("1")->speed(), 0.f) << "the role holds its last pose";
}

TEST_F(Stickers, ARunningCounterHoldsTheCompletionBack) {
    ASSERT_EQ(Create("nod", Record("0.2")), "True");
    // An empty key asks for no answer; tests pass it where the answer does not matter.
    Emoji().SetEmojiLoop("true", "");
    Emoji().EmojiPlay("");
    Emoji().StartRecordEmojiCounter();
    ASSERT_GT(FramesUntilCompleted(1), 0);  // the counter starts here
    EXPECT_TRUE(Emoji().isCounter);
    // 30 frames are one second, in which plays of 0.2 s would have completed several times. The
    // counter's time grows meanwhile, by that same second.
    engine::Player::RunFrames(30);
    EXPECT_EQ(Count("OnEmojiCompleted"), 1u) << "no completion while the counter runs";
    EXPECT_NEAR(Emoji().counterTimer, 1.0, 2.0 / 30);
    Emoji().StopRecordEmojiCounter();
    // One frame is enough because the timer ran out long ago and was only held back; no new play
    // has to pass.
    engine::Player::RunFrames(1);
    EXPECT_EQ(Count("OnEmojiCompleted"), 2u) << "the overdue play completes in the next frame";
}

// Arming, with looping on and off: what each completion starts and stops.
TEST_F(Stickers, ArmedRecordingsCoverOnePlay) {
    struct Case {
        bool loop;
        const char* kind;  // "mp4", "gif"
    };
    // Without looping, a play stops at its completion and the test has to start the next one by
    // hand. The recording must still begin and end at completions in both modes.
    for (const Case& c : {Case{true, "mp4"}, Case{false, "mp4"}, Case{true, "gif"}, Case{false, "gif"}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.loop ? " looping" : " once"));
        // Each case begins on a restarted stage with new seams, a reset player and a new role,
        // since the completions and answers below are counted from zero.
        Restart();
        InstallRig();
        EmojiManager::Reset();
        MakeRole("1");
        ASSERT_EQ(Create("nod", Record("0.3")), "True");
        // The flag is read without regard to case: "TRUE" works like "true".
        Emoji().SetEmojiLoop(c.loop ? "TRUE" : "false", "");
        if (std::string(c.kind) == "mp4") Emoji().ReadyEmojiMp4Video("true", 320, 320, {0, 0, 320, 320}, Key("ReadyEmojiMp4Video"));
        else Emoji().ReadyEmojiRecordGif(240, 240, {0, 10, 240, 240}, Key("ReadyEmojiRecordGif"));
        Emoji().EmojiPlay("");
        // Cleared once the first play is under way, so the record holds just what its completion
        // brings.
        rig_.clear();
        ASSERT_GT(FramesUntilCompleted(1), 0);
        // The text that the seam writes: the mic flag, the size and the rectangle's width for a
        // video, the size alone for a GIF.
        const std::string start = std::string(c.kind) == "mp4" ? "mp4 start true 320x320 320" : "gif start 240x240";
        const std::string stop = std::string(c.kind) + " stop";
        const std::string answer = std::string(c.kind) == "mp4" ? "StopEmojiMp4Video" : "StopEmojiRecordGif";
        // Arming starts nothing by itself. The first completion starts the recorder and the second
        // stops it, so the recording covers one play from beginning to end.
        EXPECT_NE(std::find(rig_.begin(), rig_.end(), start), rig_.end());
        EXPECT_EQ(Count(answer), 0u);
        // After a single play nothing moves on, so the recording stays open for as long as no
        // other play completes.
        if (!c.loop) {
            engine::Player::RunFrames(30);
            EXPECT_EQ(Count(answer), 0u) << "a stopped play does not end the recording";
            Emoji().EmojiPlay("");  // another play
        }
        ASSERT_GT(FramesUntilCompleted(2), 0);
        ASSERT_EQ(Count(answer), 1u);
        EXPECT_EQ(Heard(answer).back(), (std::vector<std::string>{answer, "True", std::string("out/sticker.") + c.kind}));
        // A third play shows that one arming gives one recording: its completion must not stop the
        // recorder again.
        rig_.clear();
        Emoji().EmojiPlay("");
        ASSERT_GT(FramesUntilCompleted(3), 0);
        EXPECT_EQ(std::count(rig_.begin(), rig_.end(), stop), 0) << "nothing runs after the stop";
    }
}

TEST_F(Stickers, AnMp4ArmedAgainWhileOneRunsStartsAfterTheFirstEnds) {
    ASSERT_EQ(Create("nod", Record("0.2")), "True");
    Emoji().SetEmojiLoop("true", "");
    // "false" is a proper value for the mic flag, so the video is still started; compare "yes" in
    // the next test.
    Emoji().ReadyEmojiMp4Video("false", 320, 320, {0, 0, 320, 320}, "");
    Emoji().EmojiPlay("");
    ASSERT_GT(FramesUntilCompleted(1), 0);  // first starts
    // Armed while the first recording is running. The second completion then starts the new one in
    // place of stopping the old one.
    Emoji().ReadyEmojiMp4Video("false", 160, 160, {0, 0, 160, 160}, "");
    rig_.clear();
    ASSERT_GT(FramesUntilCompleted(2), 0);
    // Armed again: the second starts here; the first, unstopped by the
    // sticker player, is ended by the recorder's own start rule.
    EXPECT_EQ(std::count(rig_.begin(), rig_.end(), "mp4 start false 160x160 160"), 1);
    EXPECT_EQ(std::count(rig_.begin(), rig_.end(), "mp4 stop"), 0);
    // The third completion stops the second recording. Two starts thus bring one stop and one
    // answer, which comes although the arming itself was given an empty key.
    ASSERT_GT(FramesUntilCompleted(3), 0);
    EXPECT_EQ(Count("StopEmojiMp4Video"), 1u);
}

TEST_F(Stickers, AnMp4WithAMicFlagThatIsNoTruthValueIsNotStarted) {
    ASSERT_EQ(Create("nod", Record("0.2")), "True");
    Emoji().SetEmojiLoop("true", "");
    // The arming takes any text; the flag matters when a completion would start the recorder.
    Emoji().ReadyEmojiMp4Video("yes", 320, 320, {0, 0, 320, 320}, "");
    Emoji().EmojiPlay("");
    // Two completions, so both the start and the stop would have had their turn.
    ASSERT_GT(FramesUntilCompleted(2), 0);
    // Looks for "mp4" at the front of each entry, which covers starts and stops alike.
    for (const auto& call : rig_) EXPECT_EQ(call.rfind("mp4", 0), std::string::npos) << call;
    EXPECT_EQ(Count("OnEmojiCompleted"), 2u) << "the completions are still answered";
}

TEST_F(Stickers, TheArmedScreenshotIsTakenOnceAtTheScaledSize) {
    ASSERT_EQ(Create("nod", Record("1")), "True");
    // Not armed yet, so this call takes no picture.
    Emoji().EmojiScreenShot();
    EXPECT_TRUE(rig_.empty() || std::find(rig_.begin(), rig_.end(), "png") == rig_.end());
    // The odd height shows how the scale rounds: 1921 * 0.5 = 960.5 comes out as 960. The 1080 by
    // 1080 rectangle becomes 540 by 540.
    Emoji().ReadyEmojiScreenShot(1080, 1921, 1080, 1080, 0.5f, Key("ReadyEmojiScreenShot"));
    EXPECT_EQ(Count("ReadyEmojiScreenShot"), 1u);
    rig_.clear();
    Emoji().EmojiScreenShot();
    // The first call has used up the arming, so the second adds no entry and no answer.
    Emoji().EmojiScreenShot();
    EXPECT_EQ(rig_, (std::vector<std::string>{"png 540x960 540x540"}));
    EXPECT_EQ(Heard("ScreenShotPNG"), (std::vector<std::vector<std::string>>{{"ScreenShotPNG", "True", "out/shot.png"}}));
}

TEST_F(Stickers, CreateFromTheCacheAndFromBundles) {
    // First create: the template is loaded, set up and kept hidden.
    ASSERT_EQ(Create("smile", Record("2.5")), "True");
    EmojiManager& e = Emoji();
    ASSERT_TRUE(e.currentEmoji);
    // A created sticker waits out of sight below the manager until EmojiPlay shows it.
    EXPECT_FALSE(e.currentEmoji->gameObject()->activeSelf());
    EXPECT_EQ(e.currentEmoji->parent(), e.transform());
    ASSERT_TRUE(e.subtitle);
    EXPECT_EQ(e.subtitle->text(), "微笑");
    EXPECT_TRUE(e.enveffect);
    EXPECT_TRUE(e.audioSource);
    EXPECT_FLOAT_EQ(e.totaltime, 2.5f);
    ASSERT_TRUE(e.cameraClip);
    // The camera clip is handed to the rig during the create, so that a later play can name it.
    EXPECT_EQ(rig_, (std::vector<std::string>{"add smile_cam"}));
    // The clip had no screenshot event: one at 0, and the end event of the
    // engine-animator layer beside it.
    ASSERT_TRUE(e.animationClip);
    int shots = 0;
    for (const auto& ev : e.animationClip->events())
        if (ev.functionName == "OnEmojiScreenShot") {
            ++shots;
            EXPECT_EQ(ev.time, 0.f);
        }
    EXPECT_EQ(shots, 1);

    // Cached: answered within the call, under another path too, nothing loaded.
    const std::size_t before = Count("EmojiCreate");
    // The different path shows that the cache goes by the name alone. True here means answered
    // within the call, unlike the creates that have to load. The play time still comes from the
    // new record, 3 s.
    EXPECT_TRUE(e.EmojiCreate("1", "elsewhere", "smile", Record("3"), Key("EmojiCreate")));
    EXPECT_EQ(Count("EmojiCreate"), before + 1);
    EXPECT_FLOAT_EQ(e.totaltime, 3.f);
    // Setting the same clip up again must not add a second event, or one play would ask for two
    // screenshots.
    shots = 0;
    for (const auto& ev : e.animationClip->events()) shots += ev.functionName == "OnEmojiScreenShot";
    EXPECT_EQ(shots, 1) << "the event is added once";

    // A clip with its own event keeps it and gets none at 0.
    ASSERT_EQ(Create("nod", Record("1")), "True");
    ASSERT_TRUE(e.animationClip);
    std::vector<float> times;
    for (const auto& ev : e.animationClip->events())
        if (ev.functionName == "OnEmojiScreenShot") times.push_back(ev.time);
    EXPECT_EQ(times, std::vector<float>{0.5f});
    // The parts that "nod" lacks are emptied and not carried over from "smile".
    EXPECT_FALSE(e.cameraClip);
    EXPECT_FALSE(e.enveffect);
}

// Creates that fail: each answers false and leaves the set-up sticker alone.
TEST_F(Stickers, CreatesThatFailAnswerFalse) {
    struct Case {
        const char* what;
        std::string path, name;
        Bytes record;
        bool loads;  // reaches the bundle loader
    };
    // The name "../faces/nod" under "faces" would lead back to a sticker that exists, so its
    // failure comes from the form of the name and not from a missing template. The last four cases
    // name an existing sticker too, which leaves the record as the reason.
    const Case cases[] = {
        {"missing template", "faces", "cry", Record("1"), true},
        {"hostile path", "../faces", "x", Record("1"), true},
        {"hostile name", "faces", "../faces/nod", Record("1"), true},
        {"record that does not parse", "faces", "smile", Bytes{0x12, 0x05, 0x32}, false},
        {"empty Totaltime", "faces", "smile", Record(""), false},
        {"Totaltime with a comma", "faces", "smile", Record("2,5"), false},
        {"Totaltime inf", "faces", "smile", Record("inf"), false},
    };
    // A sticker that works is set up first, so each failure can be seen to leave it in place.
    ASSERT_EQ(Create("nod", Record("1")), "True");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Create(c.name, c.record, c.path), "False");
        ASSERT_TRUE(Emoji().currentEmoji) << "the sticker set up stays";
        EXPECT_EQ(Emoji().currentEmoji->gameObject()->name(), "nod(Clone)");
        // "smile" exists in the bundles, yet a refused record must not leave it in the cache.
        EXPECT_EQ(Emoji().emojiMaps.count("smile"), 0u);
        if (c.loads && std::string(c.name) == "cry") EXPECT_TRUE(LogContains(engine::LogType::Error, "缺少资源：cry"));
    }
}

TEST_F(Stickers, ASecondCreateDuringTheLoadWaitsForIt) {
    // Two keys, so the two answers can be told apart from one answer given twice.
    const std::string first = Key("EmojiCreate"), second = Key("EmojiCreate");
    // False means that the answer comes later. The second call is made before a frame has run,
    // while the first load is still open.
    EXPECT_FALSE(Emoji().EmojiCreate("1", "faces", "smile", Record("1"), first));
    EXPECT_FALSE(Emoji().EmojiCreate("1", "faces", "smile", Record("2"), second));
    RunUntil([&] { return Count("EmojiCreate") >= 2; });
    EXPECT_EQ(Heard("EmojiCreate"), (std::vector<std::vector<std::string>>{{"EmojiCreate", "True"}, {"EmojiCreate", "True"}}));
    int clones = 0;
    // Clones are counted under the manager: both creates share the one that the load produced.
    for (engine::Transform* t : Emoji().transform()->children()) clones += t->gameObject()->name() == "smile(Clone)";
    EXPECT_EQ(clones, 1) << "instantiated once";
    EXPECT_FLOAT_EQ(Emoji().totaltime, 2.f) << "the later create set up last";
}

TEST_F(Stickers, CloseAnswersOnlyWhenAStickerIsSetUp) {
    // With nothing set up, the close gives no answer at all, not even a failure.
    Emoji().EmojiClose(Key("EmojiClose"));
    EXPECT_EQ(Count("EmojiClose"), 0u);
    ASSERT_EQ(Create("smile", Record("1")), "True");
    Emoji().EmojiPlay("");
    engine::Player::RunFrames(2);
    rig_.clear();
    // A speed that playing and stopping do not set (a finished play leaves 0), so finding it again
    // shows that the close left it alone.
    EngineAnimator("1")->setSpeed(0.5f);
    Emoji().EmojiClose(Key("EmojiClose"));
    EXPECT_EQ(Count("EmojiClose"), 1u);
    EXPECT_FALSE(Emoji().currentEmoji);
    // The rig goes back to the full-body camera. The clip is loaded before it is played, and the
    // comparison holds that order.
    EXPECT_EQ(rig_, (std::vector<std::string>{"load Cam_FullBody_Front", "play Cam_FullBody_Front"}));
    EXPECT_EQ(EngineAnimator("1")->speed(), 0.5f) << "close keeps the animator's speed";
    Emoji().EmojiClose(Key("EmojiClose"));
    EXPECT_EQ(Count("EmojiClose"), 1u) << "a second close answers nothing";
    // The role needs frames to change state. Its body and hand layers must then be back at
    // standing and idle.
    engine::Player::RunFrames(2);
    EXPECT_EQ(StateOn("1", 1), "Female_stand");
    EXPECT_EQ(StateOn("1", 3), "hand_Idle");
}

TEST_F(Stickers, PlayStartsEveryPartAndTheRightCamera) {
    ASSERT_EQ(Create("smile", Record("1")), "True");
    rig_.clear();
    Emoji().EmojiPlay(Key("EmojiPlay"));
    EXPECT_EQ(Count("EmojiPlay"), 1u);
    EXPECT_TRUE(Emoji().currentEmoji->gameObject()->activeSelf());
    EXPECT_TRUE(Emoji().enveffect->isPlaying());
    EXPECT_TRUE(Emoji().audioSource->isPlaying());
    // With a camera clip of its own, the sticker plays that one and the default camera is not
    // touched.
    EXPECT_EQ(rig_, (std::vector<std::string>{"emoji smile_cam"}));
    // At 30 particles a second, 10 frames should bring about 10 of them.
    engine::Player::RunFrames(10);
    EXPECT_GT(Emoji().enveffect->particleCount(), 0);

    ASSERT_EQ(Create("nod", Record("1")), "True");
    rig_.clear();
    Emoji().EmojiPlay("");
    // "nod" has no camera clip, so the play falls back on the full-body camera.
    EXPECT_EQ(rig_, (std::vector<std::string>{"load Cam_FullBody_Front", "play Cam_FullBody_Front"}));
}

TEST_F(Stickers, LoopAndSubtitleTexts) {
    Emoji().ChangeSubtitle("null", Key("ChangeSubtitle"));
    EXPECT_EQ(Count("ChangeSubtitle"), 0u) << "no sticker set up yet";
    ASSERT_EQ(Create("smile", Record("1")), "True");
    struct LoopCase {
        const char* text;
        bool answered;
        bool loop;
    };
    // The order matters, because a text that is no truth value changes nothing: "x" and the empty
    // text find the true that " TRUE " left behind. Spaces and case are ignored.
    for (const LoopCase& c : {LoopCase{"true", true, true}, LoopCase{"False", true, false}, LoopCase{" TRUE ", true, true},
                              LoopCase{"x", false, true}, LoopCase{"", false, true}}) {
        const std::size_t before = Count("SetEmojiLoop");
        Emoji().SetEmojiLoop(c.text, Key("SetEmojiLoop"));
        EXPECT_EQ(Count("SetEmojiLoop"), before + (c.answered ? 1 : 0)) << c.text;
        EXPECT_EQ(Emoji().isLoop, c.loop) << c.text;
    }
    // "null" stands for the sticker's own text. It comes last, after other texts have replaced
    // that one, to show that the original is restored. Markup goes through as written.
    for (const char* text : {"哈哈", "<color=red>hi</color>", "null"}) {
        Emoji().ChangeSubtitle(text, "");
        EXPECT_EQ(Emoji().subtitle->text(), std::string(text) == "null" ? "微笑" : text);
    }
}

TEST_F(Stickers, SubtitleOperationsOfTheScriptModule) {
    ASSERT_EQ(Create("smile", Record("1")), "True");
    engine::Transform* sticker = Emoji().currentEmoji.get();
    Emoji().subtitle->setText("changed");
    // The sticker's text was recorded when it was set up, so this second attempt is logged and
    // does not put "changed" in its place.
    Emoji().AddSubtitle(sticker);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "当前字幕已存在"));
    Emoji().ChangeSubtitle("null", "");
    EXPECT_EQ(Emoji().subtitle->text(), "微笑") << "the old text is kept";

    engine::GameObject* other = engine::GameObject::Create("panel");
    engine::GameObject* label = engine::GameObject::Create("Caption");
    label->transform()->SetParent(other->transform(), false);
    // The text sits one level below "Caption", so the lookup has to search beneath the named child
    // and not just on it.
    auto* text = engine::GameObject::Create("t")->AddComponent<engine::Text>();
    text->transform()->SetParent(label->transform(), false);
    text->setText("module");
    Emoji().SetCurrentSubtitle(other->transform(), "Caption");
    EXPECT_EQ(Emoji().subtitle.get(), text);
    // This object has no entry yet, so the current subtitle's text is recorded for it, beside the
    // sticker's own entry.
    Emoji().AddSubtitle(other->transform());
    EXPECT_EQ(Emoji().emojiSubtitleMaps.at(other->transform()), "module");
}

TEST_F(Stickers, SetUpTakesOffTheMountSlotClothesOnly) {
    using avatar::ClothType;
    const ClothType mounted[] = {ClothType::OrnMianJu,    ClothType::LeftShouXin, ClothType::RightShouXin,
                                 ClothType::LeftShouWan,  ClothType::RightShouWan, ClothType::OrnEye,
                                 ClothType::OrnMouth};
    // A reference into the shared table, so the counts after the create see what the player
    // removed.
    auto& worn = avatar::ClothesManager::RoleClothDic["1"];
    for (ClothType slot : mounted) worn[slot] = engine::GameObject::Create("worn" + std::to_string(int(slot)));
    // The counterpart: hair is in no mount slot and has to stay on.
    worn[ClothType::Hair] = engine::GameObject::Create("hair");
    ASSERT_EQ(Create("nod", Record("1")), "True");
    for (ClothType slot : mounted) EXPECT_EQ(worn.count(slot), 0u) << int(slot);
    EXPECT_EQ(worn.count(ClothType::Hair), 1u);
}

TEST_F(Stickers, ADeletedRoleSkipsOnlyItsAnimatorStep) {
    ASSERT_EQ(Create("nod", Record("0.2")), "True");
    // Armed so that the completion has something left to do after the animator step that fails.
    Emoji().ReadyEmojiRecordGif(240, 240, {0, 0, 240, 240}, "");
    Emoji().EmojiPlay("");
    // The animators are taken off the register first, then the object they belong to is destroyed.
    animation::ZKAtorManager::RemoveUnityAnimatorsById("1");
    engine::DestroyImmediate(role_);
    rig_.clear();
    ASSERT_GT(FramesUntilCompleted(1), 0);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "has no engine animator"));
    EXPECT_EQ(rig_, (std::vector<std::string>{"gif start 240x240"})) << "the recordings still run";
    // The close also needs no role in order to answer.
    Emoji().EmojiClose(Key("EmojiClose"));
    EXPECT_EQ(Count("EmojiClose"), 1u);
}

// The dispatcher's sticker rows reach the player with their fields parsed.
TEST_F(Stickers, DispatcherRowsReachThePlayer) {
    // An empty function in place of the host's registration. This hook and the ones that the
    // binding sets are static, so they are cleared by hand at the end.
    stage::InitNativeInteraction::registerWithHost = [] {};
    stage::BindDispatcherServices();
    const Bytes record = Record("0.5");
    // The fields are split at '#': role, path and name. The record travels beside them as bytes.
    EXPECT_FALSE(stage::NativeDispatcher::CallUnity("EmojiCreate", "1#faces#nod", record)) << "answered later";
    RunUntil([&] { return Count("EmojiCreate") > 0; });
    struct Row {
        const char* command;
        const char* params;
        bool answered;
        // Looks at the player's own state, since an answer alone would not show that the fields
        // went to the right places.
        std::function<bool(EmojiManager&)> reached;
    };
    // The rows run in order on one player and build on each other: "x" leaves the loop that the
    // first row switched on, and the second close finds no sticker and stays unanswered. Fractions
    // in a rectangle must survive the parsing, as 240.5 does.
    const std::vector<Row> rows = {
        {"SetEmojiLoop", "TRUE", true, [](EmojiManager& e) { return e.isLoop; }},
        {"SetEmojiLoop", "x", false, [](EmojiManager& e) { return e.isLoop; }},
        {"ReadyEmojiMp4Video", "true#320#480#1#2#300#400", true,
         [](EmojiManager& e) {
             return e.isReadyRecordMP4 && e.micMute == "true" && e._videoHeight == 480 &&
                    e._videoRect == engine::Rect{1, 2, 300, 400};
         }},
        {"ReadyEmojiRecordGif", "240#240#0.5#10#240.5#240", true,
         [](EmojiManager& e) { return e.isReadyRecordGiF && e.imageRect == engine::Rect{0.5f, 10, 240.5f, 240}; }},
        {"ReadyEmojiScreenShot", "1080#1920#1080#1080#0.5", true,
         [](EmojiManager& e) { return e.isReadyScreenShot && e.shotScale == 0.5f && e.screenHeight == 1920; }},
        {"ChangeSubtitle", "新的", true, [](EmojiManager& e) { return e.subtitle->text() == "新的"; }},
        {"EmojiPlay", "", true, [](EmojiManager& e) { return e.isPlay; }},
        {"EmojiClose", "", true, [](EmojiManager& e) { return !e.currentEmoji; }},
        {"EmojiClose", "", false, [](EmojiManager& e) { return !e.currentEmoji; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.params);
        const std::size_t before = Count(r.command);
        stage::NativeDispatcher::CallUnity(r.command, r.params);
        // The count is taken after a frame, so an answer may come within the call or in that
        // frame.
        engine::Player::RunFrames(1);
        EXPECT_EQ(Count(r.command), before + (r.answered ? 1 : 0));
        EXPECT_TRUE(r.reached(Emoji()));
    }
    stage::NativeDispatcher::SetServices({});
    stage::InitNativeInteraction::callUnityText = nullptr;
    stage::InitNativeInteraction::callUnityBytes = nullptr;
    stage::InitNativeInteraction::registerWithHost = nullptr;
}

// The script module's view: the screenshot it takes on the clip's event,
// the subtitle record and the current sticker it reads and clears.
TEST_F(Stickers, TheScriptModuleReachesThePlayer) {
    // Starts from empty bindings; the engine's own come first, then those of the sticker player
    // that the script uses.
    engine::script::ScriptBindings::Reset();
    engine::script::RegisterEngineBindings();
    stage::RegisterEmojiScriptBindings();
    ASSERT_EQ(Create("smile", Record("1")), "True");
    // A scale above 1 enlarges: 640 by 480 becomes 1280 by 960, and the 200 by 100 rectangle
    // becomes 400 by 200.
    Emoji().ReadyEmojiScreenShot(640, 480, 200, 100, 2, "");
    rig_.clear();
    engine::script::ScriptDomain d;
    std::string error;
    // The script takes the armed picture, tries to record a subtitle that the set-up already
    // recorded, and assigns nil, which has to clear the player's current sticker on the C++ side
    // as well.
    ASSERT_TRUE(d.RunChunk("emoji.lua", R"(
        local emoji = EmojiManager.Instance
        emoji:EmojiScreenShot()
        emoji:AddSubtitle(emoji.currentEmoji)
        seen = emoji.currentEmoji.name
        emoji.currentEmoji = nil
    )", &error)) << error;
    EXPECT_EQ(rig_, (std::vector<std::string>{"png 1280x960 400x200"}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "当前字幕已存在"));
    EXPECT_FALSE(Emoji().currentEmoji);
    // The bindings are static and would otherwise outlast this test.
    engine::script::ScriptBindings::Reset();
}

}  // namespace
}  // namespace stage_test
