-- Game events from the stage: logged.
local GamesEventMgr = class("HotFix_Project.GamesEventMgr")

function GamesEventMgr.InvokeFunc(eventName, args)
  local parts = {}
  if type(args) == "table" then
    for i, v in ipairs(args) do parts[i] = tostring(v) end
  end
  print("GamesEventMgr " .. tostring(eventName) .. " [" .. table.concat(parts, ", ") .. "]")
end
