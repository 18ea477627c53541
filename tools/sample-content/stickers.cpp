/*
 * Turns a small table of emoji stickers into JSON bundle descriptions with their payloads inline.
 * StickerBundles picks the female skeleton, keys the body clips against its bone paths and hands
 * the stickers one by one to Bundle, which builds the object tree and then the assets that tree
 * points at. Tree and assets meet by name alone: both sides append the same suffix to the
 * sticker's name, so a suffix changed on one side leaves a dangling reference.
 */
#include "tools/sample-content/stickers.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base64.h"

namespace sample_content {

namespace {

using json = nlohmann::json;

// Body keys are written in frames and divided by this, so frame 12 lands at 0.4 s and frame 75 at
// 2.5 s.
constexpr float kFps = 30.f;

struct Turn {
    const char* bone;
    const char* property;
    std::vector<std::pair<int, float>> keys;  // (frame, degrees)
};

// The skeleton turns a bone's name into the path that the curve is bound by, so a clip fits rigs
// with the same bone tree.
json BodyClip(const Skeleton& s, const std::string& name, int frames, const std::vector<Turn>& turns, json events) {
    json curves = json::array();
    for (const Turn& t : turns) {
        json keys = json::array();
        for (const auto& [frame, value] : t.keys) keys.push_back(json::array({static_cast<float>(frame) / kFps, value}));
        curves.push_back({{"path", s.PathOf(s.Find(t.bone))}, {"type", "Transform"}, {"property", t.property}, {"keys", keys}});
    }
    (void)frames;
    return {{"name", name}, {"frameRate", kFps}, {"wrapMode", "Once"}, {"curves", curves}, {"events", events}};
}

// The rig's camera: its field of view, keyed on the camera's own object.
json CameraClip(const std::string& name) {
    // Times here are seconds, not frames: the zoom ends after 1 s and the third key holds it to 2
    // s.
    json keys = json::array({json::array({0, 30}), json::array({1.0, 24}), json::array({2.0, 24})});
    return {{"name", name},
            {"frameRate", kFps},
            {"wrapMode", "Once"},
            {"curves", {{{"path", ""}, {"type", "Camera"}, {"property", "field of view"}, {"keys", keys}}}}};
}

// A soft tone, mono at 8 kHz, fading in and out.
json Tone(const std::string& name, float hz, float seconds) {
    const int rate = 8000;
    const int n = static_cast<int>(seconds * rate);
    // Four bytes per sample, one 32-bit float: 0.6 s gives 4800 samples and 19200 bytes before
    // encoding.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        // Half a sine period across the clip: 0 at the first sample, 1 in the middle and close to
        // 0 at the last, so the tone starts and stops without a click.
        const float envelope = std::sin(3.14159265f * static_cast<float>(i) / static_cast<float>(n));
        const float v = 0.3f * envelope * std::sin(2 * 3.14159265f * hz * t);
        std::memcpy(bytes.data() + static_cast<std::size_t>(i) * 4, &v, 4);  // little-endian here
    }
    return {{"name", name}, {"channels", 1}, {"frequency", rate}, {"samples", engine::Base64::Encode(bytes)}};
}

json Node(const std::string& name, json components, json children = json::array()) {
    return {{"name", name}, {"components", components}, {"children", children}};
}

// With a match of 1 the scaler follows screen height alone, so text keeps its share of the height
// on wider or narrower screens.
json Canvas(const std::string& name, json children = json::array()) {
    return Node(name,
                {{{"type", "RectTransform"}},
                 {{"type", "Canvas"}, {"renderMode", "ScreenSpaceCamera"}, {"planeDistance", 1}},
                 {{"type", "CanvasScaler"}, {"uiScaleMode", "ScaleWithScreenSize"},
                  {"referenceResolution", {1080, 1920}}, {"matchWidthOrHeight", 1}}},
                children);
}

// With sizeDelta 0 the box is exactly the anchor band, 8% to 20% of the height: about 230 of the
// 1920 reference units for 72-unit text.
json Subtitle(const std::string& text) {
    return Node("Subtitle",
                {{{"type", "RectTransform"}, {"anchorMin", {0, 0.08}}, {"anchorMax", {1, 0.2}}, {"sizeDelta", {0, 0}}},
                 {{"type", "Text"}, {"text", text}, {"fontSize", 72}, {"alignment", "MiddleCenter"},
                  {"color", {1, 1, 1, 1}}, {"richText", true}, {"raycastTarget", false}}});
}

struct Sticker {
    std::string name, subtitle;
    float toneHz;
    bool particles, camera;
    json body;
};

json Bundle(const Sticker& s) {
    json children = json::array();
    children.push_back(Canvas("Foreground", {Subtitle(s.subtitle)}));
    children.push_back(Canvas("Background"));
    if (s.particles)
        children.push_back(Node("EnvEffect", {{{"type", "ParticleSystem"}, {"duration", 2.5}, {"loop", true},
                                               {"playOnAwake", false}, {"startLifetime", 1.2}, {"startSpeed", 0.35},
                                               {"startSize", 0.06}, {"startColor", {1, 0.8, 0.3, 1}},
                                               {"gravityModifier", -0.05}, {"rateOverTime", 40},
                                               {"shapeRadius", 0.25}, {"randomSeed", 11}}}));
    // Sound and clips have autoplay off, like the particles, so whoever shows the sticker must
    // start them.
    children.push_back(Node("AudioSource", {{{"type", "AudioSource"}, {"clip", {{"asset", s.name + "_sound"}}},
                                             {"playOnAwake", false}}}));
    children.push_back(Node("AnimationClip", {{{"type", "Animation"}, {"clip", {{"asset", s.name + "_body"}}},
                                               {"playAutomatically", false}}}));
    if (s.camera)
        children.push_back(Node("CameraClip", {{{"type", "Animation"}, {"clip", {{"asset", s.name + "_cam"}}},
                                                {"playAutomatically", false}}}));
    json root = Node(s.name, json::array(), children);
    root["position"] = {0, 1.0, 0};  // the particles rise round the role's chest
    json assets = json::array();
    // The template is named like the bundle's file, which makes it the main asset.
    assets.push_back({{"name", s.name + ".prefab"}, {"type", "GameObject"}, {"object", root}});
    assets.push_back({{"name", s.name + "_body"}, {"type", "AnimationClip"}, {"object", s.body}});
    assets.push_back({{"name", s.name + "_sound"}, {"type", "AudioClip"}, {"object", Tone(s.name + "_sound", s.toneHz, 0.6f)}});
    // Must use the same condition as the CameraClip node above, or that node would name an asset
    // the bundle does not hold.
    if (s.camera) assets.push_back({{"name", s.name + "_cam"}, {"type", "AnimationClip"}, {"object", CameraClip(s.name + "_cam")}});
    return {{"path", "Emoji/sample/" + s.name + ".prefab"}, {"assets", assets}};
}

json ShotAt(float seconds) { return json::array({{{"time", seconds}, {"functionName", "OnEmojiScreenShot"}}}); }

}  // namespace

json StickerBundles(const SampleSet& set) {
    const Skeleton* female = nullptr;
    for (const RoleTemplate& r : set.roles)
        if (r.name == "FemaleRole") female = &r.skeleton;
    json out = json::array();
    // Without the female role there are no bone paths to key, so the result is an empty array, not
    // an error.
    if (!female) return out;
    const Skeleton& s = *female;
    // Curves begin and end at 0 degrees, so the bones finish where they started. In the wave, the
    // upper arm is up from frame 12 to 63 while the forearm swings between 40 and -10 every 8
    // frames; its shot at 0.5 s is frame 15, just after the arm is up. The shrug gives the left
    // and right arms opposite signs to mirror them.
    const std::vector<Sticker> stickers = {
        {"emoji_wave", "你好！", 660, true, true,
         BodyClip(s, "emoji_wave_body", 75,
                  {{"Bip001 R UpperArm", "localEulerAngles.z", {{0, 0}, {12, 150}, {63, 150}, {75, 0}}},
                   {"Bip001 R Forearm", "localEulerAngles.z",
                    {{0, 0}, {12, 10}, {20, 40}, {28, -10}, {36, 40}, {44, -10}, {52, 40}, {63, 10}, {75, 0}}}},
                  ShotAt(0.5f))},
        {"emoji_nod", "好的", 440, false, false,
         BodyClip(s, "emoji_nod_body", 60,
                  {{"Bip001 Head", "localEulerAngles.x", {{0, 0}, {12, 18}, {24, 0}, {36, 18}, {48, 0}, {60, 0}}}},
                  ShotAt(0.3f))},
        {"emoji_shrug", "不知道", 520, false, false,
         BodyClip(s, "emoji_shrug_body", 60,
                  {{"Bip001 R UpperArm", "localEulerAngles.z", {{0, 0}, {15, 35}, {45, 35}, {60, 0}}},
                   {"Bip001 L UpperArm", "localEulerAngles.z", {{0, 0}, {15, -35}, {45, -35}, {60, 0}}},
                   {"Bip001 Head", "localEulerAngles.z", {{0, 0}, {15, 8}, {45, 8}, {60, 0}}}},
                  json::array())},
    };
    for (const Sticker& sticker : stickers) out.push_back(Bundle(sticker));
    return out;
}

}  // namespace sample_content
