// The role template components' readers and writers: a makeup component and
// an IK controller placed on a template keep their settings through a bundle,
// and a component with a bad field is left out with the rest of the tree kept.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "avatar/makeup/makeup_component.h"
#include "animation/ik_controller.h"
#include "avatar/registry/role_template_components.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/material.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using json = nlohmann::json;
using animation::IKController;
using avatar::makeup;
using avatar::ModelType;

// Fixture for sending components through a bundle and back. A test hands component JSON to Bundle,
// casts the loaded main asset to a GameObject and checks what the readers put on it.
class TemplateComponentsTest : public PlayerFixture {
protected:
    // Registration has to come before a test loads a bundle, because the packed assets and the
    // components are named there by type strings such as "Material" and "makeup".
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::RegisterGraphicsAssetTypes();
        avatar::RegisterRoleTemplateComponents();
    }

    // A bundle with two materials and a template "role" whose root carries
    // `components`, with one plain child.
    std::unique_ptr<engine::AssetBundle> Bundle(const json& components) {
        // The second argument names the same asset as the first AddAsset below; the tests get that
        // template back from mainAsset().
        engine::BundleWriter w("test/role.prefab.data", "role.prefab");
        // The braces nest as array, object, pair, giving an array that holds one child object. H
        // has no components, so it shows whether the tree outlives a rejected component on the
        // root.
        const json templ = {{"name", "role"}, {"components", components}, {"children", json::array({{{"name", "H"}}})}};
        w.AddAsset("role.prefab", "GameObject", templ.dump(), ".json");
        // A reference such as {"asset": "hair"} resolves to this entry by name. No entry is called
        // "nothing", which the missing-material case relies on.
        w.AddAsset("hair", "Material", json{{"shader", "Stage/Lit"}}.dump(), ".json");
        w.AddAsset("head", "Material", json{{"shader", "Stage/Lit"}}.dump(), ".json");
        auto bytes = w.Finish();
        // A failed write gives null, and the tests assert on the bundle before they use it.
        if (!bytes) return nullptr;
        return engine::AssetBundle::LoadFromMemory(std::move(*bytes));
    }
};

// The settings pass through three steps: JSON to template, template to instance by Instantiate,
// and instance back to JSON. The field checks read the instance, so they cover the copying too.
TEST_F(TemplateComponentsTest, PlacedComponentsKeepTheirSettingsThroughABundle) {
    // In quaternion_spine, 0.5 and 0.8660254 are the sine and cosine of 30 degrees; their squares
    // add up to 1, so it is a unit rotation.
    auto bundle = Bundle(json::array({
        {{"type", "makeup"}, {"enabled", false}, {"isEditor", true}, {"Gender", "Male"},
         {"m_HairMaterial", {{"asset", "hair"}}}, {"m_HeadMaterial", {{"asset", "head"}}}, {"m_EyeMaterial", nullptr}},
        {{"type", "IKController"}, {"enabled", false}, {"quaternion_spine", {0, 0.5, 0, 0.8660254}}},
    }));
    ASSERT_TRUE(bundle);
    auto* templ = dynamic_cast<engine::GameObject*>(bundle->mainAsset());
    ASSERT_TRUE(templ);
    engine::GameObject* go = engine::Instantiate(templ);

    auto* m = go->GetComponent<makeup>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Gender, ModelType::Male);
    EXPECT_TRUE(m->isEditor);
    EXPECT_FALSE(m->enabled());
    // These compare pointers: instantiating must keep the reference to the bundle's material, not
    // make a second one.
    EXPECT_EQ(m->m_HairMaterial, bundle->LoadSharedAsset("hair")) << "the bundle's material, shared";
    EXPECT_EQ(m->m_HeadMaterial, bundle->LoadSharedAsset("head"));
    // The eye material was given as an explicit null and the body material below was left out;
    // both end up null.
    EXPECT_FALSE(m->m_EyeMaterial);
    EXPECT_FALSE(m->m_BodyMaterial) << "absent fields keep the defaults";
    EXPECT_EQ(m->EyebrowAlpha, 0.f);

    auto* ik = go->GetComponent<IKController>();
    ASSERT_TRUE(ik);
    EXPECT_FALSE(ik->enabled());
    EXPECT_EQ(ik->quaternion_spine, (engine::Quaternion{0, 0.5f, 0, 0.8660254f}));
    // The default is a rotation of -20 about z and not the identity, so a reader that cleared
    // absent fields would fail here.
    EXPECT_EQ(ik->quaternion, engine::Quaternion::Euler({0, 0, -20})) << "absent fields keep the defaults";

    // Written back, the same settings come out.
    const json written = engine::ComponentSerialization::WriteTemplate(*go);
    const json& parts = written.at("components");
    // The parts come out in the order they were placed, which the indexes below depend on.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].at("type"), "makeup");
    EXPECT_EQ(parts[0].at("Gender"), "Male");
    EXPECT_EQ(parts[0].at("isEditor"), true);
    EXPECT_EQ(parts[0].at("enabled"), false);
    // A material is written as a reference by asset name, and an empty one as an explicit null
    // instead of being dropped.
    EXPECT_EQ(parts[0].at("m_HairMaterial").at("asset"), "hair");
    EXPECT_TRUE(parts[0].at("m_BodyMaterial").is_null());
    EXPECT_EQ(parts[1].at("type"), "IKController");
    EXPECT_FLOAT_EQ(parts[1].at("quaternion_spine")[1].get<float>(), 0.5f);
}

TEST_F(TemplateComponentsTest, AComponentWithABadFieldIsLeftOut) {
    struct Case {
        const char* name;
        json component;
        const char* type;
        // A piece of the expected error text: the bad value itself for "Robot" and "nothing",
        // otherwise the name of the field.
        const char* error;
    } cases[] = {
        {"unknown kind", {{"type", "makeup"}, {"Gender", "Robot"}}, "makeup", "Robot"},
        {"kind of the wrong form", {{"type", "makeup"}, {"Gender", true}}, "makeup", "Gender"},
        {"missing material", {{"type", "makeup"}, {"m_HeadMaterial", {{"asset", "nothing"}}}}, "makeup", "nothing"},
        {"flag of the wrong form", {{"type", "makeup"}, {"isEditor", 1}}, "makeup", "isEditor"},
        {"short rotation", {{"type", "IKController"}, {"quaternion", {0, 0, 1}}}, "IKController", "quaternion"},
        {"rotation of texts", {{"type", "IKController"}, {"quaternion", {"a", "b", "c", "d"}}}, "IKController", "quaternion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad component is the sole one in its bundle, so both component lists must be empty
        // after loading.
        auto bundle = Bundle(json::array({c.component}));
        ASSERT_TRUE(bundle);
        auto* templ = dynamic_cast<engine::GameObject*>(bundle->mainAsset());
        ASSERT_TRUE(templ);
        // The template is checked without instantiating it, because the component is rejected
        // while the bundle loads.
        EXPECT_TRUE(templ->GetComponents<makeup>().empty());
        EXPECT_TRUE(templ->GetComponents<IKController>().empty());
        EXPECT_NE(templ->transform()->Find("H"), nullptr) << "the rest of the tree stays";
        EXPECT_TRUE(LogContains(engine::LogType::Error, c.error));
    }
}

// Covers both sides of the name list: 2 has the name "Male", while 9 has none and is marked by a
// null name.
TEST_F(TemplateComponentsTest, AKindMayBeGivenByNumberAndOneOutsideTheListSurvives) {
    const std::pair<int, const char*> cases[] = {{2, "Male"}, {9, nullptr}};
    for (auto [number, name] : cases) {
        SCOPED_TRACE(number);
        auto bundle = Bundle(json::array({{{"type", "makeup"}, {"Gender", number}}}));
        ASSERT_TRUE(bundle);
        auto* templ = dynamic_cast<engine::GameObject*>(bundle->mainAsset());
        ASSERT_TRUE(templ && templ->GetComponent<makeup>());
        // The number is taken over without a range check, so 9 is held as ModelType 9.
        EXPECT_EQ(templ->GetComponent<makeup>()->Gender, static_cast<ModelType>(number));
        const json written = engine::ComponentSerialization::WriteTemplate(*templ).at("components")[0].at("Gender");
        if (name) {
            // A listed kind is written by name even when it was read as a number: 2 comes back as
            // "Male".
            EXPECT_EQ(written, name);
        } else {
            // With no name to write, the number itself goes out, so 9 survives a further round
            // trip.
            EXPECT_EQ(written, number);
        }
    }
}

}  // namespace
}  // namespace stage_test
