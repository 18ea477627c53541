/*
 * Publishes the recorder's static functions to the script module on one static class, so scripts
 * need no recorder instance. Its lambdas take their arguments by value and pass them on in the
 * same order.
 */
#include "animation/create_face_animation_tool.h"
#include "engine/script/script_bindings.h"

namespace animation {

// `CreateFaceAnimationTool` for the script module: the record and play
// operations, the two record transfers (records as bytes) and `isSave`.
void BindFaceRecorder() {
    using B = engine::script::ScriptBindings;
    using Tool = CreateFaceAnimationTool;
    auto& tool = B::StaticClass("CreateFaceAnimationTool");
    B::Function(tool, "StartRecordAnim",
                [](std::string id, std::string aniName, std::string key) { Tool::StartRecordAnim(id, aniName, key); });
    B::Function(tool, "StopRecordAnim", [](std::string key) { Tool::StopRecordAnim(key); });
    B::Function(tool, "PlayFaceAnim",
                [](std::string id, std::string anim, std::string key) { Tool::PlayFaceAnim(id, anim, key); });
    B::Function(tool, "GetAnimationClipData", [](std::string roleId, std::string anim, std::string key) {
        // The clip leaves as script bytes, the same type that AddClip accepts.
        return engine::script::ScriptBytes(Tool::GetAnimationClipData(roleId, anim, key));
    });
    B::Function(tool, "AddClip", [](engine::script::ScriptBytes bytes, std::string key) { Tool::AddClip(bytes, key); });
    // Read through a lambda at the time of access, with no setter given.
    B::StaticProperty(tool, "isSave", [] { return Tool::isSave; }, nullptr);
}

}  // namespace animation
