/*
 * Hosts one Lua state per domain and carries values and calls between it and the engine. The
 * ScriptDomain constructor opens selected libraries, copies the binding table, installs a global
 * for each bound class and runs a prelude that defines module classes. Values cross through
 * detail::Push and detail::ToValue; tables and functions cross as ScriptRef handles that own
 * registry slots and share ownership of the DomainState. Calls into Lua go through Invoke and
 * ProtectedCall, calls out of it through C functions that turn C++ exceptions into Lua errors.
 * Code here must leave the Lua stack balanced.
 */
#include "engine/script/script_domain.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/debug.h"
#include "engine/script/detail/domain_state.h"

namespace engine::script {

namespace {

constexpr const char* kNativeMeta = "engine.native";
constexpr const char* kClassesKey = "engine.classes";
// Indexed by VectorSlot, so the order must match it. The names double as type tags: luaL_testudata
// compares a userdata's metatable with the one registered under the name.
constexpr const char* kVectorMeta[3] = {"engine.Vector2", "engine.Vector3", "engine.Quaternion"};

// The class model, run in every new domain before the module's chunks.
// `__hasprop` and `__getprop` are set by the native side first.
constexpr const char* kPrelude = R"lua(
local classes, hasprop = ...
local rawget, rawset, setmetatable, type = rawget, rawset, setmetatable, type

local function instance_index(t, k)
  local c = getmetatable(t).__class
  local v = c[k]
  if v ~= nil then return v end
  local n = rawget(t, "__native")
  if n ~= nil then return n[k] end
  return nil
end

local function instance_newindex(t, k, v)
  local n = rawget(t, "__native")
  if n ~= nil and hasprop(n, k) then n[k] = v; return end
  rawset(t, k, v)
end

function class(fullName, base)
  assert(type(fullName) == "string", "class: the full name must be a text")
  local super = base and classes[base]
  local c = { __name = fullName, __overloads = {}, __super = super }
  c.__nativeBase = super and super.__nativeBase or (base or "")
  c.__mt = { __class = c, __index = instance_index, __newindex = instance_newindex,
             __tostring = function(t)
               local f = c.ToString
               if f then return f(t) end
               return fullName
             end }
  setmetatable(c, { __index = super })
  classes[fullName] = c
  return c
end

function overload(c, name, types, fn)
  assert(type(c) == "table" and rawget(c, "__overloads"), "overload: not a class")
  local list = c.__overloads[name]
  if not list then list = {}; c.__overloads[name] = list end
  list[#list + 1] = { types = types, fn = fn }
end
)lua";

// The userdata behind each native object a script sees. object reads as null once the engine
// object is destroyed, which the callers test before use; keep, when set, shares ownership for as
// long as Lua holds the box. cls is resolved once, on pushing, and points into the domain's own
// class list.
struct NativeBox {
    Ref<Object> object;
    std::shared_ptr<Object> keep;
    const ClassBinding* cls = nullptr;
};

// The slot also tells which parts exist: 1 and above has z, 2 has w. Any type other than the two
// vectors lands on 2, so a fourth value type would need a branch of its own.
template <class V>
constexpr int VectorSlot() {
    if constexpr (std::is_same_v<V, Vector2>) return 0;
    else if constexpr (std::is_same_v<V, Vector3>) return 1;
    else return 2;
}

// ---- errors raised from C functions --------------------------------------
// Lua unwinds with longjmp, so no C++ object may be alive when it raises:
// messages are copied into a plain buffer first.
struct ErrorText {
    char text[1024] = {};
    // snprintf cuts longer messages to 1023 characters and always writes the terminator.
    void Set(const std::string& s) { std::snprintf(text, sizeof text, "%s", s.c_str()); }
};

// Call this after the scope holding strings, shared pointers and exceptions has closed, as the
// callers do with their inner block. The int return type lets a C function end with a plain return
// statement.
[[noreturn]] int RaiseError(lua_State* L, const ErrorText& e) {
    lua_pushstring(L, e.text);
    lua_error(L);
    std::abort();  // not reached
}

// ---- native objects ---------------------------------------------------------

void PushNative(lua_State* L, Object* object, std::shared_ptr<Object> keep = nullptr) {
    auto state = detail::StateOf(L);
    // May be null when no registered class matches; member lookups on such a box then find
    // nothing.
    const ClassBinding* cls = state->ClassOf(object);
    void* mem = lua_newuserdatauv(L, sizeof(NativeBox), 0);
    // The box is constructed before it gets its metatable, because NativeGc runs the destructor on
    // whatever carries that metatable.
    new (mem) NativeBox{Ref<Object>(object), std::move(keep), cls};
    luaL_setmetatable(L, kNativeMeta);
}

NativeBox* ToNative(lua_State* L, int index) {
    return static_cast<NativeBox*>(luaL_testudata(L, index, kNativeMeta));
}

// The native object behind argument `index`: a box, or a module instance
// whose counterpart is a box.
NativeBox* SelfBox(lua_State* L, int index) {
    if (NativeBox* b = ToNative(L, index)) return b;
    if (lua_type(L, index) == LUA_TTABLE) {
        lua_getfield(L, index, "__native");
        NativeBox* b = ToNative(L, -1);
        // The instance table still refers to the box, so the pointer stays valid after the stack
        // slot is gone.
        lua_pop(L, 1);
        return b;
    }
    return nullptr;
}

// Searches the class itself and then its bases by name, so the nearest definition wins. For Find
// on a RectTransform the first step misses and the second, Transform, has it. A base name that is
// not registered ends the walk as if there were no base.
const BoundMethod* FindMethod(const DomainState& s, const ClassBinding* c, const std::string& name) {
    for (; c; c = c->baseName.empty() ? nullptr : s.FindClass(c->baseName)) {
        auto it = c->methods.find(name);
        if (it != c->methods.end()) return &it->second;
    }
    return nullptr;
}

const BoundProperty* FindProperty(const DomainState& s, const ClassBinding* c, const std::string& name) {
    for (; c; c = c->baseName.empty() ? nullptr : s.FindClass(c->baseName)) {
        auto it = c->properties.find(name);
        if (it != c->properties.end()) return &it->second;
    }
    return nullptr;
}

// Copies the arguments from position from up to the top; methods pass 2 to leave out self. Tables
// and functions become ScriptRefs with registry slots of their own, so they stay valid after the
// Lua call returns.
std::vector<ScriptValue> CollectArgs(lua_State* L, int from) {
    std::vector<ScriptValue> args;
    const int top = lua_gettop(L);
    for (int i = from; i <= top; ++i) args.push_back(detail::ToValue(L, i));
    return args;
}

// Runs a bound method: upvalue 1 points to the BoundMethod and upvalue 2 is its name for messages.
// A script that writes go.SetActive(true) with a dot puts the boolean where self belongs, so
// SelfBox finds no object and the null-reference error is raised.
int CallMethod(lua_State* L) {
    ErrorText error;
    {
        auto* method = static_cast<const BoundMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* name = lua_tostring(L, lua_upvalueindex(2));
        NativeBox* box = SelfBox(L, 1);
        Object* self = box ? box->object.get() : nullptr;
        if (!self) {
            error.Set(std::string("NullReferenceException: method '") + name + "' called on a destroyed object");
        } else {
            try {
                ScriptValue result = (*method)(self, CollectArgs(L, 2));
                detail::Push(L, result);
                return 1;
            } catch (const std::exception& e) {
                error.Set(std::string(name) + ": " + e.what());
            }
        }
    }
    return RaiseError(L, error);
}

// The counterpart for functions without self: arguments start at 1, so Debug.Log(x) is right,
// while Debug:Log(x) would pass the Debug table as the first argument.
int CallFunction(lua_State* L) {
    ErrorText error;
    {
        auto* fn = static_cast<const BoundFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* name = lua_tostring(L, lua_upvalueindex(2));
        try {
            ScriptValue result = (*fn)(CollectArgs(L, 1));
            detail::Push(L, result);
            return 1;
        } catch (const std::exception& e) {
            error.Set(std::string(name) + ": " + e.what());
        }
    }
    return RaiseError(L, error);
}

int NativeIndex(lua_State* L) {
    ErrorText error;
    {
        NativeBox* box = ToNative(L, 1);
        std::string key = lua_tostring(L, 2) ? lua_tostring(L, 2) : "";
        auto state = detail::StateOf(L);
        // Methods are looked up before properties and bound into a new closure on every read. No
        // check for a destroyed object is made at this point; CallMethod makes it when the closure
        // is called.
        if (const BoundMethod* m = FindMethod(*state, box->cls, key)) {
            lua_pushlightuserdata(L, const_cast<BoundMethod*>(m));
            lua_pushstring(L, key.c_str());
            lua_pushcclosure(L, CallMethod, 2);
            return 1;
        }
        if (const BoundProperty* p = FindProperty(*state, box->cls, key)) {
            Object* self = box->object.get();
            if (!self) {
                error.Set("field '" + key + "' read on a destroyed object");
            } else {
                try {
                    detail::Push(L, p->get(self));
                    return 1;
                } catch (const std::exception& e) {
                    error.Set(key + ": " + e.what());
                }
            }
        } else {
            // An unknown name reads as nil, so a script can probe for a member; writing an unknown
            // name raises instead.
            lua_pushnil(L);
            return 1;
        }
    }
    return RaiseError(L, error);
}

// Assigns through the property's setter. A missing property and one without a setter give the same
// error, and that is tested before the object's life, so the message about a destroyed object
// appears just for fields that could be set.
int NativeNewIndex(lua_State* L) {
    ErrorText error;
    {
        NativeBox* box = ToNative(L, 1);
        std::string key = lua_tostring(L, 2) ? lua_tostring(L, 2) : "";
        auto state = detail::StateOf(L);
        const BoundProperty* p = FindProperty(*state, box->cls, key);
        Object* self = box->object.get();
        if (!p || !p->set) {
            error.Set("no settable field '" + key + "'");
        } else if (!self) {
            error.Set("field '" + key + "' set on a destroyed object");
        } else {
            try {
                p->set(self, detail::ToValue(L, 3));
                return 0;
            } catch (const std::exception& e) {
                error.Set(key + ": " + e.what());
            }
        }
    }
    return RaiseError(L, error);
}

// The prelude's instance_newindex asks this to decide where a write on a module instance goes.
// self.enabled = false has a setter and reaches the component; self.name = "x" has none on
// Component, so it is stored in the instance table and later reads return that value.
int NativeHasProp(lua_State* L) {
    NativeBox* box = ToNative(L, 1);
    const char* key = lua_tostring(L, 2);
    bool has = false;
    if (box && key) {
        auto state = detail::StateOf(L);
        const BoundProperty* p = FindProperty(*state, box->cls, key);
        has = p && p->set;
    }
    lua_pushboolean(L, has);
    return 1;
}

// Lua frees the memory block but knows nothing of the C++ members in it, so the destructor is run
// by hand to release the object reference and keep.
int NativeGc(lua_State* L) {
    if (NativeBox* box = ToNative(L, 1)) box->~NativeBox();
    return 0;
}

// Each push makes a new box, so identity has to be compared through the objects. Lua does not call
// this for a table against a userdata, which means a module instance never equals its own native
// box.
int NativeEq(lua_State* L) {
    NativeBox* a = ToNative(L, 1);
    NativeBox* b = ToNative(L, 2);
    lua_pushboolean(L, a && b && a->object.get() == b->object.get());
    return 1;
}

int NativeToString(lua_State* L) {
    NativeBox* box = ToNative(L, 1);
    Object* o = box ? box->object.get() : nullptr;
    if (!o) lua_pushstring(L, "null");
    else lua_pushfstring(L, "%s (%s)", o->name().c_str(), box->cls ? box->cls->name.c_str() : "object");
    return 1;
}

// ---- value types ---------------------------------------------------------------

template <class V>
V* ToVector(lua_State* L, int index) {
    return static_cast<V*>(luaL_testudata(L, index, kVectorMeta[VectorSlot<V>()]));
}

// The script receives a copy of the value. Writing t.position.x = 5 changes that temporary
// userdata and leaves the transform where it was; the whole vector has to be assigned back to the
// property.
template <class V>
void PushVector(lua_State* L, const V& v) {
    void* mem = lua_newuserdatauv(L, sizeof(V), 0);
    new (mem) V(v);
    luaL_setmetatable(L, kVectorMeta[VectorSlot<V>()]);
}

template <class V>
float* Component(V& v, const char* key) {
    if (!key || key[1] != '\0') return nullptr;
    switch (key[0]) {
        case 'x': return &v.x;
        case 'y': return &v.y;
        case 'z':
            // Parts a type lacks give nullptr, which the callers turn into nil on a read and an
            // error on a write: v.w on a Vector3 reads as nil.
            if constexpr (VectorSlot<V>() >= 1) return &v.z;
            return nullptr;
        case 'w':
            if constexpr (VectorSlot<V>() == 2) return &v.w;
            return nullptr;
        default: return nullptr;
    }
}

template <class V>
int VectorIndex(lua_State* L) {
    V* v = ToVector<V>(L, 1);
    float* c = Component(*v, lua_tostring(L, 2));
    if (c) lua_pushnumber(L, *c);
    else lua_pushnil(L);
    return 1;
}

template <class V>
int VectorNewIndex(lua_State* L) {
    V* v = ToVector<V>(L, 1);
    float* c = Component(*v, lua_tostring(L, 2));
    // Raising directly is fine here because just plain pointers are alive, so the jump skips no
    // destructor.
    if (!c) return luaL_error(L, "no field '%s' on a value type", lua_tostring(L, 2));
    *c = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}

template <class V>
int VectorNew(lua_State* L) {
    // Called as Vector3(x, y, z) (the table is argument 1) or Vector3.new(x, y, z).
    const int base = lua_type(L, 1) == LUA_TTABLE ? 2 : 1;
    V v{};
    // The first null entry ends the loop, so a Vector2 reads two arguments and a Quaternion four.
    // Omitted parts become 0: Vector3(1, 2) gives (1, 2, 0).
    float* parts[4] = {&v.x, &v.y, nullptr, nullptr};
    if constexpr (VectorSlot<V>() >= 1) parts[2] = &v.z;
    if constexpr (VectorSlot<V>() == 2) parts[3] = &v.w;
    for (int i = 0; i < 4 && parts[i]; ++i) *parts[i] = static_cast<float>(luaL_optnumber(L, base + i, 0));
    PushVector(L, v);
    return 1;
}

// A vector of another kind fails the type test and compares as unequal instead of raising.
template <class V>
int VectorEq(lua_State* L) {
    V* a = ToVector<V>(L, 1);
    V* b = ToVector<V>(L, 2);
    lua_pushboolean(L, a && b && *a == *b);
    return 1;
}

template <class V>
int VectorToString(lua_State* L) {
    V* v = ToVector<V>(L, 1);
    if constexpr (VectorSlot<V>() == 0) lua_pushfstring(L, "(%f, %f)", (double)v->x, (double)v->y);
    else if constexpr (VectorSlot<V>() == 1)
        lua_pushfstring(L, "(%f, %f, %f)", (double)v->x, (double)v->y, (double)v->z);
    else lua_pushfstring(L, "(%f, %f, %f, %f)", (double)v->x, (double)v->y, (double)v->z, (double)v->w);
    return 1;
}

template <class V>
void InstallVector(lua_State* L, const char* globalName) {
    luaL_newmetatable(L, kVectorMeta[VectorSlot<V>()]);
    lua_pushcfunction(L, VectorIndex<V>);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, VectorNewIndex<V>);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, VectorEq<V>);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, VectorToString<V>);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);
    // The constructor table: Vector3(x, y, z) or Vector3.new(x, y, z).
    lua_getglobal(L, globalName);
    // A table already installed under this name, for instance by a bound class, is extended and
    // not replaced, so its functions and constants remain.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    lua_pushcfunction(L, VectorNew<V>);
    lua_setfield(L, -2, "new");
    lua_newtable(L);
    lua_pushcfunction(L, VectorNew<V>);
    // For a call on the table itself Lua passes that table as argument 1, which is what VectorNew
    // tests to find its first number.
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_setglobal(L, globalName);
}

// ---- sandbox --------------------------------------------------------------------

int Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        luaL_tolstring(L, i, nullptr);
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    engine::Debug::Log(lua_tostring(L, -1));
    return 0;
}

// load(text [, chunkname]) for text only: precompiled chunks are refused and
// a reader function is not taken.
int LoadText(lua_State* L) {
    size_t len = 0;
    const char* text = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, "=(load)");
    if (luaL_loadbufferx(L, text, len, name, "t") != LUA_OK) {
        // The message is on top after a failed load; nil is moved beneath it so the script gets
        // nil and the message, as with the standard load.
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// Runs as the message handler, before the stack unwinds, so the traceback still shows where the
// error arose. Level 1 leaves this handler out of the listing. An error value that is not text is
// converted first.
int Traceback(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) msg = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// ---- JSON of module tables ----------------------------------------------------------

nlohmann::json TableToJson(lua_State* L, int index, int depth, std::set<const void*>& seen);

nlohmann::json ValueToJson(lua_State* L, int index, int depth, std::set<const void*>& seen) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return static_cast<bool>(lua_toboolean(L, index));
        case LUA_TNUMBER:
            // Keeps integers and floats apart, so 3 is written as 3 and 3.0 as 3.0.
            if (lua_isinteger(L, index)) return lua_tointeger(L, index);
            return lua_tonumber(L, index);
        case LUA_TSTRING: return std::string(lua_tostring(L, index));
        // The depth grows here, once for each nested table; the other kinds of value end the
        // recursion.
        case LUA_TTABLE: return TableToJson(L, index, depth + 1, seen);
        case LUA_TUSERDATA:
            if (auto* v = ToVector<Vector3>(L, index)) return {{"x", v->x}, {"y", v->y}, {"z", v->z}};
            if (auto* v = ToVector<Vector2>(L, index)) return {{"x", v->x}, {"y", v->y}};
            if (auto* v = ToVector<Quaternion>(L, index)) return {{"x", v->x}, {"y", v->y}, {"z", v->z}, {"w", v->w}};
            // Native object boxes have no JSON form and are written as null.
            return nullptr;
        default: return nullptr;
    }
}

// A table with a length above zero becomes an array of its elements 1 to n, and its named fields
// are dropped; anything else becomes an object of its text keys. An empty table is therefore {}
// and not []. The stack is as it was on return.
nlohmann::json TableToJson(lua_State* L, int index, int depth, std::set<const void*>& seen) {
    index = lua_absindex(L, index);
    const void* id = lua_topointer(L, index);
    if (depth > 64 || seen.count(id)) return nullptr;  // cycles and runaway nesting end as null
    // seen holds just the tables on the path from the root to here, since each is erased again on
    // the way out. A table used by two siblings is written twice; one that contains itself ends as
    // null.
    seen.insert(id);
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    nlohmann::json out;
    if (n > 0) {
        out = nlohmann::json::array();
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            out.push_back(ValueToJson(L, -1, depth, seen));
            lua_pop(L, 1);
        }
    } else {
        out = nlohmann::json::object();
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // The key's type is tested before lua_tostring, which would change a number key in
            // place and confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) {
                std::string key = lua_tostring(L, -2);
                // Names beginning with two underscores are internal, such as an instance's
                // __native, and are left out along with functions. Inside an array a function is
                // not skipped but written as null, so positions hold.
                if (!key.starts_with("__") && lua_type(L, -1) != LUA_TFUNCTION) out[key] = ValueToJson(L, -1, depth, seen);
            }
            // Drops the value but leaves the key, which lua_next needs to find the following pair.
            lua_pop(L, 1);
        }
    }
    seen.erase(id);
    return out;
}

// Pushes exactly one value, whatever the input. JSON null becomes nil, so a member that is null is
// simply absent from the table and a null array element leaves a gap: [1, null, 3] fills positions
// 1 and 3. The integer test precedes the general number test because the latter also holds for
// integers.
void PushJson(lua_State* L, const nlohmann::json& j, int depth) {
    if (depth > 64) {
        lua_pushnil(L);
        return;
    }
    if (j.is_boolean()) lua_pushboolean(L, j.get<bool>());
    else if (j.is_number_integer()) lua_pushinteger(L, j.get<lua_Integer>());
    else if (j.is_number()) lua_pushnumber(L, j.get<double>());
    else if (j.is_string()) lua_pushstring(L, j.get_ref<const std::string&>().c_str());
    else if (j.is_array()) {
        lua_createtable(L, static_cast<int>(j.size()), 0);
        lua_Integer i = 1;
        for (auto& e : j) {
            PushJson(L, e, depth + 1);
            lua_rawseti(L, -2, i++);
        }
    } else if (j.is_object()) {
        lua_createtable(L, 0, static_cast<int>(j.size()));
        for (auto& [k, v] : j.items()) {
            PushJson(L, v, depth + 1);
            lua_setfield(L, -2, k.c_str());
        }
    } else lua_pushnil(L);
}

int JsonToJson(lua_State* L) {
    ErrorText error;
    {
        // This may raise, so it has to stay ahead of the set and the string: the jump would skip
        // their destructors.
        luaL_checktype(L, 1, LUA_TTABLE);
        std::set<const void*> seen;
        std::string text;
        try {
            // dump throws when a text is not valid UTF-8; the exception must not pass through Lua,
            // so it becomes a Lua error further down.
            text = TableToJson(L, 1, 0, seen).dump();
        } catch (const std::exception& e) {
            error.Set(std::string("ToJson: ") + e.what());
        }
        if (!error.text[0]) {
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
    }
    return RaiseError(L, error);
}

int JsonFromJson(lua_State* L) {
    ErrorText error;
    {
        size_t len = 0;
        const char* text = luaL_checklstring(L, 1, &len);
        // With exceptions switched off, a failed parse is reported as a discarded value. The text
        // null parses successfully and gives nil without an error.
        nlohmann::json j = nlohmann::json::parse(text, text + len, nullptr, false);
        if (j.is_discarded()) {
            error.Set("FromJson: the text is not JSON");
        } else {
            PushJson(L, j, 0);
            return 1;
        }
    }
    return RaiseError(L, error);
}

// ---- installing the binding table ---------------------------------------------------------

// Class-level fields: upvalue 1 is the class binding.
int StaticIndex(lua_State* L) {
    // Lua consults __index just for keys absent from the class table, so installed functions and
    // constants come first. A key that is no static property reads as nil.
    ErrorText error;
    {
        auto* c = static_cast<const ClassBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* key = lua_tostring(L, 2);
        auto it = key ? c->staticProperties.find(key) : c->staticProperties.end();
        if (it == c->staticProperties.end()) {
            lua_pushnil(L);
            return 1;
        }
        try {
            detail::Push(L, it->second.get());
            return 1;
        } catch (const std::exception& e) {
            error.Set(c->name + "." + key + ": " + e.what());
        }
    }
    return RaiseError(L, error);
}

// Writes to a static property go to its setter, or raise if it has none. Other keys are stored
// with lua_rawset on the table, key and value already on the stack; a normal set would enter this
// handler again.
int StaticNewIndex(lua_State* L) {
    ErrorText error;
    {
        auto* c = static_cast<const ClassBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* key = lua_tostring(L, 2);
        auto it = key ? c->staticProperties.find(key) : c->staticProperties.end();
        if (it == c->staticProperties.end()) {
            // Anything else is the module's own field on the table.
            lua_rawset(L, 1);
            return 0;
        }
        if (!it->second.set) {
            error.Set(c->name + "." + key + " is read-only");
        } else {
            try {
                it->second.set(detail::ToValue(L, 3));
                return 0;
            } catch (const std::exception& e) {
                error.Set(c->name + "." + key + ": " + e.what());
            }
        }
    }
    return RaiseError(L, error);
}

// Builds the global table for one binding, extending a table already there. The closures hold raw
// pointers to entries of c, so c must be the domain's own copy and stay in place for as long as
// the state is open.
void InstallClass(lua_State* L, const ClassBinding& c) {
    lua_getglobal(L, c.name.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    for (auto& [name, fn] : c.functions) {
        lua_pushlightuserdata(L, const_cast<BoundFunction*>(&fn));
        lua_pushstring(L, (c.name + "." + name).c_str());
        lua_pushcclosure(L, CallFunction, 2);
        lua_setfield(L, -2, name.c_str());
    }
    for (auto& [name, value] : c.constants) {
        detail::Push(L, value);
        lua_setfield(L, -2, name.c_str());
    }
    if (!c.staticProperties.empty()) {
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<ClassBinding*>(&c));
        lua_pushcclosure(L, StaticIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_pushlightuserdata(L, const_cast<ClassBinding*>(&c));
        lua_pushcclosure(L, StaticNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);
    }
    if (c.is) {
        // The class's type name, for AddComponent / GetComponent with a native type.
        lua_pushstring(L, c.name.c_str());
        lua_setfield(L, -2, "__native");
    }
    lua_setglobal(L, c.name.c_str());
}

// Looks at the first byte alone. The load calls also pass mode "t", so Lua would refuse such a
// chunk by itself; this test gives an error that names the chunk.
bool IsBytecode(std::string_view source) { return !source.empty() && source[0] == LUA_SIGNATURE[0]; }

}  // namespace

// ---- DomainState -----------------------------------------------------------------------

DomainState::DomainState() { L = luaL_newstate(); }

// lua_close runs NativeGc for the boxes still alive, which releases their engine references.
// NativeGc does not use StateOf, and must not: shared_from_this throws once the last owner is
// gone.
DomainState::~DomainState() {
    if (L) lua_close(L);
}

const ClassBinding* DomainState::FindClass(const std::string& name) const {
    for (auto& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

const ClassBinding* DomainState::ClassOf(const Object* object) const {
    if (!object) return nullptr;
    const ClassBinding* best = nullptr;
    // The most derived: a class whose test holds and that no other holding
    // class derives from. Later registrations extend earlier ones, so the
    // last holding class that is not a base of the current best wins.
    for (auto& c : classes) {
        if (!c.is || !c.is(object)) continue;
        if (!best) {
            best = &c;
            continue;
        }
        // Walks from the candidate up through its bases and takes it if the walk meets the current
        // best. For a RectTransform object, Component is taken first, Transform replaces it and
        // RectTransform replaces that. A base listed after its derived class never meets the best,
        // so it changes nothing.
        for (const ClassBinding* b = &c; b; b = b->baseName.empty() ? nullptr : FindClass(b->baseName))
            if (b == best) {
                best = &c;
                break;
            }
    }
    return best;
}

namespace detail {

// Reads the pointer that the ScriptDomain constructor stores in the state's extra space.
// shared_from_this needs the DomainState to be owned by a shared_ptr already.
std::shared_ptr<DomainState> StateOf(lua_State* L) {
    DomainState* s = *static_cast<DomainState**>(lua_getextraspace(L));
    return s->shared_from_this();
}

void PushRef(lua_State* L, const ScriptRef& ref) {
    // Threads of a state share its extra space, so this holds for coroutines too.
    if (!ref || *static_cast<DomainState**>(lua_getextraspace(L)) != ref.domain().get()) {
        // A value from another domain cannot cross: it reads as nil here.
        lua_pushnil(L);
        return;
    }
    // Each path through this function pushes exactly one value, so callers can count stack slots
    // without asking whether the reference was valid.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref());
}

// Pushes one Lua value for each kind of ScriptValue. The trip is not fully reversible: bytes
// become a Lua string and come back from ToValue as text, and a list of strings comes back as a
// table reference.
void Push(lua_State* L, const ScriptValue& value) {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) lua_pushnil(L);
            else if constexpr (std::is_same_v<V, bool>) lua_pushboolean(L, v);
            else if constexpr (std::is_same_v<V, std::int64_t>) lua_pushinteger(L, v);
            else if constexpr (std::is_same_v<V, double>) lua_pushnumber(L, v);
            else if constexpr (std::is_same_v<V, std::string>) lua_pushlstring(L, v.data(), v.size());
            else if constexpr (std::is_same_v<V, ScriptBytes>)
                lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
            else if constexpr (std::is_same_v<V, ScriptStrings>) {
                lua_createtable(L, static_cast<int>(v.size()), 0);
                for (std::size_t i = 0; i < v.size(); ++i) {
                    lua_pushlstring(L, v[i].data(), v[i].size());
                    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
                }
            } else if constexpr (std::is_same_v<V, NativeObject>) {
                // A null or destroyed object is pushed as nil, so a script can test it with a
                // plain nil comparison.
                if (Object* o = v.object.get()) PushNative(L, o, v.keep);
                else lua_pushnil(L);
            } else if constexpr (std::is_same_v<V, Vector2> || std::is_same_v<V, Vector3> ||
                                 std::is_same_v<V, Quaternion>)
                PushVector(L, v);
            else if constexpr (std::is_same_v<V, ScriptRef>) PushRef(L, v);
        },
        value);
}

// Reads a value without removing it from the stack. Kinds with no counterpart, such as threads and
// foreign userdata, become nil.
ScriptValue ToValue(lua_State* L, int index) {
    // The index is made absolute because the table branch pushes a copy, which would shift a
    // negative index.
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE: return std::monostate{};
        case LUA_TBOOLEAN: return static_cast<bool>(lua_toboolean(L, index));
        case LUA_TNUMBER:
            if (lua_isinteger(L, index)) return static_cast<std::int64_t>(lua_tointeger(L, index));
            return static_cast<double>(lua_tonumber(L, index));
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            return std::string(s, len);
        }
        case LUA_TUSERDATA:
            if (NativeBox* b = ToNative(L, index)) return NativeObject{b->object, b->keep};
            if (auto* v = ToVector<Vector2>(L, index)) return *v;
            if (auto* v = ToVector<Vector3>(L, index)) return *v;
            if (auto* v = ToVector<Quaternion>(L, index)) return *v;
            return std::monostate{};
        case LUA_TTABLE:
        case LUA_TFUNCTION: {
            // luaL_ref pops what it stores, so a duplicate is given to it and the original slot
            // stays for the caller.
            lua_pushvalue(L, index);
            const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
            return ScriptRef(StateOf(L), ref);
        }
        default: return std::monostate{};
    }
}

// Expects the function and its nargs arguments on top. Returns the number of results, left where
// the function was, or -1 with the stack cut back to below the function and the message with its
// traceback in error.
int ProtectedCall(lua_State* L, int nargs, std::string* error) {
    const int funcIndex = lua_gettop(L) - nargs;
    lua_pushcfunction(L, Traceback);
    // Example: with the function at 5 and two arguments, top is 7 and funcIndex is 5. The handler
    // goes in at 5 and moves the function to 6; three results then land at 6 to 8, and removing
    // the handler shifts them to 5 to 7, so 7 - 5 + 1 gives 3.
    lua_insert(L, funcIndex);
    const int status = lua_pcall(L, nargs, LUA_MULTRET, funcIndex);
    lua_remove(L, funcIndex);
    if (status != LUA_OK) {
        if (error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_pop(L, 1);
        return -1;
    }
    return lua_gettop(L) - funcIndex + 1;
}

}  // namespace detail

// ---- ScriptRef -------------------------------------------------------------------------

ScriptRef::ScriptRef(std::shared_ptr<DomainState> domain, int ref) : domain_(std::move(domain)), ref_(ref) {}

// Each ScriptRef owns a registry slot of its own, so the value is registered again. Copying the
// number alone would make two handles release the same slot, which Lua may have reused by then.
ScriptRef::ScriptRef(const ScriptRef& other) : domain_(other.domain_) {
    if (other) {
        lua_rawgeti(domain_->L, LUA_REGISTRYINDEX, other.ref_);
        ref_ = luaL_ref(domain_->L, LUA_REGISTRYINDEX);
    }
}

ScriptRef& ScriptRef::operator=(const ScriptRef& other) {
    if (this != &other) {
        // The copy is registered before the old slot is released, so assigning a handle to the
        // same value cannot lose that value in between.
        ScriptRef copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ScriptRef::ScriptRef(ScriptRef&& other) noexcept : domain_(std::move(other.domain_)), ref_(other.ref_) {
    // A zero reference marks the source as empty, so its Release leaves the slot to the new owner.
    other.ref_ = 0;
}

ScriptRef& ScriptRef::operator=(ScriptRef&& other) noexcept {
    if (this != &other) {
        Release();
        domain_ = std::move(other.domain_);
        ref_ = other.ref_;
        other.ref_ = 0;
    }
    return *this;
}

ScriptRef::~ScriptRef() { Release(); }

void ScriptRef::Release() noexcept {
    // The slot is returned before the domain is let go: this handle may be the last owner, and
    // resetting first would close the state that luaL_unref needs. Clearing both members makes a
    // second Release harmless.
    if (domain_ && ref_ > 0) luaL_unref(domain_->L, LUA_REGISTRYINDEX, ref_);
    ref_ = 0;
    domain_.reset();
}

bool ScriptRef::isFunction() const {
    if (!*this) return false;
    lua_rawgeti(domain_->L, LUA_REGISTRYINDEX, ref_);
    const bool is = lua_type(domain_->L, -1) == LUA_TFUNCTION;
    lua_pop(domain_->L, 1);
    return is;
}

bool ScriptRef::isTable() const {
    if (!*this) return false;
    lua_rawgeti(domain_->L, LUA_REGISTRYINDEX, ref_);
    const bool is = lua_type(domain_->L, -1) == LUA_TTABLE;
    lua_pop(domain_->L, 1);
    return is;
}

bool ScriptRef::operator==(const ScriptRef& other) const {
    // Two empty handles are equal; an empty one never equals a filled one.
    if (!*this || !other) return !*this && !other;
    if (domain_ != other.domain_) return false;
    lua_State* L = domain_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
    // Slot numbers differ even for the same table, so the values themselves are compared, and raw,
    // which means a script's __eq has no say.
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

std::string ScriptTypeName(const ScriptValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) return "nil";
            else if constexpr (std::is_same_v<V, bool>) return "bool";
            else if constexpr (std::is_same_v<V, std::int64_t>) return "int";
            else if constexpr (std::is_same_v<V, double>) return "float";
            else if constexpr (std::is_same_v<V, std::string>) return "string";
            else if constexpr (std::is_same_v<V, ScriptBytes>) return "bytes";
            else if constexpr (std::is_same_v<V, ScriptStrings>) return "string[]";
            else if constexpr (std::is_same_v<V, NativeObject>) {
                // No domain is at hand here, so the name comes from the shared binding table and
                // not from a domain's copy.
                const ClassBinding* c = ScriptBindings::ClassOf(v.object.get());
                return c ? c->name : "object";
            } else if constexpr (std::is_same_v<V, Vector2>) return "Vector2";
            else if constexpr (std::is_same_v<V, Vector3>) return "Vector3";
            else if constexpr (std::is_same_v<V, Quaternion>) return "Quaternion";
            else return v.isFunction() ? "function" : "table";
        },
        value);
}

// Text for the log functions, which differs from Lua's print: std::to_string writes 0.5 as
// 0.500000, and tables and functions appear as <value> without their __tostring being called.
std::string ScriptValueText(const ScriptValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) return "nil";
            else if constexpr (std::is_same_v<V, bool>) return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>) return std::to_string(v);
            else if constexpr (std::is_same_v<V, std::string>) return v;
            else if constexpr (std::is_same_v<V, ScriptBytes>) return "<" + std::to_string(v.size()) + " bytes>";
            else if constexpr (std::is_same_v<V, ScriptStrings>) return "<" + std::to_string(v.size()) + " texts>";
            else if constexpr (std::is_same_v<V, NativeObject>) return v.object ? v.object->name() : "null";
            else return "<value>";
        },
        value);
}

void ThrowBadArgument(int index, const char* expected, const ScriptValue& got) {
    throw ScriptError("bad argument #" + std::to_string(index) + " (" + expected + " expected, got " +
                      ScriptTypeName(got) + ")");
}

// A failing function is logged by Invoke and returns nil here, so the caller cannot tell a failure
// from a nil result. Use ScriptDomain::Call where that matters.
ScriptValue CallScriptFunction(const ScriptRef& function, std::vector<ScriptValue> args) {
    if (!function) return std::monostate{};
    ScriptDomain domain(function.domain());
    InvokeResult r = domain.Call(function, args);
    return r.value;
}

// ---- ScriptDomain -------------------------------------------------------------------------

ScriptDomain::ScriptDomain() : state_(std::make_shared<DomainState>()) {
    // The extra space is filled before anything else because StateOf reads it, and Lua copies the
    // main thread's extra space into each new thread, which is how coroutines find the same
    // domain.
    lua_State* L = state_->L;
    *static_cast<DomainState**>(lua_getextraspace(L)) = state_.get();

    // Just these six libraries are opened; io, os, package and debug are not, so their globals do
    // not exist for scripts.
    static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_STRLIBNAME, luaopen_string},
                                    {LUA_TABLIBNAME, luaopen_table},    {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine}};
    for (auto& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // The base library brings dofile and loadfile, which read from disk; they are removed, and
    // load is replaced by the text version.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, LoadText);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    // string.dump only makes bytecode, which nothing here can load.
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    // One metatable serves all native objects. What a particular box offers depends on its cls,
    // looked up on each access.
    luaL_newmetatable(L, kNativeMeta);
    lua_pushcfunction(L, NativeIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, NativeNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, NativeGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, NativeEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, NativeToString);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);

    // This domain's copy of the binding table, then the globals over it.
    for (auto& c : ScriptBindings::Classes()) state_->classes.push_back(c);
    // The installed closures point into state_->classes, so the whole list is copied before the
    // first class is installed. Adding entries after this could move them and leave those pointers
    // dangling.
    for (auto& c : state_->classes) InstallClass(L, c);
    InstallVector<Vector2>(L, "Vector2");
    InstallVector<Vector3>(L, "Vector3");
    InstallVector<Quaternion>(L, "Quaternion");

    lua_newtable(L);
    lua_pushcfunction(L, JsonToJson);
    lua_setfield(L, -2, "ToJson");
    lua_pushcfunction(L, JsonFromJson);
    lua_setfield(L, -2, "FromJson");
    lua_setglobal(L, "JsonMapper");

    // The same table is kept in the registry, where GetType and TypeNames find it, and handed to
    // the prelude, where class() writes to it. It is the one record of declared module classes.
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kClassesKey);
    const int classes = lua_gettop(L);
    if (luaL_loadbufferx(L, kPrelude, std::strlen(kPrelude), "=prelude", "t") != LUA_OK) {
        engine::Debug::LogError(std::string("script prelude: ") + lua_tostring(L, -1));
        lua_settop(L, 0);
        return;
    }
    // The prelude takes the class table and NativeHasProp as its two arguments and keeps them as
    // locals, so neither becomes a global.
    lua_pushvalue(L, classes);
    lua_pushcfunction(L, NativeHasProp);
    std::string error;
    if (detail::ProtectedCall(L, 2, &error) < 0) engine::Debug::LogError("script prelude: " + error);
    lua_settop(L, 0);
}

// Wraps a running domain, as callers do with ref.domain(). Nothing is installed again, and several
// such handles may exist at once.
ScriptDomain::ScriptDomain(std::shared_ptr<DomainState> state) : state_(std::move(state)) {}

// Loads and runs a chunk for its effects, mainly its class declarations; results are discarded. If
// it fails halfway, globals and classes set before that point remain. error is written just on
// failure. The "@" before the name makes Lua treat it as a file name in messages.
bool ScriptDomain::RunChunk(const std::string& chunkName, std::string_view source, std::string* error) {
    lua_State* L = state_->L;
    if (IsBytecode(source)) {
        if (error) *error = chunkName + ": precompiled chunks are not loaded";
        return false;
    }
    const int top = lua_gettop(L);
    if (luaL_loadbufferx(L, source.data(), source.size(), ("@" + chunkName).c_str(), "t") != LUA_OK) {
        if (error) *error = lua_tostring(L, -1);
        lua_settop(L, top);
        return false;
    }
    std::string message;
    const bool ok = detail::ProtectedCall(L, 0, &message) >= 0;
    lua_settop(L, top);
    if (!ok && error) *error = message;
    return ok;
}

// Checks the syntax only: the compiled function is dropped from the stack without being called, so
// nothing is defined.
bool ScriptDomain::Compile(const std::string& chunkName, std::string_view source, std::string* error) {
    lua_State* L = state_->L;
    if (IsBytecode(source)) {
        if (error) *error = chunkName + ": precompiled chunks are not loaded";
        return false;
    }
    const int top = lua_gettop(L);
    const bool ok = luaL_loadbufferx(L, source.data(), source.size(), ("@" + chunkName).c_str(), "t") == LUA_OK;
    if (!ok && error) *error = lua_tostring(L, -1);
    lua_settop(L, top);
    return ok;
}

std::optional<ScriptType> ScriptDomain::GetType(const std::string& fullName) const {
    lua_State* L = state_->L;
    lua_getfield(L, LUA_REGISTRYINDEX, kClassesKey);
    lua_getfield(L, -1, fullName.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return std::nullopt;
    }
    ScriptType t;
    t.fullName = fullName;
    // class() passes the native base down the chain. With A declared on "MonoBehaviour" and B on
    // "A", both report "MonoBehaviour"; a class without a base reports an empty text.
    lua_getfield(L, -1, "__nativeBase");
    t.nativeBase = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    t.table = ScriptRef(state_, luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 2);
    return t;
}

std::vector<std::string> ScriptDomain::TypeNames() const {
    std::vector<std::string> names;
    lua_State* L = state_->L;
    lua_getfield(L, LUA_REGISTRYINDEX, kClassesKey);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Lua's table order is unspecified, so sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Every callable named `name` on the class at the top of the stack and its
// module bases, nearest first: the declared overloads of each class, then its
// plain function. Leaves the stack as it was.
void CollectCallables(lua_State* L, const std::shared_ptr<DomainState>& state, const std::string& name, bool ownOnly,
                      std::vector<ScriptMethod>& out) {
    // Walks on a copy, which the base replaces at each step, so the caller's class stays on the
    // stack and is the caller's to pop.
    lua_pushvalue(L, -1);
    while (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__overloads");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, name.c_str());
            if (lua_istable(L, -1)) {
                const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
                for (lua_Integer i = 1; i <= n; ++i) {
                    lua_rawgeti(L, -1, i);
                    ScriptMethod m;
                    m.name = name;
                    lua_getfield(L, -1, "types");
                    if (lua_istable(L, -1)) {
                        const lua_Integer k = static_cast<lua_Integer>(lua_rawlen(L, -1));
                        for (lua_Integer j = 1; j <= k; ++j) {
                            lua_rawgeti(L, -1, j);
                            m.types.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
                            lua_pop(L, 1);
                        }
                    }
                    lua_pop(L, 1);
                    lua_getfield(L, -1, "fn");
                    if (lua_isfunction(L, -1)) {
                        lua_Debug ar;
                        // With ">" lua_getinfo pops the function it inspects, so it gets a
                        // duplicate; the original is consumed by luaL_ref.
                        lua_pushvalue(L, -1);
                        lua_getinfo(L, ">u", &ar);
                        // A declared overload counts its listed types, so self is not included.
                        // Plain functions below take Lua's own count, which does include it and is
                        // corrected by AdjustForSelf.
                        m.paramCount = static_cast<int>(m.types.size());
                        m.vararg = ar.isvararg;
                        m.function = ScriptRef(state, luaL_ref(L, LUA_REGISTRYINDEX));
                        out.push_back(std::move(m));
                    } else {
                        lua_pop(L, 1);
                    }
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // rawget: lua_getfield would see the base's method through __index.
        lua_pushstring(L, name.c_str());
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_Debug ar;
            lua_pushvalue(L, -1);
            lua_getinfo(L, ">u", &ar);
            ScriptMethod m;
            m.name = name;
            m.paramCount = ar.nparams;
            m.vararg = ar.isvararg;
            m.function = ScriptRef(state, luaL_ref(L, LUA_REGISTRYINDEX));
            out.push_back(std::move(m));
        } else {
            lua_pop(L, 1);
        }
        if (ownOnly) break;
        lua_getfield(L, -1, "__super");
        // Removes the class just handled, so the stack holds a single class per step however long
        // the chain is. The loop ends when __super is nil.
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
}

}  // namespace

// Instance methods are written with ':' and so carry `self` as their first
// Lua parameter; the count a caller gives leaves it out. A plain function
// tells which by its first parameter's name.
static void AdjustForSelf(lua_State* L, ScriptMethod& m) {
    // Declared types already leave self out. An overload with an empty type list passes this test,
    // but its count is 0 and the check at the end keeps it from going negative.
    if (!m.types.empty()) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m.function.ref());
    // Without an activation record, lua_getlocal reads the parameter names of the function on top
    // and pushes nothing. For function C:Hit(d) the first name is self, so the count goes from 2
    // to 1.
    const char* first = lua_getlocal(L, nullptr, 1);
    lua_pop(L, 1);
    if (first && std::strcmp(first, "self") == 0 && m.paramCount > 0) --m.paramCount;
}

std::optional<ScriptMethod> ScriptDomain::GetMethod(const ScriptType& type, const std::string& name,
                                                    int paramCount) const {
    lua_State* L = state_->L;
    detail::PushRef(L, type.table);
    std::vector<ScriptMethod> all;
    CollectCallables(L, state_, name, false, all);
    lua_pop(L, 1);
    for (auto& m : all) {
        AdjustForSelf(L, m);
        // The first fit wins, nearest class first. A derived Hit with two parameters does not hide
        // a base Hit with one when one is asked for. A vararg function fits any count from its
        // fixed parameters up: one fixed parameter accepts 1, 2 or more.
        if (m.paramCount == paramCount || (m.vararg && paramCount >= m.paramCount)) return std::move(m);
    }
    return std::nullopt;
}

// Considers declared overloads alone and compares type names as text, in order. Plain functions
// carry no types and never match, and an empty list finds nothing.
std::optional<ScriptMethod> ScriptDomain::GetMethodExact(const ScriptType& type, const std::string& name,
                                                         const std::vector<std::string>& types) const {
    lua_State* L = state_->L;
    detail::PushRef(L, type.table);
    std::vector<ScriptMethod> all;
    CollectCallables(L, state_, name, false, all);
    lua_pop(L, 1);
    for (auto& m : all)
        if (!m.types.empty() && m.types == types) return std::move(m);
    return std::nullopt;
}

std::optional<ScriptMethod> ScriptDomain::GetMethodByName(const ScriptType& type, const std::string& name) const {
    lua_State* L = state_->L;
    detail::PushRef(L, type.table);
    std::vector<ScriptMethod> all;
    CollectCallables(L, state_, name, false, all);
    lua_pop(L, 1);
    if (all.empty()) return std::nullopt;
    AdjustForSelf(L, all.front());
    // The nearest class comes first, and within one class its declared overloads come before the
    // plain function. ScriptComponent::Forward relies on this to pick callbacks.
    return std::move(all.front());
}

bool ScriptDomain::DefinesOwn(const ScriptType& type, const std::string& name) const {
    lua_State* L = state_->L;
    detail::PushRef(L, type.table);
    std::vector<ScriptMethod> all;
    CollectCallables(L, state_, name, true, all);
    lua_pop(L, 1);
    return !all.empty();
}

// Makes an empty table with the class's shared metatable and runs no constructor or other module
// code. Fields are absent until something sets them, and methods are found through the metatable's
// __index.
ScriptRef ScriptDomain::Instantiate(const ScriptType& type) {
    lua_State* L = state_->L;
    lua_newtable(L);
    detail::PushRef(L, type.table);
    lua_getfield(L, -1, "__mt");
    lua_setmetatable(L, -3);
    lua_pop(L, 1);
    return ScriptRef(state_, luaL_ref(L, LUA_REGISTRYINDEX));
}

std::optional<ScriptType> ScriptDomain::TypeOf(const ScriptRef& instance) const {
    lua_State* L = state_->L;
    detail::PushRef(L, instance);
    // lua_getmetatable pushes nothing when there is no metatable, so in both failing cases just
    // the value itself is left to pop.
    if (!lua_istable(L, -1) || !lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    lua_getfield(L, -1, "__class");
    std::optional<ScriptType> t;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name");
        std::string name = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        // The type is looked up by name, so if a class has been declared again under that name,
        // the newer table is returned for older instances too.
        t = GetType(name);
    }
    lua_pop(L, 3);
    return t;
}

// Ties an engine object to a module instance, which is how native members become reachable through
// self. No owner is passed to PushNative, so the instance does not keep the object alive. The raw
// set avoids __newindex, and a null object clears the link.
void ScriptDomain::SetNative(const ScriptRef& instance, Object* native) {
    lua_State* L = state_->L;
    detail::PushRef(L, instance);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "__native");
        if (native) PushNative(L, native);
        else lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// The one path by which the engine calls module functions. An instance, if given, is passed first
// and becomes self. Errors are logged here and come back as ok false, so callers need not log
// again.
InvokeResult ScriptDomain::Invoke(const ScriptMethod& method, const ScriptRef* instance,
                                  std::span<const ScriptValue> args) {
    InvokeResult result;
    lua_State* L = state_->L;
    const int top = lua_gettop(L);
    detail::PushRef(L, method.function);
    int nargs = 0;
    if (instance) {
        detail::PushRef(L, *instance);
        ++nargs;
    }
    for (auto& a : args) {
        detail::Push(L, a);
        ++nargs;
    }
    std::string error;
    const int n = detail::ProtectedCall(L, nargs, &error);
    if (n < 0) {
        engine::Debug::LogError("script error in " + method.name + ": " + error);
    } else {
        result.ok = true;
        result.hasResult = n > 0;
        // Results start where the function was, at top + 1, and just the first is kept. hasResult
        // separates a function that returned nothing from one that returned nil.
        if (n > 0) result.value = detail::ToValue(L, top + 1);
    }
    // Restoring the saved top also covers nested calls, where a native method invoked by a script
    // calls back into the same state.
    lua_settop(L, top);
    return result;
}

InvokeResult ScriptDomain::Call(const ScriptRef& function, std::span<const ScriptValue> args) {
    ScriptMethod m;
    // The name serves the error log alone, since a bare function reference has none.
    m.name = "function";
    m.function = function;
    return Invoke(m, nullptr, args);
}

ScriptValue ScriptDomain::Global(const std::string& name) const {
    lua_State* L = state_->L;
    lua_getglobal(L, name.c_str());
    ScriptValue v = detail::ToValue(L, -1);
    lua_pop(L, 1);
    return v;
}

ScriptValue ScriptDomain::Field(const ScriptRef& table, const std::string& name) {
    if (!table) return std::monostate{};
    lua_State* L = table.domain()->L;
    detail::PushRef(L, table);
    ScriptValue v;
    if (lua_istable(L, -1)) {
        lua_pushlstring(L, name.data(), name.size());
        // The raw read sees just the table's own keys: nothing is inherited from a base class and
        // no module __index runs. Something that is not a table yields nil.
        lua_rawget(L, -2);
        v = detail::ToValue(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return v;
}

ScriptRef ScriptDomain::NewList(std::span<const ScriptValue> items) {
    lua_State* L = state_->L;
    lua_createtable(L, static_cast<int>(items.size()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A nil item keeps its position as a gap: 1, nil, 3 fills positions 1 and 3. The table's
        // length is then not well defined, so readers should not count on it.
        if (std::holds_alternative<std::monostate>(items[i])) continue;
        detail::Push(L, items[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return ScriptRef(state_, luaL_ref(L, LUA_REGISTRYINDEX));
}

ScriptStrings ScriptDomain::TableStrings(const ScriptRef& table) {
    ScriptStrings out;
    if (!table) return out;
    lua_State* L = table.domain()->L;
    detail::PushRef(L, table);
    if (lua_istable(L, -1)) {
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            size_t len = 0;
            // luaL_tolstring pushes the converted text above the element and leaves the element
            // unchanged, hence the two pops; s is copied out first because it is valid only while
            // that text exists. A number 3 comes out as "3".
            const char* s = luaL_tolstring(L, -1, &len);
            out.emplace_back(s, len);
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
    return out;
}

std::string ScriptDomain::ToJson(const ScriptRef& table) {
    if (!table) return "null";
    lua_State* L = table.domain()->L;
    detail::PushRef(L, table);
    std::set<const void*> seen;
    // Uses the same writer as the module's JsonMapper.ToJson. An empty handle or one to a function
    // gives the text null.
    std::string text = lua_istable(L, -1) ? TableToJson(L, -1, 0, seen).dump() : "null";
    lua_pop(L, 1);
    return text;
}

}  // namespace engine::script
