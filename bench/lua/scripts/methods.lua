-- method calls on objects whose classes are found through an "index" tag method
Class = newtag()
settagmethod(Class, "index", function(o, k) return rawgettable(o, "class")[k] end)
Point = {}
function Point:move(dx, dy) self.x = self.x + dx self.y = self.y + dy return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local p = settag({x = 0, y = 0, class = Point}, Class)
local q = {x = 0, y = 0, move = Point.move, len2 = Point.len2}
local i, s = 1, 0
while i <= 100000 do
  p:move(1, 1)
  q:move(1, 2)
  s = s + p:len2() + q:len2()
  i = i + 1
end
r = s
