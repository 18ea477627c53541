#pragma once
// The binding table: every native class, function and field a script module
// may reach, registered by name at start-up by the layer that owns the type
// (the engine its own types, each subsystem its own), and installed as
// globals into every domain made afterwards.
//
// A class binding has static functions (`Class.Fn(...)`), methods on its
// objects (`obj:Fn(...)`) and properties (`obj.field`, `obj.field = v`).
// Object classes name an engine Object type; their methods receive the
// object, checked alive. A class may name its bound base class, whose
// members it inherits.
//
// Callables are written as plain C++ functions, member functions or lambdas;
// the small templates below turn them into one type-erased form, converting
// each argument from its ScriptValue (wrong kinds raise a script error naming
// the argument) and the result back. A std::function parameter accepts a
// module function: the converter wraps it into the native callback type, and
// every call of it runs in the function's own domain with errors logged.
//
// Register on the main thread before domains are made; `Reset` for tests.

#include <deque>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/script/script_value.h"

namespace engine::script {

// Raised by converters and bound functions; becomes a script error at the
// call site in the module (with its traceback).
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using BoundFunction = std::function<ScriptValue(std::span<const ScriptValue> args)>;
using BoundMethod = std::function<ScriptValue(Object* self, std::span<const ScriptValue> args)>;
using BoundGetter = std::function<ScriptValue(Object* self)>;
using BoundSetter = std::function<void(Object* self, const ScriptValue& value)>;

struct BoundProperty {
    BoundGetter get;
    BoundSetter set;  // empty: read-only
};

struct BoundStaticProperty {
    std::function<ScriptValue()> get;
    std::function<void(const ScriptValue&)> set;  // empty: read-only
};

struct ClassBinding {
    std::string name;
    std::string baseName;                    // bound base class, "" for none
    std::function<bool(const Object*)> is;   // object classes only
    std::map<std::string, BoundFunction> functions;
    std::map<std::string, BoundMethod> methods;
    std::map<std::string, BoundProperty> properties;
    std::map<std::string, BoundStaticProperty> staticProperties;  // `Class.field`, read and written live
    std::map<std::string, ScriptValue> constants;  // read once when a domain is made
};

// Calls a module function (a ScriptRef) from native code; installed by the
// domain layer. Errors are logged there and give nil.
ScriptValue CallScriptFunction(const ScriptRef& function, std::vector<ScriptValue> args);

// ---- conversions -------------------------------------------------------

template <class T, class = void>
struct ValueConvert;

template <class T>
T FromScript(const ScriptValue& v, int index) {
    return ValueConvert<std::remove_cvref_t<T>>::From(v, index);
}
template <class T>
ScriptValue ToScript(T&& v) {
    return ValueConvert<std::remove_cvref_t<T>>::To(std::forward<T>(v));
}

// The array part of a module table, each item as text.
ScriptStrings StringsOfTable(const ScriptRef& table);

[[noreturn]] void ThrowBadArgument(int index, const char* expected, const ScriptValue& got);

template <>
struct ValueConvert<ScriptValue> {
    static ScriptValue From(const ScriptValue& v, int) { return v; }
    static ScriptValue To(ScriptValue v) { return v; }
};
template <>
struct ValueConvert<std::monostate> {
    static ScriptValue To(std::monostate) { return std::monostate{}; }
};
template <>
struct ValueConvert<bool> {
    static bool From(const ScriptValue& v, int i) {
        if (auto* b = std::get_if<bool>(&v)) return *b;
        ThrowBadArgument(i, "bool", v);
    }
    static ScriptValue To(bool v) { return v; }
};
template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T From(const ScriptValue& v, int i) {
        if (auto* n = std::get_if<std::int64_t>(&v)) return static_cast<T>(*n);
        if (auto* d = std::get_if<double>(&v); d && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
            return static_cast<T>(*d);
        ThrowBadArgument(i, "int", v);
    }
    static ScriptValue To(T v) { return static_cast<std::int64_t>(v); }
};
template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T From(const ScriptValue& v, int i) {
        if (auto* d = std::get_if<double>(&v)) return static_cast<T>(*d);
        if (auto* n = std::get_if<std::int64_t>(&v)) return static_cast<T>(*n);
        ThrowBadArgument(i, "number", v);
    }
    static ScriptValue To(T v) { return static_cast<double>(v); }
};
template <>
struct ValueConvert<std::string> {
    static std::string From(const ScriptValue& v, int i) {
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        ThrowBadArgument(i, "string", v);
    }
    static ScriptValue To(std::string v) { return v; }
};
template <>
struct ValueConvert<const char*> {
    static ScriptValue To(const char* v) { return std::string(v ? v : ""); }
};
template <>
struct ValueConvert<ScriptBytes> {
    static ScriptBytes From(const ScriptValue& v, int i) {
        if (auto* b = std::get_if<ScriptBytes>(&v)) return *b;
        if (auto* s = std::get_if<std::string>(&v)) return ScriptBytes(s->begin(), s->end());
        ThrowBadArgument(i, "bytes", v);
    }
    static ScriptValue To(ScriptBytes v) { return v; }
};
template <>
struct ValueConvert<ScriptStrings> {
    static ScriptStrings From(const ScriptValue& v, int i) {
        if (auto* s = std::get_if<ScriptStrings>(&v)) return *s;
        if (auto* r = std::get_if<ScriptRef>(&v); r && r->isTable()) return StringsOfTable(*r);
        ThrowBadArgument(i, "string[]", v);
    }
    static ScriptValue To(ScriptStrings v) { return v; }
};
template <class V>
struct ValueConvert<V, std::enable_if_t<std::is_same_v<V, Vector2> || std::is_same_v<V, Vector3> ||
                                        std::is_same_v<V, Quaternion>>> {
    static V From(const ScriptValue& v, int i) {
        if (auto* x = std::get_if<V>(&v)) return *x;
        ThrowBadArgument(i, std::is_same_v<V, Vector2> ? "Vector2" : std::is_same_v<V, Vector3> ? "Vector3" : "Quaternion",
                         v);
    }
    static ScriptValue To(V v) { return v; }
};
template <>
struct ValueConvert<ScriptRef> {
    static ScriptRef From(const ScriptValue& v, int i) {
        if (auto* r = std::get_if<ScriptRef>(&v)) return *r;
        if (std::holds_alternative<std::monostate>(v)) return {};
        ThrowBadArgument(i, "table or function", v);
    }
    static ScriptValue To(ScriptRef v) { return v; }
};
// Engine objects, by pointer; nil reads as null, a destroyed object too.
template <class T>
struct ValueConvert<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static T* From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        if (auto* n = std::get_if<NativeObject>(&v)) {
            Object* o = n->object.get();
            if (!o) return nullptr;
            if (auto* t = dynamic_cast<T*>(o)) return t;
        }
        ThrowBadArgument(i, "engine object", v);
    }
    static ScriptValue To(T* v) {
        if (!v) return std::monostate{};
        return NativeObject{Ref<Object>(static_cast<Object*>(v))};
    }
};
// A module function as a native callback.
template <class R, class... A>
struct ValueConvert<std::function<R(A...)>> {
    static std::function<R(A...)> From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return {};
        auto* r = std::get_if<ScriptRef>(&v);
        if (!r || !r->isFunction()) ThrowBadArgument(i, "function", v);
        return [fn = *r](A... a) -> R {
            ScriptValue result = CallScriptFunction(fn, {ToScript(a)...});
            if constexpr (!std::is_void_v<R>) {
                try {
                    return FromScript<R>(result, 0);
                } catch (const ScriptError&) {
                    return R{};
                }
            }
        };
    }
};

// ---- wrapping callables --------------------------------------------------

namespace detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};

inline const ScriptValue& ArgAt(std::span<const ScriptValue> args, std::size_t i) {
    static const ScriptValue nil;
    return i < args.size() ? args[i] : nil;
}

template <class F, class R, class... A, std::size_t... I>
ScriptValue Invoke(F& f, std::span<const ScriptValue> args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        f(FromScript<A>(ArgAt(args, I), static_cast<int>(I) + 1)...);
        return std::monostate{};
    } else {
        return ToScript(f(FromScript<A>(ArgAt(args, I), static_cast<int>(I) + 1)...));
    }
}

template <class F, class R, class Tuple>
struct Caller;
template <class F, class R, class... A>
struct Caller<F, R, std::tuple<A...>> {
    static ScriptValue Call(F& f, std::span<const ScriptValue> args) {
        return Invoke<F, R, A...>(f, args, std::index_sequence_for<A...>{});
    }
};

}  // namespace detail

// A free function or lambda as a bound function.
template <class F>
BoundFunction BindFunction(F f) {
    using Sig = detail::Signature<std::decay_t<F>>;
    return [f = std::move(f)](std::span<const ScriptValue> args) mutable {
        return detail::Caller<std::decay_t<F>, typename Sig::Result, typename Sig::Args>::Call(f, args);
    };
}

// A member function of T as a method.
template <class T, class R, class... A>
BoundMethod BindMethod(R (T::*fn)(A...)) {
    return [fn](Object* self, std::span<const ScriptValue> args) {
        auto call = [fn, self](A... a) -> R { return (static_cast<T*>(self)->*fn)(std::forward<A>(a)...); };
        return detail::Caller<decltype(call), R, std::tuple<A...>>::Call(call, args);
    };
}
template <class T, class R, class... A>
BoundMethod BindMethod(R (T::*fn)(A...) const) {
    return [fn](Object* self, std::span<const ScriptValue> args) {
        auto call = [fn, self](A... a) -> R { return (static_cast<const T*>(self)->*fn)(std::forward<A>(a)...); };
        return detail::Caller<decltype(call), R, std::tuple<A...>>::Call(call, args);
    };
}

class ScriptBindings {
public:
    // Adds (or extends) a class with no objects: static functions and constants.
    static ClassBinding& StaticClass(const std::string& name);

    // Adds (or extends) an object class for engine type T.
    template <class T>
    static ClassBinding& ObjectClass(const std::string& name, const std::string& baseName = "") {
        ClassBinding& c = Entry(name);
        c.baseName = baseName;
        c.is = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        return c;
    }

    // Helpers that fill a class with typed callables.
    template <class F>
    static void Function(ClassBinding& c, const std::string& name, F f) {
        c.functions[name] = BindFunction(std::move(f));
    }
    template <class M>
    static void Method(ClassBinding& c, const std::string& name, M m) {
        c.methods[name] = BindMethod(m);
    }
    // A method written as a lambda whose first parameter is T*.
    template <class T, class F>
    static void MethodFn(ClassBinding& c, const std::string& name, F f) {
        c.methods[name] = [f = std::move(f)](Object* self, std::span<const ScriptValue> args) mutable {
            return CallWithSelf<T>(f, self, args);
        };
    }
    template <class T, class Get, class Set>
    static void Property(ClassBinding& c, const std::string& name, Get get, Set set) {
        BoundProperty p;
        p.get = [get](Object* self) { return ToScript(get(static_cast<T*>(self))); };
        if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
            p.set = [set](Object* self, const ScriptValue& v) {
                using Arg = std::tuple_element_t<1, typename detail::Signature<Set>::Args>;
                set(static_cast<T*>(self), FromScript<Arg>(v, 1));
            };
        }
        c.properties[name] = std::move(p);
    }

    // A class-level field: `Class.name` reads `get()`, `Class.name = v` calls `set`.
    template <class Get, class Set>
    static void StaticProperty(ClassBinding& c, const std::string& name, Get get, Set set) {
        BoundStaticProperty p;
        p.get = [get] { return ToScript(get()); };
        if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
            p.set = [set](const ScriptValue& v) {
                using Arg = std::tuple_element_t<0, typename detail::Signature<Set>::Args>;
                set(FromScript<Arg>(v, 1));
            };
        }
        c.staticProperties[name] = std::move(p);
    }

    static const std::deque<ClassBinding>& Classes() { return classes(); }
    static const ClassBinding* Find(const std::string& name);
    // The most derived bound class of `object`, or null.
    static const ClassBinding* ClassOf(const Object* object);
    static void Reset();

private:
    template <class T, class F>
    static ScriptValue CallWithSelf(F& f, Object* self, std::span<const ScriptValue> args) {
        using Sig = detail::Signature<std::decay_t<F>>;
        return CallSelfImpl<T>(f, self, args, static_cast<typename Sig::Args*>(nullptr),
                               static_cast<typename Sig::Result*>(nullptr));
    }
    template <class T, class F, class Self, class... A, class R>
    static ScriptValue CallSelfImpl(F& f, Object* self, std::span<const ScriptValue> args, std::tuple<Self, A...>*, R*) {
        auto call = [&f, self](A... a) -> R { return f(static_cast<T*>(self), std::forward<A>(a)...); };
        return detail::Caller<decltype(call), R, std::tuple<A...>>::Call(call, args);
    }
    static ClassBinding& Entry(const std::string& name);
    static std::deque<ClassBinding>& classes();
};

}  // namespace engine::script
