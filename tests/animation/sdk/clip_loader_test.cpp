// The compact clip decoders against the byte formats: what each field
// becomes, the duration rule and its fallbacks, the clip group, and every
// malformed blob refused with its place and without a read past the end or
// an allocation the bytes cannot back. The writer's descriptions round-trip
// through the loader within one rotation unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"
#include "animation/sdk/zk_animation_clip_loader.h"
#include "engine/core/base64.h"
#include "tools/clip-writer/compact_clip_writer.h"

// The largest single allocation, so a test can show that a huge claimed
// count allocates nothing for it (through the sanitizer's allocator hooks).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                        void (*)(const volatile void*));
// Defined only in an address sanitizer build. Without it the hooks below are left out and
// HugeClaimedCountsAllocateNothing skips itself, because the recorded size would stay 0 and its
// limits would hold for no reason.
#define STAGE_ALLOCATION_HOOKS 1
#endif
namespace {
// Atomic because a malloc hook can run on whichever thread allocates. Its constant initialiser
// puts it in place before the dynamic initialisation of hooksInstalled, so the first hook call
// already finds a valid value. Tests set it to 0 just before the call they measure.
std::atomic<std::size_t> largestAllocation{0};
#ifdef STAGE_ALLOCATION_HOOKS
// Keeps a running maximum without a lock. A failed compare_exchange_weak reloads seen, so the loop
// ends either when n is stored or when another thread has stored something at least as large. It
// must not allocate itself, since that would enter the hook again from inside malloc.
void OnMalloc(const volatile void*, std::size_t n) {
    std::size_t seen = largestAllocation.load();
    while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
    }
}
// Does nothing: the install call takes a pair of hooks, and frees do not matter when only the
// largest single request is tracked.
void OnFree(const volatile void*) {}
// The initialiser is there for its side effect, installing the hooks during static initialisation
// rather than inside a test. The returned value is not checked; the last step of
// HugeClaimedCountsAllocateNothing proves instead that the hooks see allocations.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
}  // namespace

namespace {

using namespace ZK::Animation;
using compact_clip::BlobWriter;
using AnimType = ZKBodyAnimationClip::AnimType;

// Body header with the reserved fields zero.
BlobWriter BodyHeader(std::int32_t records, std::int32_t frames, std::int32_t fps) {
    // Five int32 fields make a 20-byte header, so the first record starts at offset 20. The
    // offsets expected in MalformedBlobsAreRefusedAtTheirFault are counted from there.
    BlobWriter w;
    w.Int32(0);
    w.Int32(0);
    w.Int32(records);
    w.Int32(frames);
    w.Int32(fps);
    return w;
}
// Starts a bone record: length byte, name bytes without a terminator, then the kind byte, so 2
// bytes more than the name. "abc" at offset 20 puts the first channel flag at 25. The kind decides
// which channels must follow: 0 is three position channels then four rotation channels, 1 is
// rotation, 2 is position. The length is cast to one byte, so names passed here must stay within
// 255 bytes.
void Name(BlobWriter& w, std::string_view name, std::uint8_t kind) {
    w.UInt8(static_cast<std::uint8_t>(name.size()));
    w.Bytes(name);
    w.UInt8(kind);
}
// Writes constant position channels of 5 bytes each: flag 1, then one float. A changing channel
// has flag 0 and then one value per frame of the header, which the tests write by hand.
void ConstFloats(BlobWriter& w, std::initializer_list<float> values) {
    for (float v : values) {
        w.UInt8(1);
        w.Float(v);
    }
}
// The rotation counterpart, 3 bytes per channel. Values are raw units, not fractions: 10000 stands
// for 1.0, so {0, 0, 0, 10000} is the identity rotation in x, y, z, w order.
void ConstShorts(BlobWriter& w, std::initializer_list<std::int16_t> values) {
    for (auto v : values) {
        w.UInt8(1);
        w.Int16(v);
    }
}
BlobWriter FaceHeader(std::int32_t curves, std::int32_t frames) {
    BlobWriter w;
    w.Int32(0);
    w.Int32(0);
    w.Int32(curves);
    w.Int32(frames);
    return w;
}

// Takes the bytes by reference and hands the loader their address. Callers may pass the bytes of a
// temporary writer, because it lives until the end of the full expression that contains the call.
std::shared_ptr<ZKBodyAnimationClip> Body(const std::vector<std::uint8_t>& b, ZKClipError* e = nullptr) {
    return ZKAnimationClipLoader::LoadZKBodyCompressClip(&b, e);
}
std::shared_ptr<ZKFaceAnimationClip> Face(const std::vector<std::uint8_t>& b, ZKClipError* e = nullptr) {
    return ZKAnimationClipLoader::LoadZKFaceCompressClip(&b, e);
}

TEST(ClipLoaderTest, MissingInputGivesNoClipAndNoError) {
    // Filled beforehand so that a write to the text would show. Null input is treated as nothing
    // to load, not as a malformed blob, so the error must keep its old text.
    ZKClipError e{"untouched", 7};
    EXPECT_EQ(ZKAnimationClipLoader::LoadZKBodyCompressClip(nullptr, &e), nullptr);
    EXPECT_EQ(ZKAnimationClipLoader::LoadZKFaceCompressClip(nullptr, &e), nullptr);
    EXPECT_EQ(e.what, "untouched");
}

// What the fields of a body blob become.
TEST(ClipLoaderTest, BodyFieldsDecodeAsTheTablesSay) {
    {  // Rate 0 reads as 30: 60 frames last 2 s; key j at j/30 s.
        BlobWriter w = BodyHeader(1, 60, 0);
        Name(w, "Bip001 Head", 2);
        // Flag 0 makes x a changing channel, so exactly 60 floats must follow, one for each frame
        // of the header. Writing fewer would shift the y and z flags into the values.
        w.UInt8(0);
        for (int j = 0; j < 60; ++j) w.Float(static_cast<float>(j));
        ConstFloats(w, {5, 6});
        auto clip = Body(w.bytes());
        ASSERT_TRUE(clip);
        EXPECT_FLOAT_EQ(clip->Duration(), 2.f);
        const auto x = (*clip)["Bip001 Head"]->at(0).curves[0];
        ASSERT_EQ(x.length(), 60);
        // The last key lies at 59/30 s, about 1.967, while the clip lasts 2 s: the duration is
        // frame count over rate, not the time of the last key.
        EXPECT_FLOAT_EQ(x[59].time, 59.f / 30.f);
        EXPECT_FLOAT_EQ(x[59].value, 59.f);
        // Both tangents are zero, so a curve is flat at its keys and eases between them; the
        // sampling block at the end of this test depends on that.
        EXPECT_EQ(x[10].inTangent, 0.f);
        EXPECT_EQ(x[10].outTangent, 0.f);
    }
    {  // Rotation units: 10000 is 1.0, the int16 range ends at -3.2768 and 3.2767; a rate of 24 is used as it is.
        BlobWriter w = BodyHeader(1, 2, 24);
        Name(w, "b", 1);
        // The x channel changes and holds one int16 for each of the two frames. The y, z and w
        // channels that follow are constant, so one record covers both forms.
        w.UInt8(0);
        w.Int16(10000);
        w.Int16(-10000);
        ConstShorts(w, {-32768, 32767, 5000});
        auto clip = Body(w.bytes());
        ASSERT_TRUE(clip);
        EXPECT_FLOAT_EQ(clip->Duration(), 2.f / 24.f);
        const auto d = (*clip)["b"]->at(0);
        EXPECT_EQ(d.animType, AnimType::Rotation);
        ASSERT_EQ(d.curves.size(), 4u);
        EXPECT_FLOAT_EQ(d.curves[0][0].value, 1.f);
        EXPECT_FLOAT_EQ(d.curves[0][1].value, -1.f);
        EXPECT_FLOAT_EQ(d.curves[0][1].time, 1.f / 24.f);
        EXPECT_FLOAT_EQ(d.curves[1][0].value, -3.2768f);
        EXPECT_FLOAT_EQ(d.curves[2][0].value, 3.2767f);
        // Constant channels: one key at time 0 whatever the frame count.
        EXPECT_EQ(d.curves[3].length(), 1);
        EXPECT_EQ(d.curves[3][0].time, 0.f);
    }
    {  // Kind 3 consumes its length byte, name and kind only; kind 0 is Position then Rotation;
       // a later kind 1 of the same name appends a third entry; bytes after the last record are ignored.
        BlobWriter w = BodyHeader(3, 4, 30);
        // Nothing is written after the kind byte. If the loader took channel bytes for kind 3, it
        // would eat into the first "arm" record and the checks on that bone would fail.
        Name(w, "odd", 3);
        Name(w, "arm", 0);
        ConstFloats(w, {1, 2, 3});
        ConstShorts(w, {0, 0, 0, 10000});
        Name(w, "arm", 1);
        ConstShorts(w, {10000, 0, 0, 0});
        w.Bytes("trailing bytes nobody reads");
        auto clip = Body(w.bytes());
        ASSERT_TRUE(clip);
        // The record is accepted but leaves no entry, so looking up the name gives null just as
        // for a bone that was never in the blob.
        EXPECT_FALSE((*clip)["odd"]);
        auto arm = (*clip)["arm"];
        ASSERT_TRUE(arm);
        ASSERT_EQ(arm->size(), 3u);
        EXPECT_EQ((*arm)[0].animType, AnimType::Position);
        EXPECT_EQ((*arm)[1].animType, AnimType::Rotation);
        EXPECT_EQ((*arm)[2].animType, AnimType::Rotation);
        // A curve with one key gives that key's value at other times too, so sampling at 0.1 s
        // still returns the constant.
        EXPECT_FLOAT_EQ((*arm)[0].curves[2].Evaluate(0.1f), 3.f);
        EXPECT_FLOAT_EQ((*arm)[2].curves[0].Evaluate(0.1f), 1.f);
        // Counts distinct names that hold entries: the two "arm" records make one bone with three
        // entries, and "odd" adds none.
        EXPECT_EQ(clip->BoneCount(), 1u);
    }
    {  // A record count below 1 gives an empty clip that keeps the header's duration.
        auto clip = Body(BodyHeader(0, 45, 30).bytes());
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->BoneCount(), 0u);
        EXPECT_FLOAT_EQ(clip->Duration(), 1.5f);
        EXPECT_TRUE(Body(BodyHeader(-5, 45, 30).bytes()));
    }
    {  // Sampling between keys follows the flat-tangent Hermite segment.
        // At 1 frame per second the keys lie at 0 s and 1 s, so the sample time s is also the
        // position within the segment. For s = 0.25 the weight is 3 * 0.0625 - 2 * 0.015625 =
        // 0.15625, which gives 2 + 4 * 0.15625 = 2.625 where a straight line would give 3.
        BlobWriter w = BodyHeader(1, 2, 1);
        Name(w, "b", 2);
        w.UInt8(0);
        w.Float(2);
        w.Float(6);
        ConstFloats(w, {0, 0});
        auto clip = Body(w.bytes());
        ASSERT_TRUE(clip);
        const float s = 0.25f;
        EXPECT_NEAR((*clip)["b"]->at(0).curves[0].Evaluate(s), 2 + 4 * (3 * s * s - 2 * s * s * s), 1e-5f);
    }
}

// Duration: the stored value when above 0, else the last key of the first position curve.
TEST(ClipLoaderTest, DurationFallsBackToTheFirstPositionCurve) {
    struct Case {
        const char* what;
        std::int32_t frames, fps;
        bool withPosition;
        float expected;
    };
    // The stored duration is frames / fps. The first three position rows give 0, -2 and about
    // -0.27, none above 0, so the last key decides. With 4 frames at -2 the keys fall at 0, -0.5,
    // -1 and -1.5 s, and in time order the last one is at 0. In the final row 3 / 2 = 1.5 wins
    // although the last key is at 1 s.
    const Case cases[] = {
        {"frame count 0: constant keys at time 0 only", 0, 30, true, 0.f},
        {"negative rate: keys reach 3/|rate| on the other side, the last key is 0", 4, -2, true, 0.f},
        {"negative frame count, constant channels", -8, 30, true, 0.f},
        {"no position curve", 0, 30, false, 0.f},
        {"stored duration used", 3, 2, true, 1.5f},
    };
    for (const Case& c : cases) {
        BlobWriter w = BodyHeader(1, c.frames, c.fps);
        if (c.withPosition) {
            Name(w, "b", 2);
            // A changing x channel needs a positive frame count: with 0 it would hold no keys, and
            // a negative count makes the loader refuse the blob. Those rows therefore use a
            // constant channel, whose single key is at time 0.
            if (c.frames > 0) {
                w.UInt8(0);
                for (int j = 0; j < c.frames; ++j) w.Float(static_cast<float>(j));
            } else {
                ConstFloats(w, {1});
            }
            ConstFloats(w, {0, 0});
        } else {
            // A rotation-only bone leaves the fallback no position curve to look at, so the result
            // is 0.
            Name(w, "b", 1);
            ConstShorts(w, {0, 0, 0, 10000});
        }
        auto clip = Body(w.bytes());
        ASSERT_TRUE(clip) << c.what;
        EXPECT_FLOAT_EQ(clip->Duration(), c.expected) << c.what;
    }
    // Built in code: stored duration 0 until written, then the fallback applies.
    ZKBodyAnimationClip code;
    EXPECT_EQ(code.Duration(), 0.f);
    code.Add("", {AnimType::Position, {}});
    EXPECT_EQ(code.BoneCount(), 0u) << "an empty name is ignored";
    // The rotation key at 5 s is bait: if the fallback looked at rotation curves, the duration
    // below would be 5 instead of 2.5.
    code.Add("r", {AnimType::Rotation, std::vector<engine::AnimationCurve>(4, engine::AnimationCurve({{5, 1}}))});
    // A Position entry without curves must be passed over, not end the search with 0; the answer
    // comes from "q" after it.
    code.Add("p", {AnimType::Position, {}});
    code.Add("q", {AnimType::Position, {engine::AnimationCurve({{0, 1}, {2.5f, 3}})}});
    EXPECT_FLOAT_EQ(code.Duration(), 2.5f) << "the first Position entry holding a curve, rotations skipped";
    // A stored value above 0 takes precedence over the curves again, even when it is shorter than
    // the last key at 2.5 s.
    code.setDuration(0.75f);
    EXPECT_FLOAT_EQ(code.GetDuration(), 0.75f);
}

TEST(ClipLoaderTest, FaceFieldsDecodeAsTheTablesSay) {
    BlobWriter w = FaceHeader(6, 45);
    w.Int16(3);  // out of time order, and frame 10 twice: kept in order, the first of the two kept
    // Frames 20, 10, 10 must come out as two keys in time order, 10 then 20. The first key at
    // frame 10 carries 65535 and the second 7, so the value shows which of them stayed.
    for (auto [frame, weight] : {std::pair<int, int>{20, 100}, {10, 65535}, {10, 7}}) {
        w.Int16(static_cast<std::int16_t>(frame));
        // Weights are unsigned while frames are signed: 65535 read as an int16 would become -1.
        w.UInt16(static_cast<std::uint16_t>(weight));
    }
    // Four key counts of 0 give curves 1 to 4 no keys. They still take up an index, otherwise the
    // curve written next would not be found at 5.
    for (int c = 1; c < 5; ++c) w.Int16(0);
    w.Int16(1);
    // A negative frame is legal and gives a key before the start: -15 / 30 = -0.5 s.
    w.Int16(-15);
    w.UInt16(40);
    auto clip = Face(w.bytes());
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->Duration(), 1.5f);
    ASSERT_EQ(clip->Count(), 6) << "empty curves keep their places";
    const auto& c0 = *(*clip)[0];
    ASSERT_EQ(c0.length(), 2);
    EXPECT_FLOAT_EQ(c0[0].time, 10.f / 30.f);
    EXPECT_EQ(c0[0].value, 65535.f);
    EXPECT_FLOAT_EQ(c0[1].time, 20.f / 30.f);
    EXPECT_EQ((*clip)[3]->length(), 0);
    // A curve without keys evaluates to 0 instead of failing, so callers can sample an empty place
    // like the others.
    EXPECT_EQ((*clip)[3]->Evaluate(1), 0.f);
    EXPECT_FLOAT_EQ((*(*clip)[5])[0].time, -0.5f);
    // An index past the end or below 0 gives null rather than reading outside the list.
    EXPECT_FALSE((*clip)[6]);
    EXPECT_FALSE((*clip)[-1]);

    // Frame count 0: the last key of curve 0; none at all gives 0.
    BlobWriter z = FaceHeader(1, 0);
    // Two keys at frames 0 and 24. With a stored duration of 0, the last key gives 24 / 30 = 0.8
    // s.
    z.Int16(2);
    z.Int16(0);
    z.UInt16(0);
    z.Int16(24);
    z.UInt16(9);
    EXPECT_FLOAT_EQ(Face(z.bytes())->Duration(), 0.8f);
    EXPECT_EQ(Face(FaceHeader(0, 0).bytes())->Duration(), 0.f);
    // A negative curve count is read as no curves, not as an error, and the header still supplies
    // 60 / 30 = 2 s.
    EXPECT_FLOAT_EQ(Face(FaceHeader(-1, 60).bytes())->Duration(), 2.f);
}

TEST(ClipLoaderTest, GroupsTakeTheLongestEndingMember) {
    // The looping members are made longer than the ending one, 5 s and 9 s against 3 s, so a group
    // that counted looping clips towards its duration would show the wrong number.
    auto body = std::make_shared<ZKBodyAnimationClip>();
    body->setDuration(5);
    body->setLoop(true);
    auto face = std::make_shared<ZKFaceAnimationClip>();
    face->setDuration(3);
    auto loopingFace = std::make_shared<ZKFaceAnimationClip>();
    loopingFace->setDuration(9);
    loopingFace->setLoop(true);

    struct Case {
        const char* what;
        std::vector<std::shared_ptr<IZKAnimationClip>> members;
        int count;
        float duration;
        bool loop;
    };
    // Null members are dropped, so the first row counts 2 of its 3. A group loops when none of its
    // members ends, which also makes the empty group loop. Its duration is the longest among the
    // members that end, and 0 when there are none. A nested group counts as one member.
    const Case cases[] = {
        {"looping body + ending face", {body, nullptr, face}, 2, 3.f, false},
        {"two looping clips", {body, loopingFace}, 2, 0.f, true},
        {"empty", {}, 0, 0.f, true},
        {"nested group of an ending clip", {ZKAnimationClipGroup::Create({face}), body}, 2, 3.f, false},
    };
    for (const Case& c : cases) {
        auto g = ZKAnimationClipGroup::Create(c.members);
        EXPECT_EQ(g->Count(), c.count) << c.what;
        EXPECT_FLOAT_EQ(g->Duration(), c.duration) << c.what;
        EXPECT_EQ(g->Loop(), c.loop) << c.what;
    }
    // Fixed at creation: a member's Loop changes the group's Loop, not its duration.
    auto g = ZKAnimationClipGroup::Create({body, face});
    // With face looping too, no member ends any more. Loop() is worked out from the members at
    // each call and turns true, while the duration keeps the 3 s taken when the group was created.
    face->setLoop(true);
    EXPECT_TRUE(g->Loop());
    EXPECT_FLOAT_EQ(g->Duration(), 3.f);
    face->setLoop(false);
}

TEST(ClipLoaderTest, SamplingHelpersNeedTheRightCurveCount) {
    const std::vector<engine::AnimationCurve> three(3, engine::AnimationCurve({{0, 2}}));
    const std::vector<engine::AnimationCurve> four(4, engine::AnimationCurve({{0, 0.5f}}));
    // Both outputs start at 9 so that a failed call can be seen to overwrite them, with zero for
    // the vector and identity for the quaternion, rather than leave the caller's old value.
    engine::Vector3 v{9, 9, 9};
    engine::Quaternion q{9, 9, 9, 9};
    EXPECT_TRUE(ZKAnimationClipExtends::TrySampleVector3(&three, 1, v));
    EXPECT_EQ(v, engine::Vector3(2, 2, 2));
    EXPECT_FALSE(ZKAnimationClipExtends::TrySampleVector3(&four, 1, v));
    EXPECT_EQ(v, engine::Vector3::zero());
    EXPECT_FALSE(ZKAnimationClipExtends::TrySampleVector3(nullptr, 1, v));
    EXPECT_TRUE(ZKAnimationClipExtends::TrySampleQuaternion(&four, 1, q));
    EXPECT_EQ(q, engine::Quaternion(0.5f, 0.5f, 0.5f, 0.5f)) << "taken as it is, not normalised";
    // Filled again, since the successful call above changed it and the next check must show that
    // the failure itself writes identity.
    q = {9, 9, 9, 9};
    EXPECT_FALSE(ZKAnimationClipExtends::TrySampleQuaternion(&three, 1, q));
    EXPECT_EQ(q, engine::Quaternion::identity());
}

TEST(ClipLoaderTest, GetBytesCopiesAHalfOpenRange) {
    const std::vector<std::uint8_t> src{1, 2, 3, 4, 5};
    // The end index is exclusive: 1 to 3 copies the elements at 1 and 2.
    EXPECT_EQ(ZKAnimationClipLoader::GetBytes(1, 3, &src), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(ZKAnimationClipLoader::GetBytes(3, 99, &src), (std::vector<std::uint8_t>{4, 5})) << "held to the size";
    // A start below 0, an empty range and a null source give no result at all. The empty range
    // does not come back as an empty vector.
    EXPECT_FALSE(ZKAnimationClipLoader::GetBytes(-1, 3, &src));
    EXPECT_FALSE(ZKAnimationClipLoader::GetBytes(3, 3, &src));
    EXPECT_FALSE(ZKAnimationClipLoader::GetBytes(0, 3, nullptr));
}

// Malformed blobs: no clip, an error naming the place, nothing read past the end (ASan checks).
TEST(ClipLoaderTest, MalformedBlobsAreRefusedAtTheirFault) {
    // offset is the place the error must report, not merely some value inside the blob. It lets
    // each row prove that the intended check refused it and not an earlier or later one.
    struct Case {
        const char* what;
        bool face;
        std::vector<std::uint8_t> blob;
        std::size_t offset;
    };
    std::vector<Case> cases;
    // Takes the writer by value so that each block can move its own in and Take() can hand the
    // bytes to the table.
    auto body = [&](const char* what, BlobWriter w, std::size_t offset) { cases.push_back({what, false, w.Take(), offset}); };
    auto face = [&](const char* what, BlobWriter w, std::size_t offset) { cases.push_back({what, true, w.Take(), offset}); };
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        body("record claimed, none there", std::move(w), 20);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        w.UInt8(0);
        w.UInt8(1);
        body("name of length 0", std::move(w), 20);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        w.UInt8(9);
        w.Bytes("abc");
        body("name runs past the end", std::move(w), 20);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        // The name itself is complete and ends at offset 24, but a missing kind byte is still
        // reported at the start of the record, 20.
        w.UInt8(3);
        w.Bytes("abc");
        body("no kind byte", std::move(w), 20);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        Name(w, "abc", 2);
        // The name record ends at 25 and two constant channels take 10 bytes, so the missing third
        // flag is expected at 35, the end of the blob.
        ConstFloats(w, {1, 2});
        body("third channel has no flag", std::move(w), 35);
    }
    {
        BlobWriter w = BodyHeader(1, 3, 30);
        Name(w, "abc", 1);
        // The flag is at 25 and the values start at 26. Three int16 are needed and two are there;
        // the error names the start of the values, not the place where the bytes run out.
        w.UInt8(0);
        w.Int16(1);
        w.Int16(2);
        body("changing channel one value short", std::move(w), 26);
    }
    {
        BlobWriter w = BodyHeader(1, -2, 30);
        Name(w, "abc", 2);
        ConstFloats(w, {1});
        // The flag at offset 30 is itself the place reported. The constant channel before it, at
        // 25 to 29, passes, so a negative frame count alone does not refuse a blob; a channel
        // needing one value per frame does.
        w.UInt8(0);
        body("negative frame count with a changing channel", std::move(w), 30);
    }
    {
        BlobWriter w = BodyHeader(2, 1, 30);
        Name(w, "a", 2);
        // A name of one byte ends the record head at 23. The first channel fills 23 to 27, the
        // second flag is at 28 and the NaN at 29, so the error points at the value and not at its
        // flag.
        ConstFloats(w, {0, std::numeric_limits<float>::quiet_NaN(), 0});
        body("NaN position", std::move(w), 29);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        Name(w, "a", 0);
        // The same rule for kind 0: flag at 23, infinity at 24. The remaining channels are left
        // out, as loading must stop here before it needs them.
        ConstFloats(w, {std::numeric_limits<float>::infinity()});
        body("infinite position", std::move(w), 24);
    }
    {
        BlobWriter w = BodyHeader(1, 1, 30);
        auto bytes = w.Take();
        bytes.pop_back();
        // Added directly because a byte must come off the finished blob first. For a short header
        // the expected offset is the size of the blob, here 19.
        cases.push_back({"header one byte short", false, bytes, 19});
    }
    {
        BlobWriter w = FaceHeader(1, 1);
        w.UInt8(1);
        face("key count cut in half", std::move(w), 16);
    }
    {
        BlobWriter w = FaceHeader(2, 1);
        // The first curve is valid and empty, its count at 16 and 17, so the negative count of the
        // second is found at 18.
        w.Int16(0);
        w.Int16(-1);
        face("negative key count", std::move(w), 18);
    }
    {
        BlobWriter w = FaceHeader(1, 1);
        // Two keys of 4 bytes are claimed from offset 18, and 6 bytes are there. The keys are
        // checked as a block, so the error is at 18 and not at the second key, 22.
        w.Int16(2);
        w.Int16(0);
        w.UInt16(0);
        w.Int16(1);
        face("second key cut off", std::move(w), 18);
    }
    {
        BlobWriter w;
        w.Int32(0);
        w.Int32(0);
        w.Int32(1);
        face("face header cut off", std::move(w), 12);
    }
    for (Case& c : cases) {
        ZKClipError e;
        const bool refused = c.face ? !Face(c.blob, &e) : !Body(c.blob, &e);
        EXPECT_TRUE(refused) << c.what;
        EXPECT_FALSE(e.what.empty()) << c.what;
        EXPECT_EQ(e.offset, c.offset) << c.what << ": " << e.what;
    }
}

// Every truncation of valid blobs is refused; none reads past its end.
TEST(ClipLoaderTest, EveryTruncationOfAValidBlobIsRefused) {
    compact_clip::BodyDescription d;
    d.frameCount = 3;
    d.frameRate = 30;
    // The three bones cover the record kinds that carry channels, with both constant and changing
    // data, so the cuts below fall inside as many parts of the format as possible.
    d.bones.push_back({"%ROOT", compact_clip::BoneKind::PositionAndRotation,
                       {{0, 0, 0}, {0, 0, 0.1f}, {0, 0, 0.2f}},
                       {engine::Quaternion::identity()}});
    d.bones.push_back({"Bip001 Head", compact_clip::BoneKind::Rotation, {},
                       {engine::Quaternion::Euler(0, 0, 0), engine::Quaternion::Euler(10, 0, 0),
                        engine::Quaternion::Euler(20, 0, 0)}});
    d.bones.push_back({"prop", compact_clip::BoneKind::Position, {{1, 2, 3}}, {}});
    const auto body = compact_clip::WriteBody(d).value();
    // The whole blob must load first, otherwise the refusals below could come from a fault in the
    // blob rather than from the cut.
    ASSERT_TRUE(Body(body));
    for (std::size_t n = 0; n < body.size(); ++n) {
        // Copied into a vector of exactly n bytes, so that a read past the cut leaves the
        // allocation and the address sanitizer reports it. Reading a prefix of the full blob in
        // place would hide it.
        std::vector<std::uint8_t> cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        ZKClipError e;
        EXPECT_FALSE(Body(cut, &e)) << "body cut at " << n;
        EXPECT_LE(e.offset, n) << "body cut at " << n;
    }
    compact_clip::FaceDescription f;
    f.frameCount = 10;
    // The middle curve is empty, so some cuts fall between a key count of 0 and the count that
    // follows it.
    f.curves = {{{0, 0}, {5, 100}}, {}, {{9, 50}}};
    const auto faceBlob = compact_clip::WriteFace(f).value();
    ASSERT_TRUE(Face(faceBlob));
    for (std::size_t n = 0; n < faceBlob.size(); ++n) {
        std::vector<std::uint8_t> cut(faceBlob.begin(), faceBlob.begin() + static_cast<std::ptrdiff_t>(n));
        ZKClipError e;
        EXPECT_FALSE(Face(cut, &e)) << "face cut at " << n;
        EXPECT_LE(e.offset, n) << "face cut at " << n;
    }
}

TEST(ClipLoaderTest, HugeClaimedCountsAllocateNothing) {
#ifndef STAGE_ALLOCATION_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#endif
    // 40 bytes: a changing channel claiming 2^31 - 1 frames.
    BlobWriter w = BodyHeader(1, 0x7FFFFFFF, 30);
    Name(w, "Bip001 ", 2);
    // A changing channel over 0x7FFFFFFF frames would need about 8 GB of floats. The loader has to
    // compare the claim with the bytes that are left before it reserves room for keys.
    w.UInt8(0);
    w.Float(1);
    w.Float(2);
    w.Int16(0);
    const auto blob = w.Take();
    ASSERT_EQ(blob.size(), 40u);
    // Many records and curves claimed over a few bytes.
    const auto records = BodyHeader(0x7FFFFFFF, 1, 30).Take();
    const auto curves = FaceHeader(0x7FFFFFFF, 1).Take();
    BlobWriter keys = FaceHeader(1, 1);
    // 32767 is the largest key count an int16 can hold. At 4 bytes a key it claims about 128 KB,
    // well above the limit below, over no key bytes at all.
    keys.Int16(32767);
    for (const auto* b : {&blob, &records}) {
        // Set to 0 after the blobs are built, so their own allocations do not count.
        largestAllocation = 0;
        ZKClipError e;
        EXPECT_FALSE(Body(*b, &e));
        // The limit is not 0 because a refused load may still make small allocations, such as for
        // the error text. 4096 lies far below what the claimed counts would take.
        EXPECT_LT(largestAllocation.load(), 4096u) << e.what;
    }
    for (const auto* b : {&curves, &keys.bytes()}) {
        largestAllocation = 0;
        ZKClipError e;
        EXPECT_FALSE(Face(*b, &e));
        EXPECT_LT(largestAllocation.load(), 4096u) << e.what;
    }
    // The control for the checks above: if the hooks were not working, the recorded size would
    // stay 0 and those limits would pass without proving anything.
    largestAllocation = 0;
    std::vector<std::uint8_t> big(100000);
    EXPECT_GE(largestAllocation.load(), 100000u) << "the hooks see allocations";
}

// The writer: rounding, clamping, constant channels, zero reserved fields, same bytes for the same input;
// its JSON descriptions round-trip through the loader within one rotation unit.
TEST(ClipWriterTest, DescriptionsRoundTripThroughTheLoader) {
    const char* json = R"({
      "kind": "body", "frameRate": 24, "frameCount": 13,
      "bones": [
        {"name": "%ROOT", "channels": "both",
         "keys": [{"frame": 0, "position": [0, 0, 0], "euler": [0, 0, 0]},
                  {"frame": 12, "position": [0.3, 0, 1.25], "euler": [0, 90, 0]}]},
        {"name": "Bip001 R UpperArm", "channels": "rotation",
         "keys": [{"frame": 2, "euler": [0, 0, -70]}, {"frame": 8, "euler": [10, 20, -150]}]},
        {"name": "still", "channels": "rotation", "keys": [{"frame": 0, "rotation": [0.1, 0.2, 0.3, 0.9]}]},
        {"name": "over", "channels": "rotation", "frames": [{"rotation": [4, -4, 0.00004, 1]}]},
        {"name": "pos", "channels": "position", "frames": [{"position": [1, 2, 3]}]}
      ]})";
    std::string why;
    auto description = compact_clip::ParseDescription(json, &why);
    ASSERT_TRUE(description) << why;
    // The description is a variant of body and face; std::get throws if the "kind" in the JSON led
    // to the wrong one.
    const auto& d = std::get<compact_clip::BodyDescription>(*description);
    const auto blob = compact_clip::WriteBody(d, &why).value();
    EXPECT_EQ(blob, compact_clip::WriteBody(d).value()) << "same input, same bytes";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(blob[static_cast<std::size_t>(i)], 0) << "reserved fields are 0";

    auto clip = Body(blob);
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->Duration(), 13.f / 24.f);
    // One rotation unit is 1/10000; the extra 1e-6 allows for float error in decoding and
    // sampling.
    const float unit = 1e-4f + 1e-6f;
    for (const auto& track : d.bones) {
        SCOPED_TRACE(track.name);
        auto entries = (*clip)[track.name];
        ASSERT_TRUE(entries);
        for (int f = 0; f < d.frameCount; ++f) {
            // Samples fall on the frame times themselves, where the curve passes through its keys,
            // so easing between keys plays no part in the comparison.
            const float t = static_cast<float>(f) / 24.f;
            for (const auto& e : *entries) {
                if (e.animType == AnimType::Position) {
                    engine::Vector3 p;
                    ASSERT_TRUE(ZKAnimationClipExtends::TrySampleVector3(&e.curves, t, p));
                    const engine::Vector3 want =
                        track.positions[track.positions.size() == 1 ? 0 : static_cast<std::size_t>(f)];
                    EXPECT_NEAR(engine::Vector3::Distance(p, want), 0.f, 1e-6f) << "frame " << f;
                } else {
                    engine::Quaternion q;
                    ASSERT_TRUE(ZKAnimationClipExtends::TrySampleQuaternion(&e.curves, t, q));
                    // A track with one value is constant and that value stands for each frame;
                    // otherwise there is one per frame.
                    engine::Quaternion want = track.rotations[track.rotations.size() == 1 ? 0 : static_cast<std::size_t>(f)];
                    for (int k = 0; k < 4; ++k) {
                        // The wanted value is held to the int16 range as the writer does: "over"
                        // asks for 4 and -4 and can get back no more than 3.2767 and -3.2768.
                        const float w = std::clamp((&want.x)[k], -3.2768f, 3.2767f);
                        EXPECT_NEAR((&q.x)[k], w, unit) << "frame " << f << " component " << k;
                    }
                }
            }
        }
    }
    // Held before the first key pose; constant channels cost one key.
    const auto arm = (*clip)["Bip001 R UpperArm"]->at(0);
    // The first key pose of this bone is at frame 2, so frames 0 and 1 repeat it.
    EXPECT_EQ(arm.curves[0].Evaluate(0), arm.curves[0].Evaluate(2.f / 24.f));
    const auto still = (*clip)["still"]->at(0).curves;
    for (const auto& c : still) EXPECT_EQ(c.length(), 1);
    const auto over = (*clip)["over"]->at(0).curves;
    EXPECT_FLOAT_EQ(over[0][0].value, 3.2767f);
    EXPECT_FLOAT_EQ(over[1][0].value, -3.2768f);
    EXPECT_EQ(over[2][0].value, 0.f) << "0.00004 rounds to 0 units";
    // Index 1 is the rotation entry, since a bone with both channel sets stores position first.
    // Only components that change cost a key per frame: x keeps one key, y gets 13.
    EXPECT_EQ((*clip)["%ROOT"]->at(1).curves[0].length(), 1) << "x stays 0 through a turn about y";
    EXPECT_EQ((*clip)["%ROOT"]->at(1).curves[1].length(), 13);

    // The Base64 file form reads back to the same blob.
    const std::string text = compact_clip::BodyFileText(blob);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(engine::Base64::Decode(text).value(), blob);

    // A face description writes its keys as they are.
    auto faceDescription = compact_clip::ParseDescription(R"({"kind":"face","frameCount":30,
        "curves":[[[0,0],[15,100],[30,0]],[],[[3,65535]]]})", &why);
    ASSERT_TRUE(faceDescription) << why;
    auto face = Face(compact_clip::WriteFace(std::get<compact_clip::FaceDescription>(*faceDescription)).value());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Count(), 3);
    EXPECT_FLOAT_EQ(face->Duration(), 1.f);
    // Frame 15 is at 0.5 s, exactly on the middle key, so its weight comes back unblended.
    EXPECT_FLOAT_EQ((*face)[0]->Evaluate(0.5f), 100.f);
    EXPECT_EQ((*(*face)[2])[0].value, 65535.f);
}

TEST(ClipWriterTest, RefusesWhatTheFormatCannotHold) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"frameCount": 0, "bones": []})", "frame count 0"},
        {R"({"frameCount": 2, "bones": [{"name": "", "keys": [{"frame": 0, "euler": [0,0,0]}]}]})", "empty name"},
        {R"({"frameCount": 3, "bones": [{"name": "a", "frames": [{"euler": [0,0,0]}, {"euler": [0,0,0]}]}]})",
         "two values for three frames"},
        {R"({"frameCount": 2, "bones": [{"name": "a", "channels": "both", "keys": [{"frame": 0, "euler": [0,0,0]}]}]})",
         "no position key for a both-channel bone"},
        {R"({"frameCount": 2, "bones": [{"name": "a", "keys": [{"frame": 3, "euler": [0,0,0]}, {"frame": 1, "euler": [0,0,0]}]}]})",
         "keys out of order"},
        {R"({"frameCount": 2, "bones": [{"name": "a", "channels": "sideways", "keys": []}]})", "unknown channels"},
        {R"({"kind": "face", "frameCount": 2, "curves": [[[0, 70000]]]})", "weight beyond uint16"},
        {R"({"frameCount": "two"})", "frame count of the wrong type"},
        {R"({"frameCount": 2, "frameRate": "fast", "bones": []})", "rate of the wrong type"},
        {"not json", "not JSON"},
    };
    for (auto [text, what] : cases) {
        std::string why;
        auto d = compact_clip::ParseDescription(text, &why);
        bool refused = !d;
        if (d) {
            // Some faults are found by the parser and others only on writing, so a body that
            // parses is written as well, and either stage may refuse. A face that parses counts as
            // accepted here, so the weight of 70000 has to be refused by the parser.
            if (auto* b = std::get_if<compact_clip::BodyDescription>(&*d)) refused = !compact_clip::WriteBody(*b, &why);
        }
        EXPECT_TRUE(refused) << what;
        // Whichever stage refuses must also fill in the reason.
        EXPECT_FALSE(why.empty()) << what;
    }
    compact_clip::BodyDescription nan;
    nan.frameCount = 1;
    // Built in code because JSON has no way to write NaN.
    nan.bones.push_back({"a", compact_clip::BoneKind::Position, {{0, std::nanf(""), 0}}, {}});
    EXPECT_FALSE(compact_clip::WriteBody(nan));
    nan.bones[0].name = std::string(256, 'x');
    // Puts a valid position back, so the name is the only fault left. 256 is the first length that
    // does not fit the one-byte length field.
    nan.bones[0].positions[0] = {0, 0, 0};
    EXPECT_FALSE(compact_clip::WriteBody(nan)) << "name over 255 bytes";
}

}  // namespace
