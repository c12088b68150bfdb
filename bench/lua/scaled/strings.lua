-- strings at scale: long strings grown by concatenation, many short strings
-- built and dropped, gsub with strings and functions, format and strfind.
-- SCALE (a global set before this file runs, 1 if not) multiplies the
-- rounds; at 1 a round count that takes about as long as the matching
-- script of ../scripts.
if not SCALE then SCALE = 1 end
ops = 0

local total, round = 0, 1
while round <= 5 * SCALE do
  -- a long text grown one line at a time
  local text, i = "", 1
  while i <= 1500 do
    text = text .. "line " .. i .. ": the quick brown fox " .. mod(i * 7, 100) .. "\n"
    i = i + 1
  end
  total = total + strlen(text)
  ops = ops + 1500 * 5

  -- rewrites of the whole text
  local t, n = gsub(text, "(%d%d*)", function (d) return d * 2 end)
  total = total + n + strlen(t)
  t, n = gsub(text, "quick", "slow")
  total = total + n
  t, n = gsub(text, "(%a%a*) (%a%a*)", "%2 %1")
  total = total + n
  ops = ops + 3

  -- formatted records
  i = 1
  while i <= 8000 do
    local s = format("%5d|%-8s|%7.2f|%x", i, "item" .. mod(i, 50), i / 7, i)
    total = total + strlen(s)
    i = i + 1
  end
  ops = ops + 8000

  -- searches over the text
  i = 1
  local pos = 1
  while i <= 2000 do
    local a, b = strfind(text, "fox " .. mod(i, 100), pos, 1)
    if a then pos = b + 1 else pos = 1 end
    local c, d, w = strfind(text, "(%d%d*):", pos)
    if c then total = total + strlen(w) end
    i = i + 1
  end
  ops = ops + 2000 * 2

  -- short strings: upper, sub, rep
  i = 1
  while i <= 20000 do
    local w = strsub("abcdefghijklmnopqrstuvwxyz", mod(i, 20) + 1, mod(i, 20) + 5)
    total = total + strlen(strupper(w) .. strrep("-", mod(i, 4)))
    i = i + 1
  end
  ops = ops + 20000
  round = round + 1
end
print("strings", SCALE, total, ops)
