-- A table with a sparse array part (5,000,000 integer keys) takes new keys
-- of its hash part up to the most fields a table holds, and only there is
-- each new one an error; the fields it holds stay as they were.
t = {}
n = 0
while n < 5000000 do n = n + 1 t[n] = n end
f = 0
function fill() while 1 do t[f + 0.5] = f f = f + 1 end end
function count(m) last = m end
print(call(fill, {}, "x", count), f, last)
print(call(fill, {}, "x", count), f, last)
last = nil
print(call(function() t[5000001] = 1 end, {}, "x", count), last)
t[3] = "three"
t[0.5] = "half"
print(t[2], t[3], t[5000000], t[5000001], t[0.5], t[f - 0.5], t[f + 0.5])
