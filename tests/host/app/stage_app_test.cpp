#include <gtest/gtest.h>

#include "content/bundle_manager.h"
#include "engine/gfx/texture.h"
#include "host/app/stage_app.h"
#include "tests/support/player_fixture.h"

namespace {

class StageAppTest : public stage_test::PlayerFixture {};

// The facade's UI texture loads must recognise what the graphics layer's
// bundle loaders hand out, and decode loose image files into the same type.
TEST_F(StageAppTest, BundleTexturesAreGraphicsTextures) {
    stage::StartStage();

    engine::Texture2D source(4, 2);
    const auto png = source.EncodeToPNG();
    auto decoded = stage::BundleAssetKinds::decodeImage(png, "watermark");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name(), "watermark");
    EXPECT_TRUE(stage::BundleAssetKinds::isTexture(decoded.get()));
    EXPECT_EQ(dynamic_cast<engine::Texture2D*>(decoded.get())->width(), 4);

    EXPECT_EQ(stage::BundleAssetKinds::decodeImage({1, 2, 3}, "junk"), nullptr);
    EXPECT_NE(stage::NativeQueue(), nullptr);
}

}  // namespace
