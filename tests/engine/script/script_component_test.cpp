/*
 * Runs Lua-defined components and routines on real game objects and checks what the engine and the
 * script each see of them. Bindings are registered first, then a domain loads a chunk, then
 * objects are created and player frames are run; results come back as Lua globals or table fields.
 * The binding and serialization registries are shared by the tests, so the fixture resets both
 * around each one. Frame counts are compared exactly, which ties the expectations to the player's
 * frame step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "tests/support/player_fixture.h"

namespace engine::script {
namespace {

using ::testing::HasSubstr;

// A native component with no script side, used to check that Lua gets a handle to the very object
// the C++ side finds.
class Spinner final : public MonoBehaviour {
    ENGINE_COMPONENT(Spinner)
public:
    Spinner() = default;
    float speed = 1.f;
};

// Fixture that starts each test with the engine bindings plus Spinner, known both as a bound class
// and as a serializable component name.
class ScriptComponentTest : public stage_test::PlayerFixture {
protected:
    // Spinner names MonoBehaviour as its base, so it is added after the engine's own bindings, and
    // those come after the reset that would wipe them.
    void SetUp() override {
        PlayerFixture::SetUp();
        ScriptBindings::Reset();
        RegisterEngineBindings();
        ScriptBindings::ObjectClass<Spinner>("Spinner", "MonoBehaviour");
        // The writer yields an empty object and the reader ignores its json, so creating a Spinner
        // by name needs no saved data.
        ComponentSerialization::Register(
            "Spinner", [](const Component&) { return nlohmann::json::object(); },
            [](GameObject& owner, const nlohmann::json&, TemplateReadContext&, std::string*) {
                owner.AddComponent<Spinner>();
                return true;
            });
    }
    // The registries are emptied before the base fixture shuts down, leaving no test class behind
    // for the next test.
    void TearDown() override {
        ScriptBindings::Reset();
        ComponentSerialization::Reset();
        PlayerFixture::TearDown();
    }
    // A failed load is reported with EXPECT, because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    ScriptDomain Load(const std::string& source) {
        ScriptDomain d;
        std::string error;
        EXPECT_TRUE(d.RunChunk("components.lua", source, &error)) << error;
        return d;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Player::Frame();
    }
};

// The counters live in the global table counts so that C++ can read them after the frames. Mover
// and Other are locals, reachable through the functions that close over them. attach looks
// components up by script class, by native class and by name, and asks for Other, which was never
// added.
constexpr const char* kModule = R"(
    counts = {}
    local function bump(k) counts[k] = (counts[k] or 0) + 1 end
    local Mover = class("Fix.Mover", "MonoBehaviour")
    function Mover:Awake() bump("Awake"); self.tag = self.gameObject.name end
    function Mover:Start() bump("Start") end
    function Mover:Update() bump("Update") end
    local Other = class("Fix.Other", "MonoBehaviour")

    function attach(go)
      local m = go:AddComponent(Mover)
      return m, go:GetComponent(Mover), go:GetComponent(Other), go:AddComponent(Spinner), go:GetComponent("Spinner")
    end
    function attachMissing(go) return pcall(function() return go:AddComponent("NoSuchType") end) end
    function nullReceiver(go) return pcall(function() return go:AddComponent(Mover) end) end
    function noTypeArgument(go) return go:AddComponent() end
)";

// Covers AddComponent and GetComponent called from Lua: with a script class, a native class, a
// name, an unknown name, no type, and a destroyed receiver.
TEST_F(ScriptComponentTest, GenericComponentCallsAreRedirected) {
    ScriptDomain d = Load(kModule);
    auto* go = GameObject::Create("body");
    // rawequal compares identity and bypasses any equality metamethod, so it proves that
    // GetComponent returns the same Lua table as AddComponent. noTypeArgument runs without pcall,
    // so an error raised there would fail the whole chunk.
    ASSERT_TRUE(d.RunChunk("t.lua", R"(
        local go = GameObject.Find("body")
        m, found, other, spinner, spinnerByName = attach(go)
        sameInstance = rawequal(m, found)
        missingOk, missingErr = attachMissing(go)
        local gone = GameObject.new("gone")
        gone.name = "gone"
        keep = gone
        none = noTypeArgument(go)
    )"));
    EXPECT_EQ(std::get<bool>(d.Global("sameInstance")), true);
    // A script class that was not added is nil even though another script component sits on the
    // same object.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.Global("other")));
    auto* spinner = go->GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(std::get<NativeObject>(d.Global("spinner")).object.get(), spinner);
    EXPECT_EQ(std::get<NativeObject>(d.Global("spinnerByName")).object.get(), spinner);
    EXPECT_EQ(std::get<bool>(d.Global("missingOk")), false);
    EXPECT_THAT(std::get<std::string>(d.Global("missingErr")), HasSubstr("no component type NoSuchType"));
    // A handle to a destroyed object is a null receiver.
    DestroyImmediate(GameObject::Find("gone"));
    // A second chunk is needed because the object has to be destroyed from C++ between storing the
    // handle in keep and using it.
    ASSERT_TRUE(d.RunChunk("null.lua", "nullOk, nullErr = nullReceiver(keep)"));
    EXPECT_EQ(std::get<bool>(d.Global("nullOk")), false);
    EXPECT_THAT(std::get<std::string>(d.Global("nullErr")), HasSubstr("NullReferenceException"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.Global("none")));
    // The adaptor is the instance's counterpart: the module read its object's name.
    auto m = std::get<ScriptRef>(d.Global("m"));
    // Mover writes tag in Awake, so the value also shows that the native counterpart was linked
    // before Awake ran.
    EXPECT_EQ(std::get<std::string>(ScriptDomain::Field(m, "tag")), "body");
}

// Adding to an active object and adding to an inactive one that is activated later must end with
// the same counts.
TEST_F(ScriptComponentTest, AModuleComponentWakesOnceAndGetsItsFrames) {
    const struct {
        const char* name;
        bool activeAtAdd;
    } cases[] = {{"active", true}, {"inactive then activated", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new domain per case starts with an empty counts table, so the totals do not add up
        // across cases.
        ScriptDomain d = Load(kModule);
        auto* go = GameObject::Create("holder");
        go->SetActive(c.activeAtAdd);
        d.Call(std::get<ScriptRef>(d.Global("attach")), std::vector<ScriptValue>{NativeObject{Ref<Object>(go)}});
        // For the object that is already active this changes nothing, and it must not wake the
        // component a second time.
        go->SetActive(true);
        Frames(3);
        auto counts = std::get<ScriptRef>(d.Global("counts"));
        EXPECT_EQ(std::get<std::int64_t>(ScriptDomain::Field(counts, "Awake")), 1);
        EXPECT_EQ(std::get<std::int64_t>(ScriptDomain::Field(counts, "Start")), 1);
        // Three frames give three updates, so the frame in which Start runs has its Update too.
        EXPECT_EQ(std::get<std::int64_t>(ScriptDomain::Field(counts, "Update")), 3);
        DestroyImmediate(go);
    }
}

// Follows one routine through a plain yield, a yield of seconds and a yield of a predicate, then
// ends it with an error.
TEST_F(ScriptComponentTest, ModuleRoutinesWaitAsTheyYieldAndDieWithTheirHost) {
    ScriptDomain d = Load(R"(
        steps = {}
        ready = false
        function run()
          steps[#steps + 1] = "start:" .. Time.frameCount()
          coroutine.yield()
          steps[#steps + 1] = "next:" .. Time.frameCount()
          coroutine.yield(0.2)           -- 0.2 s at 1/30 s a frame: 6 frames
          steps[#steps + 1] = "seconds:" .. Time.frameCount()
          coroutine.yield(function() return ready end)
          steps[#steps + 1] = "until:" .. Time.frameCount()
          error("routine fails")
        end
        function forever() while true do coroutine.yield() end end
    )");
    auto* go = GameObject::Create("host");
    auto* host = go->AddComponent<ScriptComponent>();
    // Taken before the start because the routine runs up to its first yield inside
    // StartScriptRoutine, in this same frame.
    const int start = Time::frameCount();
    ASSERT_TRUE(StartScriptRoutine(*host, std::get<ScriptRef>(d.Global("run"))).valid());
    // The routine resumes at start + 1, waits six more frames for the 0.2 s and reaches the
    // predicate at start + 7. Frame start + 8 finds ready still false.
    Frames(8);
    ASSERT_TRUE(d.RunChunk("ready.lua", "ready = true"));
    // The first of these frames, start + 9, sees ready and resumes the routine; its error is
    // logged and does not stop the frames.
    Frames(2);
    const auto steps = ScriptDomain::TableStrings(std::get<ScriptRef>(d.Global("steps")));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], "start:" + std::to_string(start));
    EXPECT_EQ(steps[1], "next:" + std::to_string(start + 1));
    EXPECT_EQ(steps[2], "seconds:" + std::to_string(start + 7));
    EXPECT_EQ(steps[3], "until:" + std::to_string(start + 9));
    EXPECT_TRUE(LogContains(LogType::Error, "routine fails"));

    // A routine whose host dies lets its thread go; a non-function is refused.
    auto handle = StartScriptRoutine(*host, std::get<ScriptRef>(d.Global("forever")));
    // An empty reference holds no function, and the handle returned for it is invalid.
    EXPECT_FALSE(StartScriptRoutine(*host, ScriptRef{}).valid());
    Destroy(go);
    Frames(2);
    // The forever routine has no end of its own, so being done can only come from the death of its
    // host.
    EXPECT_TRUE(handle.isDone());
}

}  // namespace
}  // namespace engine::script
