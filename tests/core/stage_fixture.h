#pragma once
// A fresh player plus a clean stage: static settings, seams, bus, callback
// keys, progress tasks, logger, GUI, the main scene's builders and the
// scene build list back to their start, the log switch
// on, and helpers to fill the app package folder.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/bridge_seams.h"
#include "core/callback_manager.h"
#include "bridge/host_interface.h"
#include "core/message_manager.h"
#include "core/app_const.h"
#include "core/log/log.h"
#include "core/main_scene.h"
#include "core/progress_manager.h"
#include "core/startup_seams.h"
#include "engine/core/scene.h"
#include "engine/gui/gui.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class StageFixture : public PlayerFixture {
protected:
    void SetUp() override {
        ResetStage();
        PlayerFixture::SetUp();
        std::filesystem::create_directories(packageDir());
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        ResetStage();
    }

    static void ResetStage() {
        engine::Debug::setLogEnabled(true);
        stage::Log::Reset();
        stage::AppConst::Reset();
        stage::StartupSeams::Reset();
        stage::BridgeSeams::Reset();
        stage::MessageManager::Reset();
        stage::CallBackManager::Reset();
        stage::ProgressManager::Reset();
        stage::AndroidLink::SetHostFactory(nullptr);
        engine::GUI::Reset();
        stage::MainScene::Reset();
        engine::SceneManager::ClearBuild();
    }

    std::filesystem::path packageDir() const { return tempDir_ / "package"; }
    std::filesystem::path persistentDir() const { return tempDir_ / "persistent"; }

    void WritePackageFile(const std::string& name, const std::string& bytes) {
        std::ofstream(packageDir() / name, std::ios::binary) << bytes;
    }

    // A settings document as stored: byte-order mark, `Info` root, one
    // element per key (in map order).
    static std::string SettingsXml(const std::map<std::string, std::string>& keys) {
        std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Info>\n";
        for (auto& [k, v] : keys) xml += "  <" + k + ">" + v + "</" + k + ">\n";
        return xml + "</Info>\n";
    }

    static std::map<std::string, std::string> DefaultConfig() {
        return {{"DebugMode", "1"},     {"BundleMode", "1"},     {"BundleOnline", "0"},
                {"GameFrameRate", "30"}, {"GameVesion", "2.3.4"}, {"SVNVesion", "r812"}};
    }
};

}  // namespace stage_test
