/*
 * Renders a list of cameras and then a watermark into one temporary texture at the end of a frame,
 * and commits the result with a timestamp. Each input creates a helper object whose coroutine
 * calls its Frame(), and disposing the input destroys that object, which ends the calls. One input
 * commits the whole render at the writer's size; the other renders at screen size and commits only
 * a rectangle read back from it.
 */
#include "stage/recording/camera_input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/texture.h"

namespace stage {

namespace {

// Loops until its component stops it. It holds only a pointer to the step, so the callable must
// outlive the coroutine.
engine::Routine EveryEndOfFrame(std::function<void()>* step) {
    for (;;) {
        co_await engine::WaitForEndOfFrame{};
        (*step)();
    }
}

engine::RenderTextureDescriptor FrameDescriptor(int width, int height) {
    engine::RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    d.colorFormat = engine::RenderTextureFormat::RGBA32;
    d.depthBufferBits = 24;
    d.sRGB = true;
    // Anti-aliasing that is off may be given as 0, but a texture has at least one sample: 0 gives
    // 1, 4 stays 4.
    d.msaaSamples = std::max(1, engine::QualitySettings::antiAliasing());
    return d;
}

// A lower depth renders first, so higher ones draw over it. The sort is stable: cameras of equal
// depth keep the caller's order.
void SortByDepth(std::vector<engine::Camera*>& cameras) {
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const engine::Camera* a, const engine::Camera* b) { return a->depth() < b->depth(); });
}

// One render of `camera` into `target`; its own target comes back after.
void RenderInto(engine::Camera* camera, const std::shared_ptr<engine::RenderTexture>& target) {
    // The camera list is kept for the whole recording, so one that has died since is skipped and
    // the others still render.
    if (!camera || !camera->alive()) return;
    auto previous = camera->targetTexture();
    camera->setTargetTexture(target);
    camera->Render();
    camera->setTargetTexture(previous);
}

engine::GameObject* MakeAttachment(std::function<void()> step) {
    auto* go = engine::GameObject::Create("RecorderAttachment");
    go->AddComponent<RecorderAttachment>()->Begin(std::move(step));
    return go;
}

// Frame-skip rule: the taken count modulo (skip + 1) must be 0.
bool TakeFrame(int& frameCount, int frameSkip) {
    // With a skip of 2, counts 0 and 3 are taken while 1 and 2 are dropped. A negative skip counts
    // as 0, which also keeps the divisor from reaching 0 at -1.
    int taken = frameCount++;
    return taken % (std::max(0, frameSkip) + 1) == 0;
}

}  // namespace

// Must run after the cameras, so that the mark lies over their picture. The camera's object and
// the panel are switched on for this one render and then set back as found, so a mark hidden on
// screen is still recorded.
void RenderWaterMarkPass(engine::Camera* wmCamera, const std::shared_ptr<engine::RenderTexture>& target,
                         const std::function<void()>& layout) {
    if (!wmCamera || !wmCamera->alive()) return;
    if (layout) layout();
    // The panel draws only while everything above it is active, so the pass
    // needs both the camera's object and the panel on, whichever pass it is.
    engine::GameObject* object = wmCamera->gameObject();
    engine::Transform* panelTransform = wmCamera->transform()->Find("WaterMarkCanvas/WaterMarkPanel");
    engine::GameObject* panel = panelTransform ? panelTransform->gameObject() : nullptr;
    const bool objectWasOn = object->activeSelf();
    const bool panelWasOn = panel && panel->activeSelf();
    object->SetActive(true);
    if (panel) panel->SetActive(true);
    RenderInto(wmCamera, target);
    if (panel) panel->SetActive(panelWasOn);
    object->SetActive(objectWasOn);
}

void RecorderAttachment::Begin(std::function<void()> step) {
    // Stored in the member first, since the coroutine keeps the address of step_ and not a copy.
    step_ = std::move(step);
    StartCoroutine(EveryEndOfFrame(&step_));
}

CameraInput::CameraInput(std::shared_ptr<engine::FrameWriter> writer, std::optional<engine::RealtimeClock> clock,
                         engine::Camera* wmCamera, std::vector<engine::Camera*>& cameras)
    : wmCamera_(wmCamera), clock_(clock) {
    // Sorts the caller's own vector, which therefore comes back in depth order, and then copies
    // it.
    SortByDepth(cameras);
    cameras_ = cameras;
    // The size is read here because the writer is moved away on the next line.
    frameDescriptor_ = FrameDescriptor(writer->frameWidth(), writer->frameHeight());
    input_ = std::make_unique<engine::TextureInput>(std::move(writer));
    // Created last, as its step uses the members set above. The lambda holds this, so the
    // attachment must be gone before the input is.
    attachment_ = MakeAttachment([this] { Frame(); });
}

CameraInput::~CameraInput() { Dispose(); }

void CameraInput::Frame() {
    if (!TakeFrame(frameCount_, frameSkip)) return;
    auto frame = engine::RenderTexture::GetTemporary(frameDescriptor_);
    for (engine::Camera* camera : cameras_) RenderInto(camera, frame);
    RenderWaterMarkPass(wmCamera_, frame, waterMarkLayout);
    // Without a clock, the frames carry the timestamp 0.
    input_->CommitTexture(*frame, clock_ ? clock_->nanoseconds() : 0);
    engine::RenderTexture::ReleaseTemporary(frame);
}

void CameraInput::Dispose() {
    // A second call returns here, so the destructor may follow an explicit Dispose().
    if (!attachment_ && input_->disposed()) return;
    // Destroyed at once and before input_ is disposed, so no end-of-frame step can still commit to
    // it.
    if (attachment_) engine::DestroyImmediate(attachment_);
    attachment_ = nullptr;
    input_->Dispose();
}

EmojiCameraInput::EmojiCameraInput(std::shared_ptr<engine::FrameWriter> writer,
                                   std::optional<engine::RealtimeClock> clock, engine::Rect rect,
                                   engine::Camera* wmCamera, std::vector<engine::Camera*>& cameras)
    : wmCamera_(wmCamera), clock_(clock) {
    SortByDepth(cameras);
    cameras_ = cameras;
    frameDescriptor_ = FrameDescriptor(engine::Screen::width(), engine::Screen::height());
    // The host arms the rectangle: clamp it to the screen it is read from.
    float x0 = std::max(0.f, rect.x), y0 = std::max(0.f, rect.y);
    float x1 = std::min(static_cast<float>(engine::Screen::width()), rect.x + rect.width);
    float y1 = std::min(static_cast<float>(engine::Screen::height()), rect.y + rect.height);
    // On a screen 1080 wide, x 1000 with width 200 becomes x 1000 with width 80. A rectangle
    // wholly outside would come out negative; it is raised to 0 and rejected below.
    rect_ = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    input_ = std::make_unique<engine::TextureInput>(std::move(writer));
    // No attachment is made in this case, so Frame() is not called, but input_ exists and
    // Dispose() can still close it.
    if (static_cast<int>(rect_.width) < 1 || static_cast<int>(rect_.height) < 1) {
        engine::Debug::LogError("EmojiCameraInput: the rectangle lies outside the screen; nothing is recorded");
        return;
    }
    attachment_ = MakeAttachment([this] { Frame(); });
}

EmojiCameraInput::~EmojiCameraInput() { Dispose(); }

void EmojiCameraInput::Frame() {
    // Made on the first call and reused for later frames, as rect_ does not change after
    // construction.
    if (!texture2D_)
        texture2D_ = std::make_shared<engine::Texture2D>(static_cast<int>(rect_.width), static_cast<int>(rect_.height),
                                                         engine::TextureFormat::RGB24, false);
    if (!TakeFrame(frameCount_, frameSkip)) return;
    auto frame = engine::RenderTexture::GetTemporary(frameDescriptor_);
    for (engine::Camera* camera : cameras_) RenderInto(camera, frame);
    RenderWaterMarkPass(wmCamera_, frame, waterMarkLayout);
    // ReadPixels reads from the active render texture, so the frame becomes active for the copy.
    // The previous one is put back before the frame is released.
    engine::RenderTexture* previous = engine::RenderTexture::active();
    engine::RenderTexture::setActive(frame.get());
    // rect_ was clamped to 0 or more, so floor agrees with the int casts that sized the texture:
    // 80.7 gives 80 in both.
    texture2D_->ReadPixels({std::floor(rect_.x), std::floor(rect_.y), std::floor(rect_.width), std::floor(rect_.height)},
                           0, 0, false);
    texture2D_->Apply(false);
    input_->CommitTexture(*texture2D_, clock_ ? clock_->nanoseconds() : 0);
    engine::RenderTexture::setActive(previous);
    engine::RenderTexture::ReleaseTemporary(frame);
}

void EmojiCameraInput::Dispose() {
    // A flag is needed because a null attachment_ does not prove disposal here: a rejected
    // rectangle never had one.
    if (isDisposed_) return;
    isDisposed_ = true;
    if (attachment_) engine::DestroyImmediate(attachment_);
    attachment_ = nullptr;
    input_->Dispose();
    texture2D_.reset();
}

}  // namespace stage
