-- Gravitational n-body simulation with a symplectic Euler step; prints the total energy
-- before and after.
local function make_bodies()
  local bodies = {}
  for k = 0, 5 do
    local x = 2.0 + k * 1.5
    local y = (k % 3) * 0.5 - 0.5
    local z = (k % 2) * 0.25
    local r = (x * x + y * y + z * z) ^ 0.5
    local vx = 0.0
    local vy = (10.0 / r) ^ 0.5
    local vz = 0.01 * k
    local mass = 0.01 / (1.0 + k)
    bodies[#bodies + 1] = {x, y, z, vx, vy, vz, mass}
  end
  bodies[#bodies + 1] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0}
  return bodies
end

local function energy(bodies)
  local e = 0.0
  local n = #bodies
  for i = 1, n do
    local b = bodies[i]
    e = e + 0.5 * b[7] * (b[4] * b[4] + b[5] * b[5] + b[6] * b[6])
    for j = i + 1, n do
      local c = bodies[j]
      local dx = b[1] - c[1]
      local dy = b[2] - c[2]
      local dz = b[3] - c[3]
      e = e - b[7] * c[7] / (dx * dx + dy * dy + dz * dz) ^ 0.5
    end
  end
  return e
end

local function advance(bodies, dt, steps)
  local n = #bodies
  for _ = 1, steps do
    for i = 1, n do
      local b = bodies[i]
      for j = i + 1, n do
        local c = bodies[j]
        local dx = b[1] - c[1]
        local dy = b[2] - c[2]
        local dz = b[3] - c[3]
        local d2 = dx * dx + dy * dy + dz * dz
        local mag = dt / (d2 * d2 ^ 0.5)
        local bm = b[7] * mag
        local cm = c[7] * mag
        b[4] = b[4] - dx * cm
        b[5] = b[5] - dy * cm
        b[6] = b[6] - dz * cm
        c[4] = c[4] + dx * bm
        c[5] = c[5] + dy * bm
        c[6] = c[6] + dz * bm
      end
    end
    for i = 1, n do
      local b = bodies[i]
      b[1] = b[1] + dt * b[4]
      b[2] = b[2] + dt * b[5]
      b[3] = b[3] + dt * b[6]
    end
  end
end

local bodies = make_bodies()
print(string.format("%.9f", energy(bodies)))
advance(bodies, 0.001, 50000)
print(string.format("%.9f", energy(bodies)))
