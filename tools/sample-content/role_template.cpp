/*
 * Builds a complete role of one kind from code alone: skinned meshes, materials, textures,
 * animation clips, an animator controller and pick colliders. BuildRoleTemplate makes the skeleton
 * first, since mesh positions, face texture coordinates and clip paths are derived from its bones.
 * The pieces then find each other by name or by index: mesh parts and materials share material
 * names, clip curves name a part and its blendshape, controller states name clips, and head shapes
 * pair with HeadBlendShapeNames by position. A renamed string or a reordered list therefore has to
 * change on both sides.
 */
#include "tools/sample-content/role_template.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "tools/sample-content/detail/geometry.h"
#include "tools/sample-content/skeleton.h"
#include "tools/sample-content/textures.h"

namespace sample_content {

using detail::Falloff;
using detail::MeshBuilder;
using detail::RectUv;

namespace {

constexpr float kDeg = 3.14159265f / 180.f;

// The lookup result goes straight into WorldPosition, so the name has to be a bone of this
// skeleton.
glm::vec3 BonePos(const Skeleton& s, const std::string& name) { return s.WorldPosition(s.Find(name)); }

// Rotation about an axis through `pivot`; quaternion arithmetic is the same
// in either handedness, so positive angles about x turn +y towards +z as the
// engine's do.
glm::vec3 Rotated(glm::vec3 p, glm::vec3 pivot, glm::vec3 axis, float degrees) {
    // Moves the pivot to the origin, turns, and moves back. The axis may have any length except
    // zero, which cannot be normalised.
    return pivot + glm::angleAxis(degrees * kDeg, glm::normalize(axis)) * (p - pivot);
}

// Remembers which vertices of the head part belong to one eye. The ranges are half-open vertex
// indices, and rows and columns let a blendshape turn an index back into grid coordinates, so they
// must match the AddGrid calls exactly.
struct EyeLayout {
    std::size_t lidBegin = 0, lidEnd = 0, lashBegin = 0, lashEnd = 0, ballBegin = 0, ballEnd = 0;
    int lidRows = 0, lidCols = 0, lashRows = 0, lashCols = 0;
    glm::vec3 center{0.f};
};

// Angles in degrees measured from straight up, so 90 is the height of the eye centre looking
// forward. The lid's top edge stays at 12 while its lower edge moves: 58 wide open, 72 at rest,
// 122 closed, which is 32 degrees below the middle.
const float kLidTop = 12.f, kLidOpen = 72.f, kLidClosed = 122.f, kLidWide = 58.f;
// Half widths to either side of straight ahead: the lid spans 156 degrees in all, the lashes 124,
// so the lashes stop short of the lid's corners.
const float kLidSpread = 78.f, kLashSpread = 62.f;

// Maps s across the eye and t down the lid onto a sphere about the eye centre. At t = 0 the point
// stays at kLidTop whatever the edge angle is, so closing the lid stretches the shell instead of
// sliding it off the brow. With t = 0.5 the angle is 42 degrees at rest (12 + 0.5 * 60) and 67
// when closed.
glm::vec3 LidPoint(glm::vec3 c, float radius, float s, float t, float edgeDegrees) {
    const float phi = (s * 2 - 1) * kLidSpread * kDeg;
    const float theta = (kLidTop + t * (edgeDegrees - kLidTop)) * kDeg;
    return c + radius * glm::vec3(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
}

// Starts on the same sphere and edge angle as the lid, so lashes stay attached when both are given
// the same edgeDegrees. Here t runs from root to tip.
glm::vec3 LashPoint(glm::vec3 c, float radius, float s, float t, float edgeDegrees, float side) {
    const float phi = (s * 2 - 1) * kLashSpread * kDeg;
    const float theta = edgeDegrees * kDeg;
    const glm::vec3 edge =
        c + radius * glm::vec3(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
    // Lashes sweep forward and up, longer towards the outer corner.
    const float outer = 0.6f + 0.4f * (side < 0 ? 1 - s : s);
    // With side below zero the outer corner is at s = 0, so the length there is 6.5 mm and falls
    // to 3.9 mm at s = 1. The other eye mirrors this.
    const glm::vec3 out = glm::normalize(glm::vec3(0, 0.55f, 1.f)) * (0.0065f * outer);
    return edge + out * t;
}

// Pairs the head mesh with the eye ranges that its lid and eyeball blendshapes need while they are
// being made; BuildRoleTemplate takes just the part.
struct HeadBuild {
    Part part;
    EyeLayout eyes[2];  // 0 left, 1 right
};

// Adds the geometry first and records where each eye's vertices land, then describes the
// blendshapes as displacement functions over those vertices and the bone positions. Submesh 0 is
// face skin, 1 lashes and 2 eyeballs. The shapes depend on vertex indices, so geometry has to be
// complete before they are defined.
HeadBuild BuildHead(Kind kind, const Skeleton& s, const std::string& faceMat, const std::string& lashMat,
                    const std::string& eyeMat) {
    const Proportions prop = ProportionsOf(kind);
    HeadBuild hb;
    Part& part = hb.part;
    part.name = "H";
    MeshBuilder mb(part, s);
    const glm::vec3 headBone = BonePos(s, "Bip001 Head");
    const glm::vec3 center = HeadCenter(s, kind);
    const std::vector<std::string> faceBones = FaceBoneNames();

    // Face bones pull the skin within a few centimetres; the rest follows the
    // head, and the lowest part of the head blends into the neck.
    auto faceSkin = [&](const glm::vec3& p) {
        std::vector<std::pair<std::string, float>> w;
        float total = 0;
        for (const std::string& b : faceBones) {
            if (b == "zuoyan" || b == "youyan") continue;  // the eyes alone follow the pupils
            // Cheeks and chin reach furthest because they move broad areas; the ears get 3 cm and
            // the remaining face bones 2.2 cm, which keeps neighbouring lips and brows from
            // dragging each other too much.
            const float radius = (b == "zuosai" || b == "yousai" || b == "xiaba") ? 0.035f
                                 : (b == "zuoer" || b == "youer")                  ? 0.03f
                                                                                   : 0.022f;
            const float f = Falloff(glm::length(p - BonePos(s, b)), radius) * 0.85f;
            if (f > 0) {
                w.emplace_back(b, f);
                total += f;
            }
        }
        // Zero from 2 cm above the head bone upwards, rising to its limit of 0.6 at 3 cm below it,
        // so the head keeps at least 40 percent of the shared weight even at the bottom.
        const float neck = std::clamp((headBone.y + 0.02f - p.y) / 0.05f, 0.f, 1.f) * 0.6f;
        // Overlapping face bones can total more than 1, hence the clamp. With a total of 0.6 and
        // neck at 0.6, the remaining 0.4 splits into 0.16 for the head and 0.24 for the neck.
        const float rest = std::max(0.f, 1.f - total);
        // The small addition keeps the head bone's weight above zero even where face bones claim
        // everything.
        w.emplace_back("Bip001 Head", rest * (1 - neck) + 1e-4f);
        if (neck > 0) w.emplace_back("Bip001 Neck", rest * neck);
        return w;
    };
    // Ignores the shape's own coordinates and projects by position, so nose, ears and lids pick up
    // the same texture spot as the head surface behind them.
    auto faceUv = [&](const glm::vec3& p, const glm::vec2&) { return FaceUv(s, kind, p); };

    mb.SetSubMesh(0, faceMat);
    mb.SetSkinFunction(faceSkin);
    mb.AddEllipsoid(center, prop.headRadii, 40, 48, faceUv);
    // Nose and ears.
    mb.AddEllipsoid(BonePos(s, "bitou") + glm::vec3(0, 0.006f, -0.008f), {0.010f, 0.019f, 0.012f}, 10, 14, faceUv);
    for (const char* ear : {"zuoer", "youer"})
        mb.AddEllipsoid(BonePos(s, ear), {0.010f, 0.024f, 0.012f}, 10, 14, faceUv);

    // The lid shell sits 10 percent outside the ball (16.5 mm against 18.15 mm at scale 1),
    // leaving room for the lid to close without cutting into it.
    const float eyeRadius = 0.0165f * prop.scale;
    const float lidRadius = eyeRadius * 1.1f;
    for (int side = 0; side < 2; ++side) {
        EyeLayout& e = hb.eyes[side];
        e.center = BonePos(s, side == 0 ? "zuoyan" : "youyan");
        const glm::vec3 c = e.center;
        // Upper lid: a shell over the eyeball, in the face material.
        mb.SetSubMesh(0, faceMat);
        // The counts before and after each AddGrid or AddEllipsoid call bracket its vertices.
        // Adding other geometry between them would make the blendshapes below move the wrong
        // points.
        e.lidBegin = mb.vertexCount();
        e.lidRows = 7;
        e.lidCols = 17;
        mb.AddGrid(e.lidRows, e.lidCols, [&](float u, float t) { return LidPoint(c, lidRadius, u, t, kLidOpen); },
                   faceUv);
        e.lidEnd = mb.vertexCount();
        // Lashes along the lid's edge.
        mb.SetSubMesh(1, lashMat);
        e.lashBegin = mb.vertexCount();
        e.lashRows = 2;
        e.lashCols = 13;
        const float sign = side == 0 ? -1.f : 1.f;
        // Built at kLidOpen like the lid, so the rest pose matches what the lid displacement
        // starts from.
        mb.AddGrid(e.lashRows, e.lashCols,
                   [&](float u, float t) { return LashPoint(c, lidRadius, u, t, kLidOpen, sign); },
                   RectUv({0, 0}, {1, 1}));
        e.lashEnd = mb.vertexCount();
        // Eyeball, turned by its pupil bone alone.
        mb.SetSubMesh(2, eyeMat);
        const std::string pupil = side == 0 ? "zuoyan" : "youyan";
        // The bone name is captured by value, so the stored function does not depend on this
        // pass's local string.
        mb.SetSkinFunction([pupil](const glm::vec3&) { return std::vector<std::pair<std::string, float>>{{pupil, 1}}; });
        e.ballBegin = mb.vertexCount();
        // A flat projection from the front, with the pupil at the texture's centre and x mirrored.
        // Dividing by 2.2 radii instead of 2 leaves a margin: the ball's rim falls at about 0.045
        // and 0.955.
        mb.AddEllipsoid(c, glm::vec3(eyeRadius), 16, 20, [c, eyeRadius](const glm::vec3& p, const glm::vec2&) {
            return glm::vec2(0.5f, 0.5f) + glm::vec2(-(p.x - c.x), p.y - c.y) / (2.2f * eyeRadius);
        });
        e.ballEnd = mb.vertexCount();
        // Puts the face skinning back, otherwise the second eye's lid and lashes would be bound to
        // the first eye's pupil bone.
        mb.SetSkinFunction(faceSkin);
    }

    // Blendshapes: the 52 expression weights, then the pupil channels.
    const auto region = [](glm::vec3 c, float radius, glm::vec3 delta) {
        return [=](const glm::vec3& p, int) { return delta * Falloff(glm::length(p - c), radius); };
    };
    // Adds displacements so one blendshape can combine several areas. The list is captured by
    // value because the result is stored and called later.
    const auto sum = [](std::vector<detail::Displacement> parts) {
        return [parts](const glm::vec3& p, int v) {
            glm::vec3 d(0.f);
            for (const auto& f : parts) d += f(p, v);
            return d;
        };
    };
    // Gives the offset from the rest position to the same grid point with the lid edge at another
    // angle; vertices outside this eye's lid and lashes do not move. Passing kLidOpen would yield
    // no movement.
    const auto lid = [&hb, lidRadius](int side, float edgeDegrees) {
        const EyeLayout e = hb.eyes[side];
        return [e, lidRadius, edgeDegrees, side](const glm::vec3& p, int v) -> glm::vec3 {
            const auto i = static_cast<std::size_t>(v);
            if (i >= e.lidBegin && i < e.lidEnd) {
                // Undoes the grid's row-by-row numbering. For k = 20 with 17 columns, column 3 and
                // row 1 give u = 3/16 and t = 1/6, so that point's angle goes from 22 degrees at
                // rest to about 30 when closed.
                const int k = static_cast<int>(i - e.lidBegin);
                const float u = static_cast<float>(k % e.lidCols) / (e.lidCols - 1);
                const float t = static_cast<float>(k / e.lidCols) / (e.lidRows - 1);
                return LidPoint(e.center, lidRadius, u, t, edgeDegrees) - p;
            }
            if (i >= e.lashBegin && i < e.lashEnd) {
                const int k = static_cast<int>(i - e.lashBegin);
                const float u = static_cast<float>(k % e.lashCols) / (e.lashCols - 1);
                const float t = static_cast<float>(k / e.lashCols) / (e.lashRows - 1);
                return LashPoint(e.center, lidRadius, u, t, edgeDegrees, side == 0 ? -1.f : 1.f) - p;
            }
            return glm::vec3(0.f);
        };
    };
    // Turns just the eyeball's vertices about the eye centre and leaves the pupil bone alone. A
    // positive angle about x points the gaze down, and a positive angle about y points it towards
    // +x.
    const auto eyeTurn = [&hb](int side, glm::vec3 axis, float degrees) {
        const EyeLayout e = hb.eyes[side];
        return [e, axis, degrees](const glm::vec3& p, int v) -> glm::vec3 {
            const auto i = static_cast<std::size_t>(v);
            if (i < e.ballBegin || i >= e.ballEnd) return glm::vec3(0.f);
            return Rotated(p, e.center, axis, degrees) - p;
        };
    };
    const auto none = [](const glm::vec3&, int) { return glm::vec3(0.f); };
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0);
    const auto B = [&](const char* n) { return BonePos(s, n); };
    const glm::vec3 mouth = (B("shangchunzhong") + B("xiachunzhong")) * 0.5f;
    // A lowered jaw: the chin and lower lip drop, fading out towards the ears.
    const auto jaw = [&](glm::vec3 delta) {
        // Copies are taken because the returned function captures by value and is called after
        // this helper has ended.
        const glm::vec3 m = mouth, chin = B("xiaba");
        const float cz = center.z;
        return [=](const glm::vec3& p, int) {
            // Skin more than 1 cm behind the head's centre never moves, so the jaw cannot drag the
            // back of the head or the neck.
            if (p.z < cz - 0.01f) return glm::vec3(0.f);
            // Zero at the mouth line and 1 from 2 cm below it, which leaves the upper lip still; a
            // point 1 cm below gets half the movement.
            const float below = std::clamp((m.y - p.y) / 0.02f, 0.f, 1.f);
            return delta * below * Falloff(glm::length(p - chin), 0.075f);
        };
    };
    const float L = -1, R = 1;  // x direction of the role's left and right
    // Order is the contract here: entry i takes the i-th name of HeadBlendShapeNames. Inserting,
    // dropping or moving a push shifts the names of the shapes after it without any error.
    std::vector<detail::Displacement> shapes;
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? L : R;
        const glm::vec3 eye = hb.eyes[side].center;
        // In and out are towards the nose and away from it.
        shapes.push_back(lid(side, kLidClosed));                                   // eyeBlink
        shapes.push_back(eyeTurn(side, X, 18));                                    // eyeLookDown
        // The left eye lies at negative x, so it needs +20 degrees to look at the nose, and the
        // right eye needs the opposite sign.
        shapes.push_back(eyeTurn(side, Y, sx < 0 ? 20 : -20));                     // eyeLookIn
        shapes.push_back(eyeTurn(side, Y, sx < 0 ? -20 : 20));                     // eyeLookOut
        shapes.push_back(eyeTurn(side, X, -18));                                   // eyeLookUp
        // Squint: the lid edge drops from 72 to 90 degrees, halfway down the eye's front, while
        // the skin below the eye rises 4 mm.
        shapes.push_back(sum({lid(side, kLidOpen + 18), region(eye + glm::vec3(0, -0.016f, 0.01f), 0.02f, {0, 0.004f, 0})}));
        // Wide eyes: the edge is lifted from 72 to 58 degrees and the brow follows by 3 mm.
        shapes.push_back(sum({lid(side, kLidWide), region(B(side == 0 ? "zuomei" : "youmei"), 0.02f, {0, 0.003f, 0})}));
    }
    shapes.push_back(jaw({0, 0, 0.008f}));           // jawForward
    shapes.push_back(jaw({L * 0.008f, 0, 0}));       // jawLeft
    shapes.push_back(jaw({R * 0.008f, 0, 0}));       // jawRight
    shapes.push_back(jaw({0, -0.016f, -0.004f}));    // jawOpen
    shapes.push_back(region(B("xiachunzhong"), 0.022f, {0, 0.004f, 0.001f}));  // mouthClose
    shapes.push_back(region(mouth, 0.022f, {0, 0, 0.006f}));                    // mouthFunnel
    // Both corners move 6 mm towards the middle, so the left one, at negative x, has the positive
    // offset.
    shapes.push_back(sum({region(B("zuizuo"), 0.016f, {0.006f, 0, 0.004f}),
                          region(B("zuiyou"), 0.016f, {-0.006f, 0, 0.004f})}));  // mouthPucker
    shapes.push_back(region(mouth, 0.03f, {L * 0.006f, 0, 0}));                 // mouthLeft
    shapes.push_back(region(mouth, 0.03f, {R * 0.006f, 0, 0}));                 // mouthRight
    // Pushes two shapes, left and then right, with x mirrored for the right. The names list has
    // its Left and Right entries in that same order, and callers give the delta for the left
    // corner.
    const auto cornerShapes = [&](glm::vec3 leftDelta) {
        glm::vec3 rightDelta = leftDelta;
        rightDelta.x = -rightDelta.x;
        shapes.push_back(region(B("zuizuo"), 0.02f, leftDelta));
        shapes.push_back(region(B("zuiyou"), 0.02f, rightDelta));
    };
    cornerShapes({L * 0.004f, 0.006f, -0.001f});   // mouthSmile
    cornerShapes({L * 0.002f, -0.006f, 0});        // mouthFrown
    cornerShapes({L * 0.003f, 0, -0.004f});        // mouthDimple
    cornerShapes({L * 0.006f, -0.003f, 0});        // mouthStretch
    shapes.push_back(region(B("xiachunzhong"), 0.014f, {0, 0.001f, -0.004f}));      // mouthRollLower
    shapes.push_back(region(B("shangchunzhong"), 0.014f, {0, -0.001f, -0.004f}));   // mouthRollUpper
    shapes.push_back(region(B("xiachunzhong"), 0.018f, {0, 0.004f, 0.002f}));       // mouthShrugLower
    shapes.push_back(region(B("shangchunzhong"), 0.018f, {0, 0.003f, 0.002f}));     // mouthShrugUpper
    cornerShapes({0, 0.002f, -0.003f});            // mouthPress
    // The centres lie 12 mm to either side of the lip's middle with a 20 mm reach, so the two
    // halves overlap and the middle of the lip follows when both are raised or lowered.
    const glm::vec3 lowerL = B("xiachunzhong") + glm::vec3(L * 0.012f, 0, 0);
    const glm::vec3 lowerR = B("xiachunzhong") + glm::vec3(R * 0.012f, 0, 0);
    const glm::vec3 upperL = B("shangchunzhong") + glm::vec3(L * 0.012f, 0, 0);
    const glm::vec3 upperR = B("shangchunzhong") + glm::vec3(R * 0.012f, 0, 0);
    shapes.push_back(region(lowerL, 0.02f, {0, -0.005f, 0}));  // mouthLowerDownLeft
    shapes.push_back(region(lowerR, 0.02f, {0, -0.005f, 0}));  // mouthLowerDownRight
    shapes.push_back(region(upperL, 0.02f, {0, 0.005f, 0}));   // mouthUpperUpLeft
    shapes.push_back(region(upperR, 0.02f, {0, 0.005f, 0}));   // mouthUpperUpRight
    shapes.push_back(region(B("zuomei"), 0.024f, {0, -0.005f, 0}));  // browDownLeft
    shapes.push_back(region(B("youmei"), 0.024f, {0, -0.005f, 0}));  // browDownRight
    // The inner end of the left brow points towards +x and that of the right brow towards -x,
    // hence R with the left bone and L with the right. The outer shapes below use the opposite
    // offsets.
    shapes.push_back(sum({region(B("zuomei") + glm::vec3(R * 0.012f, 0, 0), 0.018f, {0, 0.006f, 0}),
                          region(B("youmei") + glm::vec3(L * 0.012f, 0, 0), 0.018f, {0, 0.006f, 0})}));  // browInnerUp
    shapes.push_back(region(B("zuomei") + glm::vec3(L * 0.014f, 0, 0), 0.018f, {0, 0.006f, 0}));  // browOuterUpLeft
    shapes.push_back(region(B("youmei") + glm::vec3(R * 0.014f, 0, 0), 0.018f, {0, 0.006f, 0}));  // browOuterUpRight
    shapes.push_back(sum({region(B("zuosai"), 0.035f, {L * 0.008f, 0, 0.004f}),
                          region(B("yousai"), 0.035f, {R * 0.008f, 0, 0.004f})}));  // cheekPuff
    shapes.push_back(region(B("zuosai"), 0.03f, {0, 0.005f, 0.001f}));  // cheekSquintLeft
    shapes.push_back(region(B("yousai"), 0.03f, {0, 0.005f, 0.001f}));  // cheekSquintRight
    shapes.push_back(region(B("bitou") + glm::vec3(L * 0.01f, 0, -0.004f), 0.014f, {0, 0.003f, 0}));  // noseSneerLeft
    shapes.push_back(region(B("bitou") + glm::vec3(R * 0.01f, 0, -0.004f), 0.014f, {0, 0.003f, 0}));  // noseSneerRight
    // The head has no tongue geometry, so this shape pushes the lower lip 6 mm forward and 3 mm
    // down instead.
    shapes.push_back(region(B("xiachunzhong"), 0.016f, {0, -0.003f, 0.006f}));  // tongueOut
    // Pupil channels: left horizontal +/-, left vertical +/-, two unused,
    // then the same for the right eye.
    for (int side = 0; side < 2; ++side) {
        // Unlike the look-in and look-out shapes, the sign is the same for both eyes, so equal
        // channel values turn them in parallel. Horizontal plus is towards +x and vertical plus is
        // up, which is a negative angle about x.
        shapes.push_back(eyeTurn(side, Y, 15));
        shapes.push_back(eyeTurn(side, Y, -15));
        shapes.push_back(eyeTurn(side, X, -15));
        shapes.push_back(eyeTurn(side, X, 15));
        // These do nothing but hold their places: six channels per eye follow the 52 expressions,
        // so the right eye starts at index 58.
        shapes.push_back(none);
        shapes.push_back(none);
    }
    const auto& names = HeadBlendShapeNames();
    // Stops at the shorter of the two lists; at present both have 64 entries.
    for (std::size_t i = 0; i < names.size() && i < shapes.size(); ++i) mb.AddBlendShape(names[i], shapes[i]);
    mb.Finish();
    part.rootBone = "Bip001 Head";
    return hb;
}

// Appends five parts to out in the order B, P, A, S, C. Lengths come from the bone positions and
// thicknesses are multiplied by the kind's scale, so a changed skeleton reshapes the body without
// edits here. The tubes overlap at the joints instead of sharing vertices.
void BuildBodyParts(Kind kind, const Skeleton& s, const std::string& bodyMat, std::vector<Part>& out) {
    const Proportions prop = ProportionsOf(kind);
    const float k = prop.scale;
    const bool female = kind == Kind::Female;
    const auto B = [&](const std::string& n) { return BonePos(s, n); };
    const std::vector<std::string> torsoBones = {
        "Bip001 Pelvis>Bip001 Spine", "Bip001 Spine>Bip001 Spine1", "Bip001 Spine1>Bip001 Spine2",
        "Bip001 Spine2>Bip001 Neck",  "Bip001 Neck>Bip001 Head",    "Bip001 L Clavicle>Bip001 L UpperArm",
        "Bip001 R Clavicle>Bip001 R UpperArm"};

    // 'B': neck, chest, belly and shoulders.
    {
        Part part;
        part.name = "B";
        MeshBuilder mb(part, s);
        mb.SetSubMesh(0, bodyMat);
        mb.SetSkinBones(torsoBones);
        // The neck tube runs on 3 cm above the head bone, so its upper end is buried in the head
        // and no gap shows between the two parts.
        mb.AddTube(B("Bip001 Spine2") + glm::vec3(0, 0.1f, 0), B("Bip001 Head") + glm::vec3(0, 0.03f, 0.004f),
                   0.046f * k, 0.04f * k, 20, 6, RectUv({0.f, 0.85f}, {0.5f, 1.f}));
        const float chestHalf = (female ? 0.125f : 0.15f) * k;
        // Starts 2 cm above the spine bone while the hip tube of part P ends 4 cm above it; that 2
        // cm overlap hides the seam. Raising this start or lowering that end opens a gap at the
        // waist.
        mb.AddTube(B("Bip001 Spine") + glm::vec3(0, 0.02f, 0), B("Bip001 Spine2") + glm::vec3(0, 0.11f, 0),
                   (female ? 0.115f : 0.13f) * k, chestHalf, 28, 12, RectUv({0.f, 0.45f}, {1.f, 0.85f}), 0.62f);
        // One tube crosses the body from shoulder to shoulder, with each end drawn in 2 cm towards
        // the middle.
        mb.AddTube(B("Bip001 L UpperArm") + glm::vec3(0.02f, 0, 0), B("Bip001 R UpperArm") - glm::vec3(0.02f, 0, 0),
                   0.052f * k, 0.052f * k, 16, 8, RectUv({0.5f, 0.85f}, {1.f, 1.f}));
        if (female) {
            for (float sx : {-1.f, 1.f})
                mb.AddEllipsoid(B("Bip001 Spine2") + glm::vec3(sx * 0.052f, 0.02f, 0.058f), {0.05f, 0.048f, 0.04f}, 10, 14,
                                RectUv({0.f, 0.4f}, {0.2f, 0.45f}));
        }
        mb.Finish();
        part.rootBone = "Bip001 Spine1";
        // The builder works on this part, so Finish has to come before the part is moved away.
        out.push_back(std::move(part));
    }
    // 'P': hips.
    {
        Part part;
        part.name = "P";
        MeshBuilder mb(part, s);
        mb.SetSubMesh(0, bodyMat);
        mb.SetSkinBones({"Bip001 Pelvis>Bip001 Spine", "Bip001 Spine>Bip001 Spine1", "Bip001 L Thigh>Bip001 L Calf",
                         "Bip001 R Thigh>Bip001 R Calf"});
        mb.AddTube(B("Bip001 Pelvis") - glm::vec3(0, 0.1f, 0), B("Bip001 Spine") + glm::vec3(0, 0.04f, 0),
                   (female ? 0.15f : 0.14f) * k, (female ? 0.118f : 0.13f) * k, 28, 8, RectUv({0.f, 0.3f}, {1.f, 0.4f}),
                   0.68f);
        mb.Finish();
        part.rootBone = "Bip001 Pelvis";
        out.push_back(std::move(part));
    }
    // 'A': arms.
    {
        Part part;
        part.name = "A";
        MeshBuilder mb(part, s);
        mb.SetSubMesh(0, bodyMat);
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            // Set again for each side, so the left arm's vertices are never weighted to right arm
            // bones.
            mb.SetSkinBones({b + "Clavicle>" + b + "UpperArm", b + "UpperArm>" + b + "Forearm", b + "Forearm>" + b + "Hand",
                             b + "Hand"});
            // The left arm uses the left half of the texture's width and the right arm the other
            // half.
            const float u0 = side[0] == 'L' ? 0.f : 0.5f;
            mb.AddTube(B(b + "UpperArm"), B(b + "Forearm"), 0.047f * k, 0.036f * k, 16, 8, RectUv({u0, 0.15f}, {u0 + 0.5f, 0.3f}));
            // Begins with the 0.036 radius at which the upper arm ends, so the elbow has no step.
            // Change both together.
            mb.AddTube(B(b + "Forearm"), B(b + "Hand"), 0.036f * k, 0.027f * k, 16, 8, RectUv({u0, 0.05f}, {u0 + 0.5f, 0.15f}));
        }
        mb.Finish();
        part.rootBone = "Bip001 L UpperArm";
        out.push_back(std::move(part));
    }
    // 'S': hands.
    {
        Part part;
        part.name = "S";
        MeshBuilder mb(part, s);
        mb.SetSubMesh(0, bodyMat);
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            std::vector<std::string> bones = {b + "Forearm>" + b + "Hand", b + "Hand>" + b + "Finger2_01"};
            for (int f = 0; f < 5; ++f) {
                // The joint suffix is appended to the finger's digit: for f = 2 on the left the
                // bones are "Bip001 L Finger2_01" and "Bip001 L Finger21_01".
                const std::string fn = b + "Finger" + std::to_string(f);
                bones.push_back(fn + "_01>" + fn + "1_01");
                bones.push_back(fn + "1_01");
            }
            mb.SetSkinBones(bones);
            const glm::vec3 hand = B(b + "Hand");
            const float sx = side[0] == 'L' ? -1.f : 1.f;
            mb.AddEllipsoid(hand + glm::vec3(sx * 0.008f, -0.045f, 0.006f) * k, glm::vec3(0.022f, 0.045f, 0.04f) * k, 10, 14,
                            RectUv({0.f, 0.f}, {0.1f, 0.05f}));
            for (int f = 0; f < 5; ++f) {
                const std::string fn = b + "Finger" + std::to_string(f);
                const glm::vec3 a = B(fn + "_01"), m = B(fn + "1_01");
                // The outer segment has no end bone here, so the tip is placed by extending the
                // inner segment's direction by 80 percent of its length: 3 cm between the joints
                // gives a 2.4 cm end piece.
                const glm::vec3 tip = m + (m - a) * 0.8f;
                const float r = (f == 0 ? 0.0095f : 0.008f) * k;
                // All fingers share the same two texture patches, one for the inner and one for
                // the outer segments.
                mb.AddTube(a, m, r, r * 0.92f, 8, 3, RectUv({0.1f, 0.f}, {0.2f, 0.05f}));
                mb.AddTube(m, tip, r * 0.92f, r * 0.8f, 8, 3, RectUv({0.2f, 0.f}, {0.3f, 0.05f}));
            }
        }
        mb.Finish();
        part.rootBone = "Bip001 L Hand";
        out.push_back(std::move(part));
    }
    // 'C': legs and feet; blendshape 0 lifts the heels for high-heeled shoes.
    {
        Part part;
        part.name = "C";
        MeshBuilder mb(part, s);
        mb.SetSubMesh(0, bodyMat);
        for (const char* side : {"L", "R"}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            mb.SetSkinBones({"Bip001 Pelvis", b + "Thigh>" + b + "Calf", b + "Calf>" + b + "Foot", b + "Foot>" + b + "Toe0",
                             b + "Toe0"});
            const float u0 = side[0] == 'L' ? 0.3f : 0.65f;
            // Starts 4 cm above the thigh bone, inside the hip tube, to keep the join covered
            // while the leg bends.
            mb.AddTube(B(b + "Thigh") + glm::vec3(0, 0.04f, 0), B(b + "Calf"), (female ? 0.078f : 0.075f) * k,
                       0.05f * k, 18, 10, RectUv({u0, 0.0f}, {u0 + 0.35f, 0.1f}));
            mb.AddTube(B(b + "Calf"), B(b + "Foot"), 0.05f * k, 0.031f * k, 18, 10, RectUv({u0, 0.1f}, {u0 + 0.35f, 0.2f}));
            const glm::vec3 foot = B(b + "Foot"), toe = B(b + "Toe0");
            mb.AddTube(foot + glm::vec3(0, -0.045f, -0.045f) * k, toe + glm::vec3(0, 0.005f, 0.035f) * k, 0.035f * k,
                       0.03f * k, 14, 6, RectUv({u0, 0.2f}, {u0 + 0.35f, 0.25f}), 0.75f);
        }
        // High heels: the foot tips forward around the ankle, toes down.
        const glm::vec3 ankleL = B("Bip001 L Foot"), ankleR = B("Bip001 R Foot");
        mb.AddBlendShape("gaogen", [=](const glm::vec3& p, int) {
            // One shape serves both feet, so the sign of x decides which ankle a vertex turns
            // about.
            const glm::vec3 ankle = p.x < 0 ? ankleL : ankleR;
            // Full effect from 3 cm below the ankle, half at the ankle and none from 3 cm above
            // it, so the shin stays put and the ankle bends smoothly.
            const float weight = std::clamp((ankle.y + 0.03f - p.y) / 0.06f, 0.f, 1.f);
            if (weight <= 0) return glm::vec3(0.f);
            // Before weighting, a point 10 cm ahead of the ankle sinks 4.7 cm and is lifted back
            // by 4.5 cm, so the toes keep roughly their height, while one 4.5 cm behind rises
            // about 6.6 cm in total.
            const glm::vec3 turned = Rotated(p, ankle, {1, 0, 0}, 28.f) + glm::vec3(0, 0.045f, 0);
            return (turned - p) * weight;
        });
        mb.Finish();
        part.rootBone = "Bip001 L Thigh";
        out.push_back(std::move(part));
    }
}

// Makes a curved patch over the front of the head. It is bound to the head bone alone and has no
// blendshapes, so it stays rigid while the face beneath moves.
Part BuildHighlight(Kind kind, const Skeleton& s, const std::string& material) {
    const Proportions prop = ProportionsOf(kind);
    Part part;
    part.name = "R";
    MeshBuilder mb(part, s);
    mb.SetSubMesh(0, material);
    mb.SetSkinFunction([](const glm::vec3&) { return std::vector<std::pair<std::string, float>>{{"Bip001 Head", 1}}; });
    const glm::vec3 c = HeadCenter(s, kind);
    // Slightly larger than the head, 1.2 percent, so the patch lies just above the skin instead of
    // in the same surface.
    const glm::vec3 r = prop.headRadii * 1.012f;
    mb.AddGrid(18, 22, [&](float u, float t) {
        // Covers 62 degrees to each side and from 38 to 130 degrees below straight up, which
        // leaves out the crown and the back of the head.
        const float phi = (u * 2 - 1) * 62 * kDeg;
        const float theta = (38 + t * 92) * kDeg;
        return c + r * glm::vec3(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
    }, [&](const glm::vec3& p, const glm::vec2&) { return FaceUv(s, kind, p); });
    mb.Finish();
    return part;
}

Clip MakeClip(std::string name, float length, bool loop) {
    Clip c;
    c.name = std::move(name);
    c.length = length;
    c.loop = loop;
    return c;
}

// Samples one full sine period into nine evenly spaced keys. The last key repeats the first one's
// value, so a looping clip has no jump. Phase is a fraction of a period: 0.25 starts at the peak,
// so amplitude 3 begins at 3. The length should equal the clip's own.
Curve Wave(const Skeleton& s, const std::string& bone, Channel ch, float amplitude, float length, float phase) {
    Curve c;
    c.path = s.PathOf(s.Find(bone));
    c.channel = ch;
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
        const float t = length * i / steps;
        c.keys.push_back({t, amplitude * std::sin(2 * 3.14159265f * (static_cast<float>(i) / steps + phase))});
    }
    return c;
}

// Female_stand has to stay first in the list, because the controller relies on the first clip
// being the body's default. The names used here are repeated as state clips in BuildController.
std::vector<Clip> BuildClips(const Skeleton& s) {
    std::vector<Clip> clips;
    Clip stand = MakeClip("Female_stand", 3.f, true);
    stand.curves.push_back(Wave(s, "Bip001 Spine1", Channel::LocalEulerX, 1.5f, 3.f, 0));
    stand.curves.push_back(Wave(s, "Bip001 Head", Channel::LocalEulerY, 3.f, 3.f, 0.25f));
    stand.curves.push_back(Wave(s, "Bip001 L UpperArm", Channel::LocalEulerZ, 2.f, 3.f, 0));
    // The negative amplitude mirrors the left arm's swing, so both arms move outwards and inwards
    // together.
    stand.curves.push_back(Wave(s, "Bip001 R UpperArm", Channel::LocalEulerZ, -2.f, 3.f, 0));
    clips.push_back(stand);
    // Placeholders hold the pose; the animation side swaps real clips in by these names.
    for (const char* name : {"body_change_null", "body_change_null_A", "body_change_null_B"}) {
        Clip c = MakeClip(name, 1.f, false);
        // Two zero keys give the clip a curve that spans its full second without moving anything.
        c.curves.push_back({s.PathOf(s.Find("Bip001 Spine")), Channel::LocalEulerX, "", {{0, 0}, {1, 0}}});
        clips.push_back(c);
    }
    Clip face = MakeClip("stand_face", 4.f, true);
    for (const char* eye : {"eyeBlinkLeft", "eyeBlinkRight"})
        face.curves.push_back({"H", Channel::BlendShape, eye, {{0, 0}, {2.0f, 0}, {2.1f, 100}, {2.2f, 0}, {4, 0}}});
    face.curves.push_back({"H", Channel::BlendShape, "mouthSmileLeft", {{0, 15}, {4, 15}}});
    face.curves.push_back({"H", Channel::BlendShape, "mouthSmileRight", {{0, 15}, {4, 15}}});
    clips.push_back(face);
    Clip hand = MakeClip("hand_Idle", 3.f, true);
    for (const char* side : {"L", "R"})
        for (int f = 1; f < 5; ++f)
            hand.curves.push_back(Wave(s, std::string("Bip001 ") + side + " Finger" + std::to_string(f) + "1_01",
                                       Channel::LocalEulerX, 6.f, 3.f, 0.1f * f));
    clips.push_back(hand);
    for (const char* name : {"hand_change_null", "hand_change_null_A", "hand_change_null_B"}) {
        Clip c = MakeClip(name, 1.f, false);
        c.curves.push_back({s.PathOf(s.Find("Bip001 L Hand")), Channel::LocalEulerX, "", {{0, 0}, {1, 0}}});
        clips.push_back(c);
    }
    return clips;
}

// Body, face and hand get their own layers, so each can change state without disturbing the
// others. State names double as clip names, and each transition's target and trigger must match a
// state of its layer and an entry in triggers.
Controller BuildController(const std::string& name) {
    Controller c;
    c.name = name;
    c.triggers = {"BodyReturnTrigger", "HandReturnTrigger", "BodyAPlay", "BodyBPlay", "HandAPlay", "HandBPlay"};
    // Layer 0 carries no clip, so the controller's first clip is the default body clip.
    ControllerLayer base{"Base Layer", 1.f, true, "Empty", {{"Empty", "", {}}}};
    // A placeholder plays its clip to the end, then a return trigger leads back.
    const auto back = [](const std::string& to, const std::string& trigger) {
        return ControllerTransition{to, trigger, true, 1.f, 0.25f};
    };
    ControllerLayer body{"Body", 1.f, false, "Female_stand", {}};
    body.states.push_back({"Female_stand", "Female_stand",
                           {{"body_change_null_A", "BodyAPlay", false, 1, 0.2f}, {"body_change_null_B", "BodyBPlay", false, 1, 0.2f}}});
    for (const char* st : {"body_change_null", "body_change_null_A", "body_change_null_B"})
        body.states.push_back({st, st, {back("Female_stand", "BodyReturnTrigger")}});
    ControllerLayer face{"Face", 1.f, false, "stand_face", {{"stand_face", "stand_face", {}}}};
    ControllerLayer hand{"Hand", 1.f, false, "hand_Idle", {}};
    hand.states.push_back({"hand_Idle", "hand_Idle",
                           {{"hand_change_null_A", "HandAPlay", false, 1, 0.2f}, {"hand_change_null_B", "HandBPlay", false, 1, 0.2f}}});
    for (const char* st : {"hand_change_null", "hand_change_null_A", "hand_change_null_B"})
        hand.states.push_back({st, st, {back("hand_Idle", "HandReturnTrigger")}});
    // The base layer must remain at index 0, and any code that addresses layers by number depends
    // on this order.
    c.layers = {base, body, face, hand};
    return c;
}

}  // namespace

// The position in this list is the blendshape's index in the head mesh: 0 to 51 are expressions
// and 52 to 63 pupil channels. The list is built once, so the returned reference stays valid.
const std::vector<std::string>& HeadBlendShapeNames() {
    static const std::vector<std::string> names = {
        "eyeBlinkLeft", "eyeLookDownLeft", "eyeLookInLeft", "eyeLookOutLeft", "eyeLookUpLeft", "eyeSquintLeft",
        "eyeWideLeft", "eyeBlinkRight", "eyeLookDownRight", "eyeLookInRight", "eyeLookOutRight", "eyeLookUpRight",
        "eyeSquintRight", "eyeWideRight", "jawForward", "jawLeft", "jawRight", "jawOpen", "mouthClose",
        "mouthFunnel", "mouthPucker", "mouthLeft", "mouthRight", "mouthSmileLeft", "mouthSmileRight",
        "mouthFrownLeft", "mouthFrownRight", "mouthDimpleLeft", "mouthDimpleRight", "mouthStretchLeft",
        "mouthStretchRight", "mouthRollLower", "mouthRollUpper", "mouthShrugLower", "mouthShrugUpper",
        "mouthPressLeft", "mouthPressRight", "mouthLowerDownLeft", "mouthLowerDownRight", "mouthUpperUpLeft",
        "mouthUpperUpRight", "browDownLeft", "browDownRight", "browInnerUp", "browOuterUpLeft", "browOuterUpRight",
        "cheekPuff", "cheekSquintLeft", "cheekSquintRight", "noseSneerLeft", "noseSneerRight", "tongueOut",
        "pupilLeftHorizontalPos", "pupilLeftHorizontalNeg", "pupilLeftVerticalPos", "pupilLeftVerticalNeg",
        "pupilLeftUnused0", "pupilLeftUnused1", "pupilRightHorizontalPos", "pupilRightHorizontalNeg",
        "pupilRightVerticalPos", "pupilRightVerticalNeg", "pupilRightUnused0", "pupilRightUnused1"};
    return names;
}

// Pixel positions of the eye centres in the face texture. The role's left eye is on the right side
// of the image, which is why FaceUv subtracts x.
glm::vec2 EyePixel(Kind kind, bool left) {
    if (kind == Kind::Female) return left ? glm::vec2(1255, 714) : glm::vec2(798, 712);
    return left ? glm::vec2(1249, 740) : glm::vec2(799, 740);
}

// Projects a point onto the face texture from the front so that the eye bones land on the EyePixel
// positions. Depth is ignored, so the back of the head repeats the face's coordinates.
glm::vec2 FaceUv(const Skeleton& s, Kind kind, const glm::vec3& p) {
    const glm::vec3 head = BonePos(s, "Bip001 Head");
    // The bone's local position is compared with a point relative to the head bone, which holds as
    // long as the eye bone is a direct, unrotated child of the head.
    const glm::vec3 eyeL = s.bones[s.Find("zuoyan")].localPosition;
    const glm::vec2 pl = EyePixel(kind, true) / float(kFaceTextureSize);
    const glm::vec2 pr = EyePixel(kind, false) / float(kFaceTextureSize);
    // Texture width per metre, from the distance between the eyes. It assumes eyes placed evenly
    // about x = 0 and fails if the left one sits at x = 0. For the female face, 457 pixels cover
    // that distance around a middle of 1026.5, so the left eye gets 1026.5 + 228.5 = 1255.
    const float ku = (pl.x - pr.x) / (2 * std::abs(eyeL.x));
    const float u0 = (pl.x + pr.x) * 0.5f, vEye = (pl.y + pr.y) * 0.5f;
    const glm::vec3 local = p - head;
    // Down the face runs up the texture: the brows sit below the eyes in v.
    return {u0 - local.x * ku, vEye + (eyeL.y - local.y) * ku};
}

// Meshes, textures and clips read the skeleton, so it is built before them. The kind's name
// prefixes most material and image names, which keeps the two kinds' assets apart.
RoleTemplate BuildRoleTemplate(Kind kind) {
    RoleTemplate t;
    t.kind = kind;
    const std::string k = KindName(kind);
    t.name = k + "Role";
    t.bundlePath = "Model/" + t.name + ".prefab";
    t.skeleton = BuildSkeleton(kind);
    const bool female = kind == Kind::Female;

    const std::string faceMat = k + "_head", lashMat = k + "_eyelash", eyeMat = k + "_eye", bodyMat = k + "_body";
    // Both kinds use this one material name, unlike the prefixed names above.
    const std::string highlightMat = "female_high light";
    HeadBuild head = BuildHead(kind, t.skeleton, faceMat, lashMat, eyeMat);
    t.parts.push_back(std::move(head.part));
    BuildBodyParts(kind, t.skeleton, bodyMat, t.parts);
    t.parts.push_back(BuildHighlight(kind, t.skeleton, highlightMat));

    // The braces follow the order name, shader, colours, vectors, floats, textures. The face fills
    // its fields one by one below, while the other materials give them in place, so an empty pair
    // of braces there must not be dropped.
    MaterialDesc face{faceMat, "Stage/Face", {}, {}, {}, {}};
    face.colors = {{"_Color", {1, 1, 1, 1}}, {"_LipGloss_Color", {1, 1, 1, 1}}, {"_Eyebronw_Color", {1, 1, 1, 1}}};
    face.vectors = {{"_SSSDiffParam", {1, 1, 1, 0.5f}}, {"_FacialParams", {0, 0.3f, 0.2f, 0}},
                    {"_LipGloss_Param", {1, 0.5f, 0, 0}}, {"_LipShine", {0.5f, 0.5f, 0.5f, 0}},
                    {"_Eyebronw_Param", {1, 1, 0, 0}}};
    face.floats = {{"_BumpScale", 1.f}, {"_DecalParam", 0.f}, {"_LipShineActivity", 0.f}};
    face.textures = {{"_MainTex", k + "_head_Diffuse"}, {"_BumpMap", k + "_head_Normal"}};
    MaterialDesc lash{lashMat, "Stage/Eyelash", {{"_Color", {1, 1, 1, 1}}}, {}, {}, {{"_MainTex", k + "_eyelash_Diffuse"}}};
    MaterialDesc eye{eyeMat, "Stage/Eye", {{"_Color", {1, 1, 1, 1}}, {"_EyeColor", female ? glm::vec4(0.45f, 0.3f, 0.18f, 1) : glm::vec4(0.25f, 0.2f, 0.15f, 1)}},
                     {{"_CombinedProps0", {1, 1, 0, 0}}}, {},
                     {{"_MainTex", k + "_eye_Diffuse"}, {"_Masks", k + "_eye_Mask"}}};
    MaterialDesc body{bodyMat, "Stage/Body", {{"_Color", {1, 1, 1, 1}}}, {{"_SSSDiffParam", {1, 1, 1, 0.5f}}},
                      {{"_BumpScale", 1.f}}, {{"_MainTex", k + "_body_Diffuse"}}};
    MaterialDesc ripple{highlightMat, "Stage/HighLight", {{"_Color", {1, 1, 1, 0.6f}}},
                        {{"_Center", {0.5f, 0.5f, 0, 0}}, {"_FlowParams", {1, 1, 0.5f, 0}}}, {}, {}};
    t.materials = {face, lash, eye, body, ripple};

    t.images.push_back(FaceDiffuse(kind, t.skeleton));
    t.images.push_back(FaceNormal(kind, t.skeleton));
    t.images.push_back(BodyDiffuse(kind));
    // The image names here and below must equal the texture names given to the eye and lash
    // materials above.
    t.images.push_back(EyeDiffuse(k + "_eye_Diffuse", female ? glm::vec3(0.55f, 0.36f, 0.2f) : glm::vec3(0.3f, 0.24f, 0.18f), 1.f));
    t.images.push_back(EyeMask(k + "_eye_Mask"));
    t.images.push_back(LashTexture(k + "_eyelash_Diffuse", female ? 1.f : 0.6f));

    t.clips = BuildClips(t.skeleton);
    t.controller = BuildController(t.name + "_Controller");
    // Left and right limbs carry the same numbers, so a change to one side belongs on the other
    // too. The second string is a bone that BuildSkeleton has to provide.
    t.pickColliders = {{"Collider_Head", "Bip001 Head", 0.11f, 0.f},
                       {"Collider_Body", "Bip001 Spine1", 0.16f, 0.2f},
                       {"Collider_Arm_L", "Bip001 L UpperArm", 0.05f, 0.25f},
                       {"Collider_Arm_R", "Bip001 R UpperArm", 0.05f, 0.25f},
                       {"Collider_Leg_L", "Bip001 L Thigh", 0.08f, 0.4f},
                       {"Collider_Leg_R", "Bip001 R Thigh", 0.08f, 0.4f}};
    return t;
}

}  // namespace sample_content
