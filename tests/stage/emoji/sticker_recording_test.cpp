// One looped sticker play recorded as MP4, as GIF, and as both at once,
// through the real recording manager with the clock stepped by stage time;
// the files judged by ffprobe and giflib. The rig's forwards are stood in
// for by direct calls of the recording manager, as the rig makes them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "animation/unity_animator_event.h"
#include "content/bundle_config.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/base64.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/media/media_encoder.h"
#include "engine/particles/particle_assets.h"
#include "engine/ui/ui_assets.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "stage/emoji/emoji_manager.h"
#include "stage/recording/record_manager.h"
#include "stage/recording/watermark_scene.h"
#include "tests/animation/command_fixture.h"
#include "tests/engine/media/media_probe.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {
namespace {

using json = nlohmann::json;
using stage::EmojiManager;
using stage::EmojiSeams;
using stage::RecordManager;

// Configure applies this size to the player. The recorded square is cut from it as x 0, y 400 -
// 240 = 160, 240 wide and 240 high, so kHeight must stay at least kWidth or y goes negative.
constexpr int kWidth = 240, kHeight = 400;  // a portrait screen
// The MP4 length is judged against this, while the sticker's own length is set apart from it, as
// the text "1.0" in the test's record. Change both together.
constexpr float kTotal = 1.0f;               // seconds of one play

// Builds one bundle entry in the content builder's JSON form. The object names and the "asset"
// references have to match: the prefab's components point at "tick_body" and "tick_sound", which
// are listed beside it under those names. Both components have automatic play off, so neither
// starts merely because the prefab is created.
json Sticker() {
    json clip = {{"name", "tick_body"},
                 {"frameRate", 30},
                 {"wrapMode", "Once"},
                 {"curves", {{{"path", "Bip001"}, {"type", "Transform"}, {"property", "localEulerAngles.x"},
                              {"keys", json::array({json::array({0, 0}), json::array({1, 30})})}}}}};
    // At four bytes a sample this is 800 mono samples, which at 8000 Hz last 0.1 s, well inside
    // the one-second play.
    std::vector<std::uint8_t> silence(4 * 800, 0);
    json sound = {{"name", "tick_sound"}, {"channels", 1}, {"frequency", 8000}, {"samples", engine::Base64::Encode(silence)}};
    json root = {{"name", "tick"},
                 {"children",
                  {{{"name", "AudioSource"},
                    {"components", {{{"type", "AudioSource"}, {"clip", {{"asset", "tick_sound"}}}, {"playOnAwake", false}}}}},
                   {{"name", "AnimationClip"},
                    {"components", {{{"type", "Animation"}, {"clip", {{"asset", "tick_body"}}}, {"playAutomatically", false}}}}}}}};
    // The folder and file name here are the "rec" and "tick" that the test passes to EmojiCreate.
    return {{"path", "Emoji/rec/tick.prefab"},
            {"assets",
             {{{"name", "tick.prefab"}, {"type", "GameObject"}, {"object", root}},
              {{"name", "tick_body"}, {"type", "AnimationClip"}, {"object", clip}},
              {{"name", "tick_sound"}, {"type", "AudioClip"}, {"object", sound}}}}};
}

json WaterMark() {
    return {{"path", "Texture/WaterMark/WaterMark.png"},
            {"assets",
             {{{"name", "WaterMark.png"}, {"type", "Texture2D"}, {"extension", ".png"},
               {"base64", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}}}}};
}

// Builds real bundles in the temporary folder, sets up a camera and the recording manager, and
// routes the emoji seams to that manager. The stop seams answer through CallBackManager, which is
// how the test learns the path of each finished file.
class StickerRecordings : public AnimationCommandFixture {
protected:
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        engine::RegisterGraphicsAssetTypes();
        engine::RegisterUIAssetTypes();
        engine::AudioClip::RegisterAssetType();
        engine::RegisterAudioTemplateFields();
        engine::RegisterParticleTemplateFields();
        engine::AudioMixer::Install();
        const auto source = tempDir_ / "rec-src";
        std::filesystem::create_directories(source);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Build reads the folder.
        std::ofstream(source / "bundles.json") << json{{"bundles", {Sticker(), WaterMark()}}}.dump();
        content_builder::Options options;
        options.sourceFolder = source.string();
        // The output goes to the bundle root the stage code itself uses, so the sticker is loaded
        // by the ordinary route.
        options.outputFolder = stage::BundleConfig::localPathRoot();
        const auto result = content_builder::Build(options);
        // A failed assertion here leaves SetUp early and GoogleTest skips the test body, but
        // TearDown still runs.
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());

        out_ = tempDir_ / "recordings";
        std::filesystem::create_directories(out_);
        engine::MediaEncoder::setOutputFolder(out_.string());
        auto* camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
        camera->setMainCamera(true);
        camera->setClearFlags(engine::CameraClearFlags::SolidColor);
        camera->setBackgroundColor({0.2f, 0.4f, 0.8f, 1});
        stage::BuildWaterMarkCamera();
        RecordManager::Instance()->InitFunc({camera});
        engine::GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>()->IsTest = true;
        MakeRole("1");

        // The rig's forwards, as it makes them.
        EmojiSeams::StartEmojiMp4Video = [](const std::string& mic, int w, int h, engine::Rect r, const std::string&) {
            RecordManager::Instance()->StartEmojiMp4Recording(EmojiManager::ParseTruthValue(mic).value_or(false), w, h, r);
        };
        EmojiSeams::StopEmojiMp4Video = [](const std::string& key) {
            // The key is captured by value, so the callback stays valid even if it runs after this
            // seam has returned.
            RecordManager::Instance()->StopEmojiMp4Recording(
                [key](const std::string& path) { stage::CallBackManager::instance().callBack(key, true, {path}); });
        };
        EmojiSeams::StartEmojiRecordGif = [](int w, int h, engine::Rect r, const std::string&) {
            RecordManager::Instance()->StartEmojiGifRecording(w, h, r);
        };
        EmojiSeams::StopEmojiRecordGif = [](const std::string& key) {
            RecordManager::Instance()->StopEmojiGifRecording(
                [key](const std::string& path) { stage::CallBackManager::instance().callBack(key, true, {path}); });
        };
        EmojiSeams::SetCameraAni = [](const std::string&, const std::string&) {};
        EmojiSeams::OnPlayAni = [](const std::string&, float, const std::string&) {};
    }
    void TearDown() override {
        // The seams go first because their lambdas call RecordManager, which is reset below. The
        // base fixture was set up first and is torn down last.
        EmojiSeams::Reset();
        EmojiManager::Reset();
        RecordManager::Reset();
        RecordManager::ResetInstance();
        engine::AudioMixer::Reset();
        engine::MediaEncoder::setOutputFolder("");
        engine::Graphics::Reset();
        AnimationCommandFixture::TearDown();
    }

    std::filesystem::path out_;
};

// All three cases run in one test body, so each one has to clear its stage at the end of the loop
// for the next.
TEST_F(StickerRecordings, OneLoopedPlayAsMp4AsGifAndAsBoth) {
    struct Case {
        const char* what;
        bool mp4, gif;
    };
    for (const Case& c : {Case{"MP4", true, false}, Case{"GIF", false, true}, Case{"MP4 and GIF", true, true}}) {
        SCOPED_TRACE(c.what);
        // Fetched anew for each case, since the loop ends by resetting the manager.
        EmojiManager& emoji = *EmojiManager::Instance();
        Tutorial::EmojiInfoPB record;
        record.set_totaltime("1.0");
        // Counts are taken before the call and compared afterwards, so an earlier case's callback
        // cannot pass for this one's.
        const std::size_t created = Count("EmojiCreate");
        emoji.EmojiCreate("1", "rec", "tick", records::Encode(record), Key("EmojiCreate"));
        ASSERT_TRUE(RunUntil([&] { return Count("EmojiCreate") > created; }));
        emoji.SetEmojiLoop("true", "");
        // The top square of the portrait screen, at its own size and smaller.
        if (c.mp4) emoji.ReadyEmojiMp4Video("false", 240, 240, {0, kHeight - kWidth, kWidth, kWidth}, "");
        if (c.gif) emoji.ReadyEmojiRecordGif(120, 120, {0, kHeight - kWidth, kWidth, kWidth}, "");
        const std::size_t before = Count("OnEmojiCompleted");
        emoji.EmojiPlay("");
        // Looping is on, so completions keep coming. The first one marks a play boundary from
        // which a whole play can be measured.
        ASSERT_TRUE(RunUntil([&] { return Count("OnEmojiCompleted") > before; }, 120));
        int rendered = 0;  // frames between the two completions
        // Frames are stepped singly so that they can be counted. The cap of 120 ends the loop if
        // no second completion arrives, and the assertion after it then fails.
        while (Count("OnEmojiCompleted") < before + 2 && rendered < 120) {
            engine::Player::RunFrames(1);
            ++rendered;
        }
        ASSERT_EQ(Count("OnEmojiCompleted"), before + 2);
        emoji.SetEmojiLoop("false", "");
        // A format that was not asked for counts as done at once; in the combined case both files
        // must be reported.
        ASSERT_TRUE(RunUntil([&] { return (!c.mp4 || Count("StopEmojiMp4Video") > 0) && (!c.gif || Count("StopEmojiRecordGif") > 0); },
                             600));
        if (c.mp4) {
            const auto heard = Heard("StopEmojiMp4Video").back();
            ASSERT_EQ(heard.size(), 3u);
            // The third callback argument is the file path.
            const json video = media_test::StreamOf(media_test::Probe(heard[2]), "video");
            ASSERT_FALSE(video.empty()) << heard[2];
            // A missing field reads as 0 and fails the comparison instead of throwing.
            EXPECT_EQ(video.value("width", 0), 240);
            EXPECT_EQ(video.value("height", 0), 240);
            const double seconds = std::stod(media_test::Probe(heard[2])["format"].value("duration", "0"));
            // The tolerance is two frames at 30 per second, about 0.067 s, so 0.934 to 1.066 s
            // passes.
            EXPECT_NEAR(seconds, kTotal, 2.0 / 30) << "one play";
        }
        if (c.gif) {
            const auto heard = Heard("StopEmojiRecordGif").back();
            ASSERT_EQ(heard.size(), 3u);
            const auto gif = media_test::ReadGif(heard[2]);
            EXPECT_EQ(gif.width, 120);
            EXPECT_EQ(gif.height, 120);
            // One GIF frame for every five rendered, rounded up: 60 rendered frames give 64 / 5 =
            // 12, and 61 give 65 / 5 = 13. The check allows one frame either way.
            const int expected = (rendered + 4) / 5;
            EXPECT_NEAR(gif.count, expected, 1) << rendered << " frames rendered";
        }
        emoji.EmojiClose("");
        Restart();
        // The next case's EmojiCreate names role "1" again, so it is made afresh after the
        // restart.
        MakeRole("1");
        EmojiManager::Reset();
    }
}

}  // namespace
}  // namespace stage_test
