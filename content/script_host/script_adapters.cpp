/*
 * Lets module classes stand in for native ones: a virtual call on an adaptor is looked up by name
 * in the module class and forwarded to the module object. Methods that are found are cached in the
 * adaptor. Where the native base has behaviour of its own, it runs when the module has no such
 * method, and also when the module's method calls back into the same virtual; an "Invoking" flag
 * detects that second entry.
 */
#include "content/script_host/script_adapters.h"

#include <fmt/format.h>

#include "engine/core/debug.h"

namespace stage {

using engine::script::InvokeResult;
using engine::script::ScriptMethod;

// A negative paramCount searches by name alone. Only a hit is cached, so a missing method is
// searched for again at the next call. The pointer returned leads into the cache, which lives in
// the adaptor.
const ScriptMethod* ScriptAdapterBase::Lookup(Cached& cache, const char* name, int paramCount) {
    if (!cache.method)
        cache.method = paramCount < 0 ? domain_.GetMethodByName(type_, name) : domain_.GetMethod(type_, name, paramCount);
    return cache.method ? &*cache.method : nullptr;
}

InvokeResult ScriptAdapterBase::Forward(const ScriptMethod& method, const UIParamList& args) {
    // A copy: the call may drop the adaptor (a module closing its own window).
    engine::script::ScriptRef self = m_Instance;
    engine::script::ScriptDomain domain = domain_;
    return domain.Invoke(method, &self, args);
}

template <class Base>
void LifecycleAdapter<Base>::Forward3(Cached& cache, const char* name, UIParam& p1, UIParam& p2, UIParam& p3) {
    const ScriptMethod* m = Lookup(cache, name, 3);
    if (!m) return;
    m_ParamList[0] = p1;
    m_ParamList[1] = p2;
    m_ParamList[2] = p3;
    // Copied out of the cache because the call may destroy the adaptor, and the cached method with
    // it.
    ScriptMethod method = *m;
    Forward(method, m_ParamList);
}

template <class Base>
void LifecycleAdapter<Base>::Forward0(Cached& cache, const char* name) {
    const ScriptMethod* m = Lookup(cache, name, -1);
    if (!m) return;
    ScriptMethod method = *m;
    Forward(method, {});
}

template <class Base>
void LifecycleAdapter<Base>::OnClose() {
    const ScriptMethod* m = Lookup(m_OnClose, "OnClose", -1);
    // When the module's OnClose calls the base version, the call arrives here again with the flag
    // set and goes to the native code; without the flag the two would call each other endlessly.
    if (!m || m_OnCloseInvoking) {
        Base::OnClose();
        return;
    }
    ScriptMethod method = *m;
    m_OnCloseInvoking = true;
    Forward(method, {});
    m_OnCloseInvoking = false;
}

template <class Base>
std::string LifecycleAdapter<Base>::ToString() const {
    // Lookup fills the cache and so is not const, while ToString must be.
    auto* self = const_cast<LifecycleAdapter*>(this);
    // Only the module class's own override counts; the root's default is the name.
    if (!self->domain_.DefinesOwn(type_, "ToString")) return type_.fullName;
    const ScriptMethod* m = self->Lookup(m_ToString, "ToString", 0);
    if (!m) return type_.fullName;
    ScriptMethod method = *m;
    InvokeResult r = self->Forward(method, {});
    // An answer that is not text is ignored in favour of the class name.
    if (auto* s = std::get_if<std::string>(&r.value)) return *s;
    return type_.fullName;
}

// The template bodies are in this source file, so each base in use needs its instantiation here;
// another base without one would fail to link.
template class LifecycleAdapter<Manager>;
template class LifecycleAdapter<Window>;

void TestClassBase::TestVirtual(const std::string& str) {
    engine::Debug::Log("TestClassBase TestVirtual   str=" + str);
}

int InheritanceAdapter::Adapter::Value() {
    const ScriptMethod* m = Lookup(mGetValue, "get_Value", 0);
    // The flag lets a module getter read the native value: the inner call returns m_Value instead
    // of entering the getter again.
    if (!m || m_GetValueInvoking) return m_Value;
    ScriptMethod method = *m;
    m_GetValueInvoking = true;
    InvokeResult r = Forward(method, {});
    m_GetValueInvoking = false;
    if (auto* n = std::get_if<std::int64_t>(&r.value)) return static_cast<int>(*n);
    // A fractional answer is cut toward zero, 7.9 to 7 and -2.5 to -2. An answer that is no number
    // gives m_Value.
    if (auto* d = std::get_if<double>(&r.value)) return static_cast<int>(*d);
    return m_Value;
}

void InheritanceAdapter::Adapter::TestVirtual(const std::string& str) {
    const ScriptMethod* m = Lookup(mTestVirtual, "TestVirtual", 1);
    if (!m || m_TestVirtualInvoking) {
        TestClassBase::TestVirtual(str);
        return;
    }
    ScriptMethod method = *m;
    m_TestVirtualInvoking = true;
    param1[0] = str;
    Forward(method, param1);
    m_TestVirtualInvoking = false;
}

void InheritanceAdapter::Adapter::TestAbstract(int gg) {
    const ScriptMethod* m = Lookup(mTestAbstract, "TestAbstract", 1);
    // There is no native body to fall back on, so a missing method makes the call do nothing, and
    // no re-entry flag is needed.
    if (!m) return;
    ScriptMethod method = *m;
    // Widened to the 64-bit integer that script values use.
    param1[0] = static_cast<std::int64_t>(gg);
    Forward(method, param1);
}

const ScriptMethod& AdaptHelper::GetMethod(engine::script::ScriptDomain& domain,
                                           const engine::script::ScriptType& type, AdaptMethod& m) {
    // Once filled, the entry answers without looking at domain or type, so one AdaptMethod must
    // not be shared between classes or domains. After a throw it is still empty and the next call
    // searches again.
    if (m.Method) return *m.Method;
    m.Method = domain.GetMethod(type, m.Name, m.ParamCount);
    if (!m.Method)
        throw std::runtime_error(fmt::format("can't find the method: {0}.{1}:{2}, paramCount={3}", type.fullName, m.Name,
                                             type.nativeBase, m.ParamCount));
    return *m.Method;
}

}  // namespace stage
