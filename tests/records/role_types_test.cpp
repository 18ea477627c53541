/*
 * Pins the numbers and names of the avatar enums, so that a renumbered or renamed member shows up
 * here. Cloth slots are checked both as a walk over the whole range and one number at a time, then
 * names are converted from number to text and back. A number without a name converts to its
 * digits, but for cloth types those digits do not convert back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "records/role_setting.h"
#include "records/role_types.h"

namespace {

using avatar::ClothType;

TEST(ClothSlots, WalkVisitsTheTwentyThreeSlotsInAscendingOrder) {
    // Ten numbers from 201 to 210 and thirteen from 214 to 226 make the twenty-three slots; 211 to
    // 213 are a gap.
    std::vector<std::int32_t> expected;
    for (std::int32_t n = 201; n <= 210; ++n) expected.push_back(n);
    for (std::int32_t n = 214; n <= 226; ++n) expected.push_back(n);

    std::vector<std::int32_t> walked;
    for (ClothType slot : avatar::ClothSlots()) walked.push_back(static_cast<std::int32_t>(slot));
    EXPECT_EQ(walked, expected);

    // The gap, the numbers just outside both ends, and zero. 227 is refused here although the next
    // test shows it has a name, MaxCount.
    for (std::int32_t n : {211, 212, 213, 227, 200, 0}) {
        EXPECT_FALSE(avatar::IsClothSlot(n)) << n;
    }
    for (std::int32_t n : expected) EXPECT_TRUE(avatar::IsClothSlot(n)) << n;
}

TEST(ClothSlots, NamesConvertBothWays) {
    struct Case {
        std::int32_t number;
        const char* text;
        bool member;
    };
    const Case cases[] = {
        {201, "Hair", true},          {206, "Suit", true},         {214, "OrnShoulder", true},
        {218, "ShouWan", true},       {221, "OrnMianJu", true},    {224, "RightShouXin", true},
        {226, "UpCloth", true},       {227, "MaxCount", true},
        // Numbers without a member turn into their digits, which name no slot.
        {211, "211", false},          {213, "213", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(avatar::ClothTypeName(static_cast<ClothType>(c.number)), c.text) << c.number;
        const auto back = avatar::ClothTypeFromName(c.text);
        // Stops the test on a mismatch, because back is dereferenced below when member is true.
        ASSERT_EQ(back.has_value(), c.member) << c.text;
        if (c.member) {
            EXPECT_EQ(static_cast<std::int32_t>(*back), c.number);
        }
    }
    // Names compare ordinally: case matters.
    EXPECT_FALSE(avatar::ClothTypeFromName("hair").has_value());
    EXPECT_FALSE(avatar::ClothTypeFromName("").has_value());
}

TEST(ModelTypes, NamesConvertBothWaysAndUnknownNumbersKeepTheirDigits) {
    const char* names[] = {"None", "Female", "Male", "SpinePy", "SpineJz", "SpineSm", "Vek", "QFemale", "Other"};
    // The array position is the enum number, so names[7] has to be the name of 7, QFemale.
    for (std::int32_t n = 0; n < 9; ++n) {
        EXPECT_EQ(avatar::ModelTypeName(static_cast<avatar::ModelType>(n)), names[n]);
        EXPECT_EQ(avatar::ModelTypeFromName(names[n]), static_cast<avatar::ModelType>(n));
    }
    EXPECT_EQ(avatar::ModelTypeName(static_cast<avatar::ModelType>(42)), "42");
    EXPECT_EQ(avatar::ModelTypeName(static_cast<avatar::ModelType>(-1)), "-1");
    EXPECT_FALSE(avatar::ModelTypeFromName("female").has_value());
}

TEST(RoleSettingTable, BodyPartLettersAreSingleCaseSensitiveCharacters) {
    EXPECT_EQ(avatar::RoleSetting::RipplesEff, u'R');
    EXPECT_EQ(avatar::RoleSetting::XiaoTui, u'C');
    EXPECT_NE(avatar::RoleSetting::XiaoTui, u'c');
    EXPECT_EQ(avatar::RoleSetting::Head, u'H');
    EXPECT_EQ(avatar::RoleSetting::BoZi, u'B');
}

}  // namespace
