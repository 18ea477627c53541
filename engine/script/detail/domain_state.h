#pragma once
// The Lua state behind a ScriptDomain, and the stack conversions the script
// layer shares. Private to engine/script.

#include <lua.hpp>

#include <deque>
#include <memory>
#include <string>

#include "engine/script/script_bindings.h"
#include "engine/script/script_value.h"

namespace engine::script {

struct DomainState : std::enable_shared_from_this<DomainState> {
    lua_State* L = nullptr;
    // This domain's copy of the binding table: bound closures point here, so
    // a later change of the table never reaches a live domain.
    std::deque<ClassBinding> classes;
    // Set while the debug service drives this state.
    void* debugHook = nullptr;

    DomainState();
    ~DomainState();
    DomainState(const DomainState&) = delete;
    DomainState& operator=(const DomainState&) = delete;

    const ClassBinding* FindClass(const std::string& name) const;
    const ClassBinding* ClassOf(const Object* object) const;
};

namespace detail {

// The DomainState that owns `L` (kept in the registry), as a shared handle.
std::shared_ptr<DomainState> StateOf(lua_State* L);

void Push(lua_State* L, const ScriptValue& value);
ScriptValue ToValue(lua_State* L, int index);
void PushRef(lua_State* L, const ScriptRef& ref);

// Calls the function below `nargs` arguments on top of the stack with a
// traceback handler; leaves the results. Returns the number of results, or
// -1 with the message (traceback included) in `*error`.
int ProtectedCall(lua_State* L, int nargs, std::string* error);

}  // namespace detail
}  // namespace engine::script
