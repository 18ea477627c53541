/*
 * Brings the script module from bytes to running code, then passes native calls into it by class
 * and method name. CheckHotUpdate drives the order: CheckHotFix makes an empty domain, obtains the
 * bytes and has LoadModuleBytes verify and compile them; InitializeIlRuntime runs the chunks;
 * OnHotFixLoaded enters the module. The flag dllLoaded ties the parts together: it is true only
 * after a complete load, and the lookups on the current domain do nothing without it. CallOn
 * instead works in the domain of the object it is given.
 */
#include "content/script_host/ilruntime_manager.h"

#include "content/script_host/script_host_bindings.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "core/progress_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"
#include "engine/script/debug_service.h"
#include "engine/script/script_component.h"

namespace stage {

using engine::script::ScriptDomain;
using engine::script::ScriptValue;

namespace {

constexpr const char* kTask = "WakeUpUnity";
constexpr const char* kChild = "HFDllDownLoad";
constexpr int kPackagedTimeout = 3000;  // seconds, as pinned

std::string Streaming() { return engine::Application::streamingAssetsPath(); }

// The slot is tested before the call because calling an empty std::function throws.
bool Offline() { return ILRuntimeManager::offlineMode && ILRuntimeManager::offlineMode(); }

// `domain` makes the tables of texts with missing items.
ScriptValue ToScriptValue(const MessageArg& arg, engine::script::ScriptDomain& domain) {
    return std::visit(
        [&domain](const auto& v) -> ScriptValue {
            using V = std::decay_t<decltype(v)>;
            // The branch is chosen at compile time for each alternative of the argument. The last
            // else takes whatever is not named above it, so a new alternative must convert to
            // ScriptStrings or get its own branch.
            if constexpr (std::is_same_v<V, std::string>) return v;
            else if constexpr (std::is_same_v<V, Bytes>) return engine::script::ScriptBytes(v.begin(), v.end());
            else if constexpr (std::is_same_v<V, OptionalTexts>) {
                std::vector<ScriptValue> items;
                // A missing text still takes a place: "a", none, "c" becomes three items with an
                // empty value in the middle, so later items keep their positions.
                for (const auto& item : v) items.push_back(item ? ScriptValue(*item) : ScriptValue(std::monostate{}));
                return domain.NewList(items);
            } else return engine::script::ScriptStrings(v);
        },
        arg);
}

// Answers nullopt when the file cannot be read; LoadModuleBytes then refuses the module before
// looking at its bytes.
std::optional<engine::script::Ed25519Key> ShippedKey() {
    auto text = engine::File::ReadAllText(Streaming() + "/" + ILRuntimeManager::kPublicKeyFile);
    if (!text) return std::nullopt;
    return engine::script::KeyFromHex(*text);
}

}  // namespace

void ILRuntimeManager::Reset() {
    // These slots are static and would outlive the instance, so the base Reset alone would leave
    // callables of the previous run in place.
    DelegateMethod = nullptr;
    DelegateFunc = nullptr;
    DelegateAction = nullptr;
    offlineMode = nullptr;
    debugPort = 56000;
    // Stopped before the base Reset, since the service was started on the state of this instance's
    // domain.
    engine::script::DebugService::Stop();
    Singleton<ILRuntimeManager>::Reset();
}

engine::Routine ILRuntimeManager::CheckHotUpdate(std::function<void()> action) {
    co_await CheckHotFix();
    // A failed fetch or load ends here: no chunk runs and the action is not called.
    if (!dllLoaded) co_return;
    InitializeIlRuntime();
    // Runs after the chunks, so the action can already instantiate module classes, and before
    // gmain, so the module's entry finds what the action has set up.
    if (action) action();
    OnHotFixLoaded();
}

engine::Routine ILRuntimeManager::CheckHotFix() {
    // The bindings must be in the table before the domain copies it.
    RegisterScriptHostBindings();
    m_AppDomain = std::make_shared<ScriptDomain>();
    // From here until the load succeeds, calls by name return without effect, also during the
    // frames spent waiting for the download. Clearing the chunks as well keeps those of an earlier
    // load from being run in the new domain.
    dllLoaded = false;
    fs.clear();
    chunks_.clear();

    std::vector<std::uint8_t> body;
    // No separator is put between base and version: a base ending in "files/" with version 1.0
    // gives "files/1.0/HotFix_Project.dll", so the base must bring its own slash.
    const std::string remote = AppConst::HFDllUrl + AppConst::GameVesion + "/" + kModuleFile;
    const std::string packaged = Streaming() + "/" + kModuleFile;
    if (AppConst::HFDllUrl.empty()) {
        const std::string local = engine::Application::persistentDataPath() + "/BundleAssets/hotfix/" + kModuleFile;
        engine::Debug::Log(local);
        if (engine::File::Exists(local)) {
            // A file that exists but cannot be read becomes an empty body, which the load below
            // rejects like any other bad module.
            body = engine::File::ReadAllBytes(local).value_or(std::vector<std::uint8_t>{});
        } else {
            engine::Debug::Log("本地未发现热更文件，读取默认");
            // With the empty base this is a relative address, which fails at once.
            auto first = std::make_unique<engine::WebRequest>(remote);
            first->SendWebRequest();
            auto firstDone = engine::WaitFor(*first);
            co_await firstDone;
            if (first->error() != engine::WebRequest::Error::None) {
                engine::Debug::Log(first->errorText());
                if (!Offline()) {
                    auto fallback = std::make_unique<engine::WebRequest>(packaged);
                    fallback->setTimeout(kPackagedTimeout);
                    fallback->SendWebRequest();
                    auto fallbackDone = engine::WaitFor(*fallback);
                    co_await fallbackDone;
                    body = fallback->bytes();  // taken untested, as the integrity check follows
                } else {
                    body = first->bytes();
                }
            } else {
                body = first->bytes();
            }
        }
    } else {
        // With a base address set, offline mode only swaps the source; polling, progress and error
        // handling are the same for both.
        auto request = std::make_unique<engine::WebRequest>(Offline() ? packaged : remote);
        if (Offline()) request->setTimeout(kPackagedTimeout);
        request->SendWebRequest();
        // Polled once a frame instead of awaited as a whole, so that the progress child can be
        // updated while the bytes arrive.
        while (!request->isDone()) {
            ProgressManager::Instance().UpdateTaskProgress(kTask, kChild, request->downloadProgress());
            co_await engine::NextFrame();
        }
        // The loop can end without having reported the last step, so completion is set here. This
        // comes before the error test, so a failed request also shows 1.
        ProgressManager::Instance().UpdateTaskProgress(kTask, kChild, 1.f);
        if (request->error() != engine::WebRequest::Error::None) {
            engine::Debug::LogError("热更文件远程下载失败" + request->errorText());
            request.reset();
            // The host is told of the failure and the progress task ends. dllLoaded is still
            // false, which also stops CheckHotUpdate.
            CallBackManager::instance().callBack("WakeUpUnityComplate", false);
            ProgressManager::Instance().StopTask(kTask);
            co_return;
        }
        body = request->bytes();
    }

    if (LoadModuleBytes(body)) {
        engine::Debug::LogError("热更文件远程下载成功");
        dllLoaded = true;
    } else {
        engine::Debug::LogError("加载热更DLL失败，请确保已经通过VS打开编译过热更DLL");
    }
}

// Works in stages that each log and return false: key, signed container, compilation. The members
// are assigned only after the last stage, so a refused module leaves fs and chunks_ as CheckHotFix
// cleared them.
bool ILRuntimeManager::LoadModuleBytes(const std::vector<std::uint8_t>& bytes) {
    auto key = ShippedKey();
    if (!key) {
        engine::Debug::LogError(std::string("script module: the app package has no valid ") + kPublicKeyFile);
        return false;
    }
    std::string error;
    auto chunks = engine::script::OpenModule(bytes, *key, &error);
    if (!chunks) {
        engine::Debug::LogError("script module: " + error);
        return false;
    }
    for (auto& chunk : *chunks) {
        // Compiles without running. InitializeIlRuntime hands the source over again later, but
        // testing every chunk first means an error in the last one fails the load before the first
        // has had any effect.
        if (!m_AppDomain->Compile(chunk.name, chunk.source, &error)) {
            engine::Debug::LogError("script module: " + error);
            return false;
        }
    }
    fs = bytes;
    chunks_ = std::move(*chunks);
    return true;
}

void ILRuntimeManager::InitializeIlRuntime() {
    // Delegates, converters, adaptors, value binders, redirections and the
    // member bindings are the binding table the domain was made with; what
    // remains is to run the module's chunks over it, in the index's order.
    for (auto& chunk : chunks_) {
        std::string error;
        // An error while running is logged and the loop goes on to the next chunk; dllLoaded stays
        // true.
        if (!m_AppDomain->RunChunk(chunk.name, chunk.source, &error))
            engine::Debug::LogError("script module: " + error);
    }
    if (engine::Application::isDevelopmentBuild()) engine::script::DebugService::Start(m_AppDomain->state(), debugPort);
}

void ILRuntimeManager::OnHotFixLoaded() {
    auto type = FindType("HotFix_Project.Main");
    if (!type) return;
    auto method = m_AppDomain->GetMethod(*type, "gmain", 0);
    if (!method) {
        engine::Debug::LogError("script module: HotFix_Project.Main has no gmain");
        return;
    }
    // The null stands where CallOn passes the object: gmain is called without an instance.
    m_AppDomain->Invoke(*method, nullptr, {});
}

std::optional<engine::script::ScriptType> ILRuntimeManager::FindType(const std::string& className) {
    // Returns quietly while nothing is loaded; only a class missing from a loaded module is
    // logged.
    if (!m_AppDomain || !dllLoaded) return std::nullopt;
    auto type = m_AppDomain->GetType(className);
    if (!type) engine::Debug::LogError("script module: no class " + className);
    return type;
}

void ILRuntimeManager::InvokeHotFixFunc(const std::string& className, const std::string& funcName,
                                        const ArgArray& args) {
    if (!m_AppDomain || !dllLoaded) return;
    auto type = m_AppDomain->GetType(className);
    if (!type) return;
    std::vector<ScriptValue> values;
    std::vector<std::string> types;
    for (auto& a : args) {
        values.push_back(ToScriptValue(a, *m_AppDomain));
        // The type name is taken from the converted value, because the module's signatures are
        // matched in script types, not in native ones.
        types.push_back(engine::script::ScriptTypeName(values.back()));
    }
    auto method = m_AppDomain->GetMethodExact(*type, funcName, types);
    // Second try by count alone: for two arguments whose types match no signature exactly, a
    // method of that name with two parameters is taken. If that fails too, the call is dropped
    // without a log entry.
    if (!method) method = m_AppDomain->GetMethod(*type, funcName, static_cast<int>(values.size()));
    if (!method) return;
    m_AppDomain->Invoke(*method, nullptr, values);
}

void ILRuntimeManager::InvokeGameEventFunc(const ArgArray& args) {
    if (!m_AppDomain || !dllLoaded) return;
    auto type = m_AppDomain->GetType("HotFix_Project.GamesEventMgr");
    if (!type) return;
    auto method = m_AppDomain->GetMethod(*type, "InvokeFunc", static_cast<int>(args.size()));
    if (!method) return;
    std::vector<ScriptValue> values;
    // Converted only once the method is known, so an event the module does not handle costs no
    // conversion. The method is chosen by argument count alone: three arguments need an InvokeFunc
    // with three parameters.
    for (auto& a : args) values.push_back(ToScriptValue(a, *m_AppDomain));
    m_AppDomain->Invoke(*method, nullptr, values);
}

bool ILRuntimeManager::InvokeOn(const std::string& className, const std::string& funcName, engine::Object* instance,
                                const UIParamList& args) {
    // True says that a method was found and invoked; its answer is discarded.
    return CallOn(className, funcName, instance, args).has_value();
}

std::optional<engine::script::InvokeResult> ILRuntimeManager::CallOn(const std::string& className,
                                                                     const std::string& funcName,
                                                                     engine::Object* instance, const UIParamList& args,
                                                                     bool byName) {
    // A null instance and a purely native object both give a null cast, and so nullopt.
    auto* adaptor = dynamic_cast<ScriptAdapterBase*>(instance);
    if (!adaptor) return std::nullopt;
    // The object's own domain: a manager of an earlier wake-up keeps its own.
    ScriptDomain domain = adaptor->m_Appdomain();
    auto type = domain.GetType(className);
    if (!type) return std::nullopt;
    // By name, the argument count plays no part in the search, though the arguments are still
    // passed on.
    auto method = byName ? domain.GetMethodByName(*type, funcName)
                         : domain.GetMethod(*type, funcName, static_cast<int>(args.size()));
    if (!method) return std::nullopt;
    // Held in a local for the length of the call, which may itself drop the adaptor.
    engine::script::ScriptRef self = adaptor->ILInstance();
    return domain.Invoke(*method, &self, args);
}

ScriptValue ILRuntimeManager::AddCompontent(engine::GameObject* receiver, const ScriptValue& typeArg) {
    // The qualification is needed: the bare name would find this member again and recurse without
    // end.
    return engine::script::AddCompontent(receiver, typeArg);
}

ScriptValue ILRuntimeManager::GetCompontent(engine::GameObject* receiver, const ScriptValue& typeArg) {
    return engine::script::GetCompontent(receiver, typeArg);
}

}  // namespace stage
