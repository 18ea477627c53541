/*
 * Starts graphics on top of the player for each test and offers one route from scene to result.
 * MakeCanvas gives the root, Node and Box hang rects below it, and Paint makes a rect visible.
 * ScreenRect then judges a node by its geometry alone, while Pixel and Near judge what was really
 * drawn. So the tests update the canvas before they use ScreenRect, and render a frame or a camera
 * before they use Pixel.
 */
#pragma once
// A player with the graphics layer on a non-square screen, and helpers that
// build canvases and rect-transform nodes in a line each.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class UIFixture : public PlayerFixture {
protected:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 200;

    // With 120 x 200 an unscaled canvas has its centre at (60, 100), which is where a Box without
    // an offset lands.
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        // A fatal failure here keeps the test body from running without graphics.
        ASSERT_TRUE(engine::Graphics::Initialize());
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp, so graphics goes while the player is still
        // there.
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }

    static engine::Canvas* MakeCanvas(const char* name = "Canvas") {
        auto* go = engine::GameObject::Create(name);
        engine::RectTransform::ConvertInPlace(go);
        return go->AddComponent<engine::Canvas>();
    }

    // A rect node under `parent`.
    static engine::RectTransform* Node(engine::Component* parent, const char* name, engine::Vector2 anchorMin,
                                       engine::Vector2 anchorMax, engine::Vector2 pivot, engine::Vector2 sizeDelta,
                                       engine::Vector2 anchored = {}) {
        auto* go = engine::GameObject::Create(name);
        auto* r = engine::RectTransform::ConvertInPlace(go);
        r->SetParent(parent->transform(), false);
        r->setAnchorMin(anchorMin);
        r->setAnchorMax(anchorMax);
        r->setPivot(pivot);
        // The delta is added to the span between the anchors. With equal anchors it is the size
        // itself; with anchors 0 and 1 a delta of -20 gives the parent's width less 20.
        r->setSizeDelta(sizeDelta);
        r->setAnchoredPosition(anchored);
        return r;
    }
    // A centred box of `size` at `anchored` from the parent's centre.
    static engine::RectTransform* Box(engine::Component* parent, const char* name, engine::Vector2 size,
                                      engine::Vector2 anchored = {}) {
        return Node(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, anchored);
    }
    static engine::Image* Paint(engine::RectTransform* r, engine::Color c) {
        auto* img = r->gameObject()->AddComponent<engine::Image>();
        img->setColor(c);
        return img;
    }

    // The screen rectangle of a node, from its world corners (overlay canvas).
    static engine::Rect ScreenRect(const engine::RectTransform* r, const engine::Canvas& canvas) {
        engine::Vector3 w[4];
        r->GetWorldCorners(w);
        engine::Vector2 p[4];
        for (int i = 0; i < 4; ++i) p[i] = canvas.WorldToPixel(w[i]);
        return engine::PixelBounds(p);
    }

    // One pixel of the screen (or `target`), lower-left origin.
    static engine::Color32 Pixel(int x, int y, engine::RenderTexture* target = nullptr) {
        // The active target is shared state, so the caller's choice is saved and put back after
        // the read.
        engine::RenderTexture* previous = engine::RenderTexture::active();
        engine::RenderTexture::setActive(target);
        engine::Texture2D one(1, 1, engine::TextureFormat::RGBA32, false);
        one.ReadPixels({float(x), float(y), 1, 1}, 0, 0);
        engine::RenderTexture::setActive(previous);
        return one.GetPixels32()[0];
    }
    static bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 4) {
        // Alpha is not compared. The tolerance is inclusive: against 128, a channel of 124 passes
        // and 123 fails.
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
};

}  // namespace stage_test
