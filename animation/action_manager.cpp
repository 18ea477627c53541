/*
 * Starts and kills tweens on the engine's runner for transforms, rect transforms, images and
 * canvas groups. A start method checks its target, asks the runner for a tween and passes the
 * handle to Finish, which sets the ease and attaches the completion. The handle is then dropped,
 * so the way back to a running tween from here is DOKill with the same target.
 */
#include "animation/action_manager.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/tween.h"

namespace animation {

namespace {

// A missing target starts nothing: the caller hears it in the log, and no
// completion runs for a tween that never was.
bool HasTarget(const void* target, const char* operation) {
    // The untyped pointer lets one check serve each kind of target. The operation name completes
    // the log text, as in "ActionManager.DOFade: no target", which both DOFade overloads share.
    if (target) return true;
    engine::Debug::LogError(std::string("ActionManager.") + operation + ": no target");
    return false;
}

// With a null handle the completion is destroyed without having run.
void Finish(const engine::Tweens::Handle& tween, engine::Ease ease, ActionManager::Completion onComplete) {
    if (!tween) return;
    tween->SetEase(ease);
    if (onComplete) tween->OnComplete(std::move(onComplete));
}

}  // namespace

void ActionManager::DOLocalRotate(engine::Transform* transform, engine::Vector3 euler, float duration,
                                  Completion onComplete) {
    DOLocalRotate(transform, euler, duration, false, std::move(onComplete));
}

void ActionManager::DOLocalRotate(engine::Transform* transform, engine::Vector3 euler, float duration, bool loop,
                                  Completion onComplete) {
    if (!HasTarget(transform, "DOLocalRotate")) return;
    auto tween = engine::Tweens::LocalRotate(transform, euler, duration);
    // The handle needs its own null test here because Finish tests it only afterwards.
    if (tween && loop) tween->SetLoops(-1);
    Finish(tween, engine::Ease::Linear, std::move(onComplete));
}

void ActionManager::DOLocalMove(engine::Transform* transform, engine::Vector3 position, float duration,
                                Completion onComplete) {
    if (!HasTarget(transform, "DOLocalMove")) return;
    Finish(engine::Tweens::LocalMove(transform, position, duration), engine::Ease::InOutCubic, std::move(onComplete));
}

void ActionManager::DOLocalMoveY(engine::Transform* transform, float y, float duration, Completion onComplete) {
    if (!HasTarget(transform, "DOLocalMoveY")) return;
    Finish(engine::Tweens::LocalMoveY(transform, y, duration), engine::Ease::Linear, std::move(onComplete));
}

void ActionManager::DOAnchorPos(engine::RectTransform* rect, engine::Vector2 position, float duration,
                                Completion onComplete, int easeCode) {
    if (!HasTarget(rect, "DOAnchorPos")) return;
    // Tested before the conversion, so EaseFromCode gets a code within range: 35 passes, while -1
    // and 36 are logged and become 0. The tween still starts and keeps its completion.
    if (easeCode < 0 || easeCode >= engine::kEaseCount) {
        engine::Debug::LogWarning("ActionManager.DOAnchorPos: ease code " + std::to_string(easeCode) +
                                  " is not one of 0..35; the default ease is used");
        easeCode = 0;
    }
    Finish(engine::Tweens::AnchorPos(rect, position, duration), engine::EaseFromCode(easeCode),
           std::move(onComplete));
}

void ActionManager::DOFade(engine::Image* image, float alpha, float duration) {
    if (!HasTarget(image, "DOFade")) return;
    Finish(engine::Tweens::Fade(image, alpha, duration), engine::Ease::Unset, {});
}

void ActionManager::DOFillAmount(engine::Image* image, float fillAmount, float duration) {
    if (!HasTarget(image, "DOFillAmount")) return;
    Finish(engine::Tweens::FillAmount(image, fillAmount, duration), engine::Ease::Unset, {});
}

void ActionManager::DOFade(engine::CanvasGroup* group, float alpha, float duration) {
    if (!HasTarget(group, "DOFade")) return;
    Finish(engine::Tweens::Fade(group, alpha, duration), engine::Ease::Unset, {});
}

void ActionManager::DOKill(engine::Transform* transform) {
    if (!HasTarget(transform, "DOKill")) return;
    engine::Tweens::Kill(transform, false);
}

// Fades and fill amounts are started on the image or canvas group, not on its transform, so
// stopping them takes this overload with that same component.
void ActionManager::DOKill(engine::Component* component, bool complete) {
    if (!HasTarget(component, "DOKill")) return;
    engine::Tweens::Kill(component, complete);
}

}  // namespace animation
