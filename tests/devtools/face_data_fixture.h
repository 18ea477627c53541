/*
 * SetUp builds the scene anew for a test and fills the protected pointers that derived tests work
 * through; they own nothing. SetGroups then replaces the slider data on the mesh control, and
 * needs SetUp to have run because Bone searches below head. The static file helpers take full
 * paths, which a test can build from SaveFolder. TearDown empties the role tables before the base
 * fixture goes, because they hold raw pointers to this role and its mesh control.
 */
#pragma once
// A small face-data scene for the canvas tests: a graphics-backed player on a
// non-square screen, a fixture role ("FemaleRole") whose head bones each
// carry a coloured quad in front of the camera (so every face draws a
// different picture), its slider groups set directly, and the canvas object
// with Test_RoleInfo and Test_ScreenShot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "avatar/registry/role_manager.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/sculpt/modify_data.h"
#include "devtools/face_data/test_role_info.h"
#include "devtools/face_data/test_screen_shot.h"
#include "engine/anim/animator.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

// One bone's part in a slider group. The bone must name a direct child of the head, b0 to b3 in
// this scene, and type is cast unchecked to avatar::ModifyType, so it has to be a value of that
// enum.
struct Channel {
    std::string bone;
    int type;
    float min, max;
};
struct Group {
    std::string name;
    std::vector<Channel> channels;
    float value = 0.5f;
};

class FaceDataFixture : public PlayerFixture {
protected:
    static constexpr int kWidth = 48, kHeight = 80;

    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        avatar::RoleManager::ResetTables();
        engine::Random::Shared().Seed(20261226);
        auto* cam = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
        cam->setClearFlags(engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(engine::Color{0, 0, 0, 1});

        role = engine::GameObject::Create("FemaleRole");
        // A same-named bone outside the head: bones are looked up below it.
        Node("b0", Node("Bip001", role));
        // The new Bip001 was handed only to the nested call above, so it is looked up again here.
        // The outer b0 ends up a sibling of the neck, while the bones that carry quads hang below
        // the head.
        head = Node("Bip001 Head", Node("Bip001 Neck", role->transform()->Find("Bip001")->gameObject()));
        int i = 0;
        for (const char* name : {"b0", "b1", "b2", "b3"}) {
            auto* bone = Node(name, head);
            // The bones sit at x -0.9, -0.3, 0.3 and 0.9. A quad is 0.5 wide, so neighbours start
            // 0.1 apart and do not cover one another.
            bone->transform()->setLocalPosition({-0.9f + 0.6f * i, 0, 5});
            auto* quad = Node("quad", bone);
            quad->AddComponent<engine::MeshFilter>()->setSharedMesh(Quad());
            // Each quad needs its own material: with a shared one, the last setColor would
            // recolour all four. Red rises from 0.3 to 0.9 while green falls from 1 to 0.4.
            auto m = std::make_shared<engine::Material>(engine::Shader::Find("Unlit/Color"));
            m->setColor(engine::Color{0.3f + 0.2f * i, 1.f - 0.2f * i, 0.5f, 1});
            quad->AddComponent<engine::MeshRenderer>()->setSharedMaterial(m);
            ++i;
        }
        Node("R", role);
        animator = role->AddComponent<engine::Animator>();
        mesh = role->AddComponent<avatar::MeshControl>();
        avatar::RoleManager::Roles()["1"] = role;
        avatar::RoleManager::Role_MeshControls()["1"] = mesh;

        canvas = engine::GameObject::Create("Canvas");
        // Both tools are added while the canvas is inactive, so when it is activated they sit side
        // by side and Panels already exists.
        canvas->SetActive(false);
        Node("Panels", canvas);
        info = canvas->AddComponent<stage::Test_RoleInfo>();
        tool = canvas->AddComponent<stage::Test_ScreenShot>();
        canvas->SetActive(true);
        info->RoleIns = role;
        info->RoleMeshCol = mesh;
        info->RoleAnimator = animator;
        info->RoleType = stage::ERoleType::Femal;
    }
    void TearDown() override {
        avatar::RoleManager::ResetTables();
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    static engine::GameObject* Node(const char* name, engine::GameObject* parent) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    static std::shared_ptr<engine::Mesh> Quad() {
        auto q = std::make_shared<engine::Mesh>("Quad");
        const float h = 0.25f;
        q->setVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
        q->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
        q->setTriangles({0, 1, 2, 0, 2, 3});
        return q;
    }

    // Installs slider groups over the head bones (the bones are bound here,
    // as the sculpt build binds them).
    void SetGroups(const std::vector<Group>& groups) {
        auto map = std::make_shared<avatar::ModifyDataGroupMap>();
        for (const auto& g : groups) {
            auto group = std::make_shared<avatar::ModifyDataGroup>();
            group->name = g.name;
            group->value = g.value;
            for (const auto& c : g.channels) {
                avatar::ModifyData m;
                m.name = c.bone;
                m.type = static_cast<avatar::ModifyType>(c.type);
                m.min = c.min;
                m.max = c.max;
                m.boneOjb = Bone(c.bone);
                group->modifys.push_back(m);
            }
            map->Add(group);
        }
        mesh->modifyDataGroups = map;
        // The list is built from the same map, so both members describe the same groups; replacing
        // only one would leave the old sliders in the other.
        mesh->modifyDatas = std::make_shared<avatar::ModifyDataGroupList>(map->groups());
    }
public:
    // Looks only at direct children of the head, so the outer b0 is never returned. Gives null
    // when no name matches.
    engine::Transform* Bone(const std::string& name) {
        for (auto* child : head->transform()->children())
            if (child->gameObject()->name() == name) return child;
        return nullptr;
    }

protected:
    std::string SaveFolder() const { return tool->ScreenShotPngAndDataSavePath; }
    static nlohmann::ordered_json ReadJson(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        // With exceptions off, a missing, empty or malformed file gives a discarded value, so test
        // is_discarded() before relying on the result.
        return nlohmann::ordered_json::parse(s.str(), nullptr, false);
    }
    static void WriteFile(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static std::string ReadFile(const std::filesystem::path& p) {
        // Binary mode keeps image bytes exactly as stored. A file that cannot be opened gives an
        // empty string, just as an empty file does.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    engine::GameObject* role = nullptr;
    engine::GameObject* head = nullptr;
    engine::GameObject* canvas = nullptr;
    engine::Animator* animator = nullptr;
    avatar::MeshControl* mesh = nullptr;
    stage::Test_RoleInfo* info = nullptr;
    stage::Test_ScreenShot* tool = nullptr;
};

}  // namespace stage_test
