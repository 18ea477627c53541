#pragma once
// InitNativeInteraction: the scene component with the three per-frame duties
// of the stage: the bundle facade's release pass, the one shared queue that
// turns loaded templates into scene objects (one per frame, so many loads
// finishing together spread their cost), and the built-in dispatcher's
// command queue (one command per frame).
//
// `Instance()` is the component set when its object woke; it is never made on
// demand. The command queue takes entries from any thread (`AddCallMethod`,
// under the queue's lock); everything else is main-thread only. The
// dispatcher and the host registration arrive later through the seams below.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

using LoadGameObjectHandler = std::function<void(engine::GameObject*)>;

struct callUnityData {
    callUnityData(std::string callMethodName_, std::string methodName_, std::string paramaters_,
                  std::optional<std::vector<std::uint8_t>> data_)
        : callMethodName(std::move(callMethodName_)),
          methodName(std::move(methodName_)),
          paramaters(std::move(paramaters_)),
          data(std::move(data_)) {}
    std::string callMethodName;  // exactly "CallUnity": the text form; anything else the byte form
    std::string methodName;
    std::string paramaters;
    std::optional<std::vector<std::uint8_t>> data;  // may be missing
};

class InitNativeInteraction : public engine::MonoBehaviour {
    ENGINE_COMPONENT(InitNativeInteraction)

public:
    InitNativeInteraction() = default;
    InitNativeInteraction(const InitNativeInteraction& other) : engine::MonoBehaviour(other), IsTest(other.IsTest) {}

    // Where queued commands go: the dispatcher's text form and byte form.
    // Until the dispatcher is connected an entry is taken and dropped with a
    // warning in the log.
    static inline std::function<void(const std::string& method, const std::string& params)> callUnityText;
    static inline std::function<void(const std::string& method, const std::string& params,
                                     const std::optional<std::vector<std::uint8_t>>& data)>
        callUnityBytes;
    // The host registration made at start unless in test mode.
    static inline std::function<void()> registerWithHost;

    static InitNativeInteraction* Instance() noexcept { return _instance.get(); }

    // Test mode: no host registration, queued commands stay queued.
    bool IsTest = false;

    // A missing (or destroyed) template answers `handler` at once with
    // nothing; otherwise both join the tail of the queue.
    void InstantiateGameObject(engine::GameObject* obj, LoadGameObjectHandler handler);
    // The legacy editor's load hook: adds "CharacterEditor" and "RoleInfo"
    // to `obj` by type name (the avatar layer registers both) and records it
    // in PrefabLoadMgr's held objects under `name` in lower case. A type
    // nobody registered is logged and left out; the object is still recorded.
    static void OnLoadComPlete(const std::string& name, engine::GameObject* obj);
    // Any thread.
    void AddCallMethod(std::string callMethodName, std::string methodName, std::string parmsstring,
                       std::optional<std::vector<std::uint8_t>> data);

    std::size_t pendingTemplates() const noexcept { return InstantiateAssetObj.size(); }
    std::size_t pendingCommands() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::deque<LoadGameObjectHandler> InstantiateQueue;
    std::deque<engine::Ref<engine::GameObject>> InstantiateAssetObj;
    mutable std::mutex commandLock_;
    std::deque<callUnityData> AndroidCallUnity;
    static inline engine::Ref<InitNativeInteraction> _instance;
};

// Why a model instantiation gave no object.
enum class InstantiateResult { Done, NoTemplate, NoQueue, Failed };
using InstantiateModelHandler = std::function<void(engine::GameObject* instance, InstantiateResult result)>;

// Loads a model bundle's template and turns it into a scene object through
// the scene's shared queue: the steps every creation of a role or a cloth
// takes. `done` gets the instance, or nullptr and the step that failed. A
// scene without a queue is logged here; the other failures are the caller's
// to report, in its own words.
void InstantiateModelAsync(const std::string& folderName, const std::string& bundleName,
                           InstantiateModelHandler done);

}  // namespace stage
