/*
 * Drives role creation and dressing for tests: it empties the shared tables, writes the test
 * bundles, installs a host that notes each answer, and runs frames until the awaited answer is
 * there. The tables are static and outlive a test, so ResetAll clears them both before and after
 * each one. SetUp has to finish first, because CreateAndWait and PutOn count answers through
 * host_. Worn, Part and Bone only search the tables and give nullptr for a missing entry.
 */
#include "tests/avatar/registry/role_fixture.h"

#include "avatar/registry/role_template_components.h"
#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "records/cloth_slots.h"
#include "records/protobuf_helper.h"

namespace stage_test {

using avatar::ClothType;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {

// Notes the probed role's state at the moment of the answer, since later frames may change it. A
// role that is not found leaves the defaults, inactive and 0 worn.
class ProbeHost final : public stage::HostApplication {
public:
    explicit ProbeHost(std::shared_ptr<RoleHostRecord> record) : record_(std::move(record)) {}
    void RegistrerUnityMethod(std::shared_ptr<stage::IAndroidCallUnity>) override {}
    void callBlock(const std::string& name, const std::vector<std::string>& payload) override {
        HeardAnswer a{name, payload};
        if (GameObject* role = avatar::RoleManager::FindRole(record_->probeRole)) a.roleActive = role->activeSelf();
        if (auto it = avatar::ClothesManager::RoleClothDic.find(record_->probeRole);
            it != avatar::ClothesManager::RoleClothDic.end())
            a.worn = it->second.size();
        a.frame = engine::Time::frameCount();
        // Taken only for the append; RoleHostRecord::Of locks the same mutex while it copies
        // answers out.
        std::lock_guard lock(record_->mutex);
        record_->answers.push_back(std::move(a));
    }

private:
    std::shared_ptr<RoleHostRecord> record_;
};

}  // namespace

void RoleFixture::ResetAll() {
    avatar::RoleManager::ResetTables();
    avatar::ClothesManager::ResetTables();
    avatar::RoleSeams::Reset();
    animation::ZKAtorManager::ResetTables();
    animation::UnityAtorManager::ResetTables();
    animation::ZKFaceManager::ResetTables();
    avatar::UserData::userName = "测试测试测试测试测试测试";
    stage::CallBackManager::Reset();
    stage::MessageManager::Reset();
    stage::AndroidLink::SetHostFactory(nullptr);
    stage::BundleManager::OnDestroy();
    stage::BundleLoader::mStreamBundleList().clear();
    stage::BundleLoaderSharedObject::dicAssetBundleDownloaded().clear();
    stage::BundleAssetKinds::Reset();
    stage::BundleConfig::Reset();
    stage::ContentSettings::Reset();
    // Comes last, when the tables above no longer hold on to loaded objects.
    engine::AssetBundle::UnloadUnusedAssets();
}

void RoleFixture::SetUp() {
    PlayerFixture::SetUp();
    ResetAll();
    // Set after ResetAll, which resets ContentSettings as well.
    stage::ContentSettings::bundleOnline = [] { return false; };

    avatar::RegisterRoleTemplateComponents();
    const auto error = BuildRoleBundles(tempDir_, stage::BundleConfig::localPathRoot());
    // A failure here ends SetUp, and gtest then skips the test body but still runs TearDown.
    ASSERT_FALSE(error) << *error;

    host_ = std::make_shared<RoleHostRecord>();
    auto record = host_;
    // Captures the shared record and not the fixture, so a host may outlive the test object. Every
    // host made here writes to the same record.
    stage::AndroidLink::SetHostFactory([record] { return std::make_shared<ProbeHost>(record); });

    queueObject_ = GameObject::Create("InitNativeInteraction");
    auto* queue = queueObject_->AddComponent<stage::InitNativeInteraction>();
    queue->IsTest = true;
}

void RoleFixture::TearDown() {
    ResetAll();
    PlayerFixture::TearDown();
}

// Asks before each frame and once more after the last, so a condition that already holds costs no
// frame, and a limit of 60 means at most 61 checks.
bool RoleFixture::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine::Player::Frame();
    }
    return done();
}

void RoleFixture::Frames(int n) { engine::Player::RunFrames(n); }

Tutorial::RoleInfoPB RoleFixture::Record(const std::string& id, const std::map<ClothType, std::string>& slots,
                                         Tutorial::ModelType kind) {
    Tutorial::RoleInfoPB record;
    record.set_roleid(id);
    record.set_modeltype(kind);
    for (auto& [slot, name] : slots) records::WriteClothSlot(record, static_cast<std::int32_t>(slot), name);
    return record;
}

std::vector<std::uint8_t> RoleFixture::Bytes(const Tutorial::RoleInfoPB& record) {
    return records::ProtobufHelper::Serialize1(record);
}

// Counts the answers before the call, so older ones do not end the wait. Any new "CreateRole"
// answer does, whatever its role, so create one role at a time. `bytes` is passed as a span, which
// owns nothing, and stays alive here until the wait is over. A timeout fails the test, but the key
// is still returned.
std::string RoleFixture::CreateAndWait(const std::string& id, const std::map<ClothType, std::string>& slots) {
    const std::size_t before = host_->Of("CreateRole").size();
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    const auto bytes = Bytes(Record(id, slots));
    avatar::RoleManager::CreateRole(id, "Model", "FemaleTest", std::span<const std::uint8_t>(bytes), key);
    EXPECT_TRUE(RunUntil([&] { return host_->Of("CreateRole").size() > before; })) << "CreateRole " << id;
    return key;
}

void RoleFixture::PutOn(const std::string& id, ClothType slot, const std::string& name) {
    const std::size_t before = host_->Of("ChangeCloth").size();
    const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
    avatar::ClothesManager::ChangeCloth(id, slot, name, "", key, false, nullptr);
    EXPECT_TRUE(RunUntil([&] { return host_->Of("ChangeCloth").size() > before; })) << name;
}

GameObject* RoleFixture::Worn(const std::string& id, ClothType slot) {
    // Uses find, because operator[] would add an empty entry and change the worn count that the
    // host records.
    auto role = avatar::ClothesManager::RoleClothDic.find(id);
    if (role == avatar::ClothesManager::RoleClothDic.end()) return nullptr;
    auto it = role->second.find(slot);
    return it == role->second.end() ? nullptr : it->second.get();
}

engine::SkinnedMeshRenderer* RoleFixture::Part(const std::string& id, char16_t letter) {
    auto role = avatar::RoleManager::Role_Parts.find(id);
    if (role == avatar::RoleManager::Role_Parts.end()) return nullptr;
    auto it = role->second.find(letter);
    return it == role->second.end() || !it->second ? nullptr : it->second->GetComponent<engine::SkinnedMeshRenderer>();
}

// False both for a missing part and for a disabled renderer; use Part to tell them apart.
bool RoleFixture::PartShown(const std::string& id, char16_t letter) {
    auto* p = Part(id, letter);
    return p && p->enabled();
}

Transform* RoleFixture::Bone(const std::string& id, const std::string& name) {
    auto role = avatar::RoleManager::Role_BonesDic.find(id);
    if (role == avatar::RoleManager::Role_BonesDic.end()) return nullptr;
    auto it = role->second.find(name);
    return it == role->second.end() ? nullptr : it->second.get();
}

}  // namespace stage_test
