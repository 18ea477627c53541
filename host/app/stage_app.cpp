#include "host/app/stage_app.h"

#include "bridge/stage_boot.h"
#include "content/content_settings.h"
#include "content/content_startup.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "engine/anim/animation_assets.h"
#include "engine/core/game_object.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/gui_renderer.h"
#include "engine/gui/gui.h"

namespace stage {

namespace {
InitNativeInteraction* nativeQueue = nullptr;
}  // namespace

void StartStage(const StageAppOptions& options) {
    // The loaders see the settings Config.xml put into AppConst.
    ContentSettings::bundleMode = [] { return AppConst::BundleMode; };
    ContentSettings::bundleOnline = [] { return AppConst::BundleOnline; };
    ContentSettings::isEditor = [] { return AppConst::IsEditor; };
    ContentSettings::bundleServerUrl = [] { return std::string(STAGE_BUNDLE_SERVER_URL); };
    InstallContentStartupSeams();
    // Clip, controller and avatar assets must be readable before any bundle opens.
    engine::RegisterAnimationAssetTypes();

    // The bridge already registers this start with the host; a second
    // registration from the queue would send the host "UnityInitFinish" twice.
    InitNativeInteraction::registerWithHost = [] {};
    auto* queueObject = engine::GameObject::Create("InitNativeInteraction");
    engine::DontDestroyOnLoad(queueObject);
    nativeQueue = queueObject->AddComponent<InitNativeInteraction>();

    if (options.graphics && engine::Graphics::Initialize()) {
        engine::GUI::SetRenderer(std::make_shared<engine::GLGUIRenderer>());
    }
    BootStage();
}

InitNativeInteraction* NativeQueue() noexcept { return nativeQueue; }

}  // namespace stage
