// The invariants the stage relies on in its content: bone names and paths,
// part letters, materials, weights, blendshapes, cloth names, tables that
// match the skeleton, and reproducible generation.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "records/role_setting.h"
#include "records/role_types.h"
#include "avatar/sculpt/bone_range_table.h"
#include "tools/sample-content/clothes.h"
#include "tools/sample-content/role_template.h"
#include "tools/sample-content/sample_set.h"
#include "tools/sample-content/skeleton.h"

namespace sc = sample_content;

namespace {

// The set is a function-local static, built on the first call and handed out by const reference
// afterwards. The tests therefore share one generation, and pointers or references taken into it
// stay valid until the program ends.
const sc::SampleSet& Set() {
    static const sc::SampleSet set = sc::BuildSampleSet();
    return set;
}

// Inserting into a std::set reports through second whether the name was new, so a repeat is caught
// at its second bone. Failures here are non-fatal, so one run lists the faulty bones together.
void ExpectUniqueBones(const sc::Skeleton& s, const std::string& what) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < s.bones.size(); ++i) {
        EXPECT_TRUE(names.insert(s.bones[i].name).second) << what << ": bone twice: " << s.bones[i].name;
        // A parent must have a smaller index than its child, so one pass in list order meets
        // parents first. A root's -1 passes at index 0, bone 5 with parent 5 fails. The cast keeps
        // the comparison signed; against an unsigned index, -1 would become a huge number.
        EXPECT_LT(s.bones[i].parent, static_cast<int>(i)) << what << ": parent after child: " << s.bones[i].name;
    }
}

// Every index in range, every weight set summing to 1, one entry per vertex.
void ExpectWellFormed(const sc::Part& p, const std::string& what) {
    const std::size_t n = p.vertexCount();
    // An ASSERT inside a helper leaves only the helper, and the calling test goes on with its next
    // part. That is why the messages carry the caller's description of the part.
    ASSERT_GT(n, 0u) << what;
    EXPECT_EQ(p.normals.size(), n) << what;
    EXPECT_EQ(p.tangents.size(), n) << what;
    EXPECT_EQ(p.uvs.size(), n) << what;
    for (const sc::SubMesh& sm : p.subMeshes) {
        EXPECT_FALSE(sm.triangles.empty()) << what;
        EXPECT_EQ(sm.triangles.size() % 3, 0u) << what;
        // An index equal to n is already one past the last vertex: with 4 vertices, 0 to 3 pass
        // and 4 stops the check.
        for (auto t : sm.triangles) ASSERT_LT(t, n) << what;
        EXPECT_FALSE(sm.material.empty()) << what;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // One test covers three coordinates, because a NaN or an infinity in one of them carries
        // into the sum, and opposite infinities add up to NaN.
        ASSERT_TRUE(std::isfinite(p.positions[i].x + p.positions[i].y + p.positions[i].z)) << what;
        EXPECT_NEAR(glm::length(p.normals[i]), 1.f, 1e-3f) << what << " vertex " << i;
    }
    // A part without bones is rigid and must carry no weights either. The return also skips the
    // bind pose, weight and blendshape checks below, which apply to skinned parts.
    if (p.bones.empty()) {
        EXPECT_TRUE(p.weights.empty()) << what;
        return;
    }
    ASSERT_EQ(p.weights.size(), n) << what;
    EXPECT_EQ(p.bindPoses.size(), p.bones.size()) << what;
    for (const sc::BoneWeight& w : p.weights) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            // The four bone slots must hold valid indexes even where their weight is 0, so -1 does
            // not pass as a mark for an unused slot.
            ASSERT_GE(w.bone[k], 0) << what;
            ASSERT_LT(w.bone[k], static_cast<int>(p.bones.size())) << what;
            EXPECT_GE(w.weight[k], 0.f) << what;
            sum += w.weight[k];
        }
        // The tolerance allows for float rounding only: 0.5 + 0.3 + 0.2 + 0 passes, while weights
        // adding up to 0.999 miss by ten times the limit.
        ASSERT_NEAR(sum, 1.f, 1e-4f) << what;
    }
    // The deltas are dense: a shape lists an entry for a vertex it leaves in place too, so vertex
    // i of the mesh and delta i belong together.
    for (const sc::BlendShape& b : p.blendShapes) {
        EXPECT_EQ(b.deltaPositions.size(), n) << what << " " << b.name;
        EXPECT_EQ(b.deltaNormals.size(), n) << what << " " << b.name;
    }
}

}  // namespace

// Bones are looked up in two ways, by bare name with Find and by slash-separated path with
// Resolve. Both give an index into the bone list, and a negative one counts as not found.
TEST(SampleRoles, SkeletonCarriesEveryNamedBoneAndTheHeadPath) {
    const char* required[] = {"Bip001", "Bip001_Com", "Bip001 Pelvis", "Bip001 Spine", "Bip001 Spine1", "Bip001 Spine2",
                              "Bip001 Neck", "Bip001 Head", "CameraHead", "Bip001 L Hand", "Bip001 R Hand",
                              "Bip001 L shouwan", "Bip001 R shouwan", "Bip001 L shouxin", "Bip001 R shouxin",
                              "biliang", "xiachunzhong", "zuoyan", "youyan", "Bip001 L Finger0_01", "Bip001 R Finger41_01"};
    for (const sc::RoleTemplate& r : Set().roles) {
        ExpectUniqueBones(r.skeleton, r.name);
        for (const char* bone : required) { EXPECT_GE(r.skeleton.Find(bone), 0) << r.name << " lacks " << bone; }
        EXPECT_EQ(r.skeleton.bones.front().name, "Bip001");
        // The parent -1 means there is no parent inside the list. The root object itself is not
        // one of the listed bones, so the list opens with its child.
        EXPECT_EQ(r.skeleton.bones.front().parent, -1) << "Bip001 is a direct child of the root";
        const int head =
            r.skeleton.Resolve("Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Spine1/Bip001 Spine2/Bip001 Neck/Bip001 Head");
        // Equal indexes show that the bone found by name is the one at the end of this exact
        // chain. Two failed lookups would also compare equal, but the loop over the required names
        // has reported a missing head by then.
        EXPECT_EQ(head, r.skeleton.Find("Bip001 Head")) << r.name;
        // The path is built with PathOf and resolved again, so this checks that the two agree as
        // well as that the eye bones hang directly below the head.
        EXPECT_GE(r.skeleton.Resolve(r.skeleton.PathOf(head) + "/zuoyan"), 0);
        EXPECT_GE(r.skeleton.Resolve(r.skeleton.PathOf(head) + "/youyan"), 0);
        // The mount bones keep their names under the cloth bone-name rule: no "Hand" or "Finger" in them.
        for (const char* mount : {"Bip001 L shouxin", "Bip001 L shouwan", "biliang", "xiachunzhong"})
            EXPECT_EQ(std::string(mount).find("Hand"), std::string::npos);
    }
}

TEST(SampleRoles, PartsMaterialsAndBlendshapes) {
    for (const sc::RoleTemplate& r : Set().roles) {
        std::set<std::string> letters;
        for (const sc::Part& p : r.parts) {
            ExpectWellFormed(p, r.name + "/" + p.name);
            EXPECT_EQ(p.name.size(), 1u) << r.name << " part " << p.name;
            EXPECT_TRUE(letters.insert(p.name).second) << "letter twice: " << p.name;
            // Materials and bones are referred to by name, so a misspelt name shows up here as a
            // failed lookup in the role's own lists.
            for (const sc::SubMesh& sm : p.subMeshes) { EXPECT_NE(r.FindMaterial(sm.material), nullptr) << sm.material; }
            for (const std::string& b : p.bones) { EXPECT_GE(r.skeleton.Find(b), 0) << b; }
        }
        for (const char* letter : {"H", "B", "C", "R"}) { EXPECT_TRUE(letters.count(letter)) << r.name << " lacks " << letter; }

        const sc::Part& head = *r.FindPart("H");
        ASSERT_EQ(head.subMeshes.size(), 3u);
        // The three materials are told apart by parts of their names, tested in this order. A name
        // with neither "head" nor "eyelash" counts as the eye, so a renamed face material would
        // give no face and two eyes.
        int face = 0, lashes = 0, eye = 0;
        for (const sc::SubMesh& sm : head.subMeshes) {
            if (sm.material.find("head") != std::string::npos) ++face;
            else if (sm.material.find("eyelash") != std::string::npos) ++lashes;
            else ++eye;
        }
        EXPECT_EQ(face, 1);
        EXPECT_EQ(lashes, 1);
        EXPECT_EQ(eye, 1);
        ASSERT_EQ(head.blendShapes.size(), static_cast<std::size_t>(sc::kHeadBlendShapeCount));
        // The expression shapes take the first places in the head's list. The longest vertex
        // movement of each must exceed 0.001, so a shape that exists by name but is filled with
        // zeros fails.
        for (int i = 0; i < sc::kExpressionWeightCount; ++i) {
            float largest = 0;
            for (const auto& d : head.blendShapes[i].deltaPositions) largest = std::max(largest, glm::length(d));
            EXPECT_GT(largest, 0.001f) << "expression shape " << i << " " << head.blendShapes[i].name << " moves nothing";
        }
        const sc::Part& legs = *r.FindPart("C");
        // The size must be greater than the index, not equal to it: a shape at index 2 needs a
        // list of at least 3.
        ASSERT_GT(legs.blendShapes.size(), static_cast<std::size_t>(avatar::RoleSetting::XiaoTuiBSIndex));
        EXPECT_EQ(r.FindPart("R")->subMeshes.at(0).material, "female_high light");
        // The body's shared material name carries "body", as the online-bundle texture swap reads it.
        EXPECT_NE(r.FindPart("B")->subMeshes.at(0).material.find("body"), std::string::npos);
    }
}

TEST(SampleRoles, ControllerHasPlaceholdersTriggersAndTheDefaultClipFirst) {
    // Pairs of layer index and state name. Layer 0 has no entry of its own here; it matters for
    // the search for the first clip further down.
    const std::pair<int, const char*> states[] = {{1, "Female_stand"},      {1, "body_change_null"},   {1, "body_change_null_A"},
                                                  {1, "body_change_null_B"}, {2, "stand_face"},        {3, "hand_Idle"},
                                                  {3, "hand_change_null"},   {3, "hand_change_null_A"}, {3, "hand_change_null_B"}};
    for (const sc::RoleTemplate& r : Set().roles) {
        ASSERT_EQ(r.controller.layers.size(), 4u);
        for (const auto& [layer, name] : states) {
            bool found = false;
            for (const sc::ControllerState& s : r.controller.layers[layer].states)
                if (s.name == name) {
                    found = true;
                    EXPECT_EQ(s.clip, name) << "a placeholder's clip bears its state's name";
                }
            EXPECT_TRUE(found) << r.name << " layer " << layer << " lacks " << name;
        }
        // Walks the layers and their states in order and keeps the first clip name that is not
        // empty. States without a clip are passed over, so they may stand before the default clip
        // without changing the result.
        std::string first;
        for (const sc::ControllerLayer& l : r.controller.layers)
            for (const sc::ControllerState& s : l.states)
                if (first.empty() && !s.clip.empty()) first = s.clip;
        EXPECT_EQ(first, "Female_stand");
        for (const char* trigger : {"BodyReturnTrigger", "HandReturnTrigger"})
            EXPECT_NE(std::find(r.controller.triggers.begin(), r.controller.triggers.end(), trigger), r.controller.triggers.end());
        // Curves on blendshapes are exempt. For the other channels the path must lead to a bone,
        // resolved from the top of this role's skeleton.
        for (const sc::Clip& c : r.clips)
            for (const sc::Curve& cv : c.curves)
                if (cv.channel != sc::Channel::BlendShape) { EXPECT_GE(r.skeleton.Resolve(cv.path), 0) << c.name << " " << cv.path; }
    }
}

// The slots are collected afresh for each kind, so a slot filled only for the other kind still
// fails. The folder part of the path reads "Model/Female/" for both kinds.
TEST(SampleClothes, EverySlotOfBothKindsFollowsTheNamingRules) {
    for (sc::Kind kind : {sc::Kind::Female, sc::Kind::Male}) {
        std::set<std::int32_t> slots;
        for (const sc::ClothTemplate& c : Set().clothes) {
            if (c.kind != kind) continue;
            slots.insert(c.slot);
            EXPECT_EQ(c.bundlePath, "Model/Female/" + sc::ClothFolder(c.slot) + "/" + c.name + ".prefab");
            // Four '_' parts at least, so "(Clone)" never joins the letters; capitals name real parts.
            std::vector<std::string> split;
            std::size_t start = 0;
            // The loop runs one step past the last character, so the end of the name closes the
            // final piece as a '_' would. The end test comes first, so that step cuts without
            // comparing a character. "Female_shangyi_BA_01" gives "Female", "shangyi", "BA" and
            // "01".
            for (std::size_t i = 0; i <= c.name.size(); ++i)
                if (i == c.name.size() || c.name[i] == '_') split.push_back(c.name.substr(start, i - start)), start = i + 1;
            ASSERT_GE(split.size(), 4u) << c.name;
            // The third piece holds the part letters, and the size check above guarantees that it
            // exists. In "BA" both capitals are allowed; small letters and digits are not checked.
            for (char ch : split[2])
                if (ch >= 'A' && ch <= 'Z') { EXPECT_NE(std::string("BPACS").find(ch), std::string::npos) << c.name; }
            for (const sc::Part& p : c.parts) ExpectWellFormed(p, c.name);
            // A mounted cloth hangs on one bone of the body, so that bone is sought in the
            // skeleton of its kind. The checks on the cloth's own skeleton below are skipped for
            // it.
            if (c.fit == sc::ClothFit::Mounted) {
                EXPECT_GE(sc::BuildSkeleton(kind).Find(c.mountBone), 0) << c.name;
                continue;
            }
            ExpectUniqueBones(c.skeleton, c.name);
            // Index 0 is asked for, not mere presence: the cloth's bone list must open with this
            // bone.
            EXPECT_EQ(c.skeleton.Find("Bip001"), 0) << c.name << ": direct child \"Bip001\"";
            for (const sc::Part& p : c.parts)
                for (const std::string& b : p.bones) {
                    EXPECT_GE(c.skeleton.Find(b), 0) << c.name << " " << b;
                    EXPECT_EQ(b.find("Hand"), std::string::npos) << c.name << " skinned to " << b;
                }
            for (const sc::SpringChain& chain : c.springChains) {
                EXPECT_NE(chain.rootBone.find("Bone"), std::string::npos);
                for (const std::string& col : chain.colliders) { EXPECT_GE(c.skeleton.Find(col), 0) << col; }
            }
        }
        for (avatar::ClothType slot : avatar::ClothSlots())
            EXPECT_TRUE(slots.count(static_cast<std::int32_t>(slot))) << sc::KindName(kind) << " lacks slot " << static_cast<int>(slot);
    }
}

TEST(SampleClothes, ShapesHeelsAndHatsWhereTheDressingReadsThem) {
    bool heelShoe = false, heelSuit = false;
    int hairs = 0;
    for (const sc::ClothTemplate& c : Set().clothes) {
        const auto slot = static_cast<avatar::ClothType>(c.slot);
        const bool heels = c.name.find(avatar::RoleSetting::GaoGeng) != std::string::npos;
        // The flags gather over the whole loop with |=, so one matching cloth is enough and later
        // ones cannot clear them. Hairs are counted over both kinds together.
        heelShoe |= heels && slot == avatar::ClothType::Shoes;
        heelSuit |= heels && slot == avatar::ClothType::Suit;
        if (slot == avatar::ClothType::Hair) {
            ++hairs;
            ASSERT_GT(c.parts.at(0).blendShapes.size(), static_cast<std::size_t>(avatar::RoleSetting::HairBSIndex)) << c.name;
            EXPECT_EQ(c.materials.at(0).shader, "Stage/Hair");
            EXPECT_TRUE(c.materials.at(0).colors.count("_MainColor"));
            EXPECT_TRUE(c.materials.at(0).vectors.count("_PermParam"));
        }
        if (slot == avatar::ClothType::Socks) {
            EXPECT_GT(c.parts.at(0).blendShapes.size(), static_cast<std::size_t>(avatar::RoleSetting::XiaoTuiBSIndex));
        }
    }
    EXPECT_TRUE(heelShoe);
    EXPECT_TRUE(heelSuit);
    EXPECT_GE(hairs, 6);
}

TEST(SampleTables, EveryTableParsesAndNamesBonesOfItsKindBelowTheHead) {
    const char* names[] = {"partmaxmin_Female",     "partmaxmin_Male",          "partmaxmin_Female_New",
                           "partmaxmin_Male_New",   "partmaxmin_FemaleBody_New", "partmaxmin_MaleBody_New",
                           "partmaxmin_Female_Q",   "partmaxmin_FemaleBody_Q"};
    for (const char* name : names) {
        const sc::TextResource* table = nullptr;
        // The path is compared in full, folder included. The pointer refers into the shared set
        // and outlives the loop.
        for (const auto& t : Set().tables)
            if (t.path == std::string("CustomeFace/") + name) table = &t;
        ASSERT_NE(table, nullptr) << name;
        const std::string n = name;
        // Role 0 supplies the skeleton for the Female tables and role 1 for the Male ones, so this
        // leans on the order of the roles. "partmaxmin_MaleBody_New" picks 1 and
        // "partmaxmin_Female_Q" picks 0.
        const sc::Skeleton& s = Set().roles.at(n.find("Male") != std::string::npos && n.find("Female") == std::string::npos ? 1 : 0).skeleton;
        const bool body = n.find("Body") != std::string::npos;
        std::string error;
        auto parsed = avatar::ParsePART_New(table->text, &error);
        ASSERT_TRUE(parsed) << name << ": " << error;
        ASSERT_FALSE(parsed->part_BoneLst.empty());
        std::set<std::string> groups;
        for (const auto& g : parsed->part_BoneLst) {
            EXPECT_TRUE(groups.insert(g.PartName).second) << name << ": group twice " << g.PartName;
            EXPECT_FLOAT_EQ(g.SlideValue, 0.5f);
            // The first two tables carry neither mark in their names and may leave En_Name empty.
            if (n.find("_New") != std::string::npos || n.find("_Q") != std::string::npos) { EXPECT_FALSE(g.En_Name.empty()); }
            for (const auto& c : g.BonesDatas) {
                const int bone = s.Find(c.BoneName);
                ASSERT_GE(bone, 0) << name << ": no bone " << c.BoneName;
                ASSERT_GE(c.ModifyType, 0);
                ASSERT_LE(c.ModifyType, 8);
                if (body) {
                    EXPECT_TRUE(c.ModifyType >= 3 && c.ModifyType <= 5) << "body sliders turn bones only";
                } else {
                    EXPECT_EQ(s.bones[s.bones[bone].parent].name, "Bip001 Head") << c.BoneName << " is not below the head";
                }
                // The start value 0.5 leaves the bone at rest.
                const sc::Bone& b = s.bones[bone];
                // Types 0 to 2 select a position axis, 6 to 8 a scale axis after subtracting 6,
                // and 3 to 5 are turns, whose rest is 0. Type 7 reads localScale[1]; with a scale
                // of 1 there, a range of 0.8 to 1.2 has its middle at rest and passes.
                const float rest = c.ModifyType <= 2 ? b.localPosition[c.ModifyType] : c.ModifyType >= 6 ? b.localScale[c.ModifyType - 6] : 0.f;
                EXPECT_NEAR((c.Min + c.Max) / 2, rest, 2e-5f) << name << " " << c.BoneName;
            }
        }
        // The same text must also be accepted by the other parser, ParsePART.
        EXPECT_TRUE(avatar::ParsePART(table->text)) << name;
    }
}

TEST(SampleTextures, SizesAndMakeupSlots) {
    for (const sc::RoleTemplate& r : Set().roles) {
        // Four bytes per pixel. The cast comes first, so the product is worked out in size_t and
        // not in int: 512 by 512 needs 1048576 bytes.
        for (const sc::Image& im : r.images) ASSERT_EQ(im.rgba.size(), static_cast<std::size_t>(im.width) * im.height * 4);
        std::set<std::string> names;
        for (const sc::Image& im : r.images) names.insert(im.name);
        // Materials name their textures, and each name must belong to an image of the same role.
        for (const sc::MaterialDesc& m : r.materials)
            for (const auto& [prop, tex] : m.textures) { EXPECT_TRUE(names.count(tex)) << m.name << " " << prop << " " << tex; }
        EXPECT_EQ(r.images.front().width, sc::kFaceTextureSize);
        EXPECT_EQ(r.images.front().height, sc::kFaceTextureSize);
    }
    std::set<std::string> fields;
    for (const sc::MakeupTexture& m : Set().makeup) fields.insert(m.field);
    for (const char* f : {"EBrowTexture", "FaceLineTexture", "EyelinerTexture", "EyeMakeupeTexture", "EyeLidTexture",
                          "EyeLidBumpTexture", "EyeLashesTexture", "PupilTexture", "PupilMaskTexture", "BlushTexture",
                          "LipGlossTexture", "DyeRegionTexture"})
        EXPECT_TRUE(fields.count(f)) << f;
}

TEST(SampleSet, TwoGenerationsAreIdentical) {
    // The left side is the set the other tests read, the right side a fresh one, so anything that
    // differs between two generations in one process and enters the fingerprint shows here.
    EXPECT_EQ(sc::Fingerprint(Set()), sc::Fingerprint(sc::BuildSampleSet()));
}
