// Rendering costs on the device the stage runs on (llvmpipe here): one frame
// of a role-sized skinned mesh with read-back, and one makeup face pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/texture.h"

namespace {

using namespace engine;

void StartPlayer(int width, int height) {
    PlayerSettings settings;
    settings.screenWidth = width;
    settings.screenHeight = height;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
}

// A 100x100-quad sheet (20,000 triangles, 10,201 vertices) bent by a chain of
// 30 bones, with 60 dense blendshapes all at a non-zero weight.
SkinnedMeshRenderer* BuildRole() {
    constexpr int kGrid = 100, kBones = 30, kShapes = 60;
    auto* root = GameObject::Create("Role");
    root->transform()->setPosition({0, -1, 3});
    std::vector<Ref<Transform>> bones;
    std::vector<Matrix4x4> bindposes;
    Transform* parent = root->transform();
    for (int b = 0; b < kBones; ++b) {
        auto* bone = GameObject::Create("Bone" + std::to_string(b));
        bone->transform()->SetParent(parent, false);
        bone->transform()->setLocalPosition({0, b == 0 ? 0.f : 2.f / kBones, 0});
        bone->transform()->setLocalRotation(Quaternion::Euler(0, 0, 1.5f));
        bones.emplace_back(bone->transform());
        parent = bone->transform();
    }
    for (auto& b : bones) bindposes.push_back((root->transform()->worldToLocalMatrix() * b->localToWorldMatrix()).inverse());

    auto mesh = std::make_shared<Mesh>("Sheet");
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    std::vector<BoneWeight> w;
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x) {
            float fy = float(y) / kGrid;
            v.push_back({float(x) / kGrid - 0.5f, 2 * fy, 0});
            uv.push_back({float(x) / kGrid, fy});
            float along = fy * (kBones - 1);
            int b0 = static_cast<int>(along);
            BoneWeight bw;
            bw.boneIndex0 = b0;
            bw.boneIndex1 = std::min(b0 + 1, kBones - 1);
            bw.weight1 = along - b0;
            bw.weight0 = 1 - bw.weight1;
            w.push_back(bw);
        }
    std::vector<int> tris;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            int i = y * (kGrid + 1) + x;
            tris.insert(tris.end(), {i, i + kGrid + 1, i + kGrid + 2, i, i + kGrid + 2, i + 1});
        }
    mesh->setVertices(v);
    mesh->setUv(uv);
    mesh->setTriangles(tris);
    mesh->RecalculateNormals();
    mesh->setBoneWeights(w);
    mesh->setBindposes(bindposes);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-0.01f, 0.01f);
    for (int s = 0; s < kShapes; ++s) {
        std::vector<Vector3> delta(v.size());
        for (auto& dv : delta) dv = {d(rng), d(rng), d(rng)};
        mesh->AddBlendShapeFrame("shape" + std::to_string(s), 100, std::move(delta));
    }
    auto* h = GameObject::Create("H");
    h->transform()->SetParent(root->transform(), false);
    auto* skin = h->AddComponent<SkinnedMeshRenderer>();
    skin->setSharedMesh(mesh);
    skin->setBones(bones);
    skin->setRootBone(bones[0].get());
    for (int s = 0; s < kShapes; ++s) skin->SetBlendShapeWeight(s, 10.f + s);
    auto tex = std::make_shared<Texture2D>(512, 512);
    tex->Apply();
    auto mat = std::make_shared<Material>(Shader::Find("Stage/Face"));
    mat->setMainTexture(tex);
    skin->setSharedMaterial(mat);
    auto* sun = GameObject::Create("Sun");
    sun->AddComponent<Light>();
    sun->transform()->setEulerAngles({30, 20, 0});
    return skin;
}

// One frame at 1080x1920: skinning + blendshapes, one camera into a
// render texture, then the whole frame read back to CPU pixels.
void BM_SkinnedFrameWithReadBack(benchmark::State& state) {
    StartPlayer(1080, 1920);
    SkinnedMeshRenderer* skin = BuildRole();
    auto* camObject = GameObject::Create("Camera");
    auto* cam = camObject->AddComponent<Camera>();
    cam->setClearFlags(CameraClearFlags::SolidColor);
    auto target = std::make_shared<RenderTexture>(RenderTextureDescriptor{1080, 1920, RenderTextureFormat::ARGB32, 24, false, 1});
    cam->setTargetTexture(target);
    Texture2D frame(1080, 1920, TextureFormat::RGBA32, false);
    Transform* bone = skin->bones()[10].get();
    float angle = 0;
    for (auto _ : state) {
        bone->setLocalRotation(Quaternion::Euler(0, 0, angle += 0.5f));
        Player::Frame();
        RenderTexture::setActive(target.get());
        frame.ReadPixels({0, 0, 1080, 1920}, 0, 0, false);
        RenderTexture::setActive(nullptr);
        benchmark::DoNotOptimize(frame.GetPixel(540, 960));
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_SkinnedFrameWithReadBack)->Unit(benchmark::kMillisecond);

// The skinning alone (CPU): 60 blendshapes and two bones per vertex.
void BM_SkinningOnly(benchmark::State& state) {
    StartPlayer(64, 64);
    SkinnedMeshRenderer* skin = BuildRole();
    for (auto _ : state) {
        skin->UpdateSkinning();
        benchmark::DoNotOptimize(skin->deformedVertices().data());
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_SkinningOnly)->Unit(benchmark::kMillisecond);

// One makeup face pass: the 2048x2048 base copied (pass 0), then nine
// 512x512 decals blended over it (passes 1 and 2), ten blits in all; a
// one-pixel read-back waits for the device to finish.
void BM_MakeupFacePass(benchmark::State& state) {
    StartPlayer(64, 64);
    auto base = std::make_shared<Texture2D>(2048, 2048, TextureFormat::RGBA32, false);
    base->Apply();
    auto decal = std::make_shared<Texture2D>(512, 512, TextureFormat::RGBA32, false);
    decal->Apply();
    auto target = std::make_shared<RenderTexture>(2048, 2048, 0);
    auto blit = std::make_shared<Material>(Shader::Find("Hidden/MakeupBlit"));
    std::vector<std::shared_ptr<Material>> slots;
    for (int i = 0; i < 9; ++i) {
        auto m = std::make_shared<Material>(*blit);
        m->SetColor("_MixColor", Color(1, 0.5f, 0.5f, 0.8f));
        m->SetVector("_Center_Scale", {-0.5f + 0.12f * i, 0.1f, 0.25f, 0.25f});
        m->SetFloat("_isFlip", i % 2 ? -1.f : 1.f);
        m->SetFloat("_ArcAlpha", 0.1f * i);
        slots.push_back(m);
    }
    Texture2D probe(1, 1, TextureFormat::RGBA32, false);
    for (auto _ : state) {
        Graphics::Blit(base.get(), target.get(), blit.get(), 0);
        for (int i = 0; i < 9; ++i) Graphics::Blit(decal.get(), target.get(), slots[i].get(), 1 + i % 2);
        RenderTexture::setActive(target.get());
        probe.ReadPixels({1024, 1024, 1, 1}, 0, 0, false);
        RenderTexture::setActive(nullptr);
    }
    Player::Shutdown();
    Graphics::Reset();
}
BENCHMARK(BM_MakeupFacePass)->Unit(benchmark::kMillisecond);

// PNG of a 1080x1920 frame (the screenshot path).
void BM_EncodeFramePng(benchmark::State& state) {
    Texture2D frame(1080, 1920, TextureFormat::RGBA32, false);
    for (int y = 0; y < 1920; y += 7)
        for (int x = 0; x < 1080; x += 3) frame.SetPixel(x, y, Color(x / 1080.f, y / 1920.f, 0.5f));
    for (auto _ : state) benchmark::DoNotOptimize(frame.EncodeToPNG().size());
}
BENCHMARK(BM_EncodeFramePng)->Unit(benchmark::kMillisecond);

}  // namespace
