/*
 * Writes the JSON tables that say how far each face and body slider moves its bones, for a female
 * and a male skeleton. BuildBoneTables makes both skeletons, and Table then walks a list of groups
 * and writes a Max and a Min around the rest value that Rest reads from the skeleton. The lists
 * hold only distances from rest, so one list serves both skeletons and the limits follow when a
 * skeleton changes. The legacy face table takes another path, through Pose, and stores whole bone
 * poses instead of ranges.
 */
#include "tools/sample-content/bone_tables.h"

#include <cstdio>
#include <string>

#include "tools/sample-content/skeleton.h"

namespace sample_content {

namespace {

// The numbers are written to the tables as ModifyType, so reordering or inserting values changes
// the meaning of the output.
enum Type { X = 0, Y = 1, Z = 2, EulX = 3, EulY = 4, EulZ = 5, ScaleX = 6, ScaleY = 7, ScaleZ = 8 };

// One bone property moved by a slider. The sign matters: Max is rest + halfRange, so a negative
// value makes Max the smaller number. ChinLength has -0.008 on Y, which puts Max 0.008 below rest
// and Min 0.008 above it.
struct Channel {
    const char* bone;
    Type type;
    float halfRange;  // metres, degrees or scale; negative mirrors the direction
};

struct Group {
    const char* part;
    const char* english;
    std::vector<Channel> channels;
};

// Bone names are looked up in the skeleton when a table is built, so they must be spelled as the
// skeleton spells them. Paired bones get opposite signs where the two sides should mirror each
// other, as in EyeDistance.
const std::vector<Group>& FaceGroups() {
    static const std::vector<Group> groups = {
        {"脸宽", "FaceWidth", {{"zuosai", X, -0.005f}, {"yousai", X, 0.005f}}},
        {"眼睛大小", "EyeSize", {{"zuoyan", ScaleX, 0.15f}, {"zuoyan", ScaleY, 0.15f}, {"zuoyan", ScaleZ, 0.15f},
                                {"youyan", ScaleX, 0.15f}, {"youyan", ScaleY, 0.15f}, {"youyan", ScaleZ, 0.15f}}},
        {"眼距", "EyeDistance", {{"zuoyan", X, -0.004f}, {"youyan", X, 0.004f}}},
        {"眼睛高度", "EyeHeight", {{"zuoyan", Y, 0.004f}, {"youyan", Y, 0.004f}}},
        {"眉毛高度", "BrowHeight", {{"zuomei", Y, 0.005f}, {"youmei", Y, 0.005f}}},
        {"眉毛角度", "BrowAngle", {{"zuomei", EulZ, 10.f}, {"youmei", EulZ, -10.f}}},
        {"鼻梁高度", "NoseBridge", {{"biliang", Z, 0.004f}}},
        {"鼻子大小", "NoseSize", {{"bitou", ScaleX, 0.2f}, {"bitou", ScaleY, 0.2f}, {"bitou", ScaleZ, 0.2f}}},
        {"鼻子高度", "NoseHeight", {{"bitou", Y, 0.004f}}},
        {"嘴巴宽度", "MouthWidth", {{"zuizuo", X, -0.004f}, {"zuiyou", X, 0.004f}}},
        {"嘴巴高度", "MouthHeight", {{"shangchunzhong", Y, 0.004f}, {"xiachunzhong", Y, 0.004f},
                                     {"zuizuo", Y, 0.004f}, {"zuiyou", Y, 0.004f}}},
        {"嘴唇厚度", "LipThickness", {{"shangchunzhong", ScaleY, 0.3f}, {"xiachunzhong", ScaleY, 0.3f}}},
        {"下巴长度", "ChinLength", {{"xiaba", Y, -0.008f}}},
        {"下巴宽度", "ChinWidth", {{"xiaba", ScaleX, 0.2f}}},
        {"耳朵大小", "EarSize", {{"zuoer", ScaleX, 0.2f}, {"zuoer", ScaleY, 0.2f}, {"youer", ScaleX, 0.2f}, {"youer", ScaleY, 0.2f}}},
        {"额头", "Forehead", {{"etou", Z, 0.004f}}},
    };
    return groups;
}

// Each channel here is a rotation, whose rest value is 0, so the female and male body tables come
// out with the same text at the same range scale.
const std::vector<Group>& BodyGroups() {
    static const std::vector<Group> groups = {
        {"肩膀角度", "ShoulderSlope", {{"Bip001 L Clavicle", EulZ, 8.f}, {"Bip001 R Clavicle", EulZ, -8.f}}},
        {"手臂张开", "ArmSpread", {{"Bip001 L UpperArm", EulZ, -10.f}, {"Bip001 R UpperArm", EulZ, 10.f}}},
        {"挺胸", "ChestUp", {{"Bip001 Spine2", EulX, -6.f}}},
        {"腰部扭转", "WaistTwist", {{"Bip001 Spine1", EulY, 8.f}}},
        {"头部倾斜", "HeadTilt", {{"Bip001 Neck", EulZ, 8.f}}},
        {"腿部站姿", "LegStance", {{"Bip001 L Thigh", EulZ, 4.f}, {"Bip001 R Thigh", EulZ, -4.f}}},
    };
    return groups;
}

float Rest(const Skeleton& s, const Channel& c) {
    const Bone& b = s.bones.at(s.Find(c.bone));
    switch (c.type) {
        case X: return b.localPosition.x;
        case Y: return b.localPosition.y;
        case Z: return b.localPosition.z;
        case ScaleX: return b.localScale.x;
        case ScaleY: return b.localScale.y;
        case ScaleZ: return b.localScale.z;
        default: return 0.f;  // rotations start at 0
    }
}

// Fixed short float text, so the tables read the same on every platform.
std::string Number(float v) {
    char buf[32];
    // Five decimals are always printed, so stripping zeros stops at the point and cannot eat into
    // whole numbers: 10 becomes "10.00000", then "10.", then "10".
    std::snprintf(buf, sizeof buf, "%.5f", static_cast<double>(v));
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.000001 rounds to "-0.00000" and is stripped to "-0"; this
    // makes it a plain zero.
    if (s == "-0") s = "0";
    return s;
}

// Names go into the JSON unescaped, so a group or bone name must not contain quotes or
// backslashes.
std::string Table(const Skeleton& s, const std::vector<Group>& groups, bool withEnglish, float rangeScale) {
    std::string out = "{\"part_BoneLst\":[";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        out += g ? ",\n" : "\n";
        out += "{\"PartName\":\"" + std::string(group.part) + "\",\"SlideValue\":0.5,";
        if (withEnglish) out += "\"En_Name\":\"" + std::string(group.english) + "\",";
        out += "\"BonesDatas\":[";
        for (std::size_t i = 0; i < group.channels.size(); ++i) {
            const Channel& c = group.channels[i];
            // The scale widens the range but leaves its centre at rest. BrowAngle at 1.6 gives
            // zuomei Max 16 and Min -16, and youmei the reverse.
            const float rest = Rest(s, c), half = c.halfRange * rangeScale;
            out += i ? "," : "";
            out += "{\"BoneName\":\"" + std::string(c.bone) + "\",\"ModifyType\":" + std::to_string(c.type) +
                   ",\"Max\":" + Number(rest + half) + ",\"Min\":" + Number(rest - half) + "}";
        }
        out += "]}";
    }
    out += "\n]}\n";
    return out;
}

// One pose of the legacy face table: a name and, per bone, its local scale,
// Euler angles and position.
struct PoseBone {
    const char* bone;
    glm::vec3 positionOffset{0.f};
    glm::vec3 euler{0.f};
    float scale = 1.f;  // times the rest scale
};

std::string Vec(glm::vec3 v) {
    return "{\"x\":" + Number(v.x) + ",\"y\":" + Number(v.y) + ",\"z\":" + Number(v.z) + "}";
}

// The three parts combine differently with the rest pose: scale multiplies it, position is added
// to it, and the Euler angles are written as given. The role name is fixed to FemaleRole, so the
// skeleton passed in should be the female one.
std::string Pose(const Skeleton& s, const std::string& name, const std::vector<PoseBone>& bones) {
    std::string out = "{\"PartName\":\"" + name + "\",\"current\":0.5,\"BonesData\":[";
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const Bone& b = s.bones.at(s.Find(bones[i].bone));
        out += i ? "," : "";
        out += "{\"RoleName\":\"FemaleRole\",\"BoneName\":\"" + std::string(bones[i].bone) +
               "\",\"BoneLocalScale\":" + Vec(b.localScale * bones[i].scale) + ",\"BoneLocalEul\":" +
               Vec(bones[i].euler) + ",\"BoneLocalPos\":" + Vec(b.localPosition + bones[i].positionOffset) + "}";
    }
    return out + "]}";
}

// The legacy editor's face table of role "1": one pose pair of each naming
// pattern ("_you"/"_zuo" for X, "_shang"/"_xia" for Y, "_<dir>_da"/"_xiao"
// otherwise), each centred on the rest pose so 0.5 leaves the face as modelled.
std::string LegacyFaceTable(const Skeleton& s) {
    const float eye = 0.004f;
    std::vector<std::string> poses = {
        Pose(s, "yanjiao_you", {{"zuoyan", {eye, 0, 0}}, {"youyan", {eye, 0, 0}}}),
        Pose(s, "yanjiao_zuo", {{"zuoyan", {-eye, 0, 0}}, {"youyan", {-eye, 0, 0}}}),
        Pose(s, "meimao_shang", {{"zuomei", {}, {0, 0, 10}}, {"youmei", {}, {0, 0, 10}}}),
        Pose(s, "meimao_xia", {{"zuomei", {}, {0, 0, -10}}, {"youmei", {}, {0, 0, -10}}}),
        Pose(s, "bitou_S_da", {{"bitou", {}, {}, 1.2f}}),
        Pose(s, "bitou_S_xiao", {{"bitou", {}, {}, 0.8f}}),
    };
    std::string out = "{\"target\":[";
    for (std::size_t i = 0; i < poses.size(); ++i) out += (i ? ",\n" : "\n") + poses[i];
    return out + "\n]}\n";
}

}  // namespace

// Each skeleton is built once and shared by its tables. The two tables without a suffix after the
// kind leave out En_Name; the "_New" and "_Q" ones include it.
std::vector<TextResource> BuildBoneTables() {
    const Skeleton female = BuildSkeleton(Kind::Female), male = BuildSkeleton(Kind::Male);
    const std::string dir = "CustomeFace/";
    return {
        {dir + "partmaxmin_Female", Table(female, FaceGroups(), false, 1.f)},
        {dir + "partmaxmin_Male", Table(male, FaceGroups(), false, 1.f)},
        {dir + "partmaxmin_Female_New", Table(female, FaceGroups(), true, 1.f)},
        {dir + "partmaxmin_Male_New", Table(male, FaceGroups(), true, 1.f)},
        {dir + "partmaxmin_FemaleBody_New", Table(female, BodyGroups(), true, 1.f)},
        {dir + "partmaxmin_MaleBody_New", Table(male, BodyGroups(), true, 1.f)},
        // The "_Q" tables give the stylised kind wider ranges.
        {dir + "partmaxmin_Female_Q", Table(female, FaceGroups(), true, 1.6f)},
        {dir + "partmaxmin_FemaleBody_Q", Table(female, BodyGroups(), true, 1.6f)},
        {dir + "1", LegacyFaceTable(female)},
    };
}

}  // namespace sample_content
