/*
 * Applies the makeup settings a host sends by role id to that role's makeup component. A setter
 * finds the component in one shared table, converts the input to the units the component stores,
 * writes the field and then answers the host through the callback key it was given. Texture
 * setters work in two steps: they start a load, and the field is written and the key answered only
 * when that load reports, after a second look-up of the role. A complete role record is replayed
 * through these same setters or, for a first set-up, mostly through the component's own methods.
 * Calls for a role that is not in the table change nothing and get no answer.
 */
#include "avatar/makeup_api/makeup_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "avatar/registry/role_manager.h"
#include "core/callback_manager.h"
#include "content/bundle_manager.h"
#include "core/app_const.h"
#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/gfx/material.h"
#include "engine/gfx/texture.h"
#include "engine/io/path.h"
#include "records/custom_color.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace avatar {

namespace {

using TextureField = TexturePtr MakeupFields::*;

// An empty key means that nobody is waiting for the result. Record application relies on this: it
// runs dozens of setters without a key, and none of them reaches the callback manager.
void Answer(const std::string& key, bool ok) {
    if (!key.empty()) stage::CallBackManager::instance().callBack(key, ok);
}

// Returns null, after logging with the caller's name, both for an unknown id and for an entry
// whose reference is empty. The pointer is borrowed from the table, so use it within the current
// call and look the role up again in any callback that runs later.
makeup* Find(const std::string& roleID, const char* op) {
    auto& table = MakeUpManager::makeups();
    auto it = table.find(roleID);
    makeup* m = it == table.end() ? nullptr : it->second.get();
    if (!m) engine::Debug::LogError(fmt::format("{}: role {} has no makeup", op, roleID));
    return m;
}

// Writes a value field and answers true at once.
template <class Write>
void Value(const char* op, const std::string& roleID, const std::string& key, Write&& write) {
    // A missing role ends here without an answer, so the host gets no false for it; the log line
    // from Find is the only trace.
    makeup* m = Find(roleID, op);
    if (!m) return;
    // The write comes before the answer, so a host that reacts inside the callback already sees
    // the new value.
    write(*m);
    Answer(key, true);
}

engine::Color FromRecord(const Tutorial::CustomColor& c) { return {c.r(), c.g(), c.b(), c.a()}; }

// Turns a parse failure into an empty optional, so that a bad record leaves the current colour
// alone. Only ParseError is caught; any other exception passes through to the caller.
std::optional<engine::Color> ParseRecord(const char* op, const ColourBytes& bytes) {
    try {
        return FromRecord(records::Parse<Tutorial::CustomColor>(bytes));
    } catch (const records::ParseError& e) {
        engine::Debug::LogError(fmt::format("{}: the colour record does not parse: {}", op, e.what()));
        return std::nullopt;
    }
}

// Yields null for a missing parameter, a missing asset or an asset that is not a texture, so
// callers need a single test. Locking the object's own weak reference joins its existing
// ownership; building a new shared pointer from the raw one would create a second owner and a
// double delete.
TexturePtr AsTexture(const stage::HandlerParamPtr& hp) {
    engine::Object* o = hp ? hp->assetObj.get() : nullptr;
    auto* t = dynamic_cast<engine::Texture*>(o);
    return t ? t->weak_from_this().lock() : nullptr;
}

// A texture setter: the load's texture goes into `field` when it reports.
void TextureSetter(const char* op, const std::string& roleID, const std::string& abName, const std::string& key,
                   TextureField field, bool logTime = false) {
    // Checks the role before the load starts, so an unknown role costs no bundle request. An empty
    // name also stops here: the field keeps its texture and the key is not answered.
    if (!Find(roleID, op)) return;
    if (abName.empty()) return;
    // The strings are captured by value because the load may report after this call has returned.
    // op is captured as a bare pointer, so it has to be a string literal, as the #Name in the
    // setter macro is.
    MakeUpManager::SetMekeUpTexture(roleID, abName, [op, roleID, abName, key, field, logTime](const stage::HandlerParamPtr& hp) {
        // The role may have gone while the load ran.
        makeup* m = Find(roleID, op);
        if (!m) return;
        bool ok = false;
        if (TexturePtr t = AsTexture(hp)) {
            // The field is written only when a texture arrived. After a failed load the previous
            // texture stays in place and the host is answered false.
            static_cast<MakeupFields&>(*m).*field = std::move(t);
            ok = true;
            if (logTime)
                engine::Debug::Log(fmt::format("Load     {}   End  :{}", abName, engine::Time::realtimeSinceStartup()));
        } else {
            engine::Debug::Log(abName + "未找到！");
        }
        Answer(key, ok);
    });
}

// round(v) with halves to the even neighbour, plus offset; none when the
// result is not a 32-bit integer.
std::optional<int> RoundedPixel(float scaled, int offset) {
    // NaN must be turned away first: each range comparison below is false for NaN, so it would
    // otherwise reach the cast, which is undefined for it.
    if (!std::isfinite(scaled)) return std::nullopt;
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(static_cast<double>(scaled));
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return std::nullopt;
    // The sum is formed in double, which holds each 32-bit integer exactly, so adding the offset
    // cannot overflow before the second range test. A rounded value of 2147483647 with offset 220
    // passes the first test and is refused by the second.
    const double sum = r + offset;
    if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(sum);
}

// The result is the preset's face-region flag, its grey value and its centre point. Only the
// centre depends on the sex: y is 0.53 for female and 0.56 otherwise. Comparing a float with 21 is
// exact here because small whole numbers have exact float representations.
std::optional<MakeUpManager::RegionPreset> BuiltInPreset(bool female, float index) {
    // The one preset every record application selects; the camera's tables
    // replace this lookup with every preset.
    if (index != 21) return std::nullopt;
    return MakeUpManager::RegionPreset{true, 154, female ? engine::Vector2{0.5f, 0.53f} : engine::Vector2{0.5f, 0.56f}};
}

// A missing texture gives a warning and null. Callers must test for null before setting it, or the
// material would lose the map it has.
TexturePtr BuiltInTexture(const char* path) {
    auto* t = engine::Resources::Load<engine::Texture>(path);
    if (!t) engine::Debug::LogWarning(std::string("makeup: the built-in texture ") + path + " is missing; the material keeps its own");
    return t ? t->weak_from_this().lock() : nullptr;
}

// Online bundle mode: the face and body maps come with the app instead of
// the downloaded role, and go onto the parts of the current role.
void ApplyBuiltInBaseTextures() {
    const auto parts = RoleManager::Role_Parts.find(stage::AppConst::currentRoleID);
    if (parts == RoleManager::Role_Parts.end()) {
        engine::Debug::LogWarning("makeup: no role under the current role id " + stage::AppConst::currentRoleID +
                                  "; the built-in base textures are not applied");
        return;
    }
    const TexturePtr headDiffuse = BuiltInTexture("Female_head_Diffuse");
    const TexturePtr headNormal = BuiltInTexture("Female_head_Normal");
    const TexturePtr bodyDiffuse = BuiltInTexture("Female_body_Diffuse");
    // Parts whose object has no skinned renderer are skipped. The part under the letter H may
    // carry several materials, so each is checked by name; other parts are judged by their shared
    // material alone. The name searches are case-sensitive, so "Head" does not match "head".
    for (const auto& [letter, part] : parts->second) {
        engine::Transform* t = part.get();
        auto* skin = t ? t->gameObject()->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
        if (!skin) continue;
        if (letter == u'H') {
            for (const MaterialPtr& m : skin->materials()) {
                if (!m || m->name().find("head") == std::string::npos) continue;
                if (headDiffuse) m->SetTexture("_MainTex", headDiffuse);
                if (headNormal) m->SetTexture("_BumpMap", headNormal);
            }
        } else if (const MaterialPtr m = skin->sharedMaterial(); m && bodyDiffuse &&
                                                                 m->name().find("body") != std::string::npos) {
            m->SetTexture("_MainTex", bodyDiffuse);
        }
    }
}

// The table is a function-local static, so it is built on first use and does not depend on the
// order in which other files' globals are initialised.
std::map<std::string, engine::Ref<makeup>>& Table() {
    static std::map<std::string, engine::Ref<makeup>> table;
    return table;
}

}  // namespace

std::map<std::string, engine::Ref<makeup>>& MakeUpManager::makeups() { return Table(); }

// Drops the components together with the three replaceable hooks. Afterwards textures load through
// the bundle manager and regions come from the built-in preset, but SetRegion for a known preset
// stops with an error until roleModelType is set again, because it has no built-in substitute.
void MakeUpManager::ResetTables() {
    Table().clear();
    textureLoader = nullptr;
    roleModelType = nullptr;
    regionPresets = nullptr;
}

// Accepts 3, 4, 6 or 8 hexadecimal digits in either case, without a leading '#'. The '#' is added
// here, so a text that brings its own fails on that character. Anything else yields no colour
// rather than a partial one.
std::optional<engine::Color> MakeUpManager::ParseHtmlColour(const std::string& text) {
    const std::string s = "#" + text;
    const std::size_t n = s.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    // Eight entries cover the longest accepted form, and the length test above keeps the loop
    // inside them.
    int digits[8] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i + 1];
        if (c >= '0' && c <= '9') digits[i] = c - '0';
        else if (c >= 'a' && c <= 'f') digits[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digits[i] = c - 'A' + 10;
        else return std::nullopt;
    }
    // Alpha starts at 255, so the 3 and 6 digit forms, which carry none, come out opaque.
    int channel[4] = {0, 0, 0, 255};
    // Short forms repeat each digit, which equals multiplying by 17: "F80" has digits 15, 8, 0 and
    // gives 255, 136, 0. Long forms join pairs: in "FF8000" the second pair is 8 * 16 + 0 = 128.
    // Forms of 4 and 8 digits run a fourth round that replaces the default alpha.
    for (std::size_t k = 0; k < (n == 3 || n == 6 ? 3u : 4u); ++k)
        channel[k] = n <= 4 ? digits[k] * 17 : digits[2 * k] * 16 + digits[2 * k + 1];
    return engine::Color{channel[0] / 255.f, channel[1] / 255.f, channel[2] / 255.f, channel[3] / 255.f};
}

// ---- value setters ----
#define STAGE_FLOAT_SETTER(Name, Field)                                                                       \
    void MakeUpManager::Name(const std::string& roleID, float v, const std::string& methodName) {             \
        Value(#Name, roleID, methodName, [v](makeup& m) { m.Field = v; });                                    \
    }
// These store the number exactly as received, with no clamping or range check, so any limit has to
// be kept by the host or by whatever reads the field. A true answer means the value was stored.
STAGE_FLOAT_SETTER(SetEyebrowInfoAlpha, EyebrowAlpha)
STAGE_FLOAT_SETTER(SetFacelinerInfoAlpha, FacelinerAlpha)
STAGE_FLOAT_SETTER(SetEyelinerInfoAlpha, EyelineAlpha)
STAGE_FLOAT_SETTER(SetEyeMakeupInfoAlpha, EyeMakeupeAlpha)
STAGE_FLOAT_SETTER(SetPupilSize, PupilSize)
STAGE_FLOAT_SETTER(SetCorneaSize, CorneaSize)
STAGE_FLOAT_SETTER(SetWhitesLight, WhitesLight)
STAGE_FLOAT_SETTER(SetBlushInfoAlpha, BlushAlpha)
STAGE_FLOAT_SETTER(SetLipGlossInfoAlpha, LipGlossAlpha)
STAGE_FLOAT_SETTER(SetLipGlossWettability, LipGlossWettability)
STAGE_FLOAT_SETTER(SetLipGlossLacque, LipGlossLacque)
STAGE_FLOAT_SETTER(SetFlashPointDensity, FlashPointDensity)
STAGE_FLOAT_SETTER(SetFlashPointLight, FlashPointLight)
STAGE_FLOAT_SETTER(SetFlashPointSize, FlashPointSize)
STAGE_FLOAT_SETTER(SetSkinLight, SkinLight)
STAGE_FLOAT_SETTER(SetPermStrength, PermStrength)
STAGE_FLOAT_SETTER(SetPermFrequency, PermFrequency)
STAGE_FLOAT_SETTER(SetDyeStrength, DyeStrength)
STAGE_FLOAT_SETTER(SetFadeOffset, FadeOffset)
#undef STAGE_FLOAT_SETTER

void MakeUpManager::SetFacelinerInfoPositionX(const std::string& roleID, float posx, const std::string& methodName) {
    makeup* m = Find(roleID, "SetFacelinerInfoPositionX");
    if (!m) return;
    // Maps the host's 0..1 onto face-texture pixels 220 to 804; 0.5 gives 292 + 220 = 512. Values
    // outside 0..1 are not clamped and land outside that span.
    const auto x = RoundedPixel(posx * 584.f, 220);
    // When the pixel does not fit an int, the old coordinate stays and the key is not answered.
    if (!x) return engine::Debug::LogError(fmt::format("SetFacelinerInfoPositionX: {} is out of range", posx));
    m->m_DecalPosition.x = *x;
    Answer(methodName, true);
}

void MakeUpManager::SetFacelinerInfoPositionY(const std::string& roleID, float posy, const std::string& methodName) {
    makeup* m = Find(roleID, "SetFacelinerInfoPositionY");
    if (!m) return;
    // The axis is flipped, because the host's value grows downward while decal centres count up
    // from the lower left. An input of 0 gives 440 + 200 = 640, 0.5 gives 420 and 1 gives 200.
    const auto y = RoundedPixel((1.f - posy) * 440.f, 200);
    if (!y) return engine::Debug::LogError(fmt::format("SetFacelinerInfoPositionY: {} is out of range", posy));
    m->m_DecalPosition.y = *y;
    Answer(methodName, true);
}

void MakeUpManager::SetFacelinerInfoSize(const std::string& roleID, float size, const std::string& methodName) {
    // The host's size is scaled by five before it is stored, so 0.2 becomes a decal size of 1.
    Value("SetFacelinerInfoSize", roleID, methodName, [size](makeup& m) { m.m_DecalSize = size * 5; });
}

void MakeUpManager::SetFacelinerInfoRotation(const std::string& roleID, float angle, const std::string& methodName) {
    // The input is a fraction of a full turn: 0.25 is stored as 90.
    Value("SetFacelinerInfoRotation", roleID, methodName, [angle](makeup& m) { m.m_Rotate = angle * 360; });
}

void MakeUpManager::SetEyeMakeupInfoColorOri(const std::string& roleID, bool ori, const std::string& methodName) {
    Value("SetEyeMakeupInfoColorOri", roleID, methodName, [ori](makeup& m) { m.EyeMakeupeColorOri = ori; });
}

void MakeUpManager::SetFlashPoint(const std::string& roleID, bool isOpen, const std::string& methodName) {
    Value("SetFlashPoint", roleID, methodName, [isOpen](makeup& m) { m.IsFlashPoint = isOpen; });
}

void MakeUpManager::SetHairSaturability(const std::string& roleID, float value, const std::string& methodName) {
    // Replaces only the saturation; hue and brightness are taken from the colour stored now, so
    // calls do not add up. Black has brightness 0 and therefore stays black whatever saturation is
    // asked for. A hair colour set later overrides the result.
    Value("SetHairSaturability", roleID, methodName, [value](makeup& m) {
        float h = 0, s = 0, v = 0;
        engine::Color::RGBToHSV(m.HairColor, h, s, v);
        m.HairColor = engine::Color::HSVToRGB(h, value, v);
    });
}

// ---- colour setters ----
#define STAGE_COLOUR_SETTER(Name, Field)                                                                      \
    void MakeUpManager::Name(const std::string& roleID, const std::string& colour, const std::string& methodName) { \
        const engine::Color c = ParseHtmlColour(colour).value_or(MakeupFields::kNoColor);                      \
        Value(#Name, roleID, methodName, [c](makeup& m) { m.Field = c; });                                    \
    }                                                                                                         \
    void MakeUpManager::Name(const std::string& roleID, const ColourBytes& record, const std::string& methodName) { \
        if (!Find(roleID, #Name)) return;                                                                     \
        const auto c = ParseRecord(#Name, record);                                                            \
        if (!c) return;                                                                                       \
        Value(#Name, roleID, methodName, [c](makeup& m) { m.Field = *c; });                                   \
    }
// Each name gets two overloads that differ on bad input. A colour text that does not parse stores
// kNoColor and still answers true, while a record that does not parse leaves the field untouched
// and gives no answer. The record form looks the role up before parsing, so an unknown role is
// reported as such and not as a bad record.
STAGE_COLOUR_SETTER(SetEyebrowInfoColor, EyebrowColor)
STAGE_COLOUR_SETTER(SetFacelinerInfoColor, FacelinerColor)
STAGE_COLOUR_SETTER(SetEyelinerInfoColor, EyelinerColor)
STAGE_COLOUR_SETTER(SetEyeMakeupInfoColor, EyeMakeupeColor)
STAGE_COLOUR_SETTER(SetPupilInfoColor, PupileColor)
STAGE_COLOUR_SETTER(SetBlushInfoColor, BlushColor)
STAGE_COLOUR_SETTER(SetLipGlossInfoColor, LipGlossColor)
STAGE_COLOUR_SETTER(SetDyeColor, DyeColor)
STAGE_COLOUR_SETTER(SetFadeColor, FadeColor)
STAGE_COLOUR_SETTER(SetHairColor, HairColor)
#undef STAGE_COLOUR_SETTER

void MakeUpManager::SetSkinColor(const std::string& roleID, const std::string& colour, const std::string& methodName) {
    // Skin colour has only this text form, and the role record also carries it as text, in its
    // skintexture field. Text that does not parse stores kNoColor.
    const engine::Color c = ParseHtmlColour(colour).value_or(MakeupFields::kNoColor);
    Value("SetSkinColor", roleID, methodName, [c](makeup& m) { m.SkinColor = c; });
}

// A third overload for callers that already hold a colour; it skips both parsers, so it has no
// failure other than a missing role.
void MakeUpManager::SetDyeColor(const std::string& roleID, engine::Color colour, const std::string& methodName) {
    Value("SetDyeColor", roleID, methodName, [colour](makeup& m) { m.DyeColor = colour; });
}

// ---- texture setters ----
#define STAGE_TEXTURE_SETTER(Name, Field, ...)                                                                \
    void MakeUpManager::Name(const std::string& roleID, const std::string& abName, const std::string& methodName) { \
        TextureSetter(#Name, roleID, abName, methodName, &MakeupFields::Field __VA_ARGS__);                  \
    }
// The macro's last parameter is normally empty. For the face-line texture the blank argument
// before true puts a comma into __VA_ARGS__, so the call gains a further argument, logTime, and
// its load end is logged.
STAGE_TEXTURE_SETTER(SetEyebrowInfoTexture, EBrowTexture)
STAGE_TEXTURE_SETTER(SetFaceLineInfoTexture, FaceLineTexture, , true)
STAGE_TEXTURE_SETTER(SetEyelinerInfoTexture, EyelinerTexture)
STAGE_TEXTURE_SETTER(SetEyeMakeupInfoTexture, EyeMakeupeTexture)
STAGE_TEXTURE_SETTER(SetEyeMakeupInfoArea, EyeMakeupArea)
STAGE_TEXTURE_SETTER(SetEyeLidInfoTexture, EyeLidTexture)
STAGE_TEXTURE_SETTER(SetEyeLidBumpTexture, EyeLidBumpTexture)
STAGE_TEXTURE_SETTER(SetEyeLashesInfoTexture, EyeLashesTexture)
STAGE_TEXTURE_SETTER(SetBlushInfoTexture, BlushTexture)
STAGE_TEXTURE_SETTER(SetLipGlossInfoTexture, LipGlossTexture)
STAGE_TEXTURE_SETTER(SetDyeRegion, DyeRegion)
#undef STAGE_TEXTURE_SETTER

void MakeUpManager::SetPupilInfoTexture(const std::string& roleID, const std::string& diffAbName,
                                        const std::string& maskAbName, const std::string& methodName) {
    if (!Find(roleID, "SetPupilInfoTexture")) return;
    // Both names are needed. With either one empty nothing is loaded, so a new diffuse map is not
    // paired with an old mask.
    if (diffAbName.empty() || maskAbName.empty()) return;
    // The two loads may report in either order; the host hears the second
    // report, which is true only when both textures were found.
    auto success = std::make_shared<bool>(true);
    // Builds one handler per texture. The success flag lives on the heap because both handlers
    // share it and may run after this function has returned; once either load fails it stays
    // false. A texture that did arrive is kept even if its partner is missing.
    const auto report = [roleID, methodName, success](const std::string& name, TexturePtr MakeupFields::*field) {
        return [roleID, methodName, success, name, field](const stage::HandlerParamPtr& hp) {
            makeup* m = Find(roleID, "SetPupilInfoTexture");
            if (!m) return;
            if (TexturePtr t = AsTexture(hp)) {
                static_cast<MakeupFields&>(*m).*field = std::move(t);
            } else {
                engine::Debug::Log(name + "未找到！");
                *success = false;
            }
            Answer(methodName, *success);
        };
    };
    SetMekeUpTexture(roleID, diffAbName, report(diffAbName, &MakeupFields::PupilTexture));
    SetMekeUpTexture(roleID, maskAbName, report(maskAbName, &MakeupFields::PupilMaskTexture));
}

void MakeUpManager::SetMekeUpTexture(const std::string& roleID, const std::string& abName, stage::LoadCallBackHandler load) {
    auto& table = makeups();
    auto it = table.find(roleID);
    // Returns without calling the handler, so a caller that must report an unknown role has to
    // check for it beforehand, as the texture setters do.
    if (it == table.end() || !it->second) return;
    // The name comes from the host or a record, so it is checked before either loader sees it; a
    // replacement textureLoader gets the same protection as the bundle manager.
    if (!engine::Path::IsSafeRelative(abName)) {
        engine::Debug::LogError("makeup texture name refused (it would leave the bundle folder): " + abName);
        // A refused name is still reported, with only the asset name filled in. The handlers read
        // that as a texture not found, so the host hears false instead of waiting. Here the
        // handler runs before this function returns.
        auto failed = std::make_shared<stage::HandlerParam>();
        failed->assetName = abName;
        load(failed);
        return;
    }
    if (textureLoader) {
        textureLoader(abName, std::move(load));
        return;
    }
    stage::BundleManager::Instance().LoadTextureAsync(abName, std::move(load), nullptr, true, false);
}

// ---- region, set-up, records ----

void MakeUpManager::SetRegion(const std::string& roleID, float index, const std::string& methodName) {
    makeup* m = Find(roleID, "SetRegion");
    if (!m) return;
    // A conditional with one temporary operand yields a temporary, so presets refers to a copy
    // whose life the reference extends to the end of the function. Replacing regionPresets during
    // the call does not affect it.
    const RegionPresetLookup& presets = regionPresets ? regionPresets : RegionPresetLookup(BuiltInPreset);
    // This first look-up only asks whether the index has a preset, so the sex passed is
    // irrelevant. An index without one changes nothing, needs no stored template kind and is still
    // answered true.
    if (presets(true, index)) {
        const std::optional<ModelType> kind = roleModelType ? roleModelType(roleID) : std::nullopt;
        if (!kind) return engine::Debug::LogError("SetRegion: role " + roleID + " has no stored template kind");
        // The second look-up uses the role's real kind, because the centre point depends on it.
        // Each error return here leaves Region as it was and the key unanswered.
        const auto preset = presets(*kind == ModelType::Female, index);
        if (!preset || !preset->isHighLight)
            return engine::Debug::LogError(fmt::format("SetRegion: preset {} is not a face-region preset", index));
        m->Region = static_cast<float>(preset->FaceGray);
        // The ripple material is optional: without it the region value is still stored and the
        // answer is still true.
        if (auto ripples = RoleManager::FindMaterial(roleID, "Ripples")) {
            ripples->SetVector("_Center", {preset->CenterPoint.x, preset->CenterPoint.y, 0, 0});
            engine::Debug::Log(fmt::format("SetRegion:    roleID={} index={}  CenterPoint=({:.2f}, {:.2f})", roleID, index,
                                           preset->CenterPoint.x, preset->CenterPoint.y));
        }
    }
    Answer(methodName, true);
}

void MakeUpManager::InitMakeup(const std::string& id) {
    auto& table = makeups();
    auto it = table.find(id);
    makeup* m = it == table.end() ? nullptr : it->second.get();
    // A head material that is already set marks the component as initialised, so repeated calls do
    // nothing. If no "Face" material was found the field stays null, and a later call goes through
    // the whole set-up again.
    if (!m || m->m_HeadMaterial) return;
    m->m_HeadMaterial = RoleManager::FindMaterial(id, "Face");
    m->m_BodyMaterial = RoleManager::FindMaterial(id, "Body");
    m->m_LashesMaterial = RoleManager::FindMaterial(id, "Lashes");
    m->m_EyeMaterial = RoleManager::FindMaterial(id, "Eye");
    m->m_BlitMaterial = RoleManager::FindMaterial(id, "Blit");
    m->LY_Material = RoleManager::FindMaterial(id, "Ripples");
    engine::Debug::Log("材质球设置完成");
    if (stage::AppConst::BundleMode && stage::AppConst::BundleOnline) ApplyBuiltInBaseTextures();
    // The compositor takes the face and body maps as they are now as its base.
    m->Init(id);
}

// A null colour becomes an empty byte string.
ColourBytes MakeUpManager::CustomColorToByte(const Tutorial::CustomColor* color) {
    if (!color) return {};
    return records::Encode(*color);
}

void MakeUpManager::InitMakeupInfo(const Tutorial::RoleInfoPB& r, bool isInit) {
    const std::string& id = r.roleid();
    if (!Find(id, "InitMakeupInfo")) return;
    // The region is set first and for both paths. Index 21 is the one the built-in preset table
    // knows, and without a key this step is silent towards the host.
    SetRegion(id, 21);

    if (!isInit) {
        // Through the setters, unanswered; an absent colour keeps the role's own.
        const auto colour = [&id](bool has, const Tutorial::CustomColor& c,
                                  void (*set)(const std::string&, const ColourBytes&, const std::string&)) {
            // The colour is encoded to bytes and parsed again inside the setter, so it takes the
            // same route as a record sent by the host.
            if (has) set(id, CustomColorToByte(&c), {});
        };
        // Plain numbers are written whether or not the record set them, since protobuf gives an
        // unset number its default. Empty texture names are different: the setter ignores them and
        // the role keeps its texture.
        SetEyebrowInfoAlpha(id, r.eyebrowalpha());
        colour(r.has_eyebrowcolor(), r.eyebrowcolor(), &SetEyebrowInfoColor);
        SetEyebrowInfoTexture(id, r.ebrowtexture());
        colour(r.has_facelinercolor(), r.facelinercolor(), &SetFacelinerInfoColor);
        SetFaceLineInfoTexture(id, r.facelinetexture());
        SetFacelinerInfoAlpha(id, r.facelineralpha());
        SetFacelinerInfoPositionX(id, r.facelinex());
        SetFacelinerInfoPositionY(id, r.faceliney());
        SetFacelinerInfoRotation(id, r.faceliner());
        SetFacelinerInfoSize(id, r.facelines());
        SetEyelinerInfoTexture(id, r.eyelinertexture());
        SetEyelinerInfoAlpha(id, r.eyelinealpha());
        colour(r.has_eyelinercolor(), r.eyelinercolor(), &SetEyelinerInfoColor);
        SetEyeMakeupInfoTexture(id, r.eyemakeupetexture());
        SetEyeMakeupInfoAlpha(id, r.eyemakeupealpha());
        SetEyeMakeupInfoColorOri(id, r.isorieyemekeupcolor());
        colour(r.has_eyemakeupecolor(), r.eyemakeupecolor(), &SetEyeMakeupInfoColor);
        SetEyeLidInfoTexture(id, r.eyelidtexture());
        SetEyeLidBumpTexture(id, r.eyelidbumptexture());
        SetEyeLashesInfoTexture(id, r.eyelashestexture());
        SetPupilSize(id, r.pupilsize());
        SetCorneaSize(id, r.corneasize());
        SetPupilInfoTexture(id, r.pupiltexture(), r.pupilmasktexture());
        colour(r.has_pupilecolor(), r.pupilecolor(), &SetPupilInfoColor);
        SetWhitesLight(id, r.whiteslight());
        SetBlushInfoTexture(id, r.blushtexture());
        SetBlushInfoAlpha(id, r.blushalpha());
        colour(r.has_blushcolor(), r.blushcolor(), &SetBlushInfoColor);
        SetLipGlossInfoTexture(id, r.lipglosstexture());
        SetLipGlossInfoAlpha(id, r.lipglossalpha());
        colour(r.has_lipglosscolor(), r.lipglosscolor(), &SetLipGlossInfoColor);
        SetLipGlossWettability(id, r.lipglosswettability());
        SetLipGlossLacque(id, r.lipglosslacque());
        SetFlashPoint(id, r.isflashpoint());
        SetFlashPointDensity(id, r.flashpointdensity());
        SetFlashPointLight(id, r.flashpointlight());
        SetFlashPointSize(id, r.flashpointsize());
        // The test is needed because an empty text does not parse, and SetSkinColor would then
        // replace the role's skin colour with kNoColor.
        if (!r.skintexture().empty()) SetSkinColor(id, r.skintexture());
        SetSkinLight(id, r.skinlight());
        SetPermStrength(id, r.permstrength());
        SetPermFrequency(id, r.permfrequency());
        SetDyeStrength(id, r.dyestrength());
        // SetDyeColor has three overloads; the parameter type of the lambda's set argument selects
        // the one that takes record bytes.
        colour(r.has_dyecolor(), r.dyecolor(), &SetDyeColor);
        SetDyeRegion(id, r.dyeregiontexture());
        SetFadeOffset(id, r.fadeoffset());
        colour(r.has_fadecolor(), r.fadecolor(), &SetFadeColor);
        colour(r.has_haircolor(), r.haircolor(), &SetHairColor);
        return;
    }

    // Straight into the component, drawn at once; textures when they report.
    makeup* m = Find(id, "InitMakeupInfo");
    const auto texture = [&id](const std::string& name, void (makeup::*set)(const TexturePtr&)) {
        if (name.empty()) return;
        // id is a reference into the record, which may be gone when the load reports, so the
        // handler copies it along with the name. It also finds the component anew and does not use
        // m for the same reason.
        SetMekeUpTexture(id, name, [id, name, set](const stage::HandlerParamPtr& hp) {
            makeup* target = Find(id, "InitMakeupInfo");
            if (!target) return;
            if (TexturePtr t = AsTexture(hp))
                (target->*set)(t);
            else
                engine::Debug::Log(name + "未找到！");
        });
    };
    const auto colour = [m](bool has, const Tutorial::CustomColor& c, void (makeup::*set)(engine::Color)) {
        if (has) (m->*set)(FromRecord(c));
    };
    m->SetEyebrowInfoAlpha(r.eyebrowalpha());
    colour(r.has_eyebrowcolor(), r.eyebrowcolor(), &makeup::SetEyebrowInfoColor);
    texture(r.ebrowtexture(), &makeup::SetEyebrowInfoTexture);
    colour(r.has_facelinercolor(), r.facelinercolor(), &makeup::SetFacelinerInfoColor);
    // Settings of a decal are applied only when the record names its texture, so a decal absent
    // from the record keeps the component's present values.
    if (!r.facelinetexture().empty()) {
        texture(r.facelinetexture(), &makeup::SetFaceLineInfoTexture);
        // The record's face-liner opacity goes with its texture, as every
        // other decal's does.
        m->SetFacelinerInfoAlpha(r.facelineralpha());
        // These four go through the manager's setters because the conversion from the record's
        // fractions to pixels, decal size and angle is done there. Passing the raw values on would
        // put the decal near the texture's corner.
        SetFacelinerInfoPositionX(id, r.facelinex());
        SetFacelinerInfoPositionY(id, r.faceliney());
        SetFacelinerInfoRotation(id, r.faceliner());
        SetFacelinerInfoSize(id, r.facelines());
    }
    if (!r.eyelinertexture().empty()) {
        texture(r.eyelinertexture(), &makeup::SetEyelinerInfoTexture);
        m->SetEyelinerInfoAlpha(r.eyelinealpha());
        colour(r.has_eyelinercolor(), r.eyelinercolor(), &makeup::SetEyelinerInfoColor);
    }
    if (!r.eyemakeupetexture().empty()) {
        texture(r.eyemakeupetexture(), &makeup::SetEyeMakeupInfoTexture);
        m->SetEyeMakeupInfoAlpha(r.eyemakeupealpha());
        m->SetEyeMakeupInfoColorOri(r.isorieyemekeupcolor());
        colour(r.has_eyemakeupecolor(), r.eyemakeupecolor(), &makeup::SetEyeMakeupInfoColor);
    }
    texture(r.eyelidtexture(), &makeup::SetEyeLidInfoTexture);
    texture(r.eyelidbumptexture(), &makeup::SetEyeLidBumpTexture);
    texture(r.eyelashestexture(), &makeup::SetEyeLashesInfoTexture);
    m->SetPupilSize(r.pupilsize());
    m->SetCorneaSize(r.corneasize());
    // Only the mask is tested here, while SetPupilInfoTexture needs both names. A record with a
    // mask but no diffuse texture therefore loads neither, yet its pupil colour is still applied.
    if (!r.pupilmasktexture().empty()) {
        SetPupilInfoTexture(id, r.pupiltexture(), r.pupilmasktexture());
        colour(r.has_pupilecolor(), r.pupilecolor(), &makeup::SetPupilInfoColor);
    }
    m->SetWhitesLight(r.whiteslight());
    if (!r.blushtexture().empty()) {
        texture(r.blushtexture(), &makeup::SetBlushInfoTexture);
        m->SetBlushInfoAlpha(r.blushalpha());
        colour(r.has_blushcolor(), r.blushcolor(), &makeup::SetBlushInfoColor);
    }
    if (!r.lipglosstexture().empty()) {
        texture(r.lipglosstexture(), &makeup::SetLipGlossInfoTexture);
        m->SetLipGlossInfoAlpha(r.lipglossalpha());
        colour(r.has_lipglosscolor(), r.lipglosscolor(), &makeup::SetLipGlossInfoColor);
        m->SetLipGlossWettability(r.lipglosswettability());
        m->SetLipGlossLacque(r.lipglosslacque());
    }
    // The flash point settings stand outside the lip gloss block, so they are applied even when
    // the record names no lip gloss texture.
    m->SetFlashPoint(r.isflashpoint());
    m->SetFlashPointDensity(r.flashpointdensity());
    m->SetFlashPointLight(r.flashpointlight());
    m->SetFlashPointSize(r.flashpointsize());
    // Skin colour is text in the record, so it goes through the manager's setter, which holds the
    // parser.
    if (!r.skintexture().empty()) SetSkinColor(id, r.skintexture());
    m->SetSkinLight(r.skinlight());
    m->SetPermStrength(r.permstrength());
    m->SetPermFrequency(r.permfrequency());
    m->SetDyeStrength(r.dyestrength());
    colour(r.has_dyecolor(), r.dyecolor(), &makeup::SetDyeColor);
    texture(r.dyeregiontexture(), &makeup::SetDyeRegion);
    m->SetFadeOffset(r.fadeoffset());
    colour(r.has_fadecolor(), r.fadecolor(), &makeup::SetFadeColor);
    colour(r.has_haircolor(), r.haircolor(), &makeup::SetHairColor);
}

}  // namespace avatar
