-- Order comparisons with a NaN: all four are built from "<", so ">" and ">="
-- hold whichever side the NaN is on, while "<" and "<=" do not.
x = 0/0
print(x < 1, x <= 1, x > 1, x >= 1)
print(1 < x, 1 <= x, 1 > x, 1 >= x)
print(x < x, x <= x, x > x, x >= x)
-- the same through locals and through the comparison used by if
local y, one = x, 1
print(y < one, y <= one, y > one, y >= one)
if y > one then print("gt") end
if not (y < one) then print("not lt") end
