// 2D skeletons: 100 copies of the sample 2D role, each dressed in five parts
// and held in the middle of a crossfade, stepped as the Animation hook steps
// them (update, apply, pose, mesh), and drawn at 1080x1920 on llvmpipe.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/skeleton2d/skeleton_component.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "tools/sample-content/spine_role.h"

namespace {

using namespace engine;
using namespace engine::skeleton2d;

constexpr int kRoles = 100;

struct Crowd {
    std::vector<SkeletonComponent*> roles;
    std::shared_ptr<RenderTexture> target;
};

std::shared_ptr<Texture2D> TextureOf(const sample_content::Image& im) {
    auto t = std::make_shared<Texture2D>(im.width, im.height, TextureFormat::RGBA32, false);
    t->setName(im.name);
    std::vector<Color32> px(static_cast<std::size_t>(im.width) * im.height);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = {im.rgba[4 * i], im.rgba[4 * i + 1], im.rgba[4 * i + 2], im.rgba[4 * i + 3]};
    t->SetPixels32(px);
    t->Apply(false);
    return t;
}

Crowd Build(int width, int height) {
    PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();

    // Every data of the sample set, pages as textures.
    std::map<std::string, std::shared_ptr<Object>> pages;
    std::map<std::string, std::shared_ptr<SkeletonData>> datas;
    const auto bundles = sample_content::BuildSpineBundles();
    for (const auto& b : bundles)
        for (const auto& a : b.assets)
            if (a.isImage) pages[a.name] = TextureOf(a.image);
    auto resolver = [&](const AssetReference& r) { return pages.count(r.asset) ? pages[r.asset] : nullptr; };
    for (const auto& b : bundles)
        for (const auto& a : b.assets)
            if (a.type == "SkeletonData") datas[a.name] = SkeletonFormat::Read(a.json, resolver, nullptr);

    auto role = datas["spine_role_4"];
    auto dressed = std::make_shared<Skin>("character-base");
    dressed->AddSkin(*role->FindSkin("Base_skin"));
    for (const char* part : {"hair_01", "jacket_01", "skirt_01", "hat_01", "wings_01"})
        dressed->AddSkin(*datas[part]->FindSkin(part));

    Crowd crowd;
    for (int i = 0; i < kRoles; ++i) {
        auto* go = GameObject::Create("role" + std::to_string(i));
        go->transform()->setPosition({(i % 10 - 4.5f) * 0.5f, (i / 10) * 0.3f - 1.5f, 0});
        auto* c = go->AddComponent<SkeletonComponent>();
        c->setSkeletonData(role);
        c->skeleton()->SetSkin(dressed);
        c->skeleton()->SetSlotsToSetupPose();
        c->state()->SetAnimation(0, "a_04_skill", true);
        c->Step(0.1f + 0.01f * i);
        // A fade that never ends: every frame mixes both animations.
        auto entry = c->state()->SetAnimation(0, "a_05_lose", true);
        entry->mixDuration = 1e9f;
        crowd.roles.push_back(c);
    }
    crowd.target = std::make_shared<RenderTexture>(width, height, 24);
    auto* cam = GameObject::Create("Camera")->AddComponent<Camera>();
    cam->transform()->setPosition({0, 0, -6});
    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setTargetTexture(crowd.target);
    return crowd;
}

void Teardown() {
    Player::Shutdown();
    Graphics::Reset();
}

// Update, apply, pose and mesh of all 100 roles: one frame's animation work.
void BM_Skeleton2DCrowdStep(benchmark::State& state) {
    Crowd crowd = Build(1080, 1920);
    for (auto _ : state)
        for (SkeletonComponent* c : crowd.roles) c->Step(1.0f / 30.0f);
    state.counters["roles"] = kRoles;
    state.counters["vertices/role"] = static_cast<double>(crowd.roles.front()->mesh()->vertices().size());
    Teardown();
}
BENCHMARK(BM_Skeleton2DCrowdStep)->Unit(benchmark::kMillisecond);

// A whole player frame: the Animation hook steps the roles, then the camera
// draws them into a 1080x1920 target.
void BM_Skeleton2DCrowdFrame(benchmark::State& state) {
    Crowd crowd = Build(1080, 1920);
    for (int i = 0; i < 3; ++i) Player::Frame();
    for (auto _ : state) Player::Frame();
    Teardown();
}
BENCHMARK(BM_Skeleton2DCrowdFrame)->Unit(benchmark::kMillisecond);

}  // namespace
