#pragma once
// The landmark path's frame reader: dlib's HOG frontal face detector finds a
// face, the 68-point shape predictor places its landmarks, and later frames
// follow the face from the last landmarks instead of scanning the whole
// frame again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "landmark_analysis.h"

namespace pelmora {

// A loaded shape predictor, shared by every context that loads the same
// file and kept for the process (it is 100 MB and takes seconds to read).
// The predictor is read-only and used by any thread; detectors keep scratch
// state, so each reader borrows its own from the model's pool.
class LandmarkModel {
public:
    // Null when the file is missing or not a 68-point shape predictor.
    static std::shared_ptr<LandmarkModel> Load(const std::string& file);
    ~LandmarkModel();
    // The predictor's landmarks for the box [left, right] x [top, bottom]
    // (pixels, inclusive) of a grey picture, top row first, `width` bytes a
    // row.
    Landmarks Place(const std::uint8_t* grey, int width, int height, long left, long top, long right,
                    long bottom) const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    LandmarkModel();
};

// How a tracker came by a frame's landmarks (for the checks and benchmark).
enum class LandmarkSource { None, Followed, DetectedNear, DetectedWhole };

// Reads the frames of one context. Once a face is found, the next frame's
// predictor starts from a box placed from the last landmarks (with the same
// padding the detector's box had around them), with no detection, as long
// as the face's part of the picture still looks like it did (a normalised
// correlation of a small grey patch) and stays inside the picture. Every few
// followed frames, and whenever the check fails, the detector looks again in
// a small region around the face at a reduced scale; only when that finds
// nothing is the whole frame scanned. With `background`, that periodic look
// runs on the tracker's own thread, so the caller never waits for it while
// it follows a face; a look that finds nothing drops the face, and the next
// frame is detected afresh.
//
// One caller at a time.
class LandmarkTracker {
public:
    explicit LandmarkTracker(std::shared_ptr<LandmarkModel> model);
    ~LandmarkTracker();
    LandmarkTracker(const LandmarkTracker&) = delete;
    LandmarkTracker& operator=(const LandmarkTracker&) = delete;

    // A camera frame (RGBA, bottom row first) made upright by the codes and
    // sampled every `step`-th pixel; the box is in pixels of that picture.
    // With `follow` off the whole frame is scanned (and the face it finds is
    // followed from then on). Nothing when no face is found.
    std::optional<LandmarkGeometry> Read(const std::uint8_t* data, int width, int height, int flipCode,
                                         int rotateCode, int step, bool follow, bool background);
    // The next frame is detected afresh.
    void Forget();
    LandmarkSource lastSource() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelmora
