/*
 * Connects the stage to its host application in both directions. AndroidManager::Start creates the
 * message bus and registers a command proxy with a host object, which AndroidLink obtains from a
 * replaceable factory. Commands arrive through the free CallUnity functions: the wake-up is posted
 * to the player, and the others go to the message bus as an argument array for the interface
 * manager. Answers travel back through the sink that SetHostFactory installs in CallBackManager,
 * so the factory has to be set before registration or any answer can succeed.
 */
#include "bridge/android_manager.h"

#include <exception>
#include <stdexcept>

#include "core/bridge_seams.h"
#include "core/callback_manager.h"
#include "bridge/host_interface.h"
#include "core/message_manager.h"
#include "core/progress_manager.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"

namespace stage {

namespace {

std::mutex& FactoryLock() {
    static std::mutex m;
    return m;
}
// Read and written here only under FactoryLock. A function-local static exists from its first use,
// so setting the factory does not depend on the initialisation order of other globals.
AndroidLink::Factory& FactorySlot() {
    static AndroidLink::Factory f;
    return f;
}

// The wake-up: its progress task, the 0.5 s reports and the launcher's
// wake-up routine, in that order. Main thread.
void WakeUp() {
    // The task exists and has its state set before CheckTask starts reporting on it, and reporting
    // is set up before the launcher runs.
    ProgressManager& progress = ProgressManager::Instance();
    progress.CreateTask("WakeUpUnity", {"UIPackage", "HFDllDownLoad", "InitRole"});
    progress.SetTaskState("WakeUpUnity", true);
    progress.CheckTask(
        "WakeUpUnity", [](float mean) { CallBackManager::instance().callBack("WakeUpUnityProgress", true, {mean}); }, 0.5f);
    if (BridgeSeams::launcherInitFunc) BridgeSeams::launcherInitFunc();
    else engine::Debug::LogWarning("WakeUpUnity: the launcher is not part of this build");
}

ArgArray HostArgs(const std::string& methodName, const std::string& parameters) { return {methodName, parameters}; }

}  // namespace

AndroidLink& AndroidLink::Instance() {
    static AndroidLink link;
    return link;
}

void AndroidLink::SetHostFactory(Factory factory) {
    {
        std::lock_guard lock(FactoryLock());
        FactorySlot() = std::move(factory);
    }
    // The sink asks for a host object on each answer instead of holding one, so a factory replaced
    // later takes effect at once. Without a host it throws, leaving the failure to whoever invoked
    // the sink.
    CallBackManager::SetHostSink([](const std::string& name, const std::vector<std::string>& payload) {
        auto host = AndroidLink::Instance().InitAndroidJavaObject();
        if (!host) throw std::runtime_error("no host application to answer");
        host->callBlock(name, payload);
    });
}

std::shared_ptr<HostApplication> AndroidLink::InitAndroidJavaObject() {
    Factory factory;
    {
        // The factory is copied under the lock and called outside it; a factory that itself called
        // SetHostFactory would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(FactoryLock());
        factory = FactorySlot();
    }
    _ajo = factory ? factory() : nullptr;
    return _ajo;
}

void AndroidLink::CallAndroidFunc(const std::string&, const std::vector<std::string>&) {}

void CallUnity(const std::string& methodName, const std::string& parameters) {
    engine::Debug::Log("接口方法调用：" + methodName + "参数：" + parameters);
    if (methodName == "WakeUpUnity") {
        // The progress registry and the launcher are main-loop objects.
        engine::Player::Post(WakeUp);
        // Ends here so that the wake-up is not also dispatched to the interface manager.
        return;
    }
    MessageManager::DispatchHostCall(MessageDefine::INTERFACE_INVOCATION, "HotFix_Project.InterfaceMgr", "InvokeFunc",
                                     HostArgs(methodName, parameters));
}

bool CallUnity(const std::string& methodName, const std::string& parameters, std::span<const std::uint8_t> data) {
    engine::Debug::Log("接口2方法调用：" + methodName + "参数：" + parameters + "data长度：" + std::to_string(data.size()));
    ArgArray args = HostArgs(methodName, parameters);
    // The span only borrows the caller's memory, so the bytes are copied into the arguments as a
    // third element after name and parameters.
    args.emplace_back(Bytes(data.begin(), data.end()));
    MessageManager::DispatchHostCall(MessageDefine::INTERFACE_INVOCATION, "HotFix_Project.InterfaceMgr", "InvokeFunc", args);
    return true;
}

std::optional<std::vector<std::uint8_t>> CallUnityGetValue(const std::string&, const std::string&) { return std::nullopt; }

void AndroidManager::Start() {
    // The bus comes first, so it exists by the time the host learns that it may send commands.
    MessageManager::Instance();
    RegisterWithHost();
}

void AndroidManager::RegisterWithHost() {
    // A missing host or a failing call is logged and goes no further, so Start completes without a
    // registration.
    try {
        auto host = AndroidLink::Instance().InitAndroidJavaObject();
        if (!host) throw std::runtime_error("no host application to register with");
        // The proxy is handed over before the host is told that initialisation is finished, so a
        // host that reacts at once already has something to call.
        host->RegistrerUnityMethod(std::make_shared<IAndroidCallUnity>());
        host->callBlock("UnityInitFinish", {"UnityInitFinish", "true"});
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Registration with the host failed: ") + e.what());
    }
}

}  // namespace stage
