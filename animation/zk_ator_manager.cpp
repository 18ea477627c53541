/*
 * Carries out role commands on two animators per role, the compact clip state machine and the
 * engine's own Animator, both looked up by role id in static registries. An add reads and decodes
 * a clip file, wraps it in a state, stores that state in the animator and in Role_Animations, then
 * links it by trigger and end transition. Playing a compact clip switches the engine animator off
 * and fires the trigger; handing the body back switches it on again. State ends return through
 * OnStateEndDelegate to OnStateEndCallback. AddAnimators has to come before the commands, because
 * a role without an animator is logged and gets no answer.
 */
#include "animation/zk_ator_manager.h"

#include <fmt/format.h>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/unity_ator_manager.h"
#include "core/callback_manager.h"
#include "engine/core/application.h"
#include "engine/core/base64.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "records/role_setting.h"

namespace animation {

namespace {

using avatar::RoleSetting;

// Seconds. Used for both the end transition and the AnyState trigger, so a chained entry and a
// triggered one blend over the same time.
constexpr float kFade = 0.5f;
// Identifies the one state-end handler in each animator's subscription list.
const char kStateEndKey = 0;

void Answer(const std::string& methodName, bool ok, std::vector<stage::CallbackValue> args = {}) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok, args);
}

// A role id with no entry and an entry whose component is gone both give null and one log. It uses
// find, not operator[], because an empty entry left by a lookup would make AddAnimators treat the
// role as present.
ZKAnimator* RoleZKAnimator(const std::string& roleID) {
    auto it = ZKAtorManager::Animators.find(roleID);
    ZKAnimator* animator = it == ZKAtorManager::Animators.end() ? nullptr : it->second.get();
    if (!animator) engine::Debug::LogError("no ZKAnimator registered for role " + roleID);
    return animator;
}

// The play commands call this only once the ZKAnimator is found, so an unknown role logs one error
// instead of two.
engine::Animator* RoleEngineAnimator(const std::string& roleID) {
    auto it = ZKAtorManager::UnityAnimators.find(roleID);
    engine::Animator* animator = it == ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
    if (!animator) engine::Debug::LogError("no engine animator registered for role " + roleID);
    return animator;
}

void Subscribe(ZKAnimator& animator) {
    animator.OnStateEndEvent.Add(&kStateEndKey, ZKAtorManager::OnStateEndDelegate);
}

// Removal goes by the key's address, since std::function objects cannot be compared with each
// other.
void Unsubscribe(ZKAnimator& animator) { animator.OnStateEndEvent.Remove(&kStateEndKey); }

}  // namespace

const std::function<void(const std::string&)> ZKAtorManager::OnStateEndDelegate = [](const std::string& stateName) {
    ZKAtorManager::OnStateEndCallback(stateName);
};

void ZKAtorManager::AddAnimators(const std::string& id, engine::GameObject* gameObject) {
    // Checked before the object, so a known id with a null object returns without a log. An entry
    // whose component was destroyed still counts as present: RemoveAnimatorsById must run before
    // the id can get a new animator.
    if (Animators.contains(id)) return;
    if (!gameObject) {
        engine::Debug::LogError("AddAnimators: no role object for " + id);
        return;
    }
    Animators[id] = gameObject->AddComponent<ZKAnimator>();
}

void ZKAtorManager::AddUnityAnimators(const std::string& id, engine::GameObject* gameObject) {
    engine::Animator* animator = gameObject ? gameObject->GetComponent<engine::Animator>() : nullptr;
    if (!animator) {
        engine::Debug::LogError("AddUnityAnimators: the role object has no animator: " + id);
        return;
    }
    // An existing entry is kept, yet the default clip below is still taken from the animator of
    // the object passed in.
    if (!UnityAnimators.contains(id)) UnityAnimators[id] = animator;
    const auto& controller = animator->runtimeAnimatorController();
    // A missing controller becomes an empty list, so the one check below covers both cases and
    // front() always has an element.
    const auto clips = controller ? controller->animationClips() : std::vector<std::shared_ptr<engine::AnimationClip>>{};
    if (clips.empty()) {
        engine::Debug::LogError("AddUnityAnimators: the role's animator controller has no clip: " + id);
        return;
    }
    UnityAtorManager::defaultUnityBodyAnimationClip[id] = clips.front();
}

void ZKAtorManager::RemoveAnimatorsById(const std::string& id) { Animators.erase(id); }

// Gives up only this layer's shares of the states; nothing is taken out of the ZKAnimator itself.
void ZKAtorManager::RemoveRoleAnimationsById(const std::string& id) {
    auto it = Role_Animations.find(id);
    if (it == Role_Animations.end()) return;
    it->second.clear();
    Role_Animations.erase(it);
}

void ZKAtorManager::RemoveUnityAnimatorsById(const std::string& id) { UnityAnimators.erase(id); }

// Checks the path, resolves it under the storage root, reads the text, decodes it and loads the
// clip; the first step that fails ends in null. For example "dance/wave" reads "dance/wave.txt"
// below the root. AddStateSteps and ReplaceBodyAnim pass a null result on, so a failed load does
// not stop them.
std::shared_ptr<IZKAnimationClip> ZKAtorManager::GetZKClip(const std::string& animPath) {
    if (animPath.empty()) return nullptr;
    // The path comes from the host or the script module: it must not leave
    // persistent storage.
    if (!engine::Path::IsSafeRelative(animPath)) {
        engine::Debug::LogError("GetZKClip: refused animation path outside persistent storage: " + animPath);
        return nullptr;
    }
    const std::string& root = engine::Application::persistentDataPath();
    std::string error;
    // Walked without following links, so a link placed in storage cannot
    // lead the read elsewhere.
    const auto resolved = engine::File::ResolveUnder(root, animPath + ".txt", engine::File::Expect::File, &error);
    // Resolving fails both for a refused path and for a file that is not there. If the plain path
    // does exist, it was refused, and the log gives the resolver's reason; otherwise the next
    // check reports a missing file.
    if (!resolved && engine::File::Exists(root + "/" + animPath + ".txt")) {
        engine::Debug::LogError(fmt::format("GetZKClip: refused animation path {}: {}", animPath, error));
        return nullptr;
    }
    if (!resolved || !engine::File::Exists(*resolved)) {
        engine::Debug::LogError("人物动画文件缺失！！");
        return nullptr;
    }
    const std::string& file = *resolved;
    const auto text = engine::File::ReadAllText(file, &error);
    if (!text) {
        engine::Debug::LogError(fmt::format("GetZKClip: cannot read {}: {}", file, error));
        return nullptr;
    }
    const auto bytes = engine::Base64::Decode(*text, &error);
    if (!bytes) {
        engine::Debug::LogError(fmt::format("GetZKClip: {} is not Base64: {}", file, error));
        return nullptr;
    }
    ZK::Animation::ZKClipError clipError;
    auto clip = ZK::Animation::ZKAnimationClipLoader::LoadZKBodyCompressClip(&*bytes, &clipError);
    if (!clip)
        engine::Debug::LogError(fmt::format("GetZKClip: {} holds no body clip: {} at byte {}", file, clipError.what,
                                            clipError.offset));
    return clip;
}

// Role "7" and path "dance" give the state name "dance#7". previousName is compared with such full
// names, so "idle#7" finds a state added from "idle", while plain "idle" finds none.
bool ZKAtorManager::AddStateSteps(const std::string& roleID, const std::string& animPath,
                                  const std::string& previousName) {
    ZKAnimator* animator = RoleZKAnimator(roleID);
    if (!animator) return false;
    auto clip = GetZKClip(animPath);
    auto state = animator->CreateState(std::move(clip), 1.f);
    const std::string stateName = animPath + "#" + roleID;
    Subscribe(*animator);
    animator->AddState(stateName, state, false);
    // A second add of one path takes the new state, the one the animator
    // holds, so later end chains attach to what plays.
    RoleStateMap& states = Role_Animations[roleID];
    // Entered before previousName is looked up, so a previousName equal to stateName finds the new
    // state and makes it end into itself.
    states[stateName] = state;

    bool success = true;
    if (previousName != "AnyState") {
        auto prev = states.find(previousName);
        if (prev != states.end() && prev->second) {
            prev->second->AddEndState(stateName, kFade);
        } else {
            engine::Debug::LogError(previousName + "动画不存在");
            success = false;
        }
    }
    // Reached also when the previous state was not found, so the new state can still be started by
    // its trigger. Trigger and target share one text, which OnPlayZKBodyAnimation rebuilds from
    // path and role id.
    animator->AnyState()->AddTrigger(stateName, stateName, kFade);
    return success;
}

void ZKAtorManager::AddBodyAnimation(const std::string& roleID, const std::string& animPath,
                                     const std::string& previousName, const std::string& methodName) {
    // With the animator known to exist, a false from AddStateSteps can only mean an unknown
    // previousName.
    if (!RoleZKAnimator(roleID)) return;
    const bool success = AddStateSteps(roleID, animPath, previousName);
    engine::Debug::Log("AddBodyAnimation");
    Answer(methodName, success);
}

void ZKAtorManager::LoadBodyAnimation(const std::string& roleID, const std::string& animPath,
                                      const std::function<void(bool)>& completion, const std::string& previousName,
                                      const std::string& methodName) {
    if (!RoleZKAnimator(roleID)) return;
    const bool success = AddStateSteps(roleID, animPath, previousName);
    // Runs inside this call, as the file is read synchronously. Failure to find previousName shows
    // only in the answer below.
    if (completion) completion(true);
    engine::Debug::Log("AddBodyAnimation");
    Answer(methodName, success);
}

void ZKAtorManager::OnPlayZKBodyAnimation(const std::string& roleID, const std::string& animCondition,
                                          const std::string& methodName) {
    ZKAnimator* zk = RoleZKAnimator(roleID);
    engine::Animator* animator = zk ? RoleEngineAnimator(roleID) : nullptr;
    if (!animator) return;
    engine::Debug::Log("OnPlayZKBodyAnimation");
    // Read while the engine animator still runs, and used for the log only.
    const auto playing = animator->GetCurrentAnimatorClipInfo(RoleSetting::BodyAnimatorLayer);
    if (!playing.empty() && playing.front().clip) engine::Debug::Log(playing.front().clip->name());
    animator->setSpeed(0.f);
    animator->setEnabled(false);
    // Must match the name built in AddStateSteps: condition "dance" for role "7" fires "dance#7".
    zk->SetTrigger(animCondition + "#" + roleID);
    Answer(methodName, true);
}

void ZKAtorManager::OnPlayUnityAni(const std::string& roleID, const std::string& methodName) {
    ZKAnimator* zk = RoleZKAnimator(roleID);
    engine::Animator* animator = zk ? RoleEngineAnimator(roleID) : nullptr;
    if (!animator) return;
    // Undoes OnPlayZKBodyAnimation, which left the animator disabled at speed 0; with the speed
    // still 0 the default animation would stand on its first frame.
    animator->setEnabled(true);
    animator->setSpeed(1.f);
    animator->Play(RoleSetting::DefaultUnityBodyAnimation, RoleSetting::BodyAnimatorLayer, 0.f);
    // Three adds with no state end so far hold three subscriptions; this leaves two.
    Unsubscribe(*zk);
    Answer(methodName, true);
}

void ZKAtorManager::OnStateEndCallback(const std::string& stateName) {
    engine::Debug::Log(stateName);
    if (stateName.empty()) return;
    auto& callbacks = stage::CallBackManager::instance();
    const std::string key = callbacks.addMethod("OnStateEndCallback", 1);
    // Sent before the role is looked up, so a name without '#' or with an unknown role is still
    // reported.
    callbacks.callBack(key, true, {stateName});
    const auto hash = stateName.find('#');
    if (hash == std::string::npos) return;
    // "dance#7" gives role "7". The map is searched directly instead of through RoleZKAnimator,
    // because a role already removed is no error here.
    auto it = Animators.find(stateName.substr(hash + 1));
    if (it == Animators.end() || !it->second) return;
    Unsubscribe(*it->second);
}

void ZKAtorManager::ReplaceBodyAnim(const std::string& id, const std::string& oriName, const std::string& tarName) {
    // oriName is used as it stands and so needs the full state name, such as "dance#7", while
    // tarName is a file path without the role suffix.
    if (ZKAnimator* animator = RoleZKAnimator(id)) animator->ReplaceClip(oriName, GetZKClip(tarName), nullptr);
}

// Works like AddAnimators on the caller's map. The role commands look only in Animators, so they
// do not see an animator entered in another map.
void ZKAtorManager::AddZKAnimatorToDic(ZKAnimatorMap& map, const std::string& id, engine::GameObject* gameObject) {
    if (map.contains(id)) return;
    if (!gameObject) {
        engine::Debug::LogError("AddZKAnimatorToDic: no role object for " + id);
        return;
    }
    map[id] = gameObject->AddComponent<ZKAnimator>();
}

std::shared_ptr<IZKFSMState> ZKAtorManager::CreateState(ZKAnimator* animator, std::shared_ptr<IZKAnimationClip> clip) {
    return animator ? animator->CreateState(std::move(clip), 1.f) : nullptr;
}

// The state is not entered in Role_Animations, so a later AddBodyAnimation cannot name it as
// previousName.
void ZKAtorManager::AddState(ZKAnimator* animator, const std::string& name, std::shared_ptr<IZKFSMState> state) {
    if (animator) animator->AddState(name, std::move(state), false);
}

void ZKAtorManager::ReplaceClip(ZKAnimator* animator, const std::string& name,
                                std::shared_ptr<IZKAnimationClip> clip) {
    if (animator) animator->ReplaceClip(name, std::move(clip), nullptr);
}

// The trigger is passed on unchanged; the caller supplies the "#<roleID>" part where the state
// name has one.
void ZKAtorManager::SetTrigger(ZKAnimator* animator, const std::string& trigger) {
    if (animator) animator->SetTrigger(trigger);
}

// Components stay on their objects with their subscriptions, and the default clips held by
// UnityAtorManager are kept.
void ZKAtorManager::ResetTables() {
    Animators.clear();
    UnityAnimators.clear();
    Role_Animations.clear();
}

}  // namespace animation
