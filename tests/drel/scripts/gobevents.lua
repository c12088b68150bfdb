-- Objects of the test kind 7000 and their script methods; every call
-- leaves a note in the global log.
log = ""
function note(text) log = log .. text .. ";" end
function nameOf(gob) if gob then return gob.label or "?" else return "nil" end end

first = create("door", 7000)
second = create("door", 7000)

thinker = create("thinker", 7000)
function noteUpdate(self) note("update") end

late = create("late", 7000)

hurt = create("hurt", 7000)

room = create("room", 7000)
room.label = "room"
setEvent(room, "OnCollision", function(self, other, slot) note("touch " .. nameOf(other) .. " " .. slot) end)

player = create("player", 7000)
player.label = "player"

keyed = create("keyed", 7000)
setEvent(keyed, "OnCustomKey", function(self, slot, value) note("key " .. tostring(slot) .. " " .. value) end)
setEvent(keyed, "OnTimer", function(self) note("timer") end)
function Earthquake(gob, strength) note("quake " .. strength) end
function ScreenFlash(gob, strength) note("flash " .. strength) end
function OnLuaCommand(command) note("command " .. command) end
