#pragma once
// MakeUpManager: the makeup API of the 3D roles, keyed by role id.
//
// Each setter converts its value, writes it into the value field of the
// role's `makeup` component (drawn by the component on its next update) and
// answers through the callback key when one is given. Texture setters load
// the named texture bundle first and answer when that load has reported;
// an empty name starts nothing and answers nothing. Besides the setters:
// set-up at role creation (InitMakeup), application of an appearance
// record's makeup fields (InitMakeupInfo) and the face-region highlight
// (SetRegion).
//
// Conventions: the role id comes first, the callback key last; an empty key
// means no answer. Colours are RGBA 0..1: a colour record's channels R, G,
// B, A; a colour text is an HTML hex colour without its leading '#' (RGB,
// RGBA, RRGGBB or RRGGBBAA) and one that does not parse stores transparent
// black. A role without an entry in `makeups` (unknown, deleted, or 2D) ends
// the call with an error in the log and no answer.
//
// `makeups` is filled by the role registry when it creates a role and
// emptied when it deletes one. Class-level only; main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "records/role_types.h"
#include "content/handler_param.h"
#include "engine/core/math.h"

namespace Tutorial {
class CustomColor;
class RoleInfoPB;
}  // namespace Tutorial

namespace avatar {

using ColourBytes = std::vector<std::uint8_t>;

class MakeUpManager {
public:
    MakeUpManager() = delete;

    // Role id -> the role's makeup component.
    static std::map<std::string, engine::Ref<makeup>>& makeups();

    // ---- seams filled by neighbouring subsystems ----
    // How a texture bundle is loaded; unset, the bundle facade's texture load.
    using TextureLoader = std::function<void(const std::string& abName, stage::LoadCallBackHandler load)>;
    static inline TextureLoader textureLoader;
    // The role's template kind as the registry stored it from its appearance
    // record; none for a role created without one. Filled by the registry.
    static inline std::function<std::optional<ModelType>(const std::string& roleId)> roleModelType;
    // A close-up preset of the camera's tables (female table, or the male one
    // for every other kind). None: `index` is no preset key.
    struct RegionPreset {
        bool isHighLight = true;  // false: a camera-position-only preset
        int FaceGray = 0;
        engine::Vector2 CenterPoint;
    };
    using RegionPresetLookup = std::function<std::optional<RegionPreset>(bool female, float index)>;
    // Unset: the preset record application needs (21) is built in; the
    // camera subsystem replaces it with its full tables.
    static inline RegionPresetLookup regionPresets;
    // Empties `makeups` and clears the seams (tests).
    static void ResetTables();

    // ---- value setters: answer true at once ----
    static void SetEyebrowInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    static void SetFacelinerInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    // Face-line centre, 0..1 across the decal area: x -> 220 + round(x * 584),
    // y -> 200 + round((1 - y) * 440), pixels, halves to the even neighbour.
    static void SetFacelinerInfoPositionX(const std::string& roleID, float posx, const std::string& methodName = {});
    static void SetFacelinerInfoPositionY(const std::string& roleID, float posy, const std::string& methodName = {});
    static void SetFacelinerInfoSize(const std::string& roleID, float size, const std::string& methodName = {});  // x5
    static void SetFacelinerInfoRotation(const std::string& roleID, float angle, const std::string& methodName = {});  // turns -> degrees
    static void SetEyelinerInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    static void SetEyeMakeupInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    static void SetEyeMakeupInfoColorOri(const std::string& roleID, bool ori, const std::string& methodName = {});
    static void SetPupilSize(const std::string& roleID, float size, const std::string& methodName = {});
    static void SetCorneaSize(const std::string& roleID, float size, const std::string& methodName = {});
    static void SetWhitesLight(const std::string& roleID, float light, const std::string& methodName = {});
    static void SetBlushInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    static void SetLipGlossInfoAlpha(const std::string& roleID, float alpha, const std::string& methodName = {});
    static void SetLipGlossWettability(const std::string& roleID, float degree, const std::string& methodName = {});
    static void SetLipGlossLacque(const std::string& roleID, float lacque, const std::string& methodName = {});
    static void SetFlashPoint(const std::string& roleID, bool isOpen, const std::string& methodName = {});
    static void SetFlashPointDensity(const std::string& roleID, float density, const std::string& methodName = {});
    static void SetFlashPointLight(const std::string& roleID, float light, const std::string& methodName = {});
    static void SetFlashPointSize(const std::string& roleID, float size, const std::string& methodName = {});
    static void SetSkinLight(const std::string& roleID, float light, const std::string& methodName = {});
    static void SetPermStrength(const std::string& roleID, float str, const std::string& methodName = {});
    static void SetPermFrequency(const std::string& roleID, float fre, const std::string& methodName = {});
    static void SetDyeStrength(const std::string& roleID, float str, const std::string& methodName = {});
    static void SetFadeOffset(const std::string& roleID, float off, const std::string& methodName = {});
    // Replaces the saturation of the current hair colour (no clamping); alpha 1.
    static void SetHairSaturability(const std::string& roleID, float value, const std::string& methodName = {});

    // ---- colour setters: a colour text, or a colour record (bytes) ----
#define STAGE_MAKEUP_COLOUR_SETTER(Name)                                                                      \
    static void Name(const std::string& roleID, const std::string& colour, const std::string& methodName = {}); \
    static void Name(const std::string& roleID, const ColourBytes& record, const std::string& methodName = {});
    STAGE_MAKEUP_COLOUR_SETTER(SetEyebrowInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetFacelinerInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetEyelinerInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetEyeMakeupInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetPupilInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetBlushInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetLipGlossInfoColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetDyeColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetFadeColor)
    STAGE_MAKEUP_COLOUR_SETTER(SetHairColor)
#undef STAGE_MAKEUP_COLOUR_SETTER
    static void SetSkinColor(const std::string& roleID, const std::string& colour, const std::string& methodName = {});
    // The console's overload: the colour stored unchanged.
    static void SetDyeColor(const std::string& roleID, engine::Color colour, const std::string& methodName = {});

    // ---- texture setters: answer the load's result when it reports ----
    static void SetEyebrowInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetFaceLineInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyelinerInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyeMakeupInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyeMakeupInfoArea(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyeLidInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyeLidBumpTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetEyeLashesInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetBlushInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetLipGlossInfoTexture(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    static void SetDyeRegion(const std::string& roleID, const std::string& abName, const std::string& methodName = {});
    // Two loads; each reports through the key (the caller sets it to expect
    // two reports) whether every load so far found its texture, so the
    // second report is true only when both were found. Either name empty:
    // nothing happens.
    static void SetPupilInfoTexture(const std::string& roleID, const std::string& diffAbName,
                                    const std::string& maskAbName, const std::string& methodName = {});

    // ---- further operations ----
    // Moves the role's face-region highlight to close-up preset `index`.
    static void SetRegion(const std::string& roleID, float index, const std::string& methodName = {});
    // Sets the role's makeup up once, while its face material is unset: the
    // role's materials from the registry, then (online bundle mode only) the
    // app's built-in face and body maps onto the parts of the role under
    // AppConst::currentRoleID, then the component's own set-up. A built-in
    // map that is missing leaves the material's own.
    static void InitMakeup(const std::string& id);
    // Applies the makeup fields of `roleInfo` to the role under its RoleID:
    // through the setters (drawn next frame) or, with isInit, straight into
    // the component (drawn at once). Colours the record lacks (and an empty
    // skin colour) keep the role's current colour. No answer.
    static void InitMakeupInfo(const Tutorial::RoleInfoPB& roleInfo, bool isInit);
    // A colour record's bytes; none serialises as an empty record.
    static ColourBytes CustomColorToByte(const Tutorial::CustomColor* color);
    // The texture load of every texture setter: when the role has a
    // component, loads `abName` and hands the report to `load`. A name that
    // would leave the bundle folder is refused (logged) and reported as a
    // load that found nothing.
    static void SetMekeUpTexture(const std::string& roleID, const std::string& abName, stage::LoadCallBackHandler load);

    // "#" + text parsed as an HTML hex colour; none when it does not parse.
    static std::optional<engine::Color> ParseHtmlColour(const std::string& text);
};

}  // namespace avatar
