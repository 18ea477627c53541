/*
 * Keeps a clip's curves and events, derives per-property tracks from the curves, and poses an
 * object from them. Edits to the curves go through SetCurve and ClearCurves, which end in Touch
 * and so give the clip a new version number. tracks() compares that number with the one it last
 * built for and regroups the curves only when they differ, so code that changes curves_ must call
 * Touch too. SampleAnimation wraps the time with WrapClipTime and hands the clip to a pose buffer.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/anim/detail/clip_track.h"
#include "engine/anim/detail/pose.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {

// Counts up before returning, so the first clip gets 1 and 0 is left to mean that no tracks were
// built yet. The counter is shared by all clips and atomic, so two threads cannot draw the same
// number.
std::uint64_t NextVersion() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

namespace detail {

// Writes `component` only on success, but `kind` may already be set when a w axis is refused
// below, so callers must go by the result.
bool ParseTransformProperty(const std::string& type, const std::string& property, TrackKind& kind, int& component) {
    if (type == "GameObject") {
        if (property == "m_IsActive" || property == "isActive" || property == "active") {
            kind = TrackKind::Active;
            component = 0;
            return true;
        }
        return false;
    }
    if (type != "Transform") return false;
    auto dot = property.rfind('.');
    // Exactly one character has to follow the last dot: in "localScale.x" the dot is at 10 and the
    // size is 12.
    if (dot == std::string::npos || dot + 2 != property.size()) return false;
    std::string head = property.substr(0, dot);
    char axis = property[dot + 1];
    int index = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : axis == 'w' ? 3 : -1;
    if (index < 0) return false;
    if (head == "localPosition" || head == "m_LocalPosition") kind = TrackKind::Position;
    else if (head == "localRotation" || head == "m_LocalRotation") kind = TrackKind::Rotation;
    else if (head == "localEulerAngles" || head == "localEulerAnglesRaw" || head == "localEulerAnglesBaked" ||
             head == "m_LocalEulerAngles")
        kind = TrackKind::Euler;
    else if (head == "localScale" || head == "m_LocalScale") kind = TrackKind::Scale;
    else return false;
    if (index == 3 && kind != TrackKind::Rotation) return false;
    component = index;
    return true;
}

}  // namespace detail

AnimationClip::AnimationClip(std::string name) : Object(std::move(name)), version_(NextVersion()) {}

// tracks_ is left out and tracksVersion_ starts at 0, so the copy builds its own tracks on first
// use.
AnimationClip::AnimationClip(const AnimationClip& other)
    : Object(other),
      std::enable_shared_from_this<AnimationClip>(),
      curves_(other.curves_),
      events_(other.events_),
      frameRate_(other.frameRate_),
      wrapMode_(other.wrapMode_),
      legacy_(other.legacy_),
      version_(NextVersion()) {}

// Defined here because the header only forward-declares ClipTrack, and destroying the vector needs
// the full type.
AnimationClip::~AnimationClip() = default;

void AnimationClip::Touch() { version_ = NextVersion(); }

float AnimationClip::length() const noexcept {
    float len = 0;
    for (const auto& c : curves_) len = std::max(len, c.curve.lastTime());
    return len;
}

void AnimationClip::SetCurve(std::string relativePath, std::string_view type, std::string propertyName,
                             AnimationCurve curve) {
    CurveBinding binding{std::move(relativePath), std::string(type), std::move(propertyName)};
    auto it = std::find_if(curves_.begin(), curves_.end(), [&](const ClipCurve& c) { return c.binding == binding; });
    if (curve.length() == 0) {
        if (it != curves_.end()) curves_.erase(it);
    } else if (it != curves_.end()) {
        it->curve = std::move(curve);
    } else {
        curves_.push_back({std::move(binding), std::move(curve)});
    }
    Touch();
}

const AnimationCurve* AnimationClip::GetCurve(std::string_view relativePath, std::string_view type,
                                              std::string_view propertyName) const {
    for (const auto& c : curves_)
        if (c.binding.path == relativePath && c.binding.type == type && c.binding.propertyName == propertyName)
            return &c.curve;
    return nullptr;
}

void AnimationClip::ClearCurves() {
    curves_.clear();
    Touch();
}

void AnimationClip::setEvents(std::vector<AnimationEvent> events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    events_ = std::move(events);
}

void AnimationClip::AddEvent(AnimationEvent event) {
    // upper_bound lands after events of equal time, which keeps them in the order they were added.
    auto it = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(it, std::move(event));
}

const std::vector<detail::ClipTrack>& AnimationClip::tracks() const {
    if (tracksVersion_ == version_) return tracks_;
    tracks_.clear();
    std::map<std::tuple<std::string, int, std::string, std::string>, std::size_t> index;
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        const CurveBinding& b = curves_[i].binding;
        detail::TrackKind kind;
        int component = 0;
        std::string type, property;
        if (!detail::ParseTransformProperty(b.type, b.propertyName, kind, component)) {
            kind = detail::TrackKind::Float;
            type = b.type;
            property = b.propertyName;
        }
        auto key = std::make_tuple(b.path, static_cast<int>(kind), type, property);
        // Keyed by path, kind and, for float properties, type and name. localPosition.x and
        // localPosition.z on one path meet in one track, in slots 0 and 2.
        auto [it, added] = index.try_emplace(key, tracks_.size());
        if (added) {
            detail::ClipTrack t;
            t.path = b.path;
            t.kind = kind;
            t.type = std::move(type);
            t.property = std::move(property);
            tracks_.push_back(std::move(t));
        }
        // Stores an index into curves_, not a pointer. When two spellings name the same component,
        // the later curve wins.
        tracks_[it->second].curve[component] = static_cast<int>(i);
    }
    tracksVersion_ = version_;
    return tracks_;
}

void AnimationClip::SampleAnimation(GameObject* root, float time) const {
    if (!root || !root->alive()) return;
    detail::PoseBuffer pose(root);
    pose.BeginFrame();
    pose.BeginLayer();
    pose.Accumulate(*this, WrapClipTime(time, length(), wrapMode_), 1.f);
    pose.EndLayer(1.f);
    pose.Write();
}

// For a length of 2, Loop maps 5 to 1, -0.5 to 1.5 and 4 to 2, while PingPong maps 3 to 1 on the
// way back.
float WrapClipTime(double time, float length, WrapMode mode) noexcept {
    if (length <= 0) return 0.f;
    double len = length;
    if (mode == WrapMode::Loop) {
        double u = std::fmod(time, len);
        if (u < 0) u += len;
        // The end of each loop shows the last frame rather than jumping to the first.
        if (u == 0 && time > 0) u = len;
        return static_cast<float>(u);
    }
    if (mode == WrapMode::PingPong) {
        double u = std::fmod(std::fabs(time), 2 * len);
        return static_cast<float>(u <= len ? u : 2 * len - u);
    }
    return static_cast<float>(std::clamp(time, 0.0, len));
}

}  // namespace engine
