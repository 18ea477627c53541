-- The sample window "SamplePanel.prefab": the resource package's panel with
-- every control. It logs its life-cycle steps; its close button closes it
-- and its toggle reports the music switch; its title icon shows the packaged
-- GIF. It slides and fades in when shown, and its title icon spins while it
-- is open.
local SampleUi = class("HotFix_Project.SampleUi", "Window")

-- The window's GIF, on the raw image of the object it is put on: the
-- packaged GIF read by a local-file request, played once by a GIFLoader,
-- then looped by a poseGif on the same bytes.
local GifProbe = class("HotFix_Project.GifProbe", "MonoBehaviour")
function GifProbe:Start()
  self:StartCoroutine(function()
    local request = ByteBuffer.Request(Application.streamingAssetsPath() .. "/Media/sample.gif")
    coroutine.yield(function() return request.isDone end)
    local gif = request.buffer
    if gif == nil then
      print("GIF request failed: " .. request.error)
      return
    end
    local go = self.gameObject
    local loader = go:AddComponent("GIFLoader")
    loader:LoadFunc(gif, false, function()
      print("GIF played once; looping it")
      go:AddComponent("poseGif"):StartPlayGif(gif)
    end, false, function() print("GIF shown (" .. gif.Length .. " bytes)") end)
  end)
end

function SampleUi:Awake(p1, p2, p3) print("SampleUi Awake on " .. self.GameObject.name) end
local function control(window, path, type)
  local t = window.Transform:Find(path)
  if t == nil then return nil end
  return t.gameObject:GetComponent(type)
end

function SampleUi:Start(p1, p2, p3)
  print("SampleUi Start")
  self:AddButtonClickListener(control(self, "Title/Close", "Button"), function()
    UIManager.CloseWnd(self.Name, false)
  end)
  self:AddToggleClickListener(control(self, "Toggle", "Toggle"), function(on)
    print("SampleUi music " .. tostring(on))
  end)
  local icon = self.Transform:Find("Title/Icon")
  if icon ~= nil then icon.gameObject:AddComponent(GifProbe) end
end
-- Where each open panel rests, kept from its first showing so a second
-- showing mid-slide still ends there.
local homes = setmetatable({}, {__mode = "k"})

function SampleUi:OnShow(p1, p2, p3)
  print("SampleUi OnShow " .. tostring(p1))
  local A = ActionManager.Instance
  local rect = self.Transform
  -- Slide up from below the screen, overshooting a little (out-back), while
  -- the whole panel fades in.
  local home = homes[self] or rect.anchoredPosition
  homes[self] = home
  rect.anchoredPosition = Vector2(home.x, home.y - 1200)
  A:DOAnchorPos(rect, home, 0.4, nil, 27)
  local group = self.GameObject:GetComponent("CanvasGroup")
  group.alpha = 0
  A:DOFade(group, 1, 0.4)
  -- The title icon turns as a busy sign until the panel closes; a quarter
  -- turn a pass, restarted, reads as one steady spin of the square.
  local icon = rect:Find("Title/Icon")
  A:DOKill(icon)
  A:DOLocalRotate(icon, Vector3(0, 0, -90), 0.5, true, nil)
end
function SampleUi:GetWindowType() return EWindowType.Normal end
function SampleUi:OnDisable() print("SampleUi OnDisable") end
function SampleUi:OnClose()
  print("SampleUi OnClose")
  ActionManager.Instance:DOKill(self.Transform:Find("Title/Icon"))
  -- The native base drops the listeners of the controls wired above.
  rawget(self, "__native"):OnClose()
end
