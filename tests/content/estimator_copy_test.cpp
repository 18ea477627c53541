// The estimator's model-file copy from the package to persistent storage.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <memory>

#include "content/estimator/asset_manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

// Carries the copy. The tests need a component of their own so that they can destroy its object
// while a copy is running.
class CopyHost : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CopyHost)
};

using ZEKA::AssetManager;

class ModelCopyTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The package folder must exist before PackageAll can write files into it.
        std::filesystem::create_directories(Package());
        host_ = engine::GameObject::Create("copier")->AddComponent<CopyHost>();
    }
    std::string Package() { return engine::Application::streamingAssetsPath(); }
    std::string Persistent() { return engine::Application::persistentDataPath(); }
    // Every packaged file holds its own name, so a mixed-up copy shows.
    void PackageAll(const std::string& except = "") {
        // Skips the excepted name, which lets a test leave one source file absent.
        for (const auto& name : AssetManager::FileNames())
            if (name != except) ASSERT_TRUE(engine::File::WriteAllText(Package() + "/" + name, "model " + name));
    }
    std::string Target(const std::string& name) {
        return engine::File::ReadAllText(Persistent() + "/" + name).value_or("<none>");
    }
    // Reads run on the transfer thread in real time: frames leave it a moment.
    static bool RunUntil(const std::function<bool()>& done, int frames = 500) {
        // Gives up after the set number of frames. 500 frames with pauses of 2 ms wait at least
        // one second, so a stuck copy fails the test instead of hanging it.
        for (int i = 0; i < frames && !done(); ++i) {
            engine::Player::Frame();
            ::usleep(2000);
        }
        // Asks once more, so a copy that finishes in the very last frame still counts.
        return done();
    }
    CopyHost* host_ = nullptr;
};

TEST_F(ModelCopyTest, CopiesEveryFileAndCompletesOnceInALaterFrame) {
    PackageAll();
    int heard = 0;
    auto process = AssetManager::copy_streaming_asset(*host_);
    // Registering after the start is early enough, because the process does not complete within
    // the starting call.
    process->onCompleted([&] { ++heard; });
    EXPECT_FALSE(process->completed());
    EXPECT_EQ(heard, 0);
    ASSERT_TRUE(RunUntil([&] { return process->completed(); }));
    EXPECT_EQ(heard, 1);
    for (const auto& name : AssetManager::FileNames()) EXPECT_EQ(Target(name), "model " + name);
    // Further frames would expose a handler that is called a second time.
    engine::Player::RunFrames(5);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(AssetManager::FileNames().size(), 9u);
    EXPECT_EQ(AssetManager::FileNames().front(), "config_v3.0.0.txt");
    EXPECT_EQ(AssetManager::FileNames().back(), "DigiCert Global Root CA.pem");
}

TEST_F(ModelCopyTest, PresentTargetsAreLeftAloneAndCompleteAtOnce) {
    for (const auto& name : AssetManager::FileNames())
        ASSERT_TRUE(engine::File::WriteAllText(Persistent() + "/" + name, "old"));
    // Nothing in the package: any fetch would fail and log.
    auto process = AssetManager::copy_streaming_asset(*host_);
    // Even with nothing to fetch, completion waits for a later frame, which leaves the caller time
    // to register a handler.
    EXPECT_FALSE(process->completed());
    engine::Player::RunFrames(2);
    EXPECT_TRUE(process->completed());
    // The old contents must survive: an existing target is kept without comparing it with the
    // package.
    for (const auto& name : AssetManager::FileNames()) EXPECT_EQ(Target(name), "old");
    EXPECT_FALSE(LogContains(engine::LogType::Log, "www.error:"));
}

TEST_F(ModelCopyTest, AMissingSourceIsLoggedTwiceAndTheRestIsCopied) {
    const std::string missing = "MODEL_ZK_IM_BLINK_v3.0.1.mnn";
    PackageAll(missing);
    auto process = AssetManager::copy_streaming_asset(*host_);
    // A file that cannot be fetched does not stop the process; it goes on with the others and
    // completes.
    ASSERT_TRUE(RunUntil([&] { return process->completed(); }));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "www.error:"));
    // The second log line carries the full source path, which tells which file was absent.
    EXPECT_TRUE(LogContains(engine::LogType::Log, Package() + "/" + missing));
    EXPECT_FALSE(engine::File::Exists(Persistent() + "/" + missing));
    for (const auto& name : AssetManager::FileNames())
        if (name != missing) EXPECT_EQ(Target(name), "model " + name);
}

// Both copies aim at the same targets, so one may find files the other is still writing or has
// finished. Both must complete, and the files must be whole.
TEST_F(ModelCopyTest, TwoCopiesInOneFrameBothComplete) {
    PackageAll();
    auto* second = engine::GameObject::Create("second")->AddComponent<CopyHost>();
    auto a = AssetManager::copy_streaming_asset(*host_);
    auto b = AssetManager::copy_streaming_asset(*second);
    ASSERT_TRUE(RunUntil([&] { return a->completed() && b->completed(); }));
    for (const auto& name : AssetManager::FileNames()) EXPECT_EQ(Target(name), "model " + name);
}

TEST_F(ModelCopyTest, AHostGoneMidCopyNeverCompletesAndLeavesNoPartialFile) {
    // A large model, so the copy is still running when its host goes.
    std::string big(8 << 20, 'm');
    PackageAll();
    // Must follow PackageAll, which would otherwise overwrite the large file with a short one.
    ASSERT_TRUE(engine::File::WriteAllText(Package() + "/MODEL_ZK_IM_FT_v2.0.0.mnn", big));
    bool heard = false;
    auto process = AssetManager::copy_streaming_asset(*host_);
    process->onCompleted([&] { heard = true; });
    // Destroys the host before a single frame has run, so completion has no chance to come first.
    engine::DestroyImmediate(host_->gameObject());
    engine::Player::RunFrames(30);
    EXPECT_FALSE(process->completed());
    EXPECT_FALSE(heard);
    // Whatever was written is whole: a later start copies only what is absent.
    for (const auto& name : AssetManager::FileNames()) {
        const std::string t = Target(name);
        // A target may be absent, hold its short text or be the complete large model; a cut-off
        // file matches none of these.
        if (t != "<none>") EXPECT_TRUE(t == "model " + name || t == big) << name;
    }
}

TEST_F(ModelCopyTest, AFailedWriteKeepsNoTruncatedModelAndStillCompletes) {
    PackageAll();
    // A folder in the model's place: the write cannot land.
    const std::string blocked = "MODEL_ZK_IM_PUPIL_v3.1.0.mnn";
    // The inner folder keeps the blocking one from being empty, so a plain remove cannot clear the
    // way for the file.
    std::filesystem::create_directories(Persistent() + "/" + blocked + "/inside");
    auto process = AssetManager::copy_streaming_asset(*host_);
    // A failed write is logged as an error but does not keep the process from completing.
    ASSERT_TRUE(RunUntil([&] { return process->completed(); }));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "模型文件写入失败"));
    EXPECT_TRUE(std::filesystem::is_directory(Persistent() + "/" + blocked));
    // No half-written or temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(Persistent())) {
        const std::string name = entry.path().filename().string();
        const auto& names = AssetManager::FileNames();
        // A temporary file would have a name outside the list and fail here.
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        // The blocked name is still a folder, so it has no text to compare.
        if (name != blocked) EXPECT_EQ(Target(name), "model " + name);
    }
}

}  // namespace
}  // namespace stage_test
