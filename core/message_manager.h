#pragma once
// MessageManager: the message bus between the host's threads and the main
// loop, and between subsystems and the script module.
//
// - Listeners live in a class-level map from key to an ordered list; a
//   listener takes no argument, one argument array, or (text, text, argument
//   array). It is identified by its owner pointer and method name: the same
//   pair may be added twice and is then called twice; removal takes out the
//   first occurrence.
// - `Dispatch(key)` and `Dispatch(key, args)` call the matching listeners at
//   once, on the caller's thread.
// - `DispatchHostCall` (the host-call dispatch, any thread) catches "StartApp"
//   and queues everything else: one entry {listener -> [first, second,
//   third]} per three-argument listener of the key. The component's per-frame
//   step hands out at most one entry, and only while AppConst::Initializes is
//   true, so commands sent early leave later, one per frame, in arrival order.
// One lock guards the map and the queue; an entry is taken under it and its
// listeners run after it is released. The queue is class-level as well, so a
// host thread never has to reach a scene object, and commands survive the
// bus component being made again.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/singleton.h"

namespace stage {

using Bytes = std::vector<std::uint8_t>;
// A text array whose items may be missing (nil for the script module).
using OptionalTexts = std::vector<std::optional<std::string>>;
// One item of an argument array: a text, a byte array, a text array or a
// text array with missing items.
using MessageArg = std::variant<std::string, Bytes, std::vector<std::string>, OptionalTexts>;
using ArgArray = std::vector<MessageArg>;

struct MessageDefine {
    static constexpr const char* INTERFACE_INVOCATION = "INTERFACE_INVOCATION";
    static constexpr const char* GAMEEVENT_INVOCATION = "GAMEEVENT_INVOCATION";
};

struct MessageConst {
    static constexpr const char* ErrorMessage_101 = "错误101：未找到匹配类型";
};

using Listener0 = std::function<void()>;
using Listener1 = std::function<void(const ArgArray&)>;
using Listener3 = std::function<void(const std::string&, const std::string&, const ArgArray&)>;

struct MessageListener {
    const void* owner = nullptr;
    std::string name;  // the method name, written to the log on hand-out
    std::variant<Listener0, Listener1, Listener3> call;
};

class MessageManager final : public MonoSingleton<MessageManager> {
    ENGINE_COMPONENT(MessageManager)
public:
    MessageManager() = default;
    MessageManager(const MessageManager& other) : MonoSingleton<MessageManager>(other) {}

    static void AddListener(const std::string& key, MessageListener listener);
    static void RemoveListener(const std::string& key, const void* owner, const std::string& name);
    static void RemoveAllListener();

    static void Dispatch(const std::string& key);
    static void Dispatch(const std::string& key, const ArgArray& arg);
    static void DispatchHostCall(const std::string& key, const std::string& first, const std::string& second,
                                 const ArgArray& third);

    // Hands out at most one queued entry (the per-frame step).
    static void HandOut();
    static std::size_t queuedCount();
    static std::size_t listenerCount(const std::string& key);
    // Drops listeners and queue (tests, player restarts).
    static void Reset();

    void Update() override { HandOut(); }

private:
    struct QueuedCall {
        MessageListener listener;
        std::string first, second;
        ArgArray third;
    };
    struct Bus {
        std::mutex lock;
        std::map<std::string, std::vector<MessageListener>> m_EventDict;
        std::deque<std::vector<QueuedCall>> m_interfaceMessagenQueue;
    };
    static Bus& bus();
};

// The host application's "StartApp": finds "GameStart_Digital" and switches
// its launcher on. Main thread.
void SwitchOnLauncher();

}  // namespace stage
