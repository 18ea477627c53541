/*
 * Builds a fixed set of non-looping gesture clips as Euler-angle curves on named skeleton bones.
 * Each block of BuildEngineClips starts an empty clip with Make, adds one curve per bone and
 * channel through Keys or Curl, and moves the clip into the result. Poses are written in frames
 * and degrees, and the shared frame rate turns frames into seconds for both the key times and the
 * clip length. The frame count given to Make therefore has to match the last key of the clip's
 * curves.
 */
#include "tools/sample-content/engine_clips.h"

namespace sample_content {

namespace {

constexpr float kFps = 30.f;

// A curve from (frame, degrees) keys; the last key sets where the clip ends.
Curve Keys(const Skeleton& s, const std::string& bone, Channel channel,
           std::initializer_list<std::pair<int, float>> keys) {
    Curve c;
    // The bone name must exist in the skeleton, since the found index is passed on unchecked.
    c.path = s.PathOf(s.Find(bone));
    c.channel = channel;
    for (const auto& [frame, value] : keys) c.keys.push_back({static_cast<float>(frame) / kFps, value});
    return c;
}

Clip Make(std::string name, int frames) {
    Clip c;
    c.name = std::move(name);
    c.length = static_cast<float>(frames) / kFps;
    c.frameRate = kFps;
    c.loop = false;
    return c;
}

// Curls the four fingers and the thumb of one hand to `degrees` between the
// given frames and back.
void Curl(Clip& clip, const Skeleton& s, const char* side, float degrees, int in, int hold, int end) {
    // Adds ten curves, two per finger. For side "R" and f = 2 the bones are "Bip001 R Finger2_01"
    // and "Bip001 R Finger21_01", both turned by the same angle.
    for (int f = 0; f < 5; ++f)
        for (const char* seg : {"_01", "1_01"}) {
            const std::string bone = std::string("Bip001 ") + side + " Finger" + std::to_string(f) + seg;
            clip.curves.push_back(
                Keys(s, bone, Channel::LocalEulerX, {{0, 0}, {in, degrees}, {hold, degrees}, {end, 0}}));
        }
}

}  // namespace

// The name goes in unchanged, so "wave" gives "Animations/Unity/wave.anim".
std::string EngineClipBundlePath(const std::string& clipName) { return "Animations/Unity/" + clipName + ".anim"; }

std::vector<Clip> BuildEngineClips(const Skeleton& s) {
    // Rest pose: arms hang down; +Z lifts the right upper arm out and up,
    // -Z the left; -X swings an arm forward.
    std::vector<Clip> clips;
    {
        // The forearm swings between 40 and -10 degrees every 6 frames, or 0.2 seconds, but only
        // while the upper arm is held up from frame 12 to 48.
        Clip c = Make("wave", 60);
        c.curves.push_back(Keys(s, "Bip001 R UpperArm", Channel::LocalEulerZ, {{0, 0}, {12, 150}, {48, 150}, {60, 0}}));
        c.curves.push_back(Keys(s, "Bip001 R Forearm", Channel::LocalEulerZ,
                                {{0, 0}, {12, 10}, {18, 40}, {24, -10}, {30, 40}, {36, -10}, {42, 40}, {48, 10}, {60, 0}}));
        // Fans the fingers out by growing angles, from -6 degrees for Finger1 to -24 for Finger4;
        // Finger0 stays at rest.
        for (int f = 1; f < 5; ++f)
            c.curves.push_back(Keys(s, "Bip001 R Finger" + std::to_string(f) + "_01", Channel::LocalEulerZ,
                                    {{0, 0}, {12, -6.f * f}, {48, -6.f * f}, {60, 0}}));
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("hand_ok", 45);
        c.curves.push_back(Keys(s, "Bip001 R UpperArm", Channel::LocalEulerX, {{0, 0}, {10, -50}, {35, -50}, {45, 0}}));
        c.curves.push_back(Keys(s, "Bip001 R Forearm", Channel::LocalEulerX, {{0, 0}, {10, -60}, {35, -60}, {45, 0}}));
        Curl(c, s, "R", 70.f, 10, 35, 45);
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("hold_ball", 60);
        // Mirrors the pose through sign: Z is -15 degrees on the left and 15 on the right, while
        // the forward swing about X is equal for both. Equal first and last keys hold the pose for
        // the whole clip, so it neither starts from rest nor returns to it.
        for (const auto& [side, sign] : {std::pair{"L", -1.f}, std::pair{"R", 1.f}}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            c.curves.push_back(Keys(s, b + "UpperArm", Channel::LocalEulerX, {{0, -55}, {60, -55}}));
            c.curves.push_back(Keys(s, b + "UpperArm", Channel::LocalEulerZ, {{0, sign * 15}, {60, sign * 15}}));
            c.curves.push_back(Keys(s, b + "Forearm", Channel::LocalEulerY, {{0, -sign * 35}, {60, -sign * 35}}));
        }
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("10femaleani_toutong", 60);
        c.curves.push_back(Keys(s, "Bip001 R UpperArm", Channel::LocalEulerZ, {{0, 0}, {15, 120}, {45, 120}, {60, 0}}));
        c.curves.push_back(Keys(s, "Bip001 R Forearm", Channel::LocalEulerZ, {{0, 0}, {15, 100}, {45, 100}, {60, 0}}));
        c.curves.push_back(Keys(s, "Bip001 Head", Channel::LocalEulerZ, {{0, 0}, {15, -10}, {45, -10}, {60, 0}}));
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("5femaleani_dazhaohu", 60);
        c.curves.push_back(Keys(s, "Bip001 R UpperArm", Channel::LocalEulerZ, {{0, 0}, {10, 160}, {50, 160}, {60, 0}}));
        // The forearm is back at 0 by frame 50, just as the upper arm starts to come down.
        c.curves.push_back(
            Keys(s, "Bip001 R Forearm", Channel::LocalEulerY, {{0, 0}, {20, 30}, {30, -30}, {40, 30}, {50, 0}, {60, 0}}));
        c.curves.push_back(Keys(s, "Bip001 Head", Channel::LocalEulerX, {{0, 0}, {10, 6}, {50, 6}, {60, 0}}));
        clips.push_back(std::move(c));
    }
    {
        Clip c = Make("16femaleani_shengqi", 60);
        // The forearm takes the opposite sign to its upper arm: on the right, 40 degrees outwards
        // and then 95 back.
        for (const auto& [side, sign] : {std::pair{"L", -1.f}, std::pair{"R", 1.f}}) {
            const std::string b = std::string("Bip001 ") + side + " ";
            c.curves.push_back(Keys(s, b + "UpperArm", Channel::LocalEulerZ, {{0, 0}, {12, sign * 40}, {48, sign * 40}, {60, 0}}));
            c.curves.push_back(Keys(s, b + "Forearm", Channel::LocalEulerZ, {{0, 0}, {12, -sign * 95}, {48, -sign * 95}, {60, 0}}));
        }
        c.curves.push_back(Keys(s, "Bip001 Head", Channel::LocalEulerX, {{0, 0}, {12, -8}, {48, -8}, {60, 0}}));
        clips.push_back(std::move(c));
    }
    return clips;
}

}  // namespace sample_content
