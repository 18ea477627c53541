/*
 * Exercises a Lua domain directly: which libraries a chunk can reach, how methods are found and
 * invoked, and how values, errors and callbacks cross between Lua and C++. Most tests load a
 * chunk, call into it through type and method handles or plain function references, and read the
 * outcome from globals. Native functions a chunk needs are bound on a Probe class before the
 * domain is loaded. The binding registry is shared state, which the fixture resets before and
 * after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "tests/support/player_fixture.h"

namespace engine::script {
namespace {

using ::testing::HasSubstr;

// Fixture with the engine bindings in place and no component serialization, which these tests do
// not need.
class ScriptDomainTest : public stage_test::PlayerFixture {
protected:
    // The reset comes before registration, so a Probe class bound by an earlier test cannot leak
    // into this one.
    void SetUp() override {
        PlayerFixture::SetUp();
        ScriptBindings::Reset();
        RegisterEngineBindings();
    }
    void TearDown() override {
        ScriptBindings::Reset();
        PlayerFixture::TearDown();
    }
    // The chunk is named fixture.lua, and a test below looks for that name in the logged errors. A
    // failed load is reported without ending the test, since a function with a return value cannot
    // use ASSERT.
    ScriptDomain Load(const std::string& source) {
        ScriptDomain d;
        std::string error;
        EXPECT_TRUE(d.RunChunk("fixture.lua", source, &error)) << error;
        return d;
    }
};

// The chunk records what it can reach in one table, which is checked as JSON text.
TEST_F(ScriptDomainTest, TheSandboxOffersOnlyTheBindingsAndSafeLibraries) {
    // Loading text must keep working while a chunk that begins with the escape byte must not. load
    // reports a refusal by returning nil and a message rather than raising, so the probe goes on
    // and stores false.
    ScriptDomain d = Load(R"(
        probe = {}
        for _, name in ipairs({"io", "os", "require", "dofile", "loadfile", "package", "debug", "collectgarbage"}) do
          probe[name] = _G[name] ~= nil
        end
        probe.string = string ~= nil and table ~= nil and math ~= nil and utf8 ~= nil and coroutine ~= nil
        probe.loadText = load("return 1 + 2")() == 3
        local f, err = load("\27Lua junk")
        probe.loadBytecode = f ~= nil
        probe.dump = string.dump ~= nil
        print("from the module", 7)
    )");
    const std::string json = ScriptDomain::ToJson(std::get<ScriptRef>(d.Global("probe")));
    for (const char* absent : {"\"io\":false", "\"os\":false", "\"require\":false", "\"dofile\":false",
                               "\"loadfile\":false", "\"package\":false", "\"debug\":false", "\"loadBytecode\":false",
                               "\"dump\":false"})
        EXPECT_THAT(json, HasSubstr(absent));
    EXPECT_THAT(json, HasSubstr("\"string\":true"));
    EXPECT_THAT(json, HasSubstr("\"loadText\":true"));
    // print writes to the engine log and joins its arguments with a tab, as in standard Lua.
    EXPECT_TRUE(LogContains(LogType::Log, "from the module\t7"));
}

// The three chunks fail at different stages: before compiling, while compiling and while running.
// One domain takes them in turn, so a refused chunk must leave it usable for the next.
TEST_F(ScriptDomainTest, PrecompiledAndBrokenChunksAreRefused) {
    ScriptDomain d;
    std::string error;
    EXPECT_FALSE(d.RunChunk("a.lua", std::string("\x1bLua\x54", 5), &error));
    EXPECT_THAT(error, HasSubstr("precompiled"));
    EXPECT_FALSE(d.RunChunk("b.lua", "this is not lua", &error));
    // A syntax error names the chunk it came from, so the name passed to RunChunk matters for
    // finding the source.
    EXPECT_THAT(error, HasSubstr("b.lua"));
    EXPECT_FALSE(d.RunChunk("c.lua", "error('boom at load')", &error));
    EXPECT_THAT(error, HasSubstr("boom at load"));
    // The traceback is collected at the point of the error, so a failure while loading can be
    // traced like one in a later call.
    EXPECT_THAT(error, HasSubstr("stack traceback"));
}

// InvokeFunc has two overloads with declared parameter types, while the other functions are plain
// and declare none. Inst uses the colon form and so has a hidden self. Each function called for
// its effect writes the global last, which tells the tests which body ran.
constexpr const char* kCalls = R"(
    local C = class("Fix.Calls")
    overload(C, "InvokeFunc", {"string", "string"}, function(m, p) last = "text:" .. m .. "," .. p end)
    overload(C, "InvokeFunc", {"string", "string", "bytes"}, function(m, p, d) last = "bytes:" .. m .. "," .. #d end)
    function C.Two(a, b) last = "two:" .. tostring(a) .. "," .. tostring(b) end
    function C.Nothing() end
    function C.Nil() return nil end
    function C.Many() return 5, 6 end
    function C.Fails() local t = nil; return t.field end
    function C:Inst(x) return self.base + x end
    local D = class("Fix.Derived", "Fix.Calls")
    function D.Own() return "own" end
)";

// Shows the two-step lookup a caller performs: first by the exact type names, then by the number
// of arguments.
TEST_F(ScriptDomainTest, MethodsAreFoundByExactTypesElseByCount) {
    ScriptDomain d = Load(kCalls);
    auto type = d.GetType("Fix.Calls");
    ASSERT_TRUE(type);
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* expectLast;  // nullptr: nothing is found
    } cases[] = {
        {"InvokeFunc", {std::string("m"), std::string("p")}, "text:m,p"},
        {"InvokeFunc", {std::string("m"), std::string("p"), ScriptBytes{1, 2, 3}}, "bytes:m,3"},
        // No exact overload for (int, string): the one with two parameters.
        {"InvokeFunc", {std::int64_t{4}, std::string("p")}, "text:4,p"},
        // A nil argument goes by count too.
        {"InvokeFunc", {std::string("m"), std::monostate{}, ScriptBytes{1}}, "bytes:m,1"},
        {"Two", {std::int64_t{4}, std::monostate{}}, "two:4,nil"},
        {"Two", {std::int64_t{4}}, nullptr},
        {"Absent", {}, nullptr},
    };
    for (const auto& c : cases) {
        // The argument count is part of the trace because the same method name appears in several
        // rows.
        SCOPED_TRACE(c.name + std::to_string(c.args.size()));
        std::vector<std::string> types;
        bool hasNil = false;
        for (auto& a : c.args) {
            types.push_back(ScriptTypeName(a));
            // A nil says nothing about the parameter type it is meant for, so one nil argument is
            // enough to skip the exact lookup.
            hasNil |= std::holds_alternative<std::monostate>(a);
        }
        auto m = hasNil ? std::nullopt : d.GetMethodExact(*type, c.name, types);
        // The count has to match: Two takes two parameters, so a call with one argument finds
        // nothing instead of being padded with nil.
        if (!m) m = d.GetMethod(*type, c.name, static_cast<int>(c.args.size()));
        if (!c.expectLast) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        // These functions are declared with a dot and take no self, hence no instance is passed.
        EXPECT_TRUE(d.Invoke(*m, nullptr, c.args).ok);
        // Consecutive rows that run expect different texts, so a value left over from the row
        // before cannot satisfy this check.
        EXPECT_EQ(std::get<std::string>(d.Global("last")), c.expectLast);
    }
}

// A function that returns nothing and one that returns nil both give an empty value; hasResult is
// what tells them apart. With several results the first is kept, so Many yields 5 and drops 6.
TEST_F(ScriptDomainTest, ResultsTellNothingFromNilAndErrorsEndOnlyTheirCall) {
    ScriptDomain d = Load(kCalls);
    auto type = d.GetType("Fix.Calls");
    const struct {
        const char* name;
        bool ok, hasResult;
        ScriptValue value;
    } cases[] = {
        {"Nothing", true, false, std::monostate{}},
        {"Nil", true, true, std::monostate{}},
        {"Many", true, true, std::int64_t{5}},
        {"Fails", false, false, std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = d.GetMethod(*type, c.name, 0);
        ASSERT_TRUE(m);
        // A Lua error comes back as ok being false, without a C++ exception, and its details go to
        // the log.
        InvokeResult r = d.Invoke(*m, nullptr, {});
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.hasResult, c.hasResult);
        EXPECT_EQ(ScriptTypeName(r.value), ScriptTypeName(c.value));
    }
    // These texts come from the Fails row, which reads a field of a nil local.
    EXPECT_TRUE(LogContains(LogType::Error, "attempt to index a nil value"));
    EXPECT_TRUE(LogContains(LogType::Error, "stack traceback"));
    EXPECT_TRUE(LogContains(LogType::Error, "fixture.lua"));
}

// Looks up a method of the base class through the derived type and calls it on a derived instance.
TEST_F(ScriptDomainTest, InstanceMethodsCountWithoutSelfAndBasesAreInherited) {
    ScriptDomain d = Load(kCalls);
    auto derived = d.GetType("Fix.Derived");
    ASSERT_TRUE(derived);
    // Inst is declared with a colon, so Lua itself sees self and x. The lookup counts x alone: 1
    // finds the method and 2 does not.
    EXPECT_FALSE(d.GetMethod(*derived, "Inst", 2));
    auto inst = d.GetMethod(*derived, "Inst", 1);
    ASSERT_TRUE(inst);
    ScriptRef obj = d.Instantiate(*derived);
    ASSERT_TRUE(d.RunChunk("set.lua", "function setBase(o) o.base = 40 end"));
    // The field base is written by a script function, since Inst reads it from the instance it is
    // called on.
    d.Call(std::get<ScriptRef>(d.Global("setBase")), std::vector<ScriptValue>{obj});
    // The instance is passed separately from the arguments and becomes self: 40 from the field
    // plus the argument 2 gives 42.
    InvokeResult r = d.Invoke(*inst, &obj, std::vector<ScriptValue>{std::int64_t{2}});
    EXPECT_EQ(std::get<std::int64_t>(r.value), 42);
    EXPECT_TRUE(d.DefinesOwn(*derived, "Own"));
    // DefinesOwn ignores inheritance, while GetMethod above found the same name through the base.
    EXPECT_FALSE(d.DefinesOwn(*derived, "Inst"));
    EXPECT_EQ(d.TypeOf(obj)->fullName, "Fix.Derived");
    EXPECT_FALSE(d.GetType("Fix.Unknown"));
}

// A name bound on the native counterpart is read and written there; any other name, such as mine,
// stays in the Lua instance.
TEST_F(ScriptDomainTest, InstancesReadAndWriteTheirCounterpartsFields) {
    ScriptDomain d = Load(R"(
        local M = class("Fix.M", "MonoBehaviour")
        function M:Touch()
          local before = self.gameObject.name
          self.enabled = false         -- a bound settable field of the counterpart
          self.mine = 3                -- the module's own
          return before
        end
    )");
    auto* go = GameObject::Create("holder");
    auto* comp = go->AddComponent<ScriptComponent>();
    auto type = d.GetType("Fix.M");
    ScriptRef obj = d.Instantiate(*type);
    // The link has to exist before Touch runs, because its first line already reads gameObject
    // through it.
    d.SetNative(obj, comp);
    InvokeResult r = d.Invoke(*d.GetMethod(*type, "Touch", 0), &obj, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::get<std::string>(r.value), "holder");
    EXPECT_FALSE(comp->enabled());
    EXPECT_EQ(std::get<std::int64_t>(ScriptDomain::Field(obj, "mine")), 3);
    // The write reached the component and left no copy in the instance. Such a copy would hide the
    // component's own value from later reads.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ScriptDomain::Field(obj, "enabled")));
}

// Vectors and quaternions have no shared identity across the boundary, so a change on one side
// must not show on the other.
TEST_F(ScriptDomainTest, ValueTypesCrossAsCopies) {
    // Declared ahead of the domain so that the captured reference is valid whenever the script
    // calls Take.
    Vector3 seen{};
    auto& probe = ScriptBindings::StaticClass("Probe");
    ScriptBindings::Function(probe, "Take", [&seen](Vector3 v) { seen = v; });
    ScriptBindings::Function(probe, "Give", [] { return Quaternion(0.5f, 0.5f, 0.5f, 0.5f); });
    ScriptDomain d = Load(R"(
        local v = Vector3(1, 2, 3)
        Probe.Take(v)
        v.x = 9                       -- after the call: the native copy keeps 1
        local q = Probe.Give()
        q.w = 0
        again = Probe.Give().w
        v2 = Vector2.new(4, 5)
        same = Vector3(1, 2, 3) == Vector3(1, 2, 3)
    )");
    EXPECT_EQ(seen, Vector3(1, 2, 3));
    // The script set w to 0 on the first result; a second call still gives 0.5, so the two results
    // are separate.
    EXPECT_EQ(std::get<double>(d.Global("again")), 0.5);
    EXPECT_EQ(std::get<Vector2>(d.Global("v2")), Vector2(4, 5));
    // The two vectors are distinct objects in Lua, so they are equal because their components are
    // compared.
    EXPECT_EQ(std::get<bool>(d.Global("same")), true);
}

// A Lua function passed where C++ expects a std::function must remain callable after the
// ScriptDomain object is destroyed.
TEST_F(ScriptDomainTest, ModuleFunctionsBecomeNativeCallbacksThatOutliveTheHandle) {
    // Lives outside the inner block, so the stored callbacks survive the domain handle created
    // there.
    std::vector<std::function<void(std::string)>> held;
    auto& probe = ScriptBindings::StaticClass("Probe");
    ScriptBindings::Function(probe, "Keep", [&held](std::function<void(std::string)> cb) { held.push_back(cb); });
    // Called with a string to check that an argument of the wrong type becomes a Lua error that
    // pcall can catch.
    ScriptBindings::Function(probe, "Int", [](int a) { return a * 2; });
    {
        ScriptDomain d = Load(R"(
            got = {}
            Probe.Keep(function(s) got[#got + 1] = s end)
            Probe.Keep(function(s) error("callback fails: " .. s) end)
            Probe.Keep(function(s) got[#got + 1] = s .. "!" end)
            ok, err = pcall(Probe.Int, "x")
        )");
        EXPECT_EQ(std::get<bool>(d.Global("ok")), false);
        EXPECT_THAT(std::get<std::string>(d.Global("err")), HasSubstr("bad argument #1 (int expected, got string)"));
    }
    // The domain handle is gone; the callbacks keep their domain alive.
    for (auto& cb : held) cb("loaded");
    EXPECT_TRUE(LogContains(LogType::Error, "callback fails: loaded"));
    held.clear();  // the last holder closes the state (sanitizer-checked)
}

// Covers what JSON cannot express: a function is left out and a table that contains itself gets
// null at that point.
TEST_F(ScriptDomainTest, ModuleTablesRoundTripThroughJson) {
    ScriptDomain d = Load(R"(
        local t = {name = "role", ids = {3, 1, 2}, nested = {ok = true, ratio = 0.25}, fn = function() end}
        t.self = t
        text = JsonMapper.ToJson(t)
        back = JsonMapper.FromJson('{"a": [1, {"b": "c"}], "n": 2.5}')
        b = back.a[2].b .. tostring(back.n)
        bad = pcall(JsonMapper.FromJson, "{nope")
    )");
    const auto text = std::get<std::string>(d.Global("text"));
    // Keys 1 to 3 without a gap make the table a JSON array, with its order kept.
    EXPECT_THAT(text, HasSubstr("\"ids\":[3,1,2]"));
    EXPECT_THAT(text, HasSubstr("\"nested\":{\"ok\":true,\"ratio\":0.25}"));
    EXPECT_THAT(text, HasSubstr("\"self\":null"));  // a cycle ends as null
    EXPECT_THAT(text, Not(HasSubstr("fn")));
    // JSON arrays become Lua tables counted from 1, so a[2] is the object holding b, and 2.5 is
    // appended as text.
    EXPECT_EQ(std::get<std::string>(d.Global("b")), "c2.5");
    // Malformed text raises an error instead of returning nil, so pcall reports false.
    EXPECT_EQ(std::get<bool>(d.Global("bad")), false);
}

// Empty items must not shift the ones after them, even when the list starts with one.
TEST_F(ScriptDomainTest, AListWithMissingItemsKeepsItsHolesAndPositions) {
    // The positions are read one by one, because ipairs stops at the first nil and the length of a
    // table with holes is not well defined.
    ScriptDomain d = Load(R"(
      function probe(t)
        seen = tostring(t[1]) .. "," .. tostring(t[2]) .. "," .. tostring(t[3]) .. "," .. tostring(t[4])
      end)");
    const struct {
        std::vector<ScriptValue> items;
        const char* seen;
    } cases[] = {
        {{std::monostate{}, std::string("0"), std::monostate{}}, "nil,0,nil,nil"},
        {{std::string("1"), std::monostate{}, std::string("5")}, "1,nil,5,nil"},
        {{std::monostate{}, std::monostate{}, std::monostate{}}, "nil,nil,nil,nil"},
        {{std::int64_t{7}, true, std::string("x"), 2.5}, "7,true,x,2.5"},
    };
    for (const auto& c : cases) {
        // The list is passed as a single argument. Rows with three items expect nil at the fourth
        // position, which shows that nothing extra is appended.
        d.Call(std::get<ScriptRef>(d.Global("probe")), std::vector<ScriptValue>{d.NewList(c.items)});
        EXPECT_EQ(std::get<std::string>(d.Global("seen")), c.seen);
    }
}

}  // namespace
}  // namespace engine::script
