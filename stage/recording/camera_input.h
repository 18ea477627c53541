#pragma once
// Frame inputs of the recordings. Each renders the stage cameras (and, with
// a watermark camera, the watermark over them) into a frame at the end of
// every rendered frame and hands it to a texture input, which scales it to
// the writer's size and commits it with the clock's time (0 without one).
// - CameraInput: the whole frame at the writer's size.
// - EmojiCameraInput: a screen rectangle (pixels, origin at the lower left)
//   of a screen-sized render, cropped, then scaled to the writer's size.
// frameSkip n commits every (n+1)th frame, the first always. The camera
// array is sorted by depth in place (the caller's array). A per-frame
// routine runs on an attachment object of its own; Dispose destroys it and
// drains the texture input (a second Dispose does nothing). The cameras must
// outlive the input. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/realtime_clock.h"
#include "engine/gfx/render_texture.h"
#include "engine/media/texture_input.h"

namespace engine {
class Camera;
class GameObject;
class Texture2D;
}  // namespace engine

namespace stage {

// Runs its owner's per-frame step at the end of each frame.
class RecorderAttachment final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(RecorderAttachment)

public:
    RecorderAttachment() = default;
    RecorderAttachment(const RecorderAttachment& other) : MonoBehaviour(other) {}
    void Begin(std::function<void()> step);

private:
    std::function<void()> step_;
};

// The watermark pass: `layout` (when set) lays the panel out for this
// frame, then the watermark camera renders once into `target` with its
// object and its panel "WaterMarkCanvas/WaterMarkPanel" switched on, both
// back as they were after (off between passes). Nothing without a live camera.
void RenderWaterMarkPass(engine::Camera* wmCamera, const std::shared_ptr<engine::RenderTexture>& target,
                         const std::function<void()>& layout = {});

class CameraInput {
public:
    CameraInput(std::shared_ptr<engine::FrameWriter> writer, std::optional<engine::RealtimeClock> clock,
                engine::Camera* wmCamera, std::vector<engine::Camera*>& cameras);
    CameraInput(std::shared_ptr<engine::FrameWriter> writer, std::optional<engine::RealtimeClock> clock,
                std::vector<engine::Camera*>& cameras)
        : CameraInput(std::move(writer), clock, nullptr, cameras) {}
    ~CameraInput();
    CameraInput(const CameraInput&) = delete;
    CameraInput& operator=(const CameraInput&) = delete;

    int frameSkip = 0;
    // Lays the watermark panel out before each pass: recordings that overlap
    // share the one panel, each with its own size.
    std::function<void()> waterMarkLayout;
    void Dispose();
    int frameCount() const noexcept { return frameCount_; }

private:
    void Frame();

    engine::Camera* wmCamera_;
    std::unique_ptr<engine::TextureInput> input_;
    std::optional<engine::RealtimeClock> clock_;
    std::vector<engine::Camera*> cameras_;
    engine::GameObject* attachment_ = nullptr;
    engine::RenderTextureDescriptor frameDescriptor_;
    int frameCount_ = 0;
};

class EmojiCameraInput {
public:
    EmojiCameraInput(std::shared_ptr<engine::FrameWriter> writer, std::optional<engine::RealtimeClock> clock,
                     engine::Rect rect, engine::Camera* wmCamera, std::vector<engine::Camera*>& cameras);
    EmojiCameraInput(std::shared_ptr<engine::FrameWriter> writer, engine::Rect rect,
                     std::vector<engine::Camera*>& cameras)
        : EmojiCameraInput(std::move(writer), std::nullopt, rect, nullptr, cameras) {}
    ~EmojiCameraInput();
    EmojiCameraInput(const EmojiCameraInput&) = delete;
    EmojiCameraInput& operator=(const EmojiCameraInput&) = delete;

    int frameSkip = 0;
    std::function<void()> waterMarkLayout;  // as for CameraInput
    void Dispose();
    bool isDisposed() const noexcept { return isDisposed_; }
    int frameCount() const noexcept { return frameCount_; }
    // The rectangle read, clamped to the screen; empty when nothing is left.
    engine::Rect rect() const noexcept { return rect_; }

private:
    void Frame();

    engine::Rect rect_;
    engine::Camera* wmCamera_;
    bool isDisposed_ = false;
    std::unique_ptr<engine::TextureInput> input_;
    std::optional<engine::RealtimeClock> clock_;
    std::vector<engine::Camera*> cameras_;
    engine::RenderTextureDescriptor frameDescriptor_;
    engine::GameObject* attachment_ = nullptr;
    int frameCount_ = 0;
    std::shared_ptr<engine::Texture2D> texture2D_;
};

}  // namespace stage
