-- A sweep over every bound class: each method of a new instance is called with the arguments it
-- asks for (an argument error naming a class gets a new instance of that class in its place) and
-- what it hands out is kept; the arguments are dropped and collected and the instance is used
-- again (each of its methods called); the instance goes too, and every value handed out is used
-- again. The suite runs it (tests/app/drop_sweep_run_test.cpp) in ranges of class names; in the
-- engine built with the address checker a value that outlives what it points into shows up as a
-- use after free.
--
--   build-asan/app/engine --frames 1 --profile DIR tools/drop_sweep.lua [first class] [last class]
local first, last = ...
local out = io.stdout
local skip_methods = {new = true, release = true, __gc = true, __index = true, __newindex = true,
                      __tostring = true, __call = true, __eq = true, __len = true, __concat = true}
-- Classes whose methods reach outside the process or wait for it.
local skip_classes = {}

local function sweep() for _ = 1, 4 do collectgarbage() end end

local function is_class(t)
  return type(t) == "table" and rawget(t, "__index") ~= nil and rawget(t, "__newindex") ~= nil
end

local names = {}
for name, t in pairs(_G) do
  if is_class(t) and not skip_classes[name] then names[#names + 1] = name end
end
table.sort(names)

-- A new instance of the class: its constructor is called with the arguments it asks for (as
-- call_with_arguments does for methods, through instances made the same way, two levels deep).
local make
local function construct(class, depth, held)
  local args = {}
  for _ = 1, 4 do
    local ok, value = pcall(class, unpack(args, 1, 4))
    if ok then return type(value) == "userdata" and value or nil end
    local position, expected = tostring(value):match("bad argument #(%d+) to '[^']*' %((%w+) expected")
    position = tonumber(position)
    if not position or position > 4 then return nil end
    local argument = expected == "number" and 1 or expected == "string" and "x" or
                     (depth < 2 and make(expected, depth + 1, held) or nil)
    if argument == nil then return nil end
    args[position] = argument
  end
  return nil
end
make = function(name, depth, held)
  local class = rawget(_G, name)
  if not is_class(class) then return nil end
  local value = construct(class, depth or 0, held or {})
  -- What the constructor was given goes; the instance keeps what it needs.
  return value
end

-- Calls f(self, ...) and, while an argument error names a class, again with a new instance of it
-- at that position (at most four times).
local function call_with_arguments(f, self, held)
  local args = {}
  for _ = 1, 4 do
    local results = {pcall(f, self, unpack(args, 1, 4))}
    if results[1] then return results end
    local message = tostring(results[2])
    local position, class = message:match("bad argument #(%d+) to '[^']*' %((%w+) expected")
    position = tonumber(position)
    if not position or position < 2 or position > 5 then return results end
    local value = make(class)
    if value == nil then
      if class == "number" then value = 1 elseif class == "string" then value = "x" else return results end
    end
    args[position - 1] = value
    held[#held + 1] = value
  end
  return {false}
end

local function methods_of(class)
  local list = {}
  for key, value in pairs(class) do
    if type(key) == "string" and type(value) == "function" and not skip_methods[key] and key:sub(1, 2) ~= "__" then
      list[#list + 1] = key
    end
  end
  table.sort(list)
  return list
end

local function use(value)
  local class = getmetatable(value)
  if type(class) ~= "table" then return end
  pcall(tostring, value)
  for _, method in ipairs(methods_of(class)) do pcall(class[method], value) end
end

local calls, kept = 0, 0
-- Calls the method on a new instance with the arguments it asks for; returns the userdata values it
-- handed out (nil when no instance can be made).
local function call_once(name, method)
  local instance = make(name)
  if not instance then return nil end
  local held = {}
  local results = call_with_arguments(rawget(_G, name)[method], instance, held)
  calls = calls + 1
  local got = {}
  for i = 2, #results do
    if type(results[i]) == "userdata" then got[#got + 1] = results[i] end
  end
  return got, instance
end

-- A class at a time: each of its methods is called twice, each time on an instance of its own (so
-- that no other call changes what the values point into). Of the first call only what the method
-- handed out is kept, of the second only the instance; what was passed goes. After one collection
-- for the whole class, the values handed out and the instances are used again.
for _, name in ipairs(names) do
  if (not first or name >= first) and (not last or name <= last) then
    out:write("class ", name, "\n")
    out:flush()
    local got_all, instances = {}, {}
    for _, method in ipairs(methods_of(rawget(_G, name))) do
      out:write("  ", method, "\n")
      out:flush()
      do
        local got = call_once(name, method)
        if got then
          for _, value in ipairs(got) do got_all[#got_all + 1] = value end
        end
      end
      do
        local _, instance = call_once(name, method)
        if instance then instances[#instances + 1] = instance end
      end
    end
    sweep()
    for _, value in ipairs(got_all) do use(value) end
    kept = kept + #got_all
    for _, instance in ipairs(instances) do use(instance) end
    got_all, instances = nil, nil
    sweep()
  end
end
print(("drop sweep: %d classes, %d calls, %d values used again after their sources went"):format(#names, calls, kept))
