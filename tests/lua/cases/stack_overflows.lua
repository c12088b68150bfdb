-- Overflows of the stack, again and again in one state: every one reaches
-- the error method, and the stack keeps working after each.
reports = 0
function count(m) reports = reports + 1 last = m end
function deep(n) depth = n return deep(n + 1) + 1 end
i = 1
while i <= 30 do
  call(deep, {1}, "x", count)
  if i <= 3 then print(i, depth, last) end
  i = i + 1
end
print(reports .. " of 30", last)
-- too many arguments at once, with few functions active
function nargs(...) return arg.n end
reports = 0
i = 1
while i <= 30 do
  call(call, {nargs, {n = 7000}, "x"}, "x", count)
  i = i + 1
end
print(reports .. " of 30", last)
function down(n) if n == 0 then return 0 end return 1 + down(n - 1) end
print(down(1000), call(nargs, {n = 1000}))
