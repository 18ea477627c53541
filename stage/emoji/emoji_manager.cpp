/*
 * Sets up one sticker at a time on a role, plays it against a countdown and drives the recordings
 * from its completions. A create request passes through a cache, a list of waiting creates and two
 * asynchronous steps before EmojiInit binds the sticker's parts to the members that the play,
 * close and subtitle commands then use. Update alone moves the play along: it runs the timer down
 * and hands over to OnEmojiCompleted, which restarts or halts the sticker and then starts or stops
 * armed recordings. A create has to be answered before EmojiPlay has anything to show, and
 * EmojiClose has to run before another role or sticker is bound.
 */
#include "stage/emoji/emoji_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "avatar/dressing/clothes_manager.h"
#include "content/bundle_manager.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "core/utility_tools.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/particles/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "records/protobuf_helper.h"
#include "records/record_errors.h"
#include "records/role_setting.h"

namespace stage {

using engine::Debug;
using engine::GameObject;
using engine::Transform;

namespace {

void Answer(const std::string& key, bool ok) {
    if (!key.empty()) CallBackManager::instance().callBack(key, ok);
}

// An answer nobody asked for, under a fresh key of its own.
void Report(const std::string& name, const std::vector<CallbackValue>& args = {}) {
    CallBackManager& callbacks = CallBackManager::instance();
    callbacks.callBack(callbacks.addMethod(name, 1), true, args);
}

// Calls a seam, or says which one is missing.
template <class Fn, class... Args>
bool CallSeam(const Fn& fn, const char* name, Args&&... args) {
    // The result tells only whether a function was there to call, not whether its work succeeded.
    // OnEmojiCompleted relies on it to mark a recording as running only when a start was really
    // passed on.
    if (!fn) {
        Debug::LogWarning(std::string("EmojiManager: the camera rig's ") + name + " is not part of this build");
        return false;
    }
    fn(std::forward<Args>(args)...);
    return true;
}

// A whole, finite decimal ("2.5"); none for anything else, the empty text
// included (the record's default).
std::optional<float> ParseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    float value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // Each test catches something different: ec an overflow or a text with no number, ptr a
    // leftover tail as in "2.5s" or "1e3", and isfinite the words "inf" and "nan", which
    // from_chars accepts. A negative number passes; the play then completes at the first Update
    // that sees it.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Finds the named child first, then the first T on or below it. OnTemplateInstantiated hides the
// instance before its parts are looked up, so the search has to include inactive objects.
template <class T>
T* FirstBelow(Transform* root, const char* child) {
    Transform* found = root ? UtilityTools::FindChildRecursion(root, child) : nullptr;
    return found ? found->gameObject()->GetComponentInChildren<T>(true) : nullptr;
}

std::shared_ptr<engine::AnimationClip> LegacyClipBelow(Transform* root, const char* child) {
    auto* player = FirstBelow<engine::Animation>(root, child);
    return player ? player->clip() : nullptr;
}

// Unlike FirstBelow, this wants the canvas on the named child itself. It runs once per instance,
// so the canvas keeps the camera that was the main one at that moment.
void SetWorldCamera(Transform* root, const char* child) {
    Transform* found = root ? UtilityTools::FindChildRecursion(root, child) : nullptr;
    auto* canvas = found ? found->gameObject()->GetComponent<engine::Canvas>() : nullptr;
    if (canvas) canvas->setWorldCamera(engine::Camera::main());
}

// The role's engine animator; a deleted role logs and gives none.
engine::Animator* RoleAnimator(const std::string& roleID, const char* step) {
    auto& animators = animation::ZKAtorManager::UnityAnimators;
    // Uses find rather than operator[], so asking about an unknown role leaves no empty entry in
    // the shared map.
    auto it = animators.find(roleID);
    engine::Animator* animator = it == animators.end() ? nullptr : it->second.get();
    if (!animator) Debug::LogError(std::string(step) + ": role " + roleID + " has no engine animator; its step is skipped");
    return animator;
}

}  // namespace

// The slots are static and outlive any manager, so a slot added to EmojiSeams needs its line here
// too, or it keeps its old function after a reset.
void EmojiSeams::Reset() {
    AddEmojiCameraAni = nullptr;
    OnPlayEmojiAni = nullptr;
    SetCameraAni = nullptr;
    OnPlayAni = nullptr;
    StartEmojiMp4Video = nullptr;
    StopEmojiMp4Video = nullptr;
    StartEmojiRecordGif = nullptr;
    StopEmojiRecordGif = nullptr;
    ScreenShotPNG = nullptr;
}

std::optional<bool> EmojiManager::ParseTruthValue(const std::string& text) {
    auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    std::string word;
    // The loop compares with < because for blank text begin lands at the end of the string and end
    // at its start; != would run out of bounds. " True " yields "true". The casts to unsigned char
    // matter since isspace and tolower are undefined for negative values.
    for (auto it = begin; it < end; ++it) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*it))));
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

// ---- create and set-up -----------------------------------------------------

bool EmojiManager::EmojiCreate(const std::string& roleID, const std::string& emojiPath, const std::string& emojiName,
                               const std::vector<std::uint8_t>& bytes, const std::string& key) {
    // The record comes first: without a play length nothing may be closed or loaded.
    std::optional<float> seconds;
    try {
        const Tutorial::EmojiInfoPB record = records::ProtobufHelper::DeSerializeEmojiInfoPB(bytes);
        seconds = ParseSeconds(record.totaltime());
        if (!seconds) Debug::LogError("EmojiCreate: Totaltime \"" + record.totaltime() + "\" is not a decimal number");
    } catch (const std::exception& e) {
        Debug::LogError(std::string("EmojiCreate: the sticker record does not parse: ") + e.what());
    }
    // Reached both when the record does not parse and when its time is not a number. The sticker
    // now showing stays untouched.
    if (!seconds) {
        Answer(key, false);
        return false;
    }
    Debug::Log("EmojiCreate");
    const std::string bundleName = emojiPath.empty() ? emojiName : emojiPath + "/" + emojiName;

    // An entry whose instance is gone counts as a miss and is loaded again. On a hit the old
    // sticker closes first, because EmojiClose resets the animator of the role in roleID, which
    // EmojiInit overwrites.
    if (auto cached = emojiMaps.find(emojiName); cached != emojiMaps.end() && cached->second) {
        if (currentEmoji) EmojiClose("");
        EmojiInit(roleID, emojiName, *seconds);
        Answer(key, true);
        return true;
    }
    // A load of this name already under way: this create waits for it.
    if (auto pending = pendingCreates_.find(emojiName); pending != pendingCreates_.end()) {
        pending->second.push_back({roleID, *seconds, key});
        return false;
    }
    // Queued before the load is requested, so the callback finds this create however soon it runs.
    pendingCreates_[emojiName].push_back({roleID, *seconds, key});
    engine::Ref<EmojiManager> self(this);
    BundleManager::Instance().LoadModelAsync(
        "Emoji", bundleName,
        [self, emojiName](const HandlerParamPtr& hp) {
            EmojiManager* manager = self.get();
            if (!manager) return;
            auto* templ = dynamic_cast<GameObject*>(hp->assetObj.get());
            auto* queue = InitNativeInteraction::Instance();
            // The cast gives null both for a missing asset and for one that is not a GameObject.
            // Either failure answers false to all creates waiting for this name.
            if (!templ || !queue) {
                if (templ) Debug::LogError("EmojiCreate: no instantiation queue in the scene");
                else Debug::LogError("缺少资源：" + emojiName);
                manager->FailPending(emojiName);
                return;
            }
            // Closing waits until the template has arrived, so the old sticker plays on during the
            // load and survives a failed one.
            if (manager->currentEmoji) manager->EmojiClose("");
            // Instantiation is queued as well, so the manager may be destroyed in between and self
            // is checked a second time.
            queue->InstantiateGameObject(templ, [self, emojiName](GameObject* instance) {
                if (EmojiManager* m = self.get()) m->OnTemplateInstantiated(emojiName, instance);
            });
        },
        nullptr, true, false);
    return false;
}

void EmojiManager::FailPending(const std::string& emojiName) {
    // The list leaves the map before anyone is answered. A create issued from within an answer
    // therefore starts a new load instead of joining a list that is being walked.
    auto node = pendingCreates_.extract(emojiName);
    if (node.empty()) return;
    for (const PendingCreate& p : node.mapped()) Answer(p.key, false);
}

void EmojiManager::OnTemplateInstantiated(const std::string& emojiName, GameObject* instance) {
    if (!instance) {
        FailPending(emojiName);
        return;
    }
    auto node = pendingCreates_.extract(emojiName);
    std::vector<PendingCreate> waiting = node.empty() ? std::vector<PendingCreate>{} : std::move(node.mapped());
    Transform* trs = instance->transform();
    trs->SetParent(transform(), false);
    instance->SetActive(false);
    SetWorldCamera(trs, "Foreground");
    SetWorldCamera(trs, "Background");
    // Has to precede EmojiInit, which takes the instance from this map by name.
    emojiMaps[emojiName] = trs;
    // With no create waiting, the instance stays hidden in the cache for a later one.
    if (waiting.empty()) return;

    const PendingCreate& first = waiting.front();
    EmojiInit(first.roleID, emojiName, first.totaltime);
    // Taken before the first answer goes out, while the text is still the template's own; after
    // that ChangeSubtitle may replace it.
    emojiSubtitleMaps[trs] = subtitle ? subtitle->text() : std::string();
    if (auto clip = LegacyClipBelow(trs, "AnimationClip")) CheckScreenShotEvent(*clip);
    Answer(first.key, true);
    // Creates that came while the load ran are cache hits now, in order.
    for (std::size_t i = 1; i < waiting.size(); ++i) {
        if (currentEmoji) EmojiClose("");
        EmojiInit(waiting[i].roleID, emojiName, waiting[i].totaltime);
        Answer(waiting[i].key, true);
    }
}

// Rebinds every part, and one the sticker lacks becomes null, so nothing of the previous sticker
// lingers. Callers put the instance into emojiMaps beforehand.
void EmojiManager::EmojiInit(const std::string& id, const std::string& emojiName, float seconds) {
    roleID = id;
    currentEmoji = emojiMaps[emojiName].get();
    totaltime = seconds;
    Transform* root = currentEmoji.get();
    subtitle = FirstBelow<engine::Text>(root, "Foreground");
    enveffect = FirstBelow<engine::ParticleSystem>(root, "EnvEffect");
    audioSource = FirstBelow<engine::AudioSource>(root, "AudioSource");
    animationClip = LegacyClipBelow(root, "AnimationClip");

    cameraClip = root && UtilityTools::FindChildRecursion(root, "CameraClip") ? LegacyClipBelow(root, "CameraClip")
                                                                                 : nullptr;
    // The rig files the clip under its own name, the name PlayCamera later asks for.
    if (cameraClip) CallSeam(EmojiSeams::AddEmojiCameraAni, "AddEmojiCameraAni", cameraClip, std::string());

    animation::UnityAtorManager::AddEmojiBodyUnityAnimation(roleID, animationClip);

    // The slots whose clothes hang on mount bones, in the order the sticker
    // set-up has always taken them off.
    using avatar::ClothType;
    // Happens at each set-up, cached stickers included, and before anything plays. EmojiClose does
    // not put these clothes back on.
    for (ClothType slot : {ClothType::OrnMianJu, ClothType::LeftShouXin, ClothType::RightShouXin,
                           ClothType::LeftShouWan, ClothType::RightShouWan, ClothType::OrnEye, ClothType::OrnMouth})
        avatar::ClothesManager::DestroyClothByType(roleID, slot, "");
}

// ---- play, completion, close -----------------------------------------------

void EmojiManager::PlayCamera() {
    if (cameraClip) {
        CallSeam(EmojiSeams::OnPlayEmojiAni, "OnPlayEmojiAni", cameraClip->name(), std::string());
        return;
    }
    // SetCameraAni loads the clip onto the rig, so it has to come before OnPlayAni, which plays
    // only what the rig holds.
    CallSeam(EmojiSeams::SetCameraAni, "SetCameraAni", std::string(kDefaultCameraClip), std::string());
    CallSeam(EmojiSeams::OnPlayAni, "OnPlayAni", std::string(kDefaultCameraClip), 0.f, std::string());
}

// Also the restart of a looping sticker, called with an empty key by OnEmojiCompleted. With no
// sticker set up, the key gets no answer.
void EmojiManager::EmojiPlay(const std::string& key) {
    if (!currentEmoji) {
        Debug::LogWarning("EmojiPlay: no sticker is set up");
        return;
    }
    // Shown before the particles and sound are started, since they sit below this object and were
    // hidden with it.
    currentEmoji->gameObject()->SetActive(true);
    if (enveffect) enveffect->Play();
    if (audioSource) audioSource->Play();
    animation::UnityAtorManager::OnPlayUnityAnimation(roleID, "", "");
    PlayCamera();
    timer = totaltime;
    isPlay = true;
    Answer(key, true);
}

void EmojiManager::Update() {
    if (isPlay) {
        // Zero still counts as playing: with totaltime 1 and frames of 0.5 s the timer goes 0.5,
        // 0, -0.5, and the fourth Update completes the play. While the counter runs, completion is
        // held back until StopRecordEmojiCounter, so a looping sticker does not restart meanwhile.
        if (timer >= 0) timer -= engine::Time::deltaTime();
        else if (!isCounter) OnEmojiCompleted();
    }
    // Comes after the completion step, so the frame that switches the counter on is already
    // counted.
    if (isCounter) counterTimer += engine::Time::deltaTime();
}

void EmojiManager::OnEmojiCompleted() {
    if (isReadyCounter) {
        isReadyCounter = false;
        isCounter = true;
    }
    // The restart comes before the recording steps, so a recording started below begins with the
    // new play.
    if (isLoop) {
        EmojiPlay("");
    } else {
        isPlay = false;
        if (enveffect) enveffect->Stop();
        if (audioSource) audioSource->Stop();
        // Speed 0 freezes the role in its last pose; the sticker itself stays visible until
        // EmojiClose.
        if (engine::Animator* animator = RoleAnimator(roleID, "OnEmojiCompleted")) animator->setSpeed(0);
    }

    if (isReadyRecordMP4) {
        // Cleared before the start is tried, so one arming is used up at one completion even if
        // nothing starts.
        isReadyRecordMP4 = false;
        // The rig reads the flag as a truth value; anything else starts nothing,
        // and nothing is then left running for the next completion to stop.
        if (!ParseTruthValue(micMute)) {
            Debug::LogError("OnEmojiCompleted: micMute \"" + micMute + "\" is not true or false; the MP4 is not started");
        } else if (CallSeam(EmojiSeams::StartEmojiMp4Video, "StartEmojiMp4Video", micMute, _videoWidth, _videoHeight,
                            _videoRect, std::string())) {
            isPlayRecordMP4 = true;
        }
    } else if (isPlayRecordMP4) {
        isPlayRecordMP4 = false;
        // Tested before addMethod, so no callback key is made when there is nothing to answer it.
        if (EmojiSeams::StopEmojiMp4Video)
            EmojiSeams::StopEmojiMp4Video(CallBackManager::instance().addMethod("StopEmojiMp4Video", 1));
    }

    // Independent of the MP4 step; both recordings can start or stop at the same completion.
    if (isReadyRecordGiF) {
        isReadyRecordGiF = false;
        if (CallSeam(EmojiSeams::StartEmojiRecordGif, "StartEmojiRecordGif", imageWidth, imageHeight, imageRect,
                     std::string()))
            isPlayRecordGIF = true;
    } else if (isPlayRecordGIF) {
        isPlayRecordGIF = false;
        if (EmojiSeams::StopEmojiRecordGif)
            EmojiSeams::StopEmojiRecordGif(CallBackManager::instance().addMethod("StopEmojiRecordGif", 1));
    }

    // Sent last, and for every pass of a loop, so a listener sees the restart and the recording
    // flags already settled.
    Report("OnEmojiCompleted");
}

// With no sticker open it returns without answering the key. Closing a running play is not a
// completion, so "OnEmojiCompleted" is not reported.
void EmojiManager::EmojiClose(const std::string& key) {
    if (!currentEmoji) return;
    isPlay = false;
    currentEmoji->gameObject()->SetActive(false);
    currentEmoji = nullptr;
    if (engine::Animator* animator = RoleAnimator(roleID, "EmojiClose")) {
        animator->Play(avatar::RoleSetting::DefaultUnityBodyAnimation, avatar::RoleSetting::BodyAnimatorLayer, 0);
        animator->Play(avatar::RoleSetting::DefaultUnityHandCondition, avatar::RoleSetting::HandLayer, 0);
    }
    // The default camera comes back even after a sticker with its own camera clip, which is why
    // PlayCamera is not used here.
    CallSeam(EmojiSeams::SetCameraAni, "SetCameraAni", std::string(kDefaultCameraClip), std::string());
    CallSeam(EmojiSeams::OnPlayAni, "OnPlayAni", std::string(kDefaultCameraClip), 0.f, std::string());
    Answer(key, true);
}

void EmojiManager::OnDestroy() { EmojiClose(""); }

// ---- loop, subtitles, arming -----------------------------------------------

void EmojiManager::SetEmojiLoop(const std::string& loop, const std::string& key) {
    const std::optional<bool> value = ParseTruthValue(loop);
    if (!value) {
        Debug::LogError("SetEmojiLoop: \"" + loop + "\" is not true or false");
        return;
    }
    // Read only at a completion, so switching the loop off lets the running play finish.
    isLoop = *value;
    Answer(key, true);
}

void EmojiManager::ChangeSubtitle(const std::string& text, const std::string& key) {
    if (!subtitle) {
        Debug::LogWarning("ChangeSubtitle: no sticker subtitle is set up");
        return;
    }
    // The word "null" asks for the sticker's original text. After EmojiClose the subtitle member
    // still points at the last sticker, so plain text can be set, but "null" finds no current
    // sticker and only warns.
    if (text == "null") {
        auto own = currentEmoji ? emojiSubtitleMaps.find(currentEmoji.get()) : emojiSubtitleMaps.end();
        if (own == emojiSubtitleMaps.end()) {
            Debug::LogWarning("ChangeSubtitle: no current sticker to take its own subtitle from");
            return;
        }
        subtitle->setText(own->second);
    } else {
        subtitle->setText(text);
    }
    Answer(key, true);
}

void EmojiManager::ReadyEmojiMp4Video(const std::string& mute, std::int32_t videoWidth, std::int32_t videoHeight,
                                      engine::Rect rect, const std::string& key) {
    micMute = mute;
    _videoWidth = videoWidth;
    _videoHeight = videoHeight;
    _videoRect = rect;
    isReadyRecordMP4 = true;
    // This answer confirms the arming alone; the mute text is checked when the recording is due to
    // start.
    Answer(key, true);
}

void EmojiManager::ReadyEmojiRecordGif(std::int32_t width, std::int32_t height, engine::Rect rect,
                                       const std::string& key) {
    imageWidth = width;
    imageHeight = height;
    imageRect = rect;
    isReadyRecordGiF = true;
    Answer(key, true);
}

void EmojiManager::ReadyEmojiScreenShot(std::int32_t width, std::int32_t height, float shotW, float shotH, float scale,
                                        const std::string& key) {
    screenWidth = width;
    screenHeight = height;
    shotWidth = shotW;
    shotHeight = shotH;
    shotScale = scale;
    isReadyScreenShot = true;
    Answer(key, true);
}

void EmojiManager::EmojiScreenShot() {
    if (!isReadyScreenShot) return;
    // One arming gives one picture: a looping body clip can raise its event again, and those later
    // calls return above.
    isReadyScreenShot = false;
    if (!EmojiSeams::ScreenShotPNG) {
        Debug::LogWarning("EmojiManager: the PNG screenshot is not part of this build");
        return;
    }
    // Truncated to whole pixels, as the screenshot takes them.
    const auto w = static_cast<std::int32_t>(static_cast<float>(screenWidth) * shotScale);
    const auto h = static_cast<std::int32_t>(static_cast<float>(screenHeight) * shotScale);
    // The one scale applies to image and crop alike: a screenWidth of 375 at 1.5 gives 562 from
    // 562.5, and a shotWidth of 101 gives 151 from 151.5.
    const engine::Rect rect{0, 0, std::trunc(shotWidth * shotScale), std::trunc(shotHeight * shotScale)};
    EmojiSeams::ScreenShotPNG(w, h, rect, CallBackManager::instance().addMethod("ScreenShotPNG", 1));
}

void EmojiManager::SetCurrentSubtitle(Transform* target, const std::string& transName) {
    Transform* child = target ? UtilityTools::FindChildRecursion(target, transName) : nullptr;
    // A child that is not found clears the subtitle, and ChangeSubtitle then warns instead of
    // writing to the old one.
    subtitle = child ? child->gameObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void EmojiManager::AddSubtitle(Transform* target) {
    if (!target) return;
    if (emojiSubtitleMaps.count(target)) {
        Debug::LogError("当前字幕已存在");
        return;
    }
    // The text comes from the current subtitle, not from target, so SetCurrentSubtitle has to be
    // called first. Without a subtitle an empty text is recorded.
    emojiSubtitleMaps[target] = subtitle ? subtitle->text() : std::string();
}

void EmojiManager::StartRecordEmojiCounter() {
    Debug::Log("StartRecordEmojiCounter");
    // Only arms the counter; counting begins at the next completion, so it measures from the start
    // of a fresh play when looping.
    isReadyCounter = true;
    counterTimer = 0;
}

void EmojiManager::StopRecordEmojiCounter() {
    Debug::Log("StopRecordEmojiCounter");
    isReadyCounter = false;
    // counterTimer keeps its value for reading, and a completion held back by the counter goes
    // through at the next Update.
    isCounter = false;
}

void EmojiManager::CheckScreenShotEvent(engine::AnimationClip& clip) {
    for (const auto& e : clip.events()) {
        Debug::Log(e.functionName);
        if (e.functionName == kScreenShotEvent) return;
    }
    Debug::Log(std::string("未找到动画事件： ") + kScreenShotEvent);
    // Reached only when no event matched, so checking the same clip again finds this event and
    // adds no second one.
    clip.AddEvent({0.f, kScreenShotEvent, ""});
}

}  // namespace stage
