#pragma once
// ClothesData: a data component with one cloth-name field per slot, for the
// script module and content; the dressing never reads or writes it. Every
// field is none (not even empty text) when the component is made and after
// CleanInfo.
//
// ChangeClothesLogicController: a component kept for content that carries
// it; its start and per-frame steps do nothing.
//
// Both live on their scene object. Main thread only.

#include <optional>
#include <string>

#include "engine/core/mono_behaviour.h"

namespace avatar {

class ClothesData : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ClothesData)

public:
    ClothesData() = default;
    ClothesData(const ClothesData& other) = default;

    // Every field back to none.
    void CleanInfo();

    using Name = std::optional<std::string>;
    Name Hair, UpCloth, DownCloth, Socks, Shoes, Suit, Dress, Hat, Gloves, OrnEye, OrnMouth, OrnEar, OrnWaist,
        OrnShoulder, OrnBack, OrnLeftHand, RightShouXin, LeftShouXin, OrnBoZi, OrnRightHand, OrnMianJu, OrnHead;
};

class ChangeClothesLogicController : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ChangeClothesLogicController)

public:
    ChangeClothesLogicController() = default;
    ChangeClothesLogicController(const ChangeClothesLogicController& other) = default;

    void Start() override {}
    void Update() override {}
};

}  // namespace avatar
