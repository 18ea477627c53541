/*
 * Checks how cloth slots map to model folders and how the finders answer keys from their item
 * lists. Each test calls the code directly and then reads the fixture's log, because a wrong slot
 * or a bad key is reported as an error line as well as by an empty result.
 */
#include <gtest/gtest.h>

#include "records/role_types.h"
#include "content/asset_path_utility.h"
#include "content/finders.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothType;
using engine::LogType;
using stage::AssetPathUtiity;

class AssetPathsTest : public PlayerFixture {};

TEST_F(AssetPathsTest, EverySlotHasItsClothFolder) {
    const std::pair<int, const char*> table[] = {
        {201, "Model/Female/toufa"},      {202, "Model/Female/lianyiqun"}, {203, "Model/Female/xiashen"},
        {204, "Model/Female/wazi"},       {205, "Model/Female/xie"},       {206, "Model/Female/taozhuang"},
        {207, "Model/Female/yanbu"},      {208, "Model/Female/zuibu"},     {209, "Model/Female/erchui"},
        {210, "Model/Female/yaobu"},      {214, "Model/Female/jianbang_L"}, {215, "Model/Female/beibu"},
        {216, "Model/Female/shouwan_L"},  {217, "Model/Female/shouwan_R"}, {218, "Model/Female/jianbang_R"},
        {219, "Model/Female/toushi"},     {220, "Model/Female/jingbu"},    {221, "Model/Female/mianju"},
        {222, "Model/Female/shoutao"},    {223, "Model/Female/shouxin_L"}, {224, "Model/Female/shouxin_R"},
        {225, "Model/Female/maozi"},      {226, "Model/Female/shangshen"},
    };
    // Comparing the sizes first makes the test fail when ClothSlots() gains a slot that has no row
    // here.
    ASSERT_EQ(std::size(table), avatar::ClothSlots().size());
    for (auto [slot, folder] : table) {
        EXPECT_EQ(AssetPathUtiity::GetAssetPath_Cloth(static_cast<ClothType>(slot)), folder) << slot;
        EXPECT_EQ(AssetPathUtiity::GetAssetPath_Cloth(static_cast<ClothType>(slot), "c_01"), std::string(folder) + "/c_01");
    }
    EXPECT_EQ(CountLog(LogType::Error), 0);
    // 211 to 213 are a gap in the slot numbers, 227 is one past the last slot and 0 is no slot.
    for (int bad : {211, 212, 213, 227, 0}) {
        EXPECT_EQ(AssetPathUtiity::GetAssetPath_Cloth(static_cast<ClothType>(bad)), std::nullopt) << bad;
        EXPECT_EQ(AssetPathUtiity::GetAssetPath_Cloth(static_cast<ClothType>(bad), "x"), std::nullopt) << bad;
    }
    // Five bad slots, each asked for through both overloads, log one error a call: 5 * 2 = 10.
    EXPECT_EQ(CountLog(LogType::Error), 10);
    EXPECT_TRUE(LogContains(LogType::Error, "获取衣服时传入了错误的参数"));
    EXPECT_EQ(AssetPathUtiity::GetAssetPath_SpineCloth(301), std::nullopt);
}

TEST_F(AssetPathsTest, FindersKeepTheFirstItemOfAKey) {
    auto* ui = engine::GameObject::Create("LoginView");
    auto* finder = ui->AddComponent<stage::GameObjectFinder>();
    auto* a = engine::GameObject::Create("a");
    auto* b = engine::GameObject::Create("b");
    // The list mixes a duplicate key, an empty key and a null object. Building the map reports
    // just the duplicate; the null object is reported when its key is looked up.
    finder->gameObjectItemList = {{"btn", a}, {"", b}, {"btn", b}, {"gone", nullptr}, {"other", b}};
    EXPECT_EQ(finder->FindGameObject("btn"), a);
    EXPECT_EQ(finder->FindGameObject("other"), b);
    EXPECT_EQ(CountLog(LogType::Error), 1);  // the duplicate, once, when the map was built
    EXPECT_TRUE(LogContains(LogType::Error, "【UIElementListError】存在相同的Key-LoginView, Key：btn"));
    EXPECT_EQ(finder->FindGameObject("gone"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "【UIElementListError】Key不存在-LoginView, Key：gone"));
    // The index is the position in the list, so a key whose object is null still has one: "gone"
    // is the fourth item, index 3.
    EXPECT_EQ(finder->GetGameObjectIndex("gone"), 3);
    EXPECT_EQ(finder->GetGameObjectIndex("none"), -1);
    EXPECT_EQ(finder->GetComponent<engine::Transform>("btn"), a->transform());
    finder->gameObjectItemList.push_back({"late", a});
    EXPECT_EQ(finder->FindGameObject("late"), nullptr);  // the map is never rebuilt

    auto* sprites = ui->AddComponent<stage::SpriteFinder>();
    EXPECT_EQ(sprites->FindSprite("icon"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "【SpriteFinder】Key不存在。预制体名称：LoginView, Key：icon"));
}

}  // namespace
}  // namespace stage_test
