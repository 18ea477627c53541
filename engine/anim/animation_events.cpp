/*
 * Keeps a process-wide table from function name to the component types that answer to it, and
 * calls the matching methods on an object's components. RegisterMethod fills the table; Send walks
 * the components and, for each live one, tries the entries in the order they were registered until
 * one accepts. Nothing here takes a lock, so registration and delivery must not overlap on
 * different threads.
 */
#include "engine/anim/animation_events.h"

#include <exception>
#include <map>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {

struct Entry {
    std::type_index type;
    AnimationEventMethods::Method method;
};

// Built on first call, so registering during static initialisation works. std::less<> lets a
// string_view be looked up without making a string.
std::map<std::string, std::vector<Entry>, std::less<>>& Methods() {
    static std::map<std::string, std::vector<Entry>, std::less<>> methods;
    return methods;
}

}  // namespace

void AnimationEventMethods::RegisterMethod(std::string functionName, std::type_index type, Method method) {
    auto& list = Methods()[std::move(functionName)];
    for (auto& e : list)
        if (e.type == type) {
            // Keeps the entry's place in the list, which decides who is tried first in Send.
            e.method = std::move(method);
            return;
        }
    list.push_back({type, std::move(method)});
}

bool AnimationEventMethods::IsRegistered(std::string_view functionName) {
    return Methods().find(functionName) != Methods().end();
}

int AnimationEventMethods::Send(GameObject& target, const AnimationEvent& event, std::string_view clipName) {
    int received = 0;
    auto it = Methods().find(event.functionName);
    if (it != Methods().end()) {
        // Copies: a method may register more methods or add components.
        std::vector<Entry> entries = it->second;
        std::vector<Ref<Component>> components;
        for (std::size_t i = 0; i < target.componentCount(); ++i) components.emplace_back(target.componentAt(i));
        for (auto& ref : components) {
            Component* c = ref.get();
            // An earlier method in this same delivery may have destroyed this component.
            if (!c || c->markedForDestroy()) continue;
            for (auto& e : entries) {
                // One call per component: the first registered type it is-a wins.
                bool called = false;
                try {
                    called = e.method(*c, event);
                } catch (const std::exception& ex) {
                    Debug::LogException(std::string("animation event ") + event.functionName + ": " + ex.what());
                    // A type mismatch returns false rather than throwing, so a throw counts as
                    // received: no other entry is tried and the no-receiver warning stays away.
                    called = true;
                } catch (...) {
                    Debug::LogException("animation event " + event.functionName + ": unknown exception");
                    called = true;
                }
                if (called) {
                    ++received;
                    break;
                }
            }
        }
    }
    if (received == 0)
        Debug::LogWarning("AnimationEvent '" + event.functionName + "' on animation '" + std::string(clipName) +
                          "' has no receiver on '" + target.name() + "'");
    return received;
}

void AnimationEventMethods::ResetForTests() { Methods().clear(); }

}  // namespace engine
