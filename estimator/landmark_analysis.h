#pragma once
// The estimator's landmark path, what it measures: OpenCV's solvePnP fits a
// generic 3D face to a face's 68 landmarks for the head angles, and the eye,
// mouth and brow weights and the pupils are read from the landmark contours.
// Also the upright grey picture the detector and the shape predictor read
// (landmark_tracker.h finds the face and places the landmarks).

#include <array>
#include <cstdint>
#include <optional>

namespace pelmora {

// What one picture shows, measured on its 68 landmarks. Lengths are
// fractions of the distance between the outer eye corners; v runs down the
// face, along the normal of the eye line.
struct LandmarkGeometry {
    float boxX = 0, boxY = 0, boxW = 0, boxH = 0;  // pixels of the analysed picture
    float pitch = 0, yaw = 0, roll = 0;            // degrees: head up, turned to its left, tilted counter-clockwise as seen
    float eyeAspect[2] = {0, 0};                   // [0] picture-left eye, [1] picture-right eye
    float pupilU[2] = {0, 0}, pupilV[2] = {0, 0};  // dark centre from the eye centre, -1..1
    float browGap[2] = {0, 0};                     // eye centre to brow centre
    float mouthOpen = 0;                           // inner lip gap over inner mouth width
    float mouthLift = 0;                           // corners above the lips' centre
    float mouthShift = 0;                          // mouth centre right of the nose bridge
};

// The 68 points of the shape predictor, in picture pixels (x right, y down).
struct LandmarkPoint {
    double x = 0, y = 0;
};
using Landmarks = std::array<LandmarkPoint, 68>;

// Reads the geometry of a face from its landmarks in a picture of the given
// size (the camera's focal length is the width). `gray` (width x height, top
// row first) gives the pupils; without it they stay 0. Head angles: yaw
// turns the face's forward axis about the vertical, pitch then tilts it up,
// roll turns the face about that axis (the engine's Euler order). Nothing
// when the head fit fails. The box is left for the caller.
std::optional<LandmarkGeometry> MeasureLandmarks(const Landmarks& points, int width, int height,
                                                 const std::uint8_t* gray);

// Brings a camera frame (RGBA, bottom row first) upright by the flip and
// rotate codes, sampling every `step`-th pixel, and turns it grey in the same
// pass: (299 R + 587 G + 114 B) / 1000, top row first, `stride` bytes a row
// at `out`. Only the upright picture's pixels in [x0, x1) x [y0, y1) are
// written (clipped to the picture); the upright size is `UprightSize`.
// Codes are checked by the caller.
void UprightSize(int width, int height, int rotateCode, int step, int& outWidth, int& outHeight);
void UprightGrey(const std::uint8_t* data, int width, int height, int flipCode, int rotateCode, int step,
                 std::uint8_t* out, long stride, int x0, int y0, int x1, int y1);

}  // namespace pelmora
