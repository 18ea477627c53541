-- Host commands: every one goes to the built-in dispatcher's queue, which
-- runs it and answers the host through its callback key.
local InterfaceMgr = class("HotFix_Project.InterfaceMgr")

overload(InterfaceMgr, "InvokeFunc", {"string", "string"}, function(method, parameters)
  InitNativeInteraction.AddCallMethod("CallUnity", method, parameters, nil)
end)

overload(InterfaceMgr, "InvokeFunc", {"string", "string", "bytes"}, function(method, parameters, data)
  InitNativeInteraction.AddCallMethod("CallUnityBytes", method, parameters, data)
end)
