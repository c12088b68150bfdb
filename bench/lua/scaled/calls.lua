-- calls at scale: deep and wide recursion, mutual recursion, calls that
-- return several values, closures made and called, and varargs.
-- SCALE (a global set before this file runs, 1 if not) multiplies the
-- rounds; at 1 a round count that takes about as long as the matching
-- script of ../scripts.
if not SCALE then SCALE = 1 end
ops = 0

function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
function isodd(n) if n == 0 then return nil end return iseven(n - 1) end
function iseven(n) if n == 0 then return 1 end return isodd(n - 1) end
function fibt(n) if n < 3 then return 1 end return fibt(n - 1) + fibt(n - 2) end
function minmax(a, b, c)
  local lo, hi = a, a
  if b < lo then lo = b end if b > hi then hi = b end
  if c < lo then lo = c end if c > hi then hi = c end
  return lo, hi, hi - lo
end
function compose(f, g) return function (x) return %f(%g(x)) end end
function scale(k) return function (x) return x * %k end end
function shift(k) return function (x) return x + %k end end
function count(...) return arg.n end
function apply(f, a, b) return f(a, b) end
function max2(a, b) if a < b then return b end return a end

local total, round = 0, 1
while round <= 20 * SCALE do
  total = total + fibt(25) ops = ops + 150049
  total = total + ack(2, 300) ops = ops + 45751
  local i = 1
  while i <= 1000 do
    if iseven(i) then total = total + 1 end
    i = i + 1
  end
  ops = ops + 501500

  i = 1
  while i <= 100000 do
    local lo, hi, d = minmax(i, 7 - i, mod(i, 13))
    total = total + d + apply(max2, lo, hi)
    i = i + 1
  end
  ops = ops + 200000

  i = 1
  while i <= 40000 do
    local f = compose(scale(3), shift(i))
    total = total + f(i) + count(i, f, total) + count()
    i = i + 1
  end
  ops = ops + 40000 * 8
  round = round + 1
end
print("calls", SCALE, total, ops)
