-- tables at scale: large arrays, tables with many string keys, millions of
-- short-lived small tables, and nested tables built and walked.
-- SCALE (a global set before this file runs, 1 if not) multiplies the
-- rounds; at 1 a round count that takes about as long as the matching
-- script of ../scripts.
if not SCALE then SCALE = 1 end
ops = 0

function build(depth)
  if depth == 0 then return {leaf = 1} end
  return {depth, build(depth - 1), build(depth - 1); n = depth}
end
function walk(t)
  if t.leaf then return 1 end
  return t[1] + walk(t[2]) + walk(t[3])
end

local names, i = {}, 1
while i <= 2000 do names[i] = "name" .. i i = i + 1 end

local total, round = 0, 1
while round <= 25 * SCALE do
  -- a large array filled, read and emptied
  local a = {}
  i = 1
  while i <= 100000 do a[i] = i i = i + 1 end
  i = 1
  while i <= 100000 do total = total + a[i] i = i + 1 end
  ops = ops + 200000

  -- many string keys
  local d = {}
  i = 1
  while i <= 2000 do d[names[i]] = i i = i + 1 end
  local k = 1
  while k <= 10 do
    i = 1
    while i <= 2000 do total = total + d[names[i]] i = i + 1 end
    k = k + 1
  end
  ops = ops + 22000

  -- short-lived small tables
  i = 1
  while i <= 100000 do
    local p = {x = i, y = i + 1}
    local q = {p.x, p.y, i}
    total = total + q[1] + q[3]
    i = i + 1
  end
  ops = ops + 200000

  -- nested tables
  local tree = build(11)
  total = total + walk(tree)
  ops = ops + 4095 * 2
  round = round + 1
end
print("tables", SCALE, total, ops)
