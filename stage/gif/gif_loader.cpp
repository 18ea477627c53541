/*
 * Decodes GIF bytes into a list of textures and steps through that list on a raw image at a fixed
 * pace. A load replays the frames already held or, when there are none, decodes its own bytes,
 * either in one go or in a coroutine. A decode ends in Begin, which sets index to 0 and so lets
 * Update play. Loads that arrive while the coroutine runs are queued and replayed in order at its
 * end.
 */
#include "stage/gif/gif_loader.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "stage/gif/gif_pace.h"

namespace stage {

namespace {
const std::vector<std::uint8_t> kNoBytes;
// Null bytes become an empty span, so the readers below need no case of their own for them.
std::span<const std::uint8_t> BytesOf(const engine::GifBytes& bytes) {
    return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(kNoBytes);
}
}  // namespace

void GIFLoader::Awake() { image = gameObject()->GetComponent<engine::RawImage>(); }

std::shared_ptr<engine::Texture2D> GIFLoader::Texture(int width, int height, const engine::GifImage& gif) {
    auto texture = std::make_shared<engine::Texture2D>(width, height, engine::TextureFormat::ARGB32, false);
    texture->SetPixels32(gif.pixels);
    texture->Apply();
    return texture;
}

void GIFLoader::Show(std::size_t frame) {
    if (frame >= frames.size()) return;
    if (auto* raw = image.get()) raw->setTexture(frames[frame]);
}

void GIFLoader::Begin(const std::function<void()>& Loaded) {
    if (frames.empty()) {
        engine::Debug::LogError("GIFLoader: the GIF holds no image");
        return;
    }
    Show(0);
    if (Loaded) Loaded();
    // Set after Loaded has run, so the play starts at 0 whatever the callback did to index.
    // Update's first step shows frame 0 again, and its second moves on to frame 1.
    index = 0;
}

void GIFLoader::LoadFunc(engine::GifBytes yourFile, bool loop, std::function<void()> played, bool isframeLoad,
                         std::function<void()> Loaded) {
    Load load{std::move(yourFile), loop, std::move(played), isframeLoad, std::move(Loaded)};
    // The coroutine is still filling frames, and Replay would take the partial list for a finished
    // one.
    if (isDecoding()) {
        waiting_.push_back(std::move(load));
        return;
    }
    Replay(load);
}

// Step 1 when frames exist, else a decode of the load's own bytes.
void GIFLoader::Replay(Load& load) {
    if (!frames.empty()) {
        if (load.Loaded) load.Loaded();
        onPlayed = std::move(load.onPlayed);
        isLoop = load.isLoop;
        // Nothing is shown here; the next due step in Update puts frame 0 on the image.
        index = 0;
        return;
    }
    if (load.isframeLoad) decoding_ = StartCoroutine(DecodeFrameByFrame(std::move(load)));
    else DecodeAll(load);
}

void GIFLoader::DecodeAll(Load& load) {
    onPlayed = std::move(load.onPlayed);
    isLoop = load.isLoop;
    frames.clear();
    engine::GifBlockReader reader(BytesOf(load.bytes));
    while (reader.hasMoreData()) {
        switch (reader.nextBlockKind()) {
            case engine::GifBlockKind::Image:
                if (auto gif = reader.ReadImage()) frames.push_back(Texture(reader.width(), reader.height(), *gif));
                break;
            case engine::GifBlockKind::Comment:
                if (auto text = reader.ReadComment()) engine::Debug::Log(*text);
                break;
            default:
                reader.Skip();
        }
    }
    if (!reader.error().empty()) engine::Debug::LogError("GIFLoader: " + reader.error());
    reader.Release();
    Begin(load.Loaded);
}

// The load is taken by value so that it lives inside the coroutine; a reference to the caller's
// local would dangle after the first wait.
engine::Routine GIFLoader::DecodeFrameByFrame(Load load) {
    isLoop = load.isLoop;
    onPlayed = load.onPlayed;
    frames.clear();
    {
        // The reader lives in the routine, so a stopped routine releases it too.
        engine::GifBlockReader reader(BytesOf(load.bytes));
        while (reader.hasMoreData()) {
            const auto kind = reader.nextBlockKind();
            if (kind == engine::GifBlockKind::Image) {
                auto gif = reader.ReadImage();
                if (!gif) break;
                frames.push_back(Texture(reader.width(), reader.height(), *gif));
                co_await engine::WaitForSeconds{GifPace::kFrameSeconds};
            } else if (kind == engine::GifBlockKind::Comment) {
                if (auto text = reader.ReadComment()) engine::Debug::Log(*text);
            } else {
                reader.Skip();
            }
        }
        if (!reader.error().empty()) engine::Debug::LogError("GIFLoader: " + reader.error());
    }
    Begin(load.Loaded);
    // Cleared before the queue is drained: this coroutine has not finished yet, so isDecoding()
    // would stay true and the loop below would not run.
    decoding_ = {};
    // Loads that came during the decode now see its frames (or decode their own).
    while (!waiting_.empty() && !isDecoding()) {
        // When frames exist, the waiting loads run through one after another and the last one's
        // onPlayed and isLoop remain. When there are none, a load that starts a new coroutine ends
        // the loop, and the rest wait for that one.
        Load next = std::move(waiting_.front());
        waiting_.pop_front();
        Replay(next);
    }
}

// Plays ready textures without a decode. Later loads replay them too, since Replay only asks
// whether frames is filled.
void GIFLoader::InitFunc(std::vector<std::shared_ptr<engine::Texture2D>> targetTexs, bool loop,
                         std::function<void()> played) {
    frames = std::move(targetTexs);
    onPlayed = std::move(played);
    isLoop = loop;
    index = 0;
}

// Ends the play without calling onPlayed and leaves the image as it is. With frames empty, the
// next load decodes its own bytes.
void GIFLoader::Dispose() {
    if (isDecoding()) StopCoroutine(decoding_);
    decoding_ = {};
    waiting_.clear();
    index = -1;
    frames.clear();
}

void GIFLoader::Update() {
    if (index == -1) return;
    if (!GifPace::Due(timer, engine::Time::deltaTime())) return;
    if (index < 0 || static_cast<std::size_t>(index) >= frames.size()) {
        index = -1;  // the frames went away under a running play
        return;
    }
    Show(static_cast<std::size_t>(index));
    ++index;
    // With 3 frames, index reaches 3 right after frame 2 is shown, so a single play ends in that
    // same step.
    if (static_cast<std::size_t>(index) >= frames.size()) {
        if (isLoop) {
            index = 0;
        } else {
            // Set before the callback; set after it, this would overwrite an index that onPlayed
            // had changed.
            index = -1;
            if (onPlayed) onPlayed();
        }
    }
}

}  // namespace stage
