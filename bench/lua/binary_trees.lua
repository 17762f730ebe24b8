-- Allocates complete binary trees as nested pairs and counts their nodes.
local function make(depth)
  if depth == 0 then return {false, false} end
  return {make(depth - 1), make(depth - 1)}
end

local function count(tree)
  local left, right = tree[1], tree[2]
  if not left then return 1 end
  return 1 + count(left) + count(right)
end

local function main(max_depth)
  local long_lived = make(max_depth)
  for depth = 4, max_depth, 2 do
    local iterations = 1 << (max_depth - depth + 4)
    local checks = 0
    for _ = 1, iterations do checks = checks + count(make(depth)) end
    print(string.format("%d %d %d", iterations, depth, checks))
  end
  print(string.format("%d %d", max_depth, count(long_lived)))
end
main(14)
