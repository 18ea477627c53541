// GIF playback on raw images: a fixed pace of one frame per 0.05 s whatever
// the file's delays, a single play that ends on its last frame, frames kept
// across loads until disposed, frame-by-frame decoding with loads and
// disposal during it, and poseGif's same-array rule.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/io/storage.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "stage/gif/gif_loader.h"
#include "stage/gif/pose_gif.h"
#include "tests/support/gif_writer.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::Color32;
using stage::GIFLoader;
using stage::poseGif;

const std::vector<Color32> kPalette = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// `count` full frames of 3x2, frame i in colour i % 4, with mixed delays
// (0.02 s, 0.5 s, 0) that the players must ignore.
engine::GifBytes Gif(int count, const std::string& comment = "") {
    GifPlan plan = Screen(3, 2, kPalette);
    plan.comment = comment;
    const int delays[] = {2, 50, 0};
    for (int i = 0; i < count; ++i)
        plan.images.push_back(Patch(0, 0, 3, 2, std::vector<std::uint8_t>(6, static_cast<std::uint8_t>(i % 4))).Delay(delays[i % 3]));
    return std::make_shared<const std::vector<std::uint8_t>>(WriteGif(plan));
}

// The colour index a texture shows (its lower-left pixel), or -1.
int ColourOf(const std::shared_ptr<engine::Texture>& texture) {
    auto* t = dynamic_cast<engine::Texture2D*>(texture.get());
    if (!t) return -1;
    const Color32 c = t->GetPixels32().at(0);
    for (std::size_t i = 0; i < kPalette.size(); ++i)
        if (kPalette[i] == c) return static_cast<int>(i);
    return -2;
}

class GifPlayback : public PlayerFixture {
protected:
    engine::RawImage* MakeImage(const char* name) {
        auto* go = engine::GameObject::Create(name);
        engine::RectTransform::ConvertInPlace(go);
        return go->AddComponent<engine::RawImage>();
    }
    GIFLoader* MakeLoader() {
        image_ = MakeImage("gif");
        return image_->gameObject()->AddComponent<GIFLoader>();
    }
    // What the image shows at each of the next `frames` frames.
    std::vector<int> Watch(int frames) {
        std::vector<int> shown;
        for (int i = 0; i < frames; ++i) {
            engine::Player::RunFrames(1);
            shown.push_back(ColourOf(image_->texture()));
        }
        return shown;
    }
    engine::RawImage* image_ = nullptr;
};

TEST_F(GifPlayback, LoaderPlaysAtAFixedPaceOnceOrLooping) {
    // 30 frames a second: a change every second frame (0.067 s, then 0.001 +
    // 0.067 s), the first change showing the first frame again.
    struct Case {
        bool isLoop;
        std::vector<int> shown;  // frame by frame after the load
        int played;              // onPlayed calls
        int index;               // at the end
    };
    const std::vector<Case> cases = {
        {false, {0, 0, 0, 1, 1, 2, 2, 2, 2, 2}, 1, -1},
        {true, {0, 0, 0, 1, 1, 2, 2, 0, 0, 1}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isLoop ? "loop" : "once");
        GIFLoader* loader = MakeLoader();
        int played = 0, loaded = 0;
        loader->LoadFunc(Gif(3, "hello from the file"), c.isLoop, [&] { ++played; }, false, [&] { ++loaded; });
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(loader->index, 0);
        EXPECT_EQ(ColourOf(image_->texture()), 0) << "the load shows the first frame";
        ASSERT_EQ(loader->frames.size(), 3u);
        EXPECT_EQ(loader->frames[0]->format(), engine::TextureFormat::ARGB32);
        EXPECT_EQ(loader->frames[0]->mipmapCount(), 1);
        EXPECT_EQ(Watch(static_cast<int>(c.shown.size())), c.shown);
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(loader->index, c.index);
        EXPECT_TRUE(LogContains(engine::LogType::Log, "hello from the file"));
    }
}

TEST_F(GifPlayback, LoaderKeepsItsFramesUntilDisposed) {
    GIFLoader* loader = MakeLoader();
    loader->LoadFunc(Gif(3), false, nullptr, false);
    const auto first = loader->frames;
    Watch(8);
    ASSERT_EQ(loader->index, -1);

    // Other bytes, frames kept: replayed from the first, Loaded at once.
    int loaded = 0, played = 0;
    loader->LoadFunc(Gif(2), true, [&] { ++played; }, false, [&] { ++loaded; });
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(loader->frames, first);
    EXPECT_EQ(loader->index, 0);
    EXPECT_TRUE(loader->isLoop);

    // Disposed: stops, forgets the frames, keeps the picture; the next load decodes.
    loader->Dispose();
    EXPECT_EQ(loader->index, -1);
    EXPECT_TRUE(loader->frames.empty());
    const auto shown = image_->texture();
    Watch(4);
    EXPECT_EQ(image_->texture(), shown);
    loader->LoadFunc(Gif(2), false, nullptr, false);
    EXPECT_EQ(loader->frames.size(), 2u);

    // A load without an image shows nothing new, calls nothing, keeps no frames.
    loader->Dispose();
    loaded = 0;
    loader->LoadFunc(Gif(0), false, nullptr, false, [&] { ++loaded; });
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(loader->frames.empty());
    EXPECT_EQ(loader->index, -1);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no image"));
    Watch(4);
}

TEST_F(GifPlayback, FrameByFrameDecodingWithLoadsAndDisposalDuringIt) {
    struct Case {
        const char* name;
        bool disposeDuring;
        int loadedFirst, loadedSecond;  // Loaded calls of the first and the waiting load
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {"a load waits, then replays the decoded frames", false, 1, 1, 4},
        {"dispose stops the decode and drops the waiting load", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GIFLoader* loader = MakeLoader();
        int first = 0, second = 0;
        loader->LoadFunc(Gif(4), false, nullptr, true, [&] { ++first; });
        EXPECT_TRUE(loader->isDecoding());
        EXPECT_EQ(loader->frames.size(), 1u) << "one image at once, then one per 0.05 s";
        EXPECT_EQ(loader->index, -1);
        engine::Player::RunFrames(2);
        EXPECT_EQ(loader->frames.size(), 2u);
        loader->LoadFunc(Gif(1), true, nullptr, false, [&] { ++second; });
        EXPECT_EQ(second, 0);
        if (c.disposeDuring) loader->Dispose();
        engine::Player::RunFrames(12);
        EXPECT_FALSE(loader->isDecoding());
        EXPECT_EQ(first, c.loadedFirst);
        EXPECT_EQ(second, c.loadedSecond);
        EXPECT_EQ(loader->frames.size(), c.frames);
        if (!c.disposeDuring) {
            EXPECT_TRUE(loader->isLoop) << "the waiting load's settings";
            EXPECT_NE(loader->index, -1);
        } else {
            EXPECT_EQ(loader->index, -1);
        }
    }
}

TEST_F(GifPlayback, PoseGifIgnoresTheSameArrayAndRestartsForACopy) {
    engine::RawImage* child = MakeImage("child");
    auto* root = engine::GameObject::Create("pose");
    child->transform()->SetParent(root->transform(), false);
    auto* pose = root->AddComponent<poseGif>();
    image_ = child;
    engine::Player::RunFrames(1);  // starts: finds the image below it
    const auto bytes = Gif(3);
    pose->StartPlayGif(bytes);
    engine::Player::RunFrames(4);
    ASSERT_EQ(pose->TextureList.size(), 3u);
    EXPECT_EQ(pose->lastByte, bytes);
    const std::vector<int> loop = Watch(12);
    EXPECT_EQ(loop, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2})) << "loops, never stops";

    const auto frames = pose->TextureList.front().texture;
    pose->StartPlayGif(bytes);  // the very array: nothing happens
    EXPECT_NE(pose->index, -1);
    EXPECT_EQ(pose->TextureList.front().texture, frames);

    pose->StartPlayGif(std::make_shared<const std::vector<std::uint8_t>>(*bytes));  // an equal copy
    EXPECT_EQ(pose->index, -1);
    EXPECT_FALSE(image_->texture()) << "the image is cleared while decoding";
    engine::Player::RunFrames(4);
    EXPECT_NE(pose->index, -1);
    EXPECT_NE(pose->TextureList.front().texture, frames);
}

TEST_F(GifPlayback, PoseGifKeepsTheNewestOfOverlappingDecodes) {
    image_ = MakeImage("pose");
    auto* pose = image_->gameObject()->AddComponent<poseGif>();
    engine::Player::RunFrames(1);
    const auto slow = Gif(8), quick = Gif(1);
    pose->StartPlayGif(slow);
    engine::Player::RunFrames(1);
    pose->StartPlayGif(quick);
    engine::Player::RunFrames(12);
    EXPECT_EQ(pose->lastByte, quick);
    EXPECT_EQ(pose->TextureList.size(), 1u);
    pose->StartPlayGif(quick);
    EXPECT_NE(pose->index, -1) << "the bytes remembered are the ones shown";
    pose->StartPlayGif(slow);
    engine::Player::RunFrames(12);
    EXPECT_EQ(pose->TextureList.size(), 8u);
}

TEST_F(GifPlayback, LoadgifLoopsItsDataFile) {
    struct Case {
        const char* filePath;
        bool plays;
    };
    const std::vector<Case> cases = {{"load1", true}, {"missing", false}, {"../load1", false}};
    std::filesystem::create_directories(engine::Application::dataPath());
    const auto bytes = Gif(2);
    ASSERT_TRUE(engine::File::WriteAllBytes(engine::Application::dataPath() + "/load1.gif", *bytes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filePath);
        image_ = MakeImage("load");
        auto* load = image_->gameObject()->AddComponent<stage::Loadgif>();
        EXPECT_EQ(load->filePath, "load1");
        load->filePath = c.filePath;
        const int errors = CountLog(engine::LogType::Error);
        engine::Player::RunFrames(4);
        EXPECT_EQ(load->TextureList.size(), c.plays ? 2u : 0u);
        EXPECT_EQ(CountLog(engine::LogType::Error) > errors, !c.plays);
        if (c.plays) {
            EXPECT_EQ(Watch(8), (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}));
        }
    }
}

}  // namespace
}  // namespace stage_test
