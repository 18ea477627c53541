// Template fields of particle systems and audio sources: values read, the
// defaults of absent fields, a renderer for a system without one, and fields
// of the wrong kind refused with the component left out.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/template_serialization.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/particles/particle_assets.h"
#include "engine/particles/particle_system.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::ComponentSerialization;
using engine::GameObject;
using json = nlohmann::json;

// Resolves nothing; deferred steps run once the tree is read.
class NoAssets final : public engine::TemplateReadContext {
public:
    // With every asset reference resolving to null, a field that names an asset can only fail,
    // which the refusal cases rely on.
    engine::Object* ResolveAsset(const engine::AssetReference&) override { return nullptr; }
    engine::Transform* FindTransform(const std::string&) override { return nullptr; }
    void Defer(std::function<void()> step) override { steps.push_back(std::move(step)); }
    // Runs the steps in the order they were deferred, then empties the list so a second call
    // repeats nothing.
    void RunDeferred() {
        for (auto& s : steps) s();
        steps.clear();
    }
    std::vector<std::function<void()>> steps;
};

class TemplateFields : public PlayerFixture {
protected:
    // The field readers have to be registered before Read parses a template that names these
    // component types.
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::RegisterParticleTemplateFields();
        engine::RegisterAudioTemplateFields();
    }
    // Wraps one component in a template object named "fx" and returns the object built from it.
    // The error text is not passed on, so tests judge by which components exist.
    GameObject* Read(const json& component) {
        NoAssets ctx;
        std::string error;
        GameObject* go = ComponentSerialization::ReadTemplate(
            {{"name", "fx"}, {"components", json::array({component})}}, ctx, &error);
        // The context is local, so its deferred steps have to run before this function returns, or
        // they would be lost with it.
        ctx.RunDeferred();
        return go;
    }
};

TEST_F(TemplateFields, ParticleAndAudioFieldsAreRead) {
    // Each value is meant to differ from what an unread field would hold, and whole numbers such
    // as 2 and 40 are given for float fields to show that they are accepted.
    GameObject* fx = Read({{"type", "ParticleSystem"}, {"duration", 2}, {"loop", false}, {"startSize", 0.3},
                           {"startColor", {1, 0, 0, 0.5}}, {"rateOverTime", 40}, {"shapeRadius", 0.2},
                           {"maxParticles", 12}, {"randomSeed", 9}, {"playOnAwake", false}});
    ASSERT_NE(fx, nullptr);
    auto* ps = fx->GetComponent<engine::ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FLOAT_EQ(ps->main.duration, 2);
    EXPECT_FALSE(ps->main.loop);
    EXPECT_FALSE(ps->main.playOnAwake);
    EXPECT_FLOAT_EQ(ps->main.startSize, 0.3f);
    EXPECT_FLOAT_EQ(ps->main.startColor.a, 0.5f);
    EXPECT_FLOAT_EQ(ps->emission.rateOverTime, 40);
    EXPECT_FLOAT_EQ(ps->shape.radius, 0.2f);
    EXPECT_EQ(ps->main.maxParticles, 12);
    EXPECT_EQ(ps->randomSeed, 9u);
    EXPECT_FLOAT_EQ(ps->main.startLifetime, 1) << "absent: the default";
    // The template names no renderer, so the one found here was added while reading.
    EXPECT_EQ(fx->GetComponents<engine::ParticleSystemRenderer>().size(), 1u) << "a renderer joins it";
    // Written and read back, the fields survive.
    const json written = ComponentSerialization::WriteTemplate(*fx);
    NoAssets ctx;
    // A null error pointer is accepted when the caller does not want the message.
    GameObject* again = ComponentSerialization::ReadTemplate(written, ctx, nullptr);
    ctx.RunDeferred();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetComponent<engine::ParticleSystem>()->main.maxParticles, 12);
    // Adding a renderer has to depend on whether one is there already, or a round trip would end
    // with two.
    EXPECT_EQ(again->GetComponents<engine::ParticleSystemRenderer>().size(), 1u) << "not a second renderer";

    GameObject* sound = Read({{"type", "AudioSource"}, {"loop", true}, {"volume", 0.25}, {"playOnAwake", false}});
    // The null check lets a failed read reach the assertion below instead of being dereferenced.
    auto* source = sound ? sound->GetComponent<engine::AudioSource>() : nullptr;
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->loop());
    EXPECT_FLOAT_EQ(source->volume(), 0.25f);
    EXPECT_FALSE(source->playOnAwake());
    EXPECT_EQ(source->clip(), nullptr);
}

TEST_F(TemplateFields, FieldsOfTheWrongKindLeaveTheComponentOut) {
    // Each entry breaks one rule: a colour of three numbers instead of four, a negative rate, a
    // fractional count, a negative seed, a string for a flag or number, an asset reference that
    // NoAssets cannot resolve, and a bare string where an asset reference belongs.
    const json cases[] = {
        {{"type", "ParticleSystem"}, {"startColor", {1, 0, 0}}},
        {{"type", "ParticleSystem"}, {"rateOverTime", -1}},
        {{"type", "ParticleSystem"}, {"maxParticles", 1.5}},
        {{"type", "ParticleSystem"}, {"randomSeed", -3}},
        {{"type", "ParticleSystem"}, {"loop", "yes"}},
        {{"type", "ParticleSystemRenderer"}, {"material", {{"asset", "missing"}}}},
        {{"type", "AudioSource"}, {"clip", {{"asset", "missing"}}}},
        {{"type", "AudioSource"}, {"clip", "sound"}},
        {{"type", "AudioSource"}, {"volume", "loud"}},
    };
    for (const json& c : cases) {
        GameObject* go = Read(c);
        // One refused component does not fail the whole read: the object still comes back, just
        // without it.
        ASSERT_NE(go, nullptr) << c.dump();
        // Both lookups run for every case. The one for a type the case does not name holds
        // trivially, which saves a branch per type.
        EXPECT_EQ(go->GetComponent<engine::ParticleSystem>(), nullptr) << c.dump();
        EXPECT_EQ(go->GetComponent<engine::AudioSource>(), nullptr) << c.dump();
        // The renderer is looked up only in the case that names it.
        if (c["type"] == "ParticleSystemRenderer")
            EXPECT_EQ(go->GetComponent<engine::ParticleSystemRenderer>(), nullptr) << c.dump();
    }
}

}  // namespace
}  // namespace stage_test
