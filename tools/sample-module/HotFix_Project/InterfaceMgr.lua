-- Host commands: the module's own (SampleCommands, filled by its other
-- chunks) run here at once; every other one goes to the built-in
-- dispatcher's queue, which runs it and answers the host through its
-- callback key.
local InterfaceMgr = class("HotFix_Project.InterfaceMgr")
SampleCommands = SampleCommands or {}

overload(InterfaceMgr, "InvokeFunc", {"string", "string"}, function(method, parameters)
  local own = SampleCommands[method]
  if own ~= nil then
    own(parameters, nil)
    return
  end
  InitNativeInteraction.AddCallMethod("CallUnity", method, parameters, nil)
end)

overload(InterfaceMgr, "InvokeFunc", {"string", "string", "bytes"}, function(method, parameters, data)
  local own = SampleCommands[method]
  if own ~= nil then
    own(parameters, data)
    return
  end
  InitNativeInteraction.AddCallMethod("CallUnityBytes", method, parameters, data)
end)
