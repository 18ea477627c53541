/*
 * Mirrors the off-screen screen into an SDL window and feeds the window's input back to the
 * engine. Open creates the window and hooks Show to the Present step; from then on each Show first
 * drains the SDL events into InputDriver, then reads the screen's pixels from GL, flips them and
 * presents them through a software renderer. All of it works on one WindowState behind W(), whose
 * window pointer tells whether the window is open. Close undoes Open and resets that state, so the
 * window can be opened again.
 */
#include "engine/gfx/screen_window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"

namespace engine {

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The size the texture was made for; 0 by 0 makes the first Show create it.
    int width = 0, height = 0;
    // Id of the Present hook, 0 while none is held.
    int hook = 0;
    std::vector<std::uint8_t> pixels;
    bool releasePending = false;  // a click came whole within one poll
    Vector2 pointer;
};

// The window's keys that the stage knows.
std::optional<KeyCode> KeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_a: return KeyCode::A;
        case SDLK_b: return KeyCode::B;
        case SDLK_c: return KeyCode::C;
        case SDLK_d: return KeyCode::D;
        case SDLK_e: return KeyCode::E;
        case SDLK_f: return KeyCode::F;
        default: return std::nullopt;
    }
}

WindowState& W() {
    static WindowState w;
    return w;
}

// Runs once per presented frame. Input goes first, so a quit or a click is passed on before the
// slower readback; a quit request does not cut this call short, and the frame is still shown.
void Show() {
    WindowState& w = W();
    if (!w.window) return;
    SDL_Event e;
    int sw = detail::Device::screenWidth(), sh = detail::Device::screenHeight();
    // A press and release within one poll still gives the frames a press.
    if (w.releasePending) {
        // Delivers the release that the previous poll held back, at the last known pointer
        // position and before any new event can press again.
        w.releasePending = false;
        InputDriver::SetPointer(w.pointer, false);
    }
    // Covers this one call: a release is held back only if its press came in the same loop.
    bool pressedThisPoll = false;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) Application::Quit();
        // Typed text and keys go to the stage as the device's own.
        if (e.type == SDL_TEXTINPUT) InputDriver::TypeText(e.text.text);
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            // Keys that KeyOf does not map are dropped here; the text they type still arrives
            // through SDL_TEXTINPUT.
            if (auto key = KeyOf(e.key.keysym.sym)) {
                if (e.type == SDL_KEYUP) InputDriver::ReleaseKey(*key);
                else if (e.key.repeat) InputDriver::TapKey(*key);
                else InputDriver::PressKey(*key);
            }
        }
        if (e.type == SDL_MOUSEWHEEL)
            InputDriver::AddScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
        // The window's mouse is the screen's pointer: window pixels scaled
        // to the screen, origin at the lower left.
        if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            int ww = 1, wh = 1;
            SDL_GetWindowSize(w.window, &ww, &wh);
            int mx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
            int my = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
            // The polled state serves motion events, which do not say here whether the left button
            // is held. For the left button's own events the event type overrides it, because the
            // queue may already hold later changes.
            bool down = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
            if (e.type != SDL_MOUSEMOTION && e.button.button == SDL_BUTTON_LEFT) down = e.type == SDL_MOUSEBUTTONDOWN;
            // Example: a 1080x1920 screen in a 540x960 window, mouse at (270, 240): sx = 270 *
            // 1080 / 540 = 540 and sy = 1920 - 240 * 1920 / 960 = 1440. The max keeps a window
            // size of zero from dividing.
            float sx = float(mx) * float(sw) / float(std::max(1, ww));
            float sy = float(sh) - float(my) * float(sh) / float(std::max(1, wh));
            w.pointer = {sx, sy};
            if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) pressedThisPoll = true;
            // Press and release in one poll would overwrite each other before a frame saw the
            // press, so the pointer stays down and the release waits for the next Show.
            if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && pressedThisPoll) {
                w.releasePending = true;
                down = true;
            }
            // Motion that follows a held-back release must not lift the pointer early.
            InputDriver::SetPointer({sx, sy}, down || (w.releasePending && e.type == SDL_MOUSEMOTION));
        }
    }
    // The streaming texture has a fixed size, so it is remade whenever the screen's size changes.
    if (sw != w.width || sh != w.height) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory
        // as R, G, B, A, the order glReadPixels delivers.
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, sw, sh);
        w.width = sw;
        w.height = sh;
    }
    w.pixels.resize(static_cast<std::size_t>(sw) * sh * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, detail::Device::ScreenFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, w.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows go bottom-up, the window's top-down.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sw) * 4);
    // Swaps rows from both ends towards the middle. With sh = 5 it swaps 0 with 4 and 1 with 3,
    // and row 2 stays where it is.
    for (int y = 0; y < sh / 2; ++y) {
        std::uint8_t* a = &w.pixels[static_cast<std::size_t>(y) * sw * 4];
        std::uint8_t* b = &w.pixels[static_cast<std::size_t>(sh - 1 - y) * sw * 4];
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
    SDL_UpdateTexture(w.texture, nullptr, w.pixels.data(), sw * 4);
    SDL_RenderClear(w.renderer);
    // Null rectangles stretch the whole texture over the whole window, which does the scaling when
    // Open made the window smaller than the screen.
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

}  // namespace

bool ScreenWindow::Open(const std::string& title, int maxHeight) {
    WindowState& w = W();
    // A second Open keeps the existing window, with its old title and size.
    if (w.window) return true;
    if (!detail::Device::Ensure()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Debug::LogError(fmt::format("ScreenWindow: no display ({})", SDL_GetError()));
        return false;
    }
    int sw = detail::Device::screenWidth(), sh = detail::Device::screenHeight();
    // Example: a 1080x1920 screen with maxHeight 960 gives 0.5 and a 540x960 window. A smaller
    // screen is not enlarged, and a maxHeight of 0 or less turns scaling off.
    float scale = sh > maxHeight && maxHeight > 0 ? float(maxHeight) / float(sh) : 1.f;
    w.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, int(sw * scale)), std::max(1, int(sh * scale)), 0);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.window || !w.renderer) {
        Debug::LogError(fmt::format("ScreenWindow: cannot open a window ({})", SDL_GetError()));
        // Close copes with a half-built state, so a window without a renderer is destroyed here
        // too.
        Close();
        return false;
    }
    Player::RemoveHook(w.hook);
    w.hook = Player::AddHook(PlayerHook::Present, [] { Show(); });
    // Typed text arrives as SDL_TEXTINPUT (keyboard layouts and input methods).
    SDL_StartTextInput();
    return true;
}

void ScreenWindow::Close() {
    WindowState& w = W();
    // The hook goes first so that Show is not called on a dying window. Then texture, renderer and
    // window go in that order, since destroying an SDL renderer also frees its textures and would
    // leave the texture pointer stale.
    Player::RemoveHook(w.hook);
    w.hook = 0;
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    // Back to null pointers and size 0, so isOpen turns false and a later Open builds a new
    // texture.
    w = WindowState{};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ScreenWindow::isOpen() noexcept { return W().window != nullptr; }

}  // namespace engine
