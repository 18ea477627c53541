#pragma once
// The seam between the stage and its host application.
//
// Stage -> host: `HostApplication`, implemented by each host (the Android
// JNI glue over com.vendra.first.MyApplication; stage-player's printer). The
// stage makes a new one through `AndroidLink::InitAndroidJavaObject()` for
// every call it makes into the host, on the main thread:
//   RegistrerUnityMethod(proxy)   once, at the bridge's start step
//   callBlock(name, payload)      every answer and report
// A method that fails throws std::exception; the stage logs what() as an error.
//
// Host -> stage: the three free functions below (and `IAndroidCallUnity`,
// the proxy object handed to the host, which forwards to them). Any thread;
// they only log, queue on the message bus or post to the main loop:
//   CallUnity(method, params)          text form, no result
//   CallUnity(method, params, data)    byte form, answers true at once
//   CallUnityGetValue(method, params)  answers nothing (nullopt) for every name

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stage {

class IAndroidCallUnity;

class HostApplication {
public:
    virtual ~HostApplication() = default;
    virtual void RegistrerUnityMethod(std::shared_ptr<IAndroidCallUnity> proxy) = 0;
    virtual void callBlock(const std::string& name, const std::vector<std::string>& payload) = 0;
};

void CallUnity(const std::string& methodName, const std::string& parameters);
bool CallUnity(const std::string& methodName, const std::string& parameters, std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> CallUnityGetValue(const std::string& methodName, const std::string& parameters);

// The stage's command interface as handed to the host.
class IAndroidCallUnity {
public:
    virtual ~IAndroidCallUnity() = default;
    void CallUnity(const std::string& methodName, const std::string& parameters) { stage::CallUnity(methodName, parameters); }
    bool CallUnity(const std::string& methodName, const std::string& paramaters, std::span<const std::uint8_t> data) {
        return stage::CallUnity(methodName, paramaters, data);
    }
    std::optional<std::vector<std::uint8_t>> CallUnityGetValue(const std::string& methodName, const std::string& paramaters) {
        return stage::CallUnityGetValue(methodName, paramaters);
    }
};

// Makes the host application objects. The host sets the factory once before
// the stage starts; without one every call into the host fails (logged).
class AndroidLink {
public:
    using Factory = std::function<std::shared_ptr<HostApplication>()>;

    static AndroidLink& Instance();
    static void SetHostFactory(Factory factory);

    // A new host application object, also kept as the last one made.
    std::shared_ptr<HostApplication> InitAndroidJavaObject();
    std::shared_ptr<HostApplication> last() const { return _ajo; }
    // Kept for the script module; does nothing.
    void CallAndroidFunc(const std::string& methodName, const std::vector<std::string>& args);

private:
    std::shared_ptr<HostApplication> _ajo;
};

}  // namespace stage
