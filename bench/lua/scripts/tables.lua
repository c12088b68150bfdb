-- tables: arrays, a sieve, string keys, records and nested tables
ops = 0

function sieve(n)
  local flags, i, count = {}, 2, 0
  while i <= n do flags[i] = 1 i = i + 1 end
  i = 2
  while i <= n do
    if flags[i] then
      count = count + 1
      local j = i + i
      while j <= n do flags[j] = nil j = j + i end
    end
    i = i + 1
  end
  return count
end

function tree(depth)
  if depth == 0 then return {value = 1} end
  return {left = tree(depth - 1), right = tree(depth - 1), value = depth}
end
function count(node)
  if node.left then return node.value + count(node.left) + count(node.right) end
  return node.value
end

local keys, i = {}, 1
while i <= 500 do keys[i] = "key" .. i i = i + 1 end

local pass, sum = 1, 0
while pass <= 12 do
  -- arrays built one element at a time, then read back
  local round = 1
  while round <= 10 do
    local t = {}
    i = 1
    while i <= 20000 do t[i] = i * 2 i = i + 1 end
    i = 1
    while i <= 20000 do sum = sum + t[i] i = i + 1 end
    round = round + 1
  end
  ops = ops + 10 * 40000

  round = 1
  while round <= 4 do sum = sum + sieve(50000) round = round + 1 end
  ops = ops + 4 * 50000

  -- string keys: set, read and removed in fresh tables
  round = 1
  while round <= 60 do
    local names = {}
    i = 1
    while i <= 500 do names[keys[i]] = i i = i + 1 end
    i = 1
    while i <= 500 do sum = sum + names[keys[i]] i = i + 1 end
    i = 1
    while i <= 500 do names[keys[i]] = nil i = i + 2 end
    round = round + 1
  end
  ops = ops + 60 * 1250

  -- records: made by constructors, their fields read and written
  round = 1
  while round <= 5 do
    local list = {}
    i = 1
    while i <= 10000 do list[i] = {x = i, y = i * 2, z = 0, name = "p"} i = i + 1 end
    i = 1
    while i <= 10000 do
      local p = list[i]
      p.z = p.x + p.y
      sum = sum + p.z
      i = i + 1
    end
    round = round + 1
  end
  ops = ops + 5 * 20000

  -- nested tables: a matrix and a tree
  local m = {}
  i = 1
  while i <= 200 do
    local row, j = {}, 1
    while j <= 200 do row[j] = i + j j = j + 1 end
    m[i] = row
    i = i + 1
  end
  round = 1
  while round <= 3 do
    i = 1
    while i <= 200 do
      local j = 1
      while j <= 200 do sum = sum + m[i][j] m[j][i] = m[i][j] j = j + 1 end
      i = i + 1
    end
    round = round + 1
  end
  ops = ops + 4 * 40000

  round = 1
  while round <= 4 do sum = sum + count(tree(13)) round = round + 1 end
  ops = ops + 4 * 2 * 16383
  pass = pass + 1
end

result = sum
