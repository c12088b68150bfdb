-- fib at scale: nothing but calls of a Lua function and their returns, the
-- executor's call path alone (calls.lua mixes it with C functions, varargs
-- and closures). SCALE (a global set before this file runs, 1 if not)
-- multiplies the rounds.
if not SCALE then SCALE = 1 end
ops = 0

function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end

local total, round = 0, 1
while round <= 20 * SCALE do
  total = total + fib(27)
  ops = ops + 635621 -- the calls fib(27) makes
  round = round + 1
end
print("fib", SCALE, total, ops)
