// A frame of the script-path face tracker on a 1280 x 720 camera picture,
// with a stand-in estimator that answers at once: what the tracker adds to
// the estimator (the frame copied to bytes, the remap, 52 weights, the neck
// target, head and pupils; or the 2D codes and their game event), against a
// bare read of the camera's pixels into a byte array.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <memory>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "animation/face_tracker_controller.h"
#include "animation/ik_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"

namespace {

using namespace engine;

struct Rig {
    std::unique_ptr<WebCamTexture> camera;
    animation::FaceTrackerController* tracker = nullptr;
    SkinnedMeshRenderer* skin = nullptr;
    Transform *neck = nullptr, *head = nullptr, *left = nullptr, *right = nullptr;
    animation::IKController* ik = nullptr;
};

Rig& TheRig() {
    static Rig rig = [] {
        Rig r;
        std::filesystem::create_directories("/tmp/stage-bench-tracker/persistent");
        PlayerSettings settings;
        settings.persistentDataPath = "/tmp/stage-bench-tracker/persistent";
        settings.streamingAssetsPath = "/tmp/stage-bench-tracker/package";
        settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
        Player::Start(settings);
        ZEKA::PelmoraLibrary::path() = STAGE_FAKE_PELMORA;
        auto source = std::make_shared<ScriptedFrameSource>();
        CameraFrame frame;
        frame.width = 1280, frame.height = 720;
        frame.rgba.assign(1280u * 720u * 4u, 120);
        source->Push(frame);
        WebCamTexture::SetDevices({{{"front", true}, source}});
        r.camera = std::make_unique<WebCamTexture>("front");
        r.camera->Play();
        for (int i = 0; i < 5 && r.camera->width() <= 100; ++i) Player::Frame();

        GameObject* role = GameObject::Create("role");
        auto bone = [](const char* name, Transform* parent) {
            GameObject* go = GameObject::Create(name);
            go->transform()->SetParent(parent, false);
            return go->transform();
        };
        r.neck = bone("Bip001 Neck", role->transform());
        r.head = bone("Bip001 Head", r.neck);
        r.left = bone("zuoyan", r.head);
        r.right = bone("youyan", r.head);
        r.ik = role->AddComponent<animation::IKController>();
        // A head of 200 vertices and 64 blendshapes.
        auto mesh = std::make_shared<Mesh>();
        std::vector<Vector3> vertices(200, Vector3{0, 1, 0});
        mesh->setVertices(vertices);
        for (int s = 0; s < 64; ++s) mesh->AddBlendShapeFrame("shape" + std::to_string(s), 100, vertices);
        GameObject* h = GameObject::Create("H");
        h->transform()->SetParent(role->transform(), false);
        r.skin = h->AddComponent<SkinnedMeshRenderer>();
        r.skin->setSharedMesh(mesh);
        r.tracker = GameObject::Create("ZKFaceObj")->AddComponent<animation::FaceTrackerController>();
        r.tracker->Init(r.left, r.right, r.head, r.neck, r.ik, true, 0.5f, 1, 3, 2, 0.1f, 3);
        // The model copy's reads finish on their own threads: wait in real time.
        for (int i = 0; i < 3000 && !r.tracker->inited; ++i) {
            Player::Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return r;
    }();
    return rig;
}

void BM_TrackerFrame3D(benchmark::State& state) {
    Rig& r = TheRig();
    if (!r.tracker->inited) {
        state.SkipWithError("the tracker never initialised");
        return;
    }
    for (auto _ : state) {
        r.tracker->UpdateSkin(r.camera.get(), r.skin);
        benchmark::DoNotOptimize(r.head->localRotation());
    }
    state.counters["width"] = r.camera->width();
    state.counters["height"] = r.camera->height();
}
BENCHMARK(BM_TrackerFrame3D)->Unit(benchmark::kMicrosecond);

void BM_TrackerFrame2D(benchmark::State& state) {
    Rig& r = TheRig();
    if (!r.tracker->inited) {
        state.SkipWithError("the tracker never initialised");
        return;
    }
    r.tracker->Init(r.head, 0.1f, 3);
    for (auto _ : state) {
        r.tracker->UpdateSpineFace(r.camera.get());
        benchmark::DoNotOptimize(r.head->rotation());
    }
}
BENCHMARK(BM_TrackerFrame2D)->Unit(benchmark::kMicrosecond);

// The floor: the camera's pixels into a byte array, as every frame needs.
void BM_BarePixelRead(benchmark::State& state) {
    Rig& r = TheRig();
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        const auto& pixels = r.camera->GetPixels32();
        bytes.resize(pixels.size() * 4);
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BarePixelRead)->Unit(benchmark::kMicrosecond);

}  // namespace
