#pragma once
// What both analyses share: the neutral face estimates are taken against,
// the sensitivity gains, the head's blendshape order and the clamp the
// weights are read through.

#include <algorithm>

namespace pelmora {

// The neutral face, in face units (fractions of the face's half-height):
// where the features' centre sits, how open eyes and a closed mouth are.
struct Baseline {
    float featureV = 0.075f;
    float eyeOpen = 0.5f;
    float mouthOpen = 0.04f;
    float browGap = 0.22f;
    float pitch = 0, yaw = 0, roll = 0;
    float pupil[4] = {0, 0, 0, 0};
    // The landmark path's neutral face, in eye-corner spans.
    float eyeAspect[2] = {0.28f, 0.28f};  // picture-left, picture-right
    float lipGap = 0.05f;
    float browSpan[2] = {0.25f, 0.25f};
};

// The head's blendshape order (the weights after the three angles).
enum Weight {
    eyeBlinkLeft = 0, eyeLookDownLeft, eyeLookInLeft, eyeLookOutLeft, eyeLookUpLeft, eyeSquintLeft, eyeWideLeft,
    eyeBlinkRight, eyeLookDownRight, eyeLookInRight, eyeLookOutRight, eyeLookUpRight, eyeSquintRight, eyeWideRight,
    jawForward, jawLeft, jawRight, jawOpen, mouthClose, mouthFunnel, mouthPucker, mouthLeft, mouthRight,
    mouthSmileLeft, mouthSmileRight, mouthFrownLeft, mouthFrownRight, mouthDimpleLeft, mouthDimpleRight,
    mouthStretchLeft, mouthStretchRight, mouthRollLower, mouthRollUpper, mouthShrugLower, mouthShrugUpper,
    mouthPressLeft, mouthPressRight, mouthLowerDownLeft, mouthLowerDownRight, mouthUpperUpLeft, mouthUpperUpRight,
    browDownLeft, browDownRight, browInnerUp, browOuterUpLeft, browOuterUpRight, cheekPuff, cheekSquintLeft,
    cheekSquintRight, noseSneerLeft, noseSneerRight, tongueOut, kWeights
};
static_assert(kWeights == 52);

// The sensitivity gains (1 is the neutral sensitivity).
struct Gains {
    float head = 1, brow = 1, mouth = 1, blink = 1, gaze = 1;
};

// A weight's share, 0 to 1.
inline float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace pelmora
