/*
 * Keeps the running animation and rig components in per-group lists and steps them from two player
 * hooks. Join adds a component with its step function and installs the hooks if needed; Leave
 * takes it out and removes both hooks once all groups are empty. The lists and hook ids live in
 * one function-local static, shared by all the static methods and without locking.
 */
#include "engine/anim/detail/anim_system.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/time.h"

namespace engine::detail {

namespace {

struct Member {
    Ref<Behaviour> component;
    AnimSystem::Step step;
};

struct State {
    std::array<std::vector<Member>, static_cast<std::size_t>(AnimGroup::Count)> groups;
    int animationHook = 0;
    int constraintsHook = 0;
    std::vector<Member> snapshot;
};

State& S() {
    static State state;
    return state;
}

bool Empty() {
    for (auto& g : S().groups)
        if (!g.empty()) return false;
    return true;
}

void RunGroup(AnimGroup group, float dt) {
    // A snapshot: steps may enable, disable or destroy components.
    std::vector<Member> members = S().groups[static_cast<std::size_t>(group)];
    for (auto& m : members) {
        Behaviour* b = m.component.get();
        // Checked right before each step, because an earlier step may have destroyed or disabled
        // this member after the copy was made.
        if (!b || !b->isActiveAndEnabled()) continue;
        m.step(*b, dt);
    }
}

}  // namespace

void AnimSystem::Join(AnimGroup group, Behaviour* component, Step step) {
    auto& g = S().groups[static_cast<std::size_t>(group)];
    // Dead entries first: a new component may reuse a dead one's address.
    std::erase_if(g, [](const Member& m) { return !m.component; });
    for (auto& m : g)
        if (m.component.get() == component) return;
    g.push_back({Ref<Behaviour>(component), step});
    State& s = S();
    // An id of 0 means the hook is not installed.
    if (s.animationHook == 0) s.animationHook = Player::AddHook(PlayerHook::Animation, [] { RunAnimation(); });
    if (s.constraintsHook == 0) s.constraintsHook = Player::AddHook(PlayerHook::Constraints, [] { RunConstraints(); });
}

void AnimSystem::Leave(AnimGroup group, Behaviour* component) {
    auto& g = S().groups[static_cast<std::size_t>(group)];
    std::erase_if(g, [&](const Member& m) { return m.component.raw() == component; });
    State& s = S();
    if (Empty()) {
        // The player drops every hook at shutdown, after the components have
        // left; removing ours here keeps the ids in step with it.
        if (s.animationHook) Player::RemoveHook(s.animationHook);
        if (s.constraintsHook) Player::RemoveHook(s.constraintsHook);
        s.animationHook = s.constraintsHook = 0;
    }
}

void AnimSystem::RunAnimation() {
    float dt = Time::deltaTime();
    // The order matters where groups drive the same transform: a later group reads and overwrites
    // what an earlier one wrote.
    RunGroup(AnimGroup::Legacy, dt);
    RunGroup(AnimGroup::Animators, dt);
    RunGroup(AnimGroup::Skeletons2D, dt);
}

void AnimSystem::RunConstraints() {
    float dt = Time::deltaTime();
    RunGroup(AnimGroup::Constraints, dt);
    RunGroup(AnimGroup::Springs, dt);
}

}  // namespace engine::detail
