-- Operators whose operands are locals and numbers, in conditions, loops and
-- counters, with and without tag methods: the fast paths and the slow ones
-- must agree.
T = newtag()
settagmethod(T, "lt", function (a, b) print("lt", type(a), type(b)) return 1 end)
settagmethod(T, "le", function (a, b) print("le", type(a), type(b)) return nil end)
settagmethod(T, "gt", function (a, b) print("gt", type(a), type(b)) return "x" end)
settagmethod(T, "ge", function (a, b) print("ge", type(a), type(b)) end)
settagmethod(T, "add", function (a, b, e) print("add", type(a), type(b), e) return 10 end)
settagmethod(T, "sub", function (a, b, e) print("sub", type(a), type(b), e) return 20 end)
settagmethod(T, "mul", function (a, b, e) print("mul", type(a), b, e) return 30 end)
settagmethod(T, "div", function (a, b, e) print("div", type(a), b, e) return 40 end)
settagmethod(T, "index", function (t, k) print("index", k) return k end)
function f(x)
  local a = x
  if a < 1 then print("a<1") else print("not a<1") end
  if a <= 1 then print("a<=1") else print("not a<=1") end
  if a > 1 then print("a>1") else print("not a>1") end
  if a >= 1 then print("a>=1") else print("not a>=1") end
  if a == 1 then print("a==1") else print("not a==1") end
  if a ~= 1 then print("a~=1") else print("not a~=1") end
  local b = 2
  if a < b then print("a<b") end
  if b > a then print("b>a") end
  local n = 0
  while a < 3 and n < 2 do n = n + 1 end
  repeat n = n + 1 until a >= 5 or n > 4
  print("n", n)
  local c = a
  c = c + 1 print("c+1", c)
  c = a
  c = c - 2.5 print("c-2.5", c)
  print(a * 3, a / 4, a + 1, a - 1)
  local t = {}
  t[1] = a
  local i = 2
  print("li", t[i], t[1] == a)
  return a
end
function try(v) call(f, {v}, "x", function (m) print("error:", m) end) end
try(0) try(1) try(5) try(0/0) try("2") try("abc" .. "")
try(settag({}, T))
x = settag({}, T)
print(x.foo, x[1])
local y = x
print(y.bar, y[3])
function g(o) return o:m(1) end
settagmethod(T, "index", function (t, k) return function (self, v) print("m", v) return v end end)
print(g(x))
-- step-limits and deep nesting of fused ops in loops
local s, i = 0, 1
while i <= 100 do s = s + i i = i + 1 end
print(s)
i = 10
while i > 0 do s = s - i i = i - 3 end
print(s, i)
-- strings in compares with numbers
local z = "10"
if z == 10 then print("eq") else print("neq") end
print(call(function () local q = {} if q < 1 then return 1 end end, {}, "x", function (m) print("error:", m) end))
