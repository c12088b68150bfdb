-- The order in which next and foreach visit a table's fields, for tables
-- built and changed in many ways. Scripts and saved games depend on this
-- order staying what it is; only number and string keys appear, as other
-- keys are placed by address.
function keys(t)
  local s, k, v = "", next(t, nil)
  while k do
    s = s .. k .. "=" .. v .. " "
    k, v = next(t, k)
  end
  return s
end

function each(t)
  local s = {n = ""}
  foreach(t, function (k, v) %s.n = %s.n .. k .. " " end)
  return s.n
end

function show(name, t) print(name, keys(t)) print(name, each(t)) end

-- constructors
show("list", {10, 20, 30, 40, 50})
show("record", {x = 1, y = 2, z = 3, name = "n", value = 5, left = 6, right = 7})
show("mixed", {1, 2, 3; a = "a", b = "b", [10] = 10, [-1] = -1, [2.5] = 2.5})

-- growing by one key at a time, forwards, backwards, with gaps
local t, i = {}, 1
while i <= 40 do t[i] = i i = i + 1 end
show("up", t)
t, i = {}, 40
while i >= 1 do t[i] = i i = i - 1 end
show("down", t)
t, i = {}, 1
while i <= 60 do t[i * 3] = i i = i + 1 end
show("every3", t)
t, i = {}, 1
while i <= 30 do t[i * i] = i t[-i] = -i t[i + 0.5] = i i = i + 1 end
show("squares", t)
t = {}
t[1e9] = 1 t[-1e9] = 2 t[2^40] = 3 t[1/3] = 4 t[0] = 5 t[1e300] = 6
show("wide", t)

-- string keys, with fields removed and added again
t, i = {}, 1
while i <= 50 do t["k" .. i] = i i = i + 1 end
show("strings", t)
i = 1
while i <= 50 do t["k" .. i] = nil i = i + 3 end
show("removed", t)
i = 1
while i <= 20 do t["n" .. i] = i t["k" .. i] = i * 10 i = i + 1 end
show("readded", t)
collectgarbage()
i = 1
while i <= 50 do t["k" .. i] = nil i = i + 2 end
collectgarbage()
i = 1
while i <= 30 do t["m" .. i] = i t["k" .. i] = i i = i + 1 end
show("aftergc", t)

-- a table that shrinks and grows again
t, i = {}, 1
while i <= 100 do t[i] = i t["s" .. i] = i i = i + 1 end
i = 1
while i <= 95 do t[i] = nil t["s" .. i] = nil i = i + 1 end
i = 1
while i <= 10 do t[i * 7] = i t["t" .. i] = i i = i + 1 end
show("shrunk", t)

-- keys of every kind in one table, numbers that are integers and not
t, i = {}, 1
while i <= 25 do
  t[i] = i
  t["x" .. i] = i
  t[i / 4] = i
  t[100 + i * 13] = i
  i = i + 1
end
show("all", t)

-- varargs, lists written in pieces, records that are extended
function pack(...) return arg end
show("arg", pack(5, 4, 3, 2, 1))
t = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
  49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70; n = 70}
t[71] = 71 t[200] = 200 t.extra = 1
show("biglist", t)
t = {x = 1, y = 2}
t.a = 1 t.b = 2 t.c = 3 t[1] = 1 t[2] = 2 t.x = nil t.d = 4
show("extended", t)

-- vararg tables of every shape: nils among the values, more than fit an array
function pack2(a, b, ...) return arg end
print("va", keys(pack()), keys(pack(nil)), keys(pack(nil, nil)), keys(pack(1, nil)))
print("va", keys(pack(nil, 2)), keys(pack(1, 2, 3, 4, 5)), keys(pack(nil, nil, nil, 4)))
print("va", keys(pack(nil, nil, nil, nil, nil, 6)), keys(pack(1, nil, nil, nil, nil, nil, nil, nil, 9)))
print("va", keys(pack(nil, nil, 3, nil, 5, nil, 7, nil, 9, nil, 11, nil, 13, nil, 15, nil, 17, 18)))
print("va", keys(pack2(1)), keys(pack2(1, 2, 3, nil, 5)), keys(call(pack, {1, 2, nil, 4; n = 4})))

-- a long run of sets and removals chosen by a fixed generator, on tables of
-- several sizes; each table's order is summed up as one number
seed = 12345
function rand(n)
  seed = mod(seed * 16807, 2147483647)
  return mod(floor(seed / 65536), n)
end
function digest(t)
  local d, pos, k, v = 0, 1, next(t, nil)
  while k do
    local x = k
    if type(k) == "string" then x = strlen(k) * 1000 + strbyte(k, strlen(k)) end
    d = mod(d * 31 + x * pos, 1000000007)
    pos = pos + 1
    k, v = next(t, k)
  end
  return format("%d/%d", d, pos - 1)
end
local tables, n = {}, 1
while n <= 12 do tables[n] = {} n = n + 1 end
local step = 1
while step <= 6000 do
  local t = tables[rand(12) + 1]
  local r = rand(10)
  local k
  if r < 4 then k = rand(64) + 1
  elseif r < 6 then k = "f" .. rand(80)
  elseif r < 7 then k = rand(1000) - 500
  elseif r < 8 then k = rand(40) / 8
  else k = rand(300) + 1 end
  if rand(3) == 0 then t[k] = nil else t[k] = step end
  if mod(step, 1500) == 0 then collectgarbage() end
  step = step + 1
end
n = 1
while n <= 12 do print("run" .. n, digest(tables[n])) n = n + 1 end

-- the globals of this script
s = ""
local g = nextvar(nil)
while g do
  if type(getglobal(g)) == "function" then s = s .. g .. " " end
  g = nextvar(g)
end
print("globals", s)
