-- The entry point, called once the managers have started: opens the
-- host-command gate, completes the wake-up progress, tells the host and
-- switches the rig's home-page taps on.
local Main = class("HotFix_Project.Main")

function Main.gmain()
  print("HotFix_Project gmain")
  AppConst.Initializes = true
  ProgressManager.UpdateTaskProgress("WakeUpUnity", "HFDllDownLoad", 1)
  ProgressManager.UpdateTaskProgress("WakeUpUnity", "InitRole", 1)
  -- The stage is the home page from now on: taps on the role react (a
  -- host without the camera rig binds no CameraManager).
  if CameraManager ~= nil then CameraManager.isInHomePage = true end
  CallBackManager.callBack("WakeUpUnityComplate", true, nil)
end
