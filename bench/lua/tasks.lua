-- Eight coroutines each compute a checksum over their own range, run round robin; the results
-- are printed in task order once every task has finished.
local function work(index, results)
  local s = 0
  local n = 0
  for i = index * 600000, (index + 1) * 600000 - 1 do
    s = (s + i * i) % 1000000007
    n = n + 1
    if n % 20000 == 0 then coroutine.yield() end
  end
  results[index + 1] = s
end

local function main()
  local results = {}
  local tasks = {}
  for k = 0, 7 do
    tasks[#tasks + 1] = coroutine.create(function() work(k, results) end)
  end
  local live = #tasks
  while live > 0 do
    live = 0
    for _, t in ipairs(tasks) do
      if coroutine.status(t) ~= "dead" then
        assert(coroutine.resume(t))
        if coroutine.status(t) ~= "dead" then live = live + 1 end
      end
    end
  end
  for _, r in ipairs(results) do print(string.format("%d", r)) end
end
main()
