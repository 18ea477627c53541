// One shot of the face-sculpt batch tool at 1080x1920: a random face on 16
// slider groups (32 channels), the frame drawn (the reference scene's
// cylinder, bent by the sculpted bones), the bone-value file, the screen
// capture, its PNG and the write. The shot's frames run inside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <memory>

#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt/modify_data.h"
#include "bench/reference_scene.h"
#include "devtools/face_data/test_role_info.h"
#include "devtools/face_data/test_screen_shot.h"
#include "engine/core/player.h"
#include "engine/core/random.h"
#include "engine/gfx/screen_capture.h"
#include "engine/io/storage.h"

namespace {

using namespace engine;

// Argument: 0 the whole shot through the batch tool; 1 the shot's three
// frames alone; 2 a capture, its PNG and the write alone (the frame drawn
// before the timing).
void BM_SculptShot(benchmark::State& state) {
    constexpr int kW = 1080, kH = 1920;
    const std::string folder = "/tmp/stage-bench-face";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PlayerSettings settings;
    settings.screenWidth = kW;
    settings.screenHeight = kH;
    settings.persistentDataPath = folder;
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
    Random::Shared().Seed(33);
    {
        reference_scene::Scene scene = reference_scene::Build(0, 0, 1, false);
        auto* role = GameObject::Create("FemaleRole");
        auto* head = GameObject::Create("Bip001 Head");
        head->transform()->SetParent(role->transform(), false);
        GameObject::Find("Cylinder0")->transform()->SetParent(head->transform(), false);
        auto* mesh = role->AddComponent<avatar::MeshControl>();
        auto map = std::make_shared<avatar::ModifyDataGroupMap>();
        for (int g = 0; g < 16; ++g) {
            auto group = std::make_shared<avatar::ModifyDataGroup>();
            group->name = "group" + std::to_string(g);
            const std::string bone = "Bone" + std::to_string(3 * g + 2);
            for (auto [type, lo, hi] : {std::tuple{avatar::ModifyType::EulZ, -6.f, 6.f},
                                        std::tuple{avatar::ModifyType::ScaleX, 0.8f, 1.2f}}) {
                avatar::ModifyData m;
                m.name = bone;
                m.type = type;
                m.min = lo;
                m.max = hi;
                group->modifys.push_back(m);
            }
            map->Add(group);
        }
        // Bind each channel's bone, as the sculpt build does.
        for (const auto& group : map->groups())
            for (auto& m : group->modifys) {
                std::function<Transform*(Transform*)> find = [&](Transform* at) -> Transform* {
                    for (auto* c : at->children()) {
                        if (c->gameObject()->name() == m.name) return c;
                        if (auto* hit = find(c)) return hit;
                    }
                    return nullptr;
                };
                m.boneOjb = find(head->transform());
            }
        mesh->modifyDataGroups = map;
        mesh->modifyDatas = std::make_shared<avatar::ModifyDataGroupList>(map->groups());

        auto* canvas = GameObject::Create("Canvas");
        canvas->SetActive(false);
        auto* info = canvas->AddComponent<stage::Test_RoleInfo>();
        auto* tool = canvas->AddComponent<stage::Test_ScreenShot>();
        canvas->SetActive(true);
        info->RoleIns = role;
        info->RoleMeshCol = mesh;
        tool->RecordNumberOfTime = 0;
        Player::RunFrames(3);
        const int mode = static_cast<int>(state.range(0));
        for (auto _ : state) {
            if (mode == 0) {
                tool->RecordNumberOfTime = tool->AlreadySaveScreenShotCount + 1;
                tool->StartChangeFaceAndScreenShotAndSaveJson();
                while (tool->batchRunning()) Player::Frame();
            } else if (mode == 1) {
                Player::RunFrames(3);
            } else {
                auto picture = ScreenCapture::CaptureScreenshotAsTexture();
                const auto png = picture->EncodeToPNG();
                File::WriteAllBytes(folder + "/shot.png", png);
            }
        }
        if (mode == 0) state.counters["shots"] = tool->AlreadySaveScreenShotCount;
    }
    Player::Shutdown();
    Graphics::Reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SculptShot)->ArgName("part")->DenseRange(0, 2)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
