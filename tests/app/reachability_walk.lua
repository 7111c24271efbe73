-- Walks the reachability rows of the file given as the script's first word (see the test); the
-- second word is the folder of the files the routes read. With a third word, the online transport
-- this run's session uses, only the rows that name that transport are walked; without it those
-- rows are only counted.
local routes_file, files, transport = ...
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
-- Every instance the routes gave, for the search of the unsupplied rows' obvious routes.
local seen = {}
local function settle(name, class, ok, value)
  if not ok then print('failed ' .. name .. ': ' .. tostring(value):gsub('\n', ' ')) return end
  if is_a(value, class) then print('reached ' .. name) seen[#seen + 1] = {name, value} return end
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

if transport then
  for _, row in ipairs(rows.routes) do
    if row.transport == transport then walk(row[1], row[2], row[3]) end
  end
  rows = {unsupplied = {}}
end
for name in (rows.constructed or ''):gmatch('%S+') do walk(name, 'constructor', function(class) return class() end) end
for name in (rows.enumerations or ''):gmatch('%S+') do
  walk(name, 'enumeration', function(class) return rawget(class, '__values')[1] end)
end
for _, row in ipairs(rows.routes or {}) do
  if row.transport then class_named(row[1]) else walk(row[1], row[2], row[3]) end
end
local unsupplied = {}
for _, row in ipairs(rows.unsupplied) do
  local class = class_named(row[1])
  if class then
    print('unsupplied ' .. row[1])
    unsupplied[#unsupplied + 1] = {row[1], class}
  end
end
local missing = {}
if not transport then
  for class, name in pairs(class_names) do if not covered[class] then missing[#missing + 1] = name end end
end
table.sort(missing)
for _, name in ipairs(missing) do print('no row ' .. name) end

-- The obvious routes of an unsupplied row: the class called without arguments, an element of a
-- component table the script makes, the engine table, and the members, properties and argument-free method results of every instance the routes reached (and
-- of the engine table's objects). A row one of them yields a class for is no longer unsupplied:
-- it fails as 'supplied', with the route that gave it. Methods whose names end or undo what an
-- object holds are not called, and a call's error only means that route gives nothing.
local ending_verbs = {'release', 'close', 'destroy', 'stop', 'leave', 'clear', 'reset', 'remove', 'delete',
                      'cancel', 'shutdown', 'wait', 'quit', 'exit', 'free', 'finish', 'end', 'disconnect',
                      'uninstall', 'unload', 'detach', 'abort', 'sign_out', 'flush', 'run', 'block', 'sleep'}
local function ends_something(name)
  for _, verb in ipairs(ending_verbs) do
    if name == verb or name:sub(1, #verb + 1) == verb .. '_' then return true end
  end
  return false
end
local function class_chain(value)
  local chain, c = {}, getmetatable(value)
  for _ = 1, 64 do
    if not class_names[c] then break end
    chain[#chain + 1] = c
    c = base_of(c)
  end
  return chain
end
local function check_unsupplied()
  if #unsupplied == 0 then return end
  local function offer(value, route)
    for _, u in ipairs(unsupplied) do
      if not u.supplied and is_a(value, u[2]) then
        u.supplied = true
        print('supplied ' .. u[1] .. ' by ' .. route)
      end
    end
  end
  for _, u in ipairs(unsupplied) do
    if rawget(u[2], 'new') then
      local ok, value = pcall(u[2])
      if ok then offer(value, 'its constructor') end
    end
  end
  -- A component table a script makes: an element of the class's size, made by its defaults. The
  -- size is the class's size method's, or what a table of zero-byte elements says the class is.
  for _, u in ipairs(unsupplied) do
    local size
    local sized, n = pcall(function() return rawget(u[2], 'size') and u[2].size() end)
    if sized and type(n) == 'number' then size = n
    else
      local _, why = pcall(function() return ComponentTable.create(16, 0, 1):insert(0, u[2]) end)
      size = tonumber(tostring(why):match(' is (%d+) bytes, the table'))
    end
    if size then
      local ok, value = pcall(function() return ComponentTable.create(16, size, 1):insert(0, u[2]) end)
      if ok then offer(value, 'ComponentTable.create(16, ' .. size .. ', 1):insert(0, ' .. u[1] .. ')') end
    end
  end
  local sources = {}
  for key, value in pairs(engine) do
    offer(value, 'engine.' .. tostring(key))
    if type(value) == 'userdata' then sources[#sources + 1] = {'engine.' .. tostring(key), value} end
  end
  for _, s in ipairs(seen) do sources[#sources + 1] = s end
  for _, s in ipairs(sources) do
    local label, value = s[1], s[2]
    for _, c in ipairs(class_chain(value)) do
      local keys = {}
      local getters = rawget(c, '__getters')
      if type(getters) == 'table' then for key in pairs(getters) do keys[#keys + 1] = key end end
      local ok, members = pcall(function() return value.__members end)
      if ok and type(members) == 'table' then for _, key in ipairs(members) do keys[#keys + 1] = key end end
      for _, key in ipairs(keys) do
        local read, got = pcall(function() return value[key] end)
        if read then offer(got, label .. '.' .. tostring(key)) end
      end
      for key, f in pairs(c) do
        if type(key) == 'string' and type(f) == 'function' and key:sub(1, 2) ~= '__' and key ~= 'new' and
           not ends_something(key) then
          local ok, got = pcall(f, value)
          if ok then offer(got, label .. ':' .. key .. '()') end
        end
      end
    end
  end
end

function on_frame(frame)
  local still = {}
  for _, p in ipairs(pending) do
    local ok, value = pcall(p.poll)
    if ok and value == nil and frame < frames_left then still[#still + 1] = p
    else settle(p.name, p.class, ok, value) end
  end
  pending = still
  if #pending == 0 then
    check_unsupplied()
    engine.stop()
  end
end
