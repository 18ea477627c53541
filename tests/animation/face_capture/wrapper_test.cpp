// The expression estimator wrapper over the replaying test double: argument
// order, the remap of the raw estimate, refused frames and a missing library.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "animation/face_capture/expression_estimator.h"
#include "replay_library.h"

namespace stage_test {
namespace {

using ZEKA::ExpressionEstimator;

// Checks ExpressionEstimator by feeding a scripted library and reading back both its outputs and
// its log of calls. Raw builds a 59-value estimate that is zero except where listed. A test pushes
// a return code with such an estimate, calls the wrapper, then compares the 67 remapped floats and
// the logged argument text. Remap is also called directly, without a library. The replay has to
// exist before the estimator is constructed, and the last test instead points the shared library
// path at a file that does not exist.
std::vector<float> Raw(std::initializer_list<std::pair<int, float>> values) {
    std::vector<float> raw(59, 0.f);
    for (auto [i, v] : values) raw[i] = v;
    return raw;
}

// Each signed pupil angle feeds two outputs: the first takes the positive part, the second the
// size of the negative part. Raw 56 at -12.5 therefore gives v[52] = 0 and v[53] = 12.5, while 7
// gives 7 and 0.
TEST(ExpressionWrapper, RemapSplitsPupilsAndMovesAngles) {
    struct Case {
        const char* what;
        std::vector<float> raw;
        std::vector<std::pair<int, float>> expect;  // vector position -> value
    };
    const Case cases[] = {
        {"weights 3..54 to 0..51", Raw({{3, 11}, {20, 42}, {54, 99}}), {{0, 11}, {17, 42}, {51, 99}}},
        {"left horizontal negative", Raw({{56, -12.5f}}), {{52, 0}, {53, 12.5f}}},
        {"left horizontal positive", Raw({{56, 7}}), {{52, 7}, {53, 0}}},
        {"left vertical", Raw({{55, -3}}), {{54, 0}, {55, 3}}},
        {"right horizontal zero", Raw({{58, 0}}), {{58, 0}, {59, 0}}},
        {"right horizontal positive", Raw({{58, 4}}), {{58, 4}, {59, 0}}},
        {"right vertical", Raw({{57, 6}, {58, -2}}), {{60, 6}, {61, 0}, {58, 0}, {59, 2}}},
        {"head angles", Raw({{0, 4}, {1, -7}, {2, 2}}), {{64, 4}, {65, -7}, {66, 2}}},
    };
    for (const auto& c : cases) {
        std::array<float, 67> v;
        // The filler is neither zero nor an expected value, so a position that Remap skips shows
        // up as -1 instead of passing as zero.
        v.fill(-1.f);
        ExpressionEstimator::Remap(c.raw, v);
        for (auto [i, value] : c.expect) EXPECT_FLOAT_EQ(v[i], value) << c.what << " position " << i;
        // These four positions have no raw source, yet Remap must still write zero to them
        // whatever the input.
        for (int i : {56, 57, 62, 63}) EXPECT_EQ(v[i], 0.f) << c.what << " position " << i;
    }
}

// GoogleTest builds a new fixture for each test, so the call log starts empty. As a member,
// replay_ outlives every estimator local to a test body and can still record its deletion.
class WrapperTest : public ::testing::Test {
protected:
    ReplayLibrary replay_;
    std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(6 * 4 * 4, 9);  // 6 x 4 pixels
};

// The wrapper takes smooth after the color, flip and rotate codes, but the library takes it before
// them. The codes 2, 3 and 1 differ, so a swap among them would change the logged text.
TEST_F(WrapperTest, EstimatePassesSmoothBeforeTheCodes) {
    ExpressionEstimator e;
    std::array<float, 67> v{};
    replay_.Push(0, Raw({{1, 10}}));
    EXPECT_EQ(e.getExpressionFromByte(frame_, 6, 4, 640, v, 2, 3, 1, true, false), 0);
    const auto calls = replay_.CallsOf("estimate");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "estimate 6x4 first=9 len=640 smooth=1 color=2 flip=3 rotate=1 tongue=0");
    EXPECT_FLOAT_EQ(v[65], 10);
    EXPECT_EQ(e.dll_env(), ExpressionEstimator::DLL_ENV::DLL_MNN);
}

TEST_F(WrapperTest, AFailedEstimateLeavesTheRemapOfZeros) {
    ExpressionEstimator e;
    std::array<float, 67> v;
    v.fill(55.f);
    // 0x1A4 is 420, the code the wrapper must hand back unchanged. Had the pushed estimate been
    // used, v[0] would be 80 and v[65] would be 5.
    replay_.Push(0x1A4, Raw({{3, 80}, {1, 5}}));  // the library writes nothing when it fails
    EXPECT_EQ(e.getExpressionFromByte(frame_, 6, 4, 640, v, 2, 0, 3, true, true), 420);
    for (int i = 0; i < 67; ++i) EXPECT_EQ(v[i], 0.f) << i;
}

TEST_F(WrapperTest, ShortOrMissingFramesNeverReachTheLibrary) {
    ExpressionEstimator e;
    std::array<float, 67> v;
    struct Case {
        const char* what;
        std::size_t bytes;
        int width, height;
    };
    // A frame needs width x height x 4 bytes: 6 x 4 needs 96, so 95 is refused, and 8 x 6 needs
    // 192. The last case needs 2^62 bytes, which would wrap to 0 in 32-bit arithmetic and appear
    // to fit.
    const Case cases[] = {
        {"no bytes", 0, 6, 4},
        {"one byte short", 6 * 4 * 4 - 1, 6, 4},
        {"the last camera's size", 6 * 4 * 4, 8, 6},
        {"zero width", 6 * 4 * 4, 0, 4},
        {"negative height", 6 * 4 * 4, 6, -4},
        {"overflowing size", 6 * 4 * 4, 1 << 30, 1 << 30},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(c.bytes, 1);
        // Refilled for each case, because the previous refusal left zeros that would satisfy the
        // check below.
        v.fill(3.f);
        EXPECT_EQ(e.getExpressionFromByte(data, c.width, c.height, 640, v, 2, 0, 3, true, true),
                  ExpressionEstimator::kShortFrame)
            << c.what;
        EXPECT_EQ(v[0], 0.f) << c.what;  // the zero remap, as for any failure
        EXPECT_EQ(e.normalizeFaceFromByte(data, c.width, c.height, 2, 0, 3, false, false),
                  ExpressionEstimator::kShortFrame)
            << c.what;
        std::array<float, 59> raw{};
        std::array<float, 4> box{};
        EXPECT_EQ(e.getExpressionBboxFromByte(data, c.width, c.height, 640, raw, box, 2, 0, 3, true, true),
                  ExpressionEstimator::kShortFrame)
            << c.what;
    }
    // The return codes alone would not show whether the library was called first; the empty logs
    // do.
    EXPECT_TRUE(replay_.CallsOf("estimate").empty());
    EXPECT_TRUE(replay_.CallsOf("normalize").empty());
    EXPECT_TRUE(replay_.CallsOf("box").empty());
}

TEST_F(WrapperTest, OperationsReachTheirEntriesAndTheContextDiesWithTheWrapper) {
    {
        ExpressionEstimator e;
        EXPECT_EQ(replay_.Contexts(), 1);
        replay_.SetCodes(7, 0);
        EXPECT_EQ(e.initExpressionEstimator(true, "/data/x", true, false), 7);
        EXPECT_EQ(e.normalizeFaceFromByte(frame_, 6, 4, 2, 0, 3, true, false), 0);
        e.cancelNormalizeFace();
        e.switchMultiThread();
        e.switchModelSize(true, "/data/x", false);
        std::array<float, 59> raw{};
        // The empty box argument must reach the library as a null pointer, while raw arrives as a
        // set one.
        EXPECT_EQ(e.getExpressionBboxFromByte(frame_, 6, 4, 320, raw, {}, 2, 0, 0, false, true), 0);
    }
    // The inner block has ended, so the estimator's destructor must already have released its
    // context.
    EXPECT_EQ(replay_.Contexts(), 0);
    const std::vector<std::string> expected = {
        "create",
        "init 1 /data/x 1 0",
        "normalize 6x4 first=9 color=2 flip=0 rotate=3 pose=1 pupil=0",
        "cancel",
        "multithread",
        "modelsize 1 /data/x 0",
        "box 6x4 first=9 len=320 out=set box=null smooth=0 color=2 flip=0 rotate=0 tongue=1",
        "delete",
    };
    EXPECT_EQ(replay_.Calls(), expected);
}

TEST(ExpressionWrapperWithoutLibrary, EveryCallFailsWithTheNoLibraryCode) {
    ZEKA::PelmoraLibrary::Reset();
    ZEKA::PelmoraLibrary::path() = "/nonexistent/libPelmora.so";
    {
        ExpressionEstimator e;
        // 2 x 2 x 4 is exactly 16 bytes, so the frame passes the size rule and only the absent
        // library can cause the failure.
        std::vector<std::uint8_t> frame(16, 0);
        std::array<float, 67> v;
        v.fill(2.f);
        EXPECT_EQ(e.initExpressionEstimator(true, "/x", true, true), ExpressionEstimator::kNoLibrary);
        EXPECT_EQ(e.getExpressionFromByte(frame, 2, 2, 640, v, 2, 0, 3, true, true), ExpressionEstimator::kNoLibrary);
        EXPECT_EQ(v[10], 0.f);
        EXPECT_EQ(e.normalizeFaceFromByte(frame, 2, 2, 2, 0, 3, false, false), ExpressionEstimator::kNoLibrary);
        e.cancelNormalizeFace();
        EXPECT_EQ(e.switchMultiThread(), ExpressionEstimator::kNoLibrary);
    }
    // Comes after the inner block, so no estimator is alive when the shared library state is
    // reset.
    ZEKA::PelmoraLibrary::Reset();
}

}  // namespace
}  // namespace stage_test
