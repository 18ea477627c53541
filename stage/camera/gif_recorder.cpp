/*
 * Turns button clicks into alternating start and stop requests to the camera rig, with the
 * `recording` flag deciding which one is sent and which label is shown.
 */
#include "stage/camera/gif_recorder.h"

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "stage/camera/camera_manager.h"

namespace stage {

// Points a cloned recorder at the clone's own button and label.
void GifRecorder::RemapReferences(const engine::CloneMap& map) {
    map.Remap(btn);
    map.Remap(txt);
}

void GifRecorder::Start() {
    if (!btn) btn = GetComponent<engine::Button>();
    if (!btn) {
        engine::Debug::LogError("请挂载录制按钮");
        return;
    }
    if (!txt) txt = btn->gameObject()->GetComponentInChildren<engine::Text>(true);
    btn->onClick.Add(this, [this] { OnClick(); });
}

void GifRecorder::OnDestroy() {
    if (btn) btn->onClick.Remove(this);
}

void GifRecorder::OnClick() {
    recording = !recording;
    if (txt) txt->setText(recording ? "停止录制" : "录制GIF工具");
    if (recording) {
        const int w = engine::Screen::width();
        const int h = engine::Screen::height();
        const float side = static_cast<float>(w);
        // The rectangle's y is measured from the bottom: a 1080 by 1920 screen gives y 840 and
        // side 1080.
        CameraManager::StartEmojiRecordGif(w, w, 0, static_cast<float>(h - w), side, side, "");
    } else {
        CameraManager::StopEmojiRecordGif("");
    }
}

}  // namespace stage
