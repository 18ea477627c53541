/*
 * Checks what materials, renderers and meshes hold after being set, copied, cloned or combined,
 * without drawing a frame. Shaders are looked up by name and wrapped in materials, whose values
 * are then read back through the getters. Renderer tests compare pointers to tell a shared asset
 * from an instance, and the mesh tests compare indices and positions. The fixture starts the
 * graphics layer before each test.
 */
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "tests/engine/gfx/gfx_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class MaterialTest : public GfxFixture {};

TEST_F(MaterialTest, RoleShadersDeclareEveryPropertyTheCompositorWrites) {
    // Each row pairs a shader with properties that are set on it by name. The names are compared
    // exactly as spelled, so renaming one in a shader fails here.
    struct Case {
        const char* shader;
        std::vector<const char*> properties;
    } cases[] = {
        {"Stage/Face",
         {"_MainTex", "_BumpMap", "_DecalParam", "_Color", "_SSSDiffParam", "_BumpScale", "_FacialParams", "_LipGloss",
          "_LipGloss_Color", "_LipGloss_Param", "_LipShine", "_LipShineActivity", "_EyeBronws", "_Eyebronw_Color",
          "_Eyebronw_Param"}},
        {"Stage/Eye", {"_EyeColor", "_MainTex", "_Masks", "_CombinedProps0"}},
        {"Stage/Eyelash", {"_MainTex"}},
        {"Stage/Body", {"_MainTex", "_Color", "_SSSDiffParam"}},
        {"Stage/Hair", {"_MainColor", "_PermParam", "_Dye", "_DyeColor", "_DyeControl", "_Pos1", "_FadeColor"}},
        {"Stage/HighLight", {"_Center", "_FlowParams"}},
        {"Hidden/MakeupBlit", {"_MixColor", "_Center_Scale", "_isFlip", "_ArcAlpha"}},
        {"Skybox/Gradient", {"_TopColor", "_MiddleColor", "_BottomColor"}},
        {"Hidden/GaussianBlur", {"_BlurSize"}},
    };
    for (auto& c : cases) {
        auto shader = Shader::Find(c.shader);
        // Fatal, because the lines below dereference the shader. The later checks in the loop are
        // not, so one run reports all missing properties of a shader.
        ASSERT_TRUE(shader) << c.shader;
        EXPECT_TRUE(shader->isSupported()) << c.shader << " compiles";
        Material m(shader);
        for (const char* p : c.properties) EXPECT_TRUE(m.HasProperty(p)) << c.shader << " " << p;
        // Guards against a HasProperty that says yes to any name, which would make the loop above
        // meaningless.
        EXPECT_FALSE(m.HasProperty("_NotThere"));
    }
    // Blits choose a pass by index, counted from 0, so this shader offers 0, 1 and 2.
    EXPECT_EQ(Shader::Find("Hidden/MakeupBlit")->passCount(), 3);
}

TEST_F(MaterialTest, EveryBuiltInShaderCompiles) {
    // The null test comes first in the condition, so a missing shader is reported under its name
    // instead of being dereferenced.
    for (const char* name : {"Unlit/Color", "Unlit/Texture", "Unlit/Transparent", "Stage/Lit", "UI/Default",
                             "Sprites/Default", "Particles/Alpha Blended", "Particles/Additive", "Hidden/BlitCopy",
                             "Hidden/LutFilter", "Hidden/GUI"})
        EXPECT_TRUE(Shader::Find(name) && Shader::Find(name)->isSupported()) << name;
    // An unknown name gives null and an error in the log that mentions the name.
    EXPECT_EQ(Shader::Find("No/Such"), nullptr);
    EXPECT_TRUE(LogContains(LogType::Error, "No/Such"));
}

TEST_F(MaterialTest, ReadsFallBackToShaderDefaultsThenZero) {
    Material m(Shader::Find("Stage/Face"));
    // A float property read as a vector arrives in x with zeros behind it, so the default 1 of
    // _BumpScale reads as (1, 0, 0, 0).
    struct Case {
        const char* name;
        Vector4 expected;
    } cases[] = {
        {"_BumpScale", {1, 0, 0, 0}},        // declared default
        {"_Color", {1, 1, 1, 1}},            // declared colour default
        {"_FacialParams", {0, 0, 0, 0}},     // declared, zero
        {"_Undeclared", {0, 0, 0, 0}},       // the shader lacks it
    };
    for (auto& c : cases) EXPECT_EQ(m.GetVector(c.name), c.expected) << c.name;
    // A texture that was never set reads as null.
    EXPECT_EQ(m.GetTexture("_MainTex"), nullptr);
    // One component changed in place, as the makeup setters do.
    Vector4 v = m.GetVector("_FacialParams");
    // `v` is a copy, so the change reaches the material only through SetVector. Reading first
    // keeps the other three components.
    v.y = 0.7f;
    m.SetVector("_FacialParams", v);
    EXPECT_EQ(m.GetVector("_FacialParams"), Vector4(0, 0.7f, 0, 0));
    // Colours and vectors share a slot; floats and ints too.
    m.SetColor("_LipGloss_Color", Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.GetVector("_LipGloss_Color"), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    // 3 is exact as a float, so plain equality is enough.
    m.SetInt("_DecalParam", 3);
    EXPECT_EQ(m.GetFloat("_DecalParam"), 3.f);
}

TEST_F(MaterialTest, CopiesAreIndependentAndCopyPropertiesTakesValuesAndKeywords) {
    Material a(Shader::Find("Stage/Face"));
    a.setName("face");
    a.SetFloat("_BumpScale", 2);
    a.EnableKeyword("LIP_GLOSS");
    // The copy takes over name, shader and set values. The write of 5 below then has to leave the
    // 2 in `a`.
    Material b(a);
    EXPECT_EQ(b.name(), "face");
    EXPECT_EQ(b.shader(), a.shader());
    EXPECT_EQ(b.GetFloat("_BumpScale"), 2);
    b.SetFloat("_BumpScale", 5);
    EXPECT_EQ(a.GetFloat("_BumpScale"), 2) << "a copy does not write through";

    // A different shader on purpose: values and keywords must come across while the shader of `c`
    // stays what it was.
    Material c(Shader::Find("Stage/Body"));
    c.CopyPropertiesFromMaterial(a);
    EXPECT_EQ(c.shader()->name(), "Stage/Body") << "the shader stays";
    EXPECT_EQ(c.GetFloat("_BumpScale"), 2);
    EXPECT_TRUE(c.IsKeywordEnabled("LIP_GLOSS"));
}

TEST_F(MaterialTest, RendererMaterialsAreInstancedOnFirstAccess) {
    auto shared = ColorMaterial(Color::white());
    shared->setName("female_high light");
    auto* go = GameObject::Create("R");
    auto* r = go->AddComponent<MeshRenderer>();
    // The same material in both slots shows whether instancing works per slot or per distinct
    // material.
    r->setSharedMaterials({shared, shared});
    EXPECT_EQ(r->sharedMaterial(), shared);

    // This read changes the renderer: each slot's material is replaced by a copy with "
    // (Instance)" added to its name. Code that only wants to look should use sharedMaterial, which
    // returned the asset untouched above.
    auto& mats = r->materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_NE(mats[0], shared);
    EXPECT_EQ(mats[0]->name(), "female_high light (Instance)");
    EXPECT_NE(mats[0], mats[1]) << "each slot gets its own copy";
    // Kept by value, since `mats` refers to the renderer's own list and would follow a later
    // replacement.
    auto first = mats[0];
    EXPECT_EQ(r->material(), first) << "a second access keeps the same instance";
    r->material()->setColor(Color(1, 0, 0));
    EXPECT_EQ(shared->color(), Color::white()) << "the asset is untouched";
    EXPECT_EQ(r->sharedMaterial(), first) << "the renderer now draws its instance";
}

TEST_F(MaterialTest, InstantiateClonesRenderersCamerasAndRemapsBones) {
    auto* root = GameObject::Create("Role");
    auto* bone = GameObject::Create("Bip001");
    bone->transform()->SetParent(root->transform(), false);
    // Has no parent, so it is not part of the tree that gets cloned.
    auto* outside = GameObject::Create("Outside");
    auto* body = GameObject::Create("B");
    body->transform()->SetParent(root->transform(), false);
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    auto mesh = Quad();
    mesh->AddBlendShapeFrame("up", 100, std::vector<Vector3>(4, Vector3(0, 1, 0)));
    skin->setSharedMesh(mesh);
    // One bone inside the cloned tree and one outside, to cover both ways a reference can be
    // treated.
    skin->setBones({Ref<Transform>(bone->transform()), Ref<Transform>(outside->transform())});
    skin->setRootBone(bone->transform());
    skin->SetBlendShapeWeight(0, 40);
    skin->setSharedMaterial(ColorMaterial(Color::white()));
    skin->setEnabled(false);
    auto* cam = root->AddComponent<Camera>();
    cam->setDepth(3);
    cam->setFieldOfView(35);
    // The copy of this camera must not take over as the main one.
    cam->setMainCamera(true);

    GameObject* copy = Instantiate(root);
    auto* skinCopy = copy->GetComponentInChildren<SkinnedMeshRenderer>(true);
    ASSERT_TRUE(skinCopy);
    EXPECT_NE(skinCopy, skin);
    // Mesh and material are shared with the original, not cloned. Editing either one through the
    // copy would change both roles.
    EXPECT_EQ(skinCopy->sharedMesh(), mesh);
    EXPECT_EQ(skinCopy->bones()[0].get(), copy->transform()->Find("Bip001")) << "bones inside the tree follow the copy";
    EXPECT_EQ(skinCopy->bones()[1].get(), outside->transform()) << "bones outside stay";
    EXPECT_EQ(skinCopy->rootBone(), copy->transform()->Find("Bip001"));
    EXPECT_EQ(skinCopy->GetBlendShapeWeight(0), 40);
    EXPECT_FALSE(skinCopy->enabled());
    EXPECT_EQ(skinCopy->sharedMaterial(), skin->sharedMaterial());
    auto* camCopy = copy->GetComponent<Camera>();
    ASSERT_TRUE(camCopy);
    EXPECT_EQ(camCopy->depth(), 3);
    EXPECT_EQ(camCopy->fieldOfView(), 35);
    EXPECT_EQ(Camera::main(), cam) << "the first main camera in creation order";
    // The cloned camera registers itself like one that was added by hand.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
}

TEST_F(MaterialTest, BlendShapeWeightsOutOfRangeAreRefused) {
    auto* go = GameObject::Create("H");
    auto* skin = go->AddComponent<SkinnedMeshRenderer>();
    auto mesh = Quad();
    // A frame needs one delta per vertex, and the quad has four. The frame with three at the end
    // is refused.
    mesh->AddBlendShapeFrame("a", 100, std::vector<Vector3>(4));
    mesh->AddBlendShapeFrame("b", 100, std::vector<Vector3>(4));
    skin->setSharedMesh(mesh);
    EXPECT_EQ(skin->blendShapeCount(), 2);
    EXPECT_EQ(mesh->GetBlendShapeName(1), "b");
    EXPECT_EQ(mesh->GetBlendShapeIndex("b"), 1);
    EXPECT_EQ(mesh->GetBlendShapeName(2), "");
    skin->SetBlendShapeWeight(1, 250);
    EXPECT_EQ(skin->GetBlendShapeWeight(1), 250) << "values above 100 are kept as given";
    // 2 is one past the last shape and -1 lies before the first. Both writes are dropped with an
    // error each.
    skin->SetBlendShapeWeight(2, 10);
    skin->SetBlendShapeWeight(-1, 10);
    EXPECT_EQ(skin->GetBlendShapeWeight(2), 0);
    // Counted after the reads at index 2 as well, so those return an empty name or 0 without
    // logging.
    EXPECT_EQ(CountLog(LogType::Error), 2);
    EXPECT_FALSE(mesh->AddBlendShapeFrame("short", 100, std::vector<Vector3>(3)));
}

TEST_F(MaterialTest, CombineMeshesJoinsSubMeshesWithoutMatrices) {
    auto a = Quad();
    auto b = Quad(2);
    Matrix4x4 moved = Matrix4x4::TRS({10, 0, 0}, Quaternion::identity(), Vector3::one());
    std::vector<CombineInstance> parts = {{a, 0, moved}, {b, 0, moved}};
    Mesh merged;
    // The first flag merges everything into one sub-mesh, the second applies the matrices. With it
    // off, the move by 10 must not show.
    merged.CombineMeshes(parts, true, false);
    EXPECT_EQ(merged.vertexCount(), 8);
    EXPECT_EQ(merged.subMeshCount(), 1);
    // Two quads of two triangles each give 2 * 6 = 12 indices. Entry 6 is the second quad's first
    // index, 0 plus the 4 vertices before it.
    EXPECT_EQ(merged.GetTriangles(0).size(), 12u);
    EXPECT_EQ(merged.GetTriangles(0)[6], 4) << "second mesh's indices are offset";
    EXPECT_EQ(merged.vertices()[4], Vector3(-2, -2, 0)) << "transforms not applied";
    Mesh separate;
    separate.CombineMeshes(parts, false, true);
    EXPECT_EQ(separate.subMeshCount(), 2);
    // The first quad's corner (-1, -1, 0) moved by 10 along x.
    EXPECT_EQ(separate.vertices()[0], Vector3(9, -1, 0));
}

}  // namespace
}  // namespace stage_test
