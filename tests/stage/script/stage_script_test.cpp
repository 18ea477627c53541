// The module's view of effects, music and the GIF players: shared byte
// buffers keep poseGif's same-array rule across the module boundary, and the
// bound operations reach the components.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/io/storage.h"
#include "engine/particles/particle_system.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "stage/camera/camera_manager.h"
#include "stage/effects/game_effect.h"
#include "stage/effects/music_manager.h"
#include "stage/gif/gif_loader.h"
#include "stage/gif/pose_gif.h"
#include "stage/script/stage_script_bindings.h"
#include "tests/support/gif_writer.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::script::ScriptBindings;
using engine::script::ScriptDomain;

// Each test gets a newly reset binding table on top of the base class's running player. Script
// chunks drive components that the C++ side created, and the test then checks the result through
// its own pointers or through asserts inside the chunk.
class StageScriptBindings : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ScriptBindings::Reset();
        engine::script::RegisterEngineBindings();
        stage::RegisterStageScriptBindings();
        stage::RegisterStageScriptBindings();  // idempotent
        engine::AudioMixer::Install();
    }
    // Runs in the reverse order of SetUp: the music manager and the bindings are reset while the
    // player is still up, and the base class shuts it down last.
    void TearDown() override {
        stage::MusicManager::Reset();
        ScriptBindings::Reset();
        PlayerFixture::TearDown();
    }
    // A failing Lua assert makes RunChunk return false, and its message ends up in the test
    // output. ASSERT_TRUE leaves only this helper, so the calling test carries on after a failed
    // chunk. Globals set by one chunk stay visible to later chunks of the same domain.
    static void Run(ScriptDomain& d, const std::string& source) {
        std::string error;
        ASSERT_TRUE(d.RunChunk("stage.lua", source, &error)) << error;
    }
    // Sets the module global `gif` to a 3-frame GIF's bytes.
    static void SetGif(ScriptDomain& d) {
        GifPlan plan = Screen(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}});
        // i % 2 fills the four pixels of each frame with one palette index, giving red, green,
        // red.
        for (int i = 0; i < 3; ++i) plan.images.push_back(Patch(0, 0, 2, 2, std::vector<std::uint8_t>(4, i % 2)));
        std::string literal = "gif = \"";
        // Each byte becomes a two-digit Lua escape, so 10 turns into \x0a. Zero bytes, quotes and
        // line breaks therefore pass through the quoted literal unchanged.
        for (std::uint8_t b : WriteGif(plan)) literal += fmt::format("\\x{:02x}", b);
        Run(d, literal + "\"");
    }
    static engine::GameObject* WithImage(const char* name) {
        auto* go = engine::GameObject::Create(name);
        engine::RectTransform::ConvertInPlace(go);
        go->AddComponent<engine::RawImage>();
        return go;
    }
};

TEST_F(StageScriptBindings, SharedBuffersAreTheSameArrayForPoseGif) {
    auto* pose = WithImage("pose")->AddComponent<stage::poseGif>();
    engine::Player::RunFrames(1);
    ScriptDomain d;
    SetGif(d);
    // The buffer stays a script global because the first case below must pass this very object
    // again.
    Run(d, R"(
        pose = GameObject.Find("pose"):GetComponent("poseGif")
        buffer = ByteBuffer.New(gif)
        assert(buffer.Length == #gif)
        pose:StartPlayGif(buffer)
    )");
    engine::Player::RunFrames(5);
    ASSERT_EQ(pose->TextureList.size(), 3u);
    const auto shown = pose->lastByte;
    struct Case {
        const char* call;
        bool restarts;
    };
    // The order matters: the first case needs the buffer started above to be the current one, and
    // the second replaces it with a copy.
    const std::vector<Case> cases = {
        {"pose:StartPlayGif(buffer)", false},                 // the very buffer
        {"pose:StartPlayGif(ByteBuffer.New(gif))", true},     // an equal copy
        {"pose:StartPlayGif(gif)", true},                     // plain bytes: a new array each call
        {"pose:StartPlayGif(gif)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Playback has to move index off -1 first. The check after the call runs no frame in
        // between, so a -1 seen there can only come from that call restarting the player.
        engine::Player::RunFrames(5);
        ASSERT_NE(pose->index, -1);
        Run(d, c.call);
        EXPECT_EQ(pose->index == -1, c.restarts);
    }
}

TEST_F(StageScriptBindings, RequestedBytesAreOneBuffer) {
    auto* pose = WithImage("pose")->AddComponent<stage::poseGif>();
    engine::Player::RunFrames(1);
    GifPlan plan = Screen(2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}});
    plan.images.push_back(Patch(0, 0, 2, 1, {0, 1}));
    const auto bytes = WriteGif(plan);
    const std::string path = (tempDir_ / "requested.gif").string();
    ASSERT_TRUE(engine::File::WriteAllBytes(path, bytes));
    ScriptDomain d;
    Run(d, fmt::format(R"(
        request = ByteBuffer.Request("{}")
        missing = ByteBuffer.Request("{}/none.gif")
        pose = GameObject.Find("pose"):GetComponent("poseGif")
    )", path, tempDir_.string()));
    // Requests finish in real time, so each stepped frame is paired with a short sleep, for up to
    // 200 rounds or at least 400 ms. The poll calls RunChunk directly because a failed assert here
    // only means "not yet"; if the rounds run out, the next chunk reports it.
    for (int i = 0; i < 200; ++i) {
        engine::Player::RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::string error;
        if (d.RunChunk("poll.lua", "assert(request.isDone and missing.isDone)", &error)) break;
    }
    Run(d, R"(
        assert(missing.buffer == nil and missing.error ~= "")
        assert(request.buffer.Length > 0)
        pose:StartPlayGif(request.buffer)
    )");
    engine::Player::RunFrames(3);
    ASSERT_EQ(pose->TextureList.size(), 1u);
    EXPECT_EQ(*pose->lastByte, bytes);
    // Three frames have already moved index off -1, so a new array from this second read of
    // request.buffer would show up as a restart.
    Run(d, "pose:StartPlayGif(request.buffer)");
    EXPECT_NE(pose->index, -1) << "each read of the request's buffer is the same array";
}

TEST_F(StageScriptBindings, LoaderAndEffectOperationsReachTheComponents) {
    auto* loader = WithImage("loader")->AddComponent<stage::GIFLoader>();
    auto* effectObject = engine::GameObject::Create("effect");
    effectObject->AddComponent<engine::ParticleSystem>()->main.duration = 0.5f;
    engine::GameObject::Create("target");
    ScriptDomain d;
    SetGif(d);
    Run(d, R"(
        loaded, played = 0, 0
        loader = GameObject.Find("loader"):GetComponent("GIFLoader")
        loader:LoadFunc(ByteBuffer.New(gif), false, function() played = played + 1 end, false,
                        function() loaded = loaded + 1 end)
        effect = GameObject.Find("effect"):AddComponent("GameEffect")
        effect:Init()
    )");
    // No frame has run since the chunk, so LoadFunc must have the frames decoded by the time it
    // returns. The callbacks get ten more frames before they are counted.
    EXPECT_EQ(loader->frames.size(), 3u);
    EXPECT_EQ(loader->index, 0);
    EXPECT_FALSE(effectObject->activeSelf()) << "Init switches the effect off";
    engine::Player::RunFrames(10);
    Run(d, R"(
        assert(loaded == 1 and played == 1, "loaded " .. loaded .. ", played " .. played)
        loader:Dispose()
        effect:Play(3, false)
    )");
    EXPECT_TRUE(loader->frames.empty());
    EXPECT_TRUE(effectObject->activeSelf());
    EXPECT_EQ(effectObject->transform()->localScale(), engine::Vector3(3, 3, 3));
    // The 0.5 s duration is 15 frames of 1/30 s, so 20 frames go past its end.
    engine::Player::RunFrames(20);
    EXPECT_FALSE(effectObject->activeSelf()) << "a free one-shot ends after its duration";
    Run(d, R"(
        effect:Play(1, false)
        effect:SetParent(GameObject.Find("target"))
        effect:Restart()
    )");
    // 30 frames are one second, twice the duration that ended the unparented effect above.
    engine::Player::RunFrames(30);
    EXPECT_TRUE(effectObject->activeSelf()) << "a follower never ends by itself";
    Run(d, "effect:Die()");
    EXPECT_FALSE(effectObject->activeSelf());
}

TEST_F(StageScriptBindings, TheModuleSwitchesTheRigsHomePageTapsByName) {
    // The flag is static and outlives a single test, so it is set to a known value here, and the
    // last chunk leaves it false again.
    stage::CameraManager::isInHomePage = false;
    ScriptDomain d;
    Run(d, "assert(CameraManager.isInHomePage == false); CameraManager.isInHomePage = true");
    EXPECT_TRUE(stage::CameraManager::isInHomePage);
    Run(d, "assert(CameraManager.isInHomePage); CameraManager.isInHomePage = false");
    EXPECT_FALSE(stage::CameraManager::isInHomePage);
}

TEST_F(StageScriptBindings, MusicFromTheModule) {
    auto* go = engine::GameObject::Create("MusicManager");
    // With play on awake off, the isPlaying check below can only pass because LoadAndPlayMusic
    // started the source.
    go->AddComponent<engine::AudioSource>()->setPlayOnAwake(false);
    go->AddComponent<stage::MusicManager>();
    engine::Player::RunFrames(1);
    ScriptDomain d;
    Run(d, fmt::format(R"(
        loaded = false
        music = MusicManager.Instance()
        music:LoadAndPlayMusic("{}", true, function() loaded = true end)
    )", STAGE_TEST_TONE_MP3));
    // Waits for the clip to reach the cache, sleeping 5 ms a frame, so loading gets at least two
    // seconds of real time before the loop gives up.
    for (int i = 0; i < 400; ++i) {
        engine::Player::RunFrames(1);
        if (stage::MusicManager::Instance()->cachedAudioClips.size() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 15 frames advance the stepped clock by 0.5 s, which leaves a margin over the 0.3 s the
    // script asks for.
    engine::Player::RunFrames(15);
    // Pause, Resume and Stop are checked within one chunk with no frame between them, so each has
    // to take effect at once.
    Run(d, R"(
        assert(loaded)
        assert(#music.cachedAudioClips == 1)
        assert(music.audioSource.isPlaying)
        local at = music.audioSource.time
        assert(at > 0.3, "time " .. at)
        music:Pause()
        assert(not music.audioSource.isPlaying)
        music:Resume()
        assert(music.audioSource.isPlaying)
        music:Stop()
        assert(music.audioSource.time == 0)
    )");
}

}  // namespace
}  // namespace stage_test
