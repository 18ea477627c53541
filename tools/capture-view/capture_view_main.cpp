// capture-view-gen: writes the face-capture view's template ("Arf") as a
// built-in resource of the sample package: the preview under its fitter,
// the capture component and its controls.

#include <cstdio>
#include <string>

#include "animation/mobile_zk.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"
#include "engine/ui/ui_assets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: capture-view-gen OUT.prefab.json\n");
        return 2;
    }
    engine::PlayerSettings settings;
    engine::Player::Start(settings);
    engine::RegisterUIAssetTypes();
    animation::Mobile_ZK::RegisterSerialization();
    engine::GameObject* templ = animation::Mobile_ZK::BuildTemplate("Arf");
    const std::string text = engine::ComponentSerialization::WriteTemplate(*templ).dump(2) + "\n";
    engine::Player::Shutdown();
    std::string error;
    if (!engine::File::WriteAllText(argv[1], text, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
