/*
 * Mixes sampled clip curves into one pose and writes it to the objects under a root; separately,
 * it gathers and sends the events a clip passes. Binding turns tracks into channel indices,
 * Accumulate sums weighted samples per channel, EndLayer blends their average into the channel's
 * value, and Write applies the values. Calls run BeginFrame, then BeginLayer, Accumulate and
 * EndLayer for each layer, then Write, because the touched lists and flags carry state between
 * these steps.
 */
#include "engine/anim/detail/pose.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animation_events.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine::detail {

namespace {

Vector4 FromQ(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToQ(Vector4 v) { return {v.x, v.y, v.z, v.w}; }
Vector4 FromV(Vector3 v) { return {v.x, v.y, v.z, 0}; }
Vector3 ToV(Vector4 v) { return {v.x, v.y, v.z}; }

Vector4 Normalized4(Vector4 v) {
    float m = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    // A sum that cancels out to nearly zero has no direction, so it becomes the identity rotation
    // instead of a division by zero.
    if (m < 1e-12f) return {0, 0, 0, 1};
    return {v.x / m, v.y / m, v.z / m, v.w / m};
}

}  // namespace

void PoseBuffer::SetRoot(GameObject* root) {
    if (root == root_) return;
    root_ = root;
    // Channels and bound tracks refer to objects found under the old root, so they cannot outlive
    // the change.
    Clear();
}

void PoseBuffer::Clear() {
    channels_.clear();
    channelIndex_.clear();
    bound_.clear();
    frameTouched_.clear();
    layerTouched_.clear();
}

int PoseBuffer::ChannelFor(const ClipTrack& track) {
    if (!root_ || !root_->alive()) return -1;
    Transform* t = track.path.empty() ? root_->transform() : root_->transform()->Find(track.path);
    if (!t) return -1;
    Channel c;
    // The key is the target's address plus a kind letter, so clips that animate the same property
    // share one channel and blend there. Rotation and Euler tracks both use 'r' because both end
    // up as a local rotation.
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(t)) + '|';
    switch (track.kind) {
        case TrackKind::Position: c.kind = ChannelKind::Position; key += 'p'; break;
        case TrackKind::Rotation:
        case TrackKind::Euler: c.kind = ChannelKind::Rotation; key += 'r'; break;
        case TrackKind::Scale: c.kind = ChannelKind::Scale; key += 's'; break;
        case TrackKind::Active: c.kind = ChannelKind::Active; key += 'a'; break;
        case TrackKind::Float: {
            c.kind = ChannelKind::Float;
            if (!AnimationBindings::Resolve(*t->gameObject(), track.type, track.property, c.binding)) return -1;
            // Float channels are keyed by the component instead, since one object can carry
            // several components with a property of the same name.
            key = std::to_string(reinterpret_cast<std::uintptr_t>(c.binding.component)) + '|' + track.property;
            break;
        }
    }
    auto it = channelIndex_.find(key);
    if (it != channelIndex_.end()) return it->second;
    c.transform = t;
    c.object = t->gameObject();
    // The liveness record lets later steps detect a destroyed target before they use the raw
    // pointers. Float channels follow the component, which can go before its object does.
    c.life = c.kind == ChannelKind::Float ? c.binding.component->liveness() : t->gameObject()->liveness();
    channels_.push_back(c);
    int index = static_cast<int>(channels_.size()) - 1;
    channelIndex_.emplace(std::move(key), index);
    return index;
}

void PoseBuffer::BindInto(const AnimationClip& clip, std::vector<BoundTrack>& out) {
    out.clear();
    const auto& tracks = clip.tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        int ch = ChannelFor(tracks[i]);
        // Tracks whose object or property is not found are left out, so the rest of the clip still
        // plays.
        if (ch >= 0) out.push_back({static_cast<int>(i), ch});
    }
}

const BoundClip& PoseBuffer::Bind(const std::shared_ptr<const AnimationClip>& clip) {
    BoundClip& b = bound_[clip.get()];
    // The cache is keyed by address, which a new clip may reuse after the old one is freed;
    // comparing the locked pointer catches that. The version check rebinds a clip whose version
    // has changed since.
    if (b.clip.lock() != clip || b.version != clip->version()) {
        b.clip = clip;
        b.version = clip->version();
        BindInto(*clip, b.tracks);
    }
    return b;
}

void PoseBuffer::BeginFrame() {
    // Values touched but not written since the last frame are dropped here, so the next Touch
    // reads the object afresh.
    for (int i : frameTouched_) channels_[static_cast<std::size_t>(i)].touched = false;
    frameTouched_.clear();
}

// The inLayer flags are not reset here but in EndLayer, so a layer has to be ended before the next
// one begins.
void PoseBuffer::BeginLayer() { layerTouched_.clear(); }

void PoseBuffer::Touch(Channel& c, int index) {
    // The first touch in a frame reads the object's present value, which serves as the base that
    // the layers blend over.
    if (!c.touched) {
        c.touched = true;
        frameTouched_.push_back(index);
        switch (c.kind) {
            case ChannelKind::Position: c.value = FromV(c.transform->localPosition()); break;
            case ChannelKind::Rotation: c.value = FromQ(c.transform->localRotation()); break;
            case ChannelKind::Scale: c.value = FromV(c.transform->localScale()); break;
            case ChannelKind::Active: c.value = {c.object->activeSelf() ? 1.f : 0.f, 0, 0, 0}; break;
            case ChannelKind::Float:
                c.value = {c.binding.get(*c.binding.component, c.binding.slot), 0, 0, 0};
                break;
        }
    }
    if (!c.inLayer) {
        c.inLayer = true;
        c.acc = {};
        c.layerWeight = 0;
        c.contributions = 0;
        layerTouched_.push_back(index);
    }
}

void PoseBuffer::AccumulateTracks(const AnimationClip& clip, const std::vector<BoundTrack>& bound, float clipTime,
                                  float weight) {
    if (weight <= 0) return;
    const auto& tracks = clip.tracks();
    const auto& curves = clip.curves();
    auto eval = [&](int curveIndex) { return curves[static_cast<std::size_t>(curveIndex)].curve.Evaluate(clipTime); };
    for (const BoundTrack& bt : bound) {
        Channel& c = channels_[static_cast<std::size_t>(bt.channel)];
        if (!c.life || !c.life->alive) continue;
        Touch(c, bt.channel);
        const ClipTrack& t = tracks[static_cast<std::size_t>(bt.track)];
        // Starts from the channel's value so that components without a curve keep it: a clip with
        // just a y curve leaves x and z as the lower layers set them.
        Vector4 v = c.value;
        switch (t.kind) {
            case TrackKind::Position:
            case TrackKind::Scale:
            case TrackKind::Rotation:
                for (int k = 0; k < 4; ++k)
                    if (t.curve[k] >= 0) v[k] = eval(t.curve[k]);
                break;
            case TrackKind::Euler: {
                Vector3 e;
                // The present rotation is converted to angles just when a curve is missing, to
                // fill the gap.
                if (t.curve[0] < 0 || t.curve[1] < 0 || t.curve[2] < 0) e = ToQ(c.value).eulerAngles();
                for (int k = 0; k < 3; ++k)
                    if (t.curve[k] >= 0) e[k] = eval(t.curve[k]);
                v = FromQ(Quaternion::Euler(e));
                break;
            }
            case TrackKind::Active:
            case TrackKind::Float: v.x = eval(t.curve[0]); break;
        }
        // Opposite signs of the same rotation would cancel in the sum, so the sample is flipped to
        // match what has been accumulated so far.
        if (c.kind == ChannelKind::Rotation && c.contributions > 0 &&
            c.acc.x * v.x + c.acc.y * v.y + c.acc.z * v.z + c.acc.w * v.w < 0)
            v = {-v.x, -v.y, -v.z, -v.w};
        c.acc = {c.acc.x + v.x * weight, c.acc.y + v.y * weight, c.acc.z + v.z * weight, c.acc.w + v.w * weight};
        c.layerWeight += weight;
        ++c.contributions;
    }
}

void PoseBuffer::Accumulate(const std::shared_ptr<const AnimationClip>& clip, float clipTime, float weight) {
    if (!clip) return;
    const BoundClip& b = Bind(clip);
    AccumulateTracks(*clip, b.tracks, clipTime, weight);
}

void PoseBuffer::Accumulate(const AnimationClip& clip, float clipTime, float weight) {
    // Bound anew on each call, with no cache entry, as there is no shared pointer here to tell
    // whether the clip still lives.
    BindInto(clip, scratch_);
    AccumulateTracks(clip, scratch_, clipTime, weight);
}

void PoseBuffer::EndLayer(float layerWeight) {
    for (int i : layerTouched_) {
        Channel& c = channels_[static_cast<std::size_t>(i)];
        c.inLayer = false;
        if (c.layerWeight <= 0) continue;
        // Clip weights adding up to less than 1 let the value below show through. With value 2 and
        // one sample of 6 at weight 0.25 in a full layer, acc is 1.5, the average is 6, t is 0.25
        // and the result is 3. Sums above 1 are capped, while the average still divides by the
        // full sum.
        float t = layerWeight * std::min(c.layerWeight, 1.f);
        if (t <= 0) continue;
        float inv = 1.f / c.layerWeight;
        Vector4 avg{c.acc.x * inv, c.acc.y * inv, c.acc.z * inv, c.acc.w * inv};
        if (c.kind == ChannelKind::Rotation) {
            // A single full-weight sample is written as the clip gives it, unnormalised.
            if (c.contributions > 1) avg = Normalized4(avg);
            if (t >= 1) c.value = avg;
            else c.value = FromQ(Quaternion::Slerp(ToQ(Normalized4(c.value)), ToQ(Normalized4(avg)), t));
        } else {
            if (t >= 1) c.value = avg;
            else
                c.value = {c.value.x + (avg.x - c.value.x) * t, c.value.y + (avg.y - c.value.y) * t,
                           c.value.z + (avg.z - c.value.z) * t, c.value.w + (avg.w - c.value.w) * t};
        }
    }
    layerTouched_.clear();
}

void PoseBuffer::Write() {
    for (int i : frameTouched_) {
        Channel& c = channels_[static_cast<std::size_t>(i)];
        c.touched = false;
        // Tested per channel, since an earlier write, such as SetActive, can run code that
        // destroys a later target.
        if (!c.life || !c.life->alive) continue;
        switch (c.kind) {
            case ChannelKind::Position: c.transform->setLocalPosition(ToV(c.value)); break;
            case ChannelKind::Rotation: c.transform->setLocalRotation(ToQ(c.value)); break;
            case ChannelKind::Scale: c.transform->setLocalScale(ToV(c.value)); break;
            case ChannelKind::Float: c.binding.set(*c.binding.component, c.binding.slot, c.value.x); break;
            case ChannelKind::Active: {
                // A blended flag counts as on above one half; exactly 0.5 is off. SetActive is
                // called just on a change.
                bool active = c.value.x > 0.5f;
                if (c.object->activeSelf() != active) c.object->SetActive(active);
                break;
            }
        }
    }
    frameTouched_.clear();
}

void CollectEvents(const std::shared_ptr<const AnimationClip>& clip, double from, double to, bool includeFrom, bool loop,
                   std::vector<FiredEvent>& out) {
    if (!clip || to < from) return;
    const auto& events = clip->events();
    if (events.empty()) return;
    // The start is normally excluded and the end included, so back-to-back windows do not fire an
    // event on their shared edge twice; includeFrom admits an event exactly at the start. The
    // lambda captures from and to by reference, so the clamping further down changes what it
    // accepts.
    auto inRange = [&](double t) { return (t > from || (includeFrom && t >= from)) && t <= to; };
    double len = clip->length();
    if (loop && len > 0) {
        // Times run on across loops. With length 2 and a window from 3.5 to 4.5, loops 1 and 2 are
        // visited, and an event at 0.5 fires in loop 2 at 4.5.
        double first = std::max(0.0, std::floor(from / len));
        double last = std::floor(to / len);
        // A huge step over a tiny clip fires the last loops only.
        first = std::max(first, last - 100);
        for (double c = first; c <= last; c += 1)
            for (std::size_t i = 0; i < events.size(); ++i) {
                double at = c * len + events[i].time;
                if (inRange(at)) out.push_back({clip, i, at});
            }
        return;
    }
    double end = std::max(len, 0.0);
    // Without looping, time stops at the clip's end. For length 2, a window from 1.5 to 3 becomes
    // 1.5 to 2 and fires an event at 2; the next window shrinks to nothing, so it does not fire
    // again.
    from = std::min(from, end);
    to = std::min(to, end);
    if (to == from && !includeFrom) return;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (inRange(events[i].time)) out.push_back({clip, i, events[i].time});
}

void DispatchEvents(GameObject* target, const Ref<GameObject>& life, std::vector<FiredEvent>& events) {
    for (auto& f : events) {
        // Checked before every event, because a method called for an earlier one may have
        // destroyed the target; the remaining events are then discarded.
        if (!life) break;
        // An earlier method may also have shortened the clip's event list since the index was
        // recorded.
        if (f.index >= f.clip->events().size()) continue;
        // A copy: the method may edit the clip's events.
        AnimationEvent e = f.clip->events()[f.index];
        AnimationEventMethods::Send(*target, e, f.clip->name());
    }
    events.clear();
}

}  // namespace engine::detail
