// Host threads against the main loop: four threads call the host entry
// points (text and byte forms, alternating) while the loop runs. Every
// command reaches the bus listener once, in each thread's own order. Built
// in the ThreadSanitizer preset too, where a race fails the run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/host_interface.h"
#include "core/app_const.h"
#include "core/message_manager.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

constexpr int kThreads = 4;
constexpr int kCommandsPerThread = 10000;

class BridgeStress : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // 80,000 log lines would only slow the run down.
        engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});
        InstallRecordingHost();
        stage::MessageManager::Instance();
        stage::MessageManager::AddListener(
            stage::MessageDefine::INTERFACE_INVOCATION,
            {this, "InvokeHotFixFunc", stage::Listener3([this](const std::string&, const std::string&, const stage::ArgArray& args) {
                 // args[0] is the method ("t<thread>"), args[1] the sequence number.
                 const auto* method = std::get_if<std::string>(&args.at(0));
                 const auto* seq = std::get_if<std::string>(&args.at(1));
                 if (!method || !seq || method->size() < 2) {
                     ++malformed_;
                     return;
                 }
                 const int thread = (*method)[1] - '0';
                 if (thread < 0 || thread >= kThreads) {
                     ++malformed_;
                     return;
                 }
                 received_[thread].push_back(std::stoi(*seq));
             })});
        stage::AppConst::Initializes = true;
    }
    void TearDown() override {
        engine::Debug::SetConsoleSink(nullptr);
        StageFixture::TearDown();
    }

    std::vector<int> received_[kThreads];
    int malformed_ = 0;
};

TEST_F(BridgeStress, EveryCommandFromEveryHostThreadArrivesOnceInItsOrder) {
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([t, &finished] {
            const std::string method = "t" + std::to_string(t);
            const std::vector<std::uint8_t> data{static_cast<std::uint8_t>(t)};
            for (int i = 0; i < kCommandsPerThread; ++i) {
                if (i % 2 == 0) stage::CallUnity(method, std::to_string(i));
                else stage::CallUnity(method, std::to_string(i), data);
            }
            ++finished;
        });
    }
    // The loop hands out one queued command a frame; run it until every
    // command is in, with a generous bound on frames.
    auto total = [&] {
        std::size_t n = 0;
        for (auto& r : received_) n += r.size();
        return n;
    };
    const std::size_t expected = std::size_t{kThreads} * kCommandsPerThread;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while ((finished < kThreads || total() < expected) && std::chrono::steady_clock::now() < deadline) {
        engine::Player::Frame();
    }
    for (auto& s : senders) s.join();
    engine::Player::RunFrames(3);
    EXPECT_EQ(malformed_, 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(received_[t].size(), std::size_t{kCommandsPerThread});
        for (int i = 0; i < kCommandsPerThread; ++i) ASSERT_EQ(received_[t][i], i);
    }
    EXPECT_EQ(stage::MessageManager::queuedCount(), 0u);
}

}  // namespace
}  // namespace stage_test
