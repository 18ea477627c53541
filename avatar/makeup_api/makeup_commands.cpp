/*
 * Turns a setter's name and its arguments into a call of the matching MakeUpManager function. Five
 * constant tables, split by value shape, map names to plain function pointers. A public entry
 * hands its table to Lookup and, when a row is found, calls the pointer with the role id, value
 * and key unchanged. Role checks, value conversion and the answer through the key are therefore
 * left to the setter. A new setter can be reached by name once it has a row in the table of its
 * shape.
 */
#include "avatar/makeup_api/makeup_commands.h"

#include <unordered_map>

#include "engine/core/debug.h"

namespace avatar {

namespace {

using M = MakeUpManager;
using FloatSetter = void (*)(const std::string&, float, const std::string&);
using TextSetter = void (*)(const std::string&, const std::string&, const std::string&);
using RecordSetter = void (*)(const std::string&, const ColourBytes&, const std::string&);
using FlagSetter = void (*)(const std::string&, bool, const std::string&);

// The returned pointer refers into the table, so it stays valid because the tables are
// function-local statics that never change. A miss is logged and gives null, and the callers then
// skip the call, so the callback key gets no answer. A name is known per shape: "SetDyeColor" is
// found among the colours but misses when it is sent to SetFloat.
template <class Setter>
const Setter* Lookup(const std::unordered_map<std::string, Setter>& table, const std::string& op) {
    auto it = table.find(op);
    if (it != table.end()) return &it->second;
    engine::Debug::LogError("makeup: no setter " + op + " of this kind");
    return nullptr;
}

// Built on the first call and kept from then on. A function pointer carries no default arguments,
// so the callback key must be passed even when it is empty. SetRegion is listed here because its
// preset index is a float and its signature fits.
const std::unordered_map<std::string, FloatSetter>& Floats() {
    static const std::unordered_map<std::string, FloatSetter> t = {
        {"SetEyebrowInfoAlpha", &M::SetEyebrowInfoAlpha},
        {"SetFacelinerInfoAlpha", &M::SetFacelinerInfoAlpha},
        {"SetFacelinerInfoPositionX", &M::SetFacelinerInfoPositionX},
        {"SetFacelinerInfoPositionY", &M::SetFacelinerInfoPositionY},
        {"SetFacelinerInfoSize", &M::SetFacelinerInfoSize},
        {"SetFacelinerInfoRotation", &M::SetFacelinerInfoRotation},
        {"SetEyelinerInfoAlpha", &M::SetEyelinerInfoAlpha},
        {"SetEyeMakeupInfoAlpha", &M::SetEyeMakeupInfoAlpha},
        {"SetPupilSize", &M::SetPupilSize},
        {"SetCorneaSize", &M::SetCorneaSize},
        {"SetWhitesLight", &M::SetWhitesLight},
        {"SetBlushInfoAlpha", &M::SetBlushInfoAlpha},
        {"SetLipGlossInfoAlpha", &M::SetLipGlossInfoAlpha},
        {"SetLipGlossWettability", &M::SetLipGlossWettability},
        {"SetLipGlossLacque", &M::SetLipGlossLacque},
        {"SetFlashPointDensity", &M::SetFlashPointDensity},
        {"SetFlashPointLight", &M::SetFlashPointLight},
        {"SetFlashPointSize", &M::SetFlashPointSize},
        {"SetSkinLight", &M::SetSkinLight},
        {"SetPermStrength", &M::SetPermStrength},
        {"SetPermFrequency", &M::SetPermFrequency},
        {"SetDyeStrength", &M::SetDyeStrength},
        {"SetFadeOffset", &M::SetFadeOffset},
        {"SetHairSaturability", &M::SetHairSaturability},
        {"SetRegion", &M::SetRegion},
    };
    return t;
}

// These setters are overloaded, and the table's pointer type picks the overload. For SetDyeColor
// that is the text version, neither the record one nor the engine::Color one.
const std::unordered_map<std::string, TextSetter>& ColourTexts() {
    static const std::unordered_map<std::string, TextSetter> t = {
        {"SetEyebrowInfoColor", &M::SetEyebrowInfoColor},     {"SetFacelinerInfoColor", &M::SetFacelinerInfoColor},
        {"SetEyelinerInfoColor", &M::SetEyelinerInfoColor},   {"SetEyeMakeupInfoColor", &M::SetEyeMakeupInfoColor},
        {"SetPupilInfoColor", &M::SetPupilInfoColor},         {"SetBlushInfoColor", &M::SetBlushInfoColor},
        {"SetLipGlossInfoColor", &M::SetLipGlossInfoColor},   {"SetDyeColor", &M::SetDyeColor},
        {"SetFadeColor", &M::SetFadeColor},                   {"SetHairColor", &M::SetHairColor},
        {"SetSkinColor", &M::SetSkinColor},
    };
    return t;
}

// Same names as in ColourTexts except SetSkinColor, which is declared for a colour text alone.
// Sending "SetSkinColor" with a record therefore ends in the logged miss.
const std::unordered_map<std::string, RecordSetter>& ColourRecords() {
    static const std::unordered_map<std::string, RecordSetter> t = {
        {"SetEyebrowInfoColor", &M::SetEyebrowInfoColor},     {"SetFacelinerInfoColor", &M::SetFacelinerInfoColor},
        {"SetEyelinerInfoColor", &M::SetEyelinerInfoColor},   {"SetEyeMakeupInfoColor", &M::SetEyeMakeupInfoColor},
        {"SetPupilInfoColor", &M::SetPupilInfoColor},         {"SetBlushInfoColor", &M::SetBlushInfoColor},
        {"SetLipGlossInfoColor", &M::SetLipGlossInfoColor},   {"SetDyeColor", &M::SetDyeColor},
        {"SetFadeColor", &M::SetFadeColor},                   {"SetHairColor", &M::SetHairColor},
    };
    return t;
}

// Shares its pointer type with ColourTexts, so the compiler accepts a row placed in the wrong one
// of the two. SetPupilInfoTexture cannot be listed, as it takes two bundle names.
const std::unordered_map<std::string, TextSetter>& Textures() {
    static const std::unordered_map<std::string, TextSetter> t = {
        {"SetEyebrowInfoTexture", &M::SetEyebrowInfoTexture},
        {"SetFaceLineInfoTexture", &M::SetFaceLineInfoTexture},
        {"SetEyelinerInfoTexture", &M::SetEyelinerInfoTexture},
        {"SetEyeMakeupInfoTexture", &M::SetEyeMakeupInfoTexture},
        {"SetEyeMakeupInfoArea", &M::SetEyeMakeupInfoArea},
        {"SetEyeLidInfoTexture", &M::SetEyeLidInfoTexture},
        {"SetEyeLidBumpTexture", &M::SetEyeLidBumpTexture},
        {"SetEyeLashesInfoTexture", &M::SetEyeLashesInfoTexture},
        {"SetBlushInfoTexture", &M::SetBlushInfoTexture},
        {"SetLipGlossInfoTexture", &M::SetLipGlossInfoTexture},
        {"SetDyeRegion", &M::SetDyeRegion},
    };
    return t;
}

const std::unordered_map<std::string, FlagSetter>& Flags() {
    static const std::unordered_map<std::string, FlagSetter> t = {
        {"SetEyeMakeupInfoColorOri", &M::SetEyeMakeupInfoColorOri},
        {"SetFlashPoint", &M::SetFlashPoint},
    };
    return t;
}

}  // namespace

// The value goes in unscaled: 0.5 for SetFacelinerInfoPositionX reaches the setter as 0.5 and
// becomes pixel 220 + 292 = 512 there.
void MakeupCommands::SetFloat(const std::string& op, const std::string& roleID, float value, const std::string& key) {
    if (auto* set = Lookup(Floats(), op)) (*set)(roleID, value, key);
}
void MakeupCommands::SetColorText(const std::string& op, const std::string& roleID, const std::string& colour,
                                  const std::string& key) {
    if (auto* set = Lookup(ColourTexts(), op)) (*set)(roleID, colour, key);
}
void MakeupCommands::SetColorRecord(const std::string& op, const std::string& roleID, const ColourBytes& record,
                                    const std::string& key) {
    if (auto* set = Lookup(ColourRecords(), op)) (*set)(roleID, record, key);
}
// Returning from here does not mean the texture is in place, since the setter answers through the
// key when its load reports.
void MakeupCommands::SetTexture(const std::string& op, const std::string& roleID, const std::string& abName,
                                const std::string& key) {
    if (auto* set = Lookup(Textures(), op)) (*set)(roleID, abName, key);
}
void MakeupCommands::SetFlag(const std::string& op, const std::string& roleID, bool value, const std::string& key) {
    if (auto* set = Lookup(Flags(), op)) (*set)(roleID, value, key);
}

}  // namespace avatar
