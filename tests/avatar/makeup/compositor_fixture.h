/*
 * Sets up a fresh set of materials, maps and a recording blitter before each test, and builds
 * compositors on them with Make. The members are the same objects that the compositor receives, so
 * a test can change an input before Make and afterwards read results from the materials or from
 * blitter->blits.
 */
#pragma once
// A role's materials as the registry would hand them to the compositor: face
// (2048x2048 colour map, 1024x1024 normal map), body, eyelashes, eyes, hair
// and the makeup blit material, over the engine's built-in shaders.

#include <memory>
#include <string>

#include "avatar/makeup/makeup_manager.h"
#include "engine/gfx/material.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "tests/avatar/makeup/recording_blitter.h"
#include "tests/support/player_fixture.h"

namespace makeup_test {

using avatar::MakeUp::MakeupManager;
using avatar::MakeUp::MaterialPtr;
using avatar::MakeUp::TexturePtr;

inline TexturePtr MakeTexture(const std::string& name, int w, int h) {
    auto t = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
    t->setName(name);
    return t;
}

inline MaterialPtr MakeMaterial(const char* shader, const std::string& name) {
    auto m = std::make_shared<engine::Material>(engine::Shader::Find(shader));
    m->setName(name);
    return m;
}

class CompositorFixture : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        FreshMaterials();
        blitter = std::make_shared<RecordingBlitter>();
    }

    // Replaces every map and material but not the blitter. A compositor made earlier was given the
    // old ones, so call this before Make.
    void FreshMaterials() {
        faceMap = MakeTexture("face", 2048, 2048);
        bumpMap = MakeTexture("bump", 1024, 1024);
        bodyMap = MakeTexture("body", 64, 64);
        face = MakeMaterial("Stage/Face", "head");
        face->SetTexture("_MainTex", faceMap);
        face->SetTexture("_BumpMap", bumpMap);
        body = MakeMaterial("Stage/Body", "body");
        body->SetTexture("_MainTex", bodyMap);
        lashes = MakeMaterial("Stage/Eyelash", "eyelash");
        eye = MakeMaterial("Stage/Eye", "eye");
        hair = MakeMaterial("Stage/Hair", "hair");
        blit = MakeMaterial("Hidden/MakeupBlit", "makeup_blit");
    }

    // All compositors made in one test share one blitter, and their records end up in the same
    // list. Passing false for withHair hands over a null hair material.
    std::unique_ptr<MakeupManager> Make(avatar::ModelType kind = avatar::ModelType::Female, bool withHair = true) {
        auto m = std::make_unique<MakeupManager>(blitter);
        m->Initialize(kind, MakeupManager::MMU_CM, face, body, lashes, eye, withHair ? hair : nullptr, blit,
                      {-0.001f, -0.076f, 0.031f});
        return m;
    }

    TexturePtr faceMap, bumpMap, bodyMap;
    MaterialPtr face, body, lashes, eye, hair, blit;
    std::shared_ptr<RecordingBlitter> blitter;
};

}  // namespace makeup_test
