#pragma once
// ILRuntimeManager: the script host. It fetches the signed script module
// "HotFix_Project.dll", loads it into a fresh domain (each fetch replaces
// the domain; the old one lives on while anything made in it is held),
// runs the registration, and invokes the module's entry points by name: the
// launcher's manager binding, `HotFix_Project.Main.gmain`, and, as listener
// of the message bus, `HotFix_Project.InterfaceMgr.InvokeFunc` (host
// commands) and `HotFix_Project.GamesEventMgr.InvokeFunc` (game events).
//
// Integrity: the module is checked against the public key that ships in the
// app package ("<streaming>/HotFix_Project.pub", 64 hex digits), never
// fetched with the module; a module that fails the check, an empty or
// missing body, or a missing key is a failed load.
//
// Plain lazy singleton; main thread only. The fetch runs as routines on the
// caller's behaviour (the launcher).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/script_host/script_adapters.h"
#include "core/message_manager.h"
#include "core/singleton.h"
#include "engine/core/routine.h"
#include "engine/script/module_image.h"
#include "engine/script/script_domain.h"

namespace stage {

using TestDelegateMeth = std::function<void(int)>;
using TestDelegateFunction = std::function<std::string(std::string)>;

class ILRuntimeManager final : public Singleton<ILRuntimeManager> {
public:
    static constexpr const char* kModuleFile = "HotFix_Project.dll";
    static constexpr const char* kPublicKeyFile = "HotFix_Project.pub";
    static constexpr const char* DLLPATH = "Assets/StreamingAssets/HotFix_Project.dll";
    static constexpr const char* PDBPATH = "Assets/StreamingAssets/HotFix_Project.pdb";

    // Sample delegate slots the module may set and read.
    static inline TestDelegateMeth DelegateMethod;
    static inline TestDelegateFunction DelegateFunc;
    static inline std::function<void(std::string)> DelegateAction;

    // Whether the module is taken from the app package (the launcher's
    // `HFOfflineMode`); the launcher installs it. Empty reads false.
    static inline std::function<bool()> offlineMode;
    // Port of the development build's debug service (tests take 0: any free port).
    static inline int debugPort = 56000;

    // The current domain (null before the first fetch).
    const std::shared_ptr<engine::script::ScriptDomain>& ILRunAppDomain() const noexcept { return m_AppDomain; }
    bool loaded() const noexcept { return dllLoaded; }

    void Init() {}

    // Fetch and load, then (only when loaded) registration, `action`, gmain.
    engine::Routine CheckHotUpdate(std::function<void()> action);
    engine::Routine CheckHotFix();
    void InitializeIlRuntime();
    void OnHotFixLoaded();

    // Message-bus entries.
    void InvokeHotFixFunc(const std::string& className, const std::string& funcName, const ArgArray& args);
    void InvokeGameEventFunc(const ArgArray& args);

    // Makes module class `className` as native base Adaptor (ManagerAdapter::Adapter,
    // WindowAdapter::Adapter, InheritanceAdapter::Adapter); null (logged) when
    // the module lacks the class or nothing is loaded.
    template <class Adaptor>
    std::shared_ptr<Adaptor> Instantiate(const std::string& className) {
        auto type = FindType(className);
        if (!type) return nullptr;
        return Adapt<Adaptor>(*m_AppDomain, *type);
    }
    // Invokes `funcName` on a module object by name (the count of `args`),
    // in the object's own domain. False when it is not a module object or
    // has no such method.
    bool InvokeOn(const std::string& className, const std::string& funcName, engine::Object* instance,
                  const UIParamList& args);
    // The same with the call's answer (nullopt for no such object or
    // method); `byName` finds the method by its name alone.
    std::optional<engine::script::InvokeResult> CallOn(const std::string& className, const std::string& funcName,
                                                       engine::Object* instance, const UIParamList& args,
                                                       bool byName = false);

    // The module's generic component calls (see engine/script/script_component.h).
    static engine::script::ScriptValue AddCompontent(engine::GameObject* receiver,
                                                     const engine::script::ScriptValue& typeArg);
    static engine::script::ScriptValue GetCompontent(engine::GameObject* receiver,
                                                     const engine::script::ScriptValue& typeArg);

    static void Reset();

private:
    std::optional<engine::script::ScriptType> FindType(const std::string& className);
    bool LoadModuleBytes(const std::vector<std::uint8_t>& bytes);

    std::shared_ptr<engine::script::ScriptDomain> m_AppDomain;
    std::vector<std::uint8_t> fs;  // the module bytes, kept with the domain
    std::vector<engine::script::ModuleChunk> chunks_;
    bool dllLoaded = false;
};

}  // namespace stage
