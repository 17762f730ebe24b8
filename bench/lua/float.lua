-- Objects holding floats: points made from trigonometric values, normalised, then folded
-- into their componentwise maximum.
local Point = {}
Point.__index = Point

local function new_point(i)
  local x = math.sin(i)
  return setmetatable({x = x, y = math.cos(i) * 3.0, z = (x * x) / 2.0}, Point)
end

function Point:normalize()
  local norm = math.sqrt(self.x * self.x + self.y * self.y + self.z * self.z)
  self.x = self.x / norm
  self.y = self.y / norm
  self.z = self.z / norm
end

function Point:maximize(other)
  if other.x > self.x then self.x = other.x end
  if other.y > self.y then self.y = other.y end
  if other.z > self.z then self.z = other.z end
  return self
end

local function run(n)
  local points = {}
  for i = 0, n - 1 do points[#points + 1] = new_point(i) end
  for _, p in ipairs(points) do p:normalize() end
  local best = points[1]
  for k = 2, #points do best = best:maximize(points[k]) end
  return best
end

local best
for _ = 1, 4 do best = run(100000) end
print(string.format("%.9f %.9f %.9f", best.x, best.y, best.z))
