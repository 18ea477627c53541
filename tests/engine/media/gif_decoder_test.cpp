// The GIF block reader composites onto the logical screen as the file's
// control blocks say, and refuses hostile or broken files with an error
// instead of reading past them; the whole-list routine turns the images into
// textures across frames.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/media/gif_decoder.h"
#include "tests/support/gif_writer.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::Color32;
using engine::GifBlockKind;
using engine::GifBlockReader;

// Their order in the palette below gives the indices used in the patches: 0 red, 1 green, 2 blue,
// 3 white.
const Color32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kWhite(255, 255, 255, 255);
// Expected wherever no image has drawn, and where a disposal has cleared the screen.
const Color32 kClear(0, 0, 0, 0);
const std::vector<Color32> kPalette = {kRed, kGreen, kBlue, kWhite};

// Every image of a file, read in order (other blocks skipped).
std::vector<engine::GifImage> ReadAll(GifBlockReader& reader) {
    std::vector<engine::GifImage> images;
    // The loop ends at the end of the file or at the first image that fails. Images read before a
    // failure are still returned, and the reader keeps the error for the caller to check.
    while (reader.hasMoreData()) {
        if (reader.nextBlockKind() == GifBlockKind::Image) {
            auto image = reader.ReadImage();
            if (!image) break;
            images.push_back(std::move(*image));
        } else {
            reader.Skip();
        }
    }
    return images;
}

// Rows given top first, as one reads a picture; the reader hands rows bottom first.
std::vector<Color32> BottomFirst(int width, std::vector<std::vector<Color32>> topFirst) {
    std::vector<Color32> out;
    for (auto row = topFirst.rbegin(); row != topFirst.rend(); ++row) {
        // Catches a mistyped expectation: a row of the wrong width is reported here and not only
        // as a puzzling pixel mismatch.
        EXPECT_EQ(static_cast<int>(row->size()), width);
        out.insert(out.end(), row->begin(), row->end());
    }
    return out;
}

TEST(GifBlockReader, DisposalAndTransparencyComposite) {
    // A 3x2 screen: red everywhere, then a 2x1 patch (blue, transparent)
    // disposed as the case says, then a green 2x1 patch at the bottom right.
    struct Case {
        int disposal;
        std::vector<std::vector<Color32>> third;  // top row first
    };
    // Disposals 0 and 1 leave the patch in place. Disposal 2 clears its whole 2x1 area, including
    // the pixel it never painted, and 3 brings back the red that was there before. The green patch
    // is then drawn on the result.
    const std::vector<Case> cases = {
        {0, {{kBlue, kRed, kRed}, {kRed, kGreen, kGreen}}},
        {1, {{kBlue, kRed, kRed}, {kRed, kGreen, kGreen}}},
        {2, {{kClear, kClear, kRed}, {kRed, kGreen, kGreen}}},
        {3, {{kRed, kRed, kRed}, {kRed, kGreen, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("disposal " + std::to_string(c.disposal));
        GifPlan plan = Screen(3, 2, kPalette);
        // Six pixels of index 0 fill the screen with red, and disposal 1 keeps it as the base for
        // the later images.
        plan.images.push_back(Patch(0, 0, 3, 2, std::vector<std::uint8_t>(6, 0)).Dispose(1));
        // Index 3 would be white, but it is declared transparent here, so the second pixel lets
        // the red through.
        plan.images.push_back(Patch(0, 0, 2, 1, {2, 3}).Transparent(3).Dispose(c.disposal));
        plan.images.push_back(Patch(1, 1, 2, 1, {1, 1}));
        const auto bytes = WriteGif(plan);
        GifBlockReader reader(bytes);
        const auto images = ReadAll(reader);
        EXPECT_EQ(reader.error(), "");
        ASSERT_EQ(images.size(), 3u);
        EXPECT_EQ(images[0].pixels, BottomFirst(3, {{kRed, kRed, kRed}, {kRed, kRed, kRed}}));
        // Disposal takes effect only before the next image, so the second image looks the same in
        // all four cases.
        EXPECT_EQ(images[1].pixels, BottomFirst(3, {{kBlue, kRed, kRed}, {kRed, kRed, kRed}}));
        EXPECT_EQ(images[2].pixels, BottomFirst(3, c.third));
    }
}

TEST(GifBlockReader, PlacesImagesAsTheFileLaysThemOut) {
    struct Case {
        const char* name;
        GifPlan plan;
        std::vector<std::vector<Color32>> expected;  // the last image, top row first
    };
    // 2 wide, 10 high, interlaced: row y has colour y % 4.
    GifPlan interlaced = Screen(2, 10, kPalette);
    {
        std::vector<std::uint8_t> indices;
        for (int y = 0; y < 10; ++y) indices.insert(indices.end(), 2, static_cast<std::uint8_t>(y % 4));
        interlaced.images.push_back(Patch(0, 0, 2, 10, indices).Interlaced());
    }
    std::vector<std::vector<Color32>> rows;
    for (int y = 0; y < 10; ++y) rows.push_back({kPalette[y % 4], kPalette[y % 4]});

    // An image partly outside the screen is clipped.
    GifPlan clipped = Screen(3, 2, kPalette);
    // A 3x3 patch at column 2, row 1 of a 3x2 screen: only its top left pixel falls inside, so one
    // green pixel is expected and the rest stays clear.
    clipped.images.push_back(Patch(2, 1, 3, 3, std::vector<std::uint8_t>(9, 1)));

    // A local table wins over the global one for its image only.
    GifPlan local = Screen(2, 1, kPalette);
    // The first image takes index 0 from its own table, white. The second has index 1, green in
    // the global table but blue in this local one, so a table that leaked into the next image
    // would show.
    local.images.push_back(Patch(0, 0, 1, 1, {0}).Local({kWhite, kBlue}).Dispose(1));
    local.images.push_back(Patch(1, 0, 1, 1, {1}));

    // A file without a global table whose images carry their own.
    GifPlan localOnly = Screen(1, 2, {});
    localOnly.images.push_back(Patch(0, 0, 1, 2, {0, 1}).Local({kGreen, kWhite}));

    const std::vector<Case> cases = {
        {"interlaced", interlaced, rows},
        {"clipped", clipped, {{kClear, kClear, kClear}, {kClear, kClear, kGreen}}},
        {"local table", local, {{kWhite, kGreen}}},
        {"local table only", localOnly, {{kGreen}, {kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = WriteGif(c.plan);
        GifBlockReader reader(bytes);
        EXPECT_EQ(reader.width(), c.plan.width);
        EXPECT_EQ(reader.height(), c.plan.height);
        const auto images = ReadAll(reader);
        EXPECT_EQ(reader.error(), "");
        ASSERT_EQ(images.size(), c.plan.images.size());
        // Only the last image is compared; it holds what all the images before it left on the
        // screen.
        EXPECT_EQ(images.back().pixels, BottomFirst(c.plan.width, c.expected));
    }
}

TEST(GifBlockReader, BlockKindsCommentsDelaysAndLoops) {
    GifPlan plan = Screen(2, 2, kPalette);
    plan.comment = "made by a test";
    // A count of 0 is the GIF convention for looping forever; it must come back as 0, distinct
    // from the -1 that a file without a loop block reports.
    plan.loop = 0;
    // Delays are stored in hundredths of a second: 2 reads back as 0.02 s and 50 as 0.5 s.
    plan.images.push_back(Patch(0, 0, 2, 2, {0, 0, 0, 0}).Delay(2));
    plan.images.push_back(Patch(0, 0, 2, 2, {1, 1, 1, 1}).Delay(50));
    plan.images.push_back(Patch(0, 0, 2, 2, {2, 2, 2, 2}).Delay(0));
    plan.images.push_back(Patch(0, 0, 2, 2, {3, 3, 3, 3}).NoControl());  // no control block
    const auto bytes = WriteGif(plan);
    GifBlockReader reader(bytes);
    std::vector<GifBlockKind> kinds;
    std::vector<float> delays;
    std::string comment;
    // Each turn consumes exactly one block, by the call that suits its kind; without that the
    // reader would not move on.
    while (reader.hasMoreData()) {
        kinds.push_back(reader.nextBlockKind());
        if (kinds.back() == GifBlockKind::Image) delays.push_back(reader.ReadImage()->delaySeconds);
        else if (kinds.back() == GifBlockKind::Comment) comment = *reader.ReadComment();
        else reader.Skip();
    }
    using K = GifBlockKind;
    // The first Other is the loop block. After the comment, three images each follow their control
    // block, and the last image stands alone because it was written without one.
    EXPECT_EQ(kinds, (std::vector<K>{K::Other, K::Comment, K::Other, K::Image, K::Other, K::Image, K::Other, K::Image,
                                     K::Image}));
    EXPECT_EQ(comment, "made by a test");
    ASSERT_EQ(delays.size(), 4u);
    EXPECT_FLOAT_EQ(delays[0], 0.02f);
    EXPECT_FLOAT_EQ(delays[1], 0.5f);
    EXPECT_FLOAT_EQ(delays[2], 0.f);
    EXPECT_FLOAT_EQ(delays[3], 0.f);  // a control block speaks for one image only
    EXPECT_EQ(reader.loopCount(), 0);
    EXPECT_EQ(reader.error(), "");
    EXPECT_FALSE(reader.hasMoreData());
}

TEST(GifBlockReader, RefusesHostileAndBrokenFiles) {
    // Two images, so that a file cut just before its end can still show that both were read.
    GifPlan good = Screen(4, 3, kPalette);
    good.images.push_back(Patch(0, 0, 4, 3, std::vector<std::uint8_t>(12, 2)));
    good.images.push_back(Patch(1, 1, 2, 2, {0, 1, 2, 3}));
    const auto bytes = WriteGif(good);
    // The LZW data of the first image starts after the header (13), the
    // global table (4 colours, 12), the control block (8) and the image
    // descriptor (10).
    const std::size_t descriptor = 13 + 12 + 8;
    const std::size_t data = descriptor + 10;
    ASSERT_GT(bytes.size(), data + 4);

    // Writes any size into the header of a valid 1x1 file, low byte first: 4097 becomes 0x01,
    // 0x10. No image data of that size is needed, so huge screens cost the test nothing.
    const auto screen = [](int w, int h) {
        GifPlan s = Screen(1, 1, kPalette);
        auto b = WriteGif(s);
        b[6] = w & 0xff, b[7] = (w >> 8) & 0xff, b[8] = h & 0xff, b[9] = (h >> 8) & 0xff;
        return b;
    };
    auto corrupt = bytes;
    // Skips the code size byte and the block length byte, so the block structure stays intact and
    // only the codes themselves are bad.
    for (std::size_t i = data + 2; i < data + 6; ++i) corrupt[i] = 0xff;  // codes past the table
    auto bigImage = bytes;
    // The width follows the separator byte and two bytes each for left and top, hence offsets 5
    // and 6.
    bigImage[descriptor + 5] = 0xff, bigImage[descriptor + 6] = 0xff;  // image width 65535

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;          // the header is accepted
        std::size_t images;  // read before the error
    };
    // The cuts move step by step through the file: 19 bytes end halfway through the 12-byte colour
    // table, 39 end 6 bytes into the descriptor, and 46 leave a single byte of codes. A screen of
    // 4097x1 has few pixels, so only a limit on its sides can refuse it, while 4096x4096 amounts
    // to 16,777,216 pixels.
    const std::vector<Case> cases = {
        {"empty", {}, false, 0},
        {"header only", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6), false, 0},
        {"cut in the colour table", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 19), false, 0},
        {"cut in the descriptor", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + data - 4), true, 0},
        {"cut in the image data", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + data + 3), true, 0},
        {"cut before the trailer", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), true, 2},
        {"bad code stream", corrupt, true, 0},
        {"65535x65535 screen", screen(65535, 65535), false, 0},
        {"4097 wide screen", screen(4097, 1), false, 0},
        {"screen over the pixel budget", screen(4096, 4096), false, 0},
        {"empty screen", screen(0, 5), false, 0},
        {"image over the size budget", bigImage, true, 0},
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifBlockReader reader(c.bytes);
        // A refused header leaves the width at 0, which is how a caller can tell that the file
        // never opened.
        EXPECT_EQ(reader.width() > 0, c.opens);
        const auto images = ReadAll(reader);
        EXPECT_EQ(images.size(), c.images);
        EXPECT_NE(reader.error(), "");
        // After an error the reader must stay stopped: it offers no more data, and a further read
        // returns nothing. A loop such as ReadAll depends on this to end.
        EXPECT_FALSE(reader.hasMoreData());
        EXPECT_FALSE(reader.ReadImage());
    }
}

// A file that holds only a comment is valid: no images, no error, and a loop count of -1 because
// no loop block was written.
TEST(GifBlockReader, NoImageIsNoErrorAndNoFrame) {
    GifPlan plan = Screen(5, 3, kPalette);
    plan.comment = "nothing to see";
    const auto bytes = WriteGif(plan);
    GifBlockReader reader(bytes);
    EXPECT_TRUE(ReadAll(reader).empty());
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(reader.loopCount(), -1);
}

// A bare component whose only job is to run the decoding coroutine, since coroutines are started
// on a behaviour.
class Host final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Host)
public:
    Host() = default;
    Host(const Host& o) : engine::MonoBehaviour(o) {}
};

class GifFramesRoutine : public PlayerFixture {};

TEST_F(GifFramesRoutine, DecodesOneImagePerFrameIntoTextures) {
    GifPlan plan = Screen(3, 2, kPalette);
    plan.loop = 2;
    plan.images.push_back(Patch(0, 0, 3, 2, std::vector<std::uint8_t>(6, 0)).Dispose(1).Delay(10));
    plan.images.push_back(Patch(1, 0, 1, 1, {1}));
    plan.images.push_back(Patch(0, 1, 1, 1, {2}));
    // Held by a shared pointer because decoding goes on over several frames, after the call that
    // started it has returned.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(WriteGif(plan));
    auto* host = engine::GameObject::Create("host")->AddComponent<Host>();
    // Stays empty until the callback runs, so the test can tell "not finished yet" from a finished
    // list without frames.
    std::optional<engine::GifFrameList> result;
    int calls = 0;
    host->StartCoroutine(engine::DecodeGifFrames(bytes, engine::FilterMode::Bilinear, engine::TextureWrapMode::Clamp, false,
                                                 [&](engine::GifFrameList list) {
                                                     ++calls;
                                                     result = std::move(list);
                                                 }));
    EXPECT_FALSE(result);  // the first image is read in the call; the others wait a frame each
    engine::Player::RunFrames(1);
    EXPECT_FALSE(result);
    // Four frames in all are enough for three images; the callback must have run exactly once,
    // with the whole list.
    engine::Player::RunFrames(3);
    ASSERT_TRUE(result);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->error, "");
    EXPECT_EQ(result->width, 3);
    EXPECT_EQ(result->height, 2);
    EXPECT_EQ(result->loopCount, 2);
    ASSERT_EQ(result->frames.size(), 3u);
    EXPECT_FLOAT_EQ(result->frames[0].delaySeconds, 0.1f);
    const auto& last = *result->frames[2].texture;
    EXPECT_EQ(last.width(), 3);
    EXPECT_EQ(last.height(), 2);
    EXPECT_EQ(last.wrapMode(), engine::TextureWrapMode::Clamp);
    EXPECT_EQ(last.mipmapCount(), 1);
    // The last texture is the full screen and not the 1x1 patch: green from the second image at
    // the top middle and blue from the third at the bottom left, over the red of the first.
    EXPECT_EQ(last.GetPixels32(), BottomFirst(3, {{kRed, kGreen, kRed}, {kBlue, kRed, kRed}}));
}

TEST_F(GifFramesRoutine, StopsAtTheFrameBudgetWithWhatItHas) {
    GifPlan plan = Screen(4, 4, kPalette);
    // Each image covers the full 4x4 screen and so costs 16 pixels; the five together would need
    // 80.
    for (int i = 0; i < 5; ++i) plan.images.push_back(Patch(0, 0, 4, 4, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i % 4))));
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(WriteGif(plan));
    auto* host = engine::GameObject::Create("host")->AddComponent<Host>();
    std::optional<engine::GifFrameList> result;
    engine::GifLimits limits;
    // Room for exactly three images, 48 pixels; the fourth would exceed it.
    limits.maxTotalPixels = 16 * 3;
    host->StartCoroutine(engine::DecodeGifFrames(bytes, engine::FilterMode::Point, engine::TextureWrapMode::Clamp, false,
                                                 [&](engine::GifFrameList list) { result = std::move(list); }, limits));
    engine::Player::RunFrames(6);
    ASSERT_TRUE(result);
    // Reaching the budget is reported as an error, yet the frames already decoded are handed over,
    // so a caller must not take an error to mean an empty list.
    EXPECT_EQ(result->frames.size(), 3u);
    EXPECT_NE(result->error, "");
}

}  // namespace
}  // namespace stage_test
