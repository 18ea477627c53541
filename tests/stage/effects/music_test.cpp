// Music: MP3 files by file address or over a loopback server, cached by the
// address they came from, with failures that leave the cache, the source and
// the caller's action alone.

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/io/storage.h"
#include "stage/effects/music_manager.h"
#include "tests/stage/effects/effect_fixture.h"

namespace stage_test {
namespace {

using stage::MusicManager;

// Tests reach the loopback server through base_ and the MP3 on disk through mp3_. The server lives
// for one test: SetUp starts it on its own thread and TearDown joins that thread.
class Music : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        mp3_ = STAGE_TEST_TONE_MP3;
        auto bytes = engine::File::ReadAllBytes(mp3_);
        ASSERT_TRUE(bytes);
        // The body is copied into the handler, which runs on the server's thread after this
        // function has returned.
        const std::string body(bytes->begin(), bytes->end());
        server_.Get("/tone.mp3", [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
        // Answers with success and a text that is no MP3, so the transfer works and the decode has
        // to fail. "/missing.mp3" has no route and gives a 404.
        server_.Get("/page.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not sound</html>", "text/html");
        });
        server_.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        // Binding before the thread starts makes the port known here, for base_.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The wait that follows keeps a test's request, and TearDown's stop(), from coming before
        // the server runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        base_ = "http://127.0.0.1:" + std::to_string(port_);
    }
    void TearDown() override {
        // stop() makes listen_after_bind return; joining first would wait forever.
        server_.stop();
        thread_.join();
        EffectFixture::TearDown();
    }
    MusicManager* Make(bool withSource) {
        auto* go = engine::GameObject::Create("MusicManager");
        // With play-on-awake off, isPlaying() tells what the manager did and not what the source
        // did by itself.
        if (withSource) go->AddComponent<engine::AudioSource>()->setPlayOnAwake(false);
        auto* m = go->AddComponent<MusicManager>();
        engine::Player::RunFrames(1);  // starts: takes the source
        return m;
    }
    // Frames until `done` (transfers and decodes run in real time).
    static bool Until(const std::function<bool()>& done) {
        // At least 2.5 s of real time in all (500 times 5 ms). The condition is asked once more at
        // the end, so one met in the last frame still counts.
        for (int i = 0; i < 500 && !done(); ++i) {
            engine::Player::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Waits out a load that is not expected to call back.
    static void Settle() {
        // 60 times 5 ms leaves at least 0.3 s for a callback that should not come to show itself.
        for (int i = 0; i < 60; ++i) {
            engine::Player::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string mp3_, base_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(Music, LoadsFromFileAndNetworkAddressesAndCaches) {
    for (const std::string& address : {mp3_, "file://" + mp3_, base_ + "/tone.mp3"}) {
        SCOPED_TRACE(address);
        MusicManager* m = Make(true);
        int loaded = 0;
        m->LoadAndPlayMusic(address, true, [&] { ++loaded; });
        EXPECT_EQ(loaded, 0) << "an uncached path loads across frames";
        ASSERT_TRUE(Until([&] { return loaded == 1; }));
        auto clip = m->cachedAudioClips.at(address);
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->length(), 2.0, 0.1);
        EXPECT_EQ(clip->name(), "tone");
        EXPECT_EQ(m->audioSource->clip(), clip);
        EXPECT_TRUE(m->audioSource->isPlaying());

        // Cached, with play off: assigned, silent, called back at once.
        m->Stop();
        // Without clearing the source first, the check below could not tell a new assignment from
        // the clip left over.
        m->audioSource->setClip(nullptr);
        m->LoadAndPlayMusic(address, false, [&] { ++loaded; });
        // No frame has run since the call, so the callback must have come from within it.
        EXPECT_EQ(loaded, 2);
        EXPECT_EQ(m->audioSource->clip(), clip);
        EXPECT_FALSE(m->audioSource->isPlaying());
        engine::Destroy(m->gameObject());
        engine::Player::RunFrames(1);
        MusicManager::Reset();
    }
}

TEST_F(Music, FailedLoadsChangeNothing) {
    MusicManager* m = Make(true);
    int loaded = 0;
    m->LoadAndPlayMusic(mp3_, false, [&] { ++loaded; });
    ASSERT_TRUE(Until([&] { return loaded == 1; }));
    // The good clip is the baseline: a failed load must leave it assigned, silent and alone in the
    // cache.
    const auto clip = m->audioSource->clip();
    struct Case {
        std::string address;
        const char* why;  // part of the logged error
    };
    const std::vector<Case> cases = {
        {base_ + "/missing.mp3", "404"},
        {base_ + "/page.mp3", ""},
        {tempDir_.string() + "/no-such.mp3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Errors of earlier cases stay in the log, so a rise in the count is what ties an error to
        // this case.
        const int errors = CountLog(engine::LogType::Error);
        m->LoadAndPlayMusic(c.address, true, [&] { ++loaded; });
        ASSERT_TRUE(Until([&] { return CountLog(engine::LogType::Error) > errors; }));
        // The wait above ends at the error; these further frames catch a callback that comes after
        // it.
        Settle();
        EXPECT_TRUE(LogContains(engine::LogType::Error, "Failed to load MP3 file: "));
        if (*c.why) {
            EXPECT_TRUE(LogContains(engine::LogType::Error, c.why));
        }
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(m->cachedAudioClips.count(c.address), 0u);
        EXPECT_EQ(m->cachedAudioClips.size(), 1u);
        EXPECT_EQ(m->audioSource->clip(), clip);
        EXPECT_FALSE(m->audioSource->isPlaying());
    }
}

TEST_F(Music, TwoLoadsOfOnePathBothRunAndTheLaterStays) {
    MusicManager* m = Make(true);
    // The decodes run on the worker pool and may end in either order: the
    // one that ends later must stay cached and assigned.
    std::vector<std::shared_ptr<engine::AudioClip>> ended;
    // Runs inside the callback and notes the clip cached at that moment, so a load has to store
    // its clip before it calls back.
    const auto note = [&] { ended.push_back(m->cachedAudioClips.at(mp3_)); };
    m->LoadAndPlayMusic(mp3_, false, note);
    // No frame runs between the two calls, so the second finds nothing cached and decodes again.
    m->LoadAndPlayMusic(mp3_, false, note);
    ASSERT_TRUE(Until([&] { return ended.size() == 2; }));
    EXPECT_NE(ended[0], ended[1]) << "each load made its own clip";
    EXPECT_EQ(m->cachedAudioClips.size(), 1u);
    EXPECT_EQ(m->cachedAudioClips.at(mp3_), ended.back());
    EXPECT_EQ(m->audioSource->clip(), ended.back());
}

TEST_F(Music, PauseKeepsThePositionAndResumeGoesOn) {
    MusicManager* m = Make(true);
    bool loaded = false;
    m->LoadAndPlayMusic(mp3_, true, [&] { loaded = true; });
    ASSERT_TRUE(Until([&] { return loaded; }));
    engine::AudioSource* source = m->audioSource.get();
    engine::Player::RunFrames(15);
    const float playing = source->time();
    EXPECT_GT(playing, 0.2f);
    m->Pause();
    // Frames must pass while paused, or an unchanged position would prove nothing.
    engine::Player::RunFrames(15);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), playing);
    m->Resume();
    engine::Player::RunFrames(6);
    EXPECT_TRUE(source->isPlaying());
    // A restart from 0 would, after 6 frames, still be behind the mark reached in 15.
    EXPECT_GT(source->time(), playing + 0.1f);
    m->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), 0.f);
    m->Resume();  // nothing paused: stays stopped
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(Music, WithoutAnAudioSourceItLoadsCachesAndWarns) {
    MusicManager* m = Make(false);
    bool loaded = false;
    m->LoadAndPlayMusic(mp3_, true, [&] { loaded = true; });
    ASSERT_TRUE(Until([&] { return loaded; }));
    EXPECT_EQ(m->cachedAudioClips.count(mp3_), 1u);
    EXPECT_TRUE(LogContains(engine::LogType::Warning, "nothing can play"));
    // No expectation follows: the calls just have to return with no source to act on.
    m->Play();
    m->Pause();
    m->Resume();
    m->Stop();
}

}  // namespace
}  // namespace stage_test
