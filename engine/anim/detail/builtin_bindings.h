#pragma once
// The property bindings the animation module brings for other modules'
// components (the graphics layer's, when it is part of the build). Internal.

#include <functional>
#include <map>
#include <string>

#include "engine/anim/animation_bindings.h"

namespace engine::detail {

void RegisterBuiltinBindings(std::map<std::string, AnimationBindings::Resolver, std::less<>>& resolvers);

}  // namespace engine::detail
