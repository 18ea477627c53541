/*
 * Samples a head's blendshape weights into a keyframe record and matching curves, and builds
 * legacy clips from finished recordings or imported records. StartRecordAnim takes the start
 * frame, FixedUpdate adds frames while isSave is set, and the first FixedUpdate after
 * StopRecordAnim files the record and builds the clip. Apart from FixedUpdate the methods are
 * static and work on shared class state, so there is one recording at a time, whatever the number
 * of instances.
 */
#include "animation/create_face_animation_tool.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "core/callback_manager.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/gfx/mesh.h"
#include "records/record_codec.h"

namespace animation {

namespace {

// Limits what a fixed step samples and what a recorded clip binds; clips built by AddClip are not
// held to it.
constexpr int kRecordedShapes = 64;

// The error returns in StartRecordAnim and AddClip come before this call, so a host waiting on the
// key gets no answer for them, only the log.
void Answer(const std::string& methodName) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, true);
}

void LogNoHead(const std::string& id) { engine::Debug::LogError("未找到蒙皮信息：" + id); }

// A legacy clip whose curve i drives blendshape i of `head` through the
// head's object name (a path from the role root).
std::shared_ptr<engine::AnimationClip> BlendShapeClip(const std::string& name, const engine::SkinnedMeshRenderer& head,
                                                      const engine::Mesh& names,
                                                      const std::vector<engine::AnimationCurve>& curves, int count) {
    // count must not exceed curves.size(), since the curves are indexed unchecked. FinishRecording
    // passes at most the number of curves made at the start, and AddClip exactly the number it
    // allocated.
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->setLegacy(true);
    const std::string path = head.gameObject()->name();
    for (int i = 0; i < count; ++i)
        clip->SetCurve(path, engine::SkinnedMeshRenderer::kTypeName, "blendShape." + names.GetBlendShapeName(i),
                       curves[static_cast<std::size_t>(i)]);
    return clip;
}

}  // namespace

// Null covers three cases: an unknown role, an empty animator entry, and a root without a clip
// player.
engine::Animation* CreateFaceAnimationTool::RolePlayer(const std::string& id) {
    auto it = ZKAtorManager::UnityAnimators.find(id);
    if (it == ZKAtorManager::UnityAnimators.end() || !it->second) return nullptr;
    return it->second->gameObject()->GetComponent<engine::Animation>();
}

void CreateFaceAnimationTool::StartRecordAnim(const std::string& id, const std::string& aniName,
                                              const std::string& methodName) {
    engine::SkinnedMeshRenderer* head = ZKFaceManager::SkinOf(id);
    if (!head) {
        // A refused start leaves a running recording alone.
        LogNoHead(id);
        return;
    }
    // Must come before the clears below, which would wipe the frames and curves that the finishing
    // step still has to file.
    if (isSave || finishPending_) FinishRecording();

    customKeyFrames.Clear();
    animationCurves.clear();
    currentFrame = 0;
    SkinnedMeshRenderer = engine::Ref<engine::SkinnedMeshRenderer>(head);
    const int shapes = head->blendShapeCount();
    // A head with 100 shapes is sampled at 64 per step, one with 30 at 30. animationCurves still
    // gets a curve for each shape, so indexes below blendShapeCount stay valid.
    blendShapeCount = std::min(kRecordedShapes, shapes);

    // The start frame, at time 0, holds every blendshape, not only the recorded 64.
    Tutorial::KeyFrameData frame;
    constexpr float time = 0;
    animationCurves.reserve(static_cast<std::size_t>(shapes));
    for (int i = 0; i < shapes; ++i) {
        const float weight = head->GetBlendShapeWeight(i);
        engine::AnimationCurve curve;
        curve.AddKey(time, weight);
        animationCurves.push_back(std::move(curve));
        frame.add_bsvalue(weight);
    }
    frame.set_key(currentFrame);
    isSave = true;

    // May be null; the recording goes on regardless, and FinishRecording reports the lack of a
    // player.
    Animation = engine::Ref<engine::Animation>(RolePlayer(id));
    customKeyFrames.set_roleid(id);
    customKeyFrames.set_animationname(aniName);
    *customKeyFrames.add_keyframedatas() = std::move(frame);

    engine::Debug::Log(fmt::format("{}", engine::Time::deltaTime()));
    Answer(methodName);
}

// Only marks the stop. The answer goes out before the record is filed, so GetAnimationClipData
// called straight after it does not find this recording yet. When nothing is being recorded, the
// call just answers.
void CreateFaceAnimationTool::StopRecordAnim(const std::string& methodName) {
    if (isSave) {
        isSave = false;
        finishPending_ = true;
    }
    Answer(methodName);
}

void CreateFaceAnimationTool::FixedUpdate() {
    // A step either records or finishes, so the step after a stop adds no frame of its own.
    if (isSave) RecordFixedStep(keyFrameData);
    else if (finishPending_) FinishRecording();
}

void CreateFaceAnimationTool::RecordFixedStep(Tutorial::KeyFrameData& frame) {
    engine::SkinnedMeshRenderer* head = SkinnedMeshRenderer.get();
    if (!head) return;  // the head went with its role: no more frames
    // The message is reused from step to step and add_bsvalue appends, so old weights have to go
    // first.
    frame.Clear();
    // With a fixed step of 0.02 s, the first three steps fall at 0, 0.02 and 0.04, and the record
    // lists the keys 0, 0, 1, 2, the first being the start frame.
    const float time = engine::Time::fixedDeltaTime() * static_cast<float>(currentFrame);
    for (int i = 0; i < blendShapeCount; ++i) {
        const float weight = head->GetBlendShapeWeight(i);
        // A second key at one time (the first step after the start frame) is
        // dropped by the curve; the frame keeps the value.
        animationCurves[static_cast<std::size_t>(i)].AddKey(time, weight);
        frame.add_bsvalue(weight);
    }
    frame.set_key(currentFrame);
    *customKeyFrames.add_keyframedatas() = frame;
    ++currentFrame;
}

void CreateFaceAnimationTool::FinishRecording() {
    // Both flags drop before the early returns, so a finish that makes no clip is not tried again
    // on the next step.
    isSave = false;
    finishPending_ = false;
    if (customKeyFrames.keyframedatas_size() == 0) return;
    // Filed as a copy: roleId and name below refer into customKeyFrames, which keeps its content
    // until the next start or reset.
    AnimationClipDatas.push_back(customKeyFrames);

    const std::string& roleId = customKeyFrames.roleid();
    const std::string& name = customKeyFrames.animationname();
    engine::SkinnedMeshRenderer* head = ZKFaceManager::SkinOf(roleId);
    engine::SkinnedMeshRenderer* recorded = SkinnedMeshRenderer.get();
    // The head is looked up afresh to give the object name for the clip path, while the recorded
    // one gives the mesh with the shape names, so both must be there.
    if (!head || !recorded || !recorded->sharedMesh()) {
        engine::Debug::LogError(fmt::format("CreateFaceAnimationTool: the head of role {} is gone; the recording \"{}\" "
                                            "is kept as a record, no clip is made",
                                            roleId, name));
        return;
    }
    engine::Animation* player = Animation.get();
    if (!player) {
        engine::Debug::LogError(fmt::format("CreateFaceAnimationTool: role {} has no legacy clip player on its root; the "
                                            "recording \"{}\" is kept as a record, no clip is made",
                                            roleId, name));
        return;
    }
    // Curves past blendShapeCount hold just their start key and are left out: for 100 shapes the
    // clip binds the first 64.
    auto clip = BlendShapeClip(name, *head, *recorded->sharedMesh(), animationCurves, blendShapeCount);
    clip->setWrapMode(engine::WrapMode::Loop);
    player->AddClip(std::move(clip), name);
}

std::vector<std::uint8_t> CreateFaceAnimationTool::GetAnimationClipData(const std::string& roleId,
                                                                        const std::string& anim,
                                                                        const std::string& methodName) {
    const Tutorial::CustomKeyFrames* match = nullptr;
    // The loop runs on after a hit, so the record filed last wins when a name was recorded more
    // than once.
    for (const auto& record : AnimationClipDatas)
        if (record.roleid() == roleId && record.animationname() == anim) match = &record;
    // Encoded into its own buffer before the answer goes out, so nothing the answer sets off can
    // disturb the pointer into AnimationClipDatas.
    std::vector<std::uint8_t> bytes = match ? records::Encode(*match) : std::vector<std::uint8_t>();
    Answer(methodName);
    return bytes;
}

void CreateFaceAnimationTool::AddClip(std::span<const std::uint8_t> s, const std::string& methodName) {
    Tutorial::CustomKeyFrames record;
    try {
        record = records::Parse<Tutorial::CustomKeyFrames>(s);
    } catch (const records::ParseError& e) {
        engine::Debug::LogError(std::string("AddClip: the bytes are no face keyframe record: ") + e.what());
        return;
    }
    const std::string& roleId = record.roleid();
    const std::string& name = record.animationname();
    engine::SkinnedMeshRenderer* head = ZKFaceManager::SkinOf(roleId);
    if (!head || !head->sharedMesh()) {
        LogNoHead(roleId);
        return;
    }
    int n = 0;
    // Frames may differ in length; the longest one decides how many curves are made.
    for (const auto& frame : record.keyframedatas()) n = std::max(n, frame.bsvalue_size());
    const int shapes = head->blendShapeCount();
    // With 70 values on a head of 52 shapes the bound is 52; with 30 values it is 30.
    const int bound = std::min(n, shapes);
    if (n > shapes)
        engine::Debug::LogWarning(fmt::format("AddClip: \"{}\" has {} values in a frame but the head of role {} has {} "
                                              "blendshapes; the values past them are left out",
                                              name, n, roleId, shapes));
    engine::Animation* player = RolePlayer(roleId);
    if (!player) {
        engine::Debug::LogError(
            fmt::format("AddClip: role {} has no legacy clip player on its root; \"{}\" is not added", roleId, name));
        return;
    }

    // Key times follow the list position, not the frames' Key values.
    std::vector<engine::AnimationCurve> curves(static_cast<std::size_t>(bound));
    // Read once, so the keys are evenly spaced: at 0.02 s, list position 5 lies at 0.1 s.
    const float delta = engine::Time::deltaTime();
    for (int k = 0; k < record.keyframedatas_size(); ++k) {
        const auto& values = record.keyframedatas(k).bsvalue();
        // A frame shorter than the bound gives the remaining curves no key at this time, rather
        // than a zero.
        const int count = std::min(values.size(), bound);
        for (int j = 0; j < count; ++j) curves[static_cast<std::size_t>(j)].AddKey(delta * static_cast<float>(k), values[j]);
    }
    player->AddClip(BlendShapeClip(name, *head, *head->sharedMesh(), curves, bound), name);
    Answer(methodName);
}

void CreateFaceAnimationTool::PlayFaceAnim(const std::string& id, const std::string& anim,
                                           const std::string& methodName) {
    if (engine::Animation* player = RolePlayer(id)) player->Play(anim);
    // Answers even when the role has no player, so the answer does not prove that anything plays.
    Answer(methodName);
}

// A running or stopped recording is discarded here, not filed. Each instance's keyFrameData is
// left alone, as the next recorded step clears it before use.
void CreateFaceAnimationTool::ResetClassState() {
    customKeyFrames.Clear();
    AnimationClipDatas.clear();
    Animation = {};
    SkinnedMeshRenderer = {};
    currentFrame = 0;
    isSave = false;
    blendShapeCount = kRecordedShapes;
    animationCurves.clear();
    finishPending_ = false;
}

}  // namespace animation
