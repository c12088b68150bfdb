-- strings: building, gsub with functions, strfind and format
ops = 0

local words, i = {}, 1
while i <= 200 do words[i] = "word" .. i i = i + 1 end
local text = ""
i = 1
while i <= 200 do text = text .. words[i] .. " " i = i + 1 end
local seen = {n = 0}

local pass, total = 1, 0
while pass <= 10 do
  -- lines built piece by piece
  local round = 1
  while round <= 2000 do
    local s = ""
    i = 1
    while i <= 20 do s = s .. i .. "," i = i + 1 end
    total = total + strlen(s)
    round = round + 1
  end
  ops = ops + 2000 * 20

  -- a text of words rewritten by functions
  round = 1
  while round <= 100 do
    local up = gsub(text, "(%a%a*)(%d%d*)", function (w, d) return strupper(w) .. (d + 1) end)
    local n = 0
    up, n = gsub(up, "%s", function () %seen.n = %seen.n + 1 end)
    total = total + strlen(up) + n
    round = round + 1
  end
  ops = ops + 100 * 400

  -- searches: plain, with classes, with captures
  round = 1
  while round <= 400 do
    local found = 0
    local a, b = strfind(text, "word1", 1, 1)
    while a do
      found = found + 1
      a, b = strfind(text, "word1", b + 1, 1)
    end
    local a, b, w, d = strfind(text, "(%a%a*)(%d%d%d)", 1)
    local c = strfind(text, "word19[0-9] ")
    total = total + found + a + b + c + strlen(w .. d)
    round = round + 1
  end
  ops = ops + 400 * 114

  -- formatting and small pieces
  i = 1
  while i <= 60000 do
    local s = format("%d:%s:%5.2f|%-6s|%x", i, "item", i / 7, "ab", i)
    total = total + strlen(strsub(s, 2, 8)) + strbyte(s, 1)
    i = i + 1
  end
  ops = ops + 60000
  pass = pass + 1
end

result = total
