-- Counts the placements of n queens by backtracking over columns and both diagonals.
local function solve(n, row, cols, diag1, diag2)
  if row == n then return 1 end
  local count = 0
  for c = 0, n - 1 do
    local d1, d2 = row + c, row - c + n - 1
    if not cols[c] and not diag1[d1] and not diag2[d2] then
      cols[c], diag1[d1], diag2[d2] = true, true, true
      count = count + solve(n, row + 1, cols, diag1, diag2)
      cols[c], diag1[d1], diag2[d2] = false, false, false
    end
  end
  return count
end

local function queens(n) return solve(n, 0, {}, {}, {}) end
print(string.format("%d", queens(10)))
print(string.format("%d", queens(12)))
