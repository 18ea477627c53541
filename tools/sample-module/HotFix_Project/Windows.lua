-- The sample window "SamplePanel.prefab": the resource package's panel with
-- every control; it logs its life-cycle steps.
local SampleUi = class("HotFix_Project.SampleUi", "Window")

function SampleUi:Awake(p1, p2, p3) print("SampleUi Awake on " .. self.GameObject.name) end
function SampleUi:Start(p1, p2, p3) print("SampleUi Start") end
function SampleUi:OnShow(p1, p2, p3) print("SampleUi OnShow " .. tostring(p1)) end
function SampleUi:GetWindowType() return EWindowType.Normal end
function SampleUi:OnDisable() print("SampleUi OnDisable") end
function SampleUi:OnClose() print("SampleUi OnClose") end
