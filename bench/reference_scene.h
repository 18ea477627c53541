#pragma once
// The fixed scene the frame benchmarks draw, pinned field by field so another
// renderer can draw the same pixels (docs/benchmarks-gfx.md):
// - an open cylinder, radius 0.4, y from 0 to 3, 64 x 156 segments with a
//   duplicated seam column (65 x 157 = 10,205 vertices, 19,968 triangles),
//   u around, v up;
// - a chain of 60 bones 3/59 apart; a vertex at height y binds to bones
//   b = min(58, floor(s)) and b+1 with weights 1-f and f (s = y/3*59, f = s-b);
// - 60 blendshapes, shape m moving vertex i by
//   (0.05 sin(0.01 i + m), 0, 0.05 cos(0.013 i + m));
// - at frame t = frame * 0.1 bones 1..59 turn about z by 0.02 sin(t + b)
//   radians and shape m weighs 0.5 + 0.5 sin(t + m) (here in percent);
// - a 2048 x 2048 RGBA8 texture whose byte k is (37 k) mod 256, point
//   filtered, no mipmaps, on the standard lit material; one white
//   directional light straight down, ambient 0x404040;
// - a perspective camera, 30 degrees vertical, near 0.1, far 100.
// The engine is left-handed, so z is mirrored: the camera stands at
// (0, 1, -6) looking along +z, and every z of the scene is negated.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace reference_scene {

inline constexpr int kColumns = 64, kRows = 156, kBones = 60, kShapes = 60;
inline constexpr float kRadius = 0.4f, kHeight = 3.f;

inline std::shared_ptr<engine::Mesh> CylinderMesh() {
    using engine::Vector3;
    const int across = kColumns + 1, up = kRows + 1;
    std::vector<Vector3> v;
    std::vector<engine::Vector2> uv;
    std::vector<engine::BoneWeight> w;
    v.reserve(static_cast<std::size_t>(across) * up);
    for (int r = 0; r < up; ++r) {
        float y = kHeight * r / kRows;
        float s = y / kHeight * (kBones - 1);
        int b = std::min(kBones - 2, static_cast<int>(std::floor(s)));
        float f = s - b;
        for (int c = 0; c < across; ++c) {
            float a = 2 * 3.14159265358979f * c / kColumns;
            v.push_back({kRadius * std::cos(a), y, -kRadius * std::sin(a)});
            uv.push_back({float(c) / kColumns, float(r) / kRows});
            engine::BoneWeight bw;
            bw.boneIndex0 = b;
            bw.boneIndex1 = b + 1;
            bw.weight0 = 1 - f;
            bw.weight1 = f;
            w.push_back(bw);
        }
    }
    // Front faces wind clockwise as seen from outside (the engine's rule):
    // up the column, then across to the next (smaller x on the near side).
    std::vector<int> tris;
    tris.reserve(static_cast<std::size_t>(kColumns) * kRows * 6);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            int i = r * across + c, above = i + across;
            tris.insert(tris.end(), {i, above + 1, above, i, i + 1, above + 1});
        }
    auto mesh = std::make_shared<engine::Mesh>("ReferenceCylinder");
    mesh->setVertices(v);
    mesh->setUv(uv);
    mesh->setTriangles(tris);
    mesh->RecalculateNormals();
    mesh->setBoneWeights(w);
    std::vector<engine::Matrix4x4> bindposes;
    for (int b = 0; b < kBones; ++b)
        bindposes.push_back(engine::Matrix4x4::TRS({0, kHeight * b / (kBones - 1), 0}, engine::Quaternion::identity(),
                                                   Vector3::one())
                                .inverse());
    mesh->setBindposes(bindposes);
    for (int m = 0; m < kShapes; ++m) {
        std::vector<Vector3> delta(v.size());
        for (std::size_t i = 0; i < delta.size(); ++i)
            delta[i] = {0.05f * std::sin(0.01f * i + m), 0, -0.05f * std::cos(0.013f * i + m)};
        mesh->AddBlendShapeFrame("shape" + std::to_string(m), 100, std::move(delta));
    }
    return mesh;
}

inline std::shared_ptr<engine::Texture2D> PatternTexture() {
    constexpr int kSize = 2048;
    std::vector<engine::Color32> px(static_cast<std::size_t>(kSize) * kSize);
    auto* bytes = reinterpret_cast<std::uint8_t*>(px.data());
    for (std::size_t k = 0; k < px.size() * 4; ++k) bytes[k] = static_cast<std::uint8_t>((37 * k) % 256);
    auto t = std::make_shared<engine::Texture2D>(kSize, kSize, engine::TextureFormat::RGBA32, false);
    t->SetPixels32(px);
    t->setFilterMode(engine::FilterMode::Point);
    t->Apply(false);
    return t;
}

// One cylinder with its own skeleton, standing at x.
inline engine::SkinnedMeshRenderer* AddCylinder(const std::shared_ptr<engine::Mesh>& mesh,
                                                const std::shared_ptr<engine::Material>& material, float x,
                                                int index) {
    auto* root = engine::GameObject::Create("Cylinder" + std::to_string(index));
    root->transform()->setPosition({x, 0, 0});
    std::vector<engine::Ref<engine::Transform>> bones;
    engine::Transform* parent = root->transform();
    for (int b = 0; b < kBones; ++b) {
        auto* bone = engine::GameObject::Create("Bone" + std::to_string(b));
        bone->transform()->SetParent(parent, false);
        bone->transform()->setLocalPosition({0, b == 0 ? 0.f : kHeight / (kBones - 1), 0});
        bones.emplace_back(bone->transform());
        parent = bone->transform();
    }
    auto* skinObject = engine::GameObject::Create("Skin");
    skinObject->transform()->SetParent(root->transform(), false);
    auto* skin = skinObject->AddComponent<engine::SkinnedMeshRenderer>();
    skin->setSharedMesh(mesh);
    skin->setBones(bones);
    skin->setRootBone(bones[0].get());
    skin->setSharedMaterial(material);
    return skin;
}

// Poses every cylinder for frame `frame` in its Update, as the stage's own
// animation writes bones and weights before the render pass.
class Animate final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Animate)

public:
    std::vector<engine::SkinnedMeshRenderer*> skins;
    int frame = 0;

    void Pose(int f) {
        float t = f * 0.1f;
        for (auto* skin : skins) {
            const auto& bones = skin->bones();
            for (int b = 1; b < kBones; ++b)
                bones[static_cast<std::size_t>(b)]->setLocalRotation(
                    engine::Quaternion::AngleAxis(0.02f * std::sin(t + b) * engine::Mathf::Rad2Deg, {0, 0, 1}));
            for (int m = 0; m < kShapes; ++m) skin->SetBlendShapeWeight(m, 100 * (0.5f + 0.5f * std::sin(t + m)));
        }
    }
    void Update() override { Pose(frame++); }
};

struct Scene {
    std::shared_ptr<engine::RenderTexture> target;
    engine::Camera* camera = nullptr;
    Animate* animate = nullptr;
};

// `cylinders` is 1 (at x = 0) or 5 (x = -1.8, -0.9, 0, 0.9, 1.8). Call after
// Player::Start and Graphics::Initialize.
inline Scene Build(int width, int height, int cylinders, bool animated = true) {
    Scene scene;
    auto mesh = CylinderMesh();
    auto material = std::make_shared<engine::Material>(engine::Shader::Find("Stage/Lit"));
    material->setMainTexture(PatternTexture());
    auto* driver = engine::GameObject::Create("Animation");
    scene.animate = driver->AddComponent<Animate>();
    for (int i = 0; i < cylinders; ++i) {
        float x = cylinders == 1 ? 0.f : -1.8f + 0.9f * i;
        scene.animate->skins.push_back(AddCylinder(mesh, material, x, i));
    }
    scene.animate->Pose(0);
    scene.animate->setEnabled(animated);

    auto* sun = engine::GameObject::Create("Light");
    auto* light = sun->AddComponent<engine::Light>();
    light->setColor(engine::Color::white());
    light->setIntensity(1);
    sun->transform()->setRotation(engine::Quaternion::Euler(90, 0, 0));  // forward = down
    engine::RenderSettings::setAmbientLight(engine::Color(64 / 255.f, 64 / 255.f, 64 / 255.f, 1));

    auto* eye = engine::GameObject::Create("Camera");
    eye->transform()->setPosition({0, 1, -6});
    scene.camera = eye->AddComponent<engine::Camera>();
    scene.camera->setFieldOfView(30);
    scene.camera->setNearClipPlane(0.1f);
    scene.camera->setFarClipPlane(100);
    scene.camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    scene.camera->setBackgroundColor(engine::Color(0, 0, 0, 1));
    if (width > 0) {
        scene.target = std::make_shared<engine::RenderTexture>(
            engine::RenderTextureDescriptor{width, height, engine::RenderTextureFormat::ARGB32, 24, false, 1});
        scene.camera->setTargetTexture(scene.target);
    }
    return scene;
}

}  // namespace reference_scene
