#pragma once
// GifRecorder: a button that records a sticker GIF of the top square of the
// screen (screen width by screen width, from the top edge down). A click
// starts the recording through the camera rig and labels the button
// "停止录制"; the next click stops it without a key (nobody is answered)
// and labels it "录制GIF工具". A scene places it; nothing in the stage
// makes one.
//
// At Start it takes `btn`, or the button on its own object; without one it
// logs "请挂载录制按钮" and does nothing more. The label is the first text on
// or below the button. Main thread only.

#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace stage {

class GifRecorder final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(GifRecorder)

public:
    GifRecorder() = default;
    GifRecorder(const GifRecorder& other)
        : engine::MonoBehaviour(other), btn(other.btn), txt(other.txt), recording(other.recording) {}
    void RemapReferences(const engine::CloneMap& map) override;

    engine::Ref<engine::Button> btn;
    engine::Ref<engine::Text> txt;
    bool recording = false;

    void Start() override;
    void OnDestroy() override;
    void OnClick();
};

}  // namespace stage
