// Textures reach a writer scaled to its frame size, the right way up, in
// order, in both read-back modes; disposal drains what is pending.

#include <gtest/gtest.h>

#include "engine/media/texture_input.h"
#include "tests/engine/gfx/gfx_fixture.h"

namespace stage_test {
namespace {

using namespace engine;

struct CapturedFrame {
    std::vector<std::uint8_t> pixels;
    std::int64_t ts;
};

class CaptureWriter final : public FrameWriter {
public:
    CaptureWriter(int w, int h) : w_(w), h_(h) {}
    int frameWidth() const override { return w_; }
    int frameHeight() const override { return h_; }
    bool CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t ts) override {
        frames.push_back({{pixels.begin(), pixels.end()}, ts});
        return true;
    }
    std::vector<CapturedFrame> frames;
    int w_, h_;
};

class TextureInputTest : public GfxFixture {};

// 40x30 texture, lower half red, upper half green; a blue column at the left.
std::shared_ptr<Texture2D> Patterned() {
    auto texture = std::make_shared<Texture2D>(40, 30, TextureFormat::RGBA32, false);
    std::vector<Color32> px(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            px[y * 40 + x] = x < 10 ? Color32(0, 0, 255, 255) : y < 15 ? Color32(255, 0, 0, 255) : Color32(0, 255, 0, 255);
    texture->SetPixels32(px);
    texture->Apply(false);
    return texture;
}

TEST_F(TextureInputTest, FramesArriveScaledUprightAndInOrderInBothModes) {
    auto texture = Patterned();
    for (ReadbackMode mode : {ReadbackMode::Immediate, ReadbackMode::Deferred}) {
        SCOPED_TRACE(mode == ReadbackMode::Immediate ? "immediate" : "deferred");
        auto writer = std::make_shared<CaptureWriter>(16, 24);  // portrait from a landscape texture
        TextureInput input(writer, mode);
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(input.CommitTexture(*texture, 1000 + i));
            if (mode == ReadbackMode::Immediate) EXPECT_EQ(writer->frames.size(), static_cast<size_t>(i + 1));
        }
        input.Dispose();
        input.Dispose();
        EXPECT_FALSE(input.CommitTexture(*texture, 9999));
        ASSERT_EQ(writer->frames.size(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(writer->frames[i].ts, 1000 + i);
        const auto& px = writer->frames[4].pixels;
        ASSERT_EQ(px.size(), 16u * 24 * 4);
        auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 16 + x) * 4]; };  // y from the bottom
        EXPECT_GT(at(12, 2)[0], 200);   // bottom: red
        EXPECT_GT(at(12, 21)[1], 200);  // top: green
        EXPECT_GT(at(1, 12)[2], 200);   // left quarter: blue
        EXPECT_LT(at(6, 12)[2], 60);    // the blue column scaled with the width
    }
}

TEST_F(TextureInputTest, ADeferredReadIsCommittedByTheNextCommitOrTheDisposal) {
    auto texture = Patterned();
    auto writer = std::make_shared<CaptureWriter>(8, 8);
    TextureInput input(writer, ReadbackMode::Deferred);
    ASSERT_TRUE(input.CommitTexture(*texture, 1));
    EXPECT_TRUE(writer->frames.empty());  // still on the GPU's side
    ASSERT_TRUE(input.CommitTexture(*texture, 2));
    ASSERT_TRUE(input.CommitTexture(*texture, 3));
    ASSERT_TRUE(input.CommitTexture(*texture, 4));
    EXPECT_GE(writer->frames.size(), 1u);
    input.Dispose();
    ASSERT_EQ(writer->frames.size(), 4u);
    EXPECT_EQ(writer->frames.back().ts, 4);
}

}  // namespace
}  // namespace stage_test
