-- methods: classes found through an "index" tag method, and methods held by
-- the objects themselves
ops = 0

Class = newtag()
settagmethod(Class, "index", function (o, k)
  local c = rawgettable(o, "class")
  while c do
    local v = rawgettable(c, k)
    if v then return v end
    c = rawgettable(c, "parent")
  end
end)

Point = {}
function Point:move(dx, dy) self.x = self.x + dx self.y = self.y + dy return self end
function Point:len2() return self.x * self.x + self.y * self.y end
Particle = {parent = Point}
function Particle:step() self:move(self.vx, self.vy) self.age = self.age + 1 end

function newpoint(x, y) return settag({x = x, y = y, class = Point}, Class) end
function newparticle(x, y)
  return settag({x = x, y = y, vx = 1, vy = -1, age = 0, class = Particle}, Class)
end
-- plain methods: every object holds its functions
function newplain(x, y)
  return {x = x, y = y, move = Point.move, len2 = Point.len2}
end

local pass, s = 1, 0
while pass <= 6 do
  local p, q = newpoint(0, 0), newparticle(0, 0)
  local i = 1
  while i <= 200000 do
    p:move(1, 1)
    q:step()
    s = s + p:len2() + q:len2()
    i = i + 1
  end
  ops = ops + 200000 * 5

  local objs = {}
  i = 1
  while i <= 100 do objs[i] = newplain(i, i) i = i + 1 end
  local round = 1
  while round <= 3000 do
    i = 1
    while i <= 100 do
      local o = objs[i]
      o:move(1, 2)
      s = s + o:len2()
      i = i + 1
    end
    round = round + 1
  end
  ops = ops + 3000 * 100 * 2
  pass = pass + 1
end

result = s
