#pragma once
// Plays animations of one `SkeletonData` on numbered tracks and crossfades
// between them.
//
// Each track has a current entry, the entries queued after it and, while a
// crossfade runs, the entry it fades from (which may itself be fading from
// another). `Update(seconds)` advances time and starts queued entries;
// `Apply(skeleton)` poses the skeleton, track 0 first, later tracks over it.
//
// Mixing: over the entry's mix time a property both entries key crossfades
// from the old entry's value to the new one's (rotation the short way); a
// property only the old one keys returns to the setup pose; one only the new
// one keys rises from the setup pose. A mix time of 0 completes at the next
// Apply. Properties no entry of a track keys are left as they are.
//
// Notifications (start, interrupt, end, dispose, complete, event) are queued
// while the state changes and delivered, in order, when the call that caused
// them (Update, Apply, SetAnimation, AddAnimation, SetEmptyAnimation,
// ClearTrack) finishes; handlers may set, queue and clear entries, and what
// they cause is delivered in the same pass. Meaning:
//   start      the entry becomes the track's current one
//   interrupt  a current entry is replaced by SetAnimation / SetEmptyAnimation
//   end        the entry stops being applied (its fade-out finished, or the track was cleared)
//   dispose    the entry is dropped for good (after end; queued entries that never started get only this)
//   complete   the entry reached its animation's end (each loop when looping)
//   event      an event key was crossed (keys at 0 and at the end fire once per loop)
// Owned by its user (a SkeletonComponent); main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton2d/skeleton.h"
#include "engine/skeleton2d/skeleton_data.h"

namespace engine::skeleton2d {

struct TrackEntry {
    std::shared_ptr<const Animation> animation;
    int trackIndex = 0;
    bool loop = false;
    float delay = 0;        // seconds of the previous entry's track time before this one starts
    float trackTime = 0;    // seconds since it started
    float mixDuration = 0;  // seconds of its fade-in from `mixingFrom`
    float mixTime = 0;
    std::shared_ptr<TrackEntry> mixingFrom;
    std::shared_ptr<TrackEntry> next;

    // The animation time the pose is taken at.
    float AnimationTime() const;

private:
    friend class AnimationState;
    float lastTrackTime = -1;  // before the first update
    bool mixDone = false;
};

struct AnimationStateListener {
    std::function<void(TrackEntry&)> start, interrupt, end, dispose, complete;
    std::function<void(TrackEntry&, const Event&)> event;
};

class AnimationState {
public:
    explicit AnimationState(std::shared_ptr<const SkeletonData> data);

    const std::shared_ptr<const SkeletonData>& data() const noexcept { return data_; }

    // Replaces the track's entry at once, fading from it over the data's mix
    // time; the old entry's queue is dropped. Null (logged) for an animation
    // the data lacks; an animation of another data is taken by its name.
    std::shared_ptr<TrackEntry> SetAnimation(int track, const std::string& name, bool loop);
    std::shared_ptr<TrackEntry> SetAnimation(int track, std::shared_ptr<const Animation> animation, bool loop);
    // Queues after the track's last entry. `delay` > 0: seconds after that
    // entry starts; <= 0: after one play-through of it, plus `delay`. On an
    // empty track the entry starts at once.
    std::shared_ptr<TrackEntry> AddAnimation(int track, const std::string& name, bool loop, float delay);
    std::shared_ptr<TrackEntry> AddAnimation(int track, std::shared_ptr<const Animation> animation, bool loop,
                                             float delay);
    // Fades whatever the track keys back to the setup pose over `mix` seconds.
    std::shared_ptr<TrackEntry> SetEmptyAnimation(int track, float mix);
    // Empties the track; the pose stays as it is.
    void ClearTrack(int track);
    void ClearTracks();

    std::shared_ptr<TrackEntry> GetCurrent(int track) const;
    int trackCount() const noexcept { return static_cast<int>(tracks_.size()); }

    // Seconds of time, scaled by `timeScale`.
    void Update(float seconds);
    void Apply(Skeleton& skeleton);

    int AddListener(AnimationStateListener listener);
    void RemoveListener(int id);

    float timeScale = 1;

private:
    enum class Kind { Start, Interrupt, End, Dispose, Complete, Event };
    struct Note {
        Kind kind;
        std::shared_ptr<TrackEntry> entry;
        Event event;
    };

    std::shared_ptr<const Animation> Own(std::shared_ptr<const Animation> animation) const;
    std::shared_ptr<TrackEntry> NewEntry(int track, std::shared_ptr<const Animation> animation, bool loop);
    std::shared_ptr<TrackEntry>& Track(int track);
    void Replace(int track, const std::shared_ptr<TrackEntry>& entry, bool interrupt);
    void DropQueue(TrackEntry& entry);
    void EndChain(std::shared_ptr<TrackEntry> entry);
    void Advance(const std::shared_ptr<TrackEntry>& entry);
    void ApplyEntry(Skeleton& skeleton, TrackEntry& entry);
    void Queue(Kind kind, const std::shared_ptr<TrackEntry>& entry, Event event = {});
    void Drain();

    std::shared_ptr<const SkeletonData> data_;
    std::vector<std::shared_ptr<TrackEntry>> tracks_;
    std::vector<std::pair<int, AnimationStateListener>> listeners_;
    int nextListener_ = 1;
    std::vector<Note> notes_;
    bool draining_ = false;
};

}  // namespace engine::skeleton2d
