#pragma once
// The estimator's picture analysis: finds the face as the largest patch of
// skin, the eyes, brows and mouth as the dark patches inside it, and reads
// head angles, eye and mouth openings and pupils from their geometry.
// Pure functions over an upright picture; no state, any thread.

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

// An upright picture, RGBA8, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Brings a camera frame (bottom row first) upright by the flip and rotate
// codes, sampling every `step`-th pixel. Codes are checked by the caller.
Picture Upright(const std::uint8_t* data, int width, int height, int flipCode, int rotateCode, int step);

// What one picture shows, in face units: lengths are fractions of the face's
// half-height, positions are taken in the face's own frame (u to the
// picture's right, v down, both turned with the head's roll).
struct FaceGeometry {
    float boxX = 0, boxY = 0, boxW = 0, boxH = 0;  // pixels of the analysed picture
    float roll = 0;                                // degrees, counter-clockwise as seen
    float featureU = 0, featureV = 0;              // centre of eyes and mouth from the face centre
    bool eyeFound[2] = {false, false};             // [0] picture-left eye, [1] picture-right eye
    float eyeOpen[2] = {0, 0};                     // height / width
    float eyeV[2] = {0, 0};
    float pupilU[2] = {0, 0}, pupilV[2] = {0, 0};  // dark centre from the eye centre, -1..1
    bool browFound[2] = {false, false};
    float browGap[2] = {0, 0};                     // eye centre to brow centre
    bool mouthFound = false;
    float mouthOpen = 0;                           // mouth height
    float mouthWidth = 0;
    float mouthLift = 0;                           // corners above the centre
    float mouthShift = 0;                          // mouth centre right of the eyes' centre
};

std::optional<FaceGeometry> Analyse(const Picture& picture, int threads);

}  // namespace pelmora
