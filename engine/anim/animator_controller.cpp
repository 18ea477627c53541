/*
 * Looks up states and parameters by name in a controller's vectors, and resolves clips through a
 * chain of override controllers. Lookups are linear, and the index they give is the position in
 * the vector. Overrides work in terms of the base AnimatorController that layout() reaches at the
 * end of the chain: its clip names are the keys, whatever the wrappers in between substitute.
 * ResolveClip then walks the chain from the outermost wrapper inwards.
 */
#include "engine/anim/animator_controller.h"

#include <algorithm>

#include "engine/core/debug.h"

namespace engine {

// Names aren't kept unique, so with duplicates the first state wins and later ones can't be
// reached by name.
int AnimatorStateMachine::FindState(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

AnimatorState* AnimatorStateMachine::GetState(std::string_view name) {
    int i = FindState(name);
    return i < 0 ? nullptr : &states[static_cast<std::size_t>(i)];
}

// The reference points into `states`; another AddState may reallocate the vector and leave it
// dangling, so finish with it first.
AnimatorState& AnimatorStateMachine::AddState(std::string name, std::shared_ptr<AnimationClip> motion) {
    AnimatorState s;
    s.name = std::move(name);
    s.motion = std::move(motion);
    states.push_back(std::move(s));
    return states.back();
}

AnimatorControllerLayer& AnimatorController::AddLayer(std::string name) {
    AnimatorControllerLayer layer;
    layer.name = std::move(name);
    layers.push_back(std::move(layer));
    return layers.back();
}

void AnimatorController::AddParameter(std::string name, AnimatorControllerParameterType type) {
    // A repeated name keeps the first parameter, even when the new type differs.
    if (FindParameter(name) >= 0) return;
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.type = type;
    parameters.push_back(std::move(p));
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    // Clips are compared by pointer, so two clips sharing a name are both listed. Empty states are
    // skipped, so callers may dereference each entry.
    for (const auto& layer : layers)
        for (const auto& state : layer.stateMachine.states)
            if (state.motion && std::find(out.begin(), out.end(), state.motion) == out.end()) out.push_back(state.motion);
    return out;
}

AnimatorOverrideController::AnimatorOverrideController(std::shared_ptr<RuntimeAnimatorController> controller,
                                                       std::string name)
    : RuntimeAnimatorController(std::move(name)) {
    setRuntimeAnimatorController(std::move(controller));
}

void AnimatorOverrideController::setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller) {
    // Walks the candidate's chain before storing it, because layout() and ResolveClip recurse
    // through wrapped_ and would never end on a loop. If A wraps B, giving A to B visits A, then B
    // itself, and is refused with the old wrapping kept. Null skips the walk and unwraps.
    for (const RuntimeAnimatorController* c = controller.get(); c;) {
        if (c == this) {
            Debug::LogError("AnimatorOverrideController '" + name() + "' cannot wrap itself");
            return;
        }
        auto* over = dynamic_cast<const AnimatorOverrideController*>(c);
        c = over ? over->wrapped_.get() : nullptr;
    }
    // overrides_ is left alone, so entries carry over to a new base that has clips of the same
    // names.
    wrapped_ = std::move(controller);
}

std::vector<std::shared_ptr<AnimationClip>> AnimatorOverrideController::OriginalClips() const {
    // Null when the chain ends without a base; the list is then empty and SetClip refuses every
    // name.
    const AnimatorController* base = layout();
    return base ? base->animationClips() : std::vector<std::shared_ptr<AnimationClip>>{};
}

std::shared_ptr<AnimationClip> AnimatorOverrideController::operator[](std::string_view originalClipName) const {
    for (const auto& original : OriginalClips())
        if (original->name() == originalClipName) return ResolveClip(original);
    return nullptr;
}

bool AnimatorOverrideController::SetClip(std::string_view originalClipName, std::shared_ptr<AnimationClip> clip) {
    auto originals = OriginalClips();
    if (std::none_of(originals.begin(), originals.end(), [&](const auto& c) { return c->name() == originalClipName; })) {
        Debug::LogWarning("Could not set animation clip. Clip '" + std::string(originalClipName) +
                          "' is not part of the controller '" + (wrapped_ ? wrapped_->name() : std::string()) + "'");
        return false;
    }
    for (auto& o : overrides_)
        if (o.first == originalClipName) {
            // Null is stored rather than erased; ResolveClip passes over such entries, and each
            // name keeps a single entry.
            o.second = std::move(clip);
            return true;
        }
    overrides_.emplace_back(std::string(originalClipName), std::move(clip));
    return true;
}

// Counts the base's clips, not the replacements set: three clips with one overridden give 3.
int AnimatorOverrideController::overridesCount() const { return static_cast<int>(OriginalClips().size()); }

std::vector<std::pair<std::shared_ptr<AnimationClip>, std::shared_ptr<AnimationClip>>>
AnimatorOverrideController::GetOverrides() const {
    std::vector<std::pair<std::shared_ptr<AnimationClip>, std::shared_ptr<AnimationClip>>> out;
    for (const auto& original : OriginalClips()) {
        std::shared_ptr<AnimationClip> over;
        for (const auto& o : overrides_)
            if (o.first == original->name()) over = o.second;
        out.emplace_back(original, over);
    }
    return out;
}

std::vector<std::shared_ptr<AnimationClip>> AnimatorOverrideController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (const auto& original : OriginalClips()) {
        auto clip = ResolveClip(original);
        // Replacements can coincide, so duplicates are dropped again: walk and run both replaced
        // by one jog clip yield a single entry.
        if (clip && std::find(out.begin(), out.end(), clip) == out.end()) out.push_back(clip);
    }
    return out;
}

std::shared_ptr<AnimationClip> AnimatorOverrideController::ResolveClip(const std::shared_ptr<AnimationClip>& original) const {
    if (!original) return nullptr;
    // Overrides of this controller are keyed by the base clip's name, so they
    // win over those of a wrapped override.
    for (const auto& o : overrides_)
        if (o.second && o.first == original->name()) return o.second;
    // Passes on the original, not a replacement, so inner overrides match the same key. A
    // replacement found above is returned as is, without being looked up in turn.
    return wrapped_ ? wrapped_->ResolveClip(original) : original;
}

}  // namespace engine
