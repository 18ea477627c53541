#pragma once
// Lifecycle code's access to the private flags of components. Internal.

#include "engine/core/component.h"

namespace engine {

struct ComponentAccess {
    static bool& awoken(Component* c) { return c->awoken_; }
    static bool& marked(Component* c) { return c->destroyMarked_; }
    static void setOwner(Component* c, GameObject* go) { c->gameObject_ = go; }
    static bool& running(Behaviour* b) { return b->running_; }
    static bool& started(Behaviour* b) { return b->started_; }
    static std::size_t& slot(Behaviour* b) { return b->updateSlot_; }
    static bool enabled(Behaviour* b) { return b->enabled_; }
};

}  // namespace engine
