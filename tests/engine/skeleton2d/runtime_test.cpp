/*
 * Checks the poses, skins, key interpolation, mixing, queued entries and notifications of the 2D
 * skeleton runtime against figures worked out from a shared three-bone document. The usual path is
 * that the JSON is read into shared SkeletonData, a Skeleton holds the pose and an AnimationState
 * holds the tracks. Update moves time on and sends events and completes, while Apply writes the
 * pose and is where a faded-out entry gets its end and dispose. A pose check therefore needs
 * Update and then Apply, whereas the event tests need Update alone. The skin, key, mixing,
 * notification and event tables build new objects for each case, so no pose or track time carries
 * over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/skeleton2d/animation_state.h"
#include "engine/skeleton2d/skeleton.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "tests/engine/skeleton2d/skeleton2d_fixture.h"
#include "tests/support/player_fixture.h"

namespace {

using namespace engine::skeleton2d;

// Each call parses a new document, so two calls give separate data whose animations match by name
// but not by address. The last test in the file depends on that.
std::shared_ptr<SkeletonData> Three() {
    std::string error;
    auto data = SkeletonFormat::Read(stage_test::ThreeBoneDoc(), nullptr, &error);
    // ASSERT needs a function that returns void, so this is an EXPECT: after a failed read the
    // error is printed and the caller still receives the null data.
    EXPECT_TRUE(data) << error;
    return data;
}

// Every notification as "kind:animation" (events as "event:name").
struct Recorder {
    std::vector<std::string> seen;
    AnimationStateListener Listener() {
        // The handlers capture this recorder's address, so it must stay in place for as long as
        // the state can still notify. The kind is kept as a bare pointer, which holds because the
        // callers below pass string literals.
        auto add = [this](const char* kind) {
            return [this, kind](TrackEntry& e) { seen.push_back(std::string(kind) + ":" + e.animation->name); };
        };
        AnimationStateListener l;
        l.start = add("start");
        l.interrupt = add("interrupt");
        l.end = add("end");
        l.dispose = add("dispose");
        l.complete = add("complete");
        // An event is recorded under its own name, not that of its animation, which gives
        // "event:hit" rather than "event:beat".
        l.event = [this](TrackEntry&, const Event& ev) { seen.push_back("event:" + ev.data->name); };
        return l;
    }
    // Hands over the list and leaves an empty one behind, so a second call returns just what
    // arrived in between.
    std::vector<std::string> Take() { return std::exchange(seen, {}); }
};

// Brings an angle into the range above -180 up to and including 180, so that equal directions
// compare equal: 350 becomes -10, 360 becomes 0 and -180 becomes 180. fmod keeps the sign of its
// input, hence a correction on both sides.
float Wrap(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

// The upper bone's axes are (0, 2) and (-0.5, 0) in world space. The lower bone sits 10 along the
// first, at (0, 10) + 10 * (0, 2) = (0, 30). Its own turn of -90 makes its axes (0.5, 0) and (0,
// 2), so local (1, 1) lands on (0.5, 32).
TEST(Skeleton2DPose, WorldPointsFollowRotationAndNonUniformScaleDownTheChain) {
    auto data = Three();
    Skeleton s(data);
    s.UpdateWorldTransform();
    struct Case {
        const char* bone;
        float lx, ly, wx, wy;
    } cases[] = {
        {"root", 3, 4, 3, 4},
        {"upper", 0, 0, 0, 10},
        {"upper", 1, 0, 0, 12},    // x axis turned up and doubled
        {"upper", 0, 1, -0.5f, 10},  // y axis turned left and halved
        {"lower", 0, 0, 0, 30},
        {"lower", 1, 1, 0.5f, 32},  // the parent's scale carries into the child's axes
    };
    for (const Case& c : cases) {
        const Bone* b = s.FindBone(c.bone);
        ASSERT_TRUE(b);
        const engine::Vector2 w = b->LocalToWorld(c.lx, c.ly);
        EXPECT_NEAR(w.x, c.wx, 1e-4) << c.bone << " (" << c.lx << ", " << c.ly << ")";
        EXPECT_NEAR(w.y, c.wy, 1e-4) << c.bone << " (" << c.lx << ", " << c.ly << ")";
        // The way back has to undo the unequal scale as well as the rotation, so the round trip
        // would catch an inverse that merely turned the point back.
        const engine::Vector2 back = b->WorldToLocal(w.x, w.y);
        EXPECT_NEAR(back.x, c.lx, 1e-4);
        EXPECT_NEAR(back.y, c.ly, 1e-4);
    }
}

// Both red and blue have a body entry, so the one added last decides its colour. Only blue has a
// hand, so the order does not matter there, and with red alone the hand stays the default skin's
// white.
TEST(Skeleton2DSkins, LaterSkinsReplaceEarlierEntriesAndTheDefaultSkinFillsTheRest) {
    auto data = Three();
    struct Case {
        std::vector<const char*> order;
        engine::Color body, hand;
    } cases[] = {
        {{"red", "blue"}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {{"blue", "red"}, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {{"red"}, {1, 0, 0, 1}, {1, 1, 1, 1}},
        {{}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        auto combined = std::make_shared<Skin>("combined");
        for (const char* name : c.order) combined->AddSkin(*data->FindSkin(name));
        Skeleton s(data);
        s.SetSkin(combined);
        // This comes after SetSkin, so that the slots' setup attachment names are looked up in the
        // combined skin. The name "back" is in neither red nor blue and can be found in the
        // default skin alone.
        s.SetSlotsToSetupPose();
        ASSERT_TRUE(s.FindSlot("back")->attachment) << "from the default skin";
        EXPECT_EQ(s.FindSlot("body")->attachment->color, c.body) << c.order.size();
        EXPECT_EQ(s.FindSlot("hand")->attachment->color, c.hand) << c.order.size();
        EXPECT_EQ(s.FindSlot("body")->attachmentName, "body");
    }
}

class Skeleton2DLogTest : public stage_test::PlayerFixture {};

// The second data has a slot and a bone that the skeleton's own data lacks. Entries are matched by
// name, so body still fits, while the tail slot and the tailbone weight have nowhere to go.
TEST_F(Skeleton2DLogTest, ASkinFromAnotherDataSkipsEntriesItCannotPlaceAndSaysSoOnce) {
    auto data = Three();
    auto doc = stage_test::ThreeBoneDoc();
    doc["bones"].push_back({{"name", "tailbone"}, {"parent", "root"}});
    doc["slots"].push_back({{"name", "tail"}, {"bone", "root"}, {"attachment", "tail"}});
    // Replaces the whole skin list, default skin included. The three entries take three routes: a
    // slot that is missing, a slot that fits, and a mesh on a known slot with one vertex weighted
    // to a missing bone.
    doc["skins"] = {{{"name", "cloth"},
                     {"attachments",
                      {{{"slot", "tail"}, {"name", "tail"}, {"width", 1}, {"height", 1}},
                       {{"slot", "body"}, {"name", "body"}, {"color", {0, 1, 0, 1}}},
                       {{"slot", "hand"}, {"name", "glove"}, {"type", "mesh"}, {"uvs", {0, 0, 1, 0, 0, 1}},
                        {"triangles", {0, 1, 2}},
                        {"weights", {{{{"bone", "tailbone"}, {"weight", 1}}}, {{{"bone", "lower"}, {"weight", 1}}},
                                     {{{"bone", "lower"}, {"weight", 1}}}}}}}}}};
    std::string error;
    auto other = SkeletonFormat::Read(doc, nullptr, &error);
    ASSERT_TRUE(other) << error;
    Skeleton s(data);
    // The skin is set twice because the messages are counted below: a warning repeated on each
    // call would make the counts 2.
    for (int i = 0; i < 2; ++i) {
        s.SetSkin(other->FindSkin("cloth"));
        s.SetSlotsToSetupPose();
    }
    EXPECT_EQ(s.FindSlot("body")->attachment->color, engine::Color(0, 1, 0, 1)) << "the entry it can place is used";
    int tail = 0, tailbone = 0;
    for (const auto& r : Log()) {
        tail += r.message.find("no slot tail") != std::string::npos;
        tailbone += r.message.find("no bone tailbone") != std::string::npos;
    }
    EXPECT_EQ(tail, 1);
    EXPECT_EQ(tailbone, 1);
    // Slot 2 is hand in the document's order. Its setup attachment is "hand", so the glove has to
    // be asked for by name before its bones can be resolved.
    s.SetAttachment(2, "glove");
    ASSERT_TRUE(s.FindSlot("hand")->attachment);
    EXPECT_EQ(s.ResolveBones(s.FindSlot("hand")->attachment), nullptr) << "a mesh weighted to a missing bone is not drawn";
}

// All three animations go from 0 at time 0 to 80 at time 1 and differ only in the curve. Linear
// gives 80 * 0.125 = 10, stepped holds 0 until the second key is reached, and the Bezier gives 80
// * 0.875 = 70. Past the last key the final angle stays.
TEST(Skeleton2DKeys, LinearSteppedAndBezierKeysBetweenTwoAngles) {
    auto data = Three();
    struct Case {
        const char* animation;
        float time, angle;  // added to the setup rotation of 90
    } cases[] = {
        {"line", 0.125f, 10}, {"line", 0.5f, 40}, {"step", 0.5f, 0}, {"step", 0.999f, 0}, {"step", 1, 80},
        // Control points (0, 1) and (0, 1): x = s^3, y = 1 - (1 - s)^3, so time 0.125 is s = 0.5.
        {"ease", 0.125f, 70}, {"ease", 1, 80}, {"line", 2, 80}, {"ease", 0, 0},
    };
    for (const Case& c : cases) {
        Skeleton s(data);
        AnimationState state(data);
        // The track is empty, so the entry applies at full strength from the start, with no mix to
        // blur the expected angle.
        state.SetAnimation(0, c.animation, false);
        state.Update(c.time);
        state.Apply(s);
        EXPECT_NEAR(s.FindBone("upper")->rotation, 90 + c.angle, 1e-3) << c.animation << " at " << c.time;
    }
}

// The share of the new entry is elapsed / mix. A quarter in, 0.1 / 0.4 = 0.25, so root x is -20 *
// 0.75 + 20 * 0.25 = -10. The upper bone is keyed by left alone and fades towards its setup angle,
// 90 + 40 * 0.75 = 120.
TEST(Skeleton2DMixing, CrossfadesWhatBothKeyAndReturnsTheRestToSetup) {
    auto data = Three();
    struct Case {
        const char* name;
        const char* from;  // null: nothing before
        const char* to;    // null: the empty animation
        // Read only when the target is null. Between two named animations the length of the mix
        // comes from the document's pairs.
        float mix;         // for the empty animation
        float elapsed;
        float rootX, rootRotation, upperRotation;
    } cases[] = {
        // left keys root x -20 and upper +40; right keys root x +20 only; their mix is 0.4 s.
        {"halfway", "left", "right", 0, 0.2f, 0, 0, 110},
        {"a quarter in", "left", "right", 0, 0.1f, -10, 0, 120},
        {"done", "left", "right", 0, 0.4f, 20, 0, 90},
        {"rising from setup", "right", "left", 0, 0.2f, 0, 0, 110},
        {"the short way round", "r350", "r10", 0, 0.5f, 0, 0, 90},
        {"empty, mix 0", "left", nullptr, 0, 0, 0, 0, 90},
        {"empty, mix 0.5", "left", nullptr, 0.5f, 0.25f, -10, 0, 110},
        {"nothing before", nullptr, "left", 0, 0, -20, 0, 130},
    };
    for (const Case& c : cases) {
        Skeleton s(data);
        AnimationState state(data);
        if (c.from) {
            // The old entry is applied once before the change, so the mix starts from a pose that
            // has really been shown. Its keys are constant, so the 0.05 s played do not affect the
            // expected values.
            state.SetAnimation(0, c.from, true);
            state.Update(0.05f);
            state.Apply(s);
        }
        if (c.to) state.SetAnimation(0, c.to, true);
        else state.SetEmptyAnimation(0, c.mix);
        state.Update(c.elapsed);
        state.Apply(s);
        EXPECT_NEAR(s.FindBone("root")->x, c.rootX, 1e-3) << c.name;
        // Going from 350 to 10 the short way passes through 360, which is the same direction as
        // the expected 0. Wrapping accepts either form, but an average of 180 would still fail.
        EXPECT_NEAR(Wrap(s.FindBone("root")->rotation), c.rootRotation, 1e-3) << c.name;
        EXPECT_NEAR(Wrap(s.FindBone("upper")->rotation), c.upperRotation, 1e-3) << c.name;
    }
}

// A colour can be blended but an attachment cannot, so the two return at different times: the
// colour moves back gradually and the attachment switches at the end.
TEST(Skeleton2DMixing, SlotColourAndAttachmentReturnToSetupWhenTheFadeEnds) {
    auto data = Three();
    Skeleton s(data);
    AnimationState state(data);
    state.SetAnimation(0, "tint", false);
    state.Update(1);
    state.Apply(s);
    EXPECT_EQ(s.FindSlot("hand")->color, engine::Color(0, 1, 0, 1));
    EXPECT_FALSE(s.FindSlot("hand")->attachment) << "keyed to show nothing";
    // Half of the 0.5 s fade takes the colour halfway from (0, 1, 0) to the setup white, which is
    // (0.5, 1, 0.5).
    state.SetEmptyAnimation(0, 0.5f);
    state.Update(0.25f);
    state.Apply(s);
    EXPECT_EQ(s.FindSlot("hand")->color, engine::Color(0.5f, 1, 0.5f, 1));
    EXPECT_FALSE(s.FindSlot("hand")->attachment) << "the old attachment holds until the fade ends";
    state.Update(0.25f);
    state.Apply(s);
    EXPECT_EQ(s.FindSlot("hand")->color, engine::Color(1, 1, 1, 1));
    ASSERT_TRUE(s.FindSlot("hand")->attachment);
    EXPECT_EQ(s.FindSlot("hand")->attachmentName, "hand");
}

// A delay of 0 means the start waits for the end of one play-through, and the mix time is not
// taken off. At 1.1 s in total left is 0.1 s old, so it began at 1.0 and the overshoot was carried
// into it.
TEST(Skeleton2DQueue, QueuedEntriesStartAfterOnePlayThroughOfTheEntryBefore) {
    auto data = Three();
    AnimationState state(data);
    state.SetAnimation(0, "r10", true);  // looping, still left after one play-through
    state.AddAnimation(0, "left", false, 0);
    state.AddAnimation(0, "right", true, 0);
    struct Step {
        float dt;
        const char* current;
        // Track time is not folded back by looping: right lasts 1 s and still reads 5.1 in the
        // last step.
        float trackTime;
    } steps[] = {{0.5f, "r10", 0.5f}, {0.6f, "left", 0.1f}, {0.8f, "left", 0.9f}, {0.2f, "right", 0.1f},
                 {5, "right", 5.1f}};
    for (const Step& st : steps) {
        state.Update(st.dt);
        auto current = state.GetCurrent(0);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->animation->name, st.current);
        EXPECT_NEAR(current->trackTime, st.trackTime, 1e-4) << st.current;
    }
}

// With a delay of 0.3 the second entry waits at 0.25 s and has taken over at 0.35 s, long before
// the first has played its full second.
TEST(Skeleton2DQueue, APositiveDelayCountsFromTheStartOfTheEntryBefore) {
    auto data = Three();
    AnimationState state(data);
    state.SetAnimation(0, "r10", false);
    state.AddAnimation(0, "left", false, 0.3f);
    state.Update(0.25f);
    EXPECT_EQ(state.GetCurrent(0)->animation->name, "r10");
    state.Update(0.1f);
    EXPECT_EQ(state.GetCurrent(0)->animation->name, "left");
}

TEST(Skeleton2DNotifications, SequencesAfterEachChange) {
    auto data = Three();
    using Steps = std::function<void(AnimationState&, Skeleton&, Recorder&)>;
    struct Case {
        const char* name;
        Steps run;
        std::vector<std::string> expected;
    };
    // Update comes first, so that Apply sees the new mix time and can end an entry whose fade has
    // just run out in the same frame.
    auto frame = [](AnimationState& st, Skeleton& s, float dt) {
        st.Update(dt);
        st.Apply(s);
    };
    const Case cases[] = {
        {"set on an empty track, then play to the end",
         [&](AnimationState& st, Skeleton& s, Recorder&) {
             // A finished entry that does not loop stays current. The second frame therefore adds
             // neither another complete nor an end.
             st.SetAnimation(0, "r10", false);
             frame(st, s, 1.1f);
             frame(st, s, 1.0f);
         },
         {"start:r10", "complete:r10"}},
        {"set over a playing entry with a mix",
         [&](AnimationState& st, Skeleton& s, Recorder& r) {
             // The mix from left to right lasts 0.4 s. After 0.3 s the old entry is still fading,
             // and the frame behind the "|" mark reaches 0.4 s and ends it.
             st.SetAnimation(0, "left", true);
             frame(st, s, 0.1f);
             st.SetAnimation(0, "right", true);
             frame(st, s, 0.3f);
             r.seen.push_back("|");
             frame(st, s, 0.1f);
         },
         {"start:left", "interrupt:left", "start:right", "|", "end:left", "dispose:left"}},
        {"a queued entry takes over without an interrupt",
         [&](AnimationState& st, Skeleton& s, Recorder&) {
             // The first frame carries left 0.05 s past its start. The second brings it to 0.25 s,
             // beyond the default mix of 0.2, which is when r10 ends.
             st.SetAnimation(0, "r10", false);
             st.AddAnimation(0, "left", false, 0);
             frame(st, s, 1.05f);
             frame(st, s, 0.2f);
         },
         {"start:r10", "complete:r10", "start:left", "end:r10", "dispose:r10"}},
        {"a looping entry completes each loop",
         [&](AnimationState& st, Skeleton& s, Recorder&) {
             // Five steps of 0.5 s make 2.5 s, which passes the ends of two loops; the third is
             // still running.
             st.SetAnimation(0, "r10", true);
             for (int i = 0; i < 5; ++i) frame(st, s, 0.5f);
         },
         {"start:r10", "complete:r10", "complete:r10"}},
        {"clearing ends the current entry and drops the queue",
         [&](AnimationState& st, Skeleton&, Recorder&) {
             // The queued entry never started, so it gets a dispose but neither start nor end.
             st.SetAnimation(0, "r10", false);
             st.AddAnimation(0, "left", false, 0);
             st.ClearTrack(0);
         },
         {"start:r10", "end:r10", "dispose:left", "dispose:r10"}},
        {"the empty animation with mix 0 ends the entry at the next apply",
         [&](AnimationState& st, Skeleton& s, Recorder& r) {
             // Setting the empty animation interrupts at once, but the end waits for Apply even
             // with a mix of 0. The mark separates the two moments.
             st.SetAnimation(0, "left", true);
             frame(st, s, 0.1f);
             st.SetEmptyAnimation(0, 0);
             r.seen.push_back("|");
             st.Apply(s);
         },
         {"start:left", "interrupt:left", "start:<empty>", "|", "end:left", "dispose:left"}},
        {"a handler that sets an animation on complete",
         [&](AnimationState& st, Skeleton& s, Recorder&) {
             AnimationStateListener l;
             // The animation is changed from inside a notification, while Update is still running.
             // The name check limits this to r10, so a complete from right would not start right
             // again.
             l.complete = [&st](TrackEntry& e) {
                 if (e.animation->name == "r10") st.SetAnimation(0, "right", false);
             };
             st.AddListener(l);
             st.SetAnimation(0, "r10", false);
             frame(st, s, 1.0f);
         },
         {"start:r10", "complete:r10", "interrupt:r10", "start:right"}},
        {"two tracks report each their own entries",
         [&](AnimationState& st, Skeleton& s, Recorder&) {
             // Tracks are reported in index order. The key at time 0 fires with the first update
             // and not when the animation is set, so "event:hit" comes after "start:beat" and the
             // whole of track 0.
             st.SetAnimation(0, "r10", false);
             st.SetAnimation(1, "beat", false);
             frame(st, s, 1.0f);
         },
         {"start:r10", "start:beat", "complete:r10", "event:hit", "event:end", "complete:beat"}},
    };
    for (const Case& c : cases) {
        Skeleton s(data);
        AnimationState state(data);
        Recorder r;
        // Added before the case runs, so the recorder hears a complete before the handler that a
        // case adds and the nested notifications come out in order.
        state.AddListener(r.Listener());
        c.run(state, s, r);
        EXPECT_EQ(r.Take(), c.expected) << c.name;
    }
}

// The beat animation lasts 1 s, with "hit" at time 0 and "end" at time 1. A loop's first key
// belongs to the moment it begins, so three steps of 1 s give hits at 0, 1, 2 and 3 but only three
// ends.
TEST(Skeleton2DEvents, KeysAtZeroAndAtTheEndFireOncePerLoop) {
    auto data = Three();
    struct Case {
        bool loop;
        float step;
        int steps;
        int hits, ends, completes;
    } cases[] = {
        {true, 0.25f, 10, 3, 2, 2},   // 2.5 s: loops start at 0, 1, 2
        {true, 1.0f, 3, 4, 3, 3},     // steps landing exactly on loop ends: the loop starting at 3 s has begun
        {true, 2.5f, 1, 3, 2, 2},     // several loops in one step
        {false, 0.25f, 10, 1, 1, 1},  // once, however long it runs
        {false, 3.0f, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        AnimationState state(data);
        std::vector<std::string> seen;
        AnimationStateListener l;
        l.event = [&](TrackEntry&, const Event& e) {
            seen.push_back(e.data->name);
            if (e.data->name == "hit") EXPECT_EQ(e.intValue, 3) << "the event's own value";
        };
        l.complete = [&](TrackEntry&) { seen.push_back("complete"); };
        state.AddListener(l);
        state.SetAnimation(0, "beat", c.loop);
        for (int i = 0; i < c.steps; ++i) state.Update(c.step);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "hit"), c.hits) << c.loop << " " << c.step;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "end"), c.ends) << c.loop << " " << c.step;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "complete"), c.completes) << c.loop << " " << c.step;
        // The size check keeps the slice of four within the list, should too few notifications
        // arrive.
        if (c.loop && seen.size() >= 4) {
            // The end key comes before the loop's complete, the next loop's first key after it.
            EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 4)),
                      (std::vector<std::string>{"hit", "end", "complete", "hit"}));
        }
    }
}

// A step of 1e6 s over a loop of 1e-30 s covers about 1e36 loops, far more than could be reported
// one by one or counted in an int.
TEST(Skeleton2DEvents, ALongStepOverATinyLoopFiresAtMostAHundredLoops) {
    auto doc = stage_test::ThreeBoneDoc();
    // Index 7 is beat, so the order of the document's animations matters here. Its events are
    // replaced too, since the key at time 1 would lie beyond the new duration.
    doc["animations"][7]["duration"] = 1e-30;
    doc["animations"][7]["events"] = {{{"time", 0}, {"name", "hit"}}};
    std::string error;
    auto data = SkeletonFormat::Read(doc, nullptr, &error);
    ASSERT_TRUE(data) << error;
    AnimationState state(data);
    int completes = 0;
    AnimationStateListener l;
    l.complete = [&](TrackEntry&) { ++completes; };
    state.AddListener(l);
    state.SetAnimation(0, "beat", true);
    state.Update(1e6f);
    EXPECT_GT(completes, 0);
    // The limit leaves room for one complete beyond the hundred.
    EXPECT_LE(completes, 101);
}

// The animation passed in belongs to the copy, but the entry must point at the one in the state's
// own data. Comparing pointers tells the two apart where the name could not.
TEST(Skeleton2DState, AnAnimationOfAnotherCopyOfTheDataIsTakenByName) {
    auto data = Three();
    auto copy = Three();
    Skeleton s(data);
    AnimationState state(data);
    auto entry = state.SetAnimation(0, copy->FindAnimation("left"), false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->animation, data->FindAnimation("left"));
}

}  // namespace
