-- The eleven managers the launcher binds. Each logs its start-up steps;
-- ObjectMgr also puts a module component on its object, which runs a routine;
-- GameEffectMgr one that plays the packaged MP3 through the MusicManager.
-- LogInMgr opens the sample window at its first frame step, that is once
-- "StartApp" has switched the launcher on. ZKFaceMgr runs the module's face
-- tracking in its late step (FaceTrack.lua).

local names = {"CameraMgr", "ScenesMgr", "EmojiMgr", "ObjectMgr", "ZKFaceMgr", "FaceMgr",
               "GameEffectMgr", "DynamicVideoMgr", "LogInMgr", "RoleLibMgr", "TheaterMgr"}

local function objectName(mgr)
  local go = mgr.GameObject
  if go == nil then return "no object" end
  return go.name
end

-- A module component: wakes once, then beats every second while its object lives.
local Heartbeat = class("HotFix_Project.Heartbeat", "MonoBehaviour")
function Heartbeat:Awake() print("Heartbeat Awake on " .. self.gameObject.name) end
function Heartbeat:Start()
  self.beats = 0
  self:StartCoroutine(function()
    while true do
      coroutine.yield(1.0)
      self.beats = self.beats + 1
      if self.beats <= 3 then print("Heartbeat " .. self.beats) end
    end
  end)
end

-- The effects manager's music: the packaged MP3 tone through the stage's
-- MusicManager, its source time logged while it runs, after a pause and a
-- resume, and once stopped.
local MusicProbe = class("HotFix_Project.MusicProbe", "MonoBehaviour")
function MusicProbe:Start()
  self:StartCoroutine(function()
    local music = MusicManager.Instance()
    local loaded = false
    music:LoadAndPlayMusic(Application.streamingAssetsPath() .. "/Media/tone.mp3", true, function() loaded = true end)
    coroutine.yield(function() return loaded end)
    print("Music loaded: " .. #music.cachedAudioClips .. " cached")
    coroutine.yield(0.5)
    print(string.format("Music playing at %.2f s", music.audioSource.time))
    music:Pause()
    coroutine.yield(0.5)
    print(string.format("Music paused at %.2f s", music.audioSource.time))
    music:Resume()
    coroutine.yield(0.5)
    print(string.format("Music resumed to %.2f s", music.audioSource.time))
    music:Stop()
    print("Music stopped, playing: " .. tostring(music.audioSource.isPlaying))
  end)
end

for _, name in ipairs(names) do
  local M = class("HotFix_Project." .. name, "Manager")
  function M:Awake(p1, p2, p3) print(self.Name .. " Awake on " .. objectName(self)) end
  function M:Start(p1, p2, p3)
    print(self.Name .. " Start")
    if self.Name == "ObjectMgr" and self.GameObject ~= nil then
      self.heartbeat = self.GameObject:AddComponent(Heartbeat)
    end
    if self.Name == "GameEffectMgr" and self.GameObject ~= nil then
      self.music = self.GameObject:AddComponent(MusicProbe)
    end
  end
  function M:OnShow(p1, p2, p3) print(self.Name .. " OnShow") end
  function M:OnUpdate()
    if self.Name == "LogInMgr" and not self.panelOpened then
      self.panelOpened = true
      UIManager.Register("SamplePanel.prefab")
      local wnd = UIManager.PopUpWnd("SamplePanel.prefab", true, false, "示例", nil, nil)
      print("LogInMgr opened SamplePanel: " .. tostring(wnd ~= nil))
    end
  end
  function M:OnLateUpdate()
    if self.Name == "ZKFaceMgr" then SampleFace.LateUpdate() end
  end
  function M:OnFixedUpdate() end
end
