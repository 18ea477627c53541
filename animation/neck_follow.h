#pragma once
// NeckFollow: what both face-capture components (the host path's `Mobile_ZK`
// and the script path's `FaceTrackerController`) take at `Init` to turn a
// role's neck through its IK controller: the neck bone, the controller,
// neck roll and the gains, with the turn of the last estimate scaled by
// them. The components carry it as their own public fields.

#include "animation/ik_controller.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace animation {

struct NeckFollow {
    engine::Ref<engine::Transform> neck;
    engine::Ref<IKController> iK;
    bool m_toggleNeckRoll = false;
    float m_LerpParam = 0.5f, m_LerpParam_spine = 0.1f, m_factorSpine = 3.f;
    float m_XFactor = 1.f, m_YFactor = 1.f, m_ZFactor = 1.f;
    float diff_X = 0, diff_Y = 0, diff_Z = 0;

    NeckFollow() = default;
    // A copied component keeps the gains; bone, controller and neck roll
    // start afresh.
    NeckFollow(const NeckFollow& other)
        : m_LerpParam(other.m_LerpParam),
          m_LerpParam_spine(other.m_LerpParam_spine),
          m_factorSpine(other.m_factorSpine),
          m_XFactor(other.m_XFactor),
          m_YFactor(other.m_YFactor),
          m_ZFactor(other.m_ZFactor) {}
    NeckFollow& operator=(const NeckFollow&) = delete;

    void SetNeckFollow(engine::Transform* neckTrans, IKController* iKController, bool toggleNeckRoll,
                       float lerpParam, float XFactor, float YFactor, float ZFactor, float lerpParam_spine,
                       float factorSpine) {
        neck = neckTrans;
        iK = iKController;
        m_toggleNeckRoll = toggleNeckRoll;
        m_LerpParam = lerpParam;
        m_XFactor = XFactor;
        m_YFactor = YFactor;
        m_ZFactor = ZFactor;
        m_LerpParam_spine = lerpParam_spine;
        m_factorSpine = factorSpine;
    }

    // The estimate's yaw, roll and pitch (at 65, 66, 64) scaled by the gains.
    template <class FaceInfo>
    void ScaleTurn(const FaceInfo& faceInfo) {
        diff_X = faceInfo[65] * m_XFactor;
        diff_Y = faceInfo[66] * m_YFactor;
        diff_Z = faceInfo[64] * m_ZFactor;
    }
};

}  // namespace animation
