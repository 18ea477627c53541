// The live makeup mirror: what it writes back, by field kind, and the
// component found only after the enable.
#include <gtest/gtest.h>

#include "devtools/panels/makeup_mirror.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/texture.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

class MakeupMirrorTest : public stage_test::PlayerFixture {
protected:
    // The makeup is added before the object is returned, so a mirror added afterwards finds it at
    // once. Without makeup, mu stays null.
    engine::GameObject* Role(bool withMakeup) {
        auto* go = engine::GameObject::Create("FemaleRole(Clone)");
        if (withMakeup) {
            mu = go->AddComponent<avatar::makeup>();
            mu->EyebrowAlpha = 0.4f;
            mu->LipGlossColor = engine::Color{1, 0, 0.25f, 1};
            mu->m_DecalPosition = {12, 34};
            mu->IsFlashPoint = true;
            mu->BlushTexture = std::make_shared<engine::Texture2D>(4, 2);
        }
        return go;
    }
    avatar::makeup* mu = nullptr;
};

TEST_F(MakeupMirrorTest, UnchangedCopyWritesNothing) {
    auto* mirror = Role(true)->AddComponent<CCTestChangeMakeUp>();
    // The copy is in place as soon as AddComponent returns, before a frame has run.
    EXPECT_EQ(mirror->EyebrowAlpha, 0.4f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mirror->RefreshMashData(), 0);
}

TEST_F(MakeupMirrorTest, EachFieldKindIsWrittenOnce) {
    auto* mirror = Role(true)->AddComponent<CCTestChangeMakeUp>();
    struct Case {
        const char* field;
        std::function<void()> edit;
        std::function<bool()> landed;
        // The count RefreshMashData should return; a colour or a position counts once even when
        // only one of its components changed.
        int written;
    };
    // The cases share one mirror and run in order, so earlier edits stay in place. In the
    // threshold case blue goes from 0.25 to about 0.250001: the two copies really differ, nothing
    // is written, and landed checks that they still differ. The texture case after it reports 1,
    // so that leftover difference is not written then either.
    const std::vector<Case> cases{
        {"float", [&] { mirror->EyebrowAlpha = 0.9f; }, [&] { return mu->EyebrowAlpha == 0.9f; }, 1},
        {"bool", [&] { mirror->IsFlashPoint = false; }, [&] { return !mu->IsFlashPoint; }, 1},
        {"position y only", [&] { mirror->m_DecalPosition.y = 35; }, [&] { return mu->m_DecalPosition.y == 35; }, 1},
        {"colour", [&] { mirror->LipGlossColor.g = 0.5f; }, [&] { return mu->LipGlossColor.g == 0.5f; }, 1},
        {"colour within the threshold", [&] { mirror->LipGlossColor.b += 1e-6f; },
         [&] { return mu->LipGlossColor.b != mirror->LipGlossColor.b; }, 0},
        {"texture to none", [&] { mirror->BlushTexture = nullptr; }, [&] { return mu->BlushTexture == nullptr; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        c.edit();
        EXPECT_EQ(mirror->RefreshMashData(), c.written);
        EXPECT_TRUE(c.landed());
        EXPECT_EQ(mirror->RefreshMashData(), 0);
    }
}

TEST_F(MakeupMirrorTest, OtherWritersAreUndoneButNotUnmirroredValues) {
    auto* mirror = Role(true)->AddComponent<CCTestChangeMakeUp>();
    mu->EyebrowAlpha = 0.1f;  // a makeup command meanwhile
    mu->SkinLight = 3;        // not mirrored
    // One frame is enough to put 0.4 back over the 0.1: the mirror compares its copy with the
    // makeup, so a change on either side counts as a difference.
    engine::Player::RunFrames(1);
    EXPECT_EQ(mu->EyebrowAlpha, 0.4f);
    EXPECT_EQ(mu->SkinLight, 3);
    (void)mirror;
}

TEST_F(MakeupMirrorTest, AComponentFoundLaterIsCopiedBeforeAnyWrite) {
    auto* go = Role(false);
    auto* mirror = go->AddComponent<CCTestChangeMakeUp>();
    EXPECT_EQ(mirror->mu, nullptr);
    engine::Player::RunFrames(1);  // nothing to write into
    auto* late = go->AddComponent<avatar::makeup>();
    late->EyebrowAlpha = 0.7f;
    late->IsFlashPoint = true;
    // The mirror has to copy from the new component before it compares; writing first would put
    // the values it held while mu was null over the 0.7.
    engine::Player::RunFrames(2);
    EXPECT_EQ(mirror->mu, late);
    EXPECT_EQ(late->EyebrowAlpha, 0.7f);
    EXPECT_TRUE(late->IsFlashPoint);
    EXPECT_EQ(mirror->EyebrowAlpha, 0.7f);
}

}  // namespace
}  // namespace stage
