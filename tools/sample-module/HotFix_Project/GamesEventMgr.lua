-- Game events from the stage: logged; the sticker screenshot event takes the
-- armed screenshot; the 2D face codes go to the module's face tracking.
local GamesEventMgr = class("HotFix_Project.GamesEventMgr")

function GamesEventMgr.InvokeFunc(eventName, args)
  -- Every frame of 2D tracking: logged by the tracker's own rule.
  if eventName == "SpineFaceTraker" then
    SampleFace.OnCodes(args)
    return
  end
  local parts = {}
  if type(args) == "table" then
    for i, v in ipairs(args) do parts[i] = tostring(v) end
  end
  print("GamesEventMgr " .. tostring(eventName) .. " [" .. table.concat(parts, ", ") .. "]")
  -- The sticker's body clip marks the moment for the armed sticker screenshot.
  if eventName == "OnEmojiScreenShot" then
    EmojiManager.Instance:EmojiScreenShot()
  end
end
