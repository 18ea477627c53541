/*
 * Runs 2D skeleton roles: it creates them from templates, dresses them by merging skins and plays
 * animations on them. Creation loads a template, enters its component in the role table, registers
 * its animation state and then applies the record, which goes through ChangeCloth for each usable
 * slot. Loads finish later, so their callbacks look the role up again by id instead of holding a
 * pointer. Static tables keyed by role id, cloth name and animation name carry the shared state,
 * and a loaded cloth or animation is reused by later calls. Results go back to the caller by
 * callback key.
 */
#include "avatar/roles2d/spine_managers.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "content/bundle_manager.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "records/protobuf_helper.h"
#include "records/record_errors.h"
#include "records/role_info.pb.h"

namespace avatar {

using engine::Debug;
using engine::GameObject;
using engine::skeleton2d::AnimationReferenceAsset;
using engine::skeleton2d::Skin;

namespace {

// An empty key means nobody waits for the result; InitRoleInfo's callers here rely on this when
// they dress a role without reporting each slot.
void Answer(const std::string& key, bool ok) {
    if (!key.empty()) stage::CallBackManager::instance().callBack(key, ok);
}

std::string Now() { return std::to_string(engine::Time::time()); }

// Turns a parse failure into an empty result that callers can branch on. Only records::ParseError
// is caught; other exceptions pass through.
std::optional<Tutorial::RoleInfoPB> Parse(const std::vector<std::uint8_t>& bytes) {
    try {
        return records::ProtobufHelper::DeSerializeRoleInfoPB(bytes);
    } catch (const records::ParseError& e) {
        Debug::LogError(std::string("2D role record does not parse: ") + e.what());
        return std::nullopt;
    }
}

// The live component of a table entry; a gone entry reads as absent.
template <class Map>
SkeletonComponent* Live(const Map& map, const std::string& key) {
    // A key can be present while its component is gone, so contains() on the same table may say
    // yes where this returns null.
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

// A JSON array of texts, or nothing (logged).
std::optional<std::vector<std::string>> ParseNames(const std::string& text, const char* what) {
    // The false argument turns exceptions off: malformed text gives a discarded value, for which
    // is_array() is false, so it takes the same error path as JSON of the wrong type.
    auto j = nlohmann::json::parse(text, nullptr, false);
    bool ok = j.is_array();
    std::vector<std::string> names;
    if (ok) {
        for (const auto& n : j) {
            // One entry that is not text rejects the whole list: ["a", 3] gives nothing rather
            // than ["a"]. An empty array is valid and gives an empty list.
            if (!n.is_string()) {
                ok = false;
                break;
            }
            names.push_back(n.get<std::string>());
        }
    }
    if (!ok) {
        Debug::LogError(std::string(what) + ": not a JSON array of texts: " + text);
        return std::nullopt;
    }
    return names;
}

// The cloth and skin names of a slot's record text.
struct SlotEntry {
    std::string cloth, skin;
};
// A missing or non-text field becomes an empty string instead of an error. {"Path": "hat01"} gives
// cloth "hat01" with an empty skin name, while an object without "Path" gives an empty cloth,
// which InitRoleInfo skips.
std::optional<SlotEntry> ReadSlotText(SpineClothType slot, const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        auto field = [&](const char* key) {
            auto it = j.find(key);
            return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        return SlotEntry{field("Path"), field("Name")};
    }
    // The template slot names the template in plain text; that is expected.
    if (slot != SpineClothType::Model)
        Debug::LogWarning("InitRoleInfo: slot " + SpineClothTypeName(slot) + " is not {\"Path\", \"Name\"}: " + text);
    return std::nullopt;
}

}  // namespace

// The name is also the last folder of ClothFolder, so it has to match the asset layout: HatJson
// loads from Spine/Cloth/HatJson. Max marks the end of the slots and gives an empty name.
std::string SpineClothTypeName(SpineClothType slot) {
    switch (slot) {
    case SpineClothType::Model: return "Model";
    case SpineClothType::HairJson: return "HairJson";
    case SpineClothType::FaceJson: return "FaceJson";
    case SpineClothType::EyeJson: return "EyeJson";
    case SpineClothType::EyebrowJson: return "EyebrowJson";
    case SpineClothType::MouthJson: return "MouthJson";
    case SpineClothType::CosmeticsJson: return "CosmeticsJson";
    case SpineClothType::FaceOrnament: return "FaceOrnament";
    case SpineClothType::JacketJson: return "JacketJson";
    case SpineClothType::SkirtJson: return "SkirtJson";
    case SpineClothType::DressJson: return "DressJson";
    case SpineClothType::HatJson: return "HatJson";
    case SpineClothType::NecklaceJson: return "NecklaceJson";
    case SpineClothType::ChestOrnamentJson: return "ChestOrnamentJson";
    case SpineClothType::BackOrnamentJson: return "BackOrnamentJson";
    case SpineClothType::HandOrnamentJson: return "HandOrnamentJson";
    case SpineClothType::Max: break;
    }
    return "";
}

// Empties the static tables of all three managers and then calls each manager's Reset. Unlike
// DeleteRole, it makes no Destroy call for the roles in the table.
void ResetTables() {
    SpineRoleManager::spineRoleDic.clear();
    SpineClothManager::SpineRoleClothDic.clear();
    SpineClothManager::SpineClothDic.clear();
    SpineClothManager::characterSkin.reset();
    SpineAnimationManager::SpineAnimAssetDic.clear();
    SpineAnimationManager::SpineRoleAnimationStateDic.clear();
    SpineAnimationManager::animationArrayLoaded.clear();
    SpineAnimationManager::arrayReported_.clear();
    SpineAnimationManager::targetEventData.reset();
    SpineRoleManager::Reset();
    SpineClothManager::Reset();
    SpineAnimationManager::Reset();
}

// ---- roles ----------------------------------------------------------------------

bool SpineRoleManager::CreateRole(const std::string& roleId, const std::string& fileName, const std::string& abName,
                                  const RecordBytes& s, const std::string& methodName) {
    if (spineRoleDic.contains(roleId)) return false;
    // The lambda captures copies of the id, the record bytes and the key, because the caller's
    // references may be gone by the time the load finishes.
    stage::InstantiateModelAsync(
        fileName, abName, [roleId, s, methodName](GameObject* instance, stage::InstantiateResult) {
            if (!instance) {
                Answer(methodName, false);
                return;
            }
            if (spineRoleDic.contains(roleId)) {
                // Another creation of the id finished first; this copy would stay on screen in no table.
                engine::Destroy(instance);
                return;
            }
            // The record is parsed before the role enters a table, so on failure the new instance
            // is the only thing to clean up.
            std::optional<Tutorial::RoleInfoPB> record;
            if (s) {
                record = Parse(*s);
                if (!record) {
                    engine::Destroy(instance);
                    return;
                }
            }
            auto* component = instance->GetComponent<SkeletonComponent>();
            if (!component || !component->skeletonData()) {
                Debug::LogError("CreateRole: template " + instance->name() + " has no skeleton");
                engine::Destroy(instance);
                Answer(methodName, false);
                return;
            }
            // The table entry must come before InitRoleInfo, which returns at once for an id not
            // in spineRoleDic; ChangeCloth likewise needs a live entry there.
            spineRoleDic[roleId] = component;
            SpineAnimationManager::Instance()->InitRoleAnimationStateFunc(roleId, component);
            if (record) SpineRoleManager::Instance()->InitRoleInfo(&*record, "");
            if (!methodName.empty()) {
                // The instance is attached to the key before the key is answered, so it is already
                // in place when the callback runs.
                stage::CallBackManager::instance().setMethodObject(methodName, instance);
                Answer(methodName, true);
            }
        });
    return false;
}

// Applies a record on top of the role as it stands: slots that the record leaves empty keep what
// they wear. Without record bytes it only confirms that the role exists. A true answer does not
// mean that the cloths are visible yet, since ChangeCloth may still be loading them.
void SpineRoleManager::ResetRole(const std::string& roleId, const RecordBytes& s, const std::string& methodName) {
    if (!spineRoleDic.contains(roleId)) {
        Debug::Log("未找到该角色！");
        Answer(methodName, false);
        return;
    }
    if (s) {
        auto record = Parse(*s);
        if (!record) {
            Answer(methodName, false);
            return;
        }
        Debug::Log("反序列化protobuf 数据：" + record->roleid());
        InitRoleInfo(&*record, "");
    }
    Answer(methodName, true);
}

// The role to dress is taken from the record's own roleid, and a record for an id not in the table
// does nothing. The key is passed on to each ChangeCloth call, so a non-empty one could be
// answered once per slot; CreateRole and ResetRole pass an empty one.
void SpineRoleManager::InitRoleInfo(const Tutorial::RoleInfoPB* info, const std::string& methodName) {
    if (!info || !spineRoleDic.contains(info->roleid())) return;
    const auto* descriptor = info->GetDescriptor();
    const auto* reflection = info->GetReflection();
    for (int s = static_cast<int>(SpineClothType::Model); s < static_cast<int>(SpineClothType::Max); ++s) {
        const auto slot = static_cast<SpineClothType>(s);
        // Slots are matched to record fields by number through reflection, so a new slot needs an
        // enum member before Max and a number from RecordFieldOf, not another branch here.
        // GetString below requires the field to be a singular string.
        const auto* field = descriptor->FindFieldByNumber(RecordFieldOf(slot));
        if (!field) continue;
        const std::string text = reflection->GetString(*info, field);
        if (text.empty()) continue;
        auto entry = ReadSlotText(slot, text);
        if (!entry || entry->cloth.empty()) continue;
        Debug::Log(entry->cloth);
        SpineClothManager::Instance()->ChangeCloth(info->roleid(), slot, entry->cloth, entry->skin, "", methodName);
    }
}

// Deleting an unknown id also answers true, so a repeated deletion reports success. Erasing the id
// from all three tables is what lets load callbacks still under way find out that the role is
// gone. Cloths and animations in the caches are kept for other roles.
void SpineRoleManager::DeleteRole(const std::string& roleId, const std::string& methodName) {
    if (auto it = spineRoleDic.find(roleId); it != spineRoleDic.end()) {
        Debug::Log("DeleteRole:" + roleId);
        // The object is reached through the table entry, so it is destroyed before the entry is
        // erased; the component may already be gone, hence the null check.
        if (auto* c = it->second.get()) engine::Destroy(c->gameObject());
        spineRoleDic.erase(it);
        SpineClothManager::SpineRoleClothDic.erase(roleId);
        SpineAnimationManager::SpineRoleAnimationStateDic.erase(roleId);
    }
    Answer(methodName, true);
}

// ---- cloths ---------------------------------------------------------------------

std::string SpineClothManager::ClothFolder(SpineClothType slot) { return "Spine/Cloth/" + SpineClothTypeName(slot); }

namespace {

// Puts `skin` into the slot's place in the table.
void PutSkin(SpineClothManager::SlotTable& table, SpineClothType slot, std::shared_ptr<const Skin> skin) {
    // Replacing in place keeps one entry per slot and preserves its position, which matters
    // because wearClothFunc merges the skins in table order.
    for (auto& [s, worn] : table)
        if (s == slot) {
            worn = std::move(skin);
            return;
        }
    table.emplace_back(slot, std::move(skin));
}

}  // namespace

void SpineClothManager::ChangeCloth(const std::string& roleId, SpineClothType slot, const std::string& clothName,
                                    const std::string& skinName, const std::string& animPath,
                                    const std::string& methodName) {
    // The cloth names the asset to load and skinName picks a skin inside it. If the cloth is in
    // SpineClothDic with a live component, it is put on within this call; otherwise the load
    // callback does the same work later. animPath is only logged.
    Debug::Log("SpineChangeCloth" + roleId + SpineClothTypeName(slot) + clothName + animPath);
    Debug::Log("SpineChangeCloth:   " + clothName + "   Start:    " + Now());
    // This check comes before the operator[] below, which would otherwise create a clothing table
    // for a role that does not exist.
    if (!Live(SpineRoleManager::spineRoleDic, roleId)) {
        Debug::Log("无角色：" + roleId);
        Answer(methodName, false);
        return;
    }
    SlotTable& table = SpineRoleClothDic[roleId];
    if (clothName.empty()) return;
    auto worn = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == slot; });
    if (worn != table.end()) {
        if (worn->second && worn->second->name() == clothName) return;
    } else {
        // The empty skin holds the slot's place in the merge order while the cloth loads. If
        // HatJson is requested first and JacketJson second, the hat stays first in the table even
        // when the jacket finishes loading earlier.
        table.emplace_back(slot, std::make_shared<Skin>(""));
    }
    // A cached cloth whose object has been destroyed reads as null here and is loaded again.
    if (SkeletonComponent* cached = Live(SpineClothDic, clothName); cached && cached->skeletonData()) {
        if (auto skin = cached->skeletonData()->FindSkin(skinName)) {
            PutSkin(table, slot, skin);
            wearClothFunc(roleId, Live(SpineRoleManager::spineRoleDic, roleId));
            Answer(methodName, true);
        } else if (!methodName.empty()) {
            Debug::Log("已加载皮肤不存在__" + skinName);
            Answer(methodName, false);
        }
        return;
    }
    stage::InstantiateModelAsync(
        ClothFolder(slot), clothName,
        [roleId, slot, clothName, skinName, methodName](GameObject* instance, stage::InstantiateResult) {
            if (!instance) {
                Debug::Log("缺少资源：" + clothName);
                Answer(methodName, false);
                return;
            }
            // The instance is never meant to be seen: only its skeleton data is used, as the
            // source of skins for this call and later ones.
            instance->SetActive(false);
            auto* cloth = instance->GetComponent<SkeletonComponent>();
            if (!cloth || !cloth->skeletonData()) {
                Debug::Log("skeleton组件为空：" + clothName);
                // Each retry would leave another hidden copy behind.
                engine::Destroy(instance);
                Answer(methodName, false);
                return;
            }
            auto skin = cloth->skeletonData()->FindSkin(skinName);
            if (!skin) {
                if (!methodName.empty()) {
                    Debug::Log("加载皮肤不存在__" + skinName);
                    Answer(methodName, false);
                }
                engine::Destroy(instance);
                return;
            }
            if (SkeletonComponent* old = Live(SpineClothDic, clothName); old && old != cloth)
                engine::Destroy(old->gameObject());  // two loads of one cloth crossed: keep one copy
            // The cloth is cached only once the requested skin has been found, so the failure
            // exits above can destroy the instance without leaving an entry behind.
            SpineClothDic[clothName] = cloth;
            // Looked up by id again, so a role that was deleted and created anew during the load
            // is dressed through its new component, provided it has a clothing table by then.
            SkeletonComponent* role = Live(SpineRoleManager::spineRoleDic, roleId);
            auto table = SpineRoleClothDic.find(roleId);
            if (!role || table == SpineRoleClothDic.end()) {
                // Deleted while the cloth loaded: it stays cached for the next role.
                Debug::Log("无角色：" + roleId);
                Answer(methodName, false);
                return;
            }
            PutSkin(table->second, slot, skin);
            SpineClothManager::Instance()->wearClothFunc(roleId, role);
            Debug::Log("ChangeSpineCloth:   " + clothName + "   End:    " + Now());
            Answer(methodName, true);
        });
}

// Erases the slot's entry and then rebuilds the whole look from what remains, since the combined
// skin is not edited piece by piece. The cloth stays in SpineClothDic, so wearing it again needs
// no load while its object lives; the slot then joins the end of the merge order.
void SpineClothManager::DownClothFunc(const std::string& roleId, SpineClothType slot, const std::string& methodName) {
    Debug::Log("SpineDownCloth" + roleId + SpineClothTypeName(slot));
    Debug::Log("SpineDownCloth:      Start:    " + Now());
    auto table = SpineRoleClothDic.find(roleId);
    if (table == SpineRoleClothDic.end()) {
        Debug::Log("无角色：" + roleId);
        Answer(methodName, false);
        return;
    }
    auto worn = std::find_if(table->second.begin(), table->second.end(), [&](const auto& e) { return e.first == slot; });
    if (worn == table->second.end()) {
        Debug::Log("无服装正在穿戴：" + SpineClothTypeName(slot));
        Answer(methodName, false);
        return;
    }
    table->second.erase(worn);
    wearClothFunc(roleId, Live(SpineRoleManager::spineRoleDic, roleId));
    Debug::Log("SpineDownCloth:      End:    " + Now());
    Answer(methodName, true);
}

// Builds a new combined skin each time, from the base skin followed by the worn slots in table
// order, leaving out skins that are missing. It returns true even when there is no role or
// skeleton to dress, so the result does not tell whether anything changed.
bool SpineClothManager::wearClothFunc(const std::string& roleId, SkeletonComponent* role) {
    auto combined = std::make_shared<Skin>("character-base");
    if (!role || !role->skeleton()) return true;
    if (auto base = role->skeletonData()->FindSkin(baseSkin)) combined->AddSkin(*base);
    if (auto table = SpineRoleClothDic.find(roleId); table != SpineRoleClothDic.end())
        for (const auto& [slot, skin] : table->second)
            if (skin) combined->AddSkin(*skin);
    role->skeleton()->SetSkin(combined);
    // Setting the slots back to the setup pose makes them take their attachments from the new
    // skin; without it a slot could go on showing an attachment of the previous one. UpdatePose
    // comes last so that it works on the finished look.
    role->skeleton()->SetSlotsToSetupPose();
    role->UpdatePose();
    // One static shared by all roles, so it holds the skin of whichever role was dressed last. The
    // move has to follow SetSkin, because it leaves combined empty.
    characterSkin = std::move(combined);
    return true;
}

// ---- animations -----------------------------------------------------------------

void SpineAnimationManager::InitRoleAnimationStateFunc(const std::string& roleId, SkeletonComponent* component) {
    // Stored before the state is checked, so a component without an animation state still gets an
    // entry; StateOf then returns null and the play calls treat the role as missing.
    SpineRoleAnimationStateDic[roleId] = component;
    auto* state = component ? component->state() : nullptr;
    if (!state) return;
    engine::skeleton2d::AnimationStateListener none;
    none.start = none.interrupt = none.end = none.dispose = none.complete = [](engine::skeleton2d::TrackEntry&) {};
    state->AddListener(none);
    const auto* ev = component->skeletonData()->FindEvent(targetEventName);
    // A single static for all roles: it reflects the role set up last and becomes empty when that
    // skeleton lacks the event.
    targetEventData = ev ? std::optional(*ev) : std::nullopt;
}

namespace {

AnimationReferenceAsset* CachedAnim(const std::string& name) {
    auto it = SpineAnimationManager::SpineAnimAssetDic.find(name);
    return it == SpineAnimationManager::SpineAnimAssetDic.end() ? nullptr : it->second.get();
}

// Loads the animation bundle of `name` and reports the reference asset (null
// when the load gave nothing or something else, logged).
void LoadAnim(const std::string& name, std::function<void(AnimationReferenceAsset*)> done) {
    stage::BundleManager::Instance().LoadAssetAsync(
        SpineAnimationManager::kAnimFolder, name,
        [name, done = std::move(done)](const stage::HandlerParamPtr& hp) {
            engine::Object* asset = hp->assetObj.get();
            auto* ref = dynamic_cast<AnimationReferenceAsset*>(asset);
            if (ref) SpineAnimationManager::SpineAnimAssetDic[name] = ref;
            else if (asset) Debug::Log("资源为空：" + name);
            else Debug::Log("缺少资源：" + name);
            // Called on failure too, with null. The array loader depends on this, because a load
            // that never reported would keep its coroutine waiting.
            done(ref);
        },
        nullptr, true, false);
}

// Null stands for an unknown id, a destroyed component or a component without a state, and callers
// treat the three alike.
engine::skeleton2d::AnimationState* StateOf(const std::string& roleId) {
    SkeletonComponent* c = Live(SpineAnimationManager::SpineRoleAnimationStateDic, roleId);
    return c ? c->state() : nullptr;
}

}  // namespace

void SpineAnimationManager::PlayAnimFunc(const std::string& roleId, const std::string& animName, bool loop,
                                         const std::string& methodName) {
    Debug::Log("PlayAnimFunc" + roleId + animName);
    if (!StateOf(roleId)) {
        Debug::Log("无角色：" + roleId);
        Answer(methodName, false);
        return;
    }
    if (AnimationReferenceAsset* cached = CachedAnim(animName)) {
        Debug::Log("PlayAnimFunc已加载" + roleId + animName);
        // SetAnimation replaces what track 0 is playing, unlike the queueing AddAnimation used for
        // lists.
        StateOf(roleId)->SetAnimation(0, cached->animation(), loop);
        Answer(methodName, true);
        return;
    }
    Debug::Log("PlayAnimFunc未加载" + roleId + animName);
    LoadAnim(animName, [roleId, loop, methodName](AnimationReferenceAsset* ref) {
        // The state is fetched again rather than captured, as the one checked before the load may
        // no longer exist.
        auto* state = StateOf(roleId);
        if (!ref || !state) {
            if (ref) Debug::Log("无角色：" + roleId);  // deleted while loading; the asset stays cached
            Answer(methodName, false);
            return;
        }
        state->SetAnimation(0, ref->animation(), loop);
        Answer(methodName, true);
    });
}

void SpineAnimationManager::LoadSpineAnimFunc(const std::string& roleId, const std::string& animName,
                                              std::function<void(bool)> action, const std::string& methodName) {
    (void)methodName;
    // Only fills the cache: nothing is played, and roleId serves just for the log. On a cache hit
    // the action runs before this function returns, so a caller must have its own bookkeeping
    // ready before calling.
    if (CachedAnim(animName)) {
        Debug::Log("PlayAnimFunc已加载" + roleId + animName);
        if (action) action(true);
        return;
    }
    LoadAnim(animName, [action = std::move(action)](AnimationReferenceAsset* ref) {
        if (action) action(ref != nullptr);
    });
}

namespace {

// The key is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
engine::Routine CheckLoadSpineAnimationArray(std::string methodName) {
    Debug::Log("CheckLoadSpineAnimationArray");
    auto& flags = SpineAnimationManager::animationArrayLoaded;
    for (;;) {
        const auto loaded = std::count_if(flags.begin(), flags.end(), [](const auto& f) { return f.second; });
        // With two of three names loaded, 2 differs from 3 and the loop waits another frame. An
        // empty list compares 0 with 0 and finishes at once.
        if (static_cast<std::size_t>(loaded) == flags.size()) break;
        // A failed load leaves its flag false, so the count could never reach the size; without
        // this exit the loop would run on every frame without end.
        if (SpineAnimationManager::ArrayFailed()) {
            Answer(methodName, false);
            co_return;
        }
        co_await engine::NextFrame{};
    }
    SpineAnimationManager::Instance()->OnPlaySpineAnimArrayFunc("1", R"(["a_01_idle1","a_02_idle2","a_03_stop"])", true, "");
    Answer(methodName, true);
}

}  // namespace

// The loaded flags cannot tell a pending load from a failed one, as both are false. A name enters
// arrayReported_ only when its load has ended, so false there means failure: with "a" reported
// true and "b" still loading nothing has failed, and once "b" reports false the batch has.
bool SpineAnimationManager::ArrayFailed() {
    for (const auto& [name, ok] : arrayReported_)
        if (!ok) return true;
    return false;
}

void SpineAnimationManager::OnLoadSpineAnimArrayFunc(const std::string& roleId, const std::string& animList,
                                                     const std::string& methodName) {
    Debug::Log("OnLoadSpineAnimArrayFunc:" + roleId + "   " + animList);
    auto names = ParseNames(animList, "OnLoadSpineAnimArrayFunc");
    if (!names) return;
    // Both maps describe a single batch, shared by all roles, so the results of the previous list
    // are dropped before new loads start.
    animationArrayLoaded.clear();
    arrayReported_.clear();
    for (const std::string& name : *names) {
        // A repeated name is loaded and counted once: ["a", "b", "a"] gives two flags.
        if (animationArrayLoaded.contains(name)) continue;
        // The flag must be set before the load is requested. A cached animation reports from
        // inside LoadSpineAnimFunc, and writing false afterwards would wipe out its true, leaving
        // the coroutine waiting for a name that has already reported.
        animationArrayLoaded[name] = false;
        LoadSpineAnimFunc(roleId, name, [name](bool ok) {
            animationArrayLoaded[name] = ok;
            arrayReported_[name] = ok;
        }, methodName);
    }
    // Started after the loop, when the map holds all the names; with the map still empty, the
    // check would count the batch as finished.
    StartCoroutine(CheckLoadSpineAnimationArray(methodName));
}

void SpineAnimationManager::OnPlaySpineAnimArrayFunc(const std::string& roleId, const std::string& animList, bool loop,
                                                     const std::string& methodName) {
    (void)methodName;
    Debug::Log("OnPlaySpineAnimArrayFunc:" + roleId + "   " + animList);
    auto names = ParseNames(animList, "OnPlaySpineAnimArrayFunc");
    if (!names) return;
    auto* state = StateOf(roleId);
    if (!state) {
        Debug::Log("无角色：" + roleId);
        return;
    }
    // Emptying the track first makes the list start afresh instead of queueing behind what is
    // playing.
    state->ClearTrack(0);
    // Names are queued in list order from the cache alone. One that is not loaded is passed over
    // without a load or a log line, so the list should go through OnLoadSpineAnimArrayFunc
    // beforehand.
    for (const std::string& name : *names)
        if (AnimationReferenceAsset* ref = CachedAnim(name)) state->AddAnimation(0, ref->animation(), loop, 0);
}

void SpineAnimationManager::StopAnimFunc(const std::string& roleId, const std::string& methodName) {
    (void)methodName;
    Debug::Log("StopAnimFunc");
    auto* state = StateOf(roleId);
    if (!state) {
        Debug::Log("无角色：" + roleId);
        return;
    }
    // Puts an empty animation on track 0 with a mix time of 0, so the current one is not faded
    // out. Track 0 is the one that the play functions above use.
    state->SetEmptyAnimation(0, 0);
}

}  // namespace avatar
