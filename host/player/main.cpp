// stage-player: runs the stage headless from a command script, as the
// Android app would drive it. Answers go to standard output as JSON lines, the
// log to standard error (or --log FILE). --window shows the screen through
// SDL2 when there is a display. --camera-front / --camera-back feed the
// device cameras from an image, a folder of images, a video file or a V4L2
// device, and
// --camera-permission answers the camera permission. --scene NAME starts a
// development scene in place of "Main"; --realtime runs on the steady clock,
// frames paced to --fps, until the application quits (the window closes,
// or an interrupt).
//
// Exit status: 0 when the script ran to its end, 1 when a wait timed out or a
// verb failed, 2 for bad arguments or a bad script.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "animation/face_capture/pelmora_tables.h"
#include "engine/audio/microphone.h"
#include "engine/device/web_cam_texture.h"
#include "core/main_scene.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/gfx/screen_window.h"
#include "engine/io/path.h"
#include "engine/media/audio_decoder.h"
#include "engine/io/storage.h"
#include "engine/core/scene.h"
#include "core/settings_files.h"
#include "host/player/resource_server.h"
#include "host/player/runner.h"
#include "host/player/script.h"
#include "host/player/stage_services.h"

namespace {

struct Arguments {
    std::string package = STAGE_SAMPLE_PACKAGE;
    std::string persistent = "out/persistent";
    std::string screen = "1080x1920";
    int fps = 30;
    std::string script;
    int frames = 1;
    std::string log;
    std::string resourceServer;
    bool window = false;
    bool noGyro = false;
    std::string microphone = "silence";
    std::string cameraFront;
    std::string cameraBack;
    std::string cameraPermission = "granted";
    std::string scene;
    bool realtime = false;
};

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

// Device 0 is the back camera and device 1 the front one, as on a phone; a
// camera without a source opens and never delivers a picture.
bool ConfigureCameras(const Arguments& args) {
    auto open = [](const std::string& path, std::shared_ptr<engine::CameraFrameSource>& out) {
        if (path.empty()) return true;
        std::string error;
        auto source = engine::OpenFrameSource(path, &error);
        if (!source) {
            std::cerr << fmt::format("cannot use {} as a camera: {}\n", path, error);
            return false;
        }
        out = std::move(source);
        return true;
    };
    std::shared_ptr<engine::CameraFrameSource> back, front;
    if (!open(args.cameraBack, back) || !open(args.cameraFront, front)) return false;
    engine::WebCamTexture::SetDevices({{{"Camera 0", false}, back}, {{"Camera 1", true}, front}});
    engine::CameraPermission::setGranted(args.cameraPermission == "granted");
    return true;
}

// "none", "silence", "tone:HZ" or a sound file for the stand-in microphone.
bool ConfigureMicrophone(const std::string& feed) {
    if (feed == "none") {
        engine::Microphone::UseNoDevice();
    } else if (feed == "silence") {
        engine::Microphone::UseSilence();
    } else if (feed.rfind("tone:", 0) == 0) {
        char extra = 0;
        float hz = 0;
        if (std::sscanf(feed.c_str() + 5, "%f%c", &hz, &extra) != 1 || !(hz > 0)) return false;
        engine::Microphone::UseTone(hz);
    } else {
        std::string error;
        auto clip = engine::AudioDecoder::DecodeFile(feed, &error);
        if (!clip) {
            std::cerr << error << '\n';
            return false;
        }
        engine::Microphone::UseClip(std::move(clip));
    }
    return true;
}

bool ParseScreen(const std::string& text, int& width, int& height) {
    char x = 0;
    char extra = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &extra) == 3 && x == 'x' &&
           width > 0 && height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    CLI::App app{"Runs the avatar stage headless from a command script."};
    app.add_option("--package", args.package, "The app package folder (Launch.xml, Config.xml, bundles)");
    app.add_option("--persistent", args.persistent, "The persistent storage folder (created when missing)");
    app.add_option("--screen", args.screen, "Screen size in pixels, WxH");
    app.add_option("--fps", args.fps, "Frames per second of stage time")->check(CLI::PositiveNumber);
    app.add_option("--script", args.script, "The command script, or - for standard input");
    app.add_option("--frames", args.frames, "Frames to run after the script")->check(CLI::NonNegativeNumber);
    app.add_option("--log", args.log, "Write the log to this file instead of standard error");
    app.add_option("--resource-server", args.resourceServer,
                   "Serve this folder on a free loopback port as the resource package's server (HFDllUrl)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--microphone", args.microphone,
                   "The microphone: none, silence (default), tone:HZ or a sound file (WAV, AAC)");
    app.add_flag("--window", args.window, "Show the screen in a desktop window (needs a display)");
    app.add_flag("--no-gyro", args.noGyro, "Run as a device without a gyroscope");
    app.add_option("--camera-front", args.cameraFront,
                   "The front camera's pictures: an image, a folder of images (name order), a video file or a V4L2 device (/dev/videoN)");
    app.add_option("--camera-back", args.cameraBack, "The back camera's pictures, as --camera-front");
    app.add_option("--camera-permission", args.cameraPermission, "The answer to the camera permission")
        ->check(CLI::IsMember({"granted", "refused"}));
    app.add_option("--scene", args.scene,
                   "Start this scene in place of \"Main\" (a development scene, e.g. DevConsole)");
    app.add_flag("--realtime", args.realtime,
                 "Run on the steady clock, frames paced to --fps, until the application quits "
                 "(the window closes, or Ctrl-C)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    int width = 0;
    int height = 0;
    if (!ParseScreen(args.screen, width, height)) {
        std::cerr << fmt::format("--screen must be WxH with positive sizes, not \"{}\"\n", args.screen);
        return 2;
    }

    if (!ConfigureMicrophone(args.microphone)) {
        std::cerr << fmt::format("--microphone must be none, silence, tone:HZ or a readable sound file, not \"{}\"\n",
                                 args.microphone);
        return 2;
    }

    if (!ConfigureCameras(args)) return 2;
    // Packaged files are read by plain path, which must not depend on the
    // working folder of whoever reads them.
    {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(args.package, ec);
        if (!ec) args.package = absolute.lexically_normal().string();
    }
    ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;

    std::string scriptText;
    std::string dataFolder = ".";
    if (args.script == "-") {
        scriptText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!args.script.empty()) {
        std::string error;
        auto text = engine::File::ReadAllText(args.script, &error);
        if (!text) {
            std::cerr << fmt::format("cannot read the script {}: {}\n", args.script, error);
            return 2;
        }
        scriptText = std::move(*text);
        const std::string folder = engine::Path::GetDirectoryName(args.script);
        if (!folder.empty()) dataFolder = folder;
    }
    const auto script = stage_player::ParseScript(scriptText);
    if (!script.errors.empty()) {
        const std::string name = args.script == "-" || args.script.empty() ? "script" : args.script;
        for (const auto& e : script.errors) std::cerr << fmt::format("{}:{}: {}\n", name, e.lineNumber, e.message);
        return 2;
    }

    std::ofstream logFile;
    if (!args.log.empty()) {
        const std::string logFolder = engine::Path::GetDirectoryName(args.log);
        if (!logFolder.empty()) engine::Directory::CreateDirectory(logFolder);
        logFile.open(args.log, std::ios::app);
        if (!logFile) {
            std::cerr << fmt::format("cannot open the log file {}\n", args.log);
            return 2;
        }
        engine::Debug::SetConsoleSink([&logFile](engine::LogType, std::string_view text) {
            logFile << text << '\n';
            logFile.flush();
        });
    }

    if (!engine::Directory::Exists(args.package)) {
        engine::Debug::LogWarning(fmt::format("stage-player: no app package at {}", args.package));
    }
    std::string error;
    if (!engine::Directory::CreateDirectory(args.persistent, &error)) {
        std::cerr << fmt::format("cannot create the persistent folder {}: {}\n", args.persistent, error);
        return 2;
    }

    // The run's own resource server: Launch.xml's HFDllUrl gives way to its
    // address for every reader, and the patch flow runs in host mode.
    std::unique_ptr<stage_player::ResourceServer> resourceServer;
    if (!args.resourceServer.empty()) {
        resourceServer = std::make_unique<stage_player::ResourceServer>(args.resourceServer);
        if (!resourceServer->running()) {
            std::cerr << "cannot open a loopback port for the resource server\n";
            return 2;
        }
        stage::SettingsFiles::hfDllUrlOverride = resourceServer->base();
        engine::Debug::Log(fmt::format("stage-player: serving {} at {}", args.resourceServer, resourceServer->base()));
    }

    engine::PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = args.persistent;
    settings.streamingAssetsPath = args.package;
    settings.dataPath = args.package;
    if (args.realtime) settings.clock = std::make_shared<engine::SteadyClock>();
    else settings.clock = std::make_shared<engine::SteppedClock>(1.0 / args.fps);
    engine::Player::Start(settings);
    // Before the stage starts: the rig asks for the gyroscope once, at creation.
    if (args.noGyro) engine::InputDriver::SetGyroSupported(false);

    int status = 0;
    {
        stage_player::StageServices services;
        stage_player::Runner* runnerPtr = nullptr;
        stage_player::BootStage(
            services,
            [&runnerPtr](const std::string& name, const std::vector<std::string>& payload) {
                if (runnerPtr != nullptr) runnerPtr->OnAnswer(name, payload);
            },
            args.scene);
        if (!args.scene.empty() && !engine::SceneManager::HasScene(args.scene)) {
            std::string names;
            for (const auto& n : stage::MainScene::BuildListNames()) names += (names.empty() ? "" : ", ") + n;
            std::cerr << fmt::format("--scene: no scene \"{}\" in the build list ({})\n", args.scene, names);
            engine::Player::Shutdown();
            engine::Debug::SetConsoleSink(nullptr);
            return 2;
        }
        if (args.window) engine::ScreenWindow::Open("stage-player");
        if (args.realtime) {
            // Wall-clock frames: each frame ends no earlier than a frame
            // period after the last one.
            std::signal(SIGINT, OnInterrupt);
            std::signal(SIGTERM, OnInterrupt);
            const auto period = std::chrono::duration<double>(1.0 / args.fps);
            auto next = std::chrono::steady_clock::now();
            engine::Player::AddHook(engine::PlayerHook::Present, [period, next]() mutable {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                const auto now = std::chrono::steady_clock::now();
                if (next > now) std::this_thread::sleep_until(next);
                else next = now;
                if (interrupted) engine::Application::Quit();
            });
        }
        stage_player::Runner runner({args.fps, dataFolder, args.package, &std::cout, &std::cerr}, services);
        runnerPtr = &runner;
        status = runner.Run(script.lines);
        if (status == 0 && args.realtime) {
            while (!engine::Application::quitRequested() && !interrupted) engine::Player::Frame();
        } else if (status == 0) {
            engine::Player::RunFrames(args.frames);
        }
        engine::Player::Shutdown();
        runnerPtr = nullptr;
    }
    engine::Debug::SetConsoleSink(nullptr);
    return status;
}
