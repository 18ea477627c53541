#pragma once
// ActionManager: the script module's tweens on transforms and UI elements,
// so the module never binds the tween runner itself. A scene-component
// singleton ("_ActionManager" when none is in the scene) with no state of
// its own: every operation starts a tween on the engine runner
// (engine/ui/tween.h) at once and forgets it.
//
// Conventions: durations in seconds of scaled time; positions and angles
// local (the target's parent space), degrees, never snapped. A completion
// action stays with its tween and runs once, when the tween completes; an
// empty one is never called. A null target is an error in the log: no tween
// and no completion. A target destroyed while its tween runs ends the tween
// without completing it (the runner holds targets by weak handle).
//
// Eases: rotations and the y move linear, the move in-out cubic, fades and
// fill amounts the runner's default (out-quad, ease code 0); `DOAnchorPos`
// takes an ease code, 0..35 as `engine::EaseFromCode` numbers them; a code
// outside that range is warned about and eases as code 0. Main thread only.

#include <functional>

#include "core/singleton.h"
#include "engine/core/math.h"

namespace engine {
class CanvasGroup;
class Component;
class Image;
class RectTransform;
class Transform;
}  // namespace engine

namespace animation {

class ActionManager final : public stage::MonoSingleton<ActionManager> {
    ENGINE_COMPONENT(ActionManager)

public:
    using Completion = std::function<void()>;

    ActionManager() = default;
    ActionManager(const ActionManager& other) : stage::MonoSingleton<ActionManager>(other) {}

    // Local rotation to `euler` the shortest way (never more than a full
    // turn), linear. With `loop`, it repeats for ever from the starting
    // rotation and never completes until killed.
    void DOLocalRotate(engine::Transform* transform, engine::Vector3 euler, float duration, Completion onComplete);
    void DOLocalRotate(engine::Transform* transform, engine::Vector3 euler, float duration, bool loop,
                       Completion onComplete);
    void DOLocalMove(engine::Transform* transform, engine::Vector3 position, float duration, Completion onComplete);
    void DOLocalMoveY(engine::Transform* transform, float y, float duration, Completion onComplete);
    void DOAnchorPos(engine::RectTransform* rect, engine::Vector2 position, float duration, Completion onComplete,
                     int easeCode);
    // Alpha of the image's colour, 0..1.
    void DOFade(engine::Image* image, float alpha, float duration);
    void DOFillAmount(engine::Image* image, float fillAmount, float duration);
    void DOFade(engine::CanvasGroup* group, float alpha, float duration);

    // Stops every tween whose target is `transform` (moves, rotations, the
    // anchored position of a rect transform) where it is; none completes.
    void DOKill(engine::Transform* transform);
    // Stops every tween whose target is `component`; with `complete`, each
    // first takes its end value and runs its completion action.
    void DOKill(engine::Component* component, bool complete);
};

}  // namespace animation
