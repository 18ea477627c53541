-- Host commands: every one goes to the built-in dispatcher's queue, which
-- runs it and answers the host through its callback key, except the
-- module's own commands below, which the module runs at once and answers
-- itself (docs/scripting.md, "The sample module's own commands").
local InterfaceMgr = class("HotFix_Project.InterfaceMgr")

-- The '#'-separated fields of a parameter text ("a##b" has an empty second).
local function fields(parameters)
  local out = {}
  for field in string.gmatch((parameters or "") .. "#", "([^#]*)#") do out[#out + 1] = field end
  return out
end

-- A fresh callback key for the command, answered by the stage's operation.
local function key(method)
  return CallBackManager.addMethod(method, 1)
end

local ownCommands = {
  -- roleId#animName: record the role's face weights each fixed step.
  StartRecordFaceAnim = function(method, f)
    CreateFaceAnimationTool.StartRecordAnim(f[1] or "", f[2] or "", key(method))
  end,
  -- Stop; the next fixed step files the record and makes its clip.
  StopRecordFaceAnim = function(method, f)
    CreateFaceAnimationTool.StopRecordAnim(key(method))
  end,
  -- roleId#animName: play a recorded or imported face clip.
  PlayFaceAnim = function(method, f)
    CreateFaceAnimationTool.PlayFaceAnim(f[1] or "", f[2] or "", key(method))
  end,
}

overload(InterfaceMgr, "InvokeFunc", {"string", "string"}, function(method, parameters)
  local own = ownCommands[method]
  if own then
    own(method, fields(parameters))
    return
  end
  InitNativeInteraction.AddCallMethod("CallUnity", method, parameters, nil)
end)

overload(InterfaceMgr, "InvokeFunc", {"string", "string", "bytes"}, function(method, parameters, data)
  InitNativeInteraction.AddCallMethod("CallUnityBytes", method, parameters, data)
end)
