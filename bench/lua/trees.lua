-- Allocation: builds binary trees of small tables and lets the collector take them back, with one
-- long-lived tree kept throughout.  Argument: the maximum depth.
local depth = tonumber((...)) or 16

local function build(d)
  if d == 0 then return {} end
  d = d - 1
  return { build(d), build(d) }
end

local function count(t)
  if t[1] then return 1 + count(t[1]) + count(t[2]) end
  return 1
end

local total = count(build(depth + 1))
local long_lived = build(depth)
for d = 4, depth, 2 do
  for _ = 1, 2 ^ (depth - d + 4) do total = total + count(build(d)) end
end
print(total + count(long_lived))
