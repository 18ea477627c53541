// The built-in dispatcher's three forms with no services bound: every row's
// field parsing runs on hostile text and bytes. Input: a selector byte (form
// and row), then the parameter text up to the first NUL, then the bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher/native_dispatcher.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});
    engine::PlayerSettings settings;
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    stage::NativeDispatcher::SetServices({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const auto textNames = stage::NativeDispatcher::TextCommandNames();
    static const auto byteNames = stage::NativeDispatcher::ByteCommandNames();
    const std::uint8_t form = data[0] % 3;
    const std::uint8_t row = data[1];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const std::size_t restSize = size - 2;
    const void* nul = std::memchr(rest, 0, restSize);
    const std::size_t textSize = nul ? static_cast<const char*>(nul) - rest : restSize;
    const std::string parameters(rest, textSize);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (nul) bytes.emplace(data + 2 + textSize + 1, data + size);
    stage::AppConst::DebugMode = (row & 0x80) != 0;
    switch (form) {
        case 0: stage::NativeDispatcher::CallUnity(textNames[row % textNames.size()], parameters); break;
        case 1: stage::NativeDispatcher::CallUnity(byteNames[row % byteNames.size()], parameters, bytes); break;
        default: stage::NativeDispatcher::CallUnityGetValue(textNames[row % textNames.size()], parameters); break;
    }
    // Keys pile up otherwise: no service ever answers them.
    stage::CallBackManager::Reset();
    return 0;
}
