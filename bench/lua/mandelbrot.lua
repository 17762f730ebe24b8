-- Points of a grid over [-2, 0.5] x [-1.25, 1.25] that stay bounded, iterated on float pairs.
local function inside(cr, ci, limit)
  local zr, zi = 0.0, 0.0
  for _ = 1, limit do
    local zr2 = zr * zr
    local zi2 = zi * zi
    if zr2 + zi2 > 4.0 then return false end
    zi = 2.0 * zr * zi + ci
    zr = zr2 - zi2 + cr
  end
  return true
end

local function main(size, limit)
  local count = 0
  for y = 0, size - 1 do
    local ci = -1.25 + 2.5 * y / size
    for x = 0, size - 1 do
      local cr = -2.0 + 2.5 * x / size
      if inside(cr, ci, limit) then count = count + 1 end
    end
  end
  print(string.format("%d", count))
end
main(360, 120)
