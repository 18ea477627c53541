/*
 * Keeps the role tables and the operations that need only them and the scene objects. GetPart and
 * GetObjBones fill the part and bone tables from an instantiated role; hiding, showing and
 * resetting parts then work from the part table alone, so GetPart must have run for the id first.
 * GetObjBones finds its role through Roles, so the role has to be registered before it is called.
 * Part letters arrive as UTF-8 text and are decoded to UTF-16 units, because the part table is
 * keyed by char16_t.
 */
#include "avatar/registry/role_manager.h"

#include <fmt/format.h>

#include "records/role_setting.h"
#include "core/callback_manager.h"
#include "core/utility_tools.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"

namespace avatar {

namespace {

void Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok);
}

// Decodes UTF-8 into UTF-16 units; a malformed byte stands for itself.
std::u16string Utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = b;
        std::size_t len = 1;
        // The lead byte gives the sequence length and its first payload bits; each following byte
        // adds six. For C3 A9 the length is 2 and cp starts at 3, then (3 << 6) | 0x29 gives 0xE9.
        // A byte below 0xC0 keeps length 1 and its own value.
        if (b >= 0xF0) len = 4, cp = b & 0x07;
        else if (b >= 0xE0) len = 3, cp = b & 0x0F;
        else if (b >= 0xC0) len = 2, cp = b & 0x1F;
        // The length test keeps the loop from reading past the end. A sequence cut off by the end
        // of the text yields its lead byte as one unit, and decoding goes on at the next byte.
        if (len > 1 && i + len <= text.size()) {
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        } else {
            len = 1;
            cp = b;
        }
        // Code points above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Only A to Z change; any other character comes back as it is, so SetParts makes no second lookup
// for it.
char16_t LowerCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

void SetPartRenderer(const RolePartMap& parts, char16_t letter, bool enabled) {
    auto it = parts.find(letter);
    // A letter the role lacks, a destroyed part and a part without a skinned mesh are all passed
    // over silently.
    if (it == parts.end() || !it->second) return;
    if (auto* renderer = it->second->GetComponent<engine::SkinnedMeshRenderer>()) renderer->setEnabled(enabled);
}

void SetParts(const std::string& roleID, std::string_view letters, bool enabled) {
    auto role = RoleManager::Role_Parts.find(roleID);
    if (role == RoleManager::Role_Parts.end()) {
        engine::Debug::LogError("no body parts registered for role " + roleID);
        return;
    }
    for (char16_t c : Utf16(letters)) {
        SetPartRenderer(role->second, c, enabled);
        // The pairing works one way: "H" switches both 'H' and 'h', while "h" switches only 'h'.
        if (LowerCase(c) != c) SetPartRenderer(role->second, LowerCase(c), enabled);
    }
}

}  // namespace

std::optional<char16_t> SingleCharacter(std::string_view name) {
    const std::u16string units = Utf16(name);
    // Counts UTF-16 units, so an empty name and a character that needs a surrogate pair are both
    // refused.
    if (units.size() != 1) return std::nullopt;
    return units.front();
}

std::map<std::string, engine::Ref<engine::GameObject>>& RoleManager::Roles() {
    // The table lives until ResetTables frees it, so a reference returned here must not be kept
    // across that call.
    if (!roles_) {
        roles_ = std::make_unique<std::map<std::string, engine::Ref<engine::GameObject>>>();
        engine::Debug::Log("RoleManager 派生 Roles字典管理对象");
    }
    return *roles_;
}

std::map<std::string, RoleMaterialMap>& RoleManager::Role_Materials() {
    if (!roleMaterials_) {
        roleMaterials_ = std::make_unique<std::map<std::string, RoleMaterialMap>>();
        engine::Debug::Log("RoleManager 派生 RoleMaterial字典管理角色材质球");
    }
    return *roleMaterials_;
}

std::map<std::string, engine::Ref<MeshControl>>& RoleManager::Role_MeshControls() {
    if (!roleMeshControls_) {
        roleMeshControls_ = std::make_unique<std::map<std::string, engine::Ref<MeshControl>>>();
        engine::Debug::Log("RoleManager 派生 RoleMeshControl字典管理角色捏脸功能脚本");
    }
    return *roleMeshControls_;
}

std::shared_ptr<engine::Material> RoleManager::FindMaterial(const std::string& roleId, const std::string& key) {
    auto& all = Role_Materials();
    auto role = all.find(roleId);
    if (role == all.end()) return nullptr;
    auto it = role->second.find(key);
    return it == role->second.end() ? nullptr : it->second;
}

engine::GameObject* RoleManager::FindRole(const std::string& roleId) {
    auto& roles = Roles();
    auto it = roles.find(roleId);
    return it == roles.end() ? nullptr : it->second.get();
}

void RoleManager::ResetRoleRotation(const std::string& id, const std::string& methodName) {
    if (engine::GameObject* role = FindRole(id)) role->transform()->setEulerAngles({0, 180, 0});
    Answer(methodName, true);
}

void RoleManager::HidePart(const std::string& roleID, std::string_view letters) { SetParts(roleID, letters, false); }

void RoleManager::ShowPart(const std::string& roleID, std::string_view letters) { SetParts(roleID, letters, true); }

void RoleManager::RestPart(const std::string& roleID) {
    auto role = Role_Parts.find(roleID);
    if (role == Role_Parts.end()) {
        engine::Debug::LogError("no body parts registered for role " + roleID);
        return;
    }
    for (auto& [letter, part] : role->second) {
        if (letter != RoleSetting::RipplesEff) SetPartRenderer(role->second, letter, true);
    }
}

void RoleManager::ShowRole(const std::string& roleID, bool isShow, const std::string& methodName) {
    engine::GameObject* role = FindRole(roleID);
    if (!role) {
        engine::Debug::LogError("ShowRole: unknown role " + roleID);
        return;
    }
    role->SetActive(isShow);
    Answer(methodName, true);
}

void RoleManager::GetPart(const std::string& roleID, engine::GameObject* obj) {
    // Filled apart and then moved over the old entry, so letters from an earlier object do not
    // linger. A null object leaves an empty entry, which still counts as registered in SetParts.
    // If two meshes share a letter, the one visited last is kept.
    RolePartMap parts;
    if (obj) {
        for (auto* renderer : obj->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
            if (auto letter = SingleCharacter(renderer->gameObject()->name())) parts[*letter] = renderer->transform();
        }
    }
    Role_Parts[roleID] = std::move(parts);
}

bool RoleManager::GetObjBones(const std::string& id) {
    engine::GameObject* role = FindRole(id);
    engine::Transform* bip = role ? stage::UtilityTools::FindChildRecursion(role->transform(), RoleSetting::BoneName) : nullptr;
    if (!bip) {
        engine::Debug::LogError(fmt::format("role {} has no bone \"{}\"", id, RoleSetting::BoneName));
        return false;
    }
    RoleBoneMap bones;
    // Walks the tree with its own stack instead of recursion. Children are pushed in reverse so
    // that the first child is popped first, giving depth-first order; this decides which transform
    // stays when two share a name, as the later visit overwrites the earlier.
    std::vector<engine::Transform*> stack{bip};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        bones[t->gameObject()->name()] = t;
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
    }
    engine::Debug::Log(fmt::format("裸模骨骼：{}", bones.size()));
    // Replaced only after a complete walk; when the bone is missing, the early return leaves any
    // previous entry as it was.
    Role_BonesDic[id] = std::move(bones);
    return true;
}

// Clears the tables only; the scene objects themselves are not destroyed. The three tables held by
// pointer are created anew, with their log line, on the next access.
void RoleManager::ResetTables() {
    roleMaterials_.reset();
    roles_.reset();
    roleMeshControls_.reset();
    Role_Parts.clear();
    Role_BonesDic.clear();
    role_ModelTypes.clear();
    Role_IKCtrlDic.clear();
}

std::string ModifyNameOfBone::GetNewBoneName(const std::string& oldName) {
    // Tested before the finger rule, so a name containing both words follows this one. "L Hand"
    // becomes "L Hand_01" and "L Finger0" becomes "L Finger0_01", while "L Finger0_01" and "Spine"
    // stay as they are.
    if (oldName.find("Hand") != std::string::npos) return oldName + "_01";
    if (oldName.find("Finger") != std::string::npos && oldName.find("_01") == std::string::npos) return oldName + "_01";
    return oldName;
}

void UserData::SetUserName(const std::string& value, const std::string& methodName) {
    userName = value;
    Answer(methodName, true);
}

}  // namespace avatar
