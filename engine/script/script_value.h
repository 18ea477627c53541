#pragma once
// Values crossing between native code and a script domain.
//
// A ScriptValue is a copy: texts, byte arrays, text lists and the engine's
// value types (Vector2, Vector3, Quaternion) are copied both ways, so a
// module never holds a pointer into native memory. Engine objects cross as
// weak handles (`NativeObject`) that read as null once the object is
// destroyed. Module tables and functions cross as `ScriptRef`s, which keep
// their domain alive: a replaced domain lives on while anything made in it
// is still held, and every call into one runs in its own domain.
//
// Main thread only, like the domains themselves.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::script {

class ScriptDomain;
struct DomainState;

// A table or function that lives in a domain. Copies share the same Lua
// value; the last copy lets it go.
class ScriptRef {
public:
    ScriptRef() = default;
    ScriptRef(std::shared_ptr<DomainState> domain, int ref);
    ScriptRef(const ScriptRef& other);
    ScriptRef& operator=(const ScriptRef& other);
    ScriptRef(ScriptRef&& other) noexcept;
    ScriptRef& operator=(ScriptRef&& other) noexcept;
    ~ScriptRef();

    explicit operator bool() const noexcept { return domain_ && ref_ > 0; }
    bool isFunction() const;
    bool isTable() const;
    // The domain the value lives in (null for an empty ref).
    const std::shared_ptr<DomainState>& domain() const noexcept { return domain_; }
    int ref() const noexcept { return ref_; }
    bool operator==(const ScriptRef& other) const;

private:
    void Release() noexcept;
    std::shared_ptr<DomainState> domain_;
    int ref_ = 0;  // a slot of the domain's registry, 0 for none
};

// An engine object by weak handle. `keep` is set for a native value boxed
// for the module (a load result record): the module's handle then owns it.
struct NativeObject {
    Ref<Object> object;
    std::shared_ptr<Object> keep;
    bool operator==(const NativeObject& o) const { return object.raw() == o.object.raw(); }
};

using ScriptBytes = std::vector<std::uint8_t>;
using ScriptStrings = std::vector<std::string>;

// Nil, flag, integer, float, text, byte array, text list, engine object,
// 2-vector, 3-vector, quaternion, module table or function.
using ScriptValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, ScriptBytes, ScriptStrings,
                                 NativeObject, Vector2, Vector3, Quaternion, ScriptRef>;

// The type name a value matches in an overload's declared parameter types:
// "nil", "bool", "int", "float", "string", "bytes", "string[]", the engine
// object's bound class name (or "object"), "Vector2", "Vector3",
// "Quaternion", "table" or "function".
std::string ScriptTypeName(const ScriptValue& value);

// Readable form for the log.
std::string ScriptValueText(const ScriptValue& value);

}  // namespace engine::script
