// UI costs: a 1080x1920 frame of a window with 200 controls (a scroll view
// of 100 items, each an image and a Chinese label), unchanged and with one
// label changed each frame, and a tap routed over them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace {

using namespace engine;

RectTransform* Node(Transform* parent, const char* name, Vector2 aMin, Vector2 aMax, Vector2 pivot, Vector2 size) {
    GameObject* go = GameObject::Create(name);
    RectTransform* r = RectTransform::ConvertInPlace(go);
    r->SetParent(parent, false);
    r->setAnchorMin(aMin);
    r->setAnchorMax(aMax);
    r->setPivot(pivot);
    r->setSizeDelta(size);
    return r;
}

struct Window {
    std::vector<Text*> labels;
    std::vector<Button*> buttons;
};

// The window: a full-screen panel with a vertical scroll view of 100
// items, each item an image with a button and a Chinese label.
Window Build() {
    auto* cam = GameObject::Create("camera")->AddComponent<Camera>();
    cam->setClearFlags(CameraClearFlags::SolidColor);
    cam->setCullingMask(0);
    GameObject* canvasGo = GameObject::Create("Canvas");
    RectTransform::ConvertInPlace(canvasGo);
    canvasGo->AddComponent<Canvas>();
    auto* scaler = canvasGo->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    RectTransform* panel = Node(canvasGo->transform(), "panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    panel->gameObject()->AddComponent<Image>()->setColor({0.1f, 0.1f, 0.1f, 1});
    RectTransform* view = Node(panel, "view", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-80, -200});
    view->gameObject()->AddComponent<Image>();
    view->gameObject()->AddComponent<RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    RectTransform* content = Node(view, "content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 100 * 120});
    auto* list = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    list->childControlWidth = list->childForceExpandWidth = true;
    scroll->setContent(content);
    Window w;
    for (int i = 0; i < 100; ++i) {
        RectTransform* item = Node(content, "item", {0, 1}, {0, 1}, {0.5f, 0.5f}, {900, 120});
        item->gameObject()->AddComponent<Image>()->setColor({0.9f, 0.9f, 0.95f, 1});
        w.buttons.push_back(item->gameObject()->AddComponent<Button>());
        RectTransform* label = Node(item, "label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, 0});
        auto* text = label->gameObject()->AddComponent<Text>();
        text->setText("第" + std::to_string(i) + "项：角色与服装");
        text->setFontSize(40);
        text->setColor(Color::black());
        text->setAlignment(TextAnchor::MiddleLeft);
        text->raycastTarget = false;
        w.labels.push_back(text);
    }
    return w;
}

// One pixel read back: the frame's drawing has finished on the device.
void Finish() {
    static Texture2D one(1, 1, TextureFormat::RGBA32, false);
    RenderTexture::setActive(nullptr);
    one.ReadPixels({540, 960, 1, 1}, 0, 0, false);
}

void StartPlayer() {
    PlayerSettings settings;
    settings.screenWidth = 1080;
    settings.screenHeight = 1920;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
    Graphics::Initialize();
}

void Stop() {
    Player::Shutdown();
    Graphics::Reset();
}

void BM_UIFrameUnchanged(benchmark::State& state) {
    StartPlayer();
    Build();
    for (int i = 0; i < 5; ++i) Player::Frame();
    for (auto _ : state) {
        Player::Frame();
        Finish();
    }
    Stop();
}

void BM_UIFrameOneTextChanged(benchmark::State& state) {
    StartPlayer();
    Window w = Build();
    for (int i = 0; i < 5; ++i) Player::Frame();
    int n = 0;
    for (auto _ : state) {
        w.labels[3]->setText("第3项：变化" + std::to_string(n++ % 10));
        Player::Frame();
        Finish();
    }
    Stop();
}

// A tap over the list: the raycast over 200 graphics and the click route.
void BM_UITapRouted(benchmark::State& state) {
    StartPlayer();
    Window w = Build();
    int clicks = 0;
    for (Button* b : w.buttons) b->onClick.Add([&] { ++clicks; });
    for (int i = 0; i < 5; ++i) Player::Frame();
    EventSystem* es = EventSystem::current();
    for (auto _ : state) {
        EventSystem::InjectPointerDown(1, {540, 1500});
        EventSystem::InjectPointerUp(1, {540, 1500});
        es->Update();
    }
    state.counters["clicks"] = clicks;
    Stop();
}

}  // namespace

BENCHMARK(BM_UIFrameUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UIFrameOneTextChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UITapRouted)->Unit(benchmark::kMicrosecond);
