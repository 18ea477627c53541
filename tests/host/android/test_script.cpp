// The Java test host's stand-in for the script module and the launcher: queued
// commands are echoed back through their callback name, and the launcher's
// two entries answer under names of their own.

#include <jni.h>

#include "core/bridge_seams.h"
#include "core/callback_manager.h"
#include "core/message_manager.h"
#include "engine/core/game_object.h"

namespace {
int g_tag;
}

extern "C" JNIEXPORT void JNICALL Java_com_vendra_stage_test_StageHostTest_installTestScript(JNIEnv*, jclass) {
    using namespace stage;
    BridgeSeams::launcherInitFunc = [] { CallBackManager::instance().callBack("InitFunc", true); };
    BridgeSeams::switchOnLauncher = [](engine::GameObject& go) {
        CallBackManager::instance().callBack("LauncherOn", true, {go.name()});
    };
    // The launcher's object survives scene loads, as the real one does: the
    // stage is still in its bootstrap scene here.
    engine::DontDestroyOnLoad(engine::GameObject::Create("GameStart_Digital"));
    MessageManager::AddListener(
        MessageDefine::INTERFACE_INVOCATION,
        {&g_tag, "InvokeHotFixFunc", Listener3([](const std::string&, const std::string&, const ArgArray& args) {
             const auto& name = std::get<std::string>(args.at(0));
             std::string result = std::get<std::string>(args.at(1));
             if (args.size() > 2) result = "bytes:" + std::to_string(std::get<Bytes>(args[2]).size());
             CallBackManager::instance().callBack(name, true, {result});
         })});
}
