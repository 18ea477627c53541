/*
 * Holds the close-up preset data as two constant lists and turns them into lookup tables. One
 * builder serves both sexes: it picks the grey level and centre by a flag and takes position and
 * movement from the same row. Face rows become highlight entries and the other rows plain
 * positions, so the entry's runtime type tells a reader which kind it found.
 */
#include "stage/camera/close_up_presets.h"

namespace stage {

namespace {

// One face region for both tables. Keeping position and moves once per row guarantees that the two
// tables agree on them.
struct Row {
    int key;
    int femaleGray;
    engine::Vector2 femaleCenter;
    int maleGray;
    engine::Vector2 maleCenter;
    engine::Vector3 position;
    bool moves;
};

// Filler for rows with moves false. It is still stored as the entry's camera position, so check
// isCameraPos before using that position, or the rig would go to its local origin.
constexpr engine::Vector3 kStill{0, 0, 0};

// Keys must stay unique, since a later row with the same key would replace the earlier one. Grey
// levels need not be: keys 4 and 8 both use 220.
const Row kFaceRows[] = {
    {0, 225, {0.5f, 0.8f}, 225, {0.5f, 0.77f}, kStill, false},
    {1, 250, {0.77f, 0.59f}, 250, {0.72f, 0.6f}, kStill, false},
    {2, 245, {0.65f, 0.52f}, 245, {0.62f, 0.55f}, kStill, false},
    {3, 240, {0.65f, 0.44f}, 240, {0.63f, 0.48f}, {0, 1.629f, -0.8f}, true},
    {4, 220, {0.5f, 0.37f}, 220, {0.5f, 0.39f}, kStill, false},
    {5, 235, {0.76f, 0.42f}, 235, {0.76f, 0.46f}, kStill, false},
    {6, 230, {0.64f, 0.35f}, 230, {0.61f, 0.39f}, kStill, false},
    {7, 227, {0.56f, 0.38f}, 227, {0.56f, 0.4f}, kStill, false},
    {8, 220, {0.5f, 0.37f}, 220, {0.5f, 0.39f}, kStill, false},
    {9, 210, {0.66f, 0.72f}, 210, {0.5f, 0.7f}, {0, 1.618f, -0.662f}, true},
    {10, 215, {0.5f, 0.68f}, 215, {0.6f, 0.73f}, kStill, false},
    {11, 205, {0.57f, 0.68f}, 205, {0.55f, 0.69f}, kStill, false},
    {12, 200, {0.64f, 0.69f}, 200, {0.6f, 0.7f}, kStill, false},
    {13, 195, {0.68f, 0.68f}, 195, {0.65f, 0.69f}, kStill, false},
    {14, 190, {0.63f, 0.61f}, 190, {0.61f, 0.65f}, {0, 1.618f, -0.662f}, true},
    {15, 185, {0.57f, 0.6f}, 185, {0.56f, 0.64f}, kStill, false},
    {16, 180, {0.61f, 0.57f}, 180, {0.61f, 0.62f}, kStill, false},
    {17, 175, {0.66f, 0.56f}, 175, {0.65f, 0.63f}, kStill, false},
    {18, 170, {0.69f, 0.6f}, 170, {0.69f, 0.6f}, kStill, false},
    {19, 165, {0.59f, 0.66f}, 165, {0.58f, 0.67f}, kStill, false},
    {20, 161, {0.66f, 0.65f}, 160, {0.63f, 0.67f}, kStill, false},
    {21, 154, {0.5f, 0.53f}, 154, {0.5f, 0.56f}, {0, 1.575f, -0.662f}, true},
    {22, 150, {0.5f, 0.59f}, 150, {0.5f, 0.62f}, kStill, false},
    {23, 145, {0.5f, 0.53f}, 145, {0.5f, 0.56f}, kStill, false},
    {24, 140, {0.53f, 0.52f}, 140, {0.53f, 0.56f}, kStill, false},
    {25, 135, {0.5f, 0.49f}, 135, {0.5f, 0.53f}, kStill, false},
    {26, 130, {0.5f, 0.46f}, 130, {0.5f, 0.48f}, {0, 1.575f, -0.662f}, true},
    {27, 125, {0.5f, 0.47f}, 125, {0.5f, 0.52f}, kStill, false},
    {28, 120, {0.53f, 0.47f}, 120, {0.52f, 0.51f}, kStill, false},
    {29, 115, {0.5f, 0.45f}, 115, {0.5f, 0.47f}, kStill, false},
    {30, 110, {0.53f, 0.45f}, 110, {0.53f, 0.47f}, kStill, false},
    {31, 105, {0.55f, 0.45f}, 105, {0.56f, 0.48f}, kStill, false},
};

struct PositionRow {
    int key;
    engine::Vector3 position;
};

// These keys must stay clear of the face keys, because both lists go into the same map.
const PositionRow kPositionRows[] = {
    {105, {0, 1.629f, -0.8f}},   {106, {0, 1.618f, -0.662f}}, {107, {0, 1.618f, -0.662f}},
    {108, {0, 1.575f, -0.662f}}, {109, {0, 1.575f, -0.662f}}, {110, {0, 1.629f, -0.8f}},
    {111, {0, 1.36f, -3.74f}},
};

// For key 9 the female table gets grey 210 and centre (0.66, 0.72), the male one 210 and (0.5,
// 0.7); both move to (0, 1.618, -0.662). Small whole numbers are exact as floats, so lookups by
// key are reliable.
CloseUpTable Build(bool female) {
    CloseUpTable table;
    for (const Row& r : kFaceRows) {
        table[static_cast<float>(r.key)] = std::make_shared<HightLight>(
            female ? r.femaleGray : r.maleGray, female ? r.femaleCenter : r.maleCenter, r.position, r.moves);
    }
    for (const PositionRow& r : kPositionRows)
        table[static_cast<float>(r.key)] = std::make_shared<QuibexPos>(r.position);
    return table;
}

}  // namespace

// Every call allocates new entries, so changing one table's entry does not affect the other table.
CloseUpTable BuildFemaleHighLights() { return Build(true); }
CloseUpTable BuildMaleHighLights() { return Build(false); }

}  // namespace stage
