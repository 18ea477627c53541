// The console scene's frame cost: a 1080x1920 "DevConsole" frame with the
// role panel showing a 32-item list (the highlight list), with the command
// board drawn over it and without.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "devtools/console/command_board.h"
#include "devtools/panels/role_test_panel.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/graphics.h"
#include "engine/ui/widgets.h"
#include "host/app/stage_app.h"

namespace {

using namespace engine;

// Starts a player on a small settings folder written to disk, opens the console scene with its
// test panels and filled list, and times single frames of it. The constructor does all the
// preparation and the destructor shuts the player down, so each run of a benchmark gets its own
// scene. Both benchmarks go through Frames and differ only in whether the command board is
// enabled.
struct ConsoleScene {
    ConsoleScene() {
        const auto root = std::filesystem::temp_directory_path() / "stage-devconsole-bench";
        std::filesystem::create_directories(root / "package");
        // The bootstrap's settings: folder mode, no archive, the main scene.
        auto settingsFile = [&](const char* name, const char* body) {
            // The temporary stream closes at the end of the statement, so each file is complete on
            // disk before the player starts. The three leading bytes are the UTF-8 byte order
            // mark.
            std::ofstream(root / "package" / name, std::ios::binary)
                << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Info>\n" << body << "</Info>\n";
        };
        settingsFile("Launch.xml", "  <HFDllUrl>http://127.0.0.1/</HFDllUrl>\n  <HotFixMode>0</HotFixMode>\n");
        settingsFile("Config.xml",
                     "  <BundleMode>0</BundleMode>\n  <BundleOnline>0</BundleOnline>\n  <DebugMode>0</DebugMode>\n"
                     "  <GameFrameRate>30</GameFrameRate>\n  <GameVesion>1.0.0</GameVesion>\n  <SVNVesion>r1</SVNVesion>\n");
        PlayerSettings settings;
        settings.screenWidth = 1080;
        settings.screenHeight = 1920;
        settings.persistentDataPath = (root / "persistent").string();
        settings.streamingAssetsPath = (root / "package").string();
        settings.dataPath = (root / "package").string();
        settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
        Player::Start(settings);
        Debug::setLogEnabled(false);
        stage::StartStage({.graphics = true, .startScene = "DevConsole"});
        Player::RunFrames(3);
        // The test panels show as after a creation; the highlight list fills
        // one item a frame.
        for (const char* name : {"Panels", "TestPanel", "OtherPanel"})
            if (auto* go = GameObject::FindIncludingInactive(name)) go->SetActive(true);
        // Invoke runs the button's listeners directly, without any pointer input.
        if (auto* go = GameObject::Find("ChengeHightLightButton")) go->GetComponent<Button>()->onClick.Invoke();
        // At one item a frame the 32 items need 32 frames; 40 leaves 8 to spare, so the filling
        // does not run into the timed frames.
        Player::RunFrames(40);
        board = GameObject::FindObjectOfType<stage::CommandBoard>();
        auto* panel = GameObject::FindObjectOfType<stage::CCTestController>();
        // Sums the items made over all lists of the panel, and stays 0 when no panel is found.
        items = 0;
        if (panel)
            for (auto& [list, made] : panel->PanelDic) items += static_cast<int>(made.size());
    }
    ~ConsoleScene() {
        // The player goes first, while the graphics its objects may still use exist.
        Player::Shutdown();
        Graphics::Reset();
    }
    stage::CommandBoard* board = nullptr;
    int items = 0;
};

// The library may call a benchmark several times while it looks for an iteration count; each call
// builds and tears down a whole scene outside the timed loop.
void Frames(benchmark::State& state, bool withBoard) {
    ConsoleScene scene;
    if (!scene.board) {
        state.SkipWithError("no command board in the scene");
        // Returning here still runs the scene's destructor, so the player is shut down on this
        // path too.
        return;
    }
    scene.board->setEnabled(withBoard);
    // Two untimed frames absorb the work of switching the board on or off.
    Player::RunFrames(2);
    for (auto _ : state) Player::Frame();
    // Reported with the times so that a list which did not fill shows up in the results.
    state.counters["list_items"] = scene.items;
}

void BM_DevConsoleFrameWithBoard(benchmark::State& state) { Frames(state, true); }
void BM_DevConsoleFrameWithoutBoard(benchmark::State& state) { Frames(state, false); }

BENCHMARK(BM_DevConsoleFrameWithBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DevConsoleFrameWithoutBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace


