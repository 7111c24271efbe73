-- Allocation: counts the fragments of a long generated nucleotide sequence in hash tables keyed by
-- substrings (one interned string per fragment), for fragment lengths 1, 2 and some longer ones,
-- then sorts the short counts.  Argument: the sequence length.
local n = tonumber((...)) or 500000

local letters = { "A", "C", "G", "T" }
local seed, parts = 42, {}
for i = 1, n do
  seed = (seed * 3877 + 29573) % 139968
  parts[i] = letters[seed % 4 + 1]
end
local sequence = table.concat(parts)
parts = nil

local function counts(length)
  local t = {}
  for i = 1, #sequence - length + 1 do
    local fragment = sequence:sub(i, i + length - 1)
    t[fragment] = (t[fragment] or 0) + 1
  end
  return t
end

local function sorted(length)
  local list = {}
  for fragment, count in pairs(counts(length)) do list[#list + 1] = { fragment, count } end
  table.sort(list, function(a, b) return a[2] == b[2] and a[1] < b[1] or a[2] > b[2] end)
  return list
end

local total = 0
for length = 1, 2 do total = total + #sorted(length) end
for _, fragment in ipairs({ "GGT", "GGTA", "GGTATT", "GGTATTTTAATT", "GGTATTTTAATTTATAGT" }) do
  total = total + (counts(#fragment)[fragment] or 0)
end
print(total)
