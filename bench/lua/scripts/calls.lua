-- calls: recursion, several results, closures and their upvalues, varargs
ops = 0

function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function tak(x, y, z)
  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
  return z
end
-- several results, forwarded by return and taken by assignments
function rot(a, b, c) return b, c, a end
function divmod(a, b) local q = a / b q = q - mod(q, 1) return q, a - q * b end
function pass(a, b, c) return rot(a, b, c) end
-- closures, upvalues read through %
function adder(n) return function (x) return x + %n end end
function counter(t) return function (d) %t.n = %t.n + d return %t.n end end
-- a function of any number of arguments
function sum(...)
  local t, i = 0, 1
  while i <= arg.n do t = t + arg[i] i = i + 1 end
  return t
end

local round, s = 1, 0
while round <= 60 do
  s = s + fib(24) + tak(18, 12, 6)
  ops = ops + 150049 + 63609

  local a, b, c, i = 1, 2, 3, 1
  local q, r = 0, 0
  while i <= 40000 do
    a, b, c = pass(a, b, c)
    q, r = divmod(i, 7)
    s = s + q + r + a
    i = i + 1
  end
  ops = ops + 3 * 40000

  local box = {n = 0}
  i = 1
  while i <= 20000 do
    local f = adder(i)
    local g = counter(box)
    s = s + f(1) + g(1)
    i = i + 1
  end
  ops = ops + 4 * 20000

  i = 1
  while i <= 20000 do s = s + sum(i, 1, 2, 3) i = i + 1 end
  ops = ops + 20000
  round = round + 1
end

result = s
