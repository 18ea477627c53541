/*
 * Builds one JSON document with bones, slots, skins, events, animations and mix times small enough
 * to work out by hand. A test hands it to the reader to get the runtime data, or first changes its
 * own copy to provoke a special case. Expected numbers in the tests are derived from the values
 * here, so changing an angle, a duration or a mix time changes those results too.
 */
#pragma once
// A three-bone skeleton in the JSON form, shared by the runtime and reader tests.
//
//   root  at the origin
//   upper on root at (0, 10), turned 90 degrees, scale (2, 0.5)
//   lower on upper at (10, 0), turned -90 degrees
// Slots in draw order: back (root), body (upper), hand (lower).

#include <nlohmann/json.hpp>

namespace stage_test {

// Returns a new document on each call, so edits in one test do not reach another. Append to the
// lists rather than insert: tests address the hand slot as index 2 and the beat animation as index
// 7.
inline nlohmann::json ThreeBoneDoc() {
    using nlohmann::json;
    // All regions are 4 by 2; skins differ only in the page and in the colour, which is how tests
    // tell which skin an attachment came from.
    auto region = [](const char* slot, const char* name, int page, json color) {
        return json{{"slot", slot}, {"name", name}, {"type", "region"}, {"page", page},
                    {"width", 4}, {"height", 2}, {"color", color}};
    };
    // In these brace lists, a list made up only of pairs that begin with a string becomes an
    // object, and other lists become arrays. Animations with a single key at 0 state their
    // duration, while ease, step, line and tint have their last key at 1. The null attachment name
    // in tint shows nothing. Mix times not listed as a pair fall under the default of 0.2.
    json doc = {
        {"format", 1},
        {"name", "three"},
        {"pages", json::array({json::object(), json::object()})},
        {"bones",
         {{{"name", "root"}},
          {{"name", "upper"}, {"parent", "root"}, {"y", 10}, {"rotation", 90}, {"scaleX", 2}, {"scaleY", 0.5}},
          {{"name", "lower"}, {"parent", "upper"}, {"x", 10}, {"rotation", -90}}}},
        {"slots",
         {{{"name", "back"}, {"bone", "root"}, {"attachment", "back"}},
          {{"name", "body"}, {"bone", "upper"}, {"attachment", "body"}, {"color", {1, 1, 1, 0.5}}},
          {{"name", "hand"}, {"bone", "lower"}, {"attachment", "hand"}}}},
        {"skins",
         {{{"name", "default"},
           {"attachments",
            {region("back", "back", 0, {1, 1, 1, 1}), region("body", "body", 0, {1, 1, 1, 1}),
             region("hand", "hand", 1, {1, 1, 1, 1})}}},
          {{"name", "red"}, {"attachments", {region("body", "body", 0, {1, 0, 0, 1})}}},
          {{"name", "blue"},
           {"attachments", {region("body", "body", 0, {0, 0, 1, 1}), region("hand", "hand", 0, {0, 0, 1, 1})}}}}},
        {"events", {{{"name", "hit"}, {"int", 3}}, {{"name", "end"}}}},
        {"animations",
         {{{"name", "r350"}, {"duration", 1}, {"bones", {{{"bone", "root"}, {"rotate", {{{"time", 0}, {"angle", 350}}}}}}}},
          {{"name", "r10"}, {"duration", 1}, {"bones", {{{"bone", "root"}, {"rotate", {{{"time", 0}, {"angle", 10}}}}}}}},
          {{"name", "left"},
           {"duration", 1},
           {"bones",
            {{{"bone", "root"}, {"translate", {{{"time", 0}, {"x", -20}, {"y", 0}}}}},
             {{"bone", "upper"}, {"rotate", {{{"time", 0}, {"angle", 40}}}}}}}},
          {{"name", "right"}, {"duration", 1}, {"bones", {{{"bone", "root"}, {"translate", {{{"time", 0}, {"x", 20}, {"y", 0}}}}}}}},
          {{"name", "ease"},
           {"bones",
            {{{"bone", "upper"},
              {"rotate", {{{"time", 0}, {"angle", 0}, {"curve", {0, 1, 0, 1}}}, {{"time", 1}, {"angle", 80}}}}}}}},
          {{"name", "step"},
           {"bones",
            {{{"bone", "upper"},
              {"rotate", {{{"time", 0}, {"angle", 0}, {"curve", "stepped"}}, {{"time", 1}, {"angle", 80}}}}}}}},
          {{"name", "line"},
           {"bones", {{{"bone", "upper"}, {"rotate", {{{"time", 0}, {"angle", 0}}, {{"time", 1}, {"angle", 80}}}}}}}},
          {{"name", "beat"}, {"duration", 1}, {"events", {{{"time", 0}, {"name", "hit"}}, {{"time", 1}, {"name", "end"}}}}},
          {{"name", "tint"},
           {"slots",
            {{{"slot", "hand"},
              {"color", {{{"time", 0}, {"color", {1, 1, 1, 1}}}, {{"time", 1}, {"color", {0, 1, 0, 1}}}}},
              {"attachment", {{{"time", 0}, {"name", nullptr}}}}}}}}}},
        {"mixes", {{"default", 0.2}, {"pairs", {{{"from", "left"}, {"to", "right"}, {"duration", 0.4}},
                                              {{"from", "right"}, {"to", "left"}, {"duration", 0.4}},
                                              {{"from", "r350"}, {"to", "r10"}, {"duration", 1}}}}}},
    };
    return doc;
}

}  // namespace stage_test
