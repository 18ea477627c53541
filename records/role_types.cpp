/*
 * Translates cloth slots and model kinds between numbers and names. One table of cloth types
 * serves the slot list, the slot test and the lookups in both directions, so its order and its end
 * marker matter. Model kinds use a plain name array indexed by number. The data is built at
 * compile time, so the functions need no set-up and no order of calls.
 */
#include "records/role_types.h"

#include <string>

namespace avatar {
namespace {

struct ClothEntry {
    ClothType type;
    std::string_view name;
};

// Ascending by number; the last entry is the end marker.
constexpr std::array<ClothEntry, kClothSlotCount + 1> kClothNames{{
    {ClothType::Hair, "Hair"},
    {ClothType::Dress, "Dress"},
    {ClothType::DownCloth, "DownCloth"},
    {ClothType::Socks, "Socks"},
    {ClothType::Shoes, "Shoes"},
    {ClothType::Suit, "Suit"},
    {ClothType::OrnEye, "OrnEye"},
    {ClothType::OrnMouth, "OrnMouth"},
    {ClothType::OrnEar, "OrnEar"},
    {ClothType::OrnWaist, "OrnWaist"},
    {ClothType::OrnShoulder, "OrnShoulder"},
    {ClothType::OrnBack, "OrnBack"},
    {ClothType::LeftShouWan, "LeftShouWan"},
    {ClothType::RightShouWan, "RightShouWan"},
    {ClothType::ShouWan, "ShouWan"},
    {ClothType::OrnHead, "OrnHead"},
    {ClothType::OrnBoZi, "OrnBoZi"},
    {ClothType::OrnMianJu, "OrnMianJu"},
    {ClothType::Gloves, "Gloves"},
    {ClothType::LeftShouXin, "LeftShouXin"},
    {ClothType::RightShouXin, "RightShouXin"},
    {ClothType::Hat, "Hat"},
    {ClothType::UpCloth, "UpCloth"},
    {ClothType::MaxCount, "MaxCount"},
}};

// Copies the first 23 entries of the table, which leaves out MaxCount only because it stands last.
// A slot placed after it would be lost and MaxCount would become a slot.
constexpr std::array<ClothType, kClothSlotCount> MakeSlots() {
    std::array<ClothType, kClothSlotCount> slots{};
    for (std::size_t i = 0; i < kClothSlotCount; ++i) slots[i] = kClothNames[i].type;
    return slots;
}
constexpr std::array<ClothType, kClothSlotCount> kSlots = MakeSlots();

// The position is the enum number: index 7 holds "QFemale" because ModelType::QFemale is 7.
// Inserting or reordering a name shifts both lookups.
constexpr std::array<std::string_view, 9> kModelNames{
    "None", "Female", "Male", "SpinePy", "SpineJz", "SpineSm", "Vek", "QFemale", "Other"};

}  // namespace

std::span<const ClothType, kClothSlotCount> ClothSlots() noexcept { return kSlots; }

bool IsClothSlot(std::int32_t number) noexcept {
    // 211 fails because no entry has it; 227 does have an entry, so the end marker needs the first
    // test.
    return number != kClothSlotEnd && ClothTypeMemberName(number).has_value();
}

std::optional<std::string_view> ClothTypeMemberName(std::int32_t number) noexcept {
    for (const auto& entry : kClothNames) {
        if (static_cast<std::int32_t>(entry.type) == number) return entry.name;
    }
    return std::nullopt;
}

std::string ClothTypeName(ClothType type) {
    const auto number = static_cast<std::int32_t>(type);
    if (auto name = ClothTypeMemberName(number)) return std::string(*name);
    return std::to_string(number);
}

std::optional<ClothType> ClothTypeFromName(std::string_view name) noexcept {
    for (const auto& entry : kClothNames) {
        if (entry.name == name) return entry.type;
    }
    return std::nullopt;
}

std::string ModelTypeName(ModelType type) {
    const auto number = static_cast<std::int32_t>(type);
    // The sign is tested before the cast to an index; -1 and 9 both come out as their digits.
    if (number >= 0 && number < static_cast<std::int32_t>(kModelNames.size())) {
        return std::string(kModelNames[static_cast<std::size_t>(number)]);
    }
    return std::to_string(number);
}

std::optional<ModelType> ModelTypeFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        if (kModelNames[i] == name) return static_cast<ModelType>(i);
    }
    return std::nullopt;
}

}  // namespace avatar
