/*
 * Starts the stage with a host that forwards its answers to the player, then fills the service
 * table with calls into the stage. Commands go in through the StageServices functions, and answers
 * come back separately through PlayerHost and the AnswerSink.
 */
#include <memory>

#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/host_interface.h"
#include "host/app/stage_app.h"
#include "host/player/stage_services.h"

namespace stage_player {

namespace {

// The desktop stand-in for the host app: every answer the stage sends the
// host goes to the player's printer.
class PlayerHost final : public stage::HostApplication {
public:
    explicit PlayerHost(AnswerSink answers) : answers_(std::move(answers)) {}
    // The object offered here is not kept: the player calls the stage through the functions set in
    // BootStage.
    void RegistrerUnityMethod(std::shared_ptr<stage::IAndroidCallUnity>) override {}
    void callBlock(const std::string& name, const std::vector<std::string>& payload) override {
        answers_(name, payload);
    }

private:
    AnswerSink answers_;
};

}  // namespace

void BootStage(StageServices& services, AnswerSink answers, const std::string& startScene) {
    // The factory is set before StartStage so that it is in place when the stage starts. It holds
    // its own copy of the sink, because it can be called after BootStage has returned.
    stage::AndroidLink::SetHostFactory([answers] { return std::make_shared<PlayerHost>(answers); });
    stage::StageAppOptions options;
    options.startScene = startScene;
    stage::StartStage(options);

    services.hostCall = [](const std::string& method, const std::string& params) {
        stage::CallUnity(method, params);
    };
    services.hostCallBytes = [](const std::string& method, const std::string& params, const Bytes& data) {
        return stage::CallUnity(method, params, data);
    };
    services.hostGetValue = [](const std::string& method, const std::string& params) {
        return stage::CallUnityGetValue(method, params);
    };
    // The dispatcher's queue is in the main scene; these reach it from the host thread.
    services.nativeCall = [](const std::string& method, const std::string& params) {
        // The text form passes nullopt where the byte form passes its data.
        stage::AddCallMethod("CallUnity", method, params, std::nullopt);
    };
    services.nativeCallBytes = [](const std::string& method, const std::string& params, const Bytes& data) {
        stage::AddCallMethod("CallUnityBytes", method, params, data);
    };
    services.nativeGetValue = [](const std::string& method, const std::string& params) {
        return stage::NativeDispatcher::CallUnityGetValue(method, params);
    };
}

}  // namespace stage_player
