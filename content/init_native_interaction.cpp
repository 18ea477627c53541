/*
 * Does the stage's per-frame work in one scene component. Templates wait in two parallel queues,
 * and Update takes one per frame, copies it and hands the copy to its handler. Commands wait in a
 * locked queue of their own and leave it one per frame for whichever dispatcher callback is
 * connected. InstantiateModelAsync joins a bundle load to the template queue, so a caller gets one
 * answer for both steps.
 */
#include "content/init_native_interaction.h"

#include <fmt/format.h>

#include "content/bundle_manager.h"
#include "content/legacy/prefab_load_mgr.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"

namespace stage {

void InitNativeInteraction::Awake() { _instance = this; }

void InitNativeInteraction::OnDestroy() {
    // Clears the pointer only while it still names this component: if a second one has woken and
    // taken over, destroying the old one must leave the new one reachable.
    if (_instance.raw() == this) _instance.reset();
}

void InitNativeInteraction::Start() {
    if (IsTest) return;
    if (registerWithHost) {
        registerWithHost();
    } else {
        engine::Debug::LogWarning("InitNativeInteraction: no host registration connected");
    }
}

void InitNativeInteraction::InstantiateGameObject(engine::GameObject* obj, LoadGameObjectHandler handler) {
    if (!obj || !obj->alive()) {
        if (handler) handler(nullptr);
        return;
    }
    // The two queues are matched by position, so both grow here and both shrink together in
    // Update; changing only one would give later templates to the wrong handlers.
    InstantiateQueue.push_back(std::move(handler));
    InstantiateAssetObj.emplace_back(obj);
}

void InstantiateModelAsync(const std::string& folderName, const std::string& bundleName,
                           InstantiateModelHandler done) {
    BundleManager::Instance().LoadModelAsync(
        folderName, bundleName,
        [bundleName, done = std::move(done)](const HandlerParamPtr& hp) {
            // An asset of another type fails the cast and counts as NoTemplate, like a null asset.
            auto* templ = hp ? dynamic_cast<engine::GameObject*>(hp->assetObj.get()) : nullptr;
            if (!templ) {
                done(nullptr, InstantiateResult::NoTemplate);
                return;
            }
            // The queue is looked up when the load answers, not when it is requested, because the
            // component may have gone or been replaced in between.
            auto* queue = InitNativeInteraction::Instance();
            if (!queue) {
                engine::Debug::LogError("no instantiation queue in the scene for " + bundleName);
                done(nullptr, InstantiateResult::NoQueue);
                return;
            }
            queue->InstantiateGameObject(templ, [done](engine::GameObject* instance) {
                done(instance, instance ? InstantiateResult::Done : InstantiateResult::Failed);
            });
        },
        nullptr, true, false);
}

void InitNativeInteraction::OnLoadComPlete(const std::string& name, engine::GameObject* obj) {
    if (!obj) {
        engine::Debug::LogError("OnLoadComPlete: no object for " + name);
        return;
    }
    for (const char* type : {"CharacterEditor", "RoleInfo"}) {
        std::string error;
        if (!engine::ComponentSerialization::AddComponentByName(*obj, type, &error))
            engine::Debug::LogError(fmt::format("OnLoadComPlete {}: {}", name, error));
    }
    std::string key = name;
    // The cast is needed because std::tolower is undefined for negative values, which the bytes of
    // a non-ASCII name can be where char is signed.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PrefabLoadMgr::I().HavedObjs[key] = obj;
}

void InitNativeInteraction::AddCallMethod(std::string callMethodName, std::string methodName, std::string parmsstring,
                                          std::optional<std::vector<std::uint8_t>> data) {
    std::lock_guard lock(commandLock_);
    AndroidCallUnity.emplace_back(std::move(callMethodName), std::move(methodName), std::move(parmsstring),
                                  std::move(data));
}

std::size_t InitNativeInteraction::pendingCommands() const {
    std::lock_guard lock(commandLock_);
    return AndroidCallUnity.size();
}

void InitNativeInteraction::Update() {
    BundleManager::Instance().Update();

    if (!InstantiateAssetObj.empty()) {
        engine::Ref<engine::GameObject> templ = InstantiateAssetObj.front();
        InstantiateAssetObj.pop_front();
        // Both fronts leave the queues before the handler runs, so a handler that queues another
        // template adds to the tail and is served on a later frame.
        LoadGameObjectHandler handler = std::move(InstantiateQueue.front());
        InstantiateQueue.pop_front();
        // A template destroyed while queued gives the handler nothing.
        engine::GameObject* copy = templ ? engine::Instantiate(templ.get()) : nullptr;
        if (handler) handler(copy);
    }

    if (IsTest) return;

    std::optional<callUnityData> entry;
    {
        std::lock_guard lock(commandLock_);
        if (!AndroidCallUnity.empty()) {
            entry.emplace(std::move(AndroidCallUnity.front()));
            AndroidCallUnity.pop_front();
        }
    }
    if (!entry) return;
    // Run outside the lock, so a command may queue another.
    try {
        if (entry->callMethodName == "CallUnity") {
            if (callUnityText) {
                callUnityText(entry->methodName, entry->paramaters);
            } else {
                engine::Debug::LogWarning(fmt::format("InitNativeInteraction: no dispatcher for {}", entry->methodName));
            }
        } else if (callUnityBytes) {
            callUnityBytes(entry->methodName, entry->paramaters, entry->data);
        } else {
            engine::Debug::LogWarning(fmt::format("InitNativeInteraction: no dispatcher for {}", entry->methodName));
        }
    } catch (const std::exception& e) {
        // The entry has already left the queue, so a command that throws is logged once and not
        // tried again.
        engine::Debug::LogError(fmt::format("{}: {}", entry->methodName, e.what()));
    }
}

}  // namespace stage
