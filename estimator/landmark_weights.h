#pragma once
// The landmark path's outputs: one estimate (angles, 52 weights, pupils)
// from a face's landmark geometry against the neutral face, and the neutral
// face a calibration frame sets.

#include "estimate.h"
#include "landmark_analysis.h"

namespace pelmora {

// Fills the PELMORA_ESTIMATE_SIZE floats at `out`.
void EstimateLandmarks(const Baseline& b, const Gains& gain, const LandmarkGeometry& g, bool tongue, float* out);
// The neutral face of a calibration frame: the eyes, lips and brows always,
// the head angles with `pose`, the pupils with `pupil`.
Baseline LandmarkBaseline(const LandmarkGeometry& g, bool pose, bool pupil);

}  // namespace pelmora
