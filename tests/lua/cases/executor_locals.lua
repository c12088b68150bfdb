-- Locals compared with each other in loop and if conditions, operation results
-- stored straight into a local, and tables indexed by locals: numbers, strings,
-- NaN, tag methods and the errors they give.
function X(f, ...)
  local r = call(f, arg, "xp", function(m) print("error: " .. m) end)
  if r then print("ok", r[1]) end
end
local a, b, n, s, t = 1, 2, 0/0, "10", "9"
if a < b then print("lt") end
if a >= b then print("ge") else print("not ge") end
if n > a then print("nan gt") end
if not (n <= a) then print("nan not le") end
if a > n then print("gt nan") end
if a == n then print("eq nan") else print("ne nan") end
if s < t then print("strings lt") end
if s == "10" then print("string eq") end
if a ~= s then print("number ne string") end
local i, count = 1, 0
while i <= b do count = count + i i = i + 1 end
print(count)
local sum, c = 0, "3"
sum = sum + c
sum = c * s
print(sum, type(sum))
local T = newtag()
local p, q = settag({v = 5}, T), settag({v = 7}, T)
settagmethod(T, "lt", function(x, y) print("lt method", x.v, y.v) return nil end)
settagmethod(T, "add", function(x, y) return (type(x) == "table" and x.v or x) + (type(y) == "table" and y.v or y) end)
if p < q then print("p < q") else print("not p < q") end
settagmethod(T, "gt", function(x, y) print("gt method", x.v, y.v) return 1 end)
if p > q then print("p > q") else print("not p > q") end
local r = 0
r = p + q
print(r)
r = r + p
print(r)
X(function() local u, v = {}, 1 if u < v then print("no") end end)
X(function() local u, v = {}, 1 local w = 0 w = u - v end)
X(function() local u, v = 1, nil while u <= v do u = u + 1 end end)
local m, k = {10, 20; x = 30}, 2
local total = 0
total = total + m[k]
k = "x"
total = total + m[k]
print(total)
local G = newtag()
local o = settag({}, G)
settagmethod(G, "index", function(t, key) return key .. "!" end)
local key = "name"
local got = ""
got = got .. o[key]
print(got)
-- fields set through a local table and a local key: nil, a number, a constant, a local
local arr, j, name, val = {1, 2, 3}, 2, "f", 42
arr[j] = nil
arr[name] = 7
arr[j] = "two"
arr[name] = val
j = 4
arr[j] = val
print(arr[1], arr[2], arr[3], arr[4], arr.f)
local S = newtag()
local st = settag({}, S)
settagmethod(S, "settable", function(t, key, v) print("settable", key, v) end)
st[j] = nil
st[name] = 1.5
local notab = 3
X(function() local u, k = %notab, 1 u[k] = 1 end)
X(function() local u, k = {}, nil u[k] = 1 end)
-- number keys at the edges of the array part
local e, z, big, frac, min = {5, 6}, -0, 4294967297, 1.5, -2147483648
print(e[z], e[1], e[2], e[3], e[big], e[frac], e[min], e[2147483648])
e[big] = 1 e[frac] = 2 e[min] = 3 e[z] = 4
print(e[big], e[frac], e[min], e[0], e[4294967297], e[1.5])
