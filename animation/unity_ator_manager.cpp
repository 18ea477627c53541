/*
 * Swaps clips into a role's override controller and starts the matching animator states. Add
 * methods build a route and hand WithClip a continuation, which runs at once on a cache hit and
 * otherwise from the bundle load's handler; there the clip is swapped in, then played or answered
 * for. Plays only restart states, so the swap has to come first. Array loads mark shared flag maps
 * that one routine polls every frame, while array plays walk their entries in another routine,
 * waiting out clip lengths. Animators are looked up by role id at each use, because a load can
 * outlast its role.
 */
#include "animation/unity_ator_manager.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "animation/mobile_zk.h"
#include "animation/zk_ator_manager.h"
#include "content/bundle_manager.h"
#include "core/callback_manager.h"
#include "core/hotfix_helper.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "records/role_setting.h"

namespace animation {

namespace {

using avatar::RoleSetting;
using ClipPtr = std::shared_ptr<engine::AnimationClip>;

// What a route does to a clip that enters the cache.
enum class EndEvent { None, Replace, Keep };

constexpr int kHeadWeights = 64;
constexpr const char* kUnknownType = "未知的动作类型：";

// An unregistered id and an entry with an empty pointer both give null and an error log, so
// callers need no log of their own.
engine::Animator* RoleAnimator(const std::string& roleID) {
    auto it = ZKAtorManager::UnityAnimators.find(roleID);
    engine::Animator* animator = it == ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
    if (!animator) engine::Debug::LogError("no engine animator registered for role " + roleID);
    return animator;
}

void Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok);
}

void Report(const std::string& name, bool ok) {
    auto& callbacks = stage::CallBackManager::instance();
    callbacks.callBack(callbacks.addMethod(name, 1), ok);
}

// Changes the clip object itself, so everyone sharing the clip gets the event. A 2.5 s clip loaded
// for role "7" gets an event at 2.5 carrying "7".
void AddEndEvent(engine::AnimationClip& clip, const std::string& roleID, EndEvent mode) {
    if (mode == EndEvent::None) return;
    engine::AnimationEvent end;
    end.functionName = "OnUnityCompletedAnimation";
    end.stringParameter = roleID;
    end.time = clip.length();
    UnityAtorManager::onUnityCompleteAnimation = end;
    // Must precede AddEvent, or it would wipe the new end event too.
    if (mode == EndEvent::Replace) clip.ClearEvents();
    clip.AddEvent(std::move(end));
}

struct Route {
    std::string key;     // cache key
    std::string source;  // bundle path without ".anim"
    EndEvent endEvent = EndEvent::None;
    bool logMissing = true;
};

// The cached clip of the route's key, or the clip its bundle gives (cached
// then, with the route's end event). `use` gets the clip; a bundle without a
// clip logs (unless the route says not to), calls `failed` and stops.
void WithClip(const std::string& roleID, Route route, std::function<void(const ClipPtr&)> use,
              std::function<void()> failed = nullptr) {
    auto& cache = UnityAtorManager::unityAnimationClipMap;
    if (auto it = cache.find(route.key); it != cache.end()) {
        use(it->second);
        return;
    }
    // Copied out first: argument evaluation order is not fixed, and the capture below moves the
    // route, which could empty route.source before it is read.
    const std::string source = route.source;
    stage::BundleManager::Instance().LoadObjectAsync(
        source, ".anim",
        [roleID, route = std::move(route), use = std::move(use), failed = std::move(failed)](
            const stage::HandlerParamPtr& hp) {
            // A null parameter, an empty asset and an asset of another type all become null and
            // share one failure path.
            auto* clip = hp ? dynamic_cast<engine::AnimationClip*>(hp->assetObj.get()) : nullptr;
            if (!clip) {
                if (route.logMissing) engine::Debug::LogError("不存在Unity动画资源：" + route.key);
                if (failed) failed();
                return;
            }
            auto& cache = UnityAtorManager::unityAnimationClipMap;
            // Two requests for one key: the first completion caches, the
            // second goes on as a cache hit.
            auto [it, fresh] = cache.try_emplace(route.key, clip->shared_from_this());
            if (fresh) AddEndEvent(*it->second, roleID, route.endEvent);
            use(it->second);
        });
}

// For "wave" the key stays "wave" while the source becomes "Animations/Unity/wave", so the array
// play can find the clip by its short name.
Route HostRoute(const std::string& animPath, EndEvent endEvent) {
    return {animPath, UnityAtorManager::kUnityAnimationFolder + animPath, endEvent, true};
}
Route FullPathRoute(const std::string& animPath, EndEvent endEvent) { return {animPath, animPath, endEvent, true}; }

void SwapBothPlaceholders(const std::string& roleID, const ClipPtr& clip) {
    UnityAtorManager::ChangeAtorOverrideClip(roleID, RoleSetting::DefaultBodyCondition, clip);
    UnityAtorManager::ChangeAtorOverrideClip(roleID, RoleSetting::DefaultHandCondition, clip);
}

void PlayDefaultBodyState(engine::Animator& animator) {
    animator.Play(RoleSetting::DefaultUnityBodyAnimation, RoleSetting::BodyAnimatorLayer, 0.f);
}

// A disabled animator, or one left at speed 0, would not advance the started states, so the plays
// call this before Play.
void Run(engine::Animator& animator) {
    animator.setSpeed(1.f);
    animator.setEnabled(true);
}

// An array entry: its name and its type character ('\0' for an empty entry).
std::pair<std::string, char> SplitEntry(const std::string& entry) {
    if (entry.empty()) return {"", '\0'};
    // The last byte is the type, the rest the name: "wave1" gives {"wave", '1'}, and "1" alone
    // gives an empty name with type '1'.
    return {entry.substr(0, entry.size() - 1), entry.back()};
}

// One entry of the wrong kind refuses the whole list: ["wave1", 3] gives nullopt. An empty list
// passes and gives an empty vector, which is no failure.
std::optional<std::vector<std::string>> ParseEntries(const std::string& animInfoArray) {
    const auto j = nlohmann::json::parse(animInfoArray, nullptr, false);
    if (j.is_discarded() || !j.is_array() ||
        !std::all_of(j.begin(), j.end(), [](const nlohmann::json& e) { return e.is_string(); })) {
        engine::Debug::LogError("animation array is not a JSON array of texts: " + animInfoArray);
        return std::nullopt;
    }
    std::vector<std::string> entries;
    for (const auto& e : j) entries.push_back(e.get<std::string>());
    return entries;
}

}  // namespace

std::shared_ptr<engine::AnimatorOverrideController> UnityAtorManager::ChangeAtorOverrideClip(
    const std::string& roleID, const std::string& clipCondition, std::shared_ptr<engine::AnimationClip> clip) {
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return nullptr;
    // The animator check comes first so that a role without one leaves no empty map entry. Later
    // swaps reuse the override, so clips set under other names stay.
    auto& over = unityAnimatorOverrideControllerMap[roleID];
    if (!over) over = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    over->SetClip(clipCondition, std::move(clip));
    // Assigned on every swap, not just the first, because a role recreated under the same id
    // brings a new animator that needs the kept override.
    animator->setRuntimeAnimatorController(over);
    return over;
}

void UnityAtorManager::AddUnityAnimation(const std::string& roleID, const std::string& animPath,
                                         const std::string& previousName, const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:AddUnityAnimation 参数:{} {} {} {}", roleID, animPath, previousName,
                                   methodName));
    // Spares a load for a role without an animator. The continuation checks again because the role
    // can go while the bundle loads; otherwise it would answer true with nothing swapped.
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, HostRoute(animPath, EndEvent::Replace), [roleID, methodName](const ClipPtr& clip) {
        if (!RoleAnimator(roleID)) return;
        SwapBothPlaceholders(roleID, clip);
        Answer(methodName, true);
    });
}

void UnityAtorManager::AddUnityHandAnimation(const std::string& roleID, const std::string& animPath,
                                             const std::string& previousName, const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:AddUnityHandAnimation 参数:{} {} {} {}", roleID, animPath,
                                   previousName, methodName));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, HostRoute(animPath, EndEvent::None), [roleID, methodName](const ClipPtr& clip) {
        // The null result doubles as the second animator check: a role that lost its animator
        // during the load gets no answer.
        if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultHandCondition, clip)) return;
        Answer(methodName, true);
    });
}

void UnityAtorManager::AddUnityBodyAnimation(const std::string& roleID, const std::string& animPath,
                                             const std::string& previousName, const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:AddUnityBodyAnimation 参数:{} {} {} {}", roleID, animPath,
                                   previousName, methodName));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, HostRoute(animPath, EndEvent::None), [roleID, methodName](const ClipPtr& clip) {
        if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultBodyCondition, clip)) return;
        Answer(methodName, true);
    });
}

void UnityAtorManager::AddAndPlayUnityAnimation(const std::string& roleID, const std::string& animPath) {
    engine::Debug::Log(fmt::format("##########方法:AddAndPlayUnityAnimation 参数:{} {}", roleID, animPath));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, FullPathRoute(animPath, EndEvent::Replace), [roleID](const ClipPtr& clip) {
        if (!RoleAnimator(roleID)) return;
        SwapBothPlaceholders(roleID, clip);
        // An empty condition differs from "false", so this play also sets the body and hand return
        // triggers.
        OnPlayUnityAnimation(roleID, "", "");
    });
}

void UnityAtorManager::AddAndPlayUnityBodyAnimation(const std::string& roleID, const std::string& animPath) {
    engine::Debug::Log(fmt::format("##########方法:AddAndPlayUnityBodyAnimation 参数:{} {}", roleID, animPath));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, FullPathRoute(animPath, EndEvent::Replace), [roleID](const ClipPtr& clip) {
        if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultBodyCondition, clip)) return;
        OnPlayUnityBodyAnimation(roleID, "", "");
    });
}

void UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation(const std::string& roleID, const std::string& animPath,
                                                           const std::string& previousName,
                                                           const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:AddAndPlayUnityDefaultBodyAnimation 参数:{} {} {} {}", roleID,
                                   animPath, previousName, methodName));
    if (!RoleAnimator(roleID)) return;
    WithClip(roleID, FullPathRoute(animPath, EndEvent::None), [roleID, methodName](const ClipPtr& clip) {
        // The clip takes the default body state's own slot, not a placeholder, so
        // OnStopAnimationArray, which plays that state, shows it too until
        // ResetUnityDefaultBodyAnimation restores the remembered clip.
        if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultUnityBodyAnimation, clip)) return;
        if (engine::Animator* animator = RoleAnimator(roleID)) PlayDefaultBodyState(*animator);
        Answer(methodName, true);
    });
}

void UnityAtorManager::ResetUnityDefaultBodyAnimation(const std::string& roleID, const std::string& methodName) {
    auto it = defaultUnityBodyAnimationClip.find(roleID);
    // A missing entry and a null clip are treated alike: the override stays unchanged and
    // methodName gets no answer.
    if (it == defaultUnityBodyAnimationClip.end() || !it->second) {
        engine::Debug::LogError("no default body clip remembered for role " + roleID);
        return;
    }
    if (!ChangeAtorOverrideClip(roleID, RoleSetting::DefaultUnityBodyAnimation, it->second)) return;
    if (engine::Animator* animator = RoleAnimator(roleID)) PlayDefaultBodyState(*animator);
    Answer(methodName, true);
}

void UnityAtorManager::AddEmojiBodyUnityAnimation(const std::string& roleID,
                                                  std::shared_ptr<engine::AnimationClip> clip) {
    ClipPtr use;
    if (clip) {
        // A clip already cached under this name wins over the given one. Keep clears no events, so
        // adding the end event only to a fresh entry stops repeated set-ups from stacking end
        // events on one clip.
        auto [it, fresh] = unityAnimationClipMap.try_emplace(clip->name(), clip);
        if (fresh) AddEndEvent(*it->second, roleID, EndEvent::Keep);
        use = it->second;
    }
    if (!use) return;
    SwapBothPlaceholders(roleID, use);
}

void UnityAtorManager::LoadUnityAnimation(const std::string& roleID, const std::string& animName,
                                          const std::function<void(bool)>& completion, const std::string& methodName,
                                          const std::function<void()>& failed) {
    auto& cache = unityAnimationClipMap;
    // WithClip would find the hit too, but its continuation below answers methodName first; this
    // branch keeps `completion` ahead of the answer.
    if (cache.contains(animName)) {
        if (completion) completion(true);
        Answer(methodName, true);
        return;
    }
    Route route = HostRoute(animName, EndEvent::Replace);
    route.logMissing = false;
    WithClip(
        roleID, std::move(route),
        [completion, methodName](const ClipPtr&) {
            Answer(methodName, true);
            if (completion) completion(true);
        },
        failed);
}

void UnityAtorManager::OnPlayUnityAnimation(const std::string& roleID, const std::string& animCondition,
                                            const std::string& methodName) {
    engine::Debug::Log(
        fmt::format("##########方法:OnPlayUnityAnimation 参数:{} {} {}", roleID, animCondition, methodName));
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return;
    Run(*animator);
    animator->Play(RoleSetting::DefaultBodyCondition, RoleSetting::BodyAnimatorLayer, 0.f);
    animator->Play(RoleSetting::DefaultHandCondition, RoleSetting::HandLayer, 0.f);
    // While face capture drives the head, the face stays its.
    if (!Mobile_ZK::aniOn) {
        InitFaceBlendShape(roleID);
        animator->Play(RoleSetting::DefaultFaceCondition, RoleSetting::FaceLayer, 0.f);
    }
    if (animCondition != "false") {
        animator->SetTrigger(RoleSetting::BodyReturnTrigger);
        animator->SetTrigger(RoleSetting::HandReturnTrigger);
    }
}

void UnityAtorManager::OnPlayUnityHandAnimation(const std::string& roleID, const std::string& animCondition,
                                                const std::string& methodName) {
    engine::Debug::Log(
        fmt::format("##########方法:OnPlayUnityHandAnimation 参数:{} {} {}", roleID, animCondition, methodName));
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return;
    Run(*animator);
    animator->Play(RoleSetting::DefaultHandCondition, RoleSetting::HandLayer, 0.f);
    // The default is the reverse of OnPlayUnityAnimation's: "" sets no trigger here, while there
    // it sets both.
    if (animCondition == "true") animator->SetTrigger(RoleSetting::HandReturnTrigger);
}

void UnityAtorManager::OnPlayUnityBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                                const std::string& methodName) {
    engine::Debug::Log(fmt::format("##########方法:OnPlayUnityBodyAnimation 参数:{} {} {}", roleID, animCondition,
                                   methodName));
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return;
    Run(*animator);
    animator->Play(RoleSetting::DefaultBodyCondition, RoleSetting::BodyAnimatorLayer, 0.f);
    animator->SetTrigger(RoleSetting::BodyReturnTrigger);
}

void UnityAtorManager::InitFaceBlendShape(const std::string& roleID) {
    // The engine animator sits on the role's root object: the registry this
    // layer keeps reaches the role without asking the role registry above it.
    auto it = ZKAtorManager::UnityAnimators.find(roleID);
    engine::Animator* animator = it == ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
    if (!animator) return;
    engine::GameObject* role = animator->gameObject();
    // The enum value is the character code of the child's one-letter name, so it becomes a
    // one-character string for Find.
    engine::Transform* head = role->transform()->Find(std::string(1, static_cast<char>(RoleSetting::Head)));
    auto* skin = head ? head->gameObject()->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
    if (!skin) return;
    // Keeps the loop within the mesh: with 52 shapes it clears 0 to 51, with 80 it clears 0 to 63
    // and leaves 64 to 79 alone.
    const int n = std::min(kHeadWeights, skin->blendShapeCount());
    for (int i = 0; i < n; ++i) skin->SetBlendShapeWeight(i, 0.f);
}

void UnityAtorManager::OnLoadAnimationArray(const std::string& roleID, const std::string& animInfoArray,
                                            const std::string& methodName) {
    (void)methodName;  // the load answers under its own report, never this key
    engine::Debug::Log("AddAnimationArray:" + roleID + "   " + animInfoArray);
    const auto entries = ParseEntries(animInfoArray);
    if (!entries) return;
    animationArrayLoaded.clear();
    animationArrayFailed.clear();
    for (const std::string& entry : *entries) {
        const auto [entryName, type] = SplitEntry(entry);
        // Some clang releases do not let a lambda capture a structured binding, so the lambdas
        // below capture this plain copy.
        const std::string name = entryName;
        // An existing flag is kept: when a name is listed twice and its first load has already
        // finished, true is not set back to false.
        animationArrayLoaded.try_emplace(name, false);
        // A completion of an earlier load may arrive after this one emptied
        // the flags: it only marks names of the current array.
        const auto loaded = [name](bool ok) {
            if (auto it = animationArrayLoaded.find(name); it != animationArrayLoaded.end()) it->second = ok;
        };
        // Failures need their own map because a false loaded flag only means "not finished yet";
        // without it the polling routine would wait forever.
        const auto failed = [name] {
            if (animationArrayLoaded.contains(name)) animationArrayFailed[name] = true;
        };
        if (type == '0') {
            bool reported = false;
            ZKAtorManager::LoadBodyAnimation(
                roleID, name, [&reported, loaded](bool ok) { reported = true; loaded(ok); }, "AnyState", "");
            if (!reported) failed();  // no ZKAnimator for the role
        } else if (type == '1') {
            LoadUnityAnimation(roleID, name, loaded, "", failed);
        } else {
            engine::Debug::LogError(kUnknownType + entry);
            failed();
        }
    }
    // Started after the loop, when every name has its flag; an earlier count could match a
    // half-filled map and report too soon.
    stage::HotFixHelper::Instance()->StartCoroutine(CheckLoadAnimationArray());
}

engine::Routine UnityAtorManager::CheckLoadAnimationArray() {
    engine::Debug::Log("CheckLoadAnimationArray");
    for (;;) {
        std::size_t finished = 0;
        // A name counts once, loaded or failed. With a loaded, b failed and c pending, 2 of 3 are
        // done and the routine waits; once c loads, 3 equals 3 and the report is false because of
        // b. An empty list reports true at once.
        for (const auto& [name, loaded] : animationArrayLoaded)
            finished += loaded || animationArrayFailed.contains(name);
        if (finished == animationArrayLoaded.size()) {
            Report("LoadAnimationArrayCompleted", animationArrayFailed.empty());
            co_return;
        }
        // No iterator is held across this wait; each round walks the maps afresh, since a new load
        // may refill them between frames.
        co_await engine::NextFrame{};
    }
}

void UnityAtorManager::OnPlayAnimationArray(const std::string& roleID, const std::string& animInfoArray,
                                            const std::string& methodName) {
    // Runs before the parse, so even a malformed list ends the play in progress. The empty name
    // keeps this inner stop from answering.
    OnStopAnimationArray(roleID, "");
    auto entries = ParseEntries(animInfoArray);
    if (!entries) return;
    playRoleAnimationArray =
        stage::HotFixHelper::Instance()->StartCoroutine(StartPlayAnimationArray(roleID, std::move(*entries)));
    Answer(methodName, true);
}

// Arguments are taken by value so that they live in the coroutine frame; references to the
// caller's strings would dangle after the first wait. Clips of 2.5 s and 1.5 s start at about 0
// and 2.5, with the report at about 4.
engine::Routine UnityAtorManager::StartPlayAnimationArray(std::string roleID, std::vector<std::string> entries) {
    for (const std::string& entry : entries) {
        const auto [name, type] = SplitEntry(entry);
        if (type == '0') {
            ZKAtorManager::OnPlayZKBodyAnimation(roleID, name, "");
            const auto clip = ZKAtorManager::GetZKClip(name);
            if (!clip) {
                // Without a clip there is no duration to wait for, so the next entry follows
                // immediately.
                engine::Debug::LogWarning("animation array: no body clip for " + entry + "; skipped");
                continue;
            }
            co_await engine::WaitForSeconds{clip->Duration()};
        } else if (type == '1') {
            auto it = unityAnimationClipMap.find(name);
            if (it == unityAnimationClipMap.end() || !it->second) {
                engine::Debug::LogWarning("animation array: engine clip " + name + " is not loaded; skipped");
                continue;
            }
            const ClipPtr clip = it->second;
            SwapBothPlaceholders(roleID, clip);
            OnPlayUnityAnimation(roleID, "", "");
            co_await engine::WaitForSeconds{clip->length()};
        } else {
            engine::Debug::LogError(kUnknownType + entry);
        }
    }
    // Reports true even when entries were skipped; a routine stopped earlier does not reach this
    // line and sends no report.
    Report("PlayAnimationArrayCompleted", true);
}

void UnityAtorManager::OnStopAnimationArray(const std::string& roleID, const std::string& methodName) {
    if (!playRoleAnimationArray.valid()) return;
    // Comes before the animator lookup, so the routine ends even for a role without an animator;
    // only the default states and the answer are then left out.
    engine::RoutineScheduler::Stop(playRoleAnimationArray);
    engine::Animator* animator = RoleAnimator(roleID);
    if (!animator) return;
    // Both layers go to default states because the placeholders still hold the last swapped clips.
    // The face layer, speed and enabled flag stay as they are.
    animator->Play(RoleSetting::DefaultUnityBodyAnimation, RoleSetting::BodyAnimatorLayer, 0.f);
    animator->Play(RoleSetting::DefaultUnityHandCondition, RoleSetting::HandLayer, 0.f);
    Answer(methodName, true);
}

// Empties the tables and drops the handle but stops no routine, so end a running array play
// through OnStopAnimationArray beforehand, while the handle still exists.
void UnityAtorManager::ResetTables() {
    defaultUnityBodyAnimationClip.clear();
    unityAnimationClipMap.clear();
    unityAnimatorOverrideControllerMap.clear();
    onUnityCompleteAnimation = {};
    animationArrayLoaded.clear();
    animationArrayFailed.clear();
    playRoleAnimationArray = {};
}

}  // namespace animation
