/*
 * Models the sample clothes of one role kind in code, giving each a template with one mesh part,
 * one material and one texture. BuildClothes makes a single ClothMaker and runs each cloth through
 * one of two lambdas, which start the template, bind a MeshBuilder to it, let a body function add
 * geometry and then finish and store it. Skinned clothes are modelled at the skeleton's world
 * positions and carry a copy of that skeleton; mounted ones are modelled around one bone's origin.
 * Spring bones have to be added to the copy before the skin bone list that names them is set.
 */
#include "tools/sample-content/clothes.h"

#include <cmath>
#include <map>

#include "records/role_types.h"
#include "tools/sample-content/detail/geometry.h"
#include "tools/sample-content/skeleton.h"
#include "tools/sample-content/textures.h"

namespace sample_content {

using avatar::ClothType;
using detail::Falloff;
using detail::MeshBuilder;
using detail::RectUv;

// Gives the folder name for a slot number, or an empty string for a number not in the table. Start
// puts the result straight into the bundle path, so a new slot needs its entry here first.
std::string ClothFolder(std::int32_t slot) {
    static const std::map<std::int32_t, std::string> folders = {
        {201, "toufa"},      {202, "lianyiqun"},  {203, "xiashen"},    {204, "wazi"},      {205, "xie"},
        {206, "taozhuang"},  {207, "yanbu"},      {208, "zuibu"},      {209, "erchui"},    {210, "yaobu"},
        {214, "jianbang_L"}, {215, "beibu"},      {216, "shouwan_L"},  {217, "shouwan_R"}, {218, "jianbang_R"},
        {219, "toushi"},     {220, "jingbu"},     {221, "mianju"},     {222, "shoutao"},   {223, "shouxin_L"},
        {224, "shouxin_R"},  {225, "maozi"},      {226, "shangshen"}};
    auto it = folders.find(slot);
    return it == folders.end() ? "" : it->second;
}

namespace {

constexpr float kDeg = 3.14159265f / 180.f;
// Passes the surface parameters through as texture coordinates, so each shape that uses it spans
// the whole image.
constexpr auto kFullUv = [](const glm::vec3&, const glm::vec2& st) { return st; };

// Holds the skeleton and proportions of one kind for all its clothes. Its methods are const or
// static and never change body_; extra bones go into the copy inside a template, so one cloth's
// chains cannot leak into the next.
class ClothMaker {
public:
    explicit ClothMaker(Kind kind) : kind_(kind), body_(BuildSkeleton(kind)), prop_(ProportionsOf(kind)) {}

    // Looks in the plain body skeleton. Spring bones added by Chain exist only in the template's
    // copy and cannot be found here.
    glm::vec3 Bone(const std::string& name) const { return body_.WorldPosition(body_.Find(name)); }
    float k() const { return prop_.scale; }
    Kind kind() const { return kind_; }
    bool female() const { return kind_ == Kind::Female; }
    const Proportions& prop() const { return prop_; }

    // Fills in everything but the geometry. The path has the same root folder for both kinds, so
    // it is the kind name at the front of c.name that tells their files apart.
    ClothTemplate Start(ClothType slot, const std::string& tail, ClothFit fit, glm::vec4 color,
                        const std::string& shader = "Stage/Lit") const {
        ClothTemplate c;
        c.kind = kind_;
        c.slot = static_cast<std::int32_t>(slot);
        c.name = std::string(KindName(kind_)) + "_" + tail;
        c.bundlePath = "Model/Female/" + ClothFolder(c.slot) + "/" + c.name + ".prefab";
        c.fit = fit;
        // A mounted cloth keeps its default skeleton, as it hangs on one bone and has no skin
        // weights.
        if (fit == ClothFit::Skinned) c.skeleton = body_;
        MaterialDesc m;
        m.name = c.name + "_mat";
        m.shader = shader;
        const std::string tex = c.name + "_tex";
        if (shader == "Stage/Hair") {
            m.colors = {{"_MainColor", color}, {"_DyeColor", {0.8f, 0.3f, 0.6f, 1}}, {"_FadeColor", {0.9f, 0.7f, 0.4f, 0}}};
            m.vectors = {{"_PermParam", {0.f, 1.f, 0, 0}}};
            m.floats = {{"_Dye", 0.f}, {"_Pos1", 1.f}, {"_BumpScale", 1.f}};
            c.images.push_back(HairStrands(tex, 1.f));
        } else {
            m.colors = {{"_Color", color}};
            m.floats = {{"_BumpScale", 1.f}};
            // The length of the name serves as the seed, so the pattern is stable between runs but
            // changes when a cloth is renamed. A name of 20 characters gives 20 % 3 = 2, the
            // weave.
            c.images.push_back(Pattern(tex, static_cast<int>(c.name.size())));
        }
        m.textures = {{"_MainTex", tex}};
        c.materials.push_back(m);
        // The empty part is added now because the caller binds its MeshBuilder to c.parts[0] right
        // after this returns.
        Part part;
        part.name = c.name + "_mesh";
        c.parts.push_back(part);
        return c;
    }

    // Adds a chain of `count` bones (names containing "Bone") under `parent`
    // of the cloth's skeleton copy, stepping by `step`.
    static void Chain(ClothTemplate& c, const std::string& parent, const std::string& prefix, glm::vec3 start,
                      glm::vec3 step, int count) {
        // Each new bone becomes the parent of the next, and Find works because the bone was
        // appended one round earlier; parents therefore stand before their children. `start` is
        // relative to `parent`, `step` to the previous bone. A count of 3 with prefix "hair" gives
        // hair_Bone01, hair_Bone02 and hair_Bone03.
        std::string up = parent;
        for (int i = 1; i <= count; ++i) {
            sample_content::Bone b;
            b.name = prefix + "_Bone0" + std::to_string(i);
            b.parent = c.skeleton.Find(up);
            b.localPosition = i == 1 ? start : step;
            c.skeleton.bones.push_back(b);
            up = b.name;
        }
    }

    // The image is grey only, as the cloth's hue is kept in the material's _Color. The brightness
    // v is meant to stay at or below 1 so that v * 255 fits a byte; the cast cuts the fraction, so
    // 0.82 gives 209.
    static Image Pattern(const std::string& name, int seed) {
        Image im = MakeImage(name, 128, 128);
        const int kind = seed % 3;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                float v = 1.f;
                if (kind == 0) v = ((x / 16 + y / 16) % 2) ? 1.f : 0.82f;  // checks
                if (kind == 1) v = (y / 10) % 2 ? 1.f : 0.85f;            // stripes
                // Shifting by 2 gives each block of 4 x 4 pixels one shared hash value, which
                // makes threads wide enough to see.
                if (kind == 2) v = 0.9f + 0.1f * Hash01(x >> 2, y >> 2, seed);  // weave
                std::uint8_t* p = im.at(x, y);
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v * 255);
                p[3] = 255;
            }
        return im;
    }

private:
    Kind kind_;
    Skeleton body_;
    Proportions prop_;
};

// The skin lists use two forms: "A>B" names a bone with the next one along the limb, and a single
// name stands for a bone at the end of a chain. The clavicles are included so that the shoulder
// area of a shell can follow the arms.
std::vector<std::string> Torso() {
    return {"Bip001 Pelvis>Bip001 Spine", "Bip001 Spine>Bip001 Spine1", "Bip001 Spine1>Bip001 Spine2",
            "Bip001 Spine2>Bip001 Neck", "Bip001 L Clavicle>Bip001 L UpperArm", "Bip001 R Clavicle>Bip001 R UpperArm"};
}

// The last pair ends at the shouwan bone and leaves the hand bone out, for the naming reason given
// at the gloves.
std::vector<std::string> Arm(const std::string& side) {
    const std::string b = "Bip001 " + side + " ";
    return {b + "Clavicle>" + b + "UpperArm", b + "UpperArm>" + b + "Forearm", b + "Forearm>" + b + "shouwan"};
}

// The pelvis is in the list because leg shells begin 5 cm above the thigh joint, where the cloth
// belongs to the hips.
std::vector<std::string> Leg(const std::string& side) {
    const std::string b = "Bip001 " + side + " ";
    return {"Bip001 Pelvis", b + "Thigh>" + b + "Calf", b + "Calf>" + b + "Foot", b + "Foot>" + b + "Toe0", b + "Toe0"};
}

// Torso shell from the hips (`low` metres below the spine base) to the chest top.
void TorsoShell(MeshBuilder& mb, const ClothMaker& m, float grow, float low) {
    // A negative `low` lifts the hem: 0.03 puts it 3 cm below the spine base, -0.01 puts it 1 cm
    // above. The shell takes the texture from v 0.4 upwards and leaves the strip below to Sleeves,
    // which puts the upper arm in its left half and the forearm in its right.
    const float k = m.k();
    mb.SetSkinBones(Torso());
    mb.AddTube(m.Bone("Bip001 Spine") - glm::vec3(0, low, 0), m.Bone("Bip001 Spine2") + glm::vec3(0, 0.115f, 0),
               (m.female() ? 0.12f : 0.135f) * k * grow, (m.female() ? 0.13f : 0.155f) * k * grow, 28, 12,
               RectUv({0, 0.4f}, {1, 1}), 0.66f);
}

void Sleeves(MeshBuilder& mb, const ClothMaker& m, float grow, bool longSleeves) {
    const float k = m.k();
    for (const char* side : {"L", "R"}) {
        const std::string b = std::string("Bip001 ") + side + " ";
        mb.SetSkinBones(Arm(side));
        const glm::vec3 a = m.Bone(b + "UpperArm"), e = m.Bone(b + "Forearm"), w = m.Bone(b + "shouwan");
        // The tube starts 15% of the upper arm's length inside the shoulder, so that it overlaps
        // the torso shell and leaves no gap. A short sleeve stops 45% of the way to the elbow. A
        // long one reaches the elbow, and the forearm tube starts there with the same radius,
        // 0.043, so the two meet without a step.
        mb.AddTube(a - (e - a) * 0.15f, longSleeves ? e : a + (e - a) * 0.45f, 0.056f * k * grow, 0.043f * k * grow, 16, 8,
                   RectUv({0, 0}, {0.5f, 0.4f}));
        if (longSleeves) mb.AddTube(e, w, 0.043f * k * grow, 0.034f * k * grow, 16, 8, RectUv({0.5f, 0}, {1, 0.4f}));
    }
}

// `fromThigh` is the fraction of the thigh to leave bare at the top and `toAnkle` the fraction of
// the shin to cover. With 0 for `toAnkle` the shin tube is left out and the legs end at the knee;
// 0.9 stops a tenth of the shin short of the ankle. Both tubes have the same radius at the knee.
void LegShells(MeshBuilder& mb, const ClothMaker& m, float grow, float fromThigh, float toAnkle) {
    const float k = m.k();
    for (const char* side : {"L", "R"}) {
        const std::string b = std::string("Bip001 ") + side + " ";
        mb.SetSkinBones(Leg(side));
        const glm::vec3 t = m.Bone(b + "Thigh"), c = m.Bone(b + "Calf"), f = m.Bone(b + "Foot");
        mb.AddTube(t + glm::vec3(0, 0.05f, 0) + (c - t) * fromThigh, c, 0.084f * k * grow, 0.055f * k * grow, 18, 10,
                   RectUv({0, 0}, {0.5f, 1}));
        if (toAnkle > 0) mb.AddTube(c, c + (f - c) * toAnkle, 0.055f * k * grow, 0.036f * k * grow, 18, 10, RectUv({0.5f, 0}, {1, 1}));
    }
}

// Foot shells; `heel` models them in the high-heel pose of the leg blendshape.
void FeetShells(MeshBuilder& mb, const ClothMaker& m, float grow, bool heel, bool ankleHigh) {
    const float k = m.k();
    for (const char* side : {"L", "R"}) {
        const std::string b = std::string("Bip001 ") + side + " ";
        mb.SetSkinBones(Leg(side));
        const glm::vec3 ankle = m.Bone(b + "Foot"), toe = m.Bone(b + "Toe0");
        // Turns a point 28 degrees about the ankle, toes down, then lifts it 4.5 cm. A point 0.1 m
        // in front of the ankle drops by 0.1 * sin 28 = 0.047 m, so the lift brings the toes back
        // to about their old height while the heel stays raised. The "gaogen" shape of the socks
        // uses the same angle and lift; change them together.
        auto pose = [&](glm::vec3 p) {
            if (!heel) return p;
            return ankle + glm::angleAxis(28 * kDeg, glm::vec3(1, 0, 0)) * (p - ankle) + glm::vec3(0, 0.045f, 0);
        };
        const glm::vec3 back = pose(ankle + glm::vec3(0, -0.045f, -0.05f) * k);
        const glm::vec3 front = pose(toe + glm::vec3(0, 0.005f, 0.045f) * k);
        mb.AddTube(back, front, 0.041f * k * grow, 0.035f * k * grow, 14, 6, RectUv({0, 0}, {1, 0.5f}), 0.78f);
        if (ankleHigh) mb.AddTube(ankle - glm::vec3(0, 0.05f, 0), ankle + glm::vec3(0, 0.06f, 0), 0.04f * k * grow,
                                  0.038f * k * grow, 14, 4, RectUv({0, 0.5f}, {1, 1}));
        // The heel post runs from the back of the sole down to y = 0, so it relies on the role's
        // ground being at height zero.
        if (heel) mb.AddTube(back + glm::vec3(0, -0.01f, 0), glm::vec3(back.x, 0.f, back.z - 0.01f), 0.012f, 0.007f, 8, 3,
                             RectUv({0, 0.5f}, {1, 1}));
    }
}

// A cone skirt from the waist down `length` metres, skinned to the pelvis and
// four spring chains (front, back, left, right).
void Skirt(ClothTemplate& c, MeshBuilder& mb, const ClothMaker& m, float top, float bottomRadius, float length) {
    const float k = m.k();
    // `top` is measured from the spine base and may be negative, which starts the skirt below it.
    const glm::vec3 waist = m.Bone("Bip001 Spine") + glm::vec3(0, top, 0);
    const glm::vec3 pelvis = m.Bone("Bip001 Pelvis");
    const glm::vec3 dirs[4] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    const char* names[4] = {"skirt_F", "skirt_B", "skirt_L", "skirt_R"};
    std::vector<std::string> bones = {"Bip001 Pelvis>Bip001 Spine"};
    for (int i = 0; i < 4; ++i) {
        // Both offsets are local to the parent bone: the first bone sits 0.13 * k out from the
        // pelvis and 6 cm down. The direction is normalized, so a step is exactly length / 3; for
        // a 0.6 m skirt the second bone hangs 0.2 m from the first and carries the cloth below it.
        const glm::vec3 start = dirs[i] * (0.13f * k) + glm::vec3(0, -0.06f, 0);
        const glm::vec3 step = glm::normalize(dirs[i] * 0.25f + glm::vec3(0, -1, 0)) * (length / 3);
        // This has to run before SetSkinBones below, since the list passed there names the bones
        // added here.
        ClothMaker::Chain(c, "Bip001 Pelvis", names[i], start, step, 2);
        bones.push_back(std::string(names[i]) + "_Bone01>" + names[i] + "_Bone02");
        bones.push_back(std::string(names[i]) + "_Bone02");
        SpringChain chain;
        chain.rootBone = std::string(names[i]) + "_Bone01";
        chain.colliders = {"Bip001 L Thigh", "Bip001 R Thigh", "Bip001 Pelvis"};
        c.springChains.push_back(chain);
    }
    // Each bone named in a chain's collider list gets its collider here. A bone added to one list
    // needs an entry in the other.
    c.colliders.push_back({"Bip001 Pelvis", {0, -0.05f, 0}, 0.12f * k, 0, ColliderDirection::Y, ColliderBound::Outside});
    for (const char* thigh : {"Bip001 L Thigh", "Bip001 R Thigh"})
        c.colliders.push_back({thigh, {0, -0.2f, 0}, 0.08f * k, 0.4f * k, ColliderDirection::Y, ColliderBound::Outside});
    (void)pelvis;
    mb.SetSkinBones(bones);
    const float topRadius = (m.female() ? 0.125f : 0.14f) * k;
    // s runs round the body and t from waist to hem. s = 0 and s = 1 both fall at the back, which
    // hides the texture seam, and s = 0.5 is the front. The radius changes evenly: from 0.125 at
    // the waist to 0.27 at the hem it is 0.1975 halfway. Depth is cut to 85% because a body is
    // flatter than it is wide.
    mb.AddGrid(8, 33, [&](float s, float t) {
        const float phi = s * 2 * 3.14159265f;
        const float r = topRadius + (bottomRadius - topRadius) * t;
        return waist + glm::vec3(-std::sin(phi) * r, -length * t, -std::cos(phi) * r * 0.85f);
    }, kFullUv, true);
}

// The base of each hair style: a shell just outside the skull, skinned to the head alone so that
// it moves rigidly. It reaches 100 degrees from the crown, a little below the widest part of the
// head.
void HairCap(ClothTemplate& c, MeshBuilder& mb, const ClothMaker& m, float grow) {
    const glm::vec3 head = HeadCenter(c.skeleton, m.kind());
    mb.SetSkinBones({"Bip001 Head"});
    // v from 1 at the crown to 0 at the rim: the tips are low v.
    mb.AddEllipsoid(head + glm::vec3(0, 0.012f, -0.01f), m.prop().headRadii * grow, 14, 28,
                    [](const glm::vec3&, const glm::vec2& st) { return glm::vec2(st.x, 1 - st.y * 0.5f); },
                    100 * kDeg);
}

// Hat flattening: hair above the hat's band moves towards the scalp.
void HatShape(MeshBuilder& mb, const ClothMaker& m, const Skeleton& s) {
    const glm::vec3 head = HeadCenter(s, m.kind());
    const glm::vec3 radii = m.prop().headRadii;
    mb.AddBlendShape("maozi_ya", [=](const glm::vec3& p, int) {
        if (p.y < head.y - 0.01f) return glm::vec3(0.f);
        const glm::vec3 d = p - head;
        // Dividing by the radii measures distance in head sizes, so 1 is the head's surface
        // whatever its shape. Hair at 1.08 is drawn in by the factor 1.03 / 1.08, which leaves it
        // at 1.03; hair already within 1.03 stays put. The last factor fades the effect in over 3
        // cm, so there is no crease at the band, and hair hanging below the band is not moved.
        const float len = glm::length(d / radii);
        if (len <= 1.03f) return glm::vec3(0.f);
        return -d * (1 - 1.03f / len) * std::clamp((p.y - head.y + 0.01f) / 0.03f, 0.f, 1.f);
    });
}

// Mounted props are modelled in the mount bone's space as they should stand,
// then turned back by the mount's Euler (90, 0, 0).
void UndoMountRotation(Part& part) {
    const glm::quat back = glm::angleAxis(-90 * kDeg, glm::vec3(1, 0, 0));
    // Normals and tangents turn along with the positions, or the lighting would be wrong once the
    // mount turns the prop back. A tangent's w is a sign and not a direction, so it is kept. As an
    // example, a point at (0, 0, 1) becomes (0, 1, 0), and the mount's 90 degrees bring it back.
    for (auto& p : part.positions) p = back * p;
    for (auto& n : part.normals) n = back * n;
    for (auto& t : part.tangents) t = glm::vec4(back * glm::vec3(t), t.w);
}

// Taken by reference: the builder points into `c` (its part and skeleton),
// so `c` may move only once the builder is finished.
ClothTemplate Finish(ClothTemplate&& c, MeshBuilder& mb) {
    // The builder finishes first and the turn works on its results. The std::move in the return is
    // needed because `c` has a name: before C++20 a plain return would copy the whole template.
    mb.Finish();
    if (c.fit == ClothFit::Mounted) UndoMountRotation(c.parts[0]);
    return std::move(c);
}

// Rings of tubes along a closed polyline (rims, bands, bracelets).
void Ring(MeshBuilder& mb, glm::vec3 center, glm::vec3 axisA, glm::vec3 axisB, float ra, float rb, float thickness, int n) {
    // Each segment ends at the angle where the next begins, and the last ends at the full circle,
    // so the ring closes. With n = 16 a segment covers 22.5 degrees. ra and rb may differ, which
    // gives an oval.
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * 3.14159265f * i / n, a1 = 2 * 3.14159265f * (i + 1) / n;
        const glm::vec3 p0 = center + axisA * (std::cos(a0) * ra) + axisB * (std::sin(a0) * rb);
        const glm::vec3 p1 = center + axisA * (std::cos(a1) * ra) + axisB * (std::sin(a1) * rb);
        mb.AddTube(p0, p1, thickness, thickness, 8, 1, RectUv({0, 0}, {1, 1}), 1.f, false);
    }
}

}  // namespace

// Returns the clothes in the order of the calls below. Both kinds get the same slots in the same
// order; the kind changes only names, colours, sizes and some shapes.
std::vector<ClothTemplate> BuildClothes(Kind kind) {
    const ClothMaker m(kind);
    const float k = m.k();
    const bool f = m.female();
    std::vector<ClothTemplate> out;
    // Builds a cloth that bends with the body. The body function also gets the template, so it can
    // add spring bones, chains and colliders while the builder is at work. The template must stay
    // where it is until Finish, since the builder points into it.
    auto skinned = [&](ClothType slot, const std::string& tail, glm::vec4 color, auto&& body,
                       const std::string& shader = "Stage/Lit") {
        ClothTemplate c = m.Start(slot, tail, ClothFit::Skinned, color, shader);
        MeshBuilder mb(c.parts[0], c.skeleton);
        mb.SetSubMesh(0, c.materials[0].name);
        body(c, mb);
        out.push_back(Finish(std::move(c), mb));
    };
    auto mounted = [&](ClothType slot, const std::string& tail, const std::string& mount, glm::vec4 color, auto&& body) {
        ClothTemplate c = m.Start(slot, tail, ClothFit::Mounted, color);
        c.mountBone = mount;
        // Mounted bodies never set skin bones, so an empty skeleton will do. It is static so that
        // the reference held by the builder stays valid.
        static const Skeleton none;
        MeshBuilder mb(c.parts[0], none);
        mb.SetSubMesh(0, c.materials[0].name);
        body(mb);
        out.push_back(Finish(std::move(c), mb));
    };
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

    // Hair: three styles each, with the hat blendshape first.
    const glm::vec4 hairColor = f ? glm::vec4(0.35f, 0.22f, 0.14f, 1) : glm::vec4(0.12f, 0.1f, 0.09f, 1);
    skinned(ClothType::Hair, f ? "toufa_01_duan" : "toufa_01_cun", hairColor, [&](ClothTemplate& c, MeshBuilder& mb) {
        HairCap(c, mb, m, 1.08f);
        HatShape(mb, m, c.skeleton);
    }, "Stage/Hair");
    skinned(ClothType::Hair, f ? "toufa_02_chang" : "toufa_02_zhong", hairColor, [&](ClothTemplate& c, MeshBuilder& mb) {
        HairCap(c, mb, m, 1.09f);
        const glm::vec3 head = HeadCenter(c.skeleton, kind);
        const float len = f ? 0.32f : 0.14f;
        // The chain's first position is relative to the head bone, so that bone's world position
        // is taken off. The three steps share the hair's length: 0.32 m gives about 0.107 m each.
        ClothMaker::Chain(c, "Bip001 Head", "hair", head - m.Bone("Bip001 Head") + glm::vec3(0, -0.02f, -0.09f),
                          {0, -len / 3, -0.012f}, 3);
        c.springChains.push_back({"hair_Bone01", 0.12f, 0.06f, 0.25f, 0.02f, {"Bip001 Head", "Bip001 Neck", "Bip001 Spine2"}});
        c.colliders.push_back({"Bip001 Head", {0, 0.09f, 0}, 0.1f, 0, ColliderDirection::Y, ColliderBound::Outside});
        c.colliders.push_back({"Bip001 Neck", {0, 0.03f, 0}, 0.05f, 0, ColliderDirection::Y, ColliderBound::Outside});
        c.colliders.push_back({"Bip001 Spine2", {0, 0.05f, -0.03f}, 0.13f, 0.2f, ColliderDirection::X, ColliderBound::Outside});
        mb.SetSkinBones({"Bip001 Head", "hair_Bone01>hair_Bone02", "hair_Bone02>hair_Bone03", "hair_Bone03"});
        const glm::vec3 r = m.prop().headRadii * 1.09f;
        // A curtain from ear to ear round the back: s = 0.5 is the middle of the back, and the
        // ends at 95 degrees leave the face open. It spreads 10% deeper towards the tips. Its v
        // runs from 0.5 down to 0, carrying on from the cap, whose mapping uses the upper half of
        // the texture.
        mb.AddGrid(10, 17, [&](float s, float t) {
            const float phi = (s * 2 - 1) * 95 * kDeg;
            const float drop = t * len;
            return head + glm::vec3(std::sin(phi) * r.x, -0.01f - drop, -std::cos(phi) * r.z * (1 + 0.1f * t));
        }, [](const glm::vec3&, const glm::vec2& st) { return glm::vec2(st.x, 0.5f * (1 - st.y)); }, true);
        HatShape(mb, m, c.skeleton);
    }, "Stage/Hair");
    skinned(ClothType::Hair, f ? "toufa_03_mawei" : "toufa_03_mawei", hairColor, [&](ClothTemplate& c, MeshBuilder& mb) {
        HairCap(c, mb, m, 1.07f);
        const glm::vec3 head = HeadCenter(c.skeleton, kind);
        // Kept relative to the head bone for the chain, and turned back into a world position
        // below for the tube, so the hair starts exactly at its first spring bone.
        const glm::vec3 tieLocal = head - m.Bone("Bip001 Head") + glm::vec3(0, 0.03f, -0.1f);
        ClothMaker::Chain(c, "Bip001 Head", "mawei", tieLocal, {0, -0.07f, -0.03f}, 3);
        c.springChains.push_back({"mawei_Bone01", 0.1f, 0.08f, 0.2f, 0.025f, {"Bip001 Head", "Bip001 Neck"}});
        c.colliders.push_back({"Bip001 Head", {0, 0.09f, 0}, 0.1f, 0, ColliderDirection::Y, ColliderBound::Outside});
        c.colliders.push_back({"Bip001 Neck", {0, 0.03f, 0}, 0.05f, 0, ColliderDirection::Y, ColliderBound::Outside});
        mb.SetSkinBones({"Bip001 Head", "mawei_Bone01>mawei_Bone02", "mawei_Bone02>mawei_Bone03", "mawei_Bone03"});
        const glm::vec3 tie = m.Bone("Bip001 Head") + tieLocal;
        // Two chain steps reach 0.14 m below the tie and the tube 0.22 m, so the last 8 cm hang
        // from the third bone.
        mb.AddTube(tie, tie + glm::vec3(0, -0.22f, -0.08f), 0.03f, 0.012f, 12, 8,
                   [](const glm::vec3&, const glm::vec2& st) { return glm::vec2(st.x, 0.5f * (1 - st.y)); });
        HatShape(mb, m, c.skeleton);
    }, "Stage/Hair");

    const glm::vec4 dress = f ? glm::vec4(0.85f, 0.35f, 0.45f, 1) : glm::vec4(0.3f, 0.35f, 0.5f, 1);
    skinned(ClothType::Dress, "lianyiqun_BP_01", dress, [&](ClothTemplate& c, MeshBuilder& mb) {
        // The shell ends 2 cm below the spine base and the skirt starts at the same height, so the
        // two meet at the waist. Change both numbers together; the suit does the same with 3 cm.
        TorsoShell(mb, m, 1.1f, 0.02f);
        Skirt(c, mb, m, -0.02f, (f ? 0.27f : 0.2f) * k, (f ? 0.5f : 0.75f) * k);
    });
    skinned(ClothType::DownCloth, f ? "xiashen_P_01" : "xiashen_P_01", f ? glm::vec4(0.2f, 0.25f, 0.45f, 1) : glm::vec4(0.4f, 0.35f, 0.3f, 1),
            [&](ClothTemplate& c, MeshBuilder& mb) {
                if (f) {
                    Skirt(c, mb, m, 0.02f, 0.24f * k, 0.36f * k);
                } else {
                    // The hip piece uses the torso's bones, and LegShells then sets its own list
                    // for each leg. It reaches 10 cm below the pelvis to cover the tops of both
                    // leg tubes. With 0 for the shin these are shorts.
                    mb.SetSkinBones(Torso());
                    mb.AddTube(m.Bone("Bip001 Pelvis") - glm::vec3(0, 0.1f, 0), m.Bone("Bip001 Spine") + glm::vec3(0, 0.045f, 0),
                               0.152f * k, 0.14f * k, 28, 6, RectUv({0, 0}, {1, 0.3f}), 0.7f);
                    LegShells(mb, m, 1.1f, 0.f, 0.f);
                }
            });
    skinned(ClothType::DownCloth, "xiashen_P_02", glm::vec4(0.18f, 0.2f, 0.28f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        mb.SetSkinBones(Torso());
        mb.AddTube(m.Bone("Bip001 Pelvis") - glm::vec3(0, 0.1f, 0), m.Bone("Bip001 Spine") + glm::vec3(0, 0.045f, 0),
                   (f ? 0.16f : 0.152f) * k, (f ? 0.128f : 0.14f) * k, 28, 6, RectUv({0, 0}, {1, 0.3f}), 0.7f);
        LegShells(mb, m, 1.12f, 0.f, 0.9f);
    });
    skinned(ClothType::Socks, "wazi_01_chang", glm::vec4(0.95f, 0.95f, 0.95f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            mb.SetSkinBones(Leg(side));
            mb.AddTube(m.Bone(b + "Calf") + glm::vec3(0, -0.05f, 0), m.Bone(b + "Foot"), 0.054f * k, 0.034f * k, 16, 8,
                       RectUv({0, 0.5f}, {1, 1}));
        }
        // The growth of 1.05 is less than the 1.14 of the shoes, so the socks stay inside them.
        FeetShells(mb, m, 1.05f, false, false);
        // Follows the legs' high-heel blendshape.
        const glm::vec3 aL = m.Bone("Bip001 L Foot"), aR = m.Bone("Bip001 R Foot");
        // Returns how far each vertex moves. Negative x is the left leg, so each foot turns about
        // its own ankle. The weight rises from 0 at 3 cm above the ankle to 1 at 3 cm below it and
        // is 0.5 at the ankle, which bends the sock smoothly where it meets the unmoved shin. The
        // ankles are captured by value, so the function does not depend on these locals.
        mb.AddBlendShape("gaogen", [=](const glm::vec3& p, int) {
            const glm::vec3 ankle = p.x < 0 ? aL : aR;
            const float w = std::clamp((ankle.y + 0.03f - p.y) / 0.06f, 0.f, 1.f);
            if (w <= 0) return glm::vec3(0.f);
            const glm::vec3 turned = ankle + glm::angleAxis(28 * kDeg, glm::vec3(1, 0, 0)) * (p - ankle) + glm::vec3(0, 0.045f, 0);
            return (turned - p) * w;
        });
    });
    skinned(ClothType::Shoes, "xie_01_pingdi", glm::vec4(0.25f, 0.18f, 0.12f, 1),
            [&](ClothTemplate&, MeshBuilder& mb) { FeetShells(mb, m, 1.14f, false, false); });
    // The same slot gives the female role open heels and the male role heels with an ankle shaft.
    skinned(ClothType::Shoes, "xie_02_gaogenxie", f ? glm::vec4(0.7f, 0.1f, 0.15f, 1) : glm::vec4(0.1f, 0.1f, 0.1f, 1),
            [&](ClothTemplate&, MeshBuilder& mb) { FeetShells(mb, m, 1.14f, true, !f); });
    skinned(ClothType::Suit, f ? "taozhuang_BPAC_gaogenxie" : "taozhuang_BPAC_01", f ? glm::vec4(0.25f, 0.2f, 0.5f, 1) : glm::vec4(0.15f, 0.15f, 0.2f, 1),
            [&](ClothTemplate& c, MeshBuilder& mb) {
                TorsoShell(mb, m, 1.12f, 0.03f);
                Sleeves(mb, m, 1.1f, true);
                if (f) {
                    Skirt(c, mb, m, -0.03f, 0.3f * k, 0.85f * k);
                    // The heels are part of this suit's own mesh, in the same raised pose as the
                    // separate heeled shoes.
                    FeetShells(mb, m, 1.14f, true, false);
                } else {
                    mb.SetSkinBones(Torso());
                    mb.AddTube(m.Bone("Bip001 Pelvis") - glm::vec3(0, 0.1f, 0), m.Bone("Bip001 Spine"), 0.155f * k, 0.145f * k,
                               28, 6, RectUv({0, 0}, {1, 0.3f}), 0.7f);
                    LegShells(mb, m, 1.14f, 0.f, 1.f);
                    FeetShells(mb, m, 1.16f, false, false);
                }
            });

    // Ornaments mounted on bones: modelled around the mount point.
    mounted(ClothType::OrnEye, "yanbu_0_yanjing", "biliang", glm::vec4(0.1f, 0.1f, 0.12f, 1), [&](MeshBuilder& mb) {
        // The origin is the mount between the eyes, and a rim is 0.02 m wide to each side of its
        // centre. The bridge therefore runs between the inner edges at e - 0.02, and the side arms
        // start at the outer edges, e + 0.02, and go back just outside the head. A value of 0.03
        // for e gives a bridge from -0.01 to 0.01.
        const float e = m.prop().eyeHalf;
        for (float sx : {-1.f, 1.f}) Ring(mb, glm::vec3(sx * e, 0, 0.012f), X, Y, 0.02f, 0.015f, 0.0018f, 14);
        mb.AddTube(glm::vec3(-e + 0.02f, 0.004f, 0.012f), glm::vec3(e - 0.02f, 0.004f, 0.012f), 0.0016f, 0.0016f, 6, 1, kFullUv);
        for (float sx : {-1.f, 1.f})
            mb.AddTube(glm::vec3(sx * (e + 0.02f), 0.004f, 0.012f), glm::vec3(sx * (m.prop().headRadii.x + 0.004f), 0.006f, -0.08f),
                       0.0016f, 0.0016f, 6, 2, kFullUv);
    });
    mounted(ClothType::OrnMouth, "zuibu_0_bangbangtang", "xiachunzhong", glm::vec4(0.95f, 0.4f, 0.6f, 1), [&](MeshBuilder& mb) {
        mb.AddTube(glm::vec3(0.004f, 0, 0.002f), glm::vec3(0.03f, -0.012f, 0.06f), 0.0018f, 0.0018f, 6, 2, kFullUv);
        mb.AddEllipsoid(glm::vec3(0.032f, -0.013f, 0.075f), {0.02f, 0.02f, 0.006f}, 8, 14, kFullUv);
    });
    mounted(ClothType::OrnMianJu, "mianju_0_01", "biliang", glm::vec4(0.9f, 0.75f, 0.2f, 1), [&](MeshBuilder& mb) {
        const glm::vec3 r = m.prop().headRadii * 1.04f;
        // The mount lies on the front of the face, so the centre of the curve is one head depth
        // behind it. At the middle of the band the two depths cancel and the band sits 4 mm in
        // front of the mount. It covers 70 degrees to each side and is 3 cm high.
        const glm::vec3 centerFromBridge(0, 0, -r.z);
        mb.AddGrid(5, 21, [&](float s, float t) {
            const float phi = (s * 2 - 1) * 70 * kDeg;
            const float y = (t - 0.5f) * 0.03f + 0.002f;
            return centerFromBridge + glm::vec3(std::sin(phi) * r.x, y, std::cos(phi) * r.z) + glm::vec3(0, 0, 0.004f);
        }, kFullUv, true);
    });
    // The ring lies in the mount's X-Z plane, so the mount's Y axis runs through the opening.
    const auto bracelet = [&](MeshBuilder& mb) { Ring(mb, glm::vec3(0), X, Z, 0.034f * k, 0.03f * k, 0.005f, 16); };
    mounted(ClothType::LeftShouWan, "shouzhuo_0_zuo", "Bip001 L shouwan", glm::vec4(0.9f, 0.8f, 0.3f, 1), bracelet);
    // Two-hand props: a record names them in both slots of the pair and
    // either slot may load them, so each sits in both folders.
    const auto pairBracelet = [&](MeshBuilder& mb) {
        bracelet(mb);
        mb.AddEllipsoid(glm::vec3(0, 0, 0.036f * k), {0.014f, 0.014f, 0.006f}, 8, 12, kFullUv);
    };
    mounted(ClothType::LeftShouWan, "shouzhuo_0_shuang", "Bip001 L shouwan", glm::vec4(0.3f, 0.8f, 0.9f, 1), pairBracelet);
    mounted(ClothType::RightShouWan, "shouzhuo_0_shuang", "Bip001 R shouwan", glm::vec4(0.3f, 0.8f, 0.9f, 1), pairBracelet);
    mounted(ClothType::RightShouWan, "shouzhuo_0_you", "Bip001 R shouwan", glm::vec4(0.8f, 0.8f, 0.85f, 1), bracelet);
    mounted(ClothType::LeftShouXin, "shouchi_0_huatong", "Bip001 L shouxin", glm::vec4(0.15f, 0.15f, 0.15f, 1), [&](MeshBuilder& mb) {
        mb.AddTube(glm::vec3(0, -0.06f, 0), glm::vec3(0, 0.08f, 0), 0.012f, 0.016f, 12, 4, kFullUv);
        // The head's lower end is at 0.1 - 0.026 = 0.074, below the top of the handle at 0.08, so
        // the two overlap.
        mb.AddEllipsoid(glm::vec3(0, 0.1f, 0), glm::vec3(0.026f), 10, 14, kFullUv);
    });
    const auto ball = [&](MeshBuilder& mb) { mb.AddEllipsoid(glm::vec3(0, 0, 0.035f), glm::vec3(0.05f), 12, 16, kFullUv); };
    mounted(ClothType::LeftShouXin, "shouchi_0_qiu", "Bip001 L shouxin", glm::vec4(0.95f, 0.3f, 0.5f, 1), ball);
    mounted(ClothType::RightShouXin, "shouchi_0_qiu", "Bip001 R shouxin", glm::vec4(0.95f, 0.3f, 0.5f, 1), ball);
    mounted(ClothType::RightShouXin, "shouchi_0_shanzi", "Bip001 R shouxin", glm::vec4(0.95f, 0.85f, 0.7f, 1), [&](MeshBuilder& mb) {
        mb.AddTube(glm::vec3(0, -0.04f, 0), glm::vec3(0, 0.05f, 0), 0.006f, 0.006f, 8, 2, kFullUv);
        mb.AddGrid(4, 13, [](float s, float t) {
            const float a = (s * 2 - 1) * 60 * kDeg, r = 0.05f + 0.12f * t;
            return glm::vec3(std::sin(a) * r, 0.05f + std::cos(a) * r, 0.f);
        }, kFullUv);
    });

    // Skinned ornaments.
    skinned(ClothType::OrnEar, "erchui_0_01", glm::vec4(0.95f, 0.85f, 0.4f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        // One mesh holds both earrings, which a mounted cloth could not do with its single mount
        // bone. Positions are world positions, as in the other skinned clothes.
        mb.SetSkinBones({"Bip001 Head"});
        for (const char* ear : {"zuoer", "youer"}) {
            const glm::vec3 e = m.Bone(ear) + glm::vec3(0, -0.03f, 0.004f);
            mb.AddTube(e, e + glm::vec3(0, -0.012f, 0), 0.0012f, 0.0012f, 6, 1, kFullUv);
            mb.AddEllipsoid(e + glm::vec3(0, -0.018f, 0), glm::vec3(0.005f), 8, 10, kFullUv);
        }
    });
    skinned(ClothType::OrnWaist, "yaobu_0_01", glm::vec4(0.3f, 0.2f, 0.1f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        mb.SetSkinBones(Torso());
        const glm::vec3 w = m.Bone("Bip001 Spine") + glm::vec3(0, 0.01f, 0);
        mb.AddTube(w - glm::vec3(0, 0.02f, 0), w + glm::vec3(0, 0.02f, 0), (f ? 0.128f : 0.142f) * k, (f ? 0.126f : 0.14f) * k, 28, 2,
                   kFullUv, 0.72f, false);
        mb.AddBox(w + glm::vec3(0, 0, (f ? 0.088f : 0.1f) * k), {0.018f, 0.014f, 0.004f}, kFullUv);
    });
    for (bool left : {true, false}) {
        // The left piece goes in the OrnShoulder slot and the right one in ShouWan, whatever that
        // name suggests; both are shaped around the upper arm joint.
        skinned(left ? ClothType::OrnShoulder : ClothType::ShouWan, left ? "jianshi_0_zuo" : "jianshi_0_you",
                glm::vec4(0.85f, 0.7f, 0.2f, 1), [&, left](ClothTemplate&, MeshBuilder& mb) {
                    const std::string b = left ? "Bip001 L " : "Bip001 R ";
                    mb.SetSkinBones({b + "Clavicle>" + b + "UpperArm", b + "UpperArm>" + b + "Forearm"});
                    mb.AddEllipsoid(m.Bone(b + "UpperArm") + glm::vec3(0, 0.045f, 0), {0.06f, 0.018f, 0.055f}, 8, 16, kFullUv);
                });
    }
    skinned(ClothType::OrnBack, "beibu_0_chibang", glm::vec4(0.95f, 0.95f, 1.f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        mb.SetSkinBones({"Bip001 Spine2"});
        // The half width equals the sideways offset, 0.14, so the wings touch at the middle of the
        // back. One bone carries both, so they do not bend.
        for (float sx : {-1.f, 1.f})
            mb.AddEllipsoid(m.Bone("Bip001 Spine2") + glm::vec3(sx * 0.14f, 0.05f, -0.12f * k), {0.14f, 0.2f, 0.015f}, 8, 16, kFullUv);
    });
    skinned(ClothType::OrnHead, "toushi_0_huaduo", glm::vec4(1.f, 0.55f, 0.7f, 1), [&](ClothTemplate& c, MeshBuilder& mb) {
        mb.SetSkinBones({"Bip001 Head"});
        const glm::vec3 head = HeadCenter(c.skeleton, kind);
        const glm::vec3 spot = head + glm::vec3(-0.07f, 0.06f, 0.03f);
        // Five petals stand 72 degrees apart on a circle of 1.4 cm. Neighbours are about 1.65 cm
        // apart and 2.2 cm wide, so they overlap without gaps.
        for (int i = 0; i < 5; ++i) {
            const float a = i * 72 * kDeg;
            mb.AddEllipsoid(spot + glm::vec3(std::cos(a) * 0.014f, std::sin(a) * 0.014f, 0.005f), {0.011f, 0.011f, 0.004f}, 6, 10, kFullUv);
        }
        mb.AddEllipsoid(spot + glm::vec3(0, 0, 0.008f), glm::vec3(0.006f), 6, 8, kFullUv);
    });
    skinned(ClothType::OrnBoZi, "xianglian_0_01", glm::vec4(0.95f, 0.9f, 0.8f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        mb.SetSkinBones({"Bip001 Spine2>Bip001 Neck", "Bip001 Neck"});
        const glm::vec3 base = m.Bone("Bip001 Neck") + glm::vec3(0, 0.01f, 0.005f);
        Ring(mb, base, X, Z, 0.05f * k, 0.05f * k, 0.0025f, 20);
        mb.AddEllipsoid(base + glm::vec3(0, -0.03f, 0.06f * k), {0.008f, 0.011f, 0.005f}, 8, 10, kFullUv);
    });
    skinned(ClothType::Gloves, "shoutao_S_01", glm::vec4(0.95f, 0.95f, 0.95f, 1), [&](ClothTemplate&, MeshBuilder& mb) {
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            // The palm follows the palm mount: a hand bone's name would be renamed by the binding's rule.
            std::vector<std::string> bones = {b + "Forearm>" + b + "shouwan", b + "shouxin"};
            // Each finger adds its two bones, the second alone as the end of the chain. The list
            // is set once all five fingers are in it, before the palm and finger shapes are added.
            for (int i = 0; i < 5; ++i) {
                const std::string fn = b + "Finger" + std::to_string(i);
                bones.push_back(fn + "_01>" + fn + "1_01");
                bones.push_back(fn + "1_01");
            }
            mb.SetSkinBones(bones);
            const float sx = side[0] == 'L' ? -1.f : 1.f;
            // The hand bone is used only for its position here; it is not in the skin list.
            const glm::vec3 hand = m.Bone(b + "Hand");
            mb.AddEllipsoid(hand + glm::vec3(sx * 0.008f, -0.045f, 0.006f) * k, glm::vec3(0.025f, 0.049f, 0.044f) * k, 10, 14, kFullUv);
            for (int i = 0; i < 5; ++i) {
                const std::string fn = b + "Finger" + std::to_string(i);
                const glm::vec3 a = m.Bone(fn + "_01"), mid = m.Bone(fn + "1_01");
                const float r = (i == 0 ? 0.011f : 0.0095f) * k;
                mb.AddTube(a, mid, r, r * 0.95f, 8, 3, kFullUv);
                // No fingertip bone is used: the outer part continues in the direction of the
                // first and is 85% as long.
                mb.AddTube(mid, mid + (mid - a) * 0.85f, r * 0.95f, r * 0.85f, 8, 3, kFullUv);
            }
        }
    });
    skinned(ClothType::Hat, "maozi_0_01", f ? glm::vec4(0.95f, 0.9f, 0.75f, 1) : glm::vec4(0.2f, 0.3f, 0.25f, 1),
            [&](ClothTemplate& c, MeshBuilder& mb) {
                mb.SetSkinBones({"Bip001 Head"});
                const glm::vec3 head = HeadCenter(c.skeleton, kind);
                const glm::vec3 r = m.prop().headRadii;
                // The hat sits at 1.1 head sizes, while the hair's "maozi_ya" shape draws the hair
                // above the band in to 1.03. Keep the hat the larger of the two, or hair will show
                // through it.
                mb.AddEllipsoid(head + glm::vec3(0, 0.02f, -0.005f), r * 1.1f, 10, 24, kFullUv, 80 * kDeg);
                mb.AddTube(head + glm::vec3(0, 0.035f, 0), head + glm::vec3(0, 0.04f, 0), r.x * 1.7f, r.x * 1.7f, 28, 1, kFullUv, 1.f, true);
            });
    skinned(ClothType::UpCloth, "shangyi_BA_01", f ? glm::vec4(0.95f, 0.95f, 0.9f, 1) : glm::vec4(0.3f, 0.5f, 0.7f, 1),
            [&](ClothTemplate&, MeshBuilder& mb) {
                // The hem is 1 cm above the spine base. The lower garments reach 2 cm above it as
                // a skirt and 4.5 cm as trousers, so the two layers overlap and no skin shows
                // between them.
                TorsoShell(mb, m, 1.1f, -0.01f);
                Sleeves(mb, m, 1.08f, true);
            });
    skinned(ClothType::UpCloth, "shangyi_B_02", f ? glm::vec4(0.95f, 0.6f, 0.3f, 1) : glm::vec4(0.85f, 0.85f, 0.85f, 1),
            [&](ClothTemplate&, MeshBuilder& mb) {
                TorsoShell(mb, m, 1.1f, -0.01f);
                Sleeves(mb, m, 1.1f, false);
            });
    return out;
}

}  // namespace sample_content
