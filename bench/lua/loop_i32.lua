-- A counted loop: a running checksum kept below 2^31.
local function checksum(n)
  local s = 0
  local i = 0
  while i < n do
    s = (s * 31 + i) % 1000003
    i = i + 1
  end
  return s
end
print(string.format("%d", checksum(8000000)))
