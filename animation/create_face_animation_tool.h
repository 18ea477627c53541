#pragma once
// CreateFaceAnimationTool: the face keyframe recorder. Records the blendshape
// weights of a role's head (ZKFaceManager::skins), whatever drives them, once
// per fixed step into a face keyframe record (Tutorial::CustomKeyFrames, one
// KeyFrameData per frame), and on the first fixed step after a stop files the
// record and turns its curves into a looping legacy clip on the role's
// player. The host fetches finished records ("GetAnimationClipData") and
// hands records back to become clips ("AddClip").
//
// State is class-level; only the fixed step needs an enabled instance in the
// scene (the "Main" scene's "ZKFaceObj" carries one): with none, or with it
// disabled, nothing is recorded or finished.
//
// - A role's player is the legacy clip player (engine::Animation) on its root,
//   the object carrying the role's engine animator (ZKAtorManager::
//   UnityAnimators). Clips bind their curves by the head's object name, so
//   their paths are relative to that root. PlayFaceAnim plays there too.
// - Every StartRecordAnim starts a fresh record, curves and frame count;
//   records already filed never change. A start while a recording runs, or
//   while a stopped one waits for its finishing step, finishes that one first.
// - The start frame holds every blendshape of the head; each fixed step then
//   records min(64, blendshape count) weights at fixedDeltaTime x frame. The
//   first fixed step shares frame number 0 with the start frame, so the
//   curves keep the start weights at time 0. A head destroyed mid-recording
//   adds no more frames; the finishing step still files the record but makes
//   no clip. So does a role without a player (logged).
// - Imported records bind at most one curve per head blendshape (extras are
//   warned about); their key times are the current frame's delta time x list
//   position, whatever the frames' Key values say; the clip's wrap mode is
//   left at its default.
// Answers go through CallBackManager ("True", no result) when a key is given.
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_curve.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/gfx/renderer.h"
#include "records/key_frames.pb.h"

namespace animation {

class CreateFaceAnimationTool final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CreateFaceAnimationTool)

public:
    // The frame recorded in the current fixed step.
    Tutorial::KeyFrameData keyFrameData;
    int TimeLength = 0;  // not read

    // The record being recorded (or the last one, once filed).
    static inline Tutorial::CustomKeyFrames customKeyFrames;
    // The finished records, in the order they were filed.
    static inline std::vector<Tutorial::CustomKeyFrames> AnimationClipDatas;
    // The player that receives the current recording's clip.
    static inline engine::Ref<engine::Animation> Animation;
    // The head being recorded.
    static inline engine::Ref<engine::SkinnedMeshRenderer> SkinnedMeshRenderer;
    static inline int currentFrame = 0;
    static inline bool isSave = false;
    // Weights recorded per fixed step (fewer when the head has fewer shapes).
    static inline int blendShapeCount = 64;
    // One curve per blendshape of the recorded head, in blendshape order.
    static inline std::vector<engine::AnimationCurve> animationCurves;

    static void StartRecordAnim(const std::string& id, const std::string& aniName, const std::string& methodName);
    static void StopRecordAnim(const std::string& methodName);
    // The serialised last finished record of that role and name; zero bytes
    // when there is none.
    static std::vector<std::uint8_t> GetAnimationClipData(const std::string& roleId, const std::string& anim,
                                                          const std::string& methodName);
    static void AddClip(std::span<const std::uint8_t> s, const std::string& methodName);
    static void PlayFaceAnim(const std::string& id, const std::string& anim, const std::string& methodName);

    // The legacy clip player on the role's root, or null.
    static engine::Animation* RolePlayer(const std::string& id);
    // Everything back to the start (tests, a new run).
    static void ResetClassState();

    void FixedUpdate() override;

private:
    static void RecordFixedStep(Tutorial::KeyFrameData& frame);
    static void FinishRecording();
    // A stopped recording waits for its finishing step.
    static inline bool finishPending_ = false;
};

}  // namespace animation
