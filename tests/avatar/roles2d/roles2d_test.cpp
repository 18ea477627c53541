// The 2D role managers over small bundles packed by the content builder:
//   Spine/Role/role2d.prefab     a role: bones root, head; slots body, hair, hat; skin Base_skin (body);
//                                event targetEvent; animations a_01_idle1, a_02_idle2, a_03_stop, a_04_skill
//   Spine/Role/noskel.prefab     a template without a skeleton component
//   Spine/Cloth/HairJson/hair_a  skins hair_a and hair_b (slot hair)
//   Spine/Cloth/HatJson/hat_a    skin hat_a (slot hat)
//   Spine/Cloth/HairJson/noskin  a cloth lacking the skin of its name
//   Spine/Cloth/HatJson/bare     a cloth template without a skeleton
//   Spine/Anim/role_3/<name>     animation references of the role's four animations, and "text", a text asset

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "avatar/roles2d/spine_managers.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "records/protobuf_helper.h"
#include "records/role_info.pb.h"
#include "tests/support/player_fixture.h"
#include "tools/content-builder/content_builder.h"

namespace {

using namespace avatar;
using nlohmann::json;
using engine::GameObject;

// The role and the cloths are built on the same bones and slots, so a skin taken from a cloth's
// data fits the role's skeleton. The parent is listed before its child.
json Bones() { return json::array({{{"name", "root"}}, {{"name", "head"}, {"parent", "root"}, {"y", 50}}}); }
// A slot asks for an attachment bearing its own name and stays bare until a worn skin supplies
// one. A role in Base_skin therefore shows a body but no hair or hat.
json Slots() {
    return json::array({{{"name", "body"}, {"bone", "root"}, {"attachment", "body"}},
                        {{"name", "hair"}, {"bone", "head"}, {"attachment", "hair"}},
                        {{"name", "hat"}, {"bone", "head"}, {"attachment", "hat"}}});
}
// The attachment is named after its slot, so regions from two skins for one slot share a key, and
// the colour tells which skin won.
json Region(const char* slot, json color) {
    return {{"slot", slot}, {"name", slot}, {"width", 10}, {"height", 10}, {"color", std::move(color)}};
}
// Cloths carry no animations or events, hence the empty defaults; the role passes both.
json Data(const std::string& name, json skins, json animations = json::array(), json events = json::array()) {
    return {{"format", 1}, {"name", name}, {"bones", Bones()}, {"slots", Slots()},
            {"skins", std::move(skins)}, {"events", std::move(events)}, {"animations", std::move(animations)}};
}
// Without a skeleton the component list stays empty, which gives the templates that the managers
// must turn down.
json Template(const std::string& name, bool skeleton) {
    json node = {{"name", name}, {"components", json::array()}};
    if (skeleton)
        node["components"].push_back({{"type", "SkeletonComponent"}, {"skeletonData", {{"bundle", ""}, {"asset", name}}},
                                       {"initialSkin", name == "role2d" ? "Base_skin" : ""}});
    return node;
}
// Null data means a template without a skeleton, packed alone. Otherwise the bundle holds two
// assets, for example "hair_a.prefab" and the skeleton data "hair_a" to which the template's
// component refers.
json Bundle(const std::string& path, const std::string& name, json data) {
    json assets = {{{"name", name + ".prefab"}, {"type", "GameObject"}, {"object", Template(name, !data.is_null())}}};
    if (!data.is_null()) assets.push_back({{"name", name}, {"type", "SkeletonData"}, {"object", std::move(data)}});
    return {{"path", path}, {"assets", assets}};
}

// This list drives both the animations inside role2d and the reference bundles, so a new name here
// yields both.
const char* const kAnimations[] = {"a_01_idle1", "a_02_idle2", "a_03_stop", "a_04_skill"};

json Sources() {
    json anims = json::array();
    for (const char* a : kAnimations)
        anims.push_back({{"name", a}, {"duration", 1}, {"bones", {{{"bone", "head"}, {"rotate", {{{"time", 0}, {"angle", 10}}}}}}}});
    // The colours identify the skins: Base_skin's body is white, hair_a red, hair_b green and
    // hat_a blue. hat_a also brings a blue hair region, so that it competes with the hair cloths
    // for one slot.
    json bundles = json::array({
        Bundle("Spine/Role/role2d.prefab", "role2d",
               Data("role2d", {{{"name", "Base_skin"}, {"attachments", {Region("body", {1, 1, 1, 1})}}}}, anims,
                    {{{"name", "targetEvent"}, {"int", 7}}})),
        Bundle("Spine/Role/noskel.prefab", "noskel", nullptr),
        Bundle("Spine/Cloth/HairJson/hair_a.prefab", "hair_a",
               Data("hair_a", {{{"name", "hair_a"}, {"attachments", {Region("hair", {1, 0, 0, 1})}}},
                               {{"name", "hair_b"}, {"attachments", {Region("hair", {0, 1, 0, 1})}}}})),
        Bundle("Spine/Cloth/HatJson/hat_a.prefab", "hat_a",
               Data("hat_a", {{{"name", "hat_a"}, {"attachments", {Region("hat", {0, 0, 1, 1}), Region("hair", {0, 0, 1, 1})}}}})),
        Bundle("Spine/Cloth/HairJson/noskin.prefab", "noskin", Data("noskin", {{{"name", "other"}, {"attachments", {Region("hair", {1, 1, 1, 1})}}}})),
        Bundle("Spine/Cloth/HatJson/bare.prefab", "bare", nullptr),
        {{"path", "Spine/Anim/role_3/text.asset"}, {"assets", {{{"name", "text.asset"}, {"type", "TextAsset"}, {"text", "hello"}}}}},
    });
    // An animation gets a bundle of its own holding just a reference. It points to the role's
    // skeleton data by the built bundle's name, which is the source path in lower case with
    // ".data" added.
    for (const char* a : kAnimations)
        bundles.push_back({{"path", std::string("Spine/Anim/role_3/") + a + ".asset"},
                           {"assets", {{{"name", std::string(a) + ".asset"}, {"type", "AnimationReferenceAsset"},
                                        {"object", {{"format", 1}, {"skeletonData", {{"bundle", "spine/role/role2d.prefab.data"}, {"asset", "role2d"}}},
                                                    {"animation", a}}}}}}});
    return {{"bundles", bundles}};
}

// Runs the managers against bundles that the content builder really packs, and records what they
// answer to the host. The managers keep their tables in static members, so state would leak
// between tests without the Reset at both ends.
class Roles2DTest : public stage_test::PlayerFixture {
public:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Reset comes before the settings and the host sink are set, because it clears both.
        Reset();
        stage::ContentSettings::bundleOnline = [] { return false; };
        // The skeleton and animation reference types must be known before the first bundle holding
        // them is loaded.
        engine::skeleton2d::SkeletonFormat::RegisterAssetTypes();
        const auto source = tempDir_ / "roles2d-sources";
        std::filesystem::create_directories(source);
        // The stream is a temporary that closes at the end of this statement, so the builder reads
        // a complete file.
        std::ofstream(source / "bundles.json") << Sources().dump();
        content_builder::Options options;
        options.sourceFolder = source.string();
        // The builder writes straight into the folder for local bundles, and bundleOnline was set
        // to false above, so no server is needed.
        options.outputFolder = stage::BundleConfig::localPathRoot();
        const auto result = content_builder::Build(options);
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
        // An answer is kept as name and second payload entry, for example "CreateRole:True"; a
        // shorter payload leaves nothing after the colon.
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            answers_.push_back(name + ":" + (payload.size() > 1 ? payload[1] : ""));
        });
        auto* queue = GameObject::Create("InitNativeInteraction")->AddComponent<stage::InitNativeInteraction>();
        queue->IsTest = true;
    }
    // The host sink captures this fixture, so Reset has to remove it before the fixture goes away.
    void TearDown() override {
        Reset();
        PlayerFixture::TearDown();
    }
    // Unloading unused assets comes last, because it can free just what the tables and the bundle
    // manager no longer hold.
    static void Reset() {
        ResetTables();
        stage::CallBackManager::Reset();
        stage::CallBackManager::SetHostSink(nullptr);
        stage::BundleManager::OnDestroy();
        stage::BundleConfig::Reset();
        stage::ContentSettings::Reset();
        engine::AssetBundle::UnloadUnusedAssets();
    }

    // Registers a callback and returns its key. A manager given this key answers under the
    // registered name, while the tests pass an empty key where no answer is wanted.
    static std::string Key(const char* name) { return stage::CallBackManager::instance().addMethod(name, 1); }
    // Loads finish over several frames, so a test that skips this after a call checks what
    // happened at once.
    static void Frames(int n = 8) { engine::Player::RunFrames(n); }
    static std::vector<std::uint8_t> Bytes(const Tutorial::RoleInfoPB& r) { return records::ProtobufHelper::Serialize1(r); }
    static Tutorial::RoleInfoPB Record(const std::string& id) {
        Tutorial::RoleInfoPB r;
        r.set_roleid(id);
        return r;
    }
    // Leaving bytes out creates the role without a record, whereas bytes that are present must
    // parse. The load has had its frames by the time this returns.
    void Create(const std::string& id, const std::string& bundle = "Role/role2d",
                std::optional<std::vector<std::uint8_t>> bytes = std::nullopt, bool keyed = true) {
        SpineRoleManager::Instance()->CreateRole(id, "Spine", bundle, bytes, keyed ? Key("CreateRole") : "");
        Frames();
    }
    // The cloth names the bundle and the skin names one skin within it, so they may differ: hair_a
    // also holds hair_b. The fixed "anim/path" shows up at the end of the expected log line.
    void Dress(const std::string& id, SpineClothType slot, const std::string& cloth, const std::string& skin, bool keyed = true) {
        SpineClothManager::Instance()->ChangeCloth(id, slot, cloth, skin, "anim/path", keyed ? Key("ChangeCloth") : "");
        Frames();
    }
    // The log since the current case began.
    std::vector<engine::LogRecord> Lines() {
        auto all = Log();
        // The start is clamped to the log's size: with a start of 40 and 25 records the range is
        // empty instead of running past the end. Outside the case table the start is 0, which
        // gives the whole log.
        return std::vector<engine::LogRecord>(all.begin() + static_cast<std::ptrdiff_t>(std::min(logStart_, all.size())), all.end());
    }
    std::size_t logStart_ = 0;
    // Taking the answers also empties the list, so the next call returns just those given since.
    std::vector<std::string> TakeAnswers() { return std::exchange(answers_, {}); }
    bool Logged(const std::string& text) {
        for (const auto& r : Lines())
            if (r.message == text) return true;
        return false;
    }
    // The whole message must match, not a part of it; a match adds 1.
    int CountLogged(const std::string& text) {
        int n = 0;
        for (const auto& r : Lines()) n += r.message == text;
        return n;
    }
    // The slots in the order the role's table holds them, which is also the order in which their
    // skins are laid over each other.
    static std::vector<SpineClothType> SlotOrder(const std::string& id) {
        std::vector<SpineClothType> out;
        for (const auto& [slot, skin] : SpineClothManager::SpineRoleClothDic[id]) out.push_back(slot);
        return out;
    }
    // Tells three states apart: "(none)" when the slot is not in the table, "(null)" when it is
    // there without a skin, and otherwise the skin's name, which may be empty.
    static std::string SkinIn(const std::string& id, SpineClothType slot) {
        for (const auto& [s, skin] : SpineClothManager::SpineRoleClothDic[id])
            if (s == slot) return skin ? skin->name() : "(null)";
        return "(none)";
    }
    // The colour of the attachment now in the slot. Transparent black stands for a missing role,
    // slot or attachment, and no region in the sources uses that colour.
    static engine::Color Shown(const std::string& id, const char* slot) {
        auto* role = SpineRoleManager::spineRoleDic[id].get();
        const auto* s = role ? role->skeleton()->FindSlot(slot) : nullptr;
        return s && s->attachment ? s->attachment->color : engine::Color(0, 0, 0, 0);
    }
    // "(none)" means that track 0 has no entry. A stopped track still has one, whose animation is
    // called "<empty>".
    static std::string Track0(const std::string& id) {
        auto* role = SpineRoleManager::spineRoleDic[id].get();
        auto e = role ? role->state()->GetCurrent(0) : nullptr;
        return e ? e->animation->name : "(none)";
    }
    // Matches the start of the name, and leaves out objects marked for destruction, which may
    // still be listed until they are removed. Hidden objects count too.
    static int ObjectsNamed(const std::string& prefix) {
        int n = 0;
        for (GameObject* go : GameObject::AllSceneObjects())
            n += go->name().rfind(prefix, 0) == 0 && !go->markedForDestroy();
        return n;
    }

    std::vector<std::string> answers_;
};

// The comparison with a one-element list checks both the answer and that it came once.
TEST_F(Roles2DTest, CreationRegistersTheRoleAndItsStateAndAnswersOnce) {
    Create("1");
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"CreateRole:True"});
    ASSERT_TRUE(SpineRoleManager::spineRoleDic["1"]);
    EXPECT_TRUE(SpineAnimationManager::SpineRoleAnimationStateDic["1"]);
    ASSERT_TRUE(SpineAnimationManager::targetEventData);
    // The 7 is the int of targetEvent in the role's packed data, so the event was read from the
    // skeleton.
    EXPECT_EQ(SpineAnimationManager::targetEventData->intValue, 7);
    EXPECT_EQ(Shown("1", "body"), engine::Color(1, 1, 1, 1)) << "Base_skin worn before any part";
}

// Runs each case in a fresh world that already holds role "1". Answers are compared as a whole
// list, so a missing, extra or reordered one fails, while log lines are checked by count.
TEST_F(Roles2DTest, EdgeCasesAndDecisions) {
    struct Case {
        const char* name;
        std::function<void(Roles2DTest&)> run;
        std::vector<std::string> answers;   // after the set-up creation of role "1"
        std::vector<std::string> logs;      // each logged exactly once
        // May be left null when the answers and logs say enough.
        std::function<void(Roles2DTest&)> check = nullptr;
    };
    using T = Roles2DTest;
    const Case cases[] = {
        {"a second creation of an id gives no answer and changes nothing",
         [](T& t) { t.Create("1"); }, {}, {},
         [](T&) { EXPECT_EQ(SpineRoleManager::spineRoleDic.size(), 1u); }},
        {"a template without a skeleton is destroyed and answered false",
         [](T& t) { t.Create("2", "Role/noskel"); }, {"CreateRole:False"}, {},
         [](T&) {
             EXPECT_FALSE(SpineRoleManager::spineRoleDic.contains("2"));
             EXPECT_EQ(ObjectsNamed("noskel"), 0);
         }},
        {"unparsable record bytes destroy the instance without an answer",
         [](T& t) { t.Create("3", "Role/role2d", std::vector<std::uint8_t>{0xff, 0xff, 0xff}); }, {}, {},
         [](T&) {
             // In the three 0xff bytes the continuation bit is set throughout, so the first
             // protobuf tag has no end and parsing fails.
             EXPECT_FALSE(SpineRoleManager::spineRoleDic.contains("3"));
             EXPECT_EQ(ObjectsNamed("role2d"), 1) << "only role 1";
         }},
        {"a missing template answers false", [](T& t) { t.Create("4", "Role/ghost"); }, {"CreateRole:False"}, {}},
        {"dressing puts the skin in and wears it over Base_skin",
         [](T& t) { t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_b"); }, {"ChangeCloth:True"},
         {"SpineChangeCloth1HairJsonhair_aanim/path"},
         [](T&) {
             // The slot records the skin's name, not the cloth's. The hair is green from hair_b,
             // while the white body still comes from Base_skin, so the worn skin combines the two.
             EXPECT_EQ(SkinIn("1", SpineClothType::HairJson), "hair_b");
             EXPECT_EQ(Shown("1", "hair"), engine::Color(0, 1, 0, 1));
             EXPECT_EQ(Shown("1", "body"), engine::Color(1, 1, 1, 1));
             EXPECT_EQ(SpineClothManager::characterSkin->name(), "character-base");
             EXPECT_EQ(ObjectsNamed("hair_a"), 1) << "one cached, hidden cloth";
         }},
        {"a slot whose skin bears the cloth's name gives no answer",
         [](T& t) {
             // The first call puts on skin hair_a from cloth hair_a. The second asks for hair_b
             // from the same cloth, but the slot's skin already bears the cloth's name, so the
             // manager stops there: one answer, and hair_a stays.
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_b");
         },
         {"ChangeCloth:True"}, {},
         [](T&) { EXPECT_EQ(SkinIn("1", SpineClothType::HairJson), "hair_a"); }},
        {"a cached cloth lacking the skin answers false once and leaves the new slot's empty skin",
         [](T& t) {
             // The first call puts hair_a into the cache, so the second finds the cloth there and
             // fails on the skin. The hat slot has been entered by then and keeps a skin with an
             // empty name.
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
             t.Dress("1", SpineClothType::HatJson, "hair_a", "nope");
         },
         {"ChangeCloth:True", "ChangeCloth:False"}, {"已加载皮肤不存在__nope"},
         [](T&) { EXPECT_EQ(SkinIn("1", SpineClothType::HatJson), ""); }},
        {"a loaded cloth lacking the skin answers false and is destroyed",
         [](T& t) { t.Dress("1", SpineClothType::HairJson, "noskin", "noskin"); }, {"ChangeCloth:False"},
         {"加载皮肤不存在__noskin"},
         [](T&) {
             // Unlike the cached cloth in the case before, a freshly loaded one without the skin
             // is neither kept in the scene nor cached.
             EXPECT_EQ(ObjectsNamed("noskin"), 0);
             EXPECT_FALSE(SpineClothManager::SpineClothDic.contains("noskin"));
         }},
        {"without a key a missing skin is neither logged nor answered",
         [](T& t) { t.Dress("1", SpineClothType::HairJson, "noskin", "noskin", false); }, {}, {},
         [](T& t) { EXPECT_FALSE(t.Logged("加载皮肤不存在__noskin")); }},
        {"a cloth without a skeleton answers false and is destroyed",
         [](T& t) { t.Dress("1", SpineClothType::HatJson, "bare", "bare"); }, {"ChangeCloth:False"}, {"skeleton组件为空：bare"},
         [](T&) { EXPECT_EQ(ObjectsNamed("bare"), 0); }},
        {"a missing cloth answers false",
         [](T& t) { t.Dress("1", SpineClothType::HatJson, "ghost", "ghost"); }, {"ChangeCloth:False"}, {"缺少资源：ghost"}},
        {"an unknown role cannot be dressed",
         [](T& t) { t.Dress("9", SpineClothType::HatJson, "hat_a", "hat_a"); }, {"ChangeCloth:False"}, {"无角色：9"},
         [](T&) { EXPECT_FALSE(SpineClothManager::SpineRoleClothDic.contains("9")); }},
        {"a role deleted while its cloth loads: cached, not applied, false",
         [](T&) {
             // No frame runs between these two calls, so the role is gone when the cloth arrives.
             // That is why the delete answers first and the cloth change answers false afterwards.
             SpineClothManager::Instance()->ChangeCloth("1", SpineClothType::HatJson, "hat_a", "hat_a", "", Key("ChangeCloth"));
             SpineRoleManager::Instance()->DeleteRole("1", Key("DeleteRole"));
             Frames();
         },
         {"DeleteRole:True", "ChangeCloth:False"}, {"DeleteRole:1"},
         [](T&) {
             // The loaded cloth stays cached for other roles, but the deleted role must not get
             // its tables back.
             EXPECT_TRUE(SpineClothManager::SpineClothDic["hat_a"]);
             EXPECT_FALSE(SpineClothManager::SpineRoleClothDic.contains("1"));
             EXPECT_FALSE(SpineAnimationManager::SpineRoleAnimationStateDic.contains("1"));
         }},
        {"taking off an empty slot answers false",
         [](T&) { SpineClothManager::Instance()->DownClothFunc("1", SpineClothType::HatJson, Key("DownCloth")); },
         {"DownCloth:False"}, {"无角色：1"}},  // no slot table yet: the role was never dressed
        {"taking off a slot that holds nothing names the slot",
         [](T& t) {
             // Dressing the hair slot first gives the role a cloth table, so the hat lookup gets
             // further than in the case before and reports the slot instead of the role.
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
             SpineClothManager::Instance()->DownClothFunc("1", SpineClothType::HatJson, Key("DownCloth"));
         },
         {"ChangeCloth:True", "DownCloth:False"}, {"无服装正在穿戴：HatJson"}},
        {"undressing removes the slot and rebuilds",
         [](T& t) {
             // The hat goes on first and brings blue hair, then hair_a covers it with red. Taking
             // off the hair cloth must bring the blue back, which shows that the skin is rebuilt
             // from the remaining slots.
             t.Dress("1", SpineClothType::HatJson, "hat_a", "hat_a");
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
             SpineClothManager::Instance()->DownClothFunc("1", SpineClothType::HairJson, Key("DownCloth"));
         },
         {"ChangeCloth:True", "ChangeCloth:True", "DownCloth:True"}, {"SpineDownCloth1HairJson"},
         [](T&) {
             EXPECT_EQ(SlotOrder("1"), std::vector<SpineClothType>{SpineClothType::HatJson});
             // The hat skin also carries a hair entry: with the hair cloth gone it shows again.
             EXPECT_EQ(Shown("1", "hair"), engine::Color(0, 0, 1, 1));
         }},
        {"later slots win where two skins key one attachment",
         [](T& t) {
             // Both skins have a hair region; the hair cloth is put on second, so its red must win
             // over the hat's blue.
             t.Dress("1", SpineClothType::HatJson, "hat_a", "hat_a");
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
         },
         {"ChangeCloth:True", "ChangeCloth:True"}, {},
         [](T&) {
             // The table keeps the order of dressing, and the colour below depends on it.
             EXPECT_EQ(SlotOrder("1"), (std::vector<SpineClothType>{SpineClothType::HatJson, SpineClothType::HairJson}));
             EXPECT_EQ(Shown("1", "hair"), engine::Color(1, 0, 0, 1));
         }},
        {"a gone cached cloth is loaded again",
         [](T& t) {
             // Skin hair_b is worn first because its name differs from the cloth's; with hair_a in
             // the slot, the second dressing would end early without an answer.
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_b");
             // Destroyed at once instead of at the end of the frame, so the cache entry is already
             // dead when the next call looks it up.
             engine::DestroyImmediate(SpineClothManager::SpineClothDic["hair_a"]->gameObject());
             t.Dress("1", SpineClothType::HairJson, "hair_a", "hair_a");
         },
         {"ChangeCloth:True", "ChangeCloth:True"}, {},
         [](T& t) {
             EXPECT_EQ(ObjectsNamed("hair_a"), 1);
             int loads = 0;
             // Just the start of the line is compared, so whatever follows "End:" does not matter.
             // Two such lines mean two loads.
             for (const auto& r : t.Lines()) loads += r.message.rfind("ChangeSpineCloth:   hair_a   End:", 0) == 0;
             EXPECT_EQ(loads, 2) << "loaded again, not taken from the cache";
             EXPECT_EQ(Shown("1", "hair"), engine::Color(1, 0, 0, 1));
         }},
        {"an animation is loaded, played on track 0, then taken from the cache",
         [](T& t) {
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_04_skill", true, Key("PlayAnim"));
             Frames();
             // Another animation in between changes track 0, so the final check shows that the
             // third call really switched back.
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_02_idle2", false, Key("PlayAnim"));
             Frames();
             // No frames follow: the animation is cached by now, so it must play and answer within
             // the call.
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_04_skill", true, Key("PlayAnim"));
             (void)t;
         },
         {"PlayAnim:True", "PlayAnim:True", "PlayAnim:True"}, {"PlayAnimFunc未加载1a_04_skill", "PlayAnimFunc已加载1a_04_skill"},
         [](T&) {
             EXPECT_EQ(Track0("1"), "a_04_skill");
             EXPECT_TRUE(SpineRoleManager::spineRoleDic["1"]->state()->GetCurrent(0)->loop);
         }},
        {"an animation bundle of another type or none answers false",
         [](T&) {
             // "text" has a bundle, but with a text asset inside, while "ghost" has no bundle at
             // all. Both answer false, with different log lines.
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "text", true, Key("PlayAnim"));
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "ghost", true, Key("PlayAnim"));
             Frames();
         },
         {"PlayAnim:False", "PlayAnim:False"}, {"资源为空：text", "缺少资源：ghost"}},
        {"an unknown role plays nothing",
         [](T&) {
             // Of these three calls just PlayAnimFunc answers; stopping and queueing do no more
             // than log the unknown role. The shared line appears three times, so the check counts
             // it instead of the logs list.
             SpineAnimationManager::Instance()->PlayAnimFunc("9", "a_04_skill", true, Key("PlayAnim"));
             SpineAnimationManager::Instance()->StopAnimFunc("9", Key("Stop"));
             SpineAnimationManager::Instance()->OnPlaySpineAnimArrayFunc("9", "[]", true, Key("Queue"));
         },
         {"PlayAnim:False"}, {}, [](T& t) { EXPECT_EQ(t.CountLogged("无角色：9"), 3); }},
        {"an empty list plays the idle list on role 1 and answers at once",
         [](T& t) {
             // A second role is needed to show which role the idle list plays on; the answer to
             // its creation is thrown away.
             t.Create("2");
             t.TakeAnswers();
             // Loads the three idle animations through role "2" with empty keys, so that they are
             // cached and give no answers.
             SpineAnimationManager::Instance()->PlayAnimFunc("2", "a_01_idle1", false, "");
             SpineAnimationManager::Instance()->PlayAnimFunc("2", "a_02_idle2", false, "");
             SpineAnimationManager::Instance()->PlayAnimFunc("2", "a_03_stop", false, "");
             Frames();
             // With nothing to load, the answer comes without a frame. The request names role "2",
             // yet the idle list starts on role "1".
             SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc("2", "[]", Key("LoadList"));
         },
         {"LoadList:True"}, {"CheckLoadSpineAnimationArray", "OnPlaySpineAnimArrayFunc:1   [\"a_01_idle1\",\"a_02_idle2\",\"a_03_stop\"]"},
         [](T&) {
             EXPECT_EQ(Track0("1"), "a_01_idle1");
             // The first animation is current and the others hang behind it as a chain:
             // a_01_idle1, a_02_idle2, a_03_stop, then nothing.
             auto next = SpineRoleManager::spineRoleDic["1"]->state()->GetCurrent(0)->next;
             ASSERT_TRUE(next);
             EXPECT_EQ(next->animation->name, "a_02_idle2");
             ASSERT_TRUE(next->next);
             EXPECT_EQ(next->next->animation->name, "a_03_stop");
             EXPECT_FALSE(next->next->next);
         }},
        {"a list waits for its loads, then plays the idle list",
         [](T&) {
             // The list names a_01_idle1 twice, so four entries make three loaded animations and
             // still one answer.
             SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc("1", R"(["a_01_idle1","a_02_idle2","a_03_stop","a_01_idle1"])", Key("LoadList"));
             EXPECT_EQ(Track0("1"), "(none)") << "nothing before the loads report";
             Frames();
         },
         {"LoadList:True"}, {},
         [](T&) {
             // Three and not four, because the repeated name does not count again.
             EXPECT_EQ(SpineAnimationManager::animationArrayLoaded.size(), 3u);
             EXPECT_EQ(Track0("1"), "a_01_idle1");
         }},
        {"a list whose animation fails answers false and plays no idle list",
         [](T&) {
             // One animation of the two exists, but a single failure makes the whole list answer
             // false and keeps the idle list from starting.
             SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc("1", R"(["a_01_idle1","ghost"])", Key("LoadList"));
             Frames();
         },
         {"LoadList:False"}, {"缺少资源：ghost"}, [](T&) { EXPECT_EQ(Track0("1"), "(none)"); }},
        {"a list that is not an array of texts ends without an answer",
         [](T&) {
             // The number 3 makes the list invalid, and then the key gets no answer at all, not
             // even false.
             SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc("1", R"(["a_01_idle1", 3])", Key("LoadList"));
             Frames();
         },
         {}, {}},
        {"queueing skips names not in the cache; stop empties track 0",
         [](T&) {
             // Puts a_02_idle2 into the cache and leaves a_04_skill out of it.
             SpineAnimationManager::Instance()->PlayAnimFunc("1", "a_02_idle2", false, "");
             Frames();
             // a_04_skill is skipped, so the first a_02_idle2 becomes current and the second waits
             // behind it.
             SpineAnimationManager::Instance()->OnPlaySpineAnimArrayFunc("1", R"(["a_04_skill","a_02_idle2","a_02_idle2"])", false, "");
             EXPECT_EQ(Track0("1"), "a_02_idle2");
             EXPECT_TRUE(SpineRoleManager::spineRoleDic["1"]->state()->GetCurrent(0)->next);
             // Stopping puts an empty animation on the track instead of clearing it, so the name
             // read afterwards is "<empty>" and not "(none)".
             SpineAnimationManager::Instance()->StopAnimFunc("1", "");
         },
         {}, {"StopAnimFunc"}, [](T&) { EXPECT_EQ(Track0("1"), "<empty>"); }},
        {"reset of an unknown role answers false",
         [](T&) { SpineRoleManager::Instance()->ResetRole("9", std::nullopt, Key("ResetRole")); },
         {"ResetRole:False"}, {"未找到该角色！"}},
        {"reset applies the record's parts; plain text is skipped, silently for the template slot",
         [](T& t) {
             // The hair part is JSON whose Path gives the cloth hair_a and whose Name gives the
             // skin hair_b. The model and hat fields are plain text, so neither is applied, but
             // just the hat logs a warning.
             Tutorial::RoleInfoPB r = Record("1");
             r.set_model("role2d");
             r.set_hairjson(R"({"Path":"hair_a","Name":"hair_b"})");
             r.set_hatjson("hat_a");
             SpineRoleManager::Instance()->ResetRole("1", Bytes(r), Key("ResetRole"));
             // The hair cloth still has to load, so the slots are checked after these frames.
             Frames();
             (void)t;
         },
         {"ResetRole:True"}, {"反序列化protobuf 数据：1", "hair_a"},
         [](T& t) {
             EXPECT_EQ(SkinIn("1", SpineClothType::HairJson), "hair_b");
             EXPECT_EQ(SkinIn("1", SpineClothType::HatJson), "(none)");
             int warnings = 0;
             for (const auto& r : t.Lines()) warnings += r.message.find("InitRoleInfo: slot") != std::string::npos;
             EXPECT_EQ(warnings, 1) << "HatJson only";
         }},
        {"delete answers true whether or not the role exists",
         [](T&) {
             // Role "9" does not exist and still gets True, but leaves no log line; the one
             // expected line belongs to role "1".
             SpineRoleManager::Instance()->DeleteRole("9", Key("DeleteRole"));
             SpineRoleManager::Instance()->DeleteRole("1", Key("DeleteRole"));
             // Gives the destroyed instance time to leave the scene before it is looked for.
             Frames(2);
         },
         {"DeleteRole:True", "DeleteRole:True"}, {"DeleteRole:1"},
         [](T&) {
             EXPECT_FALSE(SpineRoleManager::spineRoleDic.contains("1"));
             EXPECT_EQ(ObjectsNamed("role2d"), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, so a case first takes the old world down
        // and then builds its own. The last world is taken down by the framework.
        TearDown();
        SetUp();
        // Set after SetUp, so lines from building the bundles do not count, and before Create, so
        // lines from creating role "1" do.
        logStart_ = Log().size();
        Create("1");
        // Checks the set-up and also empties the list, so the case's answers start from nothing.
        ASSERT_EQ(TakeAnswers(), std::vector<std::string>{"CreateRole:True"});
        c.run(*this);
        // The answers are taken before the check runs, so a check sees tables, objects and log
        // lines but no answers.
        EXPECT_EQ(TakeAnswers(), c.answers);
        for (const std::string& line : c.logs) EXPECT_EQ(CountLogged(line), 1) << line;
        if (c.check) c.check(*this);
    }
}

}  // namespace
