/*
 * Brings a test up in two stages, player first and graphics second, and takes them down in
 * reverse. Derived tests then follow one path: QuadObject puts a Quad and a material into the
 * scene, CameraInto aims a camera at a Target or at the screen, the test renders, and Pixel and
 * Near check the result. The helpers are static and keep no state between calls, but the objects
 * they create stay in the scene.
 */
#pragma once
// A player with the graphics layer started on a small screen, and helpers to
// build quads and read pixels back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/texture.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class GfxFixture : public PlayerFixture {
protected:
    static constexpr int kScreen = 64;

    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = kScreen;
        s.screenHeight = kScreen;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        // A fatal failure here makes the test body be skipped, so no test runs against graphics
        // that did not start.
        ASSERT_TRUE(engine::Graphics::Initialize());
    }
    void TearDown() override {
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    // Reads one pixel (lower-left origin) of `target` (null = the screen).
    static engine::Color32 Pixel(engine::RenderTexture* target, int x, int y) {
        // Reading needs `target` to be active, so the former one is remembered and put back. A
        // check between two renders therefore leaves the active target as it was.
        engine::RenderTexture* previous = engine::RenderTexture::active();
        engine::RenderTexture::setActive(target);
        engine::Texture2D one(1, 1, engine::TextureFormat::RGBA32, false);
        one.ReadPixels({float(x), float(y), 1, 1}, 0, 0);
        engine::RenderTexture::setActive(previous);
        return one.GetPixels32()[0];
    }

    // The tolerance is inclusive and holds per channel, alpha included: with 3, 125 and 128 are
    // near, 124 and 128 are not.
    static bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 3) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
    }

    // A 2x2-metre quad in the XY plane facing -Z (towards a camera at the origin).
    static std::shared_ptr<engine::Mesh> Quad(float halfSize = 1) {
        auto mesh = std::make_shared<engine::Mesh>("Quad");
        float h = halfSize;
        // The order is lower left, upper left, upper right, lower right. Tests index vertices by
        // it, and both triangles run clockwise as seen from -Z.
        mesh->setVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
        mesh->setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        mesh->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
        mesh->setTriangles({0, 1, 2, 0, 2, 3});
        return mesh;
    }

    static std::shared_ptr<engine::Material> ColorMaterial(engine::Color c, const char* shader = "Unlit/Color") {
        auto m = std::make_shared<engine::Material>(engine::Shader::Find(shader));
        m->setColor(c);
        return m;
    }

    static engine::GameObject* QuadObject(const char* name, engine::Vector3 position,
                                          std::shared_ptr<engine::Material> material, float halfSize = 1) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->setPosition(position);
        go->AddComponent<engine::MeshFilter>()->setSharedMesh(Quad(halfSize));
        go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(std::move(material));
        return go;
    }

    static engine::Camera* CameraInto(std::shared_ptr<engine::RenderTexture> target, engine::Color background,
                                      const char* name = "Camera") {
        auto* go = engine::GameObject::Create(name);
        auto* cam = go->AddComponent<engine::Camera>();
        cam->setClearFlags(engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(background);
        cam->setTargetTexture(std::move(target));
        return cam;
    }

    // By default as large as the screen, so the same pixel coordinates suit both.
    static std::shared_ptr<engine::RenderTexture> Target(int size = kScreen) {
        return std::make_shared<engine::RenderTexture>(size, size, 24);
    }
};

}  // namespace stage_test
