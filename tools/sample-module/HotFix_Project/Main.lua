-- The entry point, called once the managers have started: opens the
-- host-command gate, completes the wake-up progress and tells the host.
local Main = class("HotFix_Project.Main")

function Main.gmain()
  print("HotFix_Project gmain")
  AppConst.Initializes = true
  ProgressManager.UpdateTaskProgress("WakeUpUnity", "HFDllDownLoad", 1)
  ProgressManager.UpdateTaskProgress("WakeUpUnity", "InitRole", 1)
  CallBackManager.callBack("WakeUpUnityComplate", true, nil)
end
