-- Calls of several shapes: plain functions, defaults, named arguments, methods and closures.
local function add(a, b) return a + b end

local function scaled(a, b, c)
  b = b or 2
  c = c or 3
  return a * b + c
end

local function keyword(a, opts)
  return a + (opts.step or 1)
end

local Counter = {}
Counter.__index = Counter
local function new_counter() return setmetatable({n = 0}, Counter) end
function Counter:bump(k)
  self.n = self.n + k
  return self.n
end

local function make_adder(k)
  return function(x) return x + k end
end

local function main(n)
  local c = new_counter()
  local inc = make_adder(3)
  local total = 0
  for i = 0, n - 1 do
    total = add(total, i)
    total = scaled(total % 1000, 3)
    total = keyword(total, {step = 2})
    total = total + c:bump(1) % 7
    total = inc(total)
  end
  print(string.format("%d", total))
  print(string.format("%d", c.n))
end
main(1300000)
