/*
 * Checks that Resources::Load finds files below a root folder by a path without extension and
 * turns them into objects whose type follows the extension. Setup writes a few small files into
 * the temporary folder and then points the static root at them. The tests cover typed loads, the
 * cache, refused paths and loading again after UnloadAll.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_types.h"
#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace engine {
namespace {

class ResourcesTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // tempDir_ comes from the base fixture, so its SetUp has to run first.
        root_ = (tempDir_ / "Resources").string();
        Directory::CreateDirectory(root_ + "/Tables");
        File::WriteAllText(root_ + "/Tables/face_bones.txt", "bone\t1");
        File::WriteAllText(root_ + "/Role.prefab", R"({"name":"Role","children":[{"name":"Head"}]})");
        File::WriteAllText(root_ + "/skin.mat", R"({"shader":"Stage/Skin"})");
        File::WriteAllText(root_ + "/logo.png", "\x89PNG");
        Resources::setRoot(root_);
    }
    void TearDown() override {
        // The root is static and would otherwise still name this test's folder in later tests.
        Resources::setRoot("");
        PlayerFixture::TearDown();
    }
    std::string root_;
};

TEST_F(ResourcesTest, ExtensionPicksTheAssetType) {
    auto* table = Resources::Load<TextAsset>("Tables/face_bones");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->text(), "bone\t1");
    auto* role = Resources::Load<GameObject>("Role");
    ASSERT_TRUE(role);
    EXPECT_TRUE(role->isTemplate());
    EXPECT_TRUE(role->transform()->Find("Head"));
    EXPECT_EQ(Resources::Load<MaterialData>("skin")->shader, "Stage/Skin");
    EXPECT_TRUE(Resources::Load<TextureData>("logo"));
    EXPECT_EQ(Resources::Load("Role"), Resources::Load("Role"));  // cached
}

TEST_F(ResourcesTest, MissingAndUnsafePathsGiveNothing) {
    EXPECT_EQ(Resources::Load("Tables/none"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Warning, "Tables/none"));
    // Leaving the root is an error, while a missing file above is only a warning.
    EXPECT_EQ(Resources::Load("../persistent/x"), nullptr);
    EXPECT_EQ(Resources::Load("/etc/passwd"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "unsafe"));
}

TEST_F(ResourcesTest, UnloadAllDestroysCachedResources) {
    Ref<Object> table = Resources::Load("Tables/face_bones");
    ASSERT_TRUE(table);
    Resources::UnloadAll();
    EXPECT_FALSE(table);
    // The file is still there, so a new load builds the object again.
    EXPECT_TRUE(Resources::Load("Tables/face_bones"));
}

}  // namespace
}  // namespace engine
