/*
 * Answers questions about the skeleton data: which attachment a skin holds, what value a timeline
 * has at a time, and which part bears a name. ValueAt and ColorAt find the key in force through
 * KeyIndex, then blend towards the next key by a fraction that the earlier key's Curve has shaped.
 * The key search is binary, so keys must be sorted by time. The Find methods of the data scan in
 * list order, so the first of several equal names wins.
 */
#include "engine/skeleton2d/skeleton_data.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"

namespace engine::skeleton2d {

void Skin::SetAttachment(const std::string& slot, const std::string& name, std::shared_ptr<const Attachment> attachment) {
    // A null attachment can be stored too; GetAttachment then answers as if the entry were
    // missing.
    entries_[{slot, name}] = std::move(attachment);
}

std::shared_ptr<const Attachment> Skin::GetAttachment(const std::string& slot, const std::string& name) const {
    auto it = entries_.find({slot, name});
    return it == entries_.end() ? nullptr : it->second;
}

void Skin::AddSkin(const Skin& other) {
    // Only the pointers are copied, so both skins share the attachments.
    for (const auto& [key, attachment] : other.entries_) entries_[key] = attachment;
    // What the added skin already reported stays reported.
    for (const std::string& w : other.warned_)
        if (std::find(warned_.begin(), warned_.end(), w) == warned_.end()) warned_.push_back(w);
}

void Skin::WarnOnce(const std::string& message) const {
    // The text itself is the key, so a message with other wording is logged separately.
    if (std::find(warned_.begin(), warned_.end(), message) != warned_.end()) return;
    warned_.push_back(message);
    Debug::LogWarning(message);
}

float Curve::Evaluate(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (type) {
    case Type::Linear:
        return t;
    case Type::Stepped:
        // Holds the earlier key's value for the whole interval and jumps at its end.
        return t >= 1 ? 1.0f : 0.0f;
    case Type::Bezier:
        break;
    }
    // Cubic Bézier from (0,0) to (1,1): find the parameter whose x is t by
    // bisection (x is monotonic for control times in 0..1), then read y.
    auto coord = [](float s, float p1, float p2) {
        // The start point (0, 0) adds nothing, and the end point (1, 1) leaves the bare s * s * s
        // term.
        const float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Only the time coordinates are clamped, which keeps x monotonic. The value coordinates may
    // leave 0..1, so a curve can overshoot its keys.
    const float x1 = std::clamp(cx1, 0.0f, 1.0f), x2 = std::clamp(cx2, 0.0f, 1.0f);
    float lo = 0, hi = 1, s = t;
    // Thirty halvings narrow the interval to about one billionth. With control points (0, 1) and
    // (1, 1), t = 0.5 gives s = 0.5 and a result of 0.875.
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        if (coord(s, x1, x2) < t) lo = s;
        else hi = s;
    }
    return coord(s, cy1, cy2);
}

namespace {

// The index of the last key at or before `time`; -1 before the first.
template <class Keys>
int KeyIndex(const Keys& keys, float time) {
    // Finds the first key later than `time` and steps back one. With keys at 0, 1 and 2, time 1
    // gives index 1 and time -0.5 gives -1; among keys of equal time the last one counts.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const auto& k) { return t < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}

}  // namespace

Vector2 BoneTimeline::ValueAt(float time) const {
    if (keys.empty()) return {};
    const int i = KeyIndex(keys, time);
    if (i < 0) return {keys.front().x, keys.front().y};
    if (i + 1 >= static_cast<int>(keys.size())) return {keys.back().x, keys.back().y};
    const Key& a = keys[static_cast<std::size_t>(i)];
    const Key& b = keys[static_cast<std::size_t>(i) + 1];
    const float span = b.time - a.time;
    // With linear keys at 1 s and 3 s holding x 10 and 30, time 1.5 gives a fraction of 0.25 and x
    // = 15.
    const float p = a.curve.Evaluate(span > 0 ? (time - a.time) / span : 1.0f);
    return {a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * p};
}

int SlotTimeline::KeyAt(float time) const { return KeyIndex(keys, time); }

Color SlotTimeline::ColorAt(float time) const {
    // White changes nothing when colours are multiplied.
    if (keys.empty()) return {1, 1, 1, 1};
    const int i = KeyIndex(keys, time);
    if (i < 0) return keys.front().color;
    if (i + 1 >= static_cast<int>(keys.size())) return keys.back().color;
    const Key& a = keys[static_cast<std::size_t>(i)];
    const Key& b = keys[static_cast<std::size_t>(i) + 1];
    const float span = b.time - a.time;
    const float p = a.curve.Evaluate(span > 0 ? (time - a.time) / span : 1.0f);
    return {a.color.r + (b.color.r - a.color.r) * p, a.color.g + (b.color.g - a.color.g) * p,
            a.color.b + (b.color.b - a.color.b) * p, a.color.a + (b.color.a - a.color.a) * p};
}

std::shared_ptr<const Animation> Animation::Empty() {
    // Built on the first call and shared by all callers; its duration stays 0.
    static const std::shared_ptr<const Animation> empty = [] {
        auto a = std::make_shared<Animation>();
        a->name = "<empty>";
        return a;
    }();
    return empty;
}

int SkeletonData::FindBone(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int SkeletonData::FindSlot(const std::string& name) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Skin> SkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s && s->name() == name) return s;
    return nullptr;
}

const EventData* SkeletonData::FindEvent(const std::string& name) const {
    for (const EventData& e : events)
        if (e.name == name) return &e;
    return nullptr;
}

std::shared_ptr<const Animation> SkeletonData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a && a->name == name) return a;
    return nullptr;
}

float SkeletonData::MixTime(const std::string& from, const std::string& to) const {
    auto it = mixes.find({from, to});
    // The pair has a direction: a time for (walk, run) does not apply to (run, walk). An entry of
    // 0 is used as it is and does not fall back to the default.
    return it == mixes.end() ? defaultMix : it->second;
}

}  // namespace engine::skeleton2d
