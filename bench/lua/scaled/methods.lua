-- methods at scale: objects whose methods are found through an "index" tag
-- method walking a chain of classes, a "gettable" tag method on a proxy tag,
-- and many objects made and called in turn.
-- SCALE (a global set before this file runs, 1 if not) multiplies the
-- rounds; at 1 a round count that takes about as long as the matching
-- script of ../scripts.
if not SCALE then SCALE = 1 end
ops = 0

Object = newtag()
settagmethod(Object, "index", function (o, k)
  local c = rawgettable(o, "__class")
  while c do
    local m = rawgettable(c, k)
    if m then return m end
    c = rawgettable(c, "__super")
  end
end)

function new(class, fields)
  fields.__class = class
  return settag(fields, Object)
end

Shape = {}
function Shape:area() return 0 end
function Shape:describe() return self:area() + self:sides() end
function Shape:sides() return 0 end
Rect = {__super = Shape}
function Rect:area() return self.w * self.h end
function Rect:sides() return 4 end
function Rect:grow(d) self.w = self.w + d self.h = self.h + d return self end
Square = {__super = Rect}
function Square:grow(d) self.w = self.w + d self.h = self.w return self end
Tri = {__super = Shape}
function Tri:area() return self.b * self.h / 2 end
function Tri:sides() return 3 end

-- a read-only view: every read goes through the gettable method
View = newtag()
settagmethod(View, "gettable", function (v, k) return rawgettable(rawgettable(v, "src"), k) end)

local total, round = 0, 1
while round <= 10 * SCALE do
  local shapes, i = {}, 1
  while i <= 300 do
    if mod(i, 3) == 0 then shapes[i] = new(Tri, {b = i, h = 2})
    elseif mod(i, 3) == 1 then shapes[i] = new(Rect, {w = i, h = 1})
    else shapes[i] = new(Square, {w = i, h = i}) end
    i = i + 1
  end
  local pass = 1
  while pass <= 400 do
    i = 1
    while i <= 300 do
      local s = shapes[i]
      total = total + s:describe()
      if s.grow then s:grow(-0.001) end
      i = i + 1
    end
    pass = pass + 1
  end
  ops = ops + 400 * 300 * 4

  local view = settag({src = {a = 1, b = 2, c = 3}}, View)
  i = 1
  while i <= 100000 do
    total = total + view.a + view.b + view.c
    i = i + 1
  end
  ops = ops + 100000 * 3
  round = round + 1
end
print("methods", SCALE, floor(total), ops)
