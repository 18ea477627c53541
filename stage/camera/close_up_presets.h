#pragma once
// The close-up presets: camera positions of the rig and the face regions of
// the ripple highlight, one table for female roles and one for male roles.
//
// Keys 0..31 are face regions (`HightLight`: grey level of the role's makeup
// region, ripple centre in texture coordinates 0..1, camera position and
// whether choosing the preset moves the camera); keys 105..111 are camera
// positions only (`QuibexPos`). Positions are the rig transform's local
// position in metres. Both tables share keys, positions and flags and differ
// in the centres and in key 20's grey level. Entries are shared objects:
// changing one changes it for every reader. Main thread only.

#include <map>
#include <memory>

#include "engine/core/math.h"

namespace stage {

struct QuibexPos {
    engine::Vector3 cameraPos;

    QuibexPos() = default;
    explicit QuibexPos(engine::Vector3 position) : cameraPos(position) {}
    virtual ~QuibexPos() = default;
};

struct HightLight : QuibexPos {
    int FaceGray = 0;          // 0..255
    bool isCameraPos = false;  // choosing the preset moves the camera
    engine::Vector2 CenterPoint;

    HightLight() = default;
    HightLight(int faceGray, engine::Vector2 centerPoint, engine::Vector3 position, bool moves)
        : QuibexPos(position), FaceGray(faceGray), isCameraPos(moves), CenterPoint(centerPoint) {}
};

using CloseUpTable = std::map<float, std::shared_ptr<QuibexPos>>;

// Fresh copies of the two tables as the rig's class starts with them.
CloseUpTable BuildFemaleHighLights();
CloseUpTable BuildMaleHighLights();

}  // namespace stage
