-- The depth at which the smallest frames (one argument and no locals, or
-- nothing at all) overflow the stack, started from the chunk, through call
-- with arguments or none, and through dostring. Each overflow leaves the
-- stack larger, so the order of the lines matters.
function count(m) last = m end
function one(a) d = d + 1 return one(a) + 1 end
function none() d = d + 1 return none() end
function depth(f, args) d = 0 call(f, args, "x", count) return d end
print(depth(one, {}), depth(one, {1}), depth(one, {1, 2}), depth(one, {n = 1}))
print(depth(none, {}), depth(none, {1}), depth(none, {1, 2, 3}))
seterrormethod(count)
d = 0 dostring("one(1)") print(d, last)
d = 0 dostring("none()") print(d, last)
