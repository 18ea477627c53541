/*
 * Turns camera frames into a role's pose or into a few face codes. The Init forms bind bones and
 * factors and end in StartEstimator, whose model copy finishes later and sets inited; until then
 * Estimate returns false and the frame calls stop there. Afterwards Estimate refills faceInfo,
 * which UpdateSkin spreads over blendshapes, neck target, head and pupils, and UpdateSpineFace
 * reduces to open or shut codes and one roll. Head and pupils are set from stored rest poses, not
 * from their current rotation, so turns do not add up over frames.
 */
#include "animation/face_tracker_controller.h"

#include <fmt/format.h>

#include "animation/ik_controller.h"
#include "animation/zk_face_manager.h"
#include "content/estimator/asset_manager.h"
#include "core/message_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/renderer.h"

namespace animation {

namespace {

using engine::Mathf::Lerp;

// The rest-relative turn: the bone's local rotation that puts `r` on its rest.
engine::Quaternion FromRest(engine::Quaternion rest, engine::Quaternion restLocal, engine::Quaternion r) {
    // Since rest is the turned world rotation, rest * Inverse(restLocal) is the parent's rotation
    // with the same half turn. Its inverse brings the result back into the parent's space. With r
    // as identity the product reduces to restLocal, so zero angles give exactly the rest pose.
    return engine::Quaternion::Inverse(rest * engine::Quaternion::Inverse(restLocal)) * r * rest;
}

}  // namespace

// Fields missing from this list take their default initialisers. As first_inited is false again,
// the copy reads its own rest poses on its first twelve-argument Init.
FaceTrackerController::FaceTrackerController(const FaceTrackerController& other)
    : engine::MonoBehaviour(other),
      NeckFollow(other),
      animOn(other.animOn),
      resize_len(other.resize_len) {}

FaceTrackerController::~FaceTrackerController() = default;

void FaceTrackerController::SetCodes(int f, int r) {
    flipCode = f;
    rotateCode = r;
}

void FaceTrackerController::Init(engine::Transform* lp, engine::Transform* rp, engine::Transform* h,
                                 engine::Transform* neckTrans, IKController* iKController, bool toggleNeckRoll,
                                 float lerpParam, float XFactor, float YFactor, float ZFactor, float lerpParam_spine,
                                 float factorSpine) {
    leftPupil = lp;
    rightPupil = rp;
    head = h;
    SetNeckFollow(neckTrans, iKController, toggleNeckRoll, lerpParam, XFactor, YFactor, ZFactor, lerpParam_spine,
                  factorSpine);
    // Rest poses are read once, before capture turns the bones; reading them again later would
    // take a captured pose as the rest.
    if (!first_inited) {
        first_inited = true;
        const engine::Quaternion turn = engine::Quaternion::Euler(0, 180, 0);
        if (lp) {
            LeftRotation = turn * lp->rotation();
            LeftRotationLocal = lp->localRotation();
        }
        if (rp) {
            RightRotation = turn * rp->rotation();
            RightRotationLocal = rp->localRotation();
        }
        if (h) {
            HeadRotation = turn * h->rotation();
            HeadRotationLocal = h->localRotation();
        }
    }
    StartEstimator(true);
}

void FaceTrackerController::Init(engine::Transform* neckTrans, float lerpParam_spine, float factorSpine) {
    transform_headCtr = neckTrans;
    // Keeps the bone's angles at binding time as the base that UpdateSpineFace offsets on each
    // frame.
    if (neckTrans) vc_headCtr_origin = neckTrans->localRotation().eulerAngles();
    m_LerpParam_spine = lerpParam_spine;
    m_factorSpine = factorSpine;
    StartEstimator(false);
}

void FaceTrackerController::Init(engine::Transform* neckTrans, IKController* iKController, bool toggleNeckRoll,
                                 float lerpParam, float XFactor, float YFactor, float ZFactor, float lerpParam_spine,
                                 float factorSpine) {
    SetNeckFollow(neckTrans, iKController, toggleNeckRoll, lerpParam, XFactor, YFactor, ZFactor, lerpParam_spine,
                  factorSpine);
    if (iKController) iKController->setEnabled(toggleNeckRoll);
    StartEstimator(false);
}

void FaceTrackerController::StartEstimator(bool logResult) {
    // Once initialised, a further Init changes only the bindings and factors made before this call
    // and keeps the running estimator.
    if (exp && inited) return;
    // A later Init while the first copy still runs makes a second estimator
    // and copy; whichever copy completes initialises the current one.
    exp = std::make_unique<ZEKA::ExpressionEstimator>();
    engine::Debug::Log("ToggleAni:" + engine::Application::persistentDataPath());
    process = ZEKA::AssetManager::copy_streaming_asset(*this);
    // The copy runs on this component: were it gone first, this never runs.
    process->onCompleted([this, logResult] {
        engine::Application::setTargetFrameRate(30);
        const std::int32_t r =
            exp ? exp->initExpressionEstimator(true, engine::Application::persistentDataPath(), true, true) : 0;
        if (logResult && r != 0)
            engine::Debug::Log("Init error code is Ox" + fmt::format("{:X}", static_cast<std::uint32_t>(r)));
        // Means that initialisation was attempted, not that it succeeded. After an error code the
        // frame calls still run.
        inited = true;
    });
}

bool FaceTrackerController::Estimate(engine::WebCamTexture* texture) {
    if (!inited || !exp) return false;
    int width = 0, height = 0;
    if (texture) {
        ZKFaceManager::CopyCameraBytes(*texture, arr);
        width = texture->width();
        height = texture->height();
    } else {
        // Without a texture an empty 0 by 0 frame is passed on, so the vector is rewritten instead
        // of keeping the previous face.
        arr.clear();
    }
    // The result is not looked at: a failed estimate still rewrites the vector.
    exp->getExpressionFromByte(arr, width, height, resize_len, faceInfo, 2, flipCode, rotateCode, true, true);
    return true;
}

void FaceTrackerController::TurnPupil(engine::Transform* pupil, float h, float v, engine::Quaternion rest,
                                      engine::Quaternion restLocal) {
    // The rightmost factor acts first: the vertical turn about left, then the horizontal one about
    // up.
    const engine::Quaternion r = engine::Quaternion::AngleAxis(h, engine::Vector3::up()) *
                                 engine::Quaternion::AngleAxis(v, engine::Vector3::left());
    pupil->setLocalRotation(FromRest(rest, restLocal, r));
}

void FaceTrackerController::UpdateSkin(engine::WebCamTexture* _webCamTex, engine::SkinnedMeshRenderer* skin) {
    // The estimate comes first, so faceInfo is refreshed even when there is no skin to apply it
    // to.
    if (!Estimate(_webCamTex) || !skin) return;
    ZKFaceManager::ApplyExpression(*skin, faceInfo);
    if (m_toggleNeckRoll) {
        ScaleTurn(faceInfo);
        // Only what was bound turns: after the 2D or nine-argument Init the
        // head and pupils are unset, and the head has no rest pose.
        if (neck && iK) {
            const engine::Quaternion q = neck->rotation();
            // The neck bone is only read here; the turn is handed to the controller as a target.
            iK->quaternion =
                IKController::FollowTarget(q, diff_X, diff_Y, diff_Z, m_LerpParam, IKController::kNeckRestRoll);
        }
        if (head && first_inited) {
            // Applied right to left: pitch (64), yaw (65), then roll (66). Yaw and roll use the
            // down and back axes, which reverses their sign: a yaw of 10 is a turn of -10 about
            // up.
            const engine::Quaternion r = engine::Quaternion::AngleAxis(faceInfo[66], engine::Vector3::back()) *
                                         engine::Quaternion::AngleAxis(faceInfo[65], engine::Vector3::down()) *
                                         engine::Quaternion::AngleAxis(faceInfo[64], engine::Vector3::right());
            head->setLocalRotation(FromRest(HeadRotation, HeadRotationLocal, r));
        }
    }
    // Pupils do not depend on neck roll, but they need the rest poses of the twelve-argument Init.
    if (!first_inited) return;
    if (leftPupil) {
        // The split pair becomes one signed angle, with the negative side doubled: a value of 5
        // arrives as (5, 0) and gives 5, while -5 arrives as (0, 5) and gives -10.
        const float h = faceInfo[52] != 0 ? faceInfo[52] : -2.f * faceInfo[53];
        const float v = faceInfo[54] != 0 ? -faceInfo[54] : faceInfo[55];
        TurnPupil(leftPupil.get(), h, v, LeftRotation, LeftRotationLocal);
    }
    if (rightPupil) {
        // Mirrors the left eye by doubling the positive side instead: (5, 0) gives 10 and (0, 5)
        // gives -5. The vertical pair is treated alike for both eyes.
        const float h = faceInfo[58] != 0 ? 2.f * faceInfo[58] : -faceInfo[59];
        const float v = faceInfo[60] != 0 ? -faceInfo[60] : faceInfo[61];
        TurnPupil(rightPupil.get(), h, v, RightRotation, RightRotationLocal);
    }
}

void FaceTrackerController::UpdateSpineFace(engine::WebCamTexture* _webCamTex) {
    if (!Estimate(_webCamTex)) return;
    // Eyes: a weight over 50 opens, under 50 shuts, exactly 50 keeps the
    // state; the mouth shuts at 50 already. Codes change only on a change of
    // state, so they remember across frames.
    const float left = faceInfo[10], right = faceInfo[11], mouth = faceInfo[24];
    // The eyes start as open and their codes as empty. A first weight of 80 therefore sends nil, a
    // drop to 30 sends "0", and a return to 80 sends "1".
    if (left > 50 && !spineLEyeOpen) {
        spineFaceInfoArr[0] = "1";
        spineLEyeOpen = true;
    } else if (left < 50 && spineLEyeOpen) {
        spineFaceInfoArr[0] = "0";
        spineLEyeOpen = false;
    }
    if (right > 50 && !spineREyeOpen) {
        spineFaceInfoArr[1] = "3";
        spineREyeOpen = true;
    } else if (right < 50 && spineREyeOpen) {
        spineFaceInfoArr[1] = "2";
        spineREyeOpen = false;
    }
    if (mouth > 50 && !spineMouthOpen) {
        spineFaceInfoArr[2] = "5";
        spineMouthOpen = true;
    } else if (mouth <= 50 && spineMouthOpen) {
        spineFaceInfoArr[2] = "4";
        spineMouthOpen = false;
    }
    if (transform_headCtr) {
        diff_Z = faceInfo[66] * m_factorSpine;
        const float l = Lerp(transform_headCtr->rotation().z, diff_Z, m_LerpParam_spine);
        // Only z moves, counted down from the bound angle. With a lerp factor of 1, a roll of 20
        // and a spine factor of 0.5, a bound z of 90 becomes 80.
        transform_headCtr->setRotation(
            engine::Quaternion::Euler(vc_headCtr_origin.x, vc_headCtr_origin.y, vc_headCtr_origin.z - l));
    }
    // The message gets its own copy, because the member array has to keep the codes for the next
    // frame. It is sent even when no head bone is bound.
    stage::OptionalTexts codes(spineFaceInfoArr.begin(), spineFaceInfoArr.end());
    stage::MessageManager::Dispatch(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                    stage::ArgArray{std::string("SpineFaceTraker"), std::move(codes)});
}

}  // namespace animation
