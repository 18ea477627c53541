/*
 * Gives derived tests a running engine::Player and helpers to search what it logged. SetUp
 * prepares the folders, passes the settings through Configure, starts the player and then attaches
 * the log listener. A derived class that overrides SetUp or TearDown must call the base version,
 * first in SetUp and last in TearDown.
 */
#pragma once
// A fresh player for each test: stepped clock (1/30 s a frame), a temporary
// persistent folder, and the log captured for assertions.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/player.h"

namespace stage_test {

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus counter keeps parallel processes and successive tests apart, as in
        // stage-test-4242-0, then stage-test-4242-1.
        tempDir_ = std::filesystem::temp_directory_path() /
                   ("stage-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(tempDir_);
        std::filesystem::create_directories(tempDir_ / "persistent");
        engine::PlayerSettings settings;
        settings.persistentDataPath = (tempDir_ / "persistent").string();
        settings.streamingAssetsPath = (tempDir_ / "package").string();
        settings.dataPath = (tempDir_ / "data").string();
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        Configure(settings);
        engine::Player::Start(settings);
        listener_ = engine::Debug::AddThreadedListener([this](const engine::LogRecord& r) {
            // The listener may be called from other threads, so log_ is only touched under
            // logMutex_.
            std::lock_guard lock(logMutex_);
            log_.push_back(r);
        });
    }

    void TearDown() override {
        // Shutting down before the listener is removed still captures messages logged during
        // shutdown.
        engine::Player::Shutdown();
        engine::Debug::RemoveThreadedListener(listener_);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing.
        std::filesystem::remove_all(tempDir_, ec);
    }

    // Override to change settings before the player starts.
    virtual void Configure(engine::PlayerSettings&) {}

    std::vector<engine::LogRecord> Log() {
        // Returns a copy, so callers can loop over it without holding the lock.
        std::lock_guard lock(logMutex_);
        return log_;
    }
    bool LogContains(engine::LogType type, const std::string& text) {
        for (auto& r : Log())
            if (r.type == type && r.message.find(text) != std::string::npos) return true;
        return false;
    }
    int CountLog(engine::LogType type) {
        int n = 0;
        for (auto& r : Log()) n += r.type == type;
        return n;
    }

    std::filesystem::path tempDir_;

private:
    static inline int counter_ = 0;
    int listener_ = 0;
    std::mutex logMutex_;
    std::vector<engine::LogRecord> log_;
};

}  // namespace stage_test
