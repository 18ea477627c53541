#pragma once
// ScriptDomain: one Lua 5.4 state that holds one loaded script module.
//
// Ownership: a domain is a handle onto shared state. Everything made in it
// (instances, functions handed to native code, routines, components) keeps
// that state alive through its ScriptRef, so a domain replaced by a newer
// fetch lives on until the last thing made in it lets go, and nothing ever
// calls into a closed state.
//
// Sandbox: the base library without `dofile` and `loadfile` (`load` takes
// text only; `print` writes to the engine log, never to standard output),
// and the string, table, math, utf8 and coroutine libraries. No io, os,
// package or debug library: the module reaches the system only through the
// binding table (script_bindings.h), installed when the domain is made.
//
// Module classes: a chunk declares a class with
//     local C = class("Ns.Name", "BaseName")
// where the base is a native base ("Manager", "Window", "MonoBehaviour",
// "TestClassBase") or an earlier module class, whose methods it inherits.
// Static methods are written `function C.F(a, b)`, instance methods
// `function C:F(a, b)`; either counts its parameters without `self`. Two
// methods of one name and count are declared with their parameter types:
//     overload(C, "F", {"string", "string"}, function(a, b) ... end)
// (type names as ScriptTypeName gives them). Instances read native fields of
// their counterpart (`self.Name`, `self.GameObject`) and write the ones the
// counterpart's class binds; anything else is their own.
//
// Calls: an error inside a call is caught with its traceback, written to the
// engine log and ends that call only. Main thread only.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/script_value.h"

namespace engine::script {

// A module class, by full name.
struct ScriptType {
    std::string fullName;
    // The native base at the root of its class chain ("" for none).
    std::string nativeBase;
    ScriptRef table;
};

// One callable of a module class.
struct ScriptMethod {
    std::string name;
    int paramCount = 0;              // without `self`
    bool vararg = false;             // takes any count from paramCount up
    std::vector<std::string> types;  // declared parameter types, empty when none were declared
    ScriptRef function;
};

struct InvokeResult {
    bool ok = false;         // false: the call raised an error (logged)
    bool hasResult = false;  // the call returned at least one value (nil counts)
    ScriptValue value;       // its first value
};

class ScriptDomain {
public:
    // A fresh sandboxed state with the binding table installed.
    ScriptDomain();
    // The domain a value was made in.
    explicit ScriptDomain(std::shared_ptr<DomainState> state);

    const std::shared_ptr<DomainState>& state() const noexcept { return state_; }

    // Compiles and runs one chunk of Lua source text. Precompiled chunks are
    // refused. False with `error` set (and nothing logged) on failure.
    bool RunChunk(const std::string& chunkName, std::string_view source, std::string* error = nullptr);

    // Compiles a chunk without running it (the load-time check).
    bool Compile(const std::string& chunkName, std::string_view source, std::string* error = nullptr);

    std::optional<ScriptType> GetType(const std::string& fullName) const;
    std::vector<std::string> TypeNames() const;

    // Looks up `name` on `type` and its module bases, by parameter count
    // (without self).
    std::optional<ScriptMethod> GetMethod(const ScriptType& type, const std::string& name, int paramCount) const;
    // The overload whose declared parameter types are exactly `types`.
    std::optional<ScriptMethod> GetMethodExact(const ScriptType& type, const std::string& name,
                                               const std::vector<std::string>& types) const;
    // Any callable of that name (the first found), for lookups "by name".
    std::optional<ScriptMethod> GetMethodByName(const ScriptType& type, const std::string& name) const;
    // True when `type` itself (not a base) defines `name`.
    bool DefinesOwn(const ScriptType& type, const std::string& name) const;

    // A new instance; no constructor runs.
    ScriptRef Instantiate(const ScriptType& type);
    // The class of an instance made by Instantiate (or by the module).
    std::optional<ScriptType> TypeOf(const ScriptRef& instance) const;
    // Makes `native` the counterpart whose fields the instance reads.
    void SetNative(const ScriptRef& instance, Object* native);

    // Calls `method` statically (instance null) or on `instance`.
    InvokeResult Invoke(const ScriptMethod& method, const ScriptRef* instance, std::span<const ScriptValue> args);
    // A module function by itself.
    InvokeResult Call(const ScriptRef& function, std::span<const ScriptValue> args);

    // A global of the domain (tests, the debug service).
    ScriptValue Global(const std::string& name) const;

    // A field of a module table (raw, no metamethods); nil when absent.
    static ScriptValue Field(const ScriptRef& table, const std::string& name);
    // Reads a module table as a text list / JSON text.
    static ScriptStrings TableStrings(const ScriptRef& table);
    static std::string ToJson(const ScriptRef& table);
    // A new array table of this domain holding `items` at 1..n; a nil item
    // leaves its position empty (a list with holes, unlike ScriptStrings).
    ScriptRef NewList(std::span<const ScriptValue> items);

private:
    std::shared_ptr<DomainState> state_;
};

}  // namespace engine::script
