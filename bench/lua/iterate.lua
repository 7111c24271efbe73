-- Iteration: pairs and ipairs over many small plain tables, the pattern of record walks in game
-- scripts (the call of pairs or ipairs weighs most there).  Argument: the number of walks.
local n = tonumber((...)) or 3000000
local records = {}
for i = 1, 64 do records[i] = { i, i + 1, i + 2, x = i, y = -i } end

local sum = 0
for i = 1, n do
  local r = records[i % 64 + 1]
  for _, v in ipairs(r) do sum = sum + v end
  for k, v in pairs(r) do if k == "x" then sum = sum + v end end
end
print(sum)
