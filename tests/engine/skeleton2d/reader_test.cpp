/*
 * Feeds JSON documents to the skeleton reader and checks both what a good one yields and how a bad
 * one is refused. The refusal table starts from the valid three-bone fixture and breaks it in one
 * way per row, so the error must come from that change and must name the item concerned. Separate
 * tests cover raw bytes that are not JSON and the small documents that point at an animation
 * inside other skeleton data.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "engine/skeleton2d/skeleton_format.h"
#include "tests/engine/skeleton2d/skeleton2d_fixture.h"

namespace {

using namespace engine::skeleton2d;
using nlohmann::json;

// Reads the unchanged fixture, which also shows that the documents in the refusal test are valid
// before they are altered.
TEST(Skeleton2DReader, TheFixtureReadsWithEverythingByName) {
    std::string error;
    // No resolver is given, so the pages are read without textures; their number is still checked
    // below.
    auto data = SkeletonFormat::Read(stage_test::ThreeBoneDoc(), nullptr, &error);
    ASSERT_TRUE(data) << error;
    // Bones and slots are found as positions in the file's order, and a parent is stored the same
    // way: lower is bone 2 and its parent is bone 1.
    EXPECT_EQ(data->FindBone("lower"), 2);
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_EQ(data->FindSlot("hand"), 2);
    EXPECT_TRUE(data->FindSkin("blue"));
    ASSERT_TRUE(data->FindEvent("hit"));
    EXPECT_EQ(data->FindEvent("hit")->intValue, 3);
    ASSERT_TRUE(data->FindAnimation("ease"));
    EXPECT_FLOAT_EQ(data->FindAnimation("ease")->duration, 1) << "the last key when no duration is given";
    // This pair has its own mix time in the document; the next one has none and falls back to the
    // default.
    EXPECT_FLOAT_EQ(data->MixTime("left", "right"), 0.4f);
    EXPECT_FLOAT_EQ(data->MixTime("right", "r10"), 0.2f) << "the default";
    EXPECT_EQ(data->pages.size(), 2u);
}

TEST(Skeleton2DReader, RefusesAMalformedFileNamingTheItem) {
    struct Case {
        const char* name;
        // Edits the document in place, before it is read.
        std::function<void(json&)> change;
        const char* reason;  // part of the error text
    };
    // The changes pick items by position in the fixture, for example animation 6 is line and 7 is
    // beat, so reordering the fixture means updating them. A parent must be listed before its
    // child, and key times must rise strictly. The value 1e300 is valid JSON and fits a double but
    // is far beyond the largest float, about 3.4e38.
    const Case cases[] = {
        {"format 2", [](json& d) { d["format"] = 2; }, "\"format\" is not 1"},
        {"no format", [](json& d) { d.erase("format"); }, "\"format\" is not 1"},
        {"unknown parent", [](json& d) { d["bones"][1]["parent"] = "hip"; }, "bone upper: parent hip is unknown or listed later"},
        {"later parent", [](json& d) { d["bones"][1]["parent"] = "lower"; }, "bone upper: parent lower is unknown or listed later"},
        {"duplicate bone", [](json& d) { d["bones"][2]["name"] = "upper"; }, "bone upper: name used twice"},
        {"duplicate slot", [](json& d) { d["slots"][2]["name"] = "body"; }, "slot body: name used twice"},
        {"duplicate skin", [](json& d) { d["skins"][2]["name"] = "red"; }, "skin red: name used twice"},
        {"duplicate event", [](json& d) { d["events"][1]["name"] = "hit"; }, "event hit: name used twice"},
        {"duplicate animation", [](json& d) { d["animations"][1]["name"] = "r350"; }, "animation r350: name used twice"},
        {"duplicate attachment", [](json& d) { d["skins"][1]["attachments"].push_back(d["skins"][1]["attachments"][0]); },
         "skin red attachment body/body: name used twice"},
        {"slot on a missing bone", [](json& d) { d["slots"][0]["bone"] = "hip"; }, "slot back: no bone hip"},
        {"skin on a missing slot", [](json& d) { d["skins"][1]["attachments"][0]["slot"] = "tail"; }, "skin red: no slot tail"},
        {"timeline on a missing bone", [](json& d) { d["animations"][0]["bones"][0]["bone"] = "hip"; }, "animation r350: no bone hip"},
        {"timeline on a missing slot", [](json& d) { d["animations"][8]["slots"][0]["slot"] = "tail"; }, "animation tint: no slot tail"},
        {"an unknown event key", [](json& d) { d["animations"][7]["events"][0]["name"] = "miss"; }, "animation beat events: no event miss"},
        {"a mix of an unknown animation", [](json& d) { d["mixes"]["pairs"][0]["to"] = "jump"; }, "mix left -> jump: no animation jump"},
        {"page out of range", [](json& d) { d["skins"][0]["attachments"][2]["page"] = 2; }, "skin default attachment hand/hand: page 2 out of range"},
        {"triangle index out of range",
         [](json& d) {
             // Three pairs of coordinates make three vertices, so the valid indices are 0 to 2 and
             // 3 is the first one out of range.
             d["skins"][1]["attachments"][0] = {{"slot", "body"}, {"name", "body"}, {"type", "mesh"},
                                                 {"uvs", {0, 0, 1, 0, 0, 1}}, {"triangles", {0, 1, 3}},
                                                 {"vertices", {0, 0, 1, 0, 0, 1}}};
         },
         "skin red attachment body/body: triangle index 3 out of range"},
        {"five bones on one vertex",
         [](json& d) {
             json five = json::array();
             // Five weights of 0.2 add up to 1, so the number of bones is what is wrong here and
             // not their sum.
             for (int i = 0; i < 5; ++i) five.push_back({{"bone", "root"}, {"weight", 0.2}});
             d["skins"][1]["attachments"][0] = {{"slot", "body"}, {"name", "body"}, {"type", "mesh"},
                                                 {"uvs", {0, 0}}, {"weights", {five}}};
         },
         "a weighted vertex needs one to four bones"},
        {"unordered keys",
         [](json& d) { d["animations"][6]["bones"][0]["rotate"][1]["time"] = 0; },
         "animation line bone upper rotate: key 1 is not later than the key before it"},
        {"unordered events",
         [](json& d) { d["animations"][7]["events"][1]["time"] = -1; },
         "animation beat events: a key before time 0"},
        {"duration before the last key", [](json& d) { d["animations"][7]["duration"] = 0.5; },
         "animation beat: \"duration\" ends before its last key"},
        {"overflowing number", [](json& d) { d["bones"][1]["x"] = 1e300; }, "bone upper: \"x\" is not a finite number"},
        {"overflowing key value",
         [](json& d) { d["animations"][6]["bones"][0]["rotate"][1]["angle"] = -1e300; },
         "animation line bone upper rotate: \"angle\" is not a finite number"},
        {"a text for a number", [](json& d) { d["bones"][1]["rotation"] = "90"; }, "bone upper: \"rotation\" is not a number"},
        {"a bone without a name", [](json& d) { d["bones"][1].erase("name"); }, "bone 1: no name"},
        {"an unknown curve", [](json& d) { d["animations"][6]["bones"][0]["rotate"][0]["curve"] = "smooth"; }, "unknown curve smooth"},
        {"a Bézier time outside 0..1", [](json& d) { d["animations"][4]["bones"][0]["rotate"][0]["curve"] = {0, 0, 1.5, 1}; },
         "Bézier control times lie outside 0..1"},
    };
    for (const Case& c : cases) {
        // Each row gets a new copy of the fixture, so changes do not pile up from row to row.
        json doc = stage_test::ThreeBoneDoc();
        c.change(doc);
        std::string error;
        // A row that is wrongly accepted is reported and the remaining rows still run.
        EXPECT_FALSE(SkeletonFormat::Read(doc, nullptr, &error)) << c.name;
        // Looks for part of the message, so the reader may add words around the named item and
        // reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Skeleton2DReader, BytesThatAreNotJsonAreRefused) {
    // The text breaks off inside the bones array. It starts with a correct format, so the refusal
    // is about the syntax.
    const std::string text = "{\"format\": 1, \"bones\": [";
    std::string error;
    // Uses the overload for raw bytes, which gets the length with the pointer and needs no
    // terminating zero.
    EXPECT_FALSE(SkeletonFormat::Read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), nullptr, &error));
    // The whole message is compared, since with unreadable JSON there is no item to name.
    EXPECT_EQ(error, "document: not valid JSON");
}

// A reference document names skeleton data and one of its animations; both have to be found for
// the asset to be made.
TEST(Skeleton2DReader, AnAnimationReferenceNeedsItsDataAndTheAnimation) {
    std::string error;
    // Held as the base type so that the resolver returns the same pointer type for a hit and for a
    // miss.
    std::shared_ptr<engine::Object> data = SkeletonFormat::Read(stage_test::ThreeBoneDoc(), nullptr, &error);
    // Knows the single asset name three and gives null for the rest, which produces the missing
    // data case.
    auto resolver = [&](const engine::AssetReference& r) { return r.asset == "three" ? data : nullptr; };
    struct Case {
        json doc;
        const char* reason;  // null: made
    } cases[] = {
        {{{"format", 1}, {"skeletonData", {{"bundle", ""}, {"asset", "three"}}}, {"animation", "left"}}, nullptr},
        {{{"format", 1}, {"skeletonData", {{"bundle", ""}, {"asset", "four"}}}, {"animation", "left"}}, "no skeleton data four"},
        {{{"format", 1}, {"skeletonData", {{"bundle", ""}, {"asset", "three"}}}, {"animation", "jump"}}, "no animation jump in three"},
        {{{"format", 1}, {"animation", "left"}}, "skeletonData: missing"},
        {{{"format", 1}, {"skeletonData", {{"asset", "three"}}}}, "animation: missing"},
        {{{"format", 0}, {"skeletonData", {{"asset", "three"}}}, {"animation", "left"}}, "\"format\" is not 1"},
    };
    for (const Case& c : cases) {
        // The error string is shared by the rows. Neighbouring rows expect different reasons, so a
        // text left from the row before does not pass.
        auto asset = SkeletonFormat::ReadReference(c.doc, resolver, &error);
        if (!c.reason) {
            ASSERT_TRUE(asset) << error;
            EXPECT_EQ(asset->animation()->name, "left");
            // The asset refers to the very object the resolver returned and not to a copy of it.
            EXPECT_EQ(asset->skeletonData(), data);
            continue;
        }
        EXPECT_FALSE(asset) << c.doc.dump();
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
