/*
 * Holds the fixed strings and letters by which the rest of the program finds clothes, body meshes
 * and the watermark, plus the lookup that turns a slot into a folder. Nothing here has instance
 * state. The folder constants feed GetAssetPath_Cloth, while the mesh names and body letters are
 * plain data for callers to pair up themselves.
 */
#pragma once
// AssetPathUtiity: the bundle folder of each cloth slot, the body meshes of
// the female template with the letters that stand for body parts, and the
// watermark's bundle path. Class-level constants; any thread.

#include <optional>
#include <string>

#include "records/role_types.h"

namespace stage {

// Each data member is static constexpr, hence implicitly inline in C++17, and needs no definition
// in a .cpp file even when its address is taken.
class AssetPathUtiity {
public:
    // Folder constants carry no trailing slash, because GetAssetPath_Cloth inserts the "/" itself.
    // A slash added here would give a doubled one in the joined path and therefore a different
    // bundle key.
    static constexpr const char* AssetPath_HumanClothes_Suit = "Model/Female/taozhuang";
    static constexpr const char* AssetPath_HumanClothes_Headgera = "Model/Female/maozi";
    static constexpr const char* AssetPath_HumanClothes_Hair = "Model/Female/toufa";
    static constexpr const char* AssetPath_HumanClothes_LeftHeadWear = "Model/Female/toushi";
    static constexpr const char* AssetPath_HumanClothes_FaceMask = "Model/Female/mianju";
    static constexpr const char* AssetPath_HumanClothes_OcularRegion = "Model/Female/yanbu";
    static constexpr const char* AssetPath_HumanClothes_EarLobe = "Model/Female/erchui";
    static constexpr const char* AssetPath_HumanClothes_Mouth = "Model/Female/zuibu";
    static constexpr const char* AssetPath_HumanClothes_Ncek = "Model/Female/jingbu";
    static constexpr const char* AssetPath_HumanClothes_UpperBody = "Model/Female/shangshen";
    static constexpr const char* AssetPath_HumanClothes_Dress = "Model/Female/lianyiqun";
    static constexpr const char* AssetPath_HumanClothes_DorsumIdiosoma = "Model/Female/beibu";
    // Paired slots have one folder per side, told apart only by the _L or _R ending.
    static constexpr const char* AssetPath_HumanClothes_LeftShoulder = "Model/Female/jianbang_L";
    static constexpr const char* AssetPath_HumanClothes_RightShoulder = "Model/Female/jianbang_R";
    static constexpr const char* AssetPath_HumanClothes_LeftWrist = "Model/Female/shouwan_L";
    static constexpr const char* AssetPath_HumanClothes_RightWrist = "Model/Female/shouwan_R";
    static constexpr const char* AssetPath_HumanClothes_Gloves = "Model/Female/shoutao";
    static constexpr const char* AssetPath_HumanClothes_LeftHeartofPalms = "Model/Female/shouxin_L";
    static constexpr const char* AssetPath_HumanClothes_RightHeartofPalms = "Model/Female/shouxin_R";
    static constexpr const char* AssetPath_HumanClothes_Waist = "Model/Female/yaobu";
    static constexpr const char* AssetPath_HumanClothes_BottomsBody = "Model/Female/xiashen";
    static constexpr const char* AssetPath_HumanClothes_Socks = "Model/Female/wazi";
    static constexpr const char* AssetPath_HumanClothes_Shoes = "Model/Female/xie";

    // These are bare mesh names, not paths, so they must not be joined to the folders above.
    static constexpr const char* Name_BodyMesh_Head = "Female_head";
    static constexpr const char* Name_BodyMesh_Shoulders = "Female_jian";
    static constexpr const char* Name_BodyMesh_Body = "Female_body";
    static constexpr const char* Name_BodyMesh_Arm = "Female_gebo";
    static constexpr const char* Name_BodyMesh_Hand = "Female_hand";
    static constexpr const char* Name_BodyMesh_Chest = "Female_xiong";
    static constexpr const char* Name_BodyMesh_Abdomen = "Female_fu";
    static constexpr const char* Name_BodyMesh_Haunch = "Female_tun";
    static constexpr const char* Name_BodyMesh_Leg = "Female_tui";
    static constexpr const char* Name_BodyMesh_Foot = "Female_jiao_gaogen";

    // The ten letters are distinct, and a new one has to stay so. Most are the initial of the mesh
    // name after "Female_", such as J for "Female_jian", but Hand, Leg and Foot differ because H,
    // T and J are already taken by Head, Haunch and Shoulders. The two lists are also ordered
    // differently, so pair them by the ending of the constant's name, not by position.
    static constexpr char SignOfHumanBodyPath_Head = 'H';
    static constexpr char SignOfHumanBodyPath_Body = 'B';
    static constexpr char SignOfHumanBodyPath_Shoulders = 'J';
    static constexpr char SignOfHumanBodyPath_Arm = 'G';
    static constexpr char SignOfHumanBodyPath_Hand = 'S';
    static constexpr char SignOfHumanBodyPath_Chest = 'X';
    static constexpr char SignOfHumanBodyPath_Abdomen = 'F';
    static constexpr char SignOfHumanBodyPath_Haunch = 'T';
    static constexpr char SignOfHumanBodyPath_Leg = 'L';
    static constexpr char SignOfHumanBodyPath_Foot = 'C';

    // A complete path with its extension, unlike the cloth folders. BundleConfig::BundleKey turns
    // it into "texture/watermark/watermark.png.data".
    static constexpr const char* AssetPath_WaterMark = "Texture/WaterMark/WaterMark.png";

    // The slot's folder; nothing (with the error "获取衣服时传入了错误的参数"
    // logged) for a value that is not one of the 23 slots.
    static std::optional<std::string> GetAssetPath_Cloth(avatar::ClothType bodyPath);
    // The slot's folder + "/" + clothName; nothing as above.
    static std::optional<std::string> GetAssetPath_Cloth(avatar::ClothType bodyPath, const std::string& clothName);
    // 2D roles have no folder table: always nothing.
    static std::optional<std::string> GetAssetPath_SpineCloth(int bodyPath) {
        (void)bodyPath;
        // No error is logged here, unlike for a bad slot in GetAssetPath_Cloth.
        return std::nullopt;
    }
};

// A resource list entry; no code reads it.
struct ResData {
    std::string title;
    std::string name;
    std::string path;
    std::string remark;
};

}  // namespace stage
