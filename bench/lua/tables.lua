-- Tables: array and hash parts growing, records with named fields, sorting, insertion and removal.
-- Argument: the number of elements.
local n = tonumber((...)) or 400000

local array = {}
for i = 1, n do array[i] = i * 2 end

local hash = {}
for i = 1, n do hash["k" .. (i % 5000)] = i; hash[i * 3] = i end

local records = {}
for i = 1, n do records[i] = { x = i, y = -i, name = i % 13 } end
local sum = 0
for _, r in ipairs(records) do sum = sum + r.x + r.y + r.name end
for _, v in pairs(hash) do sum = sum + v end

local keys = {}
for i = 1, math.floor(n / 4) do keys[i] = (i * 7919) % n end
table.sort(keys)

local queue, length = {}, math.floor(n / 20)
for i = 1, length do table.insert(queue, 1, i) end
for _ = 1, length / 2 do table.remove(queue, 1) end

print(#array, sum, keys[1], keys[#keys], #queue)
