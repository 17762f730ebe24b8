-- The work of the tasks program in one thread: eight checksums over consecutive ranges.
local function work(index, results)
  local s = 0
  for i = index * 600000, (index + 1) * 600000 - 1 do
    s = (s + i * i) % 1000000007
  end
  results[index + 1] = s
end

local results = {}
for k = 0, 7 do work(k, results) end
for _, r in ipairs(results) do print(string.format("%d", r)) end
