#pragma once
// CallBackManager: the registry of callback keys, and the only way answers
// reach the host.
//
// A key is the command name + "_" + a number drawn from 11111 to 99998; it
// stays pending until as many reports as its count have arrived. Only the
// report that completes a key (or a report under a name that is not pending,
// such as "WakeUpUnityProgress") goes to the host, as callBlock(base name,
// [base name, "True" | "False", text of args[0] when given]); the base name is
// the key's text before its first "_". An object bound to a key is shown when
// the key completes. One lazily made instance, main thread only (no lock).

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class GameObject;
}

namespace stage {

// One result item of a report; numbers are sent in the general format.
using CallbackValue = std::variant<std::string, bool, int, float, double>;
std::string CallbackValueText(const CallbackValue& value);

class CallBackManager {
public:
    static CallBackManager& instance();
    static void Reset();

    // A fresh key with `refCount` pending reports. A drawn key that is
    // already pending is drawn again.
    std::string addMethod(const std::string& methodName, int refCount);
    void setMethodRefCount(const std::string& methodName, int refCount);
    void addMethodRefCount(const std::string& methodName);
    void setMethodObject(const std::string& methodName, engine::GameObject* obj);
    void callBack(const std::string& methodName, bool isSucess, const std::vector<CallbackValue>& args = {});

    bool isPending(const std::string& key) const { return methodList.count(key) > 0; }
    int pendingCount(const std::string& key) const;

    // The key number source: a uniform integer in [low, highExclusive).
    // Defaults to the engine's shared source (`engine::Random::Shared()`).
    void setRandomSource(std::function<int(int low, int highExclusive)> source);

    static std::string BaseName(const std::string& key);

    // Where completed answers go: the host bridge installs its sender when the
    // host's factory is set. The sender throws on failure (logged as an error);
    // with none installed every answer fails the same way.
    using HostSink = std::function<void(const std::string& name, const std::vector<std::string>& payload)>;
    static void SetHostSink(HostSink sink);

private:
    CallBackManager();

    std::map<std::string, int> methodList;
    std::map<std::string, engine::Ref<engine::GameObject>> methodObject;
    std::function<int(int, int)> random_;
};

}  // namespace stage
