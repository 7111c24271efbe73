-- Strings: formatting, concatenation, interning of many short strings, pattern matching and
-- substitution.  Argument: the number of items.
local n = tonumber((...)) or 300000

local parts = {}
for i = 1, n do parts[i] = string.format("%d:%s", i, tostring(i * 7)) end
local joined = table.concat(parts, ",")

local fields = 0
for _ in joined:gmatch("%d+:") do fields = fields + 1 end

local length = 0
for i = 1, n do
  local key = "key" .. i .. "_" .. (i % 97)
  length = length + #key:upper() + #key:rep(2)
end

local replaced = joined:sub(1, 200000):gsub("%d", "x")
local reversed = joined:sub(1, 50000):reverse()
print(fields, length, #replaced, reversed:byte(1))
