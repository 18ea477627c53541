/*
 * Connects senders and listeners through one mutex-guarded store: a map of listener lists and a
 * queue of host calls. Direct dispatch copies the matching callbacks and runs them on the calling
 * thread, while host calls are stored with their arguments until HandOut, run from Update, takes
 * one entry. Callbacks run outside the lock, so a listener can add, remove or dispatch without
 * deadlock.
 */
#include "core/message_manager.h"

#include <exception>

#include "core/app_const.h"
#include "core/bridge_seams.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"

namespace stage {

MessageManager::Bus& MessageManager::bus() {
    static Bus b;
    return b;
}

void MessageManager::AddListener(const std::string& key, MessageListener listener) {
    std::lock_guard lock(bus().lock);
    bus().m_EventDict[key].push_back(std::move(listener));
}

void MessageManager::RemoveListener(const std::string& key, const void* owner, const std::string& name) {
    std::lock_guard lock(bus().lock);
    auto it = bus().m_EventDict.find(key);
    if (it == bus().m_EventDict.end()) return;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l)
        if (l->owner == owner && l->name == name) {
            list.erase(l);
            break;
        }
    if (list.empty()) bus().m_EventDict.erase(it);
}

// Calls already queued hold their own listener copies and still run after this; Reset drops both.
void MessageManager::RemoveAllListener() {
    std::lock_guard lock(bus().lock);
    bus().m_EventDict.clear();
}

namespace {

// Picks by the callback's signature: listeners under the key with another signature are passed
// over without a log. The caller must hold the lock, as dict is the shared map.
template <class F>
std::vector<F> ListenersOf(const std::map<std::string, std::vector<MessageListener>>& dict, const std::string& key) {
    std::vector<F> out;
    auto it = dict.find(key);
    if (it == dict.end()) return out;
    for (const auto& l : it->second)
        if (auto* f = std::get_if<F>(&l.call)) out.push_back(*f);
    return out;
}

}  // namespace

void MessageManager::Dispatch(const std::string& key) {
    // The copies fix who is called: a listener removed by an earlier one in this round still runs,
    // and one added waits for the next dispatch.
    std::vector<Listener0> calls;
    {
        std::lock_guard lock(bus().lock);
        calls = ListenersOf<Listener0>(bus().m_EventDict, key);
    }
    for (auto& f : calls) f();
}

void MessageManager::Dispatch(const std::string& key, const ArgArray& arg) {
    std::vector<Listener1> calls;
    {
        std::lock_guard lock(bus().lock);
        calls = ListenersOf<Listener1>(bus().m_EventDict, key);
    }
    for (auto& f : calls) f(arg);
}

void MessageManager::DispatchHostCall(const std::string& key, const std::string& first, const std::string& second,
                                      const ArgArray& third) {
    // The command is recognised by the first argument's text, whatever the key is.
    if (!third.empty()) {
        const auto* name = std::get_if<std::string>(&third.front());
        if (name && *name == "StartApp") {
            // Scene objects belong to the main loop; the host may call from any thread.
            engine::Player::Post([] { SwitchOnLauncher(); });
            return;
        }
    }
    std::lock_guard lock(bus().lock);
    auto it = bus().m_EventDict.find(key);
    if (it == bus().m_EventDict.end()) return;
    // Targets are chosen now, not at hand-out. With two three-argument listeners and one without
    // arguments under the key, a single entry holding two calls is queued.
    std::vector<QueuedCall> entry;
    for (const auto& l : it->second)
        if (std::holds_alternative<Listener3>(l.call)) entry.push_back({l, first, second, third});
    if (!entry.empty()) bus().m_interfaceMessagenQueue.push_back(std::move(entry));
}

void MessageManager::HandOut() {
    std::vector<QueuedCall> entry;
    {
        std::lock_guard lock(bus().lock);
        if (bus().m_interfaceMessagenQueue.empty() || !AppConst::Initializes) return;
        entry = std::move(bus().m_interfaceMessagenQueue.front());
        bus().m_interfaceMessagenQueue.pop_front();
    }
    // The entry has left the queue already and one try spans the loop: if the first of three calls
    // throws, the other two are dropped, and the next entry still goes out on a later call.
    try {
        for (auto& call : entry) {
            engine::Debug::Log("方法名：" + call.listener.name);
            std::get<Listener3>(call.listener.call)(call.first, call.second, call.third);
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Host command failed in its listener: ") + e.what());
    } catch (...) {
        engine::Debug::LogError("Host command failed in its listener");
    }
}

std::size_t MessageManager::queuedCount() {
    std::lock_guard lock(bus().lock);
    return bus().m_interfaceMessagenQueue.size();
}

std::size_t MessageManager::listenerCount(const std::string& key) {
    std::lock_guard lock(bus().lock);
    auto it = bus().m_EventDict.find(key);
    return it == bus().m_EventDict.end() ? 0 : it->second.size();
}

void MessageManager::Reset() {
    std::lock_guard lock(bus().lock);
    bus().m_EventDict.clear();
    bus().m_interfaceMessagenQueue.clear();
}

void SwitchOnLauncher() {
    engine::GameObject* gameStart = engine::GameObject::Find("GameStart_Digital");
    if (!gameStart) {
        engine::Debug::LogError("StartApp: no scene object GameStart_Digital");
        return;
    }
    // The hook takes the object itself, so the null check above has to come first.
    if (!BridgeSeams::switchOnLauncher) {
        engine::Debug::LogWarning("StartApp: the launcher is not part of this build");
        return;
    }
    BridgeSeams::switchOnLauncher(*gameStart);
}

}  // namespace stage
