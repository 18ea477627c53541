// The sample package's graph template "Model/FemaleRole_Graph.prefab": its
// ZKAnimator carries the controller graph "FemaleRole_ZKController", the
// engine animator is off, and the graph drives the role: Idle at start, a
// "wave" trigger into Wave, back to Idle when Wave's time is over, and the
// AnyState's Int == 2 into Nod. Rendered idle, halfway through the wave and
// back in Idle, to PNGs for a person to look at
// (<build>/animation-renders/graph_*.png, not committed).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "animation/sdk/zk_animator.h"
#include "animation/sdk/zk_animator_controller.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"
#include "tests/support/role_photo.h"

namespace stage_test {
namespace {

using namespace engine;
using namespace ZK::Animation;
namespace fs = std::filesystem;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;

class GraphTemplateTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        RegisterGraphicsAssetTypes();
        RegisterAnimationAssetTypes();
        RegisterAnimationSdkTypes();
    }
    void TearDown() override {
        for (auto it = bundles_.rbegin(); it != bundles_.rend(); ++it) (*it)->Unload(true);
        bundles_.clear();
        Graphics::Reset();
        PlayerFixture::TearDown();
    }

    GameObject* Spawn() {
        std::string why;
        // Dependencies first: the template names assets of both.
        for (const char* key : {"animation/femalerole.anim.data", "model/femalerole.prefab.data", "animation/femalerole_graph.data",
                                "model/femalerole_graph.prefab.data"}) {
            auto b = AssetBundle::LoadFromFile(kPackage + "/BundleAssets/" + key, &why);
            if (!b) {
                ADD_FAILURE() << key << ": " << why;
                return nullptr;
            }
            bundles_.push_back(std::move(b));
        }
        auto* templ = dynamic_cast<GameObject*>(bundles_.back()->mainAsset());
        return templ ? Instantiate(templ) : nullptr;
    }
    static Transform* Find(GameObject* role, const char* name) {
        for (Transform* t : role->GetComponentsInChildren<Transform>(true))
            if (t->gameObject()->name() == name) return t;
        return nullptr;
    }

    std::vector<std::unique_ptr<AssetBundle>> bundles_;
};

TEST_F(GraphTemplateTest, TheGraphDrivesTheRole) {
    GameObject* role = Spawn();
    ASSERT_TRUE(role);
    auto* animator = role->GetComponent<ZKAnimator>();
    ASSERT_TRUE(animator);
    auto* graph = dynamic_cast<ZKAnimatorController*>(animator->controller().get());
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->name(), "FemaleRole_ZKController");
    auto* engineAnimator = role->GetComponent<Animator>();
    ASSERT_TRUE(engineAnimator);
    EXPECT_FALSE(engineAnimator->enabled());

    std::vector<std::string> ended;
    animator->OnStateEndEvent.Add("t", [&](const std::string& s) { ended.push_back(s); });
    engine::Player::RunFrames(2);
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_EQ(animator->stateCount(), 3u);
    Transform* hand = Find(role, "Bip001 R Hand");
    Transform* head = Find(role, "Bip001 Head");
    ASSERT_TRUE(hand && head);
    EXPECT_LT(hand->position().y, head->position().y);

    animator->SetTrigger("wave");
    EXPECT_EQ(animator->CurrentState(), "Wave");
    engine::Player::RunFrames(30);
    EXPECT_GT(hand->position().y, head->position().y) << "the wave raises the right hand above the head";
    engine::Player::RunFrames(40);  // past the wave's 2 s and the 0.5 s fade back
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_EQ(ended, (std::vector<std::string>{"Wave"}));
    EXPECT_LT(hand->position().y, head->position().y);

    const Quaternion restHead = head->localRotation();
    animator->SetInt(2);
    EXPECT_EQ(animator->CurrentState(), "Nod");
    engine::Player::RunFrames(9);  // the nod's first dip, 20° at its frame 8, past the 0.2 s fade
    EXPECT_GT(Quaternion::Angle(restHead, head->localRotation()), 8.f);
}

TEST_F(GraphTemplateTest, RendersToPictures) {
    if (!Graphics::Initialize()) GTEST_SKIP() << "no GLES 3 device";
    const fs::path folder = STAGE_RENDER_DIR;
    fs::create_directories(folder);
    GameObject* role = Spawn();
    ASSERT_TRUE(role);
    RolePhoto photo(Color(0.6f, 0.66f, 0.6f, 1));
    const auto snapshot = [&](const std::string& file) { ASSERT_TRUE(photo.Take((folder / file).string())); };
    auto* animator = role->GetComponent<ZKAnimator>();
    ASSERT_TRUE(animator);
    engine::Player::RunFrames(20);
    snapshot("graph_idle.png");
    animator->SetTrigger("wave");
    engine::Player::RunFrames(30);  // 1 s: halfway through the 2 s wave
    snapshot("graph_wave_half.png");
    engine::Player::RunFrames(50);
    ASSERT_EQ(animator->CurrentState(), "Idle");
    snapshot("graph_back_in_idle.png");
    for (const char* name : {"graph_idle.png", "graph_wave_half.png", "graph_back_in_idle.png"})
        EXPECT_GT(fs::file_size(folder / name), 1000u) << name;
}

}  // namespace
}  // namespace stage_test
