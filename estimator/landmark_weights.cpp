#include "landmark_weights.h"

#include <algorithm>

#include "pelmora.h"

namespace pelmora {

// The landmark path's weights. Eye and mouth openings are taken against the
// neutral face (calibrated, or an average adult's).
void EstimateLandmarks(const Baseline& b, const Gains& gain, const LandmarkGeometry& g, bool tongue, float* out) {
    std::fill(out, out + PELMORA_ESTIMATE_SIZE, 0.f);
    out[0] = (g.pitch - b.pitch) * gain.head;
    out[1] = (g.yaw - b.yaw) * gain.head;
    out[2] = (g.roll - b.roll) * gain.head;
    float* wgt = out + 3;
    const int sideOf[2] = {1, 0};  // [subject left, subject right] -> picture side
    for (int s = 0; s < 2; ++s) {
        const int p = sideOf[s];
        // Eye aspect ratio: a shut eye keeps about a third of the open ratio.
        const float open = g.eyeAspect[p] / std::max(1e-3f, b.eyeAspect[p]);
        wgt[s == 0 ? eyeBlinkLeft : eyeBlinkRight] = Clamp01((1.f - open) / 0.65f * gain.blink) * 100.f;
        wgt[s == 0 ? eyeWideLeft : eyeWideRight] = Clamp01((open - 1.f) / 0.4f * gain.blink) * 100.f;
        const float lift = (g.browGap[p] - b.browSpan[p]) / 0.08f * gain.brow;
        wgt[s == 0 ? browDownLeft : browDownRight] = Clamp01(-lift) * 100.f;
        wgt[s == 0 ? browOuterUpLeft : browOuterUpRight] = Clamp01(lift) * 100.f;
        wgt[browInnerUp] = std::max(wgt[browInnerUp], Clamp01(lift) * 100.f);
        out[55 + 2 * s] = (-g.pupilV[p] * 30.f - b.pupil[2 * s]) * gain.gaze;
        out[56 + 2 * s] = (g.pupilU[p] * 30.f - b.pupil[2 * s + 1]) * gain.gaze;
    }
    wgt[jawOpen] = Clamp01((g.mouthOpen - b.lipGap) / 0.6f * gain.mouth) * 100.f;
    const float smile = g.mouthLift / 0.08f * gain.mouth;
    wgt[mouthSmileLeft] = wgt[mouthSmileRight] = Clamp01(smile) * 100.f;
    wgt[mouthFrownLeft] = wgt[mouthFrownRight] = Clamp01(-smile) * 100.f;
    // Mouth towards picture-right is towards the subject's left.
    const float shift = g.mouthShift / 0.1f * gain.mouth;
    wgt[mouthLeft] = Clamp01(shift) * 100.f;
    wgt[mouthRight] = Clamp01(-shift) * 100.f;
    if (tongue) wgt[tongueOut] = 0;  // not read from pictures
}

Baseline LandmarkBaseline(const LandmarkGeometry& g, bool pose, bool pupil) {
    Baseline b;
    for (int p = 0; p < 2; ++p) {
        b.eyeAspect[p] = std::max(0.05f, g.eyeAspect[p]);
        b.browSpan[p] = g.browGap[p];
    }
    b.lipGap = g.mouthOpen;
    if (pose) {
        b.pitch = g.pitch;
        b.yaw = g.yaw;
        b.roll = g.roll;
    }
    if (pupil) {
        const int sideOf[2] = {1, 0};
        for (int s = 0; s < 2; ++s) {
            b.pupil[2 * s] = -g.pupilV[sideOf[s]] * 30.f;
            b.pupil[2 * s + 1] = g.pupilU[sideOf[s]] * 30.f;
        }
    }
    return b;
}

}  // namespace pelmora
