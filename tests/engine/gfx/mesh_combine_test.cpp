/*
 * Combines small skinned meshes and checks how vertices, bone indices, bind poses and triangle
 * indices are renumbered. Skinned builds inputs whose values tell which mesh and bone they came
 * from, so a wrong offset shows up as a wrong number. Combining takes a list of entries, each
 * naming a mesh and one of its sub-meshes, and the order of that list decides what is shared. A
 * separate test without a player checks the texture format names.
 */
#include <gtest/gtest.h>

#include "engine/gfx/mesh.h"
#include "engine/gfx/texture.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

// Combining works on mesh data alone, so the player is enough and the graphics layer is not
// started.
class MeshCombine : public stage_test::PlayerFixture {};

// `vertices` vertices at x = offset + i, each bound fully to bone i % bones;
// two sub-meshes of one triangle each when `twoSubMeshes`.
std::shared_ptr<Mesh> Skinned(float offset, int vertices, int bones, bool twoSubMeshes) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vector3> v;
    std::vector<BoneWeight> w;
    for (int i = 0; i < vertices; ++i) {
        v.push_back({offset + static_cast<float>(i), 0, 0});
        // Vertex i puts 0.75 on bone i % bones and 0.25 on the next bone, wrapping round. With 2
        // bones, vertex 3 gets bones 1 and 0. The unequal weights keep the two slots
        // distinguishable.
        BoneWeight bw;
        bw.boneIndex0 = i % bones;
        bw.boneIndex1 = (i + 1) % bones;
        bw.weight0 = 0.75f;
        bw.weight1 = 0.25f;
        w.push_back(bw);
    }
    m->setVertices(v);
    m->setBoneWeights(w);
    std::vector<Matrix4x4> binds(static_cast<std::size_t>(bones));
    // The translation is (offset, b, 0), so x names the mesh and y the bone.
    for (int b = 0; b < bones; ++b) binds[static_cast<std::size_t>(b)] = Matrix4x4::TRS({offset, static_cast<float>(b), 0}, Quaternion::identity(), Vector3::one());
    m->setBindposes(binds);
    // The second triangle uses index 3, so this choice needs at least four vertices. The other
    // needs three.
    if (twoSubMeshes) {
        m->setSubMeshCount(2);
        m->SetTriangles({0, 1, 2}, 0);
        m->SetTriangles({1, 2, 3}, 1);
    } else {
        m->setTriangles({0, 1, 2});
    }
    return m;
}

TEST_F(MeshCombine, SkinningSurvivesWithBoneIndicesOffsetByTheBindPosesBefore) {
    auto a = Skinned(0, 4, 2, true);   // sub-meshes 0 and 1
    auto b = Skinned(10, 3, 3, false);
    const CombineInstance entries[] = {{a, 0, Matrix4x4::identity()}, {a, 1, Matrix4x4::identity()},
                                       {b, 0, Matrix4x4::identity()}};
    Mesh merged;
    merged.CombineMeshes(entries, true, false);
    // a's sub-meshes share its four vertices; b follows.
    ASSERT_EQ(merged.vertexCount(), 7);
    // 2 from `a`, counted once although it has two entries, plus 3 from `b`.
    ASSERT_EQ(merged.bindposes().size(), 5u);
    EXPECT_FLOAT_EQ(merged.bindposes()[2].m[3][0], 10.f);  // b's first bind pose
    ASSERT_EQ(merged.boneWeights().size(), 7u);
    // Vertices 4 to 6 are b's 0 to 2, with their bones raised by the 2 bind poses of `a`. The last
    // one has bones 2 and 0, which become 4 and 2.
    struct Row {
        int vertex, bone0, bone1;
    } rows[] = {{0, 0, 1}, {3, 1, 0}, {4, 2, 3}, {5, 3, 4}, {6, 4, 2}};
    for (const Row& r : rows) {
        EXPECT_EQ(merged.boneWeights()[r.vertex].boneIndex0, r.bone0) << r.vertex;
        EXPECT_EQ(merged.boneWeights()[r.vertex].boneIndex1, r.bone1) << r.vertex;
        EXPECT_FLOAT_EQ(merged.boneWeights()[r.vertex].weight0, 0.75f) << r.vertex;
    }
    // a's second triangle keeps 1, 2, 3 because its vertices are shared. b's 0, 1, 2 move up by 4.
    EXPECT_EQ(merged.GetTriangles(0), (std::vector<int>{0, 1, 2, 1, 2, 3, 4, 5, 6}));
}

TEST_F(MeshCombine, VerticesAreSharedOnlyBetweenNeighbouringEntriesWithoutMatrices) {
    auto a = Skinned(0, 4, 2, true);
    auto b = Skinned(10, 3, 3, false);
    // Expected counts follow from the copies made: shared 4 vertices and 2 bind poses, per entry 4
    // + 4 and 2 + 2, apart 4 + 3 + 4 and 2 + 3 + 2. Only counts and index ranges are checked, so
    // the matrices' values do not matter.
    struct Case {
        const char* what;
        std::vector<CombineInstance> entries;
        bool useMatrices;
        int vertices, bindposes;
    } cases[] = {
        {"neighbours share", {{a, 0, {}}, {a, 1, {}}}, false, 4, 2},
        {"matrices copy per entry", {{a, 0, {}}, {a, 1, {}}}, true, 8, 4},
        {"apart they are copied again", {{a, 0, {}}, {b, 0, {}}, {a, 1, {}}}, false, 11, 7},
    };
    for (const Case& c : cases) {
        Mesh merged;
        merged.CombineMeshes(c.entries, false, c.useMatrices);
        EXPECT_EQ(merged.vertexCount(), c.vertices) << c.what;
        EXPECT_EQ(static_cast<int>(merged.bindposes().size()), c.bindposes) << c.what;
        EXPECT_EQ(merged.subMeshCount(), static_cast<int>(c.entries.size())) << c.what;
        // An offset that assumed one more copy than was made would push an index past the end.
        for (int s = 0; s < merged.subMeshCount(); ++s)
            for (int i : merged.GetTriangles(s)) EXPECT_LT(i, merged.vertexCount()) << c.what;
    }
}

TEST_F(MeshCombine, AMeshWithoutWeightsDropsSkinningForAll) {
    auto plain = std::make_shared<Mesh>();
    plain->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    plain->setTriangles({0, 1, 2});
    // One weighted mesh and one without. All 4 + 3 vertices are kept, but the result has no
    // weights, not even for the first mesh.
    const CombineInstance entries[] = {{Skinned(0, 4, 2, false), 0, {}}, {plain, 0, {}}};
    Mesh merged;
    merged.CombineMeshes(entries, true, false);
    EXPECT_EQ(merged.vertexCount(), 7);
    EXPECT_TRUE(merged.boneWeights().empty());
}

TEST(TextureFormatNames, EveryListedFormatHasItsName) {
    struct Case {
        TextureFormat format;
        const char* name;
    } cases[] = {{TextureFormat::DXT1, "DXT1"},         {TextureFormat::DXT5, "DXT5"},
                 {TextureFormat::ETC_RGB4, "ETC_RGB4"}, {TextureFormat::ETC2_RGB, "ETC2_RGB"},
                 {TextureFormat::ETC2_RGBA8, "ETC2_RGBA8"}, {TextureFormat::ASTC_4x4, "ASTC_4x4"},
                 {TextureFormat::RGBA32, "RGBA32"},     {TextureFormat::R8, "R8"},
                 {static_cast<TextureFormat>(99), "Unknown"}};
    // STREQ compares the characters, not the pointers. A value without a name gives "Unknown", not
    // null.
    for (const Case& c : cases) EXPECT_STREQ(TextureFormatName(c.format), c.name);
}

}  // namespace
