/*
 * Ties engine components to Lua module classes. AddCompontent makes a module instance, adds a
 * ScriptComponent, binds the two and then wakes the instance; after that the engine's callbacks
 * pass through Forward, which finds the method of the same name and invokes it in the instance's
 * domain. DriveScriptThread runs a module function as a Lua thread and turns what it yields into
 * an engine wait. RegisterEngineBindings fills the shared ScriptBindings table, which a
 * ScriptDomain copies in its constructor, so it has to run before a domain that needs these types
 * is created.
 */
#include "engine/script/script_component.h"

#include "engine/assets/template_serialization.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/script/detail/domain_state.h"
#include "engine/script/script_bindings.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::script {

namespace {

// Indexed by the value of ScriptComponent::Slot, so both lists must keep the same order:
// Slot::Update is 3 and kSlotNames[3] is "Update". A new callback needs an entry at the same
// position in each.
constexpr const char* kSlotNames[] = {"Awake",       "OnEnable",  "Start",    "Update",
                                      "LateUpdate",  "FixedUpdate", "OnDisable", "OnDestroy"};

// Lets a module thread go when the routine that drives it ends, however it ends.
struct ThreadHold {
    // Shared ownership keeps the Lua state open until the destructor body has released the
    // registry slot; members are destroyed after that body.
    std::shared_ptr<DomainState> state;
    int ref = 0;
    ~ThreadHold() {
        if (state && ref > 0) luaL_unref(state->L, LUA_REGISTRYINDEX, ref);
    }
};

// Both parameters are taken by value because the routine outlives the call that starts it, so its
// frame must own them.
Routine DriveScriptThread(ScriptRef function, std::vector<ScriptValue> args) {
    ThreadHold hold{function.domain(), 0};
    lua_State* L = hold.state->L;
    lua_State* co = lua_newthread(L);
    // The registry reference is what keeps the thread from being collected while the routine is
    // suspended. luaL_ref also pops the thread, so the main stack stays balanced across the waits.
    hold.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    detail::PushRef(co, function);
    for (auto& a : args) detail::Push(co, a);
    int nargs = static_cast<int>(args.size());
    args.clear();
    for (;;) {
        int nres = 0;
        const int status = lua_resume(co, L, nargs, &nres);
        // The arguments belong to the first resume alone. Later resumes pass nothing, so a yield
        // returns no values to the script.
        nargs = 0;
        if (status == LUA_OK) break;
        if (status != LUA_YIELD) {
            // The message sits on the thread's own stack, while the traceback text is built on the
            // main stack; that is why a single value is popped from L.
            const char* msg = lua_tostring(co, -1);
            luaL_traceback(L, co, msg ? msg : "(error object is not a string)", 0);
            engine::Debug::LogError(std::string("script routine: ") + lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        // With nres values on top of the thread, -nres is the first of them: after yielding two
        // values, index -2 is read and the second is ignored.
        ScriptValue yielded = nres > 0 ? detail::ToValue(co, -nres) : ScriptValue{};
        // Yielded values have to leave the thread's stack before the next resume, or they would
        // pile up there.
        lua_pop(co, nres);
        if (auto* n = std::get_if<double>(&yielded)) {
            co_await WaitForSeconds{static_cast<float>(*n)};
        } else if (auto* i = std::get_if<std::int64_t>(&yielded)) {
            // Lua keeps integers apart from floats, so yielding 2 arrives here and yielding 2.0 in
            // the branch above; both wait two seconds.
            co_await WaitForSeconds{static_cast<float>(*i)};
        } else if (auto* r = std::get_if<ScriptRef>(&yielded); r && r->isFunction()) {
            // Built into named locals first: temporaries inside a co_await
            // expression are not safe with this compiler.
            std::function<bool()> ready = [predicate = *r] {
                ScriptDomain domain(predicate.domain());
                InvokeResult res = domain.Call(predicate, {});
                // A failing predicate ends the wait rather than spinning on its error.
                if (!res.ok) return true;
                // Lua's own truthiness does not apply: a predicate that returns 1 or a table keeps
                // waiting, and just the boolean true ends it.
                auto* b = std::get_if<bool>(&res.value);
                return b && *b;
            };
            WaitUntil wait{std::move(ready)};
            co_await wait;
        } else {
            // Reached for nil and also for values with no wait of their own, such as texts,
            // booleans and plain tables.
            co_await NextFrame();
        }
    }
}

// Field reads raw, so both keys must lie on the table itself. The prelude's class() sets them on
// each module class; an instance has neither of its own, and a native class table has no __mt.
bool IsModuleClass(const ScriptRef& table) {
    if (!table) return false;
    return std::holds_alternative<std::string>(ScriptDomain::Field(table, "__name")) &&
           !std::holds_alternative<std::monostate>(ScriptDomain::Field(table, "__mt"));
}

// The native type name a type argument names, or "".
std::string NativeTypeName(const ScriptValue& typeArg) {
    if (auto* s = std::get_if<std::string>(&typeArg)) return *s;
    if (auto* r = std::get_if<ScriptRef>(&typeArg)) {
        // Native class tables carry their type name here as text. A module instance uses the same
        // key for its native box, which is not a string, so passing an instance yields "".
        ScriptValue n = ScriptDomain::Field(*r, "__native");
        if (auto* s = std::get_if<std::string>(&n)) return *s;
    }
    return "";
}

// The plain name comparison comes first so that a type with no binding can still be found. The
// binding's test then lets a base type match, as when "Behaviour" is asked for and the component
// is a CanvasGroup.
bool ComponentIs(const Component* c, const std::string& typeName) {
    if (c->typeName() == typeName) return true;
    const ClassBinding* binding = ScriptBindings::Find(typeName);
    return binding && binding->is && binding->is(c);
}

void NullReceiver(GameObject* receiver) {
    if (!receiver) throw ScriptError("NullReferenceException: the receiver is not a scene object");
}

}  // namespace

void ScriptComponent::Bind(ScriptRef instance) {
    instance_ = std::move(instance);
    // Cached methods belong to the class of the previous instance, so both arrays are cleared
    // together. woke_ is left as it is: binding a second instance does not run Awake again.
    looked_.fill(false);
    for (auto& m : methods_) m.reset();
}

std::optional<ScriptType> ScriptComponent::instanceType() const {
    if (!instance_) return std::nullopt;
    return ScriptDomain(instance_.domain()).TypeOf(instance_);
}

void ScriptComponent::RunAwake() {
    // An unbound component returns before the flag is set, which leaves the call made after Bind
    // free to run. Setting the flag ahead of the call stops a module Awake that leads back here
    // from running twice.
    if (woke_ || !instance_) return;
    woke_ = true;
    Forward(Slot::Awake);
}

void ScriptComponent::Awake() {
    // The engine wakes a component as it is added, before the module's
    // instance is bound; the module's Awake runs once binding is done.
    RunAwake();
}

void ScriptComponent::Forward(Slot slot) {
    if (!instance_) return;
    const auto i = static_cast<std::size_t>(slot);
    ScriptDomain domain(instance_.domain());
    // looked_ records that the search was made, not that it succeeded, so a class without Update
    // is searched once and not every frame. A function replaced on the class after the first
    // lookup is not picked up, since methods_ holds a reference to the old one.
    if (!looked_[i]) {
        looked_[i] = true;
        if (auto type = domain.TypeOf(instance_)) methods_[i] = domain.GetMethodByName(*type, kSlotNames[i]);
    }
    if (!methods_[i]) return;
    // The instance may outlive this call's component (Destroy inside a
    // callback), so the call holds its own copy.
    ScriptRef self = instance_;
    ScriptMethod method = *methods_[i];
    domain.Invoke(method, &self, {});
}

RoutineHandle StartScriptRoutine(MonoBehaviour& host, ScriptRef function, std::vector<ScriptValue> args) {
    if (!function || !function.isFunction()) {
        engine::Debug::LogError("StartCoroutine: the routine is not a function");
        return {};
    }
    return host.StartCoroutine(DriveScriptThread(std::move(function), std::move(args)));
}

ScriptValue AddCompontent(GameObject* receiver, const ScriptValue& typeArg) {
    NullReceiver(receiver);
    // A nil type gives nil back instead of raising, but the receiver is checked first, so a null
    // receiver raises whatever the type is.
    if (std::holds_alternative<std::monostate>(typeArg)) return std::monostate{};
    if (auto* r = std::get_if<ScriptRef>(&typeArg); r && IsModuleClass(*r)) {
        ScriptDomain domain(r->domain());
        auto name = std::get<std::string>(ScriptDomain::Field(*r, "__name"));
        auto type = domain.GetType(name);
        if (!type) throw ScriptError("AddComponent: unknown module class " + name);
        ScriptRef instance = domain.Instantiate(*type);
        auto* adaptor = receiver->AddComponent<ScriptComponent>();
        // The order matters. The instance must be bound before RunAwake has anything to call, and
        // SetNative must come before it so that the module's Awake can already reach
        // self.gameObject and the other native members.
        adaptor->Bind(instance);
        domain.SetNative(instance, adaptor);
        adaptor->RunAwake();
        return instance;
    }
    const std::string typeName = NativeTypeName(typeArg);
    if (typeName.empty()) throw ScriptError("AddComponent: the type argument names no type");
    std::string error;
    Component* c = ComponentSerialization::AddComponentByName(*receiver, typeName, &error);
    if (!c) throw ScriptError("AddComponent: " + error);
    return NativeObject{Ref<Object>(c)};
}

ScriptValue GetCompontent(GameObject* receiver, const ScriptValue& typeArg) {
    NullReceiver(receiver);
    if (std::holds_alternative<std::monostate>(typeArg)) return std::monostate{};
    if (auto* r = std::get_if<ScriptRef>(&typeArg); r && IsModuleClass(*r)) {
        auto name = std::get<std::string>(ScriptDomain::Field(*r, "__name"));
        // Compares the exact class name: asking for a module base class does not return an
        // instance of a class derived from it. Adaptors with no instance have no type and are
        // passed over.
        for (auto* adaptor : receiver->GetComponents<ScriptComponent>()) {
            auto type = adaptor->instanceType();
            // Same class in the same domain: a class of an older domain is another class.
            if (type && type->fullName == name && adaptor->instance().domain() == r->domain()) return adaptor->instance();
        }
        return std::monostate{};
    }
    const std::string typeName = NativeTypeName(typeArg);
    if (typeName.empty()) throw ScriptError("GetComponent: the type argument names no type");
    for (std::size_t i = 0; i < receiver->componentCount(); ++i) {
        Component* c = receiver->componentAt(i);
        // Components already destroyed but still listed are skipped; the first live match in
        // component order is returned.
        if (c->alive() && ComponentIs(c, typeName)) return NativeObject{Ref<Object>(c)};
    }
    return std::monostate{};
}

void RegisterEngineBindings() {
    using B = ScriptBindings;
    auto& debug = B::StaticClass("Debug");
    B::Function(debug, "Log", [](ScriptValue v) { engine::Debug::Log(ScriptValueText(v)); });
    B::Function(debug, "LogWarning", [](ScriptValue v) { engine::Debug::LogWarning(ScriptValueText(v)); });
    B::Function(debug, "LogError", [](ScriptValue v) { engine::Debug::LogError(ScriptValueText(v)); });

    auto& time = B::StaticClass("Time");
    // These are bound as functions, so a script writes Time.deltaTime() with parentheses and gets
    // the value of that moment.
    B::Function(time, "time", [] { return Time::time(); });
    B::Function(time, "deltaTime", [] { return Time::deltaTime(); });
    B::Function(time, "frameCount", [] { return Time::frameCount(); });

    auto& app = B::StaticClass("Application");
    B::Function(app, "persistentDataPath", [] { return Application::persistentDataPath(); });
    B::Function(app, "streamingAssetsPath", [] { return Application::streamingAssetsPath(); });

    auto& go = B::ObjectClass<GameObject>("GameObject");
    B::Function(go, "Find", [](std::string name) { return GameObject::Find(name); });
    B::Function(go, "new", [](std::string name) { return GameObject::Create(name); });
    B::Property<GameObject>(
        go, "name", [](GameObject* g) { return g->name(); }, [](GameObject* g, std::string n) { g->setName(n); });
    // A nullptr setter makes a property read-only: assigning it on the native object raises an
    // error in NativeNewIndex.
    B::Property<GameObject>(go, "activeSelf", [](GameObject* g) { return g->activeSelf(); }, nullptr);
    B::Property<GameObject>(go, "activeInHierarchy", [](GameObject* g) { return g->activeInHierarchy(); }, nullptr);
    B::Property<GameObject>(go, "transform", [](GameObject* g) { return g->transform(); }, nullptr);
    B::MethodFn<GameObject>(go, "SetActive", [](GameObject* g, bool on) { g->SetActive(on); });
    // The generic component calls, redirected (one type argument each).
    B::MethodFn<GameObject>(go, "AddComponent", [](GameObject* g, ScriptValue t) { return AddCompontent(g, t); });
    B::MethodFn<GameObject>(go, "GetComponent", [](GameObject* g, ScriptValue t) { return GetCompontent(g, t); });

    auto& component = B::ObjectClass<Component>("Component");
    B::Property<Component>(component, "gameObject", [](Component* c) { return c->gameObject(); }, nullptr);
    B::Property<Component>(component, "transform", [](Component* c) { return c->transform(); }, nullptr);
    B::Property<Component>(component, "name", [](Component* c) { return c->gameObject()->name(); }, nullptr);
    B::MethodFn<Component>(component, "GetComponent",
                           [](Component* c, ScriptValue t) { return GetCompontent(c->gameObject(), t); });

    auto& transform = B::ObjectClass<Transform>("Transform", "Component");
    B::Property<Transform>(
        transform, "position", [](Transform* t) { return t->position(); },
        [](Transform* t, Vector3 p) { t->setPosition(p); });
    B::Property<Transform>(
        transform, "localPosition", [](Transform* t) { return t->localPosition(); },
        [](Transform* t, Vector3 p) { t->setLocalPosition(p); });
    B::Property<Transform>(
        transform, "rotation", [](Transform* t) { return t->rotation(); },
        [](Transform* t, Quaternion q) { t->setRotation(q); });
    B::Property<Transform>(
        transform, "localRotation", [](Transform* t) { return t->localRotation(); },
        [](Transform* t, Quaternion q) { t->setLocalRotation(q); });
    B::Property<Transform>(
        transform, "localScale", [](Transform* t) { return t->localScale(); },
        [](Transform* t, Vector3 s) { t->setLocalScale(s); });
    B::Property<Transform>(
        transform, "localEulerAngles", [](Transform* t) { return t->localEulerAngles(); },
        [](Transform* t, Vector3 e) { t->setLocalEulerAngles(e); });
    B::Property<Transform>(transform, "parent", [](Transform* t) { return t->parent(); }, nullptr);
    B::Property<Transform>(transform, "childCount", [](Transform* t) { return t->childCount(); }, nullptr);
    B::MethodFn<Transform>(transform, "Find", [](Transform* t, std::string path) { return t->Find(path); });
    B::MethodFn<Transform>(transform, "GetChild", [](Transform* t, int i) { return t->GetChild(i); });
    B::MethodFn<Transform>(transform, "SetParent",
                           [](Transform* t, Transform* p, ScriptValue stays) {
                               // The third parameter is optional: nil, or anything else that is
                               // not a boolean, counts as true.
                               auto* b = std::get_if<bool>(&stays);
                               return t->SetParent(p, b ? *b : true);
                           });

    // What module windows move and fade: a rect's anchored position and a
    // canvas group's alpha (0..1).
    auto& rect = B::ObjectClass<RectTransform>("RectTransform", "Transform");
    B::Property<RectTransform>(
        rect, "anchoredPosition", [](RectTransform* r) { return r->anchoredPosition(); },
        [](RectTransform* r, Vector2 p) { r->setAnchoredPosition(p); });

    auto& behaviour = B::ObjectClass<Behaviour>("Behaviour", "Component");
    B::Property<Behaviour>(
        behaviour, "enabled", [](Behaviour* b) { return b->enabled(); },
        [](Behaviour* b, bool on) { b->setEnabled(on); });

    auto& mono = B::ObjectClass<MonoBehaviour>("MonoBehaviour", "Behaviour");
    // No arguments are forwarded, so a routine that needs self has to capture it in a closure. The
    // script receives true or false for whether the routine started, as ScriptValue has no form
    // for a RoutineHandle.
    B::MethodFn<MonoBehaviour>(mono, "StartCoroutine", [](MonoBehaviour* m, ScriptRef fn) {
        return StartScriptRoutine(*m, fn).valid();
    });
    B::MethodFn<MonoBehaviour>(mono, "StopAllCoroutines", [](MonoBehaviour* m) { m->StopAllCoroutines(); });

    // Adds no members of its own, but gives a module instance's native counterpart a class.
    // self:StartCoroutine(fn) misses on the module class, goes on to the native box and is found
    // by walking from ScriptComponent to MonoBehaviour.
    B::ObjectClass<ScriptComponent>("ScriptComponent", "MonoBehaviour");

    auto& group = B::ObjectClass<CanvasGroup>("CanvasGroup", "Behaviour");
    B::Property<CanvasGroup>(
        group, "alpha", [](CanvasGroup* g) { return g->alpha(); }, [](CanvasGroup* g, float a) { g->setAlpha(a); });
}

}  // namespace engine::script
