-- A run ends without calling the gc tag methods of what is still alive.
t = newtag()
settagmethod(t, "gc", function(u) print("collected") end)
keep = settag({}, t)
settagmethod(tag(nil), "gc", function() print("gc cycle") end)
print("end of script")
