/*
 * Stands in for the real makeup manager so that a test can read back, as plain text, what the
 * makeup component asked for. Two macros stamp out the setter overrides; each turns its arguments
 * into text through the matching Describe overload and appends one string to a list owned by the
 * test. The list keeps the calls in the order they arrived, so both values and order can be
 * compared. No override calls its base version, so the setters change no manager state.
 */
#pragma once
// A compositor that records each call it gets as "Name(value)" and draws
// nothing, for checking what the makeup component hands on and when.

#include <sstream>
#include <string>
#include <vector>

#include "avatar/makeup/makeup_manager.h"
#include "engine/gfx/texture.h"

namespace makeup_test {

// Default stream formatting drops trailing zeros and keeps six significant digits, so 1.0f reads
// "1" and 0.3f reads "0.3"; expected strings must be written that way.
inline std::string Describe(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
// The exact match for bool keeps a flag from converting to float and being written as 1 or 0.
inline std::string Describe(bool v) { return v ? "true" : "false"; }
inline std::string Describe(engine::Color c) {
    return Describe(c.r) + "," + Describe(c.g) + "," + Describe(c.b) + "," + Describe(c.a);
}
// A null pointer and a texture that is no longer alive both read "none"; name() is asked only of a
// live one.
inline std::string Describe(const avatar::MakeUp::TexturePtr& t) {
    return t && t->alive() ? t->name() : std::string("none");
}

class RecordingCompositor : public avatar::MakeUp::MakeupManager {
public:
    // The list is borrowed, so it must outlive this object; in return the test can still read it
    // after the compositor is gone.
    explicit RecordingCompositor(std::vector<std::string>* calls) : calls_(calls) {}

    void Initialize(avatar::ModelType g, Unit, avatar::MakeUp::MaterialPtr skin, avatar::MakeUp::MaterialPtr,
                    avatar::MakeUp::MaterialPtr, avatar::MakeUp::MaterialPtr, avatar::MakeUp::MaterialPtr hair,
                    avatar::MakeUp::MaterialPtr blit, engine::Vector3) override {
        // The base Initialize is not called, so the fields it shares with callers are filled here
        // by hand. The unnamed materials are dropped, and only the model type goes into the
        // recorded text.
        m_Gender = g;
        m_FaceMaterial = skin;
        m_HairMaterial = hair;
        blitGiven = blit;
        calls_->push_back("Initialize(" + std::to_string(static_cast<int>(g)) + ")");
    }
    void ResetMaterials() override { calls_->push_back("ResetMaterials()"); }

// Type selects the Describe overload, and override stops the build if a setter's signature in the
// manager changes. SetPupilSize(0.3f) records "SetPupilSize(0.3)".
#define RECORD1(Name, Type) \
    void Name(Type v) override { calls_->push_back(std::string(#Name "(") + Describe(v) + ")"); }
// A semicolon parts the two arguments because a colour already contains commas: red with false
// gives "SetEyeMakeupInfoColor(1,0,0,1;false)".
#define RECORD2(Name, Type1, Type2) \
    void Name(Type1 a, Type2 b) override {      \
        calls_->push_back(std::string(#Name "(") + Describe(a) + ";" + Describe(b) + ")"); \
    }
    using Tex = const avatar::MakeUp::TexturePtr&;
    RECORD1(SetEyelinerInfoTexture, Tex)
    RECORD1(SetEyelinerInfoColor, engine::Color)
    RECORD1(SetEyelinerInfoAlpha, float)
    RECORD1(SetEyeMakeupInfoTexture, Tex)
    RECORD2(SetEyeMakeupInfoColor, engine::Color, bool)
    RECORD1(SetEyeMakeupInfoAlpha, float)
    RECORD1(SetEyeMakeupInfoArea, Tex)
    RECORD1(SetEyeLidInfoTexture, Tex)
    RECORD1(SetEyeLidBumpTexture, Tex)
    RECORD1(SetBlushInfoTexture, Tex)
    RECORD1(SetBlushInfoColor, engine::Color)
    RECORD1(SetBlushInfoAlpha, float)
    RECORD1(SetFaceLineInfoTexture, Tex)
    RECORD2(SetFacelinerInfoColor, engine::Color, bool)
    RECORD1(SetFacelinerInfoAlpha, float)
    RECORD1(SetFacelinerPosX, float)
    RECORD1(SetFacelinerPosY, float)
    RECORD1(SetFacelinerRot, float)
    RECORD1(SetFacelinerSize, float)
    RECORD1(SetLipGlossInfoTexture, Tex)
    RECORD1(SetLipGlossInfoColor, engine::Color)
    RECORD1(SetLipGlossInfoAlpha, float)
    RECORD1(SetLipGlossWettability, float)
    RECORD1(SetLipGlossLacque, float)
    RECORD1(SetFlashPoint, bool)
    RECORD1(SetFlashPointLight, float)
    RECORD1(SetFlashPointSize, float)
    RECORD1(SetFlashPointDensity, float)
    RECORD1(SetEyebrowInfoTexture, Tex)
    RECORD1(SetEyebrowInfoColor, engine::Color)
    RECORD1(SetEyebrowInfoAlpha, float)
    RECORD1(SetEyebrowInfoBrightness, float)
    RECORD1(SetEyeLashesInfoTexture, Tex)
    RECORD2(SetPupilInfoTexture, Tex, Tex)
    RECORD1(SetPupilInfoColor, engine::Color)
    RECORD1(SetPupilSize, float)
    RECORD1(SetCorneaSize, float)
    RECORD1(SetWhitesLight, float)
    RECORD1(SetPupilAlpha, float)
    RECORD1(SetSkinColor, engine::Color)
    RECORD1(SetSkinLight, float)
    RECORD1(SetSkinBumpScale, float)
    RECORD1(SetHairColor, engine::Color)
    RECORD1(SetPermStrength, float)
    RECORD1(SetPermFrequency, float)
    RECORD1(SetDyeStrength, float)
    RECORD1(SetDyeColor, engine::Color)
    RECORD1(SetDyeRegion, Tex)
    RECORD1(SetFadeOffset, float)
    RECORD1(SetFadeColor, engine::Color)
#undef RECORD1
#undef RECORD2

    avatar::MakeUp::MaterialPtr blitGiven;

private:
    std::vector<std::string>* calls_;
};

}  // namespace makeup_test
