#pragma once
// What stage-player can ask of the stage, and how the stage answers it.
// Each entry stays empty until the subsystem behind it is part of the build;
// a script verb that needs an empty entry fails with a message saying so.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace stage_player {

using Bytes = std::vector<std::uint8_t>;

struct StageServices {
    // The host's three calls into the stage. Called from the host thread.
    std::function<void(const std::string& method, const std::string& params)> hostCall;
    std::function<bool(const std::string& method, const std::string& params, const Bytes& data)>
        hostCallBytes;
    std::function<std::optional<Bytes>(const std::string& method, const std::string& params)>
        hostGetValue;
    // The dispatcher queue's entry for code outside the stage. Any thread.
    std::function<void(const std::string& method, const std::string& params)> nativeCall;
    std::function<void(const std::string& method, const std::string& params, const Bytes& data)>
        nativeCallBytes;
    // The built-in dispatcher's value form. Main thread.
    std::function<std::optional<Bytes>(const std::string& method, const std::string& params)>
        nativeGetValue;
};

// Every answer the host receives ("callBlock"): a name and its texts.
using AnswerSink = std::function<void(const std::string& name, const std::vector<std::string>& payload)>;

// Boots the stage's subsystems on the running player: fills `services` and
// routes the stage's answers to the host into `answers`. Runs on the main
// thread after Player::Start, before the script. `startScene` names the
// scene loaded in place of "Main" (empty: "Main").
void BootStage(StageServices& services, AnswerSink answers, const std::string& startScene = {});

}  // namespace stage_player
