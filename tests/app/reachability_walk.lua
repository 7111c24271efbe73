-- Walks the reachability rows of the file given as the script's first word (see the test); the
-- second word is the folder of the files the routes read.
local routes_file, files = ...
reach_files = files
local rows = dofile(routes_file)
-- Routes that wait on a web reply or a search for another engine get up to this many frames.
local frames_left = 1200

-- Every global class table, and the first global name of each.
local class_names = {}
for name, value in pairs(_G) do
  if type(value) == 'table' and rawget(value, '__name') and not class_names[value] then class_names[value] = rawget(value, '__name') end
end
local function base_of(class)
  local mt = getmetatable(class)
  local base = mt and rawget(mt, '__index')
  return class_names[base] and base or nil
end
local function is_a(value, class)
  local c = (type(value) == 'userdata' or type(value) == 'table') and getmetatable(value) or nil
  for _ = 1, 64 do
    if c == nil then return false end
    if c == class then return true end
    c = base_of(c)
  end
  return false
end
local function describe(value)
  local mt = (type(value) == 'userdata' or type(value) == 'table') and getmetatable(value)
  return type(value) .. (class_names[mt] and (' of ' .. class_names[mt]) or '')
end

local covered, pending = {}, {}
local function class_named(name)
  local class = rawget(_G, name)
  if type(class) ~= 'table' or not rawget(class, '__name') then
    print('no class ' .. name)
    return nil
  end
  if covered[class] then print('second row ' .. name) end
  covered[class] = true
  return class
end
local function settle(name, class, ok, value)
  if not ok then print('failed ' .. name .. ': ' .. tostring(value):gsub('\n', ' ')) return end
  if is_a(value, class) then print('reached ' .. name) return end
  print('failed ' .. name .. ': the route gave ' .. describe(value))
end
local function walk(name, kind, route)
  local class = class_named(name)
  if not class then return end
  if kind == 'constructor' and not rawget(class, 'new') then print('not constructible ' .. name) return end
  if kind == 'enumeration' and not rawget(class, '__values') then print('not an enumeration ' .. name) return end
  local ok, value = pcall(route, class)
  -- A route that needs frames to run hands back a function that the frame handler polls.
  if ok and type(value) == 'function' then pending[#pending + 1] = {name = name, class = class, poll = value} return end
  settle(name, class, ok, value)
end

for name in rows.constructed:gmatch('%S+') do walk(name, 'constructor', function(class) return class() end) end
for name in rows.enumerations:gmatch('%S+') do
  walk(name, 'enumeration', function(class) return rawget(class, '__values')[1] end)
end
for _, row in ipairs(rows.routes) do walk(row[1], row[2], row[3]) end
for _, row in ipairs(rows.unsupplied) do
  if class_named(row[1]) then print('unsupplied ' .. row[1]) end
end
local missing = {}
for class, name in pairs(class_names) do if not covered[class] then missing[#missing + 1] = name end end
table.sort(missing)
for _, name in ipairs(missing) do print('no row ' .. name) end

function on_frame(frame)
  local still = {}
  for _, p in ipairs(pending) do
    local ok, value = pcall(p.poll)
    if ok and value == nil and frame < frames_left then still[#still + 1] = p
    else settle(p.name, p.class, ok, value) end
  end
  pending = still
  if #pending == 0 then engine.stop() end
end
