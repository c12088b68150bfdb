-- table access: array writes and reads, record fields, string keys
local t, i = {}, 1
while i <= 100000 do t[i] = i * 2 i = i + 1 end
local sum = 0
i = 1
while i <= 100000 do sum = sum + t[i] i = i + 1 end
local p = {x = 1, y = 2, z = 3}
i = 1
while i <= 100000 do p.x = p.x + p.y * p.z i = i + 1 end
local names = {}
i = 1
while i <= 2000 do names["key" .. i] = i i = i + 1 end
i = 1
while i <= 2000 do sum = sum + names["key" .. i] i = i + 1 end
r = sum + p.x
