#pragma once
// A small role for the sculpt tests: root "Role" with "Bip001" and bones
// below it, fixture bone-range tables served as built-in resources, and the
// answers recorded.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "avatar/sculpt/load_json.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/support/player_fixture.h"

namespace sculpt_test {

struct Answer {
    std::string key;
    bool success;
    std::vector<std::string> results;
};

class SculptFixture : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        avatar::LoadJson::SetResourceReader([this](const std::string& path) -> std::optional<std::string> {
            auto it = resources.find(path);
            if (it == resources.end()) return std::nullopt;
            return it->second;
        });
        avatar::SculptAnswer::SetSink([this](const std::string& key, bool ok, const std::vector<std::string>& r) {
            answers.push_back({key, ok, r});
        });
        role = engine::GameObject::Create("Role");
        bip = Child(role, "Bip001");
        com = Child(bip, "Bip001_Com");
        nose = Child(com, "nose");
        jaw = Child(com, "jaw");
        hidden = Child(com, "hidden");
        hidden->SetActive(false);
    }
    void TearDown() override {
        avatar::LoadJson::SetResourceReader(nullptr);
        avatar::SculptAnswer::SetSink(nullptr);
        PlayerFixture::TearDown();
    }

    static engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }

    std::map<std::string, std::string> resources;
    std::vector<Answer> answers;
    engine::GameObject* role = nullptr;
    engine::GameObject* bip = nullptr;
    engine::GameObject* com = nullptr;
    engine::GameObject* nose = nullptr;
    engine::GameObject* jaw = nullptr;
    engine::GameObject* hidden = nullptr;
};

// nose: x 0..1 and Euler y 10..50; jaw: scale z 1..2; "ghost" is no bone of
// the role. "Cheek" drives jaw then nose, so a readout takes jaw's value.
inline const char* kFaceTable = R"({"part_BoneLst":[
  {"PartName":"Nose","SlideValue":0.3,"BonesDatas":[
     {"BoneName":"nose","ModifyType":0,"Max":1,"Min":0},
     {"BoneName":"nose","ModifyType":4,"Max":50,"Min":10}]},
  {"PartName":"Jaw","SlideValue":0.5,"BonesDatas":[
     {"BoneName":"jaw","ModifyType":8,"Max":2,"Min":1}]},
  {"PartName":"Cheek","BonesDatas":[
     {"BoneName":"jaw","ModifyType":1,"Max":3,"Min":-3},
     {"BoneName":"nose","ModifyType":2,"Max":3,"Min":-3}]},
  {"PartName":"Ghost","BonesDatas":[
     {"BoneName":"nose","ModifyType":1,"Max":1,"Min":0},
     {"BoneName":"ghost","ModifyType":0,"Max":1,"Min":0},
     {"BoneName":"jaw","ModifyType":0,"Max":1,"Min":0}]}
]})";

}  // namespace sculpt_test
