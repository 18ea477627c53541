/*
 * Fills the binding table through which the script module reaches the stage, and connects the UI
 * manager to windows written in the module. RegisterScriptHostBindings puts the engine's own
 * entries in first, then adds static classes that forward to singletons and static settings, and
 * object classes whose lambdas receive the native object as their first argument.
 * InstallModuleWindowSeams serves the opposite direction: through its two slots native code
 * creates a module window and calls the module's methods by name, both by way of ILRuntimeManager.
 */
#include "content/script_host/script_host_bindings.h"

#include "content/script_host/handler_param_binding.h"
#include "content/init_native_interaction.h"
#include "content/script_host/ilruntime_manager.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "core/files/config_manager.h"
#include "core/message_manager.h"
#include "core/progress_manager.h"
#include "core/ui/ui_manager.h"
#include "core/ui/ui_seams.h"
#include "core/utility_tools.h"
#include "engine/core/debug.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace {

using engine::script::ScriptBindings;
using engine::script::ScriptValue;
using B = engine::script::ScriptBindings;

// Spreads the single script value given to callBack over a callback argument list. Nil gives an
// empty list, a scalar gives one element, and a table gives one element per string found in it.
// Script integers are 64-bit but are narrowed to int here, so a script should pass only numbers
// that fit in an int.
std::vector<CallbackValue> CallbackArgs(const ScriptValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (auto* s = std::get_if<std::string>(&v)) return {*s};
    if (auto* b = std::get_if<bool>(&v)) return {*b};
    if (auto* n = std::get_if<std::int64_t>(&v)) return {static_cast<int>(*n)};
    if (auto* d = std::get_if<double>(&v)) return {*d};
    // A table without strings ends up as an empty list, the same result as nil.
    if (auto* r = std::get_if<engine::script::ScriptRef>(&v)) {
        std::vector<CallbackValue> out;
        for (auto& s : engine::script::ScriptDomain::TableStrings(*r)) out.emplace_back(s);
        return out;
    }
    // The remaining alternatives, raw bytes among them, are passed on as one argument in their
    // text form.
    return {engine::script::ScriptValueText(v)};
}

// Adds the members that Manager and Window share to the given class entry. Being a template, it
// gives the lambdas the exact native type, which the qualified T::OnClose call below depends on.
template <class T>
void BindLifecycle(engine::script::ClassBinding& c) {
    // The getter hands the script the plain pointer taken out of the member's handle, and the
    // setter assigns a plain pointer back into that handle.
    B::Property<T>(
        c, "GameObject", [](T* m) { return m->GameObject.get(); },
        [](T* m, engine::GameObject* g) { m->GameObject = g; });
    B::Property<T>(
        c, "Transform", [](T* m) { return m->Transform.get(); },
        [](T* m, engine::Transform* t) { m->Transform = t; });
    B::Property<T>(
        c, "Name", [](T* m) { return m->Name; }, [](T* m, std::string n) { m->Name = n; });
    B::Property<T>(
        c, "IsHotFix", [](T* m) { return m->IsHotFix; }, [](T* m, bool b) { m->IsHotFix = b; });
    B::Property<T>(
        c, "HotFixClassName", [](T* m) { return m->HotFixClassName; },
        [](T* m, std::string n) { m->HotFixClassName = n; });
    // The base operation: a module OnClose that calls it gets the native
    // body, whether the adaptor or the UI manager (by name) called the module.
    B::template MethodFn<T>(c, "OnClose", [](T* m) { m->T::OnClose(); });
    // Unlike OnClose, this call stays virtual, so on an adaptor it lands in LifecycleAdapter's
    // override and not in the base body.
    B::template MethodFn<T>(c, "ToString", [](T* m) { return m->ToString(); });
    B::Property<T>(
        c, "Resource", [](T* m) { return m->Resource; }, [](T* m, bool b) { m->Resource = b; });
    // The control and sprite helpers (a window's toggle form also re-attaches its style).
    B::template MethodFn<T>(c, "AddButtonClickListener", [](T* m, engine::Button* btn, std::function<void()> action) {
        m->AddButtonClickListener(btn, std::move(action));
    });
    B::template MethodFn<T>(c, "AddToggleClickListener",
                            [](T* m, engine::Toggle* toggle, std::function<void(bool)> action) {
                                m->AddToggleClickListener(toggle, std::move(action));
                            });
    B::template MethodFn<T>(c, "RemoveAllButtonListener", [](T* m) { m->RemoveAllButtonListener(); });
    B::template MethodFn<T>(c, "RemoveAllToggleListener", [](T* m) { m->RemoveAllToggleListener(); });
    // The result of the native call goes back to the script here, while the async form below
    // returns nothing.
    B::template MethodFn<T>(c, "ChangeImageSprite", [](T* m, std::string path, engine::Image* image, bool native) {
        return m->ChangeImageSprite(path, image, native);
    });
    // The key is spelled like the native method, and module code has to use this same spelling.
    B::template MethodFn<T>(c, "ChangImageSpriteAsync", [](T* m, std::string path, engine::Image* image, bool native) {
        m->ChangImageSpriteAsync(path, image, native);
    });
}

}  // namespace

// The lambdas capture nothing and look up their singleton or setting at the moment of the call.
// Registration therefore needs none of those objects to exist yet, and later changes to a setting
// are visible to the script. The entries under constants are the exception, since their values are
// copied once, here.
void RegisterScriptHostBindings() {
    engine::script::RegisterEngineBindings();

    auto& app = B::StaticClass("AppConst");
    // The flag is atomic because the host bridge's queue also reads it, so it goes through load
    // and store and the script sees a plain bool. Writing true from the script opens the
    // host-command gate, just as the end of the bundle unpacking does.
    B::StaticProperty(
        app, "Initializes", [] { return AppConst::Initializes.load(); },
        [](bool on) { AppConst::Initializes.store(on); });
    B::StaticProperty(
        app, "DebugMode", [] { return AppConst::DebugMode; }, [](bool on) { AppConst::DebugMode = on; });
    // The entries with nullptr in the setter's place give the script no way to write them. The
    // getters still run on each read, so HFDllUrl, for example, shows the address taken from the
    // launch settings once that has replaced the build's value.
    B::StaticProperty(app, "GameVesion", [] { return AppConst::GameVesion; }, nullptr);
    B::StaticProperty(app, "SvnVersion", [] { return AppConst::SvnVersion; }, nullptr);
    B::StaticProperty(app, "BundleMode", [] { return AppConst::BundleMode; }, nullptr);
    B::StaticProperty(app, "BundleOnline", [] { return AppConst::BundleOnline; }, nullptr);
    B::StaticProperty(app, "IsEditor", [] { return AppConst::IsEditor; }, nullptr);
    B::StaticProperty(app, "BaseUrl", [] { return AppConst::BaseUrl; }, nullptr);
    B::StaticProperty(app, "HFDllUrl", [] { return AppConst::HFDllUrl; }, nullptr);
    B::StaticProperty(app, "Platform", [] { return AppConst::Platform; }, nullptr);
    B::StaticProperty(app, "systemType", [] { return AppConst::systemType; }, nullptr);
    // The script may replace the role and user ids. AppConst::Reset puts the defaults "1" and
    // "5627" back.
    B::StaticProperty(
        app, "currentRoleID", [] { return AppConst::currentRoleID; },
        [](std::string id) { AppConst::currentRoleID = id; });
    B::StaticProperty(
        app, "userId", [] { return AppConst::userId; }, [](std::string id) { AppConst::userId = id; });
    // Starts as the build's setting. A token written by the script lasts until it is written again
    // or AppConst::Reset restores the build's value.
    B::StaticProperty(
        app, "userToken", [] { return AppConst::userToken; }, [](std::string t) { AppConst::userToken = t; });
    // Start-up already runs this once. A call from the script repeats all of it, including handing
    // over the bundle root when bundle mode is on.
    B::Function(app, "initPlatform", [] { AppConst::initPlatform(); });

    auto& callbacks = B::StaticClass("CallBackManager");
    // The arguments arrive as a raw ScriptValue so that the script may pass nil, a scalar or a
    // table. The string "a" reaches the callback as one argument, the table {"a", "b"} as two.
    B::Function(callbacks, "callBack", [](std::string key, bool ok, ScriptValue args) {
        CallBackManager::instance().callBack(key, ok, CallbackArgs(args));
    });
    B::Function(callbacks, "addMethod", [](std::string name, int count) {
        return CallBackManager::instance().addMethod(name, count);
    });
    B::Function(callbacks, "setMethodRefCount",
                [](std::string key, int count) { CallBackManager::instance().setMethodRefCount(key, count); });
    B::Function(callbacks, "addMethodRefCount",
                [](std::string key) { CallBackManager::instance().addMethodRefCount(key); });
    B::Function(callbacks, "setMethodObject", [](std::string key, engine::GameObject* go) {
        CallBackManager::instance().setMethodObject(key, go);
    });
    B::Function(callbacks, "isPending", [](std::string key) { return CallBackManager::instance().isPending(key); });
    B::Function(callbacks, "pendingCount",
                [](std::string key) { return CallBackManager::instance().pendingCount(key); });

    // Tasks and their children are addressed by string in each call, so the script holds no native
    // task object.
    auto& progress = B::StaticClass("ProgressManager");
    B::Function(progress, "CreateTask", [](std::string task) { ProgressManager::Instance().CreateTask(task); });
    B::Function(progress, "AddTask",
                [](std::string task, std::string child) { ProgressManager::Instance().AddTask(task, child); });
    B::Function(progress, "UpdateTaskProgress", [](std::string task, std::string child, float value) {
        ProgressManager::Instance().UpdateTaskProgress(task, child, value);
    });
    B::Function(progress, "SetTaskState",
                [](std::string task, bool state) { ProgressManager::Instance().SetTaskState(task, state); });
    B::Function(progress, "GetTaskState", [](std::string task) { return ProgressManager::Instance().GetTaskState(task); });
    B::Function(progress, "GetProgress", [](std::string task) { return ProgressManager::Instance().GetProgress(task); });
    B::Function(progress, "GetProgressFormId", [](std::string task, std::string child) {
        return ProgressManager::Instance().GetProgressFormId(task, child);
    });
    B::Function(progress, "StopTask", [](std::string task) { ProgressManager::Instance().StopTask(task); });
    B::Function(progress, "CloseCheck", [](std::string task) { ProgressManager::Instance().CloseCheck(task); });

    auto& ui = B::StaticClass("UIManager");
    B::Function(ui, "Register", [](std::string name) { UIManager::Instance()->RegisterModuleWindow(name); });
    // The three parameters stay ScriptValue so the script can pass values of different types. The
    // shared_ptr ends with the lambda and only a plain pointer is returned, which does not make
    // the script an owner of the window. An empty result becomes a null pointer.
    B::Function(ui, "PopUpWnd", [](std::string name, bool top, bool resources, ScriptValue p1, ScriptValue p2,
                                   ScriptValue p3) {
        auto w = UIManager::Instance()->PopUpWnd(name, top, resources, p1, p2, p3);
        return static_cast<engine::Object*>(w.get());
    });
    B::Function(ui, "ShowWnd", [](std::string name, bool top, ScriptValue p1, ScriptValue p2, ScriptValue p3) {
        UIManager::Instance()->ShowWnd(name, top, p1, p2, p3);
    });
    B::Function(ui, "HideWnd", [](std::string name) { UIManager::Instance()->HideWnd(name); });
    // Returns a non-owning pointer as PopUpWnd does, null when the manager gives back no window.
    B::Function(ui, "FindWndByName", [](std::string name) {
        auto w = UIManager::Instance()->FindWndByName(name);
        return static_cast<engine::Object*>(w.get());
    });

    B::Function(ui, "CloseWnd", [](std::string name, bool destory) { UIManager::Instance()->CloseWnd(name, destory); });
    auto& windowType = B::StaticClass("EWindowType");
    // Cast to std::int64_t because that is the integer alternative a ScriptValue holds.
    windowType.constants["Normal"] = static_cast<std::int64_t>(EWindowType::Normal);
    windowType.constants["Popup"] = static_cast<std::int64_t>(EWindowType::Popup);

    // The controls the helpers take, as the module finds them with GetComponent.
    B::ObjectClass<engine::Button>("Button", "Behaviour");
    B::ObjectClass<engine::Toggle>("Toggle", "Behaviour");
    B::ObjectClass<engine::Image>("Image", "Behaviour");

    // Each class gets its own instantiation, so the OnClose bound for a window is the one seen
    // from Window, and likewise for Manager.
    BindLifecycle<Manager>(B::ObjectClass<Manager>("Manager"));
    BindLifecycle<Window>(B::ObjectClass<Window>("Window"));

    auto& messages = B::StaticClass("MessageConst");
    messages.constants["ErrorMessage_101"] = std::string(MessageConst::ErrorMessage_101);

    // Editor records as record bytes; a missing, refused or broken file is a
    // script error at the call (its reason in the message).
    auto& configs = B::StaticClass("ConfigManager");
    // Wrapping the record in ScriptBytes keeps it apart from the string alternative, so the script
    // receives binary data and not text.
    B::Function(configs, "ReadConfig", [](std::string roleid, std::string configPath) {
        return engine::script::ScriptBytes(ConfigManager::ReadConfig(roleid, configPath));
    });
    B::Function(configs, "ReadEmojiConfig", [](std::string roleid, std::string configPath) {
        return engine::script::ScriptBytes(ConfigManager::ReadEmojiConfig(roleid, configPath));
    });

    auto& tools = B::StaticClass("UtilityTools");
    B::Function(tools, "FindChildRecursion", [](engine::Transform* root, std::string name) {
        return UtilityTools::FindChildRecursion(root, name);
    });

    auto& native = B::StaticClass("InitNativeInteraction");
    B::Function(native, "AddCallMethod", [](std::string callMethodName, std::string methodName, std::string parms,
                                            ScriptValue data) {
        // The dispatcher can be absent, so the pointer is tested first. Without one the command is
        // logged and dropped, and the script carries on without an error.
        InitNativeInteraction* queue = InitNativeInteraction::Instance();
        if (!queue) {
            engine::Debug::LogError("InitNativeInteraction.AddCallMethod: no dispatcher in the scene");
            return;
        }
        // A string or a byte value fills the optional, and anything else, such as nil, leaves it
        // unset. The string "AB" becomes the bytes 65 and 66, while an empty string gives a set
        // but empty vector, which stays distinguishable from no data.
        std::optional<std::vector<std::uint8_t>> bytes;
        if (auto* s = std::get_if<std::string>(&data)) bytes.emplace(s->begin(), s->end());
        if (auto* b = std::get_if<engine::script::ScriptBytes>(&data)) bytes = *b;
        queue->AddCallMethod(callMethodName, methodName, parms, bytes);
    });

    // A read-only view for the script. The getters dereference param without a test, so a box must
    // hold a param before it is handed to the module.
    auto& handler = B::ObjectClass<HandlerParamBox>("HandlerParam");
    B::Property<HandlerParamBox>(handler, "isSucess", [](HandlerParamBox* h) { return h->param->isSucess; }, nullptr);
    B::Property<HandlerParamBox>(handler, "assetName", [](HandlerParamBox* h) { return h->param->assetName; },
                                 nullptr);
    B::Property<HandlerParamBox>(handler, "assetObj", [](HandlerParamBox* h) { return h->param->assetObj.get(); },
                                 nullptr);
    B::Property<HandlerParamBox>(handler, "count", [](HandlerParamBox* h) { return h->param->count; }, nullptr);
    B::Property<HandlerParamBox>(handler, "fullAssetName",
                                 [](HandlerParamBox* h) { return h->param->fullAssetName; }, nullptr);

    auto& host = B::StaticClass("ILRuntimeManager");
    // Write-only in effect: reading yields nil, while assigning replaces the function in the
    // static slot that InvokeDelegateMethod calls. The two properties after it work the same way.
    B::StaticProperty(
        host, "DelegateMethod", [] { return std::monostate{}; },
        [](TestDelegateMeth fn) { ILRuntimeManager::DelegateMethod = fn; });
    B::StaticProperty(
        host, "DelegateFunc", [] { return std::monostate{}; },
        [](TestDelegateFunction fn) { ILRuntimeManager::DelegateFunc = fn; });
    B::StaticProperty(
        host, "DelegateAction", [] { return std::monostate{}; },
        [](std::function<void(std::string)> fn) { ILRuntimeManager::DelegateAction = fn; });
    // With no delegate assigned the call does nothing.
    B::Function(host, "InvokeDelegateMethod", [](int a) {
        if (ILRuntimeManager::DelegateMethod) ILRuntimeManager::DelegateMethod(a);
    });
    // With no delegate assigned the result is an empty string, which the script cannot tell from a
    // delegate that returned one.
    B::Function(host, "InvokeDelegateFunc", [](std::string a) {
        return ILRuntimeManager::DelegateFunc ? ILRuntimeManager::DelegateFunc(a) : std::string();
    });
    B::Function(host, "InvokeDelegateAction", [](std::string a) {
        if (ILRuntimeManager::DelegateAction) ILRuntimeManager::DelegateAction(a);
    });

    auto& sample = B::StaticClass("CLRBindingTestClass");
    // The integer is converted to float before the addition, so 2 and 0.5 give 2.5.
    B::Function(sample, "DoSomeTest", [](int a, float b) { return CLRBindingTestClass::DoSomeTest(a, b); });

    auto& testBase = B::ObjectClass<TestClassBase>("TestClassBase");
    // Reading is virtual and writing is not. On an adaptor the getter asks the module's own Value
    // first, whereas the setter changes only the base field, so a written number shows up only if
    // the module's method uses it or is missing.
    B::Property<TestClassBase>(
        testBase, "Value", [](TestClassBase* t) { return t->Value(); }, [](TestClassBase* t, int v) { t->setValue(v); });
    // The call is virtual, so on an adaptor it goes to the module's method. If that method calls
    // back in here, the adaptor notices the forward still running and uses the base body, which
    // ends the loop.
    B::MethodFn<TestClassBase>(testBase, "TestVirtual", [](TestClassBase* t, std::string s) { t->TestVirtual(s); });
    B::MethodFn<TestClassBase>(testBase, "TestAbstract", [](TestClassBase* t, int v) { t->TestAbstract(v); });
}

// Assigns both slots, replacing whatever they held. The manager instance is looked up inside the
// lambdas, on each call.
void InstallModuleWindowSeams() {
    // The return type is spelled out so that the adaptor's pointer converts to the Window pointer
    // the slot expects.
    UISeams::makeModuleWindow = [](const std::string& className) -> std::shared_ptr<Window> {
        return ILRuntimeManager::Instance().Instantiate<WindowAdapter::Adapter>(className);
    };
    UISeams::invokeModule = [](LifecycleObject& target, const std::string& className, const std::string& method,
                               const UIParamList& args) {
        // Operations without parameters are found by name, the others by count.
        auto result = ILRuntimeManager::Instance().CallOn(className, method, &target, args, args.empty());
        ModuleCall call;
        // A method that was not found leaves the ModuleCall as constructed, so the caller can tell
        // it from one that ran.
        if (!result) return call;
        call.found = true;
        // A method that exists but failed, or returned nothing, has found set and hasResult clear.
        // Callers should test hasResult before they use value.
        call.hasResult = result->ok && result->hasResult;
        call.value = std::move(result->value);
        return call;
    };
}

}  // namespace stage
