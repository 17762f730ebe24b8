-- Pancake flips over every permutation of 1..n (lexicographic order): the largest number of
-- flips and a checksum with alternating signs.
local function flips_of(perm, n)
  local p = {}
  for i = 1, n do p[i] = perm[i] end
  local count = 0
  local first = p[1]
  while first ~= 1 do
    local lo, hi = 1, first
    while lo < hi do
      p[lo], p[hi] = p[hi], p[lo]
      lo = lo + 1
      hi = hi - 1
    end
    count = count + 1
    first = p[1]
  end
  return count
end

local function main(n)
  local perm = {}
  for i = 1, n do perm[i] = i end
  local index, checksum, most = 0, 0, 0
  while true do
    local f = flips_of(perm, n)
    if f > most then most = f end
    if index % 2 == 0 then checksum = checksum + f else checksum = checksum - f end
    index = index + 1
    local i = n - 1
    while i >= 1 and perm[i] >= perm[i + 1] do i = i - 1 end
    if i < 1 then break end
    local j = n
    while perm[j] <= perm[i] do j = j - 1 end
    perm[i], perm[j] = perm[j], perm[i]
    local lo, hi = i + 1, n
    while lo < hi do
      perm[lo], perm[hi] = perm[hi], perm[lo]
      lo = lo + 1
      hi = hi - 1
    end
  end
  return checksum, most
end

local checksum, most
for _ = 1, 10 do checksum, most = main(8) end
print(string.format("%d", checksum))
print(string.format("%d", most))
