-- Sums the integers below a bound in a plain counted loop.
local function main()
  local total = 0
  for i = 0, 15000000 - 1 do
    total = total + i
  end
  print(string.format("%d", total))
end
main()
