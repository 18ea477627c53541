// The built sample package: every template and cloth loads from its bundle
// and instantiates with the names, letters, bones, materials, controller
// states and blendshapes the stage relies on; the makeup textures, the blit
// material, the bone-range tables and the sample records are where the
// stage looks for them; a second build from the same code gives the same
// bytes; and each role renders to a picture (kept in the build folder).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>

#include "core/app_const.h"
#include "devtools/console/test_interface.h"
#include "records/role_types.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/anim/spring_bone.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/zip_archive.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/io/storage.h"
#include "records/protobuf_helper.h"
#include "tests/support/player_fixture.h"
#include "tools/clip-writer/compact_clip_writer.h"
#include "tools/content-builder/content_builder.h"
#include "tools/sample-content/bundle_sources.h"
#include "tools/sample-content/clothes.h"
#include "tools/sample-content/role_template.h"
#include "tools/sample-content/sample_set.h"

namespace stage_test {
namespace {

using namespace engine;
namespace sc = sample_content;

const std::string kPackage = STAGE_SAMPLE_PACKAGE;

// Lookups go through the builder's own key function, so a test can ask with an asset path and
// still meet the names the manifest lists.
std::string KeyOf(const std::string& path) { return content_builder::BundleKey(path); }

// One generation of the set for the whole suite: the tests compare the
// built bundles with the data they were made from.
const sc::SampleSet& Set() {
    static const sc::SampleSet set = sc::BuildSampleSet();
    return set;
}

// Visits t first and then its descendants, depth first. The starting transform is included and
// must not be null.
void ForEachTransform(Transform* t, const std::function<void(Transform*)>& fn) {
    fn(t);
    for (Transform* c : t->children()) ForEachTransform(c, fn);
}

// At rest, with the instance at the origin, each bone's matrix undoes its
// bind pose: the skinned mesh stays where it was modelled.
void ExpectRestPoseKeepsTheMesh(const SkinnedMeshRenderer& smr) {
    const auto& binds = smr.sharedMesh()->bindposes();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(binds.size(), smr.bones().size());
    // The three coordinates are non-zero and differ from each other, so a shift, a scale or
    // swapped axes moves the point visibly. The origin would hide a wrong scale or rotation.
    const Vector3 probe(0.1f, 1.2f, -0.05f);
    for (std::size_t i = 0; i < binds.size(); ++i) {
        // The bind pose takes the point from mesh space into the bone's space, and the bone's
        // matrix brings it back. At rest the two cancel out, so the point must return to where it
        // started.
        const Vector3 p = (smr.bones()[i]->localToWorldMatrix() * binds[i]).MultiplyPoint(probe);
        EXPECT_LT(std::abs(p.x - probe.x) + std::abs(p.y - probe.y) + std::abs(p.z - probe.z), 1e-4f)
            << smr.bones()[i]->gameObject()->name();
    }
}

// Opens every bundle the manifest lists before a test body runs, so a template's dependencies are
// loaded whichever bundle a test asks for first. Bundle and Spawn then serve the tests from that
// map, and TearDown unloads what is left in it.
class SamplePackageTest : public PlayerFixture {
protected:
    void Configure(PlayerSettings& s) override {
        s.screenWidth = 64;
        s.screenHeight = 64;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        // The asset types are registered before the first bundle is opened, so that the loader
        // knows the graphics and animation classes stored there.
        RegisterGraphicsAssetTypes();
        RegisterAnimationAssetTypes();
        std::string why;
        // The manifest sits in a bundle that bears the name of its folder. It is read first,
        // because it supplies the list of the others.
        auto manifestBundle = AssetBundle::LoadFromFile(kPackage + "/BundleAssets/BundleAssets", &why);
        ASSERT_TRUE(manifestBundle) << why;
        auto* manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        ASSERT_TRUE(manifest);
        for (const std::string& key : manifest->GetAllAssetBundles()) {
            auto b = AssetBundle::LoadFromFile(kPackage + "/BundleAssets/" + key, &why);
            ASSERT_TRUE(b) << key << ": " << why;
            bundles_[key] = std::move(b);
            // The dependencies are stored now, since the manifest is not used any more once its
            // bundle has been unloaded below.
            dependencies_[key] = manifest->GetDirectDependencies(key);
        }
        manifestBundle->Unload(true);
    }
    void TearDown() override {
        // The bundles go before the graphics state is reset and before the base fixture takes its
        // own part down. After a test that has already emptied the map, this loop does nothing.
        for (auto& [key, b] : bundles_) b->Unload(true);
        bundles_.clear();
        Graphics::Reset();
        PlayerFixture::TearDown();
    }

    // Returns null for a path that has no bundle. The map keeps the ownership, so the pointer is
    // good only until the bundle is unloaded.
    AssetBundle* Bundle(const std::string& path) {
        auto it = bundles_.find(KeyOf(path));
        return it == bundles_.end() ? nullptr : it->second.get();
    }

    // The main template of a bundle, instantiated into the scene.
    GameObject* Spawn(const std::string& path) {
        AssetBundle* b = Bundle(path);
        if (!b) return nullptr;
        // A bundle whose main asset is something else, such as a texture, gives null here, and so
        // does the whole call. A caller that gets an instance destroys it when done.
        auto* templ = dynamic_cast<GameObject*>(b->mainAsset());
        return templ ? Instantiate(templ) : nullptr;
    }

    // Owns the open bundles, under the keys the manifest gives.
    std::map<std::string, std::unique_ptr<AssetBundle>> bundles_;
    // The direct dependencies of each bundle, under the same keys.
    std::map<std::string, std::vector<std::string>> dependencies_;
};

// What the stage reads of a role: letters as direct children, the face's
// material names and blendshapes, the heel shape, the highlight material,
// the bones, and the controller's layers, states and triggers.
TEST_F(SamplePackageTest, RoleTemplatesHoldWhatTheStageReads) {
    for (const sc::RoleTemplate& role : Set().roles) {
        SCOPED_TRACE(role.name);
        GameObject* go = Spawn(role.bundlePath);
        ASSERT_TRUE(go);
        EXPECT_EQ(go->name(), role.name + "(Clone)");
        Transform* root = go->transform();
        // The comparison is with a list of exactly one entry, so an additional dependency fails
        // just as a missing one does.
        EXPECT_EQ(dependencies_[KeyOf(role.bundlePath)], std::vector<std::string>{KeyOf(sc::ClipBundlePath(role))})
            << "the controller's clips reach the manifest";

        for (const sc::Part& part : role.parts) {
            SCOPED_TRACE(part.name);
            Transform* t = root->Find(part.name);
            ASSERT_TRUE(t) << "a direct child of the root";
            auto* smr = t->gameObject()->GetComponent<SkinnedMeshRenderer>();
            ASSERT_TRUE(smr);
            ASSERT_TRUE(smr->sharedMesh());
            EXPECT_EQ(smr->sharedMesh()->vertexCount(), static_cast<int>(part.vertexCount()));
            EXPECT_EQ(smr->sharedMesh()->subMeshCount(), static_cast<int>(part.subMeshes.size()));
            EXPECT_EQ(smr->blendShapeCount(), static_cast<int>(part.blendShapes.size()));
            // Fatal, so that the loop can read both lists with the same index. The order counts
            // too: the weights refer to bones by their position.
            ASSERT_EQ(smr->bones().size(), part.bones.size());
            for (std::size_t i = 0; i < part.bones.size(); ++i) {
                ASSERT_TRUE(smr->bones()[i]) << part.bones[i];
                EXPECT_EQ(smr->bones()[i]->gameObject()->name(), part.bones[i]);
                // A bone that still belonged to the template would have the right name but would
                // not lie below this instance's root, and the mesh would not follow the instance.
                EXPECT_TRUE(smr->bones()[i]->IsChildOf(root)) << "bones are the instance's own";
            }
            ExpectRestPoseKeepsTheMesh(*smr);
            // One material per submesh, in the same order: material s is the one submesh s is
            // drawn with.
            ASSERT_EQ(smr->sharedMaterials().size(), part.subMeshes.size());
            for (std::size_t s = 0; s < part.subMeshes.size(); ++s) {
                ASSERT_TRUE(smr->sharedMaterials()[s]);
                EXPECT_EQ(smr->sharedMaterials()[s]->name(), part.subMeshes[s].material);
            }
        }
        // Seven letters are required of the instance, P, A and S included, whether or not the loop
        // over the data met them.
        for (char letter : std::string("HBPASCR")) {
            EXPECT_TRUE(root->Find(std::string(1, letter))) << letter;
        }

        auto* head = root->Find("H")->gameObject()->GetComponent<SkinnedMeshRenderer>();
        EXPECT_EQ(head->blendShapeCount(), sc::kHeadBlendShapeCount);
        // Checking the names at 0 and 51 pins the order of the shapes and not only their number,
        // since they are addressed by index.
        EXPECT_EQ(head->sharedMesh()->GetBlendShapeName(0), "eyeBlinkLeft");
        EXPECT_EQ(head->sharedMesh()->GetBlendShapeName(51), "tongueOut");
        int faces = 0, lashes = 0, eyes = 0;
        for (auto& m : head->sharedMaterials()) {
            const std::string& n = m->name();
            if (n.find("head") != std::string::npos) ++faces;
            else if (n.find("eyelash") != std::string::npos) ++lashes;
            else ++eyes;
        }
        EXPECT_EQ(faces, 1);
        EXPECT_EQ(lashes, 1);
        EXPECT_EQ(eyes, 1);
        // The counts above accept the three materials in any order. From here the face must be the
        // first of them.
        auto face = head->sharedMaterials()[0];
        ASSERT_TRUE(face->mainTexture());
        EXPECT_EQ(face->mainTexture()->width(), sc::kFaceTextureSize);
        EXPECT_EQ(face->shader()->name(), "Stage/Face");

        auto* legs = root->Find("C")->gameObject()->GetComponent<SkinnedMeshRenderer>();
        EXPECT_EQ(legs->sharedMesh()->GetBlendShapeName(0), "gaogen");
        auto* highlight = root->Find("R")->gameObject()->GetComponent<SkinnedMeshRenderer>();
        EXPECT_EQ(highlight->sharedMaterial()->name(), "female_high light");

        std::map<std::string, int> names;
        // Counts the names from Bip001 downwards, itself included. The part objects beside it are
        // outside this walk, so a part letter cannot clash with a bone.
        ForEachTransform(root->Find("Bip001"), [&](Transform* t) { ++names[t->gameObject()->name()]; });
        for (const auto& [name, count] : names) {
            EXPECT_EQ(count, 1) << "bone name used twice: " << name;
        }
        for (const char* bone : {"Bip001_Com", "Bip001 Pelvis", "Bip001 Spine", "Bip001 Spine1", "Bip001 Spine2",
                                 "Bip001 Neck", "Bip001 Head", "CameraHead", "Bip001 L Hand", "Bip001 R Hand",
                                 "Bip001 L Finger0_01", "Bip001 R Finger41_01", "Bip001 L shouwan",
                                 "Bip001 R shouwan", "Bip001 L shouxin", "Bip001 R shouxin", "biliang",
                                 "xiachunzhong", "Collider_Head"}) {
            // The lookup uses count and not the bracket operator, which would add the missing name
            // to the map.
            EXPECT_EQ(names.count(bone), 1u) << bone;
        }

        auto* animator = go->GetComponent<Animator>();
        ASSERT_TRUE(animator);
        // The animator hands out its controller through a more general type. The cast yields null
        // if it is of another kind, and the check after it stops the test.
        auto controller = std::dynamic_pointer_cast<AnimatorController>(animator->runtimeAnimatorController());
        ASSERT_TRUE(controller);
        // Fatal, because the next line reads the first element.
        ASSERT_FALSE(controller->animationClips().empty());
        EXPECT_EQ(controller->animationClips()[0]->name(), "Female_stand");
        ASSERT_EQ(controller->layers.size(), role.controller.layers.size());
        // Layers and states are compared by position with the data they were built from, so a
        // changed order fails even if the names are complete.
        for (std::size_t l = 0; l < role.controller.layers.size(); ++l) {
            const auto& want = role.controller.layers[l];
            const auto& got = controller->layers[l];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.stateMachine.defaultState, want.defaultState);
            ASSERT_EQ(got.stateMachine.states.size(), want.states.size());
            for (std::size_t s = 0; s < want.states.size(); ++s) {
                EXPECT_EQ(got.stateMachine.states[s].name, want.states[s].name);
                const auto& motion = got.stateMachine.states[s].motion;
                // A state without a clip in the data must come out with no motion at all, and not
                // with an empty one.
                if (want.states[s].clip.empty()) {
                    EXPECT_FALSE(motion);
                } else {
                    ASSERT_TRUE(motion) << want.states[s].name;
                    EXPECT_EQ(motion->name(), got.stateMachine.states[s].name) << "clips are named after their states";
                }
            }
        }
        for (const char* trigger : {"BodyReturnTrigger", "HandReturnTrigger"})
            EXPECT_GE(controller->FindParameter(trigger), 0) << trigger;
        // The instance goes at once, so the next role is spawned into a scene without it, and no
        // instance is left when TearDown unloads the bundles.
        DestroyImmediate(go);
    }
}

// Every cloth of both kinds: in its slot's folder, named as the data says,
// its meshes and blendshapes, its skeleton copy with no bone named "Hand"
// skinned, its spring chains bound to their roots and colliders.
TEST_F(SamplePackageTest, EveryClothLoadsFromItsSlotFolder) {
    // The slots are kept apart by kind, so a slot dressed for one kind cannot stand in for the
    // other.
    std::set<std::int32_t> slotsFemale, slotsMale;
    for (const sc::ClothTemplate& c : Set().clothes) {
        SCOPED_TRACE(c.name);
        (c.kind == sc::Kind::Female ? slotsFemale : slotsMale).insert(c.slot);
        EXPECT_EQ(c.bundlePath, "Model/Female/" + sc::ClothFolder(c.slot) + "/" + c.name + ".prefab");
        GameObject* go = Spawn(c.bundlePath);
        ASSERT_TRUE(go);
        EXPECT_EQ(go->name(), c.name + "(Clone)");
        Transform* root = go->transform();
        for (const sc::Part& part : c.parts) {
            SCOPED_TRACE(part.name);
            Transform* t = root->Find(part.name);
            ASSERT_TRUE(t);
            // A skinned cloth is drawn by a SkinnedMeshRenderer with bones. Any other fit needs
            // the pair of MeshFilter and MeshRenderer, the first holding the mesh and the second
            // the materials.
            if (c.fit == sc::ClothFit::Skinned) {
                auto* smr = t->gameObject()->GetComponent<SkinnedMeshRenderer>();
                ASSERT_TRUE(smr);
                EXPECT_EQ(smr->blendShapeCount(), static_cast<int>(part.blendShapes.size()));
                ASSERT_EQ(smr->bones().size(), part.bones.size());
                for (const auto& b : smr->bones()) {
                    ASSERT_TRUE(b);
                    EXPECT_EQ(b->gameObject()->name().find("Hand"), std::string::npos);
                }
                // A cloth brings its own copy of the skeleton, so its rest pose is checked as the
                // body's is. Only if both hold does the cloth lie on the body when the two stand
                // at the origin.
                ExpectRestPoseKeepsTheMesh(*smr);
                for (auto& m : smr->sharedMaterials()) {
                    EXPECT_TRUE(m);
                }
            } else {
                auto* filter = t->gameObject()->GetComponent<MeshFilter>();
                auto* renderer = t->gameObject()->GetComponent<MeshRenderer>();
                ASSERT_TRUE(filter && renderer);
                ASSERT_TRUE(filter->sharedMesh());
                EXPECT_EQ(filter->sharedMesh()->vertexCount(), static_cast<int>(part.vertexCount()));
                ASSERT_FALSE(renderer->sharedMaterials().empty());
                EXPECT_TRUE(renderer->sharedMaterial());
            }
        }
        if (c.fit == sc::ClothFit::Skinned) {
            EXPECT_TRUE(root->Find("Bip001")) << "skeleton copy under the root";
        }
        const auto springs = go->GetComponents<SpringBone>();
        ASSERT_EQ(springs.size(), c.springChains.size());
        // Spring components and chains are matched by position. The root is compared by name, and
        // at least one collider is required, none of them null.
        for (std::size_t i = 0; i < springs.size(); ++i) {
            ASSERT_TRUE(springs[i]->root());
            EXPECT_EQ(springs[i]->root()->gameObject()->name(), c.springChains[i].rootBone);
            EXPECT_FALSE(springs[i]->colliders().empty());
            for (const auto& col : springs[i]->colliders()) {
                EXPECT_TRUE(col);
            }
        }
        DestroyImmediate(go);
    }
    // Sets drop repeats, so several hairs count as one slot: 23 different slots must be present
    // for each kind.
    EXPECT_EQ(slotsFemale.size(), 23u);
    EXPECT_EQ(slotsMale.size(), 23u);
}

// Makeup textures by the names records carry, the blit material, the
// bone-range tables as built-in resources, and the sample records dressing
// clothes and naming textures that exist.
TEST_F(SamplePackageTest, MakeupTexturesTablesAndRecordsAreWhereTheStageLooks) {
    for (const sc::MakeupTexture& m : Set().makeup) {
        SCOPED_TRACE(m.bundlePath);
        AssetBundle* b = Bundle(m.bundlePath);
        ASSERT_TRUE(b);
        // The cast gives null for a main asset that is no texture, so the assertion covers both a
        // missing asset and one of the wrong type.
        auto* tex = dynamic_cast<Texture2D*>(b->mainAsset());
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), m.image.width);
        EXPECT_EQ(tex->height(), m.image.height);
        // The sample lies off the middle in height, so an image turned upside down would be read
        // at another row. For 256 by 128 it is column 128 in row 42, which is element 42 * 256 +
        // 128 = 10880 of the flat pixel array.
        const std::uint8_t* want = m.image.at(m.image.width / 2, m.image.height / 3);
        const Color32 got = tex->GetPixels32()[(m.image.height / 3) * m.image.width + m.image.width / 2];
        EXPECT_EQ(got.a, want[3]) << "rows stay bottom first through the PNG";
    }
    AssetBundle* blit = Bundle("makeup_blit.mat");
    ASSERT_TRUE(blit);
    auto* material = dynamic_cast<Material*>(blit->mainAsset());
    ASSERT_TRUE(material);
    EXPECT_EQ(material->shader()->name(), "Hidden/MakeupBlit");
    // The watermark texture the recordings request, under its asset path.
    AssetBundle* mark = Bundle("Texture/WaterMark/WaterMark.png");
    ASSERT_TRUE(mark);
    auto* markTexture = dynamic_cast<Texture2D*>(mark->mainAsset());
    ASSERT_TRUE(markTexture);
    // The texture's name keeps its file extension.
    EXPECT_EQ(markTexture->name(), "WaterMark.png");
    EXPECT_EQ(markTexture->width(), 128);

    // The root is a setting of the Resources class as a whole and not of one load, so it is
    // changed only for this loop and set again after it.
    Resources::setRoot(kPackage + "/Resources");
    for (const sc::TextResource& t : Set().tables) {
        auto* text = Resources::Load<TextAsset>(t.path);
        ASSERT_TRUE(text) << t.path;
        EXPECT_EQ(text->text(), t.text);
    }
    Resources::setRoot("");

    // The paths are gathered first, so that the texture names in both records can be looked up in
    // them below.
    std::set<std::string> makeupPaths;
    for (const sc::MakeupTexture& m : Set().makeup) makeupPaths.insert(m.bundlePath);
    struct Case {
        const char* file;
        Tutorial::ModelType kind;
    } cases[] = {{"female.bytes", Tutorial::Female}, {"male.bytes", Tutorial::Male}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = File::ReadAllBytes(kPackage + "/Samples/" + c.file);
        ASSERT_TRUE(bytes);
        const Tutorial::RoleInfoPB record = records::ProtobufHelper::DeSerializeRoleInfoPB(*bytes);
        EXPECT_EQ(record.modeltype(), c.kind);
        int dressed = 0;
        for (avatar::ClothType slot : avatar::ClothSlots()) {
            const std::string folder = sc::ClothFolder(static_cast<std::int32_t>(slot));
            ASSERT_FALSE(folder.empty());
            // The slot's name is used as the name of a record field and looked up through
            // reflection. Slots without such a field are passed over, as are fields left empty, so
            // only what is really worn reaches the bundle check.
            const auto* field = record.GetDescriptor()->FindFieldByName(avatar::ClothTypeName(slot));
            if (!field) continue;
            const std::string name = record.GetReflection()->GetString(record, field);
            if (name.empty()) continue;
            ++dressed;
            EXPECT_TRUE(Bundle("Model/Female/" + folder + "/" + name + ".prefab")) << name;
        }
        // Without a lower bound, a record that dressed nothing would pass the loop above.
        EXPECT_GE(dressed, 4);
        const auto* d = record.GetDescriptor();
        for (int i = 0; i < d->field_count(); ++i) {
            const auto* f = d->field(i);
            // Field numbers 101 to 150, both included, are examined. The walk goes over the
            // descriptor, so a field added in that range is checked without a change here.
            if (f->number() < 101 || f->number() > 150) continue;
            SCOPED_TRACE(f->name());
            const auto* r = record.GetReflection();
            switch (f->type()) {
                case google::protobuf::FieldDescriptor::TYPE_MESSAGE: EXPECT_TRUE(r->HasField(record, f)); break;
                // A number field that was never written reads as 0 and a bool as false, unless the
                // schema declares another default, so a different value shows that the sample
                // record sets it.
                case google::protobuf::FieldDescriptor::TYPE_FLOAT: EXPECT_NE(r->GetFloat(record, f), 0.f); break;
                case google::protobuf::FieldDescriptor::TYPE_BOOL: EXPECT_TRUE(r->GetBool(record, f)); break;
                case google::protobuf::FieldDescriptor::TYPE_STRING: {
                    const std::string v = r->GetString(record, f);
                    EXPECT_FALSE(v.empty());
                    // String fields with "Texture" in their names must name one of the makeup
                    // textures. The two skin fields are exempt and need only be non-empty.
                    const bool decal = f->name().find("Texture") != std::string::npos && f->name() != "SkinTexture" &&
                                       f->name() != "SkinBodyTexture";
                    if (decal) {
                        EXPECT_TRUE(makeupPaths.count(v)) << v;
                    }
                    break;
                }
                // A field of a type not handled above fails the test, so an addition to the range
                // cannot slip through unexamined.
                default: ADD_FAILURE() << "a makeup field of an unexpected type";
            }
        }
    }
}

// What the developer consoles send, loaded the way the loaders load it in
// either bundle mode: bundle mode asks for "<folder>/<name>.prefab", the
// folder mode for the name as sent. Plus the consoles' records and the
// folder-mode sticker listing.
TEST_F(SamplePackageTest, ConsoleNamesLoadInBothModes) {
    // Builds the path as the given mode asks for it. For "Model" and "Male", bundle mode gives
    // "Model/Male.prefab" and folder mode just "Male"; the folder is ignored in the second case.
    auto model = [](bool bundle, const std::string& folder, const std::string& name) {
        return bundle ? folder + "/" + name + ".prefab" : name;
    };
    auto cloth = [&](bool bundle, avatar::ClothType slot, const std::string& name) {
        return model(bundle, "Model/Female/" + sc::ClothFolder(static_cast<std::int32_t>(slot)), name);
    };
    // BundleMode is global state that later tests in this process would see, so its value is kept
    // here and put back after the loop.
    const bool savedBundle = stage::AppConst::BundleMode;
    for (bool bundle : {true, false}) {
        SCOPED_TRACE(bundle ? "bundle mode" : "folder mode");
        // Set before the preset is fetched, so that a preset which depends on the mode is read
        // under the right one.
        stage::AppConst::BundleMode = bundle;
        const Tutorial::RoleInfoPB preset = stage::TestInterface::FemalePreset("1");
        struct Want {
            std::string path, instanceName;  // "" instanceName: not a template
        };
        // The request and the expected instance often differ: "Female_shangyi_FGJXTL_1004" must
        // give an instance of Female_shangyi_B_02. The instance name shows which template really
        // answered, which the success of the load alone would not.
        std::vector<Want> wants{
            {bundle ? "model/femaleRole.prefab" : "model/femaleRole.prefab", "FemaleRole(Clone)"},
            {model(bundle, "Model", "Male"), "MaleRole(Clone)"},
            {model(bundle, "model", "FemaleRoleConfig"), "FemaleRole(Clone)"},
            {model(bundle, "model", "femaleRole"), "FemaleRole(Clone)"},
            {cloth(bundle, avatar::ClothType::Hair, preset.hair()), "Female_toufa_03_mawei(Clone)"},
            {cloth(bundle, avatar::ClothType::UpCloth, preset.upcloth()), "Female_shangyi_BA_01(Clone)"},
            {cloth(bundle, avatar::ClothType::Shoes, preset.shoes()), "Female_xie_02_gaogenxie(Clone)"},
            {cloth(bundle, avatar::ClothType::UpCloth, "Female_shangyi_FGJXTL_1004"), "Female_shangyi_B_02(Clone)"},
            {cloth(bundle, avatar::ClothType::Hair, "Female_toufa_0002"), "Female_toufa_02_chang(Clone)"},
            {cloth(bundle, avatar::ClothType::Dress, "Female_lianyiqun_XF_0002"), "Female_lianyiqun_BP_01(Clone)"},
            {cloth(bundle, avatar::ClothType::UpCloth, "Female_shangyi_GXF_0006"), "Female_shangyi_BA_01(Clone)"},
        };
        // The stickers are templates under their own names, so here the request and the instance
        // name agree apart from "(Clone)".
        for (const char* sticker : {"emoji_wave", "emoji_nod", "emoji_shrug"})
            wants.push_back({model(bundle, "Emoji", sticker), std::string(sticker) + "(Clone)"});
        for (const auto& w : wants) {
            SCOPED_TRACE(w.path);
            GameObject* go = Spawn(w.path);
            ASSERT_TRUE(go);
            EXPECT_EQ(go->name(), w.instanceName);
            // Destroyed in each round, because the same templates are spawned several times within
            // a mode and again in the other.
            DestroyImmediate(go);
        }
        // The preset's textures are one name in both modes.
        for (const std::string& t : {preset.ebrowtexture(), preset.eyelinertexture(), preset.eyemakeupetexture(),
                                     preset.eyelidtexture(), preset.eyelidbumptexture(), preset.eyelashestexture(),
                                     preset.pupiltexture(), preset.pupilmasktexture(), preset.lipglosstexture()}) {
            SCOPED_TRACE(t);
            AssetBundle* b = Bundle(t);
            ASSERT_TRUE(b);
            EXPECT_TRUE(dynamic_cast<Texture2D*>(b->mainAsset()));
        }
    }
    stage::AppConst::BundleMode = savedBundle;
    AssetBundle* cam = Bundle("Animations/Camera/Cam_Full_Down.anim");
    ASSERT_TRUE(cam);
    auto* clip = dynamic_cast<AnimationClip*>(cam->mainAsset());
    ASSERT_TRUE(clip);
    // Searched for inside the name, so a folder or an extension around it is accepted.
    EXPECT_NE(clip->name().find("Cam_Full_Down"), std::string::npos);
    EXPECT_GT(clip->length(), 0);

    // The sticker records of the editor and the streaming folder name a sticker.
    for (const char* file : {"Editor/EmojiInfo1.config", "EmojiInfo1.config"}) {
        SCOPED_TRACE(file);
        auto bytes = File::ReadAllBytes(kPackage + "/" + file);
        ASSERT_TRUE(bytes);
        const auto record = records::ProtobufHelper::DeSerializeEmojiInfoPB(*bytes);
        // The record holds the bare sticker name; the folder and the extension are added here, as
        // bundle mode would do.
        EXPECT_TRUE(Bundle("Emoji/" + record.emojiid() + ".prefab")) << record.emojiid();
        EXPECT_FALSE(record.totaltime().empty());
    }
    // These are files on disk, not bundles: the folder mode lists the stickers from this
    // directory.
    for (const char* sticker : {"emoji_wave", "emoji_nod", "emoji_shrug"})
        EXPECT_TRUE(std::filesystem::exists(kPackage + "/Main/Part1/Emoji/" + sticker + ".prefab")) << sticker;

    // The role record dresses bundle-mode clothes; the makeup record names
    // the sample textures and leaves the blush colour out.
    std::set<std::string> makeupPaths;
    for (const sc::MakeupTexture& m : Set().makeup) makeupPaths.insert(m.bundlePath);
    {
        auto bytes = File::ReadAllBytes(kPackage + "/Editor/Female_role1.config");
        ASSERT_TRUE(bytes);
        const auto r = records::ProtobufHelper::DeSerializeRoleInfoPB(*bytes);
        // This record holds complete asset paths, so they go to the lookup as they are, unlike the
        // bare names in the two sample records.
        for (const std::string& path : {r.hair(), r.dress(), r.shoes()}) EXPECT_TRUE(Bundle(path)) << path;
    }
    {
        auto bytes = File::ReadAllBytes(kPackage + "/Editor/Female_makeup1.config");
        ASSERT_TRUE(bytes);
        const auto r = records::ProtobufHelper::DeSerializeRoleInfoPB(*bytes);
        EXPECT_FALSE(r.has_blushcolor());
        for (const std::string& t : {r.ebrowtexture(), r.eyelashestexture(), r.eyelinertexture(), r.eyemakeupetexture(),
                                     r.eyelidtexture(), r.eyelidbumptexture(), r.pupiltexture(), r.pupilmasktexture(),
                                     r.blushtexture(), r.facelinetexture(), r.lipglosstexture(), r.dyeregiontexture()})
            EXPECT_TRUE(makeupPaths.count(t)) << t;
    }
}

// Generating and packing again gives the same bytes as the build did.
TEST_F(SamplePackageTest, ASecondBuildGivesIdenticalBytes) {
    // The second build writes only into the fixture's temporary folder, so the package it is
    // compared with stays untouched.
    const std::string sources = (tempDir_ / "sources").string();
    const std::string resources = (tempDir_ / "resources").string();
    const std::string out = (tempDir_ / "bundles").string();
    // The extra bundles are described in a JSON file of the source tree, and its "bundles" entry
    // is handed on together with the generated set.
    auto extra = File::ReadAllText(std::string(STAGE_SOURCE_ROOT) + "/tools/content-builder/sample/bundles.json");
    ASSERT_TRUE(extra);
    std::string why;
    // Fresh sources are written from the shared set first. The graph clips are then added to the
    // same folder, and only after that is it packed, so the builder finds its inputs complete.
    ASSERT_TRUE(sc::WriteBundleSources(Set(), sources, resources, nlohmann::json::parse(*extra)["bundles"], &why)) << why;
    // The controller graph's raw clips, written from their descriptions as the build does.
    std::filesystem::create_directories(sources + "/graph-clips");
    for (const char* c : {"idle", "wave", "nod"}) {
        auto text = File::ReadAllText(std::string(STAGE_SOURCE_ROOT) + "/tools/clip-writer/samples/" + c + ".json");
        ASSERT_TRUE(text) << c;
        auto description = compact_clip::ParseDescription(*text, &why);
        ASSERT_TRUE(description) << c << ": " << why;
        // The parser returns a variant, as a description may be of more than one kind. These three
        // must be body clips; std::get throws on any other alternative, which ends the test.
        auto blob = compact_clip::WriteBody(std::get<compact_clip::BodyDescription>(*description), &why);
        ASSERT_TRUE(blob) << c << ": " << why;
        ASSERT_TRUE(File::WriteAllBytes(sources + "/graph-clips/" + c + ".bytes", *blob));
    }
    // The signed script module rides in the archive as it is (its key is the
    // build tree's own): taken from the built archive.
    const std::string module = (tempDir_ / "HotFix_Project.dll").string();
    {
        auto built = engine::ZipArchive::OpenFile(kPackage + "/BundleAssets.zip");
        ASSERT_TRUE(built);
        auto bytes = built->Read("BundleAssets/hotfix/HotFix_Project.dll");
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(File::WriteAllBytes(module, *bytes));
    }
    // In order: the folder read from, the folder the bundles go to, and the archive to write.
    content_builder::Options options{sources, out, (tempDir_ / "BundleAssets.zip").string()};
    // The name in the archive is given without the leading "BundleAssets/", under which the module
    // was read from the built archive above. The second value is the file on disk.
    options.zipExtras = {{"hotfix/HotFix_Project.dll", module}};
    const auto result = content_builder::Build(options);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    // An empty list would let the comparison loop below pass without comparing anything.
    ASSERT_FALSE(result.bundles.empty());
    for (const std::string& key : result.bundles) {
        auto mine = File::ReadAllBytes(out + "/" + key);
        auto built = File::ReadAllBytes(kPackage + "/BundleAssets/" + key);
        ASSERT_TRUE(mine && built) << key;
        EXPECT_TRUE(*mine == *built) << key;
    }
    auto zipMine = File::ReadAllBytes((tempDir_ / "BundleAssets.zip").string());
    auto zipBuilt = File::ReadAllBytes(kPackage + "/BundleAssets.zip");
    ASSERT_TRUE(zipMine && zipBuilt);
    // Equality to the byte covers more than the contents: the order of the entries and whatever
    // the archive records about them must be the same as well.
    EXPECT_TRUE(*zipMine == *zipBuilt) << "the archive";
    for (const sc::TextResource& t : Set().tables) {
        // The tables are compared as text from both resource folders, since they are files of
        // their own beside the bundles.
        EXPECT_EQ(File::ReadAllText(resources + "/" + t.path + ".json"),
                  File::ReadAllText(kPackage + "/Resources/" + t.path + ".json"));
    }
}

// Each role once in front of a camera, lit: the picture lands in the build
// folder; the figure must fill a plausible part of it, with the head on top.
TEST_F(SamplePackageTest, EachRoleRendersToAPicture) {
    // The other tests of this fixture work without drawing. Here the graphics device is needed,
    // and TearDown resets it.
    ASSERT_TRUE(Graphics::Initialize());
    const std::filesystem::path folder = STAGE_PICTURE_DIR;
    std::filesystem::create_directories(folder);
    constexpr int kWidth = 384, kHeight = 768;
    for (const sc::RoleTemplate& role : Set().roles) {
        SCOPED_TRACE(role.name);
        GameObject* go = Spawn(role.bundlePath);
        ASSERT_TRUE(go);
        auto* camObject = GameObject::Create("Camera");
        // The camera stands in front of the figure at z = 3.1, and the turn by 180 degrees makes
        // it look back towards the origin. Taking 36 as the vertical angle, it sees 3.1 * tan(18)
        // = about 1.01 up and down from 0.92, so roughly -0.09 to 1.93 at the figure.
        camObject->transform()->setPosition({0, 0.92f, 3.1f});
        camObject->transform()->setEulerAngles({0, 180, 0});
        auto* cam = camObject->AddComponent<Camera>();
        cam->setFieldOfView(36);
        cam->setClearFlags(CameraClearFlags::SolidColor);
        // Kept in a variable, because the pixel check further down works out the same colour in
        // bytes.
        const Color background(0.55f, 0.6f, 0.68f, 1);
        cam->setBackgroundColor(background);
        auto target = std::make_shared<RenderTexture>(kWidth, kHeight, 24);
        cam->setTargetTexture(target);
        auto* sun = GameObject::Create("Sun");
        sun->transform()->setEulerAngles({25, 160, 0});
        sun->AddComponent<Light>()->setIntensity(1.1f);

        // Draws one frame and saves what the target holds. The lambda returns nothing, as ASSERT
        // requires, and a failure inside it leaves the lambda only; the caller has to look for it
        // afterwards.
        const auto snapshot = [&](Texture2D& picture, const std::string& file) {
            Graphics::RenderFrame();
            // ReadPixels reads from the active target, so this one is made active for the read and
            // the former one is restored.
            RenderTexture* previous = RenderTexture::active();
            RenderTexture::setActive(target.get());
            ASSERT_TRUE(picture.ReadPixels({0, 0, float(kWidth), float(kHeight)}, 0, 0));
            RenderTexture::setActive(previous);
            ASSERT_TRUE(File::WriteAllBytes((folder / file).string(), picture.EncodeToPNG()));
        };
        Texture2D picture(kWidth, kHeight, TextureFormat::RGBA32, false);
        snapshot(picture, role.name + ".png");
        // Stops here if the snapshot failed, since the pixels examined below would not be a
        // picture of the role.
        if (HasFatalFailure()) return;

        // Dressed in the skinned clothes of its sample record, each in its
        // rest pose (their skeleton copies coincide with the body's): a
        // second picture to look at the fit.
        {
            auto bytes = File::ReadAllBytes(kPackage + "/Samples/" +
                                            (role.kind == sc::Kind::Female ? "female.bytes" : "male.bytes"));
            ASSERT_TRUE(bytes);
            const Tutorial::RoleInfoPB record = records::ProtobufHelper::DeSerializeRoleInfoPB(*bytes);
            std::vector<GameObject*> worn;
            for (const sc::ClothTemplate& c : Set().clothes) {
                // Passes over clothes of the other kind and those mounted on a bone, which would
                // need placing first. A skinned cloth lies on the body simply by being spawned at
                // the origin.
                if (c.kind != role.kind || c.fit != sc::ClothFit::Skinned) continue;
                const auto* field = record.GetDescriptor()->FindFieldByName(
                    avatar::ClothTypeName(static_cast<avatar::ClothType>(c.slot)));
                // The field named after the slot must hold exactly this cloth's name. Clothes of
                // the same slot that the record does not wear are left out.
                if (!field || record.GetReflection()->GetString(record, field) != c.name) continue;
                GameObject* cloth = Spawn(c.bundlePath);
                ASSERT_TRUE(cloth) << c.name;
                worn.push_back(cloth);
            }
            EXPECT_GE(worn.size(), 3u);
            Texture2D dressed(kWidth, kHeight, TextureFormat::RGBA32, false);
            snapshot(dressed, role.name + "_dressed.png");
            // The clothes are removed before the next role is drawn. The cover check below is
            // unaffected by them, as it uses the first picture, taken before they were spawned.
            for (GameObject* cloth : worn) DestroyImmediate(cloth);
        }

        // Rows covered by the figure, and how much of the frame it fills.
        const auto pixels = picture.GetPixels32();
        // Converts the background to bytes, rounding by adding a half before the cut: 0.55 * 255 +
        // 0.5 = 140.75 gives 140, and the whole colour becomes 140, 153, 173.
        const Color32 bg{static_cast<std::uint8_t>(background.r * 255 + 0.5f),
                         static_cast<std::uint8_t>(background.g * 255 + 0.5f),
                         static_cast<std::uint8_t>(background.b * 255 + 0.5f), 255};
        // The start values lie outside the picture on opposite sides, so the first covered pixel
        // replaces both. If nothing is covered, top - bottom is -1 - 768 = -769 and the height
        // check fails. Rows count upwards, so top is the largest y.
        int covered = 0, top = -1, bottom = kHeight;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Color32 p = pixels[static_cast<std::size_t>(y) * kWidth + x];
                // The three channel differences are added, and up to 12 still counts as
                // background: 4 off in each channel passes as background, 5 in each is figure.
                if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 12) {
                    ++covered;
                    top = std::max(top, y);
                    bottom = std::min(bottom, y);
                }
            }
        // Of 384 * 768 = 294912 pixels, between about 14746 and 176947 must be covered. The limits
        // catch an almost empty picture as well as one filled by something close to the camera.
        const double fill = double(covered) / (kWidth * kHeight);
        EXPECT_GT(fill, 0.05);
        EXPECT_LT(fill, 0.6);
        // The covered rows must span more than 768 * 3 / 4 = 576.
        EXPECT_GT(top - bottom, kHeight * 3 / 4) << "a standing figure spans most of the height";
        // Light, camera and figure go with each round; otherwise the next role would be lit twice
        // and drawn by two cameras.
        DestroyImmediate(sun);
        DestroyImmediate(camObject);
        DestroyImmediate(go);
    }
    // The GL driver frees a deleted texture only once no unit binds it any
    // more: draw the face shader once with small textures, so the big ones
    // go when the bundles unload.
    for (auto& [key, b] : bundles_) b->Unload(true);
    bundles_.clear();
    auto small = std::make_shared<Texture2D>(1, 1);
    auto material = std::make_shared<Material>(Shader::Find("Stage/Face"));
    // Every texture property of the shader gets the 1 by 1 texture, so the draw binds it in place
    // of the face textures.
    for (const ShaderProperty& p : material->shader()->properties()) {
        if (p.type == ShaderPropertyType::Texture) material->SetTexture(p.name, small);
    }
    auto mesh = std::make_shared<Mesh>("Quad");
    mesh->setVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    // Two triangles share the diagonal from corner 0 to corner 2 and together cover the square.
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    auto* quad = GameObject::Create("Quad");
    // The new camera is left at its default place, so the square is moved ahead of it along z to
    // be in view.
    quad->transform()->setPosition({0, 0, 2});
    quad->AddComponent<MeshFilter>()->setSharedMesh(mesh);
    quad->AddComponent<MeshRenderer>()->setSharedMaterial(material);
    auto* camObject = GameObject::Create("Camera");
    // The frame goes to an 8 by 8 target of its own. Its contents are not examined; only the
    // binding of the small textures counts.
    camObject->AddComponent<Camera>()->setTargetTexture(std::make_shared<RenderTexture>(8, 8, 24));
    Graphics::RenderFrame();
    // Removed only after the frame was rendered, since the draw itself is what replaces the
    // bindings.
    DestroyImmediate(camObject);
    DestroyImmediate(quad);
}

}  // namespace
}  // namespace stage_test
