/*
 * Takes a test through a real load of a script module. RecordingModule() supplies Lua chunks,
 * Module() packs and signs them with key_, WritePersistentModule() puts the result on disk, and
 * RunCheckHotUpdate() runs the host's coroutine frame by frame until it ends. The loaded Lua code
 * reports back through Recorder into record_, and the host's own messages gather in answers_.
 * SetUp has to come first, since it makes the key and registers Recorder. ModuleServer answers
 * from its own thread, which is why waiting for a load sleeps in real time between frames.
 */
#pragma once
// A stage with the script host's pieces: a signing key whose public half is
// in the app package, a recording module (every call it gets is appended to
// `Record()`, tagged with the domain's generation), a behaviour to run the
// host's routines on, the host's answers, and a loopback module server.

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content/launch/game_launch.h"
#include "content/launch/launcher_seams.h"
#include "content/script_host/ilruntime_manager.h"
#include "core/callback_manager.h"
#include "core/ui/ui_manager.h"
#include "engine/core/player.h"
#include "engine/script/debug_service.h"
#include "engine/script/module_image.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {

// Serves "/<path>" with fixed bodies and statuses; counts requests.
class ModuleServer {
public:
    ModuleServer() {
        // One request per connection, so no idle connection is left to wait for at shutdown.
        server_.set_keep_alive_max_count(1);
        server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the lookup, so a request answered with 404 counts too.
            ++requests;
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/octet-stream");
        });
        // The system picks a free port, which base() then puts into the address.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor waits below until the server runs, so a request sent right after it
        // finds a listener.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread and the handler use this object, so the thread is joined before the members go;
    // destroying a joinable std::thread would end the program.
    ~ModuleServer() {
        server_.stop();
        thread_.join();
    }
    // The path needs its leading slash, as in "/2.3.4/HotFix_Project.dll", because it is compared
    // with the request path as a whole. Add routes before the first request: the server's threads
    // read the map without a lock.
    void Serve(const std::string& path, int status, std::string body) { routes_[path] = {status, std::move(body)}; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Atomic because the handler raises it on a server thread while the test reads and resets it.
    std::atomic<int> requests{0};

private:
    httplib::Server server_;
    std::map<std::string, std::pair<int, std::string>> routes_;
    int port_ = 0;
    std::thread thread_;
};

// The managers, bindings and seams are static, so both SetUp and TearDown reset them to keep one
// test's state out of the next.
class ScriptHostFixture : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        stage::ILRuntimeManager::Reset();
        stage::LauncherSeams::Reset();
        stage::UIManager::Reset();
        stage::GameLaunch::Reset();
        stage::ILRuntimeManager::debugPort = 0;
        engine::script::ScriptBindings::Reset();
        key_ = *engine::script::GenerateSigningKey();
        // The host checks a module's signature against this key, so it must be in the package
        // before the first load.
        WritePackageFile(stage::ILRuntimeManager::kPublicKeyFile, engine::script::KeyToHex(key_.publicKey));
        auto& recorder = engine::script::ScriptBindings::StaticClass("Recorder");
        engine::script::ScriptBindings::Function(recorder, "Add", [this](std::string s) { record_.push_back(s); });
        // Managers.lua calls this as its first statement, so generation_ is the number of the
        // newest domain that ran it: 1 after the first load, 2 after the second. A load that runs
        // no chunk leaves it alone.
        engine::script::ScriptBindings::Function(recorder, "NextGeneration", [this] { return ++generation_; });
        // Keeps the name and the second payload entry, as in "WakeUpUnityComplate:False"; with
        // fewer than two entries the name stands alone.
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            answers_.push_back(name + (payload.size() > 1 ? ":" + payload[1] : ""));
        });
        stage::ProgressManager::Instance().CreateTask("WakeUpUnity", {"UIPackage", "HFDllDownLoad", "InitRole"});
        hostObject_ = engine::GameObject::Create("routine host");
        host_ = hostObject_->AddComponent<engine::script::ScriptComponent>();
    }
    void TearDown() override {
        engine::script::DebugService::Stop();
        stage::ILRuntimeManager::Reset();
        stage::GameLaunch::Reset();
        stage::UIManager::Reset();
        stage::LauncherSeams::Reset();
        StageFixture::TearDown();
        // The bound functions capture this, so they are dropped before the fixture goes.
        engine::script::ScriptBindings::Reset();
    }

    // The recording module's chunks: the eleven managers (but `without`),
    // the interface and event managers and Main.
    static std::vector<engine::script::ModuleChunk> RecordingModule(const std::string& without = "") {
        // The name in `without` is spliced into the Lua text: "FaceMgr" gives `if name ~=
        // "FaceMgr"`, and that class is not declared. Awake adds "!args" when it gets a parameter
        // that is not nil.
        std::string managers = R"(
            generation = Recorder.NextGeneration()
            Recorder.Add(generation .. ":registered")
            local function add(s) Recorder.Add(generation .. ":" .. s) end
            for _, name in ipairs({"CameraMgr", "ScenesMgr", "EmojiMgr", "ObjectMgr", "ZKFaceMgr", "FaceMgr",
                                   "GameEffectMgr", "DynamicVideoMgr", "LogInMgr", "RoleLibMgr", "TheaterMgr"}) do
              if name ~= ")" + without + R"(" then
                local M = class("HotFix_Project." .. name, "Manager")
                function M:Awake(a, b, c)
                  local on = self.GameObject and self.GameObject.name or "none"
                  add(self.Name .. ".Awake@" .. on .. (a == nil and b == nil and c == nil and "" or "!args"))
                end
                function M:Start(a, b, c) add(self.Name .. ".Start") end
                function M:OnShow(a, b, c) add(self.Name .. ".OnShow") end
                function M:OnUpdate() add(self.Name .. ".OnUpdate") end
                function M:OnLateUpdate() add(self.Name .. ".OnLateUpdate") end
                function M:OnFixedUpdate() add(self.Name .. ".OnFixedUpdate") end
              end
            end
        )";
        // These entries carry no generation. The two InvokeFunc overloads differ in their
        // parameter lists, and the byte form records only the length of its data.
        std::string interfaces = R"(
            local I = class("HotFix_Project.InterfaceMgr")
            overload(I, "InvokeFunc", {"string", "string"}, function(m, p) Recorder.Add("text " .. m .. " " .. p) end)
            overload(I, "InvokeFunc", {"string", "string", "bytes"},
                     function(m, p, d) Recorder.Add("bytes " .. m .. " " .. p .. " " .. #d) end)
            local E = class("HotFix_Project.GamesEventMgr")
            function E.InvokeFunc(name, args) Recorder.Add("event " .. name .. " " .. table.concat(args, ",")) end
        )";
        // gmain reads the global generation when it is called, so Managers.lua has to have run by
        // then.
        std::string main = R"(
            local Main = class("HotFix_Project.Main")
            function Main.gmain() Recorder.Add(generation .. ":gmain") end
        )";
        return {{"Managers.lua", managers}, {"Interfaces.lua", interfaces}, {"Main.lua", main}};
    }

    // Packing also takes chunks that cannot load, such as a syntax error, so a test can give them
    // a valid signature.
    std::string Module(const std::vector<engine::script::ModuleChunk>& chunks) const {
        auto bytes = *engine::script::PackModule(chunks, key_.privateKey);
        return std::string(bytes.begin(), bytes.end());
    }

    // Replaces an earlier module, so one test can load several in turn.
    void WritePersistentModule(const std::string& bytes) {
        std::filesystem::create_directories(persistentDir() / "BundleAssets" / "hotfix");
        std::ofstream(persistentDir() / "BundleAssets" / "hotfix" / "HotFix_Project.dll", std::ios::binary) << bytes;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Player::Frame();
    }
    // Runs frames until `done` holds (at most `limit` frames, with real
    // waits so transfer threads get on).
    template <class F>
    bool FramesUntil(F done, int limit = 600) {
        // The condition is checked before each frame, so none runs if it already holds. The
        // default limit allows at least 0.6 s: 600 waits of 1 ms.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            engine::Player::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Runs the host's whole module routine with `action` as the binding step.
    void RunCheckHotUpdate(std::function<void()> action = {}) {
        bool finished = false;
        auto handle = host_->StartCoroutine(stage::ILRuntimeManager::Instance().CheckHotUpdate(std::move(action)));
        // Done means ended, not loaded: a refused module ends the routine as well. A timeout
        // leaves only this helper, so callers check loaded() themselves.
        ASSERT_TRUE(FramesUntil([&] { return handle.isDone(); }));
        (void)finished;
    }
    int CountRecord(const std::string& entry) const {
        return static_cast<int>(std::count(record_.begin(), record_.end(), entry));
    }

    engine::script::SigningKeyPair key_;
    std::vector<std::string> record_;
    std::vector<std::string> answers_;
    int generation_ = 0;
    engine::GameObject* hostObject_ = nullptr;
    engine::script::ScriptComponent* host_ = nullptr;
};

}  // namespace stage_test
