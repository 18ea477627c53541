#pragma once
// The two role enumerations shared by the avatar, animation and stage sides.
//
// ClothType: the cloth slots of a 3D role. The appearance record carries one
// text field per slot with the same number and exactly the same name, and the
// slot's field is found by that name, so this table is the one place slot
// names live. 211 to 213 are not slots; MaxCount (227) ends the range and is
// not a slot either.
//
// ModelType: the template kind of a role (field 2 of the appearance record).
// A number outside the members can arrive from the wire and is kept as is.
//
// Name texts are compared ordinally and case-sensitively. All functions are
// pure and callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace avatar {

enum class ClothType : std::int32_t {
    Hair = 201,
    Dress = 202,
    DownCloth = 203,
    Socks = 204,
    Shoes = 205,
    Suit = 206,
    OrnEye = 207,
    OrnMouth = 208,
    OrnEar = 209,
    OrnWaist = 210,
    OrnShoulder = 214,
    OrnBack = 215,
    LeftShouWan = 216,
    RightShouWan = 217,
    ShouWan = 218,
    OrnHead = 219,
    OrnBoZi = 220,
    OrnMianJu = 221,
    Gloves = 222,
    LeftShouXin = 223,
    RightShouXin = 224,
    Hat = 225,
    UpCloth = 226,
    MaxCount = 227,
};

enum class ModelType : std::int32_t {
    None = 0,
    Female = 1,
    Male = 2,
    SpinePy = 3,
    SpineJz = 4,
    SpineSm = 5,
    Vek = 6,
    QFemale = 7,
    Other = 8,
};

// The first slot number and the end marker of the slot range.
inline constexpr std::int32_t kFirstClothSlot = 201;
inline constexpr std::int32_t kClothSlotEnd = static_cast<std::int32_t>(ClothType::MaxCount);
inline constexpr std::size_t kClothSlotCount = 23;

// The 23 slots in walking order: 201 to 210, then 214 to 226, ascending.
std::span<const ClothType, kClothSlotCount> ClothSlots() noexcept;

// True when `number` is a slot (a ClothType member other than MaxCount).
bool IsClothSlot(std::int32_t number) noexcept;

// The member name of `number` ("Hair", "MaxCount"), or nothing when no member
// has that number.
std::optional<std::string_view> ClothTypeMemberName(std::int32_t number) noexcept;

// The enumeration's text form: the member name, or the decimal digits for a
// number without a member (211 gives "211", which names no record field).
std::string ClothTypeName(ClothType type);

// The member of exactly that name (MaxCount included), or nothing.
std::optional<ClothType> ClothTypeFromName(std::string_view name) noexcept;

// ModelType's text form: the member name, or the decimal digits.
std::string ModelTypeName(ModelType type);
std::optional<ModelType> ModelTypeFromName(std::string_view name) noexcept;

}  // namespace avatar
