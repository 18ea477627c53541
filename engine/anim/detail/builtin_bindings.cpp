#include "engine/anim/detail/builtin_bindings.h"

namespace engine::detail {

// Without the graphics layer there is nothing to bind beyond the transform;
// gfx_bindings.cpp replaces this file when engine_gfx is built.
void RegisterBuiltinBindings(std::map<std::string, AnimationBindings::Resolver, std::less<>>&) {}

}  // namespace engine::detail
