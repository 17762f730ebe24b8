-- A small ray tracer over spheres with one light; vectors with operator metamethods.
local Vec = {}
Vec.__index = Vec
local function vec(x, y, z) return setmetatable({x = x, y = y, z = z}, Vec) end
Vec.__add = function(a, o) return vec(a.x + o.x, a.y + o.y, a.z + o.z) end
Vec.__sub = function(a, o) return vec(a.x - o.x, a.y - o.y, a.z - o.z) end
Vec.__mul = function(a, k) return vec(a.x * k, a.y * k, a.z * k) end
function Vec:dot(o) return self.x * o.x + self.y * o.y + self.z * o.z end
function Vec:unit() return self * (1.0 / self:dot(self) ^ 0.5) end

local function sphere(centre, radius, shade) return {centre = centre, radius = radius, shade = shade} end

local function hit(s, origin, direction)
  local oc = origin - s.centre
  local b = oc:dot(direction)
  local c = oc:dot(oc) - s.radius * s.radius
  local disc = b * b - c
  if disc < 0.0 then return -1.0 end
  local t = -b - disc ^ 0.5
  if t > 1e-6 then return t end
  return -1.0
end

local function trace(spheres, light, origin, direction, depth)
  local nearest = nil
  local best = 1e30
  for _, s in ipairs(spheres) do
    local t = hit(s, origin, direction)
    if 0.0 < t and t < best then
      best = t
      nearest = s
    end
  end
  if nearest == nil then return 0.1 end
  local point = origin + direction * best
  local normal = (point - nearest.centre):unit()
  local to_light = (light - point):unit()
  local diffuse = normal:dot(to_light)
  if diffuse < 0.0 then diffuse = 0.0 end
  local colour = nearest.shade * (0.2 + 0.8 * diffuse)
  if depth > 0 then
    local reflected = direction - normal * (2.0 * direction:dot(normal))
    colour = colour * 0.7 + 0.3 * trace(spheres, light, point, reflected, depth - 1)
  end
  return colour
end

local function render(size)
  local spheres = {
    sphere(vec(0.0, -1000.5, 3.0), 1000.0, 0.6),
    sphere(vec(0.0, 0.0, 3.0), 0.5, 0.9),
    sphere(vec(1.0, 0.0, 4.0), 0.5, 0.7),
    sphere(vec(-1.0, 0.0, 4.0), 0.5, 0.8),
  }
  local light = vec(-2.0, 3.0, 0.0)
  local eye = vec(0.0, 0.0, 0.0)
  local total = 0.0
  for y = 0, size - 1 do
    for x = 0, size - 1 do
      local d = vec((x - size / 2) / size, (size / 2 - y) / size, 1.0):unit()
      total = total + trace(spheres, light, eye, d, 2)
    end
  end
  return total
end

print(string.format("%.6f", render(260)))
