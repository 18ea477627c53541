-- Face recording run by the module: the face keyframe recorder
-- (CreateFaceAnimationTool) records a role's head weights each fixed step
-- and plays recorded or imported ("AddClip") face clips on the role's root
-- player. Commands of the module's own (SampleCommands, never queued), each
-- answered under its own name by the recorder:
--   "SampleStartRecordFaceAnim"  id#name  start recording (no answer when
--                                         the role has no head)
--   "SampleStopRecordFaceAnim"            stop; the next fixed step files the
--                                         record and makes its looping clip
--   "SamplePlayFaceAnim"         id#name  play the clip (always answered)
SampleCommands = SampleCommands or {}

local function split(text)
  local out = {}
  for part in string.gmatch((text or "") .. "#", "([^#]*)#") do out[#out + 1] = part end
  return out
end

-- A fresh callback key for the command, answered by the recorder.
local function key(command)
  return CallBackManager.addMethod(command, 1)
end

SampleCommands["SampleStartRecordFaceAnim"] = function(parameters)
  local f = split(parameters)
  CreateFaceAnimationTool.StartRecordAnim(f[1] or "", f[2] or "", key("SampleStartRecordFaceAnim"))
end

SampleCommands["SampleStopRecordFaceAnim"] = function(parameters)
  CreateFaceAnimationTool.StopRecordAnim(key("SampleStopRecordFaceAnim"))
end

SampleCommands["SamplePlayFaceAnim"] = function(parameters)
  local f = split(parameters)
  CreateFaceAnimationTool.PlayFaceAnim(f[1] or "", f[2] or "", key("SamplePlayFaceAnim"))
end
