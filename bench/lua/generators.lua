-- Generator pipelines: a counter, a filter and a map chained as coroutines.
local function numbers(n)
  return coroutine.wrap(function()
    local i = 0
    while i < n do
      coroutine.yield(i)
      i = i + 1
    end
  end)
end

local function evens(source)
  return coroutine.wrap(function()
    for x in source do
      if x % 2 == 0 then coroutine.yield(x) end
    end
  end)
end

local function squares(source)
  return coroutine.wrap(function()
    for x in source do coroutine.yield(x * x) end
  end)
end

local function main(n)
  local total = 0
  for v in squares(evens(numbers(n))) do total = total + v % 1000 end
  print(string.format("%d", total))
end
main(4500000)
