// The settings readers: Launch.xml, Config.xml (both read from the package,
// byte-order mark first) and the server-list document.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_const.h"
#include "core/settings_files.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"

namespace {
// Folder the player is given as its streaming assets path. It is set once at start-up, and inputs
// then overwrite the settings files in it before a reader runs.
std::string package;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});
    // The process id gives parallel fuzzing processes separate folders, so none overwrites a file
    // another is about to read.
    const auto root = std::filesystem::temp_directory_path() / ("stage-settings-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "package");
    std::filesystem::create_directories(root / "persistent");
    package = (root / "package").string();
    engine::PlayerSettings settings;
    settings.streamingAssetsPath = package;
    settings.persistentDataPath = (root / "persistent").string();
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The selector byte is left out, so a one-byte input tests a reader on empty text.
    const std::string text(data + 1, data + size);
    // Byte values 0 and 3 pick Launch.xml, 1 and 4 Config.xml, 2 and 5 the server list, which is
    // parsed straight from memory.
    switch (data[0] % 3) {
        case 0:
            engine::File::WriteAllText(package + "/Launch.xml", text);
            stage::SettingsFiles::ReadLaunch();
            break;
        case 1:
            engine::File::WriteAllText(package + "/Config.xml", text);
            stage::SettingsFiles::LoadGameConfig();
            stage::AppConst::Reset();
            break;
        default: {
            stage::ServerListConfigData list;
            list.InitServerListConfigData(text);
        }
    }
    return 0;
}
