#pragma once
// GIFLoader: plays GIF bytes on the raw image of its own object, once or in
// a loop, at one frame per 0.05 s (the file's delays are not used). Bytes are
// decoded all at once, or one image per 0.05 s when asked (the play starts
// once all are decoded). Frames once decoded are kept and replayed by later
// loads whatever bytes they bring, until `Dispose`.
//
// Loads that find no image show nothing, log an error, call no `Loaded` and
// keep no frames. A `LoadFunc` during a frame-by-frame decode waits for it and
// then acts on the frames it made; `Dispose` stops such a decode and drops the
// loads waiting on it. A single play ends with its last frame shown, `index`
// -1 and `onPlayed` called once. Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/core/routine.h"
#include "engine/gfx/texture.h"
#include "engine/media/gif_decoder.h"
#include "engine/ui/graphic.h"

namespace stage {

class GIFLoader final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(GIFLoader)

public:
    GIFLoader() = default;
    GIFLoader(const GIFLoader& other) : engine::MonoBehaviour(other), isLoop(other.isLoop) {}

    int index = -1;     // next frame to show; -1 = not playing
    float timer = 0;    // seconds gathered towards the next change
    engine::Ref<engine::RawImage> image;
    std::vector<std::shared_ptr<engine::Texture2D>> frames;
    bool isLoop = false;
    std::function<void()> onPlayed;

    void LoadFunc(engine::GifBytes yourFile, bool isLoop, std::function<void()> onPlayed, bool isframeLoad,
                  std::function<void()> Loaded = nullptr);
    void InitFunc(std::vector<std::shared_ptr<engine::Texture2D>> targetTexs, bool isLoop,
                  std::function<void()> onPlayed);
    void Dispose();
    // True while a frame-by-frame decode runs.
    bool isDecoding() const { return decoding_.valid() && !decoding_.isDone(); }

    void Awake() override;
    void Update() override;

private:
    struct Load {
        engine::GifBytes bytes;
        bool isLoop;
        std::function<void()> onPlayed;
        bool isframeLoad;
        std::function<void()> Loaded;
    };
    void Replay(Load& load);
    void DecodeAll(Load& load);
    engine::Routine DecodeFrameByFrame(Load load);
    // The end of a load: the first frame on the image, `Loaded`, play from 0.
    void Begin(const std::function<void()>& Loaded);
    void Show(std::size_t frame);
    static std::shared_ptr<engine::Texture2D> Texture(int width, int height, const engine::GifImage& image);

    engine::RoutineHandle decoding_;
    std::deque<Load> waiting_;  // loads made while a frame-by-frame decode runs
};

}  // namespace stage
