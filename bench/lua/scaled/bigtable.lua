-- one table of 10 million fields asked for: 5,000,000 integer keys, then
-- fractional ones until the most fields a table holds, where the next new
-- key is "table overflow". SCALE (1 if not set) is the number of such tables.
if not SCALE then SCALE = 1 end
ops = 0
function fill() while ops < 10000000 do t[ops + 0.5] = ops ops = ops + 1 end end
local round, held = 1, 0
while round <= SCALE do
  t = {}
  local n = 0
  while n < 5000000 do n = n + 1 t[n] = n end
  ops = 5000000
  call(fill, {}, "x", function() end)
  held = held + ops
  t = nil
  round = round + 1
end
print("bigtable", SCALE, held)
