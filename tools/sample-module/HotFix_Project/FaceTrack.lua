-- Face tracking run by the module: the face tracker on the launcher's
-- face-capture object ("ZKFaceObj") follows a role's face from the front
-- camera, which the module opens itself; the face manager's capture.
-- Commands of the module's own (SampleCommands, never queued):
--   "SampleFaceTrack"          id#3D   head blendshapes, neck, head and pupils
--                              id#2D   a stand-in head control bone (the
--                                      scene object "SampleSpineHead"); the
--                                      eye and mouth codes are logged as they
--                                      change, the bone's roll once a second
--                              id#off  tracking stops
--     (3D and 2D close the sample window, which would hide the face)
--     answers true once the camera runs, false without role, tracker or camera
--   "SampleCaptureExpression"  id#true|false: ZKFaceManager.CaptureExpression
--     with the command's key (answers true)
SampleCommands = SampleCommands or {}
SampleFace = {}

local function split(text)
  local out = {}
  for part in string.gmatch(text .. "#", "([^#]*)#") do out[#out + 1] = part end
  return out
end

local function fmt(v) return string.format("(%.1f, %.1f, %.1f)", v.x, v.y, v.z) end

-- The front camera, opened once (the permission first); done(camera or nil).
local function openCamera(host, done)
  if SampleFace.camera ~= nil then
    done(SampleFace.camera)
    return
  end
  host:StartCoroutine(function()
    local request = CameraPermission.RequestUserAuthorization()
    coroutine.yield(function() return request.isDone end)
    if not CameraPermission.HasUserAuthorization() then
      Debug.LogError("SampleFace: camera permission refused")
      done(nil)
      return
    end
    local device = nil
    for _, name in ipairs(WebCamTexture.devices()) do
      if WebCamTexture.isFrontFacing(name) then
        device = name
        break
      end
    end
    if device == nil then
      Debug.LogError("SampleFace: no front camera")
      done(nil)
      return
    end
    local camera = WebCamTexture.new(device)
    camera:Play()
    SampleFace.camera = camera
    done(camera)
  end)
end

SampleCommands["SampleFaceTrack"] = function(parameters)
  local fields = split(parameters)
  local id, mode = fields[1], fields[2] or "3D"
  if mode == "" then mode = "3D" end
  local key = CallBackManager.addMethod("SampleFaceTrack", 1)
  if mode == "off" then
    SampleFace.roleId = nil
    print("SampleFace: tracking off")
    CallBackManager.callBack(key, true, nil)
    return
  end
  local obj = GameObject.Find("ZKFaceObj")
  local tracker = obj and obj:GetComponent("FaceTrackerController")
  if tracker == nil or RoleManager.Roles(id) == nil then
    Debug.LogError("SampleFace: no tracker or no role " .. id)
    CallBackManager.callBack(key, false, nil)
    return
  end
  local function bone(name) return RoleManager.Role_BonesDic(id, name) end
  if mode == "2D" then
    -- A 2D role's head control bone turns in world space; the 3D role has
    -- none, so a bone of its own stands in.
    SampleFace.spineHead = SampleFace.spineHead or GameObject.new("SampleSpineHead").transform
    tracker:Init(SampleFace.spineHead, 0.1, 3)
  else
    local ik = RoleManager.Role_IKCtrlDic(id)
    tracker:Init(bone("zuoyan"), bone("youyan"), bone("Bip001 Head"), bone("Bip001 Neck"), ik, true,
                 0.5, 1, 3, 2, 0.1, 3)
    if ik ~= nil then ik.enabled = true end
  end
  tracker:SetCodes(0, 3)
  -- The sample window would hide the face.
  UIManager.CloseWnd("SamplePanel.prefab", true)
  openCamera(tracker, function(camera)
    if camera == nil then
      CallBackManager.callBack(key, false, nil)
      return
    end
    SampleFace.roleId, SampleFace.mode, SampleFace.tracker = id, mode, tracker
    SampleFace.codes = nil
    print("SampleFace: tracking " .. id .. " (" .. mode .. ")")
    CallBackManager.callBack(key, true, nil)
  end)
end

SampleCommands["SampleCaptureExpression"] = function(parameters)
  local fields = split(parameters)
  local key = CallBackManager.addMethod("SampleCaptureExpression", 1)
  ZKFaceManager.CaptureExpression(fields[1], fields[2] == "true", key)
end

-- The face-capture manager's late step: after the animators, so the face,
-- head and pupils show what the camera saw. Once a second it logs the head
-- and the pupils.
function SampleFace.LateUpdate()
  local id, tracker = SampleFace.roleId, SampleFace.tracker
  if id == nil or tracker == nil then return end
  if SampleFace.mode == "2D" then
    tracker:UpdateSpineFace(SampleFace.camera)
    if tracker.inited and Time.frameCount() % 30 == 0 then
      print("SampleFace head bone " .. fmt(SampleFace.spineHead.localEulerAngles))
    end
    return
  end
  tracker:UpdateSkin(SampleFace.camera, ZKFaceManager.skins(id))
  if tracker.inited and Time.frameCount() % 30 == 0 then
    local head = RoleManager.Role_BonesDic(id, "Bip001 Head")
    local left, right = RoleManager.Role_BonesDic(id, "zuoyan"), RoleManager.Role_BonesDic(id, "youyan")
    print("SampleFace head " .. fmt(head.localEulerAngles) .. " pupils " .. fmt(left.localEulerAngles) ..
          " " .. fmt(right.localEulerAngles))
  end
end

-- The 2D codes [left eye, right eye, mouth], nil until one changes: logged
-- when they change.
function SampleFace.OnCodes(codes)
  local text = tostring(codes[1]) .. ", " .. tostring(codes[2]) .. ", " .. tostring(codes[3])
  if text ~= SampleFace.codes then
    SampleFace.codes = text
    print("SampleFace codes " .. text)
  end
end
