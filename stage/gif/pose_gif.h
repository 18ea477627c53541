#pragma once
// poseGif: loops GIF bytes on the first raw image of its object or its
// children at one frame per 0.05 s. Asking again for the very byte array it
// shows (the same object, not equal contents) changes nothing; other bytes
// stop the play, clear the image and decode across frames, and a newer
// request supersedes a decode still running, so the bytes remembered are
// always the ones shown. Bytes without an image leave it idle (logged).
// Main thread only.

#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/core/routine.h"
#include "engine/media/gif_decoder.h"
#include "engine/ui/graphic.h"

namespace stage {

class poseGif final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(poseGif)

public:
    poseGif() = default;
    poseGif(const poseGif& other) : engine::MonoBehaviour(other) {}

    engine::Ref<engine::RawImage> image;
    std::vector<engine::GifFrame> TextureList;
    engine::GifBytes lastByte;     // the bytes whose decoding last finished
    engine::GifBytes currentByte;  // the bytes being decoded
    int index = -1;
    float timer = 0;

    void StartPlayGif(engine::GifBytes bytes);

    void Start() override;
    void Update() override;

private:
    engine::RoutineHandle decoding_;
};

// Loadgif: a test component that loops "<data>/<filePath>.gif" (filePath
// "load1" unless the scene sets it) on the raw image of its own object. A
// path that is not a plain relative one, or a missing file, is logged.
class Loadgif final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Loadgif)

public:
    Loadgif() = default;
    Loadgif(const Loadgif& other) : engine::MonoBehaviour(other), filePath(other.filePath) {}

    engine::Ref<engine::RawImage> image;
    std::vector<engine::GifFrame> TextureList;
    std::string filePath = "load1";  // file name without extension, in the app's data folder
    int index = -1;
    float timer = 0;

    void Start() override;
    void Update() override;
};

}  // namespace stage
