/*
 * Maps component type names to resolvers that turn a property name into a getter and setter on a
 * live component. The one registry is built on first use with the built-in bindings, and
 * registering a type again replaces its resolver.
 */
#include "engine/anim/animation_bindings.h"

#include <map>

#include "engine/anim/detail/builtin_bindings.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {

struct Registry {
    std::map<std::string, AnimationBindings::Resolver, std::less<>> resolvers;
    Registry() { detail::RegisterBuiltinBindings(resolvers); }
};

Registry& R() {
    static Registry registry;
    return registry;
}

}  // namespace

void AnimationBindings::Register(std::string componentType, Resolver resolver) {
    R().resolvers[std::move(componentType)] = std::move(resolver);
}

bool AnimationBindings::IsRegistered(std::string_view componentType) {
    return R().resolvers.find(componentType) != R().resolvers.end();
}

bool AnimationBindings::Resolve(GameObject& target, std::string_view componentType, std::string_view property,
                                FloatBinding& out) {
    auto it = R().resolvers.find(componentType);
    if (it == R().resolvers.end()) return false;
    for (std::size_t i = 0; i < target.componentCount(); ++i) {
        Component* c = target.componentAt(i);
        if (!c || !c->alive() || c->typeName() != componentType) continue;
        FloatBinding b;
        // The first live component of the type decides: if its resolver fails or leaves out a
        // getter or setter, later ones are not tried. `out` is written only on success.
        if (!it->second(*c, property, b) || !b.set || !b.get) return false;
        b.component = c;
        out = b;
        return true;
    }
    return false;
}

void AnimationBindings::ResetForTests() {
    R().resolvers.clear();
    detail::RegisterBuiltinBindings(R().resolvers);
}

}  // namespace engine
