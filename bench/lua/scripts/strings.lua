-- string building: concatenation, format, gsub and strsub
local s, i = "", 1
while i <= 2000 do s = s .. i .. "," i = i + 1 end
local parts = {}
i = 1
while i <= 5000 do parts[i] = format("%d:%s", i, "item") i = i + 1 end
local n = 0
i = 1
while i <= 5000 do n = n + strlen(strsub(parts[i], 1, 3)) i = i + 1 end
local g = gsub(s, "(%d%d*)", "<%1>")
r = strlen(s) + n + strlen(g)
