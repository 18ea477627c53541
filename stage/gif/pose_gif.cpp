/*
 * Two components that decode a GIF in a coroutine and then loop its frames on a raw image. One
 * gets its bytes from a caller, the other reads a file when it starts. In both, the decode's
 * callback stores the frames and sets index to 0, which lets the shared step called from Update
 * play them; an index of -1 means idle.
 */
#include "stage/gif/pose_gif.h"

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "stage/gif/gif_pace.h"

namespace stage {

namespace {

// The looping step both components share.
void LoopStep(int& index, float& timer, const std::vector<engine::GifFrame>& frames, engine::RawImage* image) {
    if (index == -1) return;
    if (!GifPace::Due(timer, engine::Time::deltaTime())) return;
    // Catches an index that no longer fits the list: play restarts at 0, or goes idle if the list
    // is empty, and this step shows nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= frames.size()) {
        index = frames.empty() ? -1 : 0;
        return;
    }
    if (image) image->setTexture(frames[static_cast<std::size_t>(index)].texture);
    ++index;
    if (static_cast<std::size_t>(index) >= frames.size()) index = 0;
}

}  // namespace

void poseGif::Start() { image = gameObject()->GetComponentInChildren<engine::RawImage>(true); }

void poseGif::StartPlayGif(engine::GifBytes bytes) {
    // Compares addresses. Holding lastByte keeps that array alive, so a new array cannot appear at
    // the same address and pass for it.
    if (lastByte && bytes.get() == lastByte.get()) return;
    if (auto* raw = image.get()) {
        raw->setTexture(nullptr);
        // Idle until the new frames arrive; otherwise Update would put an old frame back on the
        // cleared image.
        index = -1;
    }
    // Stopped so that the older decode cannot store its frames over those of the newer request.
    if (decoding_.valid() && !decoding_.isDone()) StopCoroutine(decoding_);
    currentByte = bytes;
    decoding_ = StartCoroutine(engine::DecodeGifFrames(
        std::move(bytes), engine::FilterMode::Bilinear, engine::TextureWrapMode::Clamp, false,
        [self = engine::Ref<poseGif>(this)](engine::GifFrameList list) {
            auto* gif = self.get();
            if (!gif) return;
            if (!list.error.empty()) engine::Debug::LogError("poseGif: " + list.error);
            gif->TextureList = std::move(list.frames);
            // Set even when no image was found, so the same bytes are not decoded again on the
            // next request.
            gif->lastByte = gif->currentByte;
            if (gif->TextureList.empty()) {
                engine::Debug::LogError("poseGif: the GIF holds no image");
                gif->index = -1;
                return;
            }
            gif->index = 0;
        }));
}

void poseGif::Update() { LoopStep(index, timer, TextureList, image.get()); }

void Loadgif::Start() {
    image = gameObject()->GetComponent<engine::RawImage>();
    const std::string name = filePath + ".gif";
    if (!engine::Path::IsSafeRelative(name)) {
        engine::Debug::LogError("Loadgif: refused file name " + name);
        return;
    }
    std::string error;
    auto bytes = engine::File::ReadAllBytes(engine::Application::dataPath() + "/" + name, &error);
    if (!bytes) {
        engine::Debug::LogError("Loadgif: " + error);
        return;
    }
    // The bytes move into shared ownership because the local ends with Start, while the decode may
    // go on after it.
    StartCoroutine(engine::DecodeGifFrames(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), engine::FilterMode::Bilinear,
        engine::TextureWrapMode::Clamp, false, [self = engine::Ref<Loadgif>(this)](engine::GifFrameList list) {
            auto* gif = self.get();
            if (!gif) return;
            if (!list.error.empty()) engine::Debug::LogError("Loadgif: " + list.error);
            gif->TextureList = std::move(list.frames);
            gif->index = gif->TextureList.empty() ? -1 : 0;
        }));
}

void Loadgif::Update() { LoopStep(index, timer, TextureList, image.get()); }

}  // namespace stage
