#include <memory>

#include "bridge/host_interface.h"
#include "content/init_native_interaction.h"
#include "host/app/stage_app.h"
#include "host/player/stage_services.h"

namespace stage_player {

namespace {

// The desktop stand-in for the host app: every answer the stage sends the
// host goes to the player's printer.
class PlayerHost final : public stage::HostApplication {
public:
    explicit PlayerHost(AnswerSink answers) : answers_(std::move(answers)) {}
    void RegistrerUnityMethod(std::shared_ptr<stage::IAndroidCallUnity>) override {}
    void callBlock(const std::string& name, const std::vector<std::string>& payload) override {
        answers_(name, payload);
    }

private:
    AnswerSink answers_;
};

}  // namespace

void BootStage(StageServices& services, AnswerSink answers) {
    stage::AndroidLink::SetHostFactory([answers] { return std::make_shared<PlayerHost>(answers); });
    stage::StartStage();

    services.hostCall = [](const std::string& method, const std::string& params) {
        stage::CallUnity(method, params);
    };
    services.hostCallBytes = [](const std::string& method, const std::string& params, const Bytes& data) {
        return stage::CallUnity(method, params, data);
    };
    services.hostGetValue = [](const std::string& method, const std::string& params) {
        return stage::CallUnityGetValue(method, params);
    };
    // The queue lives as long as the player run; AddCallMethod takes its own lock.
    auto* queue = stage::NativeQueue();
    services.nativeCall = [queue](const std::string& method, const std::string& params) {
        queue->AddCallMethod("CallUnity", method, params, std::nullopt);
    };
    services.nativeCallBytes = [queue](const std::string& method, const std::string& params, const Bytes& data) {
        queue->AddCallMethod("CallUnityBytes", method, params, data);
    };
}

}  // namespace stage_player
