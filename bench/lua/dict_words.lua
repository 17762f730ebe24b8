-- Counts pseudo-random words (built by a linear congruential generator) in a table, then
-- prints the most frequent ones and the number of distinct words.
local function words(n)
  local out = {}
  local seed = 12345
  local letters = "abcdefghij"
  for _ = 1, n do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local length = 2 + seed % 3
    local w = ""
    local k = seed
    for _ = 1, length do
      k = k // 7
      local d = k % 10 + 1
      w = w .. string.sub(letters, d, d)
    end
    out[#out + 1] = w
  end
  return out
end

local function main(n)
  local counts = {}
  local distinct = 0
  for _, w in ipairs(words(n)) do
    local c = counts[w]
    if c then counts[w] = c + 1 else counts[w] = 1; distinct = distinct + 1 end
  end
  local top = {}
  for w, c in pairs(counts) do top[#top + 1] = {w, c} end
  table.sort(top, function(a, b)
    if a[2] ~= b[2] then return a[2] > b[2] end
    return a[1] < b[1]
  end)
  for i = 1, 5 do print(string.format("%s %d", top[i][1], top[i][2])) end
  print(string.format("%d", distinct))
end
main(700000)
