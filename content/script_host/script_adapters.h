#pragma once
// Cross-type adaptors: native stand-ins for module instances that derive
// from a native base. The adaptor overrides the base's virtual operations
// and forwards each to the module method of the same name, looked up on
// first use until found and then kept (one cache per forwarder); a missing
// method does nothing, except OnClose and the sample's TestVirtual and
// Value, which fall back to the base when missing or when called again
// while the forwarded one is still running. Every forward runs in the
// instance's own domain.
//
// `Adapt<Base>(domain, type)` makes the adaptor for a module class and its
// instance (no constructor runs) and makes the adaptor the instance's
// native counterpart. Main thread only.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/ui/manager.h"
#include "engine/script/script_domain.h"

namespace stage {

// What every adaptor holds: the domain, the module instance.
class ScriptAdapterBase {
public:
    virtual ~ScriptAdapterBase() = default;
    engine::script::ScriptDomain& m_Appdomain() { return domain_; }
    const engine::script::ScriptRef& ILInstance() const noexcept { return m_Instance; }
    const engine::script::ScriptType& instanceType() const noexcept { return type_; }

protected:
    ScriptAdapterBase(engine::script::ScriptDomain domain, engine::script::ScriptType type,
                      engine::script::ScriptRef instance)
        : domain_(std::move(domain)), type_(std::move(type)), m_Instance(std::move(instance)) {}

    // One forwarder's cache: looked up until found, then kept.
    struct Cached {
        std::optional<engine::script::ScriptMethod> method;
    };
    const engine::script::ScriptMethod* Lookup(Cached& cache, const char* name, int paramCount);
    engine::script::InvokeResult Forward(const engine::script::ScriptMethod& method, const UIParamList& args);

    engine::script::ScriptDomain domain_;
    engine::script::ScriptType type_;
    engine::script::ScriptRef m_Instance;
};

// The forwarders of Manager and Window (slot order of the Part's table).
template <class Base>
class LifecycleAdapter final : public Base, public ScriptAdapterBase {
public:
    LifecycleAdapter(engine::script::ScriptDomain domain, engine::script::ScriptType type,
                     engine::script::ScriptRef instance)
        : ScriptAdapterBase(std::move(domain), std::move(type), std::move(instance)) {
        m_ParamList.resize(3);
    }

    std::string ToString() const override;
    void Awake(UIParam p1, UIParam p2, UIParam p3) override { Forward3(m_Awake, "Awake", p1, p2, p3); }
    void Start(UIParam p1, UIParam p2, UIParam p3) override { Forward3(m_Start, "Start", p1, p2, p3); }
    void OnShow(UIParam p1, UIParam p2, UIParam p3) override { Forward3(m_OnShow, "OnShow", p1, p2, p3); }
    void OnDisable() override { Forward0(m_OnDisable, "OnDisable"); }
    void OnUpdate() override { Forward0(m_OnUpdate, "OnUpdate"); }
    void OnLateUpdate() override { Forward0(m_OnLateUpdate, "OnLateUpdate"); }
    void OnFixedUpdate() override { Forward0(m_OnFixedUpdate, "OnFixedUpdate"); }
    void OnClose() override;

private:
    void Forward3(Cached& cache, const char* name, UIParam& p1, UIParam& p2, UIParam& p3);
    void Forward0(Cached& cache, const char* name);

    Cached m_Awake, m_Start, m_OnShow, m_OnDisable, m_OnUpdate, m_OnLateUpdate, m_OnFixedUpdate, m_OnClose;
    mutable Cached m_ToString;
    UIParamList m_ParamList;  // reused by every three-argument forward
    bool m_OnCloseInvoking = false;
};

struct ManagerAdapter {
    using Adapter = LifecycleAdapter<Manager>;
};
struct WindowAdapter {
    using Adapter = LifecycleAdapter<Window>;
};

// ---- samples the module may use ----------------------------------------------

class TestClassBase : public engine::Object {
public:
    ~TestClassBase() override = default;
    virtual int Value() { return m_Value; }
    void setValue(int v) { m_Value = v; }
    virtual void TestVirtual(const std::string& str);
    virtual void TestAbstract(int gg) = 0;

protected:
    TestClassBase() = default;
    int m_Value = 0;
};

class InheritanceAdapter {
public:
    class Adapter final : public TestClassBase, public ScriptAdapterBase {
    public:
        Adapter(engine::script::ScriptDomain domain, engine::script::ScriptType type,
                engine::script::ScriptRef instance)
            : ScriptAdapterBase(std::move(domain), std::move(type), std::move(instance)) {
            param1.resize(1);
        }
        int Value() override;
        void TestVirtual(const std::string& str) override;
        void TestAbstract(int gg) override;

    private:
        Cached mTestAbstract, mTestVirtual, mGetValue;
        UIParamList param1;
        bool m_TestVirtualInvoking = false;
        bool m_GetValueInvoking = false;
    };
};

struct CLRBindingTestClass {
    static float DoSomeTest(int a, float b) { return static_cast<float>(a) + b; }
};

// Lookups for adaptors of message kinds that have no Lua counterpart; kept
// for module code that looks methods up the same way.
struct AdaptHelper {
    struct AdaptMethod {
        std::string Name;
        int ParamCount = 0;
        std::optional<engine::script::ScriptMethod> Method;
    };
    // The cached method, else the one found on `type` by name and count
    // (then cached); else throws "can't find the method: ...".
    static const engine::script::ScriptMethod& GetMethod(engine::script::ScriptDomain& domain,
                                                         const engine::script::ScriptType& type, AdaptMethod& m);
};

// Makes the adaptor of native base Base for module class `type`.
template <class Adaptor>
std::shared_ptr<Adaptor> Adapt(engine::script::ScriptDomain domain, const engine::script::ScriptType& type) {
    engine::script::ScriptRef instance = domain.Instantiate(type);
    auto adaptor = std::make_shared<Adaptor>(domain, type, instance);
    domain.SetNative(instance, adaptor.get());
    return adaptor;
}

}  // namespace stage
