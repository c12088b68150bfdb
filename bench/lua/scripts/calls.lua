-- function calls: a recursive function and a loop of small calls
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function add(a, b) return a + b end
local s, i = 0, 1
while i <= 200000 do s = add(s, i) i = i + 1 end
r = fib(24) + s
