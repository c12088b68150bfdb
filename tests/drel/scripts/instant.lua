-- The scripts' half of an instant save: the table walk, the function
-- names, the resolve table, and a level script that rebuilds what it
-- always builds and then reads the rest of the file.
function LuaTableEnum(t, callback, context)
  local k, v = next(t, nil)
  while k do
    drelLuaTableEnumCallback(t, k, v, callback, context)
    k, v = next(t, k)
  end
end

function FindGlobalFunc(f)
  local n, v = nextvar(nil)
  while n do
    if v == f then return n end
    n, v = nextvar(n)
  end
  return nil
end

function FindTableFunc(t, f)
  local k, v = next(t, nil)
  while k do
    if v == f then return k end
    k, v = next(t, k)
  end
  return nil
end

function CreateResolveTable() resolve = {n = 0} end
function AddResolveGob(c, k, h)
  resolve.n = resolve.n + 1
  resolve[resolve.n] = {c = c, k = k, h = h}
end
function AddResolveFunction(c, k, t, f)
  resolve.n = resolve.n + 1
  resolve[resolve.n] = {c = c, k = k, t = t, f = f}
end
function ProcessResolveTable()
  local i = 1
  while i <= resolve.n do
    local r = resolve[i]
    if r.h then r.c[r.k] = drelGetGob(r.h)
    elseif r.t == "" then r.c[r.k] = getglobal(r.f)
    else r.c[r.k] = Level[r.f] end
    i = i + 1
  end
  resolved = resolve.n
end
function DestroyResolveTable() resolve = nil end

Level = {}
function Level.onSwitch() return "level" end
function onGlobal() return "global" end

levels = 0
function level(l, c, s)
  levels = levels + 1
  got = {l, c, s}
  if buildStatic then built = create("built", 1) end
  if drelLoadLevelIsInstant() == 1 then
    drelGobCreateInstant()
    drelGobResolveInstant()
  end
end
