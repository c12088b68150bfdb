-- rawgettable as any call: results adjusted, arguments checked, locals as operands
t = {10, 20; x = "ex"}
local a, b, c = rawgettable(t, 1)
print(a, b, c)
rawgettable(t, "x")
print(rawgettable(t, "x"), rawgettable(t, 2), rawgettable(t, "none"))
print(rawgettable(t, 2, "ignored"))
local u = {rawgettable(t, 1), rawgettable(t, "x")}
print(u[1], u[2], u.n)
function first(...) return arg.n end
print(first(rawgettable(t, 1)))
print(call(rawgettable, {t, "x"}))
print(call(rawgettable, {t, nil}, "x", print))
print(call(rawgettable, {1, 2}, "x", print))
print(call(rawgettable, {t}, "x", print))
local n, s = 5, "4"
print(n + 1, n - 1, n * 2, n / 2, s + 1, s - 1, s * 2, s / 2)
local z = settag({}, newtag())
settagmethod(tag(z), "add", function(a, b) return "added" end)
print(call(function(z) return z + 1 end, {z}, "x", print))
