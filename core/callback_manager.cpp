/*
 * Counts the outstanding reports of each key and passes the finishing one on to a sink. A key is
 * registered through addMethod, may get a scene object through setMethodObject, and is counted
 * down by callBack, which drops it before it sends. The registry lives in a resettable slot and
 * the sink in a static of its own, so either can be replaced without touching the other.
 */
#include "core/callback_manager.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "core/number_text.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"

namespace stage {

namespace {

constexpr int kKeyLow = 11111;
// The upper bound is not drawn, which leaves 88888 different numbers for each name.
constexpr int kKeyHighExclusive = 99999;
// Past this many pending draws in a row the range is taken as full.
constexpr int kMaxDraws = 1000;

std::unique_ptr<CallBackManager>& Slot() {
    static std::unique_ptr<CallBackManager> instance;
    return instance;
}

// Kept apart from the instance: Reset() makes a fresh registry, the host stays.
CallBackManager::HostSink& SinkSlot() {
    static CallBackManager::HostSink sink;
    return sink;
}

}  // namespace

std::string CallbackValueText(const CallbackValue& value) {
    // The overloads match the variant's types exactly, so a bool gives "True" and not "1".
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return FormatFloat(f); }
        std::string operator()(double d) const { return FormatDouble(d); }
    };
    return std::visit(Visitor{}, value);
}

CallBackManager::CallBackManager() {
    random_ = [](int low, int high) { return engine::Random::Shared().Range(low, high); };
}

CallBackManager& CallBackManager::instance() {
    if (!Slot()) Slot().reset(new CallBackManager());
    return *Slot();
}

void CallBackManager::Reset() { Slot().reset(); }

void CallBackManager::SetHostSink(HostSink sink) { SinkSlot() = std::move(sink); }

void CallBackManager::setRandomSource(std::function<int(int, int)> source) { random_ = std::move(source); }

// Without an underscore find gives npos and the whole key is returned. A name with an underscore
// of its own is cut there too: "Load_Role_12345" gives "Load".
std::string CallBackManager::BaseName(const std::string& key) { return key.substr(0, key.find('_')); }

// An empty result means that nothing was registered.
std::string CallBackManager::addMethod(const std::string& methodName, int refCount) {
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        std::string key = methodName + "_" + std::to_string(random_(kKeyLow, kKeyHighExclusive));
        if (methodList.count(key)) continue;
        methodList[key] = refCount;
        return key;
    }
    engine::Debug::LogError(methodName + " 回调方法名错误！");
    return {};
}

// An unknown key is ignored. Setting zero completes nothing by itself; the next report does.
void CallBackManager::setMethodRefCount(const std::string& methodName, int refCount) {
    auto it = methodList.find(methodName);
    if (it != methodList.end()) it->second = refCount;
}

void CallBackManager::addMethodRefCount(const std::string& methodName) {
    if (methodName.empty()) return;
    auto it = methodList.find(methodName);
    if (it != methodList.end()) ++it->second;
}

// A second call for the same key replaces the object. The key is not checked against the pending
// ones.
void CallBackManager::setMethodObject(const std::string& methodName, engine::GameObject* obj) {
    methodObject[methodName] = obj;
}

int CallBackManager::pendingCount(const std::string& key) const {
    auto it = methodList.find(key);
    return it == methodList.end() ? 0 : it->second;
}

// With a count of 2, the first report lowers it to 1 and returns before the sink; the second
// reaches 0, removes the key and is sent. Success flag and arguments come from that last report
// alone; those of earlier reports are not kept.
void CallBackManager::callBack(const std::string& methodName, bool isSucess, const std::vector<CallbackValue>& args) {
    engine::Debug::Log("CallBack  methodName=" + methodName + " isSucess=" + (isSucess ? "True" : "False"));
    auto it = methodList.find(methodName);
    if (it != methodList.end()) {
        if (--it->second <= 0) {
            auto bound = methodObject.find(methodName);
            if (bound != methodObject.end()) {
                // The object may have been destroyed while the key was pending; its binding is
                // removed either way.
                if (engine::GameObject* obj = bound->second.get()) obj->SetActive(true);
                methodObject.erase(bound);
            }
            methodList.erase(it);
        }
    }
    if (methodList.count(methodName)) return;

    std::string base = BaseName(methodName);
    std::vector<std::string> payload{base, isSucess ? "True" : "False"};
    if (!args.empty()) payload.push_back(CallbackValueText(args.front()));
    // The key is already gone here, so an answer that fails is logged and not kept for another
    // try.
    try {
        const HostSink& sink = SinkSlot();
        if (!sink) throw std::runtime_error("no host application to answer");
        sink(base, payload);
        engine::Debug::Log("回调" + base + "成功！");
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
    }
}

}  // namespace stage
