-- The sample window "SamplePanel.prefab": the resource package's panel with
-- every control. It logs its life-cycle steps; its close button closes it
-- and its toggle reports the music switch.
local SampleUi = class("HotFix_Project.SampleUi", "Window")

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
end
function SampleUi:OnShow(p1, p2, p3) print("SampleUi OnShow " .. tostring(p1)) end
function SampleUi:GetWindowType() return EWindowType.Normal end
function SampleUi:OnDisable() print("SampleUi OnDisable") end
function SampleUi:OnClose()
  print("SampleUi OnClose")
  -- The native base drops the listeners of the controls wired above.
  rawget(self, "__native"):OnClose()
end
