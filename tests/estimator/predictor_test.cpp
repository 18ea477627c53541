// The estimator's packed shape predictor against dlib's own, reading the
// same model file: the same 68 landmarks, to the pixel, for boxes of every
// size and place on the portrait, including boxes reaching past its edges.

#include <gtest/gtest.h>

#include <dlib/image_processing.h>

#include <cstdint>
#include <vector>

#include "landmark_analysis.h"
#include "landmark_tracker.h"
#include "tests/estimator/portrait_frames.h"

namespace stage_test {
namespace {

TEST(PackedPredictor, PlacesTheLandmarksDlibPlaces) {
    const engine::CameraFrame* p = Portrait();
    if (!p) GTEST_SKIP() << STAGE_ASTRONAUT_PNG << " missing: run scripts/setup";
    const auto model = pelmora::LandmarkModel::Load(STAGE_SHAPE_PREDICTOR);
    ASSERT_TRUE(model);
    dlib::shape_predictor reference;
    dlib::deserialize(STAGE_SHAPE_PREDICTOR) >> reference;

    std::vector<std::uint8_t> grey(static_cast<std::size_t>(p->width) * p->height);
    pelmora::UprightGrey(p->rgba.data(), p->width, p->height, 0, 0, 1, grey.data(), p->width, 0, 0, p->width,
                         p->height);
    dlib::array2d<unsigned char> picture(p->height, p->width);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) picture[y][x] = grey[static_cast<std::size_t>(y) * p->width + x];

    struct Box {
        long left, top, side;
    };
    // On the face, a little off it, small and large, and past the edges.
    const Box boxes[] = {{180, 70, 100}, {186, 64, 88}, {160, 50, 140}, {200, 90, 60},
                         {-40, -30, 120}, {440, 420, 130}, {0, 0, 512}, {90, 260, 150}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.left << "," << b.top << " side " << b.side);
        const dlib::rectangle r(b.left, b.top, b.left + b.side - 1, b.top + b.side - 1);
        const dlib::full_object_detection want = reference(picture, r);
        const pelmora::Landmarks got =
            model->Place(grey.data(), p->width, p->height, r.left(), r.top(), r.right(), r.bottom());
        for (int i = 0; i < 68; ++i) {
            EXPECT_EQ(got[i].x, static_cast<double>(want.part(i).x())) << "landmark " << i;
            EXPECT_EQ(got[i].y, static_cast<double>(want.part(i).y())) << "landmark " << i;
        }
    }
}

}  // namespace
}  // namespace stage_test
