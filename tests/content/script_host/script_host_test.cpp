/*
 * Exercises the script host from outside: each test writes a signed module, runs the load routine,
 * and compares what the module recorded, what the host answered and what was logged. Two table
 * tests settle which modules are accepted and where they are fetched from; the others load a
 * module and then go through calls by name, the debug service, adaptors, callbacks and the config
 * reader. Where a test loads more than once, ILRuntimeManager is reset between loads and debugPort
 * is set again. Many checks compare record_ as a whole, so it is cleared before the step under
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_const.h"
#include "core/files/config_manager.h"
#include "records/cloth_slots.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "engine/core/application.h"
#include "engine/io/zip_archive.h"
#include "core/message_manager.h"
#include "core/progress_manager.h"
#include "content/script_host/handler_param_binding.h"
#include "tests/content/script_host/script_host_fixture.h"

namespace stage_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using stage::ILRuntimeManager;

// Part of the text the host logs when a module does not load; it has to change together with that
// message.
constexpr const char* kLoadFailed = "加载热更DLL失败，请确保已经通过VS打开编译过热更DLL";
constexpr const char* kDownloadFailed = "热更文件远程下载失败";

class ScriptHostTest : public ScriptHostFixture {};

// Each case goes through the same file path and routine, so only the bytes of the module decide
// the outcome. A refused module must leave no trace: no binding step, no chunk run and no answer
// to the host.
TEST_F(ScriptHostTest, AModuleThatFailsItsCheckIsAFailedLoadAndNothingOfItRuns) {
    // A valid key whose public half is not the one in the package.
    const auto otherKey = *engine::script::GenerateSigningKey();
    const std::string good = Module(RecordingModule());
    // One chunk changed after signing: the index and signature stay as they were.
    std::string tampered;
    {
        // Repacks the good module, copying the index, the signature and two chunks unchanged, so
        // that Main.lua alone no longer fits what was signed.
        auto zip = engine::ZipArchive::OpenBytes(std::vector<std::uint8_t>(good.begin(), good.end()));
        engine::ZipWriter out;
        for (const char* entry : {"index.json", "index.sig", "chunks/Managers.lua", "chunks/Interfaces.lua"})
            out.Add(entry, *zip->Read(entry));
        // Would leave an entry if it ran, so an empty record_ shows that it did not.
        out.Add("chunks/Main.lua", std::string("Recorder.Add('tampered')"));
        auto bytes = *out.Finish();
        tampered.assign(bytes.begin(), bytes.end());
    }
    // The same chunks as the good module, packed correctly; the key is the only difference.
    const auto otherSigned = *engine::script::PackModule(RecordingModule(), otherKey.privateKey);
    // The bytecode and syntax error cases are signed with the right key, so it is their content
    // that gets them refused. The bytecode chunk begins with the escape byte and "Lua" that mark
    // precompiled Lua.
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"good", good, true},
        {"chunk changed", tampered, false},
        {"other key", std::string(otherSigned.begin(), otherSigned.end()), false},
        {"bytecode", Module({{"Main.lua", std::string("\x1bLuaT", 5)}}), false},
        {"syntax error", Module({{"Main.lua", "local = 1"}}), false},
        {"empty", "", false},
        {"not a zip", "MZ\x90\x00 an assembly", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_.clear();
        answers_.clear();
        WritePersistentModule(c.bytes);
        // Counts the runs of the binding step, which has to happen once for a loaded module and
        // not at all for a refused one.
        int bound = 0;
        RunCheckHotUpdate([&] { ++bound; });
        EXPECT_EQ(ILRuntimeManager::Instance().loaded(), c.loads);
        // Nothing in the loop clears the log, so the good case has to come first: a failure line
        // from an earlier case would still be found.
        EXPECT_EQ(LogContains(engine::LogType::Error, kLoadFailed), !c.loads);
        EXPECT_EQ(bound, c.loads ? 1 : 0);
        // After a refused load generation_ still has the number of the last module that ran, and
        // the cleared record_ holds no entry for it.
        EXPECT_EQ(CountRecord(std::to_string(generation_) + ":gmain"), c.loads ? 1 : 0);
        if (!c.loads) {
            EXPECT_TRUE(record_.empty());  // no chunk ran: no registration
            EXPECT_TRUE(answers_.empty());  // a failed load is not reported to the host
        } else {
            EXPECT_TRUE(LogContains(engine::LogType::Error, "热更文件远程下载成功"));
        }
        // Drops the loaded domain, so that loaded() in the next case speaks for that case alone.
        ILRuntimeManager::Reset();
        ILRuntimeManager::debugPort = 0;
    }
}

// With a server address set, the package is no fallback while online: the 404 and refused cases
// have a packaged copy and still fail. Offline, the same setting loads the package without a
// request.
TEST_F(ScriptHostTest, TheModuleComesFromWhereTheSettingsSay) {
    ModuleServer server;
    const std::string module = Module(RecordingModule());
    stage::AppConst::GameVesion = "2.3.4";
    // The version is the first part of the request path, so a case picks its response by
    // GameVesion: 2.3.4 gets the module, 9.9.9 an empty body, and 1.0.0 has no route and gets 404.
    server.Serve("/2.3.4/HotFix_Project.dll", 200, module);
    server.Serve("/9.9.9/HotFix_Project.dll", 200, "");
    // The last two fields keep a failed download apart from a failed load. A 404 or a refused
    // connection sends the failure answer; an empty body with status 200 counts as downloaded, so
    // the load fails without an answer. In both situations the download step ends at 1.
    const struct {
        const char* name;
        std::string url;       // HFDllUrl
        const char* version;
        bool offline, persistentCopy, packagedCopy;
        bool loads;
        int serverRequests;
        float downloadProgress;  // "HFDllDownLoad" afterwards
        const char* answer;      // "" none
    } cases[] = {
        {"persistent copy", "", "2.3.4", false, true, true, true, 0, 0.f, ""},
        {"no copy: the package", "", "2.3.4", false, false, true, true, 0, 0.f, ""},
        {"no copy, offline: the failed request's empty body", "", "2.3.4", true, false, true, false, 0, 0.f, ""},
        {"server 200", server.base(), "2.3.4", false, false, false, true, 1, 1.f, ""},
        {"server 404", server.base(), "1.0.0", false, false, true, false, 1, 1.f, "WakeUpUnityComplate:False"},
        {"refused", "http://127.0.0.1:1/", "2.3.4", false, false, true, false, 0, 1.f, "WakeUpUnityComplate:False"},
        {"empty body", server.base(), "9.9.9", false, false, true, false, 1, 1.f, ""},
        {"offline: the package, never the server", server.base(), "2.3.4", true, false, true, true, 0, 1.f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes both copies left by the previous case, so the host finds just the ones this case
        // asks for.
        std::filesystem::remove_all(persistentDir() / "BundleAssets");
        std::filesystem::remove(packageDir() / "HotFix_Project.dll");
        if (c.persistentCopy) WritePersistentModule(module);
        if (c.packagedCopy) WritePackageFile("HotFix_Project.dll", module);
        stage::AppConst::HFDllUrl = c.url;
        stage::AppConst::GameVesion = c.version;
        // Copies the flag into the function, which the host keeps and calls later, instead of
        // referring to the loop's case.
        ILRuntimeManager::offlineMode = [offline = c.offline] { return offline; };
        // Without a new task the 1 reached by an earlier case would still be read as this case's
        // progress.
        stage::ProgressManager::Reset();
        stage::ProgressManager::Instance().CreateTask("WakeUpUnity", {"UIPackage", "HFDllDownLoad", "InitRole"});
        // Starts as true so that the false expected after a failed download is a visible change.
        stage::ProgressManager::Instance().SetTaskState("WakeUpUnity", true);
        answers_.clear();
        record_.clear();
        server.requests = 0;
        // Taken for each case because the log keeps the errors of the cases before it.
        const int before = CountLog(engine::LogType::Error);

        int bound = 0;
        RunCheckHotUpdate([&] { ++bound; });

        EXPECT_EQ(ILRuntimeManager::Instance().loaded(), c.loads);
        EXPECT_EQ(server.requests.load(), c.serverRequests);
        EXPECT_FLOAT_EQ(stage::ProgressManager::Instance().GetProgressFormId("WakeUpUnity", "HFDllDownLoad"),
                        c.downloadProgress);
        EXPECT_EQ(bound, c.loads ? 1 : 0);
        EXPECT_EQ(CountRecord(std::to_string(generation_) + ":gmain"), c.loads ? 1 : 0);
        if (*c.answer) {
            // Exactly one answer: a second report of the same failure would break this too.
            EXPECT_THAT(answers_, ElementsAre(c.answer));
            EXPECT_TRUE(LogContains(engine::LogType::Error, kDownloadFailed));
            EXPECT_FALSE(stage::ProgressManager::Instance().GetTaskState("WakeUpUnity"));
        } else {
            EXPECT_TRUE(answers_.empty());
        }
        EXPECT_GT(CountLog(engine::LogType::Error), before);  // success is logged at error level too
        ILRuntimeManager::Reset();
        ILRuntimeManager::debugPort = 0;
    }
}

// The argument types choose the overload first; if none fits exactly, the number of arguments
// does. A call that finds no class, method or count is dropped without an entry.
TEST_F(ScriptHostTest, BusEntriesReachTheModuleByExactTypesElseByCount) {
    WritePersistentModule(Module(RecordingModule()));
    // Before the load every delivery calls nothing.
    ILRuntimeManager::Instance().InvokeHotFixFunc("HotFix_Project.InterfaceMgr", "InvokeFunc",
                                                  {std::string("Early"), std::string("p")});
    RunCheckHotUpdate();
    // Drops what the load itself recorded, such as the registrations and gmain.
    record_.clear();
    auto& host = ILRuntimeManager::Instance();
    // In the "by count" case a text and a list fit neither overload, but only one takes two
    // parameters, so (string, string) gets the call. Its concatenation then fails on the table
    // before Recorder.Add runs.
    const struct {
        const char* name;
        std::string className, funcName;
        stage::ArgArray args;
        const char* recorded;  // nullptr: nothing is called
    } cases[] = {
        {"text form", "HotFix_Project.InterfaceMgr", "InvokeFunc", {std::string("SetRole"), std::string("1")},
         "text SetRole 1"},
        {"byte form", "HotFix_Project.InterfaceMgr", "InvokeFunc",
         {std::string("SetRole"), std::string("1"), stage::Bytes{1, 2, 3, 4}}, "bytes SetRole 1 4"},
        // (text, text list) matches no overload exactly: the one with two parameters.
        {"by count", "HotFix_Project.InterfaceMgr", "InvokeFunc",
         {std::string("List"), std::vector<std::string>{"a"}}, nullptr},
        {"unknown class", "HotFix_Project.Nope", "InvokeFunc", {std::string("a"), std::string("b")}, nullptr},
        {"unknown method", "HotFix_Project.InterfaceMgr", "Nope", {std::string("a"), std::string("b")}, nullptr},
        {"no overload of that count", "HotFix_Project.InterfaceMgr", "InvokeFunc", {std::string("a")}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_.clear();
        host.InvokeHotFixFunc(c.className, c.funcName, c.args);
        // The "by count" case is recognised by its name, so renaming it in the table means
        // changing the comparison here as well.
        if (c.recorded) {
            EXPECT_THAT(record_, ElementsAre(c.recorded));
        } else if (std::string(c.name) == "by count") {
            // Delivered to the (string, string) overload, which fails on the
            // list with its error logged; the call ends there.
            EXPECT_TRUE(LogContains(engine::LogType::Error, "attempt to concatenate a table value"));
        } else {
            EXPECT_TRUE(record_.empty());
        }
    }
    record_.clear();
    stage::MessageManager::AddListener(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                       {&host, "InvokeGameEventFunc", stage::Listener1([](const stage::ArgArray& a) {
                                            ILRuntimeManager::Instance().InvokeGameEventFunc(a);
                                        })});
    // Delivery happens within Dispatch, so the entry can be checked with no frame in between. The
    // list reaches Lua as a table, which the module joins with commas.
    stage::MessageManager::Dispatch(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                    {std::string("SpineFaceTraker"), std::vector<std::string>{"L1", "R2", "M3"}});
    EXPECT_THAT(record_, ElementsAre("event SpineFaceTraker L1,R2,M3"));
}

TEST_F(ScriptHostTest, OnlyDevelopmentBuildsStartTheDebugService) {
    // The false pass comes second, so a service still running from the first pass would show up
    // here.
    for (bool development : {true, false}) {
        SCOPED_TRACE(development);
        // Set before the load, because it is the load that starts the service.
        engine::Application::setDevelopmentBuild(development);
        WritePersistentModule(Module(RecordingModule()));
        RunCheckHotUpdate();
        ASSERT_TRUE(ILRuntimeManager::Instance().loaded());
        EXPECT_EQ(engine::script::DebugService::running(), development);
        ILRuntimeManager::Reset();
        ILRuntimeManager::debugPort = 0;
    }
    // The flag is application-wide and not part of what the fixture's shown resets cover, so the
    // test puts it back to true.
    engine::Application::setDevelopmentBuild(true);
}

// ---- adaptors ---------------------------------------------------------------------

constexpr const char* kAdapted = R"(
    local Full = class("Fix.Full", "Manager")
    function Full:Awake(a, b, c) Recorder.Add("Awake " .. tostring(a) .. " " .. tostring(c)) end
    function Full:OnUpdate() Recorder.Add("OnUpdate") end
    function Full:OnClose() Recorder.Add("OnClose"); rawget(self, "__native"):OnClose() end
    function Full:ToString() return "full manager" end
    local Bare = class("Fix.Bare", "Manager")
    local Sample = class("Fix.Sample", "TestClassBase")
    function Sample:TestVirtual(s) Recorder.Add("module " .. s); rawget(self, "__native"):TestVirtual("again") end
    function Sample:get_Value() return rawget(self, "__native").Value + 100 end
)";

// A native call on an adaptor goes to the module's method if the class has one, else to the base
// behaviour. Module code reaches the native object through "__native"; calling the method it is
// already in from there runs the base version, which is what stops the recursion.
TEST_F(ScriptHostTest, AdaptorsForwardToTheModuleAndFallBackToTheBase) {
    // The chunk declares no Main class, and the load succeeds all the same.
    WritePersistentModule(Module({{"Adapted.lua", kAdapted}}));
    RunCheckHotUpdate();
    auto& host = ILRuntimeManager::Instance();
    ASSERT_TRUE(host.loaded());

    auto full = host.Instantiate<stage::ManagerAdapter::Adapter>("Fix.Full");
    auto bare = host.Instantiate<stage::ManagerAdapter::Adapter>("Fix.Bare");
    ASSERT_TRUE(full && bare);
    // An unknown class gives an empty result and a logged error, not an exception.
    EXPECT_FALSE(host.Instantiate<stage::ManagerAdapter::Adapter>("Fix.Missing"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no class Fix.Missing"));

    // The empty second parameter keeps its place, so 3 arrives as c and the entry reads "Awake p1
    // 3".
    full->Awake(std::string("p1"), {}, std::int64_t{3});
    full->OnUpdate();
    bare->OnUpdate();  // missing: nothing
    bare->OnClose();   // missing: the base
    EXPECT_EQ(full->ToString(), "full manager");
    // With no ToString in the module, the class name is the answer.
    EXPECT_EQ(bare->ToString(), "Fix.Bare");
    // OnClose re-entered from the module falls back to the base instead of recursing.
    engine::script::ScriptDomain domain = full->m_Appdomain();
    full->OnClose();
    // A single "OnClose" entry shows that the module's method was entered once, although it calls
    // OnClose on the native object itself.
    EXPECT_THAT(record_, ElementsAre("Awake p1 3", "OnUpdate", "OnClose"));

    record_.clear();
    auto sample = host.Instantiate<stage::InheritanceAdapter::Adapter>("Fix.Sample");
    // Sets the base field to 7; the module's get_Value reads that field and adds 100, which makes
    // the 107 expected below.
    sample->setValue(7);
    // Goes out to the module and back: the module records "module hi", then calls the native
    // TestVirtual with "again", which ends in the base and its log line.
    sample->TestVirtual("hi");
    EXPECT_THAT(record_, ElementsAre("module hi"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "TestClassBase TestVirtual   str=again"));
    EXPECT_EQ(sample->Value(), 107);  // the module's getter; its own read of Value is the base field
    sample->TestAbstract(1);           // missing: nothing
    EXPECT_FLOAT_EQ(stage::CLRBindingTestClass::DoSomeTest(2, 0.5f), 2.5f);

    // Methods are looked up by name and parameter count, here Awake with three.
    stage::AdaptHelper::AdaptMethod wanted{"Awake", 3, std::nullopt};
    auto type = *domain.GetType("Fix.Full");
    EXPECT_EQ(stage::AdaptHelper::GetMethod(domain, type, wanted).name, "Awake");
    stage::AdaptHelper::AdaptMethod absent{"OnMessage", 2, std::nullopt};
    try {
        // A method that is not there throws, so the next line is reached only if the lookup
        // wrongly succeeds.
        stage::AdaptHelper::GetMethod(domain, type, absent);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The text is compared in full: class, method, base name and parameter count.
        EXPECT_STREQ(e.what(), "can't find the method: Fix.Full.OnMessage:Manager, paramCount=2");
    }
}

// The module hands three Lua functions to native code, which calls them later, after the load and
// outside any Lua call. An error in one must be logged and stop there, so that the next still
// runs.
TEST_F(ScriptHostTest, ModuleLoadCallbacksRunAndAFailingOneEndsOnlyItself) {
    WritePersistentModule(Module({{"Callbacks.lua", R"(
        function subscribe()
          Probe.Load(function(p) Recorder.Add("loaded " .. p.assetName .. " " .. tostring(p.isSucess)) end)
          Probe.Load(function(p) error("callback broke") end)
          Probe.Load(function(p) Recorder.Add("after " .. p.assetName) end)
        end
    )"}}));
    // Declared before Probe is bound, since the bound function keeps a reference to this vector
    // and fills it when the module calls Probe.Load.
    std::vector<stage::LoadCallBackHandler> handlers;
    auto& probe = engine::script::ScriptBindings::StaticClass("Probe");
    engine::script::ScriptBindings::Function(probe, "Load",
                                             [&handlers](stage::LoadCallBackHandler h) { handlers.push_back(h); });
    RunCheckHotUpdate();
    auto domain = ILRuntimeManager::Instance().ILRunAppDomain();
    // Loading only defines subscribe; this call is what fills handlers. std::get throws if the
    // global is not a script function.
    domain->Call(std::get<engine::script::ScriptRef>(domain->Global("subscribe")), {});
    auto param = std::make_shared<stage::HandlerParam>();
    param->assetName = "role/body.data";
    param->isSucess = true;
    // All three get the same param. An exception leaving the second handler would end this loop,
    // and the "after" entry would be missing.
    for (auto& h : handlers) h(param);
    EXPECT_THAT(record_, ElementsAre("loaded role/body.data true", "after role/body.data"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "callback broke"));
}

// ReadConfig is called from Lua with a role id and a record name without its extension. The bytes
// come back as a Lua string, which can hold zero bytes, and must equal what the native call
// returns.
TEST_F(ScriptHostTest, AModuleReadsEditorRecordsAsRecordBytes) {
    // The sample package's editor record, and a file that is no record.
    const auto editor = std::filesystem::path(engine::Application::dataPath()) / "Editor";
    // copy_file does not create directories, and it throws if the target already exists, so the
    // data path must not hold this record yet.
    std::filesystem::create_directories(editor);
    std::filesystem::copy_file(std::filesystem::path(STAGE_SAMPLE_PACKAGE) / "Editor" / "templete24600.config",
                               editor / "templete24600.config");
    // Is found by name but cannot be parsed, unlike "no_such_record", which has no file at all.
    std::ofstream(editor / "broken.config", std::ios::binary) << "\xff\xff\xff not a record";
    // The four bad names stand for a step out of the folder, an absolute path, an absent file and
    // an unreadable one. pcall turns each refusal into an entry, so one error does not end the
    // loop and the good record is still returned.
    WritePersistentModule(Module({{"Records.lua", R"(
        function readRecords()
          local record = ConfigManager.ReadConfig("role 9", "templete24600")
          for _, path in ipairs({"../templete24600", "/etc/hostname", "no_such_record", "broken"}) do
            local ok, err = pcall(ConfigManager.ReadConfig, "role 9", path)
            Recorder.Add(path .. (ok and " read" or " refused"))
          end
          return record
        end
    )"}}));
    RunCheckHotUpdate();
    auto domain = ILRuntimeManager::Instance().ILRunAppDomain();
    const auto result = domain->Call(std::get<engine::script::ScriptRef>(domain->Global("readRecords")), {});
    // Both checks are fatal because std::get below would throw on any other kind of result.
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(std::holds_alternative<std::string>(result.value));
    const auto& text = std::get<std::string>(result.value);
    // Copied from string to bytes so that it can be compared with the native result and parsed.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The very bytes the native reader gives: role id set, cloth paths cut.
    EXPECT_EQ(bytes, stage::ConfigManager::ReadConfig("role 9", "templete24600"));
    const auto record = records::Parse<Tutorial::RoleInfoPB>(bytes);
    // The id is the one passed as the first argument to ReadConfig.
    EXPECT_EQ(record.roleid(), "role 9");
    EXPECT_EQ(records::ReadClothSlot(record, 201), "Female_toufa_02_chang");
    // Only the presence of the four refusals matters, not their order or other entries; a name
    // that was read would end in " read" and be missed here.
    EXPECT_THAT(record_, ::testing::IsSupersetOf({"../templete24600 refused", "/etc/hostname refused",
                                                   "no_such_record refused", "broken refused"}));
}

}  // namespace
}  // namespace stage_test
