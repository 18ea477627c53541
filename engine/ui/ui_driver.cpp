#include "engine/ui/ui_driver.h"

#include <charconv>
#include <cmath>

#include "engine/core/input.h"
#include "engine/core/player.h"

namespace engine {

namespace {

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<float> Number(std::string_view w) {
    float v = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || ptr != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> Count(std::string_view w) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || ptr != w.data() + w.size() || v < 0) return std::nullopt;
    return v;
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// `count` numbers, then (when `withFrames`) a frame count.
bool Numbers(const std::vector<std::string_view>& words, std::size_t count, bool withFrames, UIGesture& g) {
    for (std::size_t i = 0; i < count; ++i) {
        auto v = Number(words[i]);
        if (!v) return false;
        g.numbers.push_back(*v);
    }
    if (!withFrames) return true;
    auto frames = Count(words[count]);
    if (!frames) return false;
    g.frames = *frames;
    return true;
}

}  // namespace

bool UIDriver::IsVerb(std::string_view verb) noexcept {
    return verb == "drag" || verb == "touch" || verb == "pinch" || verb == "motion";
}

std::optional<UIGesture> UIDriver::Parse(std::string_view verb, std::string_view words, std::string* error) {
    const auto w = Words(words);
    UIGesture g;
    if (verb == "drag") {
        g.kind = UIGesture::Kind::Drag;
        if (w.size() != 5 || !Numbers(w, 4, true, g)) return Fail(error, "drag needs X0 Y0 X1 Y1 FRAMES"), std::nullopt;
        return g;
    }
    if (verb == "pinch") {
        g.kind = UIGesture::Kind::Pinch;
        if (w.size() != 5 || !Numbers(w, 4, true, g) || g.numbers[2] < 0 || g.numbers[3] < 0)
            return Fail(error, "pinch needs X Y D0 D1 FRAMES (distances not negative)"), std::nullopt;
        return g;
    }
    if (verb == "motion") {
        g.kind = UIGesture::Kind::Motion;
        if ((w.size() != 6 && w.size() != 10) || !Numbers(w, w.size(), false, g))
            return Fail(error, "motion needs GX GY GZ AX AY AZ [QX QY QZ QW]"), std::nullopt;
        return g;
    }
    if (verb == "touch") {
        g.kind = UIGesture::Kind::Touch;
        for (std::string_view f : w) {
            const auto colon = f.find(':'), comma = f.find(',');
            auto id = colon == std::string_view::npos ? std::nullopt : Count(f.substr(0, colon));
            auto x = comma == std::string_view::npos || comma < colon ? std::nullopt
                                                                       : Number(f.substr(colon + 1, comma - colon - 1));
            auto y = comma == std::string_view::npos ? std::nullopt : Number(f.substr(comma + 1));
            if (!id || !x || !y) return Fail(error, "touch needs ID:X,Y for each finger"), std::nullopt;
            for (const auto& [other, at] : g.fingers)
                if (other == *id) return Fail(error, "touch names a finger twice"), std::nullopt;
            g.fingers.emplace_back(*id, Vector2{*x, *y});
        }
        return g;
    }
    Fail(error, std::string("no input verb ") + std::string(verb));
    return std::nullopt;
}

void UIDriver::Run(const UIGesture& g) {
    const auto& n = g.numbers;
    switch (g.kind) {
        case UIGesture::Kind::Drag: Drag({n[0], n[1]}, {n[2], n[3]}, g.frames); break;
        case UIGesture::Kind::Pinch: Pinch({n[0], n[1]}, n[2], n[3], g.frames); break;
        case UIGesture::Kind::Touch: SetTouches(g.fingers); break;
        case UIGesture::Kind::Motion: {
            std::optional<Quaternion> attitude;
            if (n.size() == 10) attitude = Quaternion{n[6], n[7], n[8], n[9]};
            Motion({n[0], n[1], n[2]}, {n[3], n[4], n[5]}, attitude);
            break;
        }
    }
}

void UIDriver::Drag(Vector2 from, Vector2 to, int frames) {
    InputDriver::SetFingers({{0, from}});
    Player::RunFrames(1);
    for (int i = 1; i <= frames; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(frames);
        InputDriver::SetFingers({{0, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}}});
        Player::RunFrames(1);
    }
    InputDriver::SetFingers({});
    Player::RunFrames(1);
}

void UIDriver::SetTouches(const std::vector<std::pair<int, Vector2>>& fingers) { InputDriver::SetFingers(fingers); }

void UIDriver::Pinch(Vector2 centre, float startDistance, float endDistance, int frames) {
    auto place = [&](float d) {
        InputDriver::SetFingers({{0, {centre.x - d / 2, centre.y}}, {1, {centre.x + d / 2, centre.y}}});
        Player::RunFrames(1);
    };
    place(startDistance);
    for (int i = 1; i <= frames; ++i)
        place(startDistance + (endDistance - startDistance) * static_cast<float>(i) / static_cast<float>(frames));
    InputDriver::SetFingers({});
    Player::RunFrames(1);
}

void UIDriver::Motion(Vector3 gravity, Vector3 userAcceleration, std::optional<Quaternion> attitude) {
    InputDriver::SetMotion(attitude ? *attitude : Input::gyro().attitude, {}, gravity, userAcceleration);
    InputDriver::SetAcceleration(gravity + userAcceleration);
}

}  // namespace engine
