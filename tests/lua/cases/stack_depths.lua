-- Where the stack overflows: first the fewest arguments through call that
-- overflow, counted by n or up to the first nil; then the depth of the
-- smallest frames (one argument and no locals, or nothing at all) started
-- through call with arguments or none and through dostring. Each overflow
-- leaves the stack larger, so the order of the lines matters.
function count(m) last = m end
function nargs(...) return arg.n end
function fewest(withn)
  local n = 2800
  while n <= 3100 do
    local t, i = {}, 1
    while i <= n do t[i] = i i = i + 1 end
    if withn then t.n = n end
    if not call(call, {nargs, t, "x", count}, "x", count) then return n end
    n = n + 1
  end
end
print(fewest(nil), fewest(1), last)
function one(a) d = d + 1 return one(a) + 1 end
function none() d = d + 1 return none() end
function depth(f, args) d = 0 call(f, args, "x", count) return d end
print(depth(one, {}), depth(one, {1}), depth(one, {1, 2}), depth(one, {n = 1}))
print(depth(none, {}), depth(none, {1}), depth(none, {1, 2, 3}))
seterrormethod(count)
d = 0 dostring("one(1)") print(d, last)
d = 0 dostring("none()") print(d, last)
