/*
 * Builds the camera clips and colour lookup strips in memory from constants alone, so repeated
 * calls return the same content. BuildCameraClips starts each clip with Make, fills its curves
 * through Hold and moves it into the list. BuildLookupStrips walks the texels of each strip and
 * hands their coordinates to GradeColour, which writes the colour bytes through Byte. The
 * functions share no state, and callers own the lists they get back.
 */
#include "tools/sample-content/camera_content.h"

#include <algorithm>
#include <cmath>

namespace sample_content {

namespace {

constexpr float kFps = 30.f;

// Keys are stored in the order given, neither sorted nor checked, so write them in rising time.
// Two keys of equal value pin a channel; unequal values make it move.
Curve Hold(Channel channel, std::initializer_list<std::pair<float, float>> keys) {
    Curve c;
    c.path = "";
    c.channel = channel;
    for (const auto& [time, value] : keys) c.keys.push_back({time, value});
    return c;
}

Clip Make(std::string name, float seconds) {
    Clip c;
    c.name = std::move(name);
    c.length = seconds;
    c.frameRate = kFps;
    c.loop = false;
    return c;
}

// The clamp comes before the cast because a grade can pass 1: 1.16 gives 255, where an unclamped
// 296 would wrap to 40. Rounding is to nearest, so 0.5 gives 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

std::string CameraClipBundlePath(const std::string& clipName) { return "Animations/Camera/" + clipName + ".anim"; }

std::vector<Clip> BuildCameraClips() {
    std::vector<Clip> clips;
    {
        // A short dolly in to the whole-body framing of the main camera.
        Clip c = Make("Cam_FullBody_Front", 1.f);
        c.curves.push_back(Hold(Channel::LocalPositionX, {{0, 0}, {1, 0}}));
        c.curves.push_back(Hold(Channel::LocalPositionY, {{0, 0.88f}, {1, 0.88f}}));
        c.curves.push_back(Hold(Channel::LocalPositionZ, {{0, -4.8f}, {1, -4.4f}}));
        for (Channel e : {Channel::LocalEulerX, Channel::LocalEulerY, Channel::LocalEulerZ})
            c.curves.push_back(Hold(e, {{0, 0}, {1, 0}}));
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("Cam_HalfBody_Front", 1.f);
        c.curves.push_back(Hold(Channel::LocalPositionX, {{0, 0}, {1, 0}}));
        c.curves.push_back(Hold(Channel::LocalPositionY, {{0, 1.2f}, {1, 1.3f}}));
        c.curves.push_back(Hold(Channel::LocalPositionZ, {{0, -2.6f}, {1, -2.2f}}));
        c.curves.push_back(Hold(Channel::LocalEulerX, {{0, 4}, {1, 4}}));
        c.curves.push_back(Hold(Channel::LocalEulerY, {{0, 0}, {1, 0}}));
        c.curves.push_back(Hold(Channel::LocalEulerZ, {{0, 0}, {1, 0}}));
        clips.push_back(std::move(c));
    }
    {
        // Turns only: a position curve would override the event's move.
        Clip c = Make("Cam_Face_Move", 1.f);
        c.curves.push_back(Hold(Channel::LocalEulerX, {{0, 0}, {1, 0}}));
        c.curves.push_back(Hold(Channel::LocalEulerY, {{0, 0}, {0.5f, 3}, {1, 0}}));
        c.curves.push_back(Hold(Channel::LocalEulerZ, {{0, 0}, {1, 0}}));
        c.events.push_back({0.3f, "AnimatonMoveEvent", R"({"x":0,"y":1.6,"z":-0.8})"});
        clips.push_back(std::move(c));
    }
    {
        // The consoles' camera clip: from the whole body down to the feet,
        // tilting down as it sinks.
        Clip c = Make("Cam_Full_Down", 1.5f);
        c.curves.push_back(Hold(Channel::LocalPositionX, {{0, 0}, {1.5f, 0}}));
        c.curves.push_back(Hold(Channel::LocalPositionY, {{0, 0.88f}, {1.5f, 0.35f}}));
        c.curves.push_back(Hold(Channel::LocalPositionZ, {{0, -4.4f}, {1.5f, -3.2f}}));
        c.curves.push_back(Hold(Channel::LocalEulerX, {{0, 0}, {1.5f, 12}}));
        c.curves.push_back(Hold(Channel::LocalEulerY, {{0, 0}, {1.5f, 0}}));
        c.curves.push_back(Hold(Channel::LocalEulerZ, {{0, 0}, {1.5f, 0}}));
        clips.push_back(std::move(c));
    }
    return clips;
}

// Writes three bytes and leaves alpha to the caller. Any grade other than "warm" or "grey" gets
// the plain copy, which is how "identity" works, so a misspelt name gives an ungraded strip and no
// error.
void GradeColour(const std::string& grade, float r, float g, float b, std::uint8_t out[3]) {
    if (grade == "warm") {
        out[0] = Byte(r * 1.1f + 0.06f);
        out[1] = Byte(g * 1.0f + 0.02f);
        out[2] = Byte(b * 0.8f);
    } else if (grade == "grey") {
        // The weights add up to 1, so white stays 255 and greys keep their level.
        const std::uint8_t y = Byte(0.299f * r + 0.587f * g + 0.114f * b);
        out[0] = out[1] = out[2] = y;
    } else {
        out[0] = Byte(r);
        out[1] = Byte(g);
        out[2] = Byte(b);
    }
}

std::vector<BundleImage> BuildLookupStrips() {
    std::vector<BundleImage> strips;
    for (int n : {16, 32}) {
        for (const char* grade : {"identity", "warm", "grey"}) {
            BundleImage strip;
            strip.image.name = "lut_" + std::string(grade) + "_" + std::to_string(n);
            strip.bundlePath = "Texture/Lut/" + strip.image.name + ".png";
            strip.image.width = n * n;
            strip.image.height = n;
            // The buffer must have its full size before at() hands out texel pointers: for n = 16
            // that is 256 x 16 x 4 = 16384 bytes.
            strip.image.rgba.resize(static_cast<std::size_t>(n) * n * n * 4);
            const float top = static_cast<float>(n - 1);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n * n; ++x) {
                    std::uint8_t* p = strip.image.at(x, y);
                    // Red runs within a slice, green down the rows and blue from slice to slice.
                    // For n = 16, x = 35 and y = 15 this gives red 3/15, blue 2/15 and green 1.
                    // Dividing by n - 1 lets the last step reach exactly 1.
                    GradeColour(grade, static_cast<float>(x % n) / top, static_cast<float>(y) / top,
                                static_cast<float>(x / n) / top, p);
                    p[3] = 255;
                }
            strips.push_back(std::move(strip));
        }
    }
    return strips;
}

}  // namespace sample_content
