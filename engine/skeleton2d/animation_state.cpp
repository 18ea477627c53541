/*
 * Turns calls and elapsed time into entry changes, skeleton poses and listener notes. Update moves
 * trackTime and mixTime, queues events and promotes queued entries, while Apply only reads those
 * times to write bones and slots and then cuts off finished fades. Each track slot owns its
 * current entry, which owns two linked lists: `next` for what is waiting and `mixingFrom` for what
 * is fading out. State changes never call listeners directly: they append to notes_, and Drain
 * delivers the notes once the tracks are consistent again. A fade therefore needs both calls to
 * end, Update to advance mixTime and Apply to notice that it has reached mixDuration.
 */
#include "engine/skeleton2d/animation_state.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"

namespace engine::skeleton2d {

namespace {

// A crossfade chain deeper than this (animations set faster than they fade)
// drops its oldest entries.
constexpr int kMaxChain = 8;
// Loops handled by one update; a longer step skips the oldest loops' keys.
constexpr long kMaxLoopsPerUpdate = 100;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// From `a` towards `b` the short way round, in degrees.
float LerpAngle(float a, float b, float t) {
    // fmod leaves a difference between -360 and 360, and one more turn brings it within half a
    // circle. From 350 to 10 the difference is -340, which becomes 20.
    float diff = std::fmod(b - a, 360.0f);
    if (diff > 180) diff -= 360;
    else if (diff < -180) diff += 360;
    // The result is not wrapped: 350 towards 10 ends at 370, the same direction as 10.
    return a + diff * t;
}

Color LerpColor(const Color& a, const Color& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// A timeline without keys does not count, matching the `keys.empty()` skips in ApplyEntry. If the
// two disagreed, a property could be neither posed nor returned to setup.
bool KeysBone(const Animation& a, BoneTimeline::Property p, int bone) {
    for (const BoneTimeline& t : a.bones)
        if (t.property == p && t.bone == bone && !t.keys.empty()) return true;
    return false;
}

bool KeysSlot(const Animation& a, SlotTimeline::Property p, int slot) {
    for (const SlotTimeline& t : a.slots)
        if (t.property == p && t.slot == slot && !t.keys.empty()) return true;
    return false;
}

// Searches `e` itself and everything it is still fading from, so a property keyed only by the
// oldest entry is found too. A null `e` gives false.
bool ChainKeysBone(const TrackEntry* e, BoneTimeline::Property p, int bone) {
    for (; e; e = e->mixingFrom.get())
        if (KeysBone(*e->animation, p, bone)) return true;
    return false;
}

bool ChainKeysSlot(const TrackEntry* e, SlotTimeline::Property p, int slot) {
    for (; e; e = e->mixingFrom.get())
        if (KeysSlot(*e->animation, p, slot)) return true;
    return false;
}

// The three local values a bone timeline drives: rotation, (x, y) or (scaleX, scaleY).
Vector2 Current(const Bone& b, BoneTimeline::Property p) {
    switch (p) {
    case BoneTimeline::Property::Rotate: return {b.rotation, 0};
    case BoneTimeline::Property::Translate: return {b.x, b.y};
    case BoneTimeline::Property::Scale: return {b.scaleX, b.scaleY};
    }
    return {};
}

Vector2 Setup(const BoneData& b, BoneTimeline::Property p) {
    switch (p) {
    case BoneTimeline::Property::Rotate: return {b.rotation, 0};
    case BoneTimeline::Property::Translate: return {b.x, b.y};
    case BoneTimeline::Property::Scale: return {b.scaleX, b.scaleY};
    }
    return {};
}

// Bone keys are relative to the setup pose: rotation and translation are added, scale is
// multiplied. A setup rotation of 30 with a key of 15 gives 45, and a setup scale of 2 with a key
// of 1.5 gives 3.
Vector2 Keyed(const BoneData& b, const BoneTimeline& t, float time) {
    const Vector2 v = t.ValueAt(time);
    switch (t.property) {
    case BoneTimeline::Property::Rotate: return {b.rotation + v.x, 0};
    case BoneTimeline::Property::Translate: return {b.x + v.x, b.y + v.y};
    case BoneTimeline::Property::Scale: return {b.scaleX * v.x, b.scaleY * v.y};
    }
    return {};
}

void Set(Bone& b, BoneTimeline::Property p, Vector2 v) {
    switch (p) {
    case BoneTimeline::Property::Rotate: b.rotation = v.x; break;
    case BoneTimeline::Property::Translate: b.x = v.x; b.y = v.y; break;
    case BoneTimeline::Property::Scale: b.scaleX = v.x; b.scaleY = v.y; break;
    }
}

// Only rotation takes the short way round; its value travels in x, and y is unused.
Vector2 Mix(BoneTimeline::Property p, Vector2 from, Vector2 to, float alpha) {
    if (p == BoneTimeline::Property::Rotate) return {LerpAngle(from.x, to.x, alpha), 0};
    return {Lerp(from.x, to.x, alpha), Lerp(from.y, to.y, alpha)};
}

void ApplyAttachmentKey(Skeleton& skeleton, const SlotTimeline& t, float time) {
    const int k = t.KeyAt(time);
    const int slot = t.slot;
    // A negative index means that no key applies yet at this time, so the slot shows its setup
    // attachment.
    if (k < 0) {
        skeleton.SetAttachment(slot, skeleton.slots()[static_cast<std::size_t>(slot)].data->attachment);
        return;
    }
    const auto& name = t.keys[static_cast<std::size_t>(k)].attachment;
    // A key that holds no name empties the slot, since the skeleton finds no attachment for an
    // empty name.
    skeleton.SetAttachment(slot, name ? *name : std::string());
}

}  // namespace

// With a duration of 2 and a trackTime of 5, a looping entry is posed at 1 and a non-looping one
// holds its last pose at 2. A looping entry at exactly 2 is back at 0.
float TrackEntry::AnimationTime() const {
    const float d = animation ? animation->duration : 0;
    if (d <= 0) return 0;
    if (loop) return std::fmod(trackTime, d);
    return std::min(trackTime, d);
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

// Grows the list on demand, so the returned reference is valid only until another call grows it
// again. Callers reject negative tracks first and finish with the reference before Drain, whose
// handlers may add tracks.
std::shared_ptr<TrackEntry>& AnimationState::Track(int track) {
    if (track >= static_cast<int>(tracks_.size())) tracks_.resize(static_cast<std::size_t>(track) + 1);
    return tracks_[static_cast<std::size_t>(track)];
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int track) const {
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return nullptr;
    return tracks_[static_cast<std::size_t>(track)];
}

std::shared_ptr<TrackEntry> AnimationState::NewEntry(int track, std::shared_ptr<const Animation> animation, bool loop) {
    auto e = std::make_shared<TrackEntry>();
    e->animation = std::move(animation);
    e->trackIndex = track;
    e->loop = loop;
    return e;
}

// Unlinks the waiting entries one by one, in queue order. They never started, so they get Dispose
// without End.
void AnimationState::DropQueue(TrackEntry& entry) {
    auto n = std::move(entry.next);
    entry.next = nullptr;
    while (n) {
        Queue(Kind::Dispose, n);
        auto after = std::move(n->next);
        n->next = nullptr;
        n = std::move(after);
    }
}

// Walks from the given entry to the oldest one, queuing End and then Dispose for each. Taking the
// pointer by value lets callers move a link in, and the notes keep the entries alive until they
// are delivered.
void AnimationState::EndChain(std::shared_ptr<TrackEntry> entry) {
    while (entry) {
        Queue(Kind::End, entry);
        Queue(Kind::Dispose, entry);
        auto from = std::move(entry->mixingFrom);
        entry->mixingFrom = nullptr;
        entry = std::move(from);
    }
}

// Makes `entry` current and hangs the old entry, with any fade it is still in, behind it as
// `mixingFrom`. It only queues notes, so a caller can still adjust the entry before Drain lets
// handlers see it.
void AnimationState::Replace(int track, const std::shared_ptr<TrackEntry>& entry, bool interrupt) {
    std::shared_ptr<TrackEntry>& slot = Track(track);
    if (const auto& old = slot) {
        DropQueue(*old);
        if (interrupt) Queue(Kind::Interrupt, old);
        entry->mixingFrom = old;
        entry->mixDuration = data_->MixTime(old->animation->name, entry->animation->name);
        // Keep the chain short: past the limit the oldest fade is cut off.
        TrackEntry* e = entry.get();
        // Depth counts the new entry as 1, so at 8 the walk stands on the eighth entry and
        // everything behind it is ended. ApplyEntry recurses along this chain, so the limit also
        // bounds its recursion.
        for (int depth = 1; e->mixingFrom; ++depth, e = e->mixingFrom.get()) {
            if (depth >= kMaxChain) {
                EndChain(std::move(e->mixingFrom));
                e->mixingFrom = nullptr;
                break;
            }
        }
    }
    slot = entry;
    Queue(Kind::Start, entry);
}

// Compares pointers, not names, so only an object from this data's own list passes unchanged. Null
// and the shared empty animation pass through as they are; the latter is in no list.
std::shared_ptr<const Animation> AnimationState::Own(std::shared_ptr<const Animation> animation) const {
    if (!animation || animation == Animation::Empty()) return animation;
    for (const auto& a : data_->animations)
        if (a == animation) return animation;
    // An animation of another data (a second copy of the same file) is taken
    // by name: timelines index the bones and slots of their own data.
    if (auto mine = data_->FindAnimation(animation->name)) return mine;
    Debug::LogError("AnimationState: no animation " + animation->name + " in " + data_->name());
    return nullptr;
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
    auto animation = data_->FindAnimation(name);
    if (!animation) {
        Debug::LogError("SetAnimation: no animation " + name + " in " + data_->name());
        return nullptr;
    }
    return SetAnimation(track, std::move(animation), loop);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, std::shared_ptr<const Animation> animation, bool loop) {
    animation = Own(std::move(animation));
    if (track < 0 || !animation) return nullptr;
    auto entry = NewEntry(track, std::move(animation), loop);
    Replace(track, entry, true);
    Drain();
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, const std::string& name, bool loop, float delay) {
    auto animation = data_->FindAnimation(name);
    if (!animation) {
        Debug::LogError("AddAnimation: no animation " + name + " in " + data_->name());
        return nullptr;
    }
    return AddAnimation(track, std::move(animation), loop, delay);
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, std::shared_ptr<const Animation> animation, bool loop,
                                                         float delay) {
    animation = Own(std::move(animation));
    if (track < 0 || !animation) return nullptr;
    auto entry = NewEntry(track, std::move(animation), loop);
    std::shared_ptr<TrackEntry>& slot = Track(track);
    if (!slot) {
        // With nothing to wait for, `delay` is ignored and there is no fade.
        slot = entry;
        Queue(Kind::Start, entry);
        Drain();
        return entry;
    }
    TrackEntry* last = slot.get();
    while (last->next) last = last->next.get();
    // A delay of -0.5 after an animation of 2 seconds starts the entry at 1.5, and a delay of 0
    // starts it at 2. The sum is held at 0 when the negative delay is longer than the animation. A
    // looping predecessor counts as one loop.
    entry->delay = delay > 0 ? delay : std::max(0.0f, last->animation->duration + delay);
    // Stored at queue time so that the caller can change it on the returned entry; Update carries
    // the value over when the entry starts.
    entry->mixDuration = data_->MixTime(last->animation->name, entry->animation->name);
    last->next = entry;
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::SetEmptyAnimation(int track, float mix) {
    if (track < 0) return nullptr;
    auto entry = NewEntry(track, Animation::Empty(), false);
    Replace(track, entry, true);
    // Has to follow Replace, which fills in the mix time from the data, and precede Drain, so that
    // start handlers already see the requested value.
    entry->mixDuration = std::max(0.0f, mix);
    Drain();
    return entry;
}

void AnimationState::ClearTrack(int track) {
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
    auto current = std::move(tracks_[static_cast<std::size_t>(track)]);
    // The slot is emptied before any note is delivered, so a handler that sets a new animation
    // here finds a free track and its entry is not overwritten.
    tracks_[static_cast<std::size_t>(track)] = nullptr;
    if (current) {
        Queue(Kind::End, current);
        DropQueue(*current);
        Queue(Kind::Dispose, current);
        auto from = std::move(current->mixingFrom);
        current->mixingFrom = nullptr;
        EndChain(std::move(from));
    }
    Drain();
}

void AnimationState::ClearTracks() {
    // The size is read again on each pass because handlers run inside ClearTrack and may add
    // tracks.
    for (int i = 0; i < static_cast<int>(tracks_.size()); ++i) ClearTrack(i);
}

// Queues the events and completions in the window after lastTrackTime up to and including
// trackTime. The open start keeps a key from firing again in the next update. Only current entries
// come through here, so an entry that is fading out keeps moving but sends no events.
void AnimationState::Advance(const std::shared_ptr<TrackEntry>& entry) {
    const Animation& a = *entry->animation;
    const float d = a.duration;
    const float prev = entry->lastTrackTime, now = entry->trackTime;
    // Stored before the early return, so when trackTime is set back the next window starts from
    // the new position.
    entry->lastTrackTime = now;
    if (d <= 0 || now <= prev) return;
    auto fire = [&](const EventKey& k, float base) {
        const float t = base + k.time;
        if (t <= prev || t > now) return;
        Event ev;
        ev.data = &data_->events[static_cast<std::size_t>(k.event)];
        ev.time = k.time;
        ev.intValue = k.intValue;
        ev.floatValue = k.floatValue;
        ev.stringValue = k.stringValue;
        Queue(Kind::Event, entry, std::move(ev));
    };
    if (!entry->loop) {
        for (const EventKey& k : a.events) fire(k, 0);
        // True only in the update that crosses the end, so a non-looping entry that stays at its
        // last pose completes once.
        if (prev < d && now >= d) Queue(Kind::Complete, entry);
        return;
    }
    // Loop counts in double, clamped: a tiny duration must not overflow the count.
    auto loops = [d](float t) { return static_cast<long>(std::min(std::floor(double(t) / d), 1e15)); };
    // Before the first update prev is -1. Taking its floor would add a loop before the start,
    // whose end at 0 would count as a completion.
    long first = prev < 0 ? 0 : loops(prev);
    const long last = loops(now);
    first = std::max(first, last - kMaxLoopsPerUpdate);
    // With a duration of 1, prev 0.9 and now 2.1, k runs from 0 to 2 and the ends at 1 and 2
    // complete, while the one at 3 lies ahead. Within a loop the keys are queued before its
    // completion.
    for (long k = first; k <= last; ++k) {
        const float base = static_cast<float>(k) * d;
        for (const EventKey& key : a.events) fire(key, base);
        const float end = base + d;
        if (end > prev && end <= now) Queue(Kind::Complete, entry);
    }
}

void AnimationState::Update(float seconds) {
    const float dt = seconds * timeScale;
    for (int i = 0; i < static_cast<int>(tracks_.size()); ++i) {
        // A copy, not a reference: Replace overwrites the slot while this entry is still being
        // used.
        auto current = tracks_[static_cast<std::size_t>(i)];
        if (!current) continue;
        for (TrackEntry* e = current.get(); e; e = e->mixingFrom.get()) {
            if (e != current.get()) e->trackTime += dt;  // a fading entry keeps playing
            if (e->mixingFrom) e->mixTime += dt;
        }
        current->trackTime += dt;
        Advance(current);
        // Queued entries whose delay has passed take over, carrying the time left.
        while (current->next && current->trackTime >= current->next->delay) {
            auto next = current->next;
            // Unlinked first, because Replace drops the queue of the entry it replaces and would
            // otherwise dispose the very entry that is starting.
            current->next = nullptr;
            // With trackTime at 2.1 and a delay of 2, the next entry starts 0.1 seconds in, and
            // its fade does too. Several short entries can start in one update this way.
            const float leftover = current->trackTime - next->delay;
            const float mix = next->mixDuration;
            Replace(i, next, false);
            // Replace has just written the data's mix time, so the value kept with the queued
            // entry is put back.
            next->mixDuration = mix;
            next->trackTime = leftover;
            next->mixTime = leftover;
            Advance(next);
            current = next;
        }
    }
    Drain();
}

// Poses the oldest entry of the chain at full strength and then blends each newer one over the
// result. The recursion has to come first, because the steps after it read the bones and slots as
// the older entries left them.
void AnimationState::ApplyEntry(Skeleton& skeleton, TrackEntry& entry) {
    const Animation& anim = *entry.animation;
    const float time = entry.AnimationTime();
    const auto& bones = data_->bones;
    TrackEntry* from = entry.mixingFrom.get();
    if (!from) {
        for (const BoneTimeline& t : anim.bones) {
            if (t.keys.empty()) continue;
            Bone& b = skeleton.bones()[static_cast<std::size_t>(t.bone)];
            Set(b, t.property, Keyed(bones[static_cast<std::size_t>(t.bone)], t, time));
        }
        for (const SlotTimeline& t : anim.slots) {
            if (t.keys.empty()) continue;
            if (t.property == SlotTimeline::Property::Attachment) ApplyAttachmentKey(skeleton, t, time);
            else skeleton.slots()[static_cast<std::size_t>(t.slot)].color = t.ColorAt(time);
        }
        return;
    }
    ApplyEntry(skeleton, *from);
    // A mixTime of 0.1 in a mixDuration of 0.4 gives 0.25. A mixDuration of 0 skips the division
    // and counts as finished.
    float alpha = entry.mixDuration > 0 ? entry.mixTime / entry.mixDuration : 1.0f;
    if (alpha >= 1) {
        alpha = 1;
        entry.mixDone = true;
    }
    alpha = std::max(alpha, 0.0f);
    // What the new entry keys: from the old chain's value, or from setup.
    for (const BoneTimeline& t : anim.bones) {
        if (t.keys.empty()) continue;
        Bone& b = skeleton.bones()[static_cast<std::size_t>(t.bone)];
        const BoneData& bd = bones[static_cast<std::size_t>(t.bone)];
        // The bone's present value is used only if the older chain has just written it. Otherwise
        // it may be left from the previous frame, and blending from it would build up frame by
        // frame.
        const Vector2 base = ChainKeysBone(from, t.property, t.bone) ? Current(b, t.property) : Setup(bd, t.property);
        Set(b, t.property, Mix(t.property, base, Keyed(bd, t, time), alpha));
    }
    for (const SlotTimeline& t : anim.slots) {
        if (t.keys.empty()) continue;
        Slot& s = skeleton.slots()[static_cast<std::size_t>(t.slot)];
        if (t.property == SlotTimeline::Property::Attachment) {
            // Attachments cannot be blended, so the new entry's choice shows from the start of the
            // fade.
            ApplyAttachmentKey(skeleton, t, time);
        } else {
            const Color base = ChainKeysSlot(from, t.property, t.slot) ? s.color : s.data->color;
            s.color = LerpColor(base, t.ColorAt(time), alpha);
        }
    }
    // What only the old chain keys goes back to setup. Each property once,
    // however many chain entries key it.
    std::vector<std::pair<int, int>> done;
    for (TrackEntry* f = from; f; f = f->mixingFrom.get()) {
        for (const BoneTimeline& t : f->animation->bones) {
            const int key = static_cast<int>(t.property);
            if (t.keys.empty() || KeysBone(anim, t.property, t.bone)) continue;
            // Without this check a property keyed by two older entries would be blended twice: at
            // alpha 0.5 an x of 40 with setup 0 would become 20 and then 10.
            if (std::find(done.begin(), done.end(), std::pair{key, t.bone}) != done.end()) continue;
            done.emplace_back(key, t.bone);
            Bone& b = skeleton.bones()[static_cast<std::size_t>(t.bone)];
            Set(b, t.property, Mix(t.property, Current(b, t.property), Setup(bones[static_cast<std::size_t>(t.bone)], t.property), alpha));
        }
        for (const SlotTimeline& t : f->animation->slots) {
            // The offset keeps slot properties apart from bone properties in the shared `done`
            // list.
            const int key = 10 + static_cast<int>(t.property);
            if (t.keys.empty() || KeysSlot(anim, t.property, t.slot)) continue;
            if (std::find(done.begin(), done.end(), std::pair{key, t.slot}) != done.end()) continue;
            done.emplace_back(key, t.slot);
            Slot& s = skeleton.slots()[static_cast<std::size_t>(t.slot)];
            // Colour fades gradually, while an attachment keyed only by the old chain stays until
            // the fade is complete and then switches to setup.
            if (t.property == SlotTimeline::Property::Color) s.color = LerpColor(s.color, s.data->color, alpha);
            else if (alpha >= 1) skeleton.SetAttachment(t.slot, s.data->attachment);
        }
    }
}

void AnimationState::Apply(Skeleton& skeleton) {
    if (skeleton.bones().size() < data_->bones.size() || skeleton.slots().size() < data_->slots.size()) {
        // Timelines index bones and slots of this state's own data.
        Debug::LogError("AnimationState::Apply: skeleton of another data");
        return;
    }
    for (auto& current : tracks_) {
        if (!current) continue;
        ApplyEntry(skeleton, *current);
        // A finished fade drops what it faded from.
        for (TrackEntry* e = current.get(); e && e->mixingFrom; e = e->mixingFrom.get()) {
            if (!e->mixDone) continue;
            // The first finished fade from the newest end makes everything behind it invisible, so
            // the whole tail ends at once. Newer fades that are still running stay linked.
            EndChain(std::move(e->mixingFrom));
            e->mixingFrom = nullptr;
            break;
        }
    }
    Drain();
}

int AnimationState::AddListener(AnimationStateListener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

// A removal made by a handler takes effect from the next note, as Drain works on a copy of the
// list for each one.
void AnimationState::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// The note shares ownership, so an entry already taken off its track still exists when its
// handlers run.
void AnimationState::Queue(Kind kind, const std::shared_ptr<TrackEntry>& entry, Event event) {
    notes_.push_back({kind, entry, std::move(event)});
}

// Delivers by index until no notes are left, including those added on the way. A state call made
// inside a handler returns before its own notes are delivered; they follow those already waiting.
void AnimationState::Drain() {
    if (draining_) return;  // the outer pass delivers what handlers cause
    draining_ = true;
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        const Note note = notes_[i];  // handlers may grow the list
        const auto listeners = listeners_;
        for (const auto& [id, l] : listeners) {
            TrackEntry& e = *note.entry;
            switch (note.kind) {
            case Kind::Start: if (l.start) l.start(e); break;
            case Kind::Interrupt: if (l.interrupt) l.interrupt(e); break;
            case Kind::End: if (l.end) l.end(e); break;
            case Kind::Dispose: if (l.dispose) l.dispose(e); break;
            case Kind::Complete: if (l.complete) l.complete(e); break;
            case Kind::Event: if (l.event) l.event(e, note.event); break;
            }
        }
    }
    notes_.clear();
    draining_ = false;
}

}  // namespace engine::skeleton2d
