// The model-viewing overlay on a 60 fps stepped clock and a two-scene build
// list (the overlay's scene at index 0, another at 1): the frame rate and how
// often it changes, the toggles acting only at index 0, the overlay kept
// across a load beside a later one, and the bone renamer's rules.
#include <gtest/gtest.h>

#include <functional>

#include "avatar/makeup/makeup_component.h"
#include "devtools/overlay/frame_rate_overlay.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

using engine::GameObject;

// One overlay with its models and switches, as the scene places them.
struct OverlayScene {
    // These pointers own nothing. The models and switches belong to the loaded scene and the
    // pointers to them dangle once it is unloaded, while the overlay itself can outlive that
    // scene.
    stage::Test* overlay = nullptr;
    GameObject *female = nullptr, *male = nullptr, *shoes = nullptr, *mask = nullptr, *yifu = nullptr,
               *makeupObject = nullptr;

    static engine::Toggle* Switch(const char* name, bool on) {
        auto* t = GameObject::Create(name)->AddComponent<engine::Toggle>();
        // Sets the starting state without firing the toggle's change callback.
        t->SetIsOnWithoutNotify(on);
        return t;
    }
    // Shoes, mask and makeup hang below the female and yifu below the male, with no position set.
    // The overlay's references are filled only after AddComponent has returned, but before a frame
    // runs.
    void Build() {
        female = GameObject::Create("Female");
        male = GameObject::Create("Male");
        shoes = GameObject::Create("female_xiezi");
        shoes->transform()->SetParent(female->transform(), false);
        mask = GameObject::Create("Mask");
        mask->transform()->SetParent(female->transform(), false);
        yifu = GameObject::Create("Yifu");
        yifu->transform()->SetParent(male->transform(), false);
        makeupObject = GameObject::Create("Makeup");
        makeupObject->transform()->SetParent(female->transform(), false);
        makeupObject->AddComponent<avatar::makeup>();

        auto* go = GameObject::Create("Test");
        overlay = go->AddComponent<stage::Test>();
        overlay->Female = female->transform();
        overlay->Male = male->transform();
        overlay->female_xiezi = shoes->transform();
        overlay->Mask = mask->transform();
        overlay->Yifu = yifu->transform();
        overlay->Makeup = makeupObject->transform();
        overlay->Female_T = Switch("Female_T", true);
        overlay->Male_T = Switch("Male_T", true);
        overlay->female_xiezi_T = Switch("female_xiezi_T", true);
        overlay->Mask_T = Switch("Mask_T", true);
        overlay->Yifu_T = Switch("Yifu_T", true);
        overlay->Makeup_T = Switch("Makeup_T", true);
        // Both QS switches start off, so the overlay places the models at FemalePos and MalePos
        // until a test turns one on.
        overlay->Female_QS_T = Switch("Female_QS_T", false);
        overlay->Male_QS_T = Switch("Male_QS_T", false);
        overlay->Text = GameObject::Create("Text")->AddComponent<engine::Text>();
        overlay->Log = GameObject::Create("Log")->AddComponent<engine::Text>();
    }
};

class OverlayTest : public stage_test::PlayerFixture {
protected:
    void Configure(engine::PlayerSettings& s) override { s.clock = std::make_shared<engine::SteppedClock>(1.0 / 60.0); }
    void SetUp() override {
        PlayerFixture::SetUp();
        // Static members outlive a test, so an instance or log text left by an earlier one is
        // cleared before a scene is loaded.
        stage::Test::instance = nullptr;
        stage::Test::log.clear();
        engine::SceneManager::ClearBuild();
        // The build index follows the order of the AddToBuild calls: this scene is 0 and
        // DevConsole is 1. The callback runs on every load and refills first with new objects, so
        // a test that still needs the earlier overlay must save its pointer before reloading.
        engine::SceneManager::AddToBuild("ModelView", [this](engine::Scene&) {
            first = {};
            first.Build();
        });
        engine::SceneManager::AddToBuild("DevConsole", [this](engine::Scene&) {
            // Unless a test sets buildSecond, index 1 loads without an overlay of its own.
            if (!buildSecond) return;
            second = {};
            second.Build();
        });
    }
    void TearDown() override {
        // The build callbacks capture this fixture, so they must be dropped before it is
        // destroyed.
        engine::SceneManager::ClearBuild();
        stage::Test::instance = nullptr;
        PlayerFixture::TearDown();
    }
    OverlayScene first, second;
    bool buildSecond = false;
};

TEST_F(OverlayTest, FrameRateAtSixtyFramesASecond) {
    engine::SceneManager::LoadScene(0);
    stage::Test::log = "hello";
    std::vector<std::string> shown;
    for (int i = 0; i < 120; ++i) {
        engine::Player::Frame();
        // The counter reads 0 after a frame that refreshed the text, so this collects one string
        // per refresh.
        if (first.overlay->m_FrameUpdate == 0) shown.push_back(first.overlay->Text->text());  // an update
    }
    // Two seconds: an update every 0.1 s or the frame after.
    EXPECT_GE(shown.size(), 16u);
    // At 60 fps, 0.1 s is 6 frames, or 7 when the update falls one frame later. That gives 120 / 6
    // = 20 updates at most and 120 / 7, about 17, at least; the lower bound leaves one to spare.
    EXPECT_LE(shown.size(), 20u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().rfind("FPS:", 0), 0u);
    EXPECT_NEAR(first.overlay->m_FPS, 60.f, 1.f);
    // substr(4) drops the four characters of the FPS: prefix so that stof starts at the number.
    EXPECT_NEAR(std::stof(shown.back().substr(4)), 60.f, 1.f);
    EXPECT_EQ(first.overlay->Log->text(), "hello");
}

TEST_F(OverlayTest, TogglesActOnlyAtBuildIndexZero) {
    engine::SceneManager::LoadScene(0);
    engine::Player::Frame();
    auto& s = first;
    s.overlay->Female_T->SetIsOnWithoutNotify(false);
    s.overlay->Mask_T->SetIsOnWithoutNotify(false);
    s.overlay->Makeup_T->SetIsOnWithoutNotify(false);
    s.overlay->Male_QS_T->SetIsOnWithoutNotify(true);
    // The switches were set without notifying, so the overlay has to read their state itself
    // during this frame.
    engine::Player::Frame();
    EXPECT_FALSE(s.female->activeSelf());
    EXPECT_FALSE(s.mask->activeSelf());
    // activeSelf ignores parents, so the shoes still count as active below the hidden female.
    EXPECT_TRUE(s.shoes->activeSelf());
    EXPECT_TRUE(s.male->activeSelf());
    EXPECT_TRUE(s.yifu->activeSelf());
    // The makeup switch acts on the component's enabled flag, so that is what is checked here, not
    // the object's active state.
    EXPECT_FALSE(s.makeupObject->GetComponent<avatar::makeup>()->enabled());
    EXPECT_EQ(s.male->transform()->localPosition(), s.overlay->MaleQSPos);
    EXPECT_EQ(s.female->transform()->localPosition(), s.overlay->FemalePos);
    s.overlay->Female_T->SetIsOnWithoutNotify(true);
    s.overlay->Female_QS_T->SetIsOnWithoutNotify(true);
    s.overlay->Male_QS_T->SetIsOnWithoutNotify(false);
    engine::Player::Frame();
    EXPECT_TRUE(s.female->activeSelf());
    EXPECT_EQ(s.female->transform()->localPosition(), s.overlay->FemaleQSPos);
    EXPECT_EQ(s.male->transform()->localPosition(), s.overlay->MalePos);

    // Turning: the female while shown, else the male, else nothing.
    s.overlay->RoleRightRotate();
    // The turn applies at once, with no frame in between: one call adds 10 degrees about y.
    EXPECT_NEAR(s.female->transform()->localEulerAngles().y, 10.f, 1e-3f);
    // No frame runs before the next turn, so the switch alone would not have hidden the female
    // yet; she is deactivated directly.
    s.female->SetActive(false);
    s.overlay->Female_T->SetIsOnWithoutNotify(false);
    s.overlay->RoleRightRotate();
    EXPECT_NEAR(s.male->transform()->localEulerAngles().y, 10.f, 1e-3f);

    // Index 1: a later overlay's switches do nothing, its frame rate still shows.
    buildSecond = true;
    s.overlay->ChangeScenes();
    engine::Player::Frame();
    ASSERT_NE(second.overlay, nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 1);
    second.overlay->Female_T->SetIsOnWithoutNotify(false);
    second.overlay->Male_QS_T->SetIsOnWithoutNotify(true);
    // Ten frames are about 0.17 s, longer than the 0.1 s between updates, so the new overlay has
    // had time to write its text.
    engine::Player::RunFrames(10);
    EXPECT_TRUE(second.female->activeSelf());
    // The origin is where Build left the male, so the position switch has not moved him.
    EXPECT_EQ(second.male->transform()->localPosition(), engine::Vector3(0, 0, 0));
    EXPECT_EQ(second.overlay->Text->text().rfind("FPS:", 0), 0u);
}

TEST_F(OverlayTest, FirstOverlaySurvivesALoadAndSkipsWhatItDestroyed) {
    engine::SceneManager::LoadScene(0);
    stage::Test* kept = first.overlay;
    EXPECT_EQ(stage::Test::instance.get(), kept);
    // A Ref turns false once its object is destroyed, which a raw pointer could not show.
    engine::Ref<engine::Text> keptText = kept->Text;
    buildSecond = true;
    engine::SceneManager::LoadScene(1);
    // The kept overlay's models, toggles and texts went with the scene.
    ASSERT_TRUE(engine::Ref<stage::Test>(kept));
    EXPECT_FALSE(keptText);
    EXPECT_EQ(stage::Test::instance.get(), kept);
    EXPECT_NE(second.overlay, kept);
    engine::Player::RunFrames(12);  // no crash on the gone references
    EXPECT_EQ(second.overlay->Text->text().rfind("FPS:", 0), 0u);
    // The kept overlay goes on measuring although its own Text is gone.
    EXPECT_GT(kept->m_FPS, 0.f);

    // Back to index 0: the kept overlay is alone with gone references; the
    // scene's new overlay does the switching.
    engine::SceneManager::LoadScene(0);
    // Loading index 0 ran Build again, so first.overlay is now the new overlay and no longer the
    // same object as kept.
    first.overlay->Female_T->SetIsOnWithoutNotify(false);
    engine::Player::RunFrames(2);
    EXPECT_FALSE(first.female->activeSelf());
    // The new overlay does its switching without taking over instance.
    EXPECT_EQ(stage::Test::instance.get(), kept);
}

TEST_F(OverlayTest, HandAndFingerBonesAreRenamed) {
    auto* root = GameObject::Create("Hand root");
    std::function<GameObject*(const char*, GameObject*)> child = [](const char* name, GameObject* parent) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    };
    auto* bip = child("Bip001", root);
    auto* lHand = child("Bip001 L Hand", bip);
    auto* finger = child("Bip001 L Finger0", lHand);
    auto* renamed = child("Bip001 R Finger0_01", bip);
    auto* lower = child("bip001 r hand", bip);
    auto* hidden = child("Bip001 R Hand", bip);
    auto* underHidden = child("Bip001 R Finger1", hidden);
    hidden->SetActive(false);
    auto* sideways = GameObject::Create("Bip001 Handle");  // outside the tree
    // Renaming is done by the time AddComponent returns. It covers this object and its active
    // descendants: a name containing Hand or Finger, matched by case, gets _01 appended.
    root->AddComponent<Tes>();
    // An existing suffix does not stop the renaming: Bip001 R Finger0_01 becomes Bip001 R
    // Finger0_01_01. The lower-case hand keeps its name, and the inactive hand also keeps the
    // finger below it from being renamed, although that finger is itself active.
    const struct {
        GameObject* go;
        const char* name;
    } rows[] = {
        {root, "Hand root_01"},
        {bip, "Bip001"},
        {lHand, "Bip001 L Hand_01"},
        {finger, "Bip001 L Finger0_01"},
        {renamed, "Bip001 R Finger0_01_01"},
        {lower, "bip001 r hand"},
        {hidden, "Bip001 R Hand"},
        {underHidden, "Bip001 R Finger1"},
        {sideways, "Bip001 Handle"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.go->name(), r.name);
}

// A stand-in of the face-data tools' test role record, by its type name.
class Test_RoleInfo final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_RoleInfo)
public:
    Test_RoleInfo() = default;
    Test_RoleInfo(const Test_RoleInfo&) = default;
};

TEST_F(OverlayTest, SaverTakesTheRoleRecordOfItsObjectWhenEnabled) {
    auto* go = GameObject::Create("Canvas");
    auto* saver = go->AddComponent<stage::Test_SaveRoleDataToPB>();
    EXPECT_FALSE(saver->m_RoleInfo);  // none yet
    auto* info = go->AddComponent<Test_RoleInfo>();
    // The saver was enabled before the record existed and found none. Switching the object off and
    // on enables it again, and this time it finds info.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(saver->m_RoleInfo.get(), info);
    saver->SaveRoleDataToPB();  // does nothing
    EXPECT_EQ(saver->m_RoleInfo.get(), info);
}

}  // namespace
}  // namespace stage
