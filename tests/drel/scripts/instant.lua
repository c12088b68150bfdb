-- The test's half next to the sample's save protocol: functions to find
-- by name, and a level script that rebuilds what it always builds and
-- then reads the rest of the file.
Level = {}
function Level.onSwitch() return "level" end
function onGlobal() return "global" end

levels = 0
function level(l, c, s)
  levels = levels + 1
  got = {l, c, s}
  if buildStatic then built = create("built", 1) end
  if buildRoom then roomBuilt = addRoom(create("staticroom", 803, "box")) end
  if needPoint then pointRead = points[needPoint].x end
  if drelLoadLevelIsInstant() == 1 then
    if failBefore then error("before the read") end
    drelGobCreateInstant()
    if resolve then resolved = resolve.gobs.n + resolve.funcs.n end
    if failAfter then error("after the read") end
    drelGobResolveInstant()
  end
end
