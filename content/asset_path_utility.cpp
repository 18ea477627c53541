/*
 * Maps a cloth slot to its bundle folder, and optionally to one garment inside that folder. The
 * switch in the one-argument GetAssetPath_Cloth is the single place where slots and folders are
 * paired; the two-argument form calls it and appends the name. Both are stateless and report a bad
 * slot through an empty optional, so callers have to test the result before using it.
 */
#include "content/asset_path_utility.h"

#include "engine/core/debug.h"

namespace stage {

using avatar::ClothType;

std::optional<std::string> AssetPathUtiity::GetAssetPath_Cloth(ClothType bodyPath) {
    switch (bodyPath) {
        case ClothType::Suit: return AssetPath_HumanClothes_Suit;
        case ClothType::Hat: return AssetPath_HumanClothes_Headgera;
        case ClothType::Hair: return AssetPath_HumanClothes_Hair;
        case ClothType::OrnHead: return AssetPath_HumanClothes_LeftHeadWear;
        case ClothType::OrnMianJu: return AssetPath_HumanClothes_FaceMask;
        case ClothType::OrnEye: return AssetPath_HumanClothes_OcularRegion;
        case ClothType::OrnEar: return AssetPath_HumanClothes_EarLobe;
        case ClothType::OrnMouth: return AssetPath_HumanClothes_Mouth;
        case ClothType::OrnBoZi: return AssetPath_HumanClothes_Ncek;
        case ClothType::UpCloth: return AssetPath_HumanClothes_UpperBody;
        case ClothType::Dress: return AssetPath_HumanClothes_Dress;
        case ClothType::OrnBack: return AssetPath_HumanClothes_DorsumIdiosoma;
        case ClothType::OrnShoulder: return AssetPath_HumanClothes_LeftShoulder;
        case ClothType::ShouWan: return AssetPath_HumanClothes_RightShoulder;
        case ClothType::LeftShouWan: return AssetPath_HumanClothes_LeftWrist;
        case ClothType::RightShouWan: return AssetPath_HumanClothes_RightWrist;
        case ClothType::Gloves: return AssetPath_HumanClothes_Gloves;
        case ClothType::LeftShouXin: return AssetPath_HumanClothes_LeftHeartofPalms;
        case ClothType::RightShouXin: return AssetPath_HumanClothes_RightHeartofPalms;
        case ClothType::OrnWaist: return AssetPath_HumanClothes_Waist;
        case ClothType::DownCloth: return AssetPath_HumanClothes_BottomsBody;
        case ClothType::Socks: return AssetPath_HumanClothes_Socks;
        case ClothType::Shoes: return AssetPath_HumanClothes_Shoes;
        // MaxCount is listed and there is no default, so a compiler that warns about unhandled
        // enumerators can point out a newly added slot. A value cast from an out-of-range integer
        // matches no case and reaches the same error.
        case ClothType::MaxCount: break;
    }
    engine::Debug::LogError("获取衣服时传入了错误的参数");
    return std::nullopt;
}

std::optional<std::string> AssetPathUtiity::GetAssetPath_Cloth(ClothType bodyPath, const std::string& clothName) {
    auto folder = GetAssetPath_Cloth(bodyPath);
    // The inner call has already logged the error. For Hat and "hat_01" the result is
    // "Model/Female/maozi/hat_01".
    if (!folder) return std::nullopt;
    return *folder + "/" + clothName;
}

}  // namespace stage
