-- A sweep over every bound class: each method of a new instance (`release` among them) is called
-- with the arguments it asks for (an argument error naming a class gets a new instance of that
-- class in its place) and what it hands out is kept; the arguments are dropped and collected and
-- the instance is used again (each of its methods called); the instance goes too, and every value
-- handed out is used again. A typed pass follows for each class: its constructor, its static
-- functions and its methods are handed an instance of each class their argument checks name (its
-- own members set as their checks ask, and optional arguments found by a value no check takes),
-- each settable member of an instance is set so too, and each call is made again with an
-- instance of each class of the same base (or derived from the class checked) in place of each
-- instance it was given (`Class.method(instance_of_a_sibling, ...)`; a round of holders stops
-- once it took 192 MB of the script heap, as holders of a large owner's view do); those instances
-- are dropped and collected (those still kept also finalised by hand), and what holds them (the new
-- instance, the instance the method ran on, what a static function made) is used with arguments,
-- its properties and data members read, and collected: a stored pointer whose value is not kept
-- with its holder is then a pointer into freed memory. A freeing pass follows: what a method
-- hands out is kept while `init`, a `release*`, `clear*`, `reset*`, `remove*` or `copy_*` method,
-- `assign`, `append` or `insert` runs on the same instance, with the ids the instance handed out
-- as integer arguments, then used again (a view the owner frees or moves in a later call must read
-- as destroyed or as a live value, never as the freed memory). A stored-values pass ends each
-- class a table can hold: an element is set up through one view, the view and what it was handed
-- go, and the element is used through a new view. After the classes, a module pass runs over the
-- modules of the range (the global tables of functions named as classes are: `Fixtures`,
-- `MatchSetup`, ...): each function is called with the arguments it asks for, then only those
-- arguments are kept, what their routes held goes and is collected, and the call is made again
-- with them and each is used. Wherever a value is used, the calls that may free, move, reload or
-- end what it holds (a freeing call, `finish*`, `load*`, `dispose`, `close`) run after its other
-- calls (or first, where a pass also uses it in the reverse order). The suite runs it
-- (tests/app/drop_sweep_run_test.cpp) in ranges of class names; in the engine built with the
-- address checker a value that outlives what it points into shows up as a use after free.
--
--   build-asan/app/engine --frames 1 --profile DIR tools/drop_sweep.lua [first class] [last class] [mode]
--       [routes file] [folder]
--
-- With a routes file (tests/app/reachability_routes.lua) and the folder its routes read after the
-- mode ("" for the passes above), every pass of every mode makes a class it cannot construct by its
-- row's route, anew each time, with the owners the route holds dropped at once: the instances then
-- come from what the engine hands out (`engine.clip_banks:open(...).library`, an attachment set
-- loaded for a placed model's pose), not only from constructors. A class whose row is a set-up
-- (a trial configuration init'ed and searched, a search running a round, a season given a
-- career's team, a fixture of its match) is made by that route everywhere, in the state a game
-- leaves it in, where its constructor would make it empty. The routes that need frames are
-- polled in the first frames (at most 30) and the passes run in the frame after; the engine is
-- stopped when they end (give --frames 200 or more).
--
-- With "frames" after the range, the pass across frames runs instead: what the range's instances
-- register in the first frame (callbacks in their members, properties and arguments) is harmed in
-- the second (the callbacks then drop and collect the instance that registered them, whoever calls
-- them; what the instances were handed goes; their freeing methods run) and used in the third, so
-- the engine's own frame steps call what was registered while it is being freed:
--
--   build-asan/app/engine --frames 4 --profile DIR tools/drop_sweep.lua [first class] [last class] frames
--
-- With "engine" after the range, the freeing pass runs over the objects of the `engine` table
-- instead (the range is not read), and then the elements pass below over the same objects.
--
-- With "released" after the range (and the routes after it), the released pass runs instead: what
-- the routes of the range's classes give (their owners dropped) and what that hands out (its
-- properties, data members and the results of its calls that free nothing) is kept while each
-- freeing call of the `engine` table's objects runs in turn (`engine.scene_model:release()`, ...),
-- each followed by two frames, so that the engine's own frame steps meet what was made from the
-- objects they freed; then every kept value is used and two more frames run:
--
--   build-asan/app/engine --frames 2000 --profile DIR tools/drop_sweep.lua [first] [last] released ROUTES FOLDER
--
-- With "elements" after the range, the elements pass runs instead: what an instance hands out
-- (its methods' results, its properties and data members), what those hand out in turn, and the
-- arguments its calls were given are kept while the instance frees, moves or reloads its elements
-- (a freeing call, `assign`, `copy_*`, `load*`, `dispose`, `close`) or is dropped and collected,
-- then used with the arguments each method asks for; the instances are made and set up with new
-- instances as their arguments and again with the engine's own objects (`engine.ui_environment`,
-- `engine.scene`, ... and the records their look-ups hand out); and what other classes make from
-- an instance is used after the instance's own calls ran again with new arguments (a second
-- context for an environment its nodes were made in):
--
--   build-asan/app/engine --frames 1 --profile DIR tools/drop_sweep.lua [first class] [last class] elements
--
-- Every pass gives a call at most eight arguments after its instance, and uses a value by calling
-- its methods with the arguments they ask for.
--
-- With "numbers" after the range, the number pass runs instead: each constructor, static function
-- and method of the range is called with the arguments it asks for, then again with each number
-- among them replaced by NaN, the infinities, 2^63 and -2^64 in turn, and by the numbers at the
-- ends of the 64-bit and 32-bit ranges (-2^63, 2^31 - 1, 2^31, -2^31, -2^31 - 1). A number no
-- integer holds must end in a script error or a defined result; so must every method of an instance
-- that took one of those numbers, and every method and property of an instance whose number members
-- and properties were set to NaN, 2^63, -2^63, 2^31 - 1, 2 or -1 (interface nodes are made in the
-- engine's interface environment, so `render` draws them). In the engine built with the
-- undefined-behaviour checker a conversion or sum that is undefined for it ends the run at the call
-- the log names last.
local first, last, mode, routes_file, route_folder = ...
if first == "" then first = nil end
if last == "" then last = nil end
if mode == "" then mode = nil end
if routes_file == "" then routes_file = nil end
local out = io.stdout
local skip_methods = {new = true, __gc = true, __index = true, __newindex = true,
                      __tostring = true, __call = true, __eq = true, __len = true, __concat = true}
-- Classes whose methods reach outside the process or wait for it.
local skip_classes = {}

local function sweep() for _ = 1, 4 do collectgarbage() end end
-- The most arguments the typed calls give after the instance or prefix.
local typed_arguments = 8
-- While set, arguments of a class the pool holds are the pool's value of that class (the engine's
-- own objects and what their look-ups hand out, see engine_pool) rather than new instances.
local argument_pool = nil

-- Calls f with the arguments through a local, so that an argument error counts every argument as
-- it was given (a call through pcall alone is named as the method of its first argument's class,
-- whose arguments count from the one after it).
local function pack(...) return {n = select("#", ...), ...} end
local function counted(f, ...)
  local results = pack(f(...))
  return unpack(results, 1, results.n)
end

local function is_class(t)
  return type(t) == "table" and rawget(t, "__index") ~= nil and rawget(t, "__newindex") ~= nil
end

local names = {}
for name, t in pairs(_G) do
  if is_class(t) and not skip_classes[name] then names[#names + 1] = name end
end
table.sort(names)

-- The base of a class table, nil for none.
local function base_of(class)
  local mt = getmetatable(class)
  local base = type(mt) == "table" and rawget(mt, "__index") or nil
  return is_class(base) and base or nil
end
local function is_a(value, class)
  local c = type(value) == "userdata" and getmetatable(value) or nil
  for _ = 1, 16 do
    if c == nil then return false end
    if c == class then return true end
    c = base_of(c)
  end
  return false
end

-- Instances from the routes: with a routes file (tests/app/reachability_routes.lua) and the folder
-- its routes read after the mode, a class whose constructor cannot be called with what the sweep
-- makes is made by its row's route, anew each time; the owners the route holds are dropped at once,
-- so that only the instance keeps what it needs of them. The routes that need frames are polled in
-- the frames before the sweep (see after_routes) and their instances kept for the run.
local routes, polled = nil, {}
-- The classes whose rows set up what their constructor makes (a configuration init'ed and
-- searched): those are made by their route first.
local set_up_rows = {}
if routes_file then
  reach_files = route_folder
  local rows = dofile(routes_file)
  routes = {}
  for _, row in ipairs(rows.routes) do
    if not row.transport and routes[row[1]] == nil then
      routes[row[1]] = row[3]
      if row[2] == "set-up" then set_up_rows[row[1]] = true end
    end
  end
end
-- Rows left out: the user file store, for the reason the engine pool leaves it out (below).
local route_skipped = {UserFileStore = true}
-- The route's instance of the class `name`, or nil. A polled route gives the instance its polls
-- gave (false: none).
local function route_value(name)
  if not routes or not routes[name] or route_skipped[name] then return nil end
  local class = rawget(_G, name)
  if polled[name] ~= nil then return polled[name] or nil end
  reach_held = {}
  local ok, value = pcall(routes[name], class)
  reach_held = nil
  if ok and type(value) == "function" then
    -- A route that needs frames, met after the polls: it gives nothing now.
    polled[name] = false
    return nil
  end
  return ok and is_a(value, class) and value or nil
end

-- A new instance of the class: its constructor (or else its static `create`) is called with the
-- arguments it asks for (as call_with_arguments does for methods, through instances made the same
-- way, two levels deep).
local make, construct_with, make_derived
local function construct(class, depth, held)
  local value = construct_with(class, depth, held)
  if value == nil and type(rawget(class, "create")) == "function" then
    value = construct_with(class.create, depth, held)
  end
  return value
end
construct_with = function(f, depth, held)
  local args = {}
  for _ = 1, 4 do
    local ok, value = pcall(counted, f, unpack(args, 1, 4))
    if ok then return type(value) == "userdata" and value or nil end
    local position, expected = tostring(value):match("bad argument #(%d+) to '[^']*' %((%w+) expected")
    position = tonumber(position)
    if not position or position > 4 then return nil end
    local argument = expected == "number" and 1 or expected == "string" and "x" or
                     (argument_pool and argument_pool[expected]) or (depth < 2 and make(expected, depth + 1, held) or nil)
    if argument == nil then return nil end
    args[position] = argument
  end
  return nil
end
make = function(name, depth, held)
  local class = rawget(_G, name)
  if not is_class(class) then return nil end
  -- A class whose row sets up what its constructor makes comes from its route.
  local value = set_up_rows[name] and route_value(name) or nil
  if value == nil then value = construct(class, depth or 0, held or {}) end
  -- What the constructor was given goes; the instance keeps what it needs. A class the sweep
  -- cannot construct comes from its route, when there is one.
  if value == nil then value = route_value(name) end
  return value
end

-- Calls f(self, ...) and, while an argument error names a class, again with a new instance of it
-- at that position (at most four times).
local function call_with_arguments(f, self, held)
  local args = {}
  for _ = 1, 4 do
    local results = {pcall(counted, f, self, unpack(args, 1, 4))}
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

-- The calls that may free or move what an instance owns, or end what it runs (see the freeing
-- pass below): init, release*, clear*, reset*, remove*, copy_*, finish*, assign, append, insert.
local function is_freeing(method)
  local function starts(prefix) return method:sub(1, #prefix) == prefix end
  return method == "init" or method == "append" or method == "insert" or method == "assign" or starts("release") or
         starts("clear") or starts("reset") or starts("remove") or starts("copy_") or starts("finish")
end
-- Those and the calls that reload an instance's elements or close it (see the elements pass).
local function frees_elements(method)
  local function starts(prefix) return method:sub(1, #prefix) == prefix end
  return is_freeing(method) or method == "dispose" or method == "close" or starts("load")
end
-- A list of methods with the calls that free, move, reload or end something last: a use meets
-- what the instance holds and runs before it lets it go.
local function frees_last(list)
  local ordered = {}
  for _, method in ipairs(list) do if not frees_elements(method) then ordered[#ordered + 1] = method end end
  for _, method in ipairs(list) do if frees_elements(method) then ordered[#ordered + 1] = method end end
  return ordered
end

-- Uses a value: each of its class's methods called with the arguments it asks for (call_typed,
-- below; a method that reads its arguments before its instance is reached with them), those that
-- free or end something last.
local use

-- The classes derived from each class, by the base's name (a class under its first name only).
local derived = nil
local function derived_of(name)
  if not derived then
    derived = {}
    for _, other in ipairs(names) do
      local class = rawget(_G, other)
      local base = base_of(class)
      local base_name = base and rawget(base, "__name")
      if type(base_name) == "string" and rawget(class, "__name") == other then
        local list = derived[base_name] or {}
        derived[base_name] = list
        list[#list + 1] = other
      end
    end
  end
  return derived[name] or {}
end
-- An instance of a class derived from `name`, for a check that names a class nothing makes (a
-- base without a constructor): the first of at most three derived classes that can be made.
make_derived = function(name)
  local list = derived_of(name)
  for i = 1, math.min(3, #list) do
    local value = make(list[i])
    if value ~= nil then return value end
  end
  return nil
end
-- The classes a check of `name` may meet in its place: those derived from it and those of its
-- base, `name` left out; at most `sibling_limit`, spread over the list from a start that `offset`
-- moves (each class's pass meets others).
local sibling_limit = 16
local function siblings_of(name, offset)
  local list, seen = {}, {[name] = true}
  local class = rawget(_G, name)
  local base = is_class(class) and base_of(class) or nil
  for _, group in ipairs({derived_of(name), base and derived_of(rawget(base, "__name")) or {}}) do
    for _, other in ipairs(group) do
      if not seen[other] then
        seen[other] = true
        list[#list + 1] = other
      end
    end
  end
  if #list <= sibling_limit then return list end
  local picked = {}
  for i = 0, sibling_limit - 1 do
    picked[#picked + 1] = list[(offset + math.floor(i * #list / sibling_limit)) % #list + 1]
  end
  return picked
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

-- The value an argument error's expected type asks for where it is no class: a number, a string,
-- a table, a boolean, a function, or an enumeration's default value; nil for a class.
local function plain_argument(expected)
  if expected == "number" or expected == "integer" then return 1
  elseif expected == "string" then return "x"
  elseif expected == "table" then return {}
  elseif expected == "boolean" then return true
  elseif expected == "function" then return function() end
  end
  local class = rawget(_G, expected)
  return type(class) == "table" and rawget(class, "__default") or nil
end

-- The typed pass. The arguments a call asks for, found from its argument errors: a number, a
-- string, a table, a function, or a new instance of the class the error names (while the engine's
-- objects are handed out, the one of that class in the pool below, when there is one). Instances
-- are noted in `typed` (weak: the pass itself never keeps them); the call's results come back. At
-- most eight arguments follow the prefix.
-- The keys of a value's properties that have getters (`properties` "__getters") or setters
-- ("__setters"), and of its data members, in order.
local function member_keys(value, properties)
  local keys = {}
  local class = value ~= nil and getmetatable(value) or nil
  if not is_class(class) then return keys end
  local listed = rawget(class, properties)
  if type(listed) == "table" then for key in pairs(listed) do keys[#keys + 1] = key end end
  local ok, members = pcall(function() return value.__members end)
  if ok and type(members) == "table" then for _, key in ipairs(members) do keys[#keys + 1] = key end end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  return keys
end
local function settable_keys(value) return member_keys(value, "__setters") end
local function readable_keys(value) return member_keys(value, "__getters") end
-- Sets value[key] as its check asks: a number first, then what its error names (a plain value, or
-- a new instance of the class, noted in `typed`); gives whether it was set.
local function set_typed(value, key, typed, plain)
  local given = 1
  for _ = 1, 3 do
    local ok, message = pcall(function() value[key] = given end)
    if ok then return true end
    local expected = tostring(message):match("%((%w+) expected")
    if not expected then return false end
    given = (plain or plain_argument)(expected)
    if given == nil then
      given = make(expected) or make_derived(expected)
      if given == nil then return false end
      typed[#typed + 1] = given
    end
  end
  return false
end

-- With `trace`, a call that succeeds notes its arguments there (`args`, and `count` of them) and
-- the class each instance it was given was asked for, under its position (`classes`). With
-- `trace.optional` as well, the two positions after the last argument given are tried with a
-- value no check takes (a coroutine): an optional argument whose check names its type is then
-- given one, and the call made again with it. With `trace.set_up`, each instance made for the
-- call has its members set first as their checks ask (set_typed, with new instances of their own).
local probe = coroutine.create(function() end)
local function call_typed(f, prefix, typed, made, plain, tries, number, trace)
  plain = plain or plain_argument
  local args = {}
  for i = 1, #prefix do args[i] = prefix[i] end
  local first = #prefix + 1
  local count = first + typed_arguments - 1
  local classes = {}
  -- What a check that names `expected` is given: a plain value, else a class's instance (one of
  -- each class serves every call that shares `made`); nil when nothing can be made.
  local function value_for(expected, position)
    local value = plain(expected)
    if number and value == 1 then value = number end
    if value == nil then
      value = made and made[expected]
      if value == nil and argument_pool then value = argument_pool[expected] end
      if value == nil then
        value = make(expected) or make_derived(expected)
        if value == nil then return nil end
        if made then made[expected] = value end
        typed[#typed + 1] = value
        if trace and trace.set_up then
          for _, key in ipairs(settable_keys(value)) do set_typed(value, key, typed) end
        end
      end
      classes[position] = expected
    end
    return value
  end
  local function checked(results)
    local position, expected = tostring(results[2]):match("bad argument #(%d+) to '[^']*' %((%w+) expected")
    return tonumber(position), expected
  end
  for _ = 1, tries or typed_arguments + 1 do
    local results = {pcall(counted, f, unpack(args, 1, count))}
    if results[1] then
      if trace and trace.optional then
        local last_given = first - 1
        for i = first, count do if args[i] ~= nil then last_given = i end end
        for position = last_given + 1, math.min(last_given + 2, count) do
          args[position] = probe
          local tried = {pcall(counted, f, unpack(args, 1, count))}
          args[position] = nil
          local at, expected = checked(tried)
          if tried[1] or at ~= position then break end
          local value = value_for(expected, position)
          if value == nil then break end
          args[position] = value
          local again = {pcall(counted, f, unpack(args, 1, count))}
          if not again[1] then
            args[position], classes[position] = nil, nil
            break
          end
          results = again
        end
      end
      if trace then trace.args, trace.count, trace.classes = args, count, classes end
      return results
    end
    local position, expected = checked(results)
    if not position or position < first or position > count then return results end
    local value = value_for(expected, position)
    if value == nil then return results end
    args[position] = value
  end
  return {false}
end

use = function(value)
  local class = getmetatable(value)
  if type(class) ~= "table" then return end
  pcall(tostring, value)
  for _, method in ipairs(frees_last(methods_of(class))) do call_typed(class[method], {value}, {}, nil, nil, 3) end
end

-- Uses a holder after the instances it was handed went: each method called with the arguments it
-- asks for, in the given order (the calls that free or end something last, or in reverse: a
-- method may reset what another reads, so both orders are run), every member read, and what
-- those hand out used as `use` does.
-- The methods of a class and of its bases (a class table's own metatable leads to its base).
local function all_methods_of(class)
  local list, seen = {}, {}
  for _ = 1, 16 do
    for _, key in ipairs(methods_of(class)) do
      if not seen[key] then
        seen[key] = true
        list[#list + 1] = key
      end
    end
    local base = getmetatable(class)
    base = type(base) == "table" and rawget(base, "__index") or nil
    if not is_class(base) then break end
    class = base
  end
  table.sort(list)
  return list
end

local function use_holder(holder, order, made)
  local class = getmetatable(holder)
  if type(class) ~= "table" then return end
  local list = frees_last(all_methods_of(class))
  local from, to, step = 1, #list, 1
  if order < 0 then from, to, step = #list, 1, -1 end
  local got = {}
  for i = from, to, step do
    local results = call_typed(class[list[i]], {holder}, {}, made)
    calls = calls + 1
    for j = 2, #results do
      if type(results[j]) == "userdata" then got[#got + 1] = results[j] end
    end
  end
  -- Its properties and its data members (a stored pointer may be read only through one).
  local keys = {}
  local getters = rawget(class, "__getters")
  if type(getters) == "table" then for key in pairs(getters) do keys[#keys + 1] = key end end
  local listed, members = pcall(function() return holder.__members end)
  if listed and type(members) == "table" then for _, key in ipairs(members) do keys[#keys + 1] = key end end
  for _, key in ipairs(keys) do
    local ok, value = pcall(function() return holder[key] end)
    if ok and type(value) == "userdata" then got[#got + 1] = value end
  end
  for _, value in ipairs(got) do use(value) end
end

local typed_handed, typed_kept, sibling_calls, typed_capped = 0, 0, 0, 0
-- The script heap a round of a typed pass's holders may take (the heap counts the engine objects a
-- script made too): holders whose instances come with large owners (a route's match session of
-- some megabytes) stop being made there, so that the holders and their uses after stay within the
-- heap's budget (1024 MB by default) and the sweep's own steps never meet "not enough memory".
local holders_room_kb = 192 * 1024
-- The typed pass over one class. Each function runs on a holder of its own (a method on a new
-- instance, the constructor and each static function making theirs), and one more instance runs
-- every method in turn (a method may need another's state first: a key reset before a reference
-- is set under it). Then the instances handed in go (those the holders kept are finalised by hand
-- as well), and every holder is used in both orders.
local function typed_pass(name)
  local class = rawget(_G, name)
  -- The instances handed in, under the order in which they were made (weak: the pass keeps none).
  local typed = setmetatable({}, {__mode = "v"})
  local holders = {}
  local function hold(results)
    for i = 2, #results do
      if type(results[i]) == "userdata" then holders[#holders + 1] = results[i] end
    end
  end
  local function note(handed)
    for _, value in ipairs(handed) do
      typed_handed = typed_handed + 1
      typed[typed_handed] = value
    end
  end
  -- One instance of each sibling class for the class's calls (false: none can be made).
  local sibling_values = {}
  local function sibling(other)
    if sibling_values[other] == nil then
      local value = make(other)
      sibling_values[other] = value or false
      if value ~= nil then note({value}) end
    end
    return sibling_values[other] or nil
  end
  local offset = 0
  for i, other in ipairs(names) do if other == name then offset = i end end
  local function call(f, prefix)
    local handed, trace = {}, {optional = true, set_up = true}
    hold(call_typed(f, prefix, handed, nil, nil, nil, nil, trace))
    calls = calls + 1
    note(handed)
    -- The same call with an instance of a class of the same base (or one derived from the class
    -- checked) in place of each instance it was given.
    if not trace.args then return end
    for position = 1, trace.count do
      local expected = trace.classes[position]
      for _, other in ipairs(expected and siblings_of(expected, offset) or {}) do
        local value = sibling(other)
        if value ~= nil then
          local args = {unpack(trace.args, 1, trace.count)}
          args[position] = value
          hold({pcall(counted, f, unpack(args, 1, trace.count))})
          calls = calls + 1
          sibling_calls = sibling_calls + 1
        end
      end
    end
  end
  local methods = methods_of(class)
  -- The members a script may set, found on one instance.
  local settable = settable_keys(make(name))
  -- Whether the heap has room for more holders in this round (up to `limit` KB).
  local limit, capped = 0, false
  local function room()
    if collectgarbage("count") < limit then return true end
    collectgarbage()
    capped = capped or collectgarbage("count") >= limit
    return not capped
  end
  local function make_holders()
    if rawget(class, "new") then call(class, {}) end
    for _, method in ipairs(methods) do
      if not room() then break end
      -- As a static function: what it makes holds what it was handed.
      call(class[method], {})
      local instance = make(name)
      if instance then
        call(class[method], {instance})
        holders[#holders + 1] = instance
      end
    end
    -- Each member set on an instance of its own.
    for _, key in ipairs(settable) do
      if not room() then break end
      local instance = make(name)
      if instance then
        local handed = {}
        set_typed(instance, key, handed)
        note(handed)
        holders[#holders + 1] = instance
      end
    end
    local instance = make(name)
    if instance then
      for _, method in ipairs(methods) do call(class[method], {instance}) end
      holders[#holders + 1] = instance
    end
  end
  -- Each holder is made twice: one of the two is used with its methods in order, the other in
  -- reverse order.
  local first = typed_handed
  sweep()
  local base = collectgarbage("count")
  limit = base + holders_room_kb
  make_holders()
  local forward = #holders
  local capped_first = capped
  limit, capped = base + 2 * holders_room_kb, false
  make_holders()
  if capped or capped_first then
    typed_capped = typed_capped + 1
    out:write("  holders capped for the heap: ", #holders, "\n")
  end
  sibling_values = nil
  sweep()
  -- What a holder kept is also finalised by hand, as a script may: the holder still reaches it.
  for i = first + 1, typed_handed do
    local value = typed[i]
    if value ~= nil then
      typed_kept = typed_kept + 1
      local c = getmetatable(value)
      local finalise = type(c) == "table" and rawget(c, "__gc")
      if type(finalise) == "function" then pcall(finalise, value) end
    end
  end
  -- The holders' uses share one new instance of each class they ask for.
  local arguments = {}
  for i, holder in ipairs(holders) do use_holder(holder, i <= forward and 1 or -1, arguments) end
  holders, arguments = nil, nil
  sweep()
end

-- The freeing pass over one class: an instance is set up by each of its methods in turn (an init
-- or a key reset may be what another method's parts need), what one method then hands out is
-- kept while a method that may free or move what the instance owns, or end what it runs, runs on
-- the same instance (release*, init, clear*, reset*, remove*, finish*, and append and insert, which
-- move a growing array's elements), and the values handed out are used with arguments, their
-- properties and members read.
-- Integers the instance hands out (the ids of what it made) are the integer arguments of both
-- calls in turn, beside 1: the value got for an id and the call that frees that id. A value left
-- pointing into what that call freed or moved is a use after free; a value the owner detached
-- reads as destroyed. The engine table's objects take the pass too (`freeing_pass_over`): each is
-- its own instance, set up by nothing but the calls the pass makes.
-- The integers among a call's results that may be ids (small positive integers), at most `limit`
-- in all, added to `ids`.
local function note_ids(results, ids, limit)
  for i = 2, #results do
    local v = results[i]
    if type(v) == "number" and v >= 1 and v < 2 ^ 31 and v == math.floor(v) and #ids < limit then
      local seen = false
      for _, id in ipairs(ids) do seen = seen or id == v end
      if not seen then ids[#ids + 1] = v end
    end
  end
end
local freed_views = 0
-- The pass over the methods of `class` on instances `instance()` gives (a new one for each trial,
-- or always the same), each set up first by `setup(instance, made, ids)`.
local function freeing_pass_over(class, methods, instance, setup)
  local freeing = {}
  for _, method in ipairs(methods) do
    if is_freeing(method) then freeing[#freeing + 1] = method end
  end
  if #freeing == 0 then return end
  for _, method in ipairs(methods) do
    if not is_freeing(method) then
      for _, free in ipairs(freeing) do
        local subject = instance()
        if subject == nil then return end
        local made, ids = {}, {}
        setup(subject, made, ids)
        for _, number in ipairs({1, ids[1], ids[2], ids[3]}) do
          local results = call_typed(class[method], {subject}, {}, made, nil, nil, number)
          calls = calls + 1
          local got = {}
          for i = 2, #results do
            if type(results[i]) == "userdata" then got[#got + 1] = results[i] end
          end
          if #got > 0 then
            -- The freeing call is handed what it freed when it asks for its class (release(handle)).
            for _, value in ipairs(got) do
              local c = getmetatable(value)
              local class_name = type(c) == "table" and rawget(c, "__name")
              if type(class_name) == "string" then made[class_name] = value end
            end
            call_typed(class[free], {subject}, {}, made, nil, nil, number)
            -- What the set-up handed in goes too: only the instance may still keep it.
            sweep()
            for _, value in ipairs(got) do use_holder(value, 1, {}) end
            freed_views = freed_views + #got
          end
        end
      end
    end
  end
end
local function freeing_pass(name)
  local class = rawget(_G, name)
  local methods = methods_of(class)
  freeing_pass_over(class, methods, function() return make(name) end, function(subject, made, ids)
    if rawget(class, "init") then call_typed(class.init, {subject}, {}, made) end
    for _, other in ipairs(methods) do note_ids(call_typed(class[other], {subject}, {}, made), ids, 3) end
  end)
end
-- The engine table's objects: each method of each (its class's and its bases'), as the class pass
-- runs them, with the object itself as the instance. Methods that stop the run or wait on the
-- world outside are left out.
local engine_skipped = {stop = true, quit = true, exit = true, shutdown = true, wait = true, sleep = true, run = true}
-- The methods of an engine object's class the passes call: all but those that would end the run.
local function engine_methods(class)
  local methods = {}
  for _, m in ipairs(all_methods_of(class)) do
    if not engine_skipped[m] then methods[#methods + 1] = m end
  end
  return methods
end
local function engine_freeing_pass()
  local names = {}
  for key, value in pairs(engine) do
    if type(value) == "userdata" and type(getmetatable(value)) == "table" then names[#names + 1] = key end
  end
  table.sort(names)
  for _, key in ipairs(names) do
    out:write("engine.", key, "\n")
    out:flush()
    local subject = engine[key]
    local class = getmetatable(subject)
    local methods = engine_methods(class)
    freeing_pass_over(class, methods, function() return subject end, function(_, made, ids)
      for _, m in ipairs(methods) do
        if not is_freeing(m) then note_ids(call_typed(class[m], {subject}, {}, made), ids, 3) end
      end
    end)
  end
  return #names
end

-- The elements pass. What a container hands out, and what that in turn hands out (its properties
-- and data members, what its methods return when called with the arguments they ask for), is kept
-- with the arguments the container's calls were given, while the container frees, moves or
-- reloads its elements (a freeing call, `assign` or `copy_*`, `load*`, `dispose`, `close`) or is
-- dropped and collected; then all of it is used with arguments. The instances are made and set up
-- twice: with new instances as their arguments, and with the engine's own objects (and the records
-- their look-ups hand out) wherever a call asks for a class the engine has one of. Then the values
-- other classes make from the instance (a node made in an environment) are used after the
-- instance's next calls, each with new arguments, replaced what it held (a second context).
-- The freeing calls that also fill an instance (a load, an append, an insert): the set-up runs
-- them with the calls that free nothing, and leaves out those that only empty it. Its loads run
-- first (a load of the pass's bytes may empty what the other calls filled).
local function fills_elements(method)
  return method == "init" or method == "append" or method == "insert" or method:sub(1, 4) == "load"
end
-- The order of a set-up: init, the loads, then the other calls that empty nothing.
local function setup_order(methods)
  local list = {}
  for _, m in ipairs(methods) do if m:sub(1, 4) == "load" then list[#list + 1] = m end end
  for _, m in ipairs(methods) do
    if m ~= "init" and m:sub(1, 4) ~= "load" and (not frees_elements(m) or fills_elements(m)) then list[#list + 1] = m end
  end
  return list
end

-- The stored-values pass over one class: an element of a table of the class's size is set up
-- through one view (the calls of its set-up, see setup_order, and each member set as its check
-- asks, with new instances as arguments); the view and what it was handed are dropped and
-- collected, and the element is used through a new view, in both orders. The set-up gives an
-- enumeration argument its first value, then in further trials each of its next values (four at
-- most: one slot of a pair may be kept where another is not). What an element stores is kept
-- by what holds the element's bytes (the table) or refused; a stored pointer whose value went with
-- the first view reads freed memory.
local stored_trials = 0
local function store_through_view(elements, class, methods, plain)
  local ok, view = pcall(elements.insert, elements, 0, class)
  if not ok or view == nil then return false end
  local typed = {}
  for _, method in ipairs(methods) do
    call_typed(class[method], {view}, typed, nil, plain, nil, nil, {optional = true})
    calls = calls + 1
  end
  for _, key in ipairs(settable_keys(view)) do set_typed(view, key, typed, plain) end
  return true
end
local function stored_pass(name)
  local class = rawget(_G, name)
  local _, refusal = pcall(function() return ComponentTable.create(4, 0, 1):insert(0, class) end)
  local size = tonumber(tostring(refusal):match(" is (%d+) bytes, the table"))
  if not size or size == 0 then return end
  local made, elements = pcall(ComponentTable.create, 4, size, 1)
  if not made then return end
  local order = setup_order(all_methods_of(class))
  local trial, values = 1, 1
  local function plain(expected)
    local enumeration = rawget(_G, expected)
    local list = type(enumeration) == "table" and rawget(enumeration, "__values") or nil
    if type(list) == "table" and #list > 0 then
      values = math.max(values, math.min(#list, 4))
      return list[math.min(trial, #list)]
    end
    return plain_argument(expected)
  end
  while trial <= values do
    for _, direction in ipairs({1, -1}) do
      if not store_through_view(elements, class, order, plain) then return end
      sweep()
      local ok, view = pcall(elements.element, elements, 0, class)
      if ok and view ~= nil then
        use_holder(view, direction, {})
        stored_trials = stored_trials + 1
      end
      view = nil
      pcall(elements.remove, elements, 0)
      sweep()
    end
    trial = trial + 1
  end
end

-- The names of a value's class and of its bases.
local function class_names(value)
  local list = {}
  local class = getmetatable(value)
  for _ = 1, 16 do
    if not is_class(class) then break end
    local name = rawget(class, "__name")
    if type(name) == "string" then list[#list + 1] = name end
    local base = getmetatable(class)
    class = type(base) == "table" and rawget(base, "__index") or nil
  end
  return list
end
-- The engine's own objects, under the name of their class and of each of its bases, and what their
-- look-ups (`find*`, `get*`) hand out for ids 0 to 31 (a team of engine.teams), under theirs. The
-- user file store is left out: the saves the calls would queue in it fail, and a failed save no
-- script hears of ends the run with an error, as it should.
local pool_skipped = {user_files = true}
local function engine_pool()
  local pool, keys = {}, {}
  local function add(value)
    for _, name in ipairs(class_names(value)) do
      if pool[name] == nil then pool[name] = value end
    end
  end
  for key, value in pairs(engine) do
    if type(value) == "userdata" and is_class(getmetatable(value)) and not pool_skipped[key] then keys[#keys + 1] = key end
  end
  table.sort(keys)
  for _, key in ipairs(keys) do add(engine[key]) end
  for _, key in ipairs(keys) do
    local object = engine[key]
    local class = getmetatable(object)
    for _, m in ipairs(all_methods_of(class)) do
      if m:sub(1, 4) == "find" or m:sub(1, 3) == "get" then
        for id = 0, 31 do
          local ok, value = pcall(class[m], object, id)
          if ok and type(value) == "userdata" then
            add(value)
            break
          end
        end
      end
    end
  end
  return pool
end

local engine_pool_made = nil
local function shared_engine_pool()
  engine_pool_made = engine_pool_made or engine_pool()
  return engine_pool_made
end

-- What a value hands out: its properties and data members, and the values its methods return
-- when called with the arguments they ask for (added to `out`).
local function handed_by(value, made, out)
  local class = getmetatable(value)
  if not is_class(class) then return end
  local keys = {}
  local getters = rawget(class, "__getters")
  if type(getters) == "table" then for key in pairs(getters) do keys[#keys + 1] = key end end
  local listed, members = pcall(function() return value.__members end)
  if listed and type(members) == "table" then for _, key in ipairs(members) do keys[#keys + 1] = key end end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  for _, key in ipairs(keys) do
    local ok, member = pcall(function() return value[key] end)
    if ok and type(member) == "userdata" then out[#out + 1] = member end
  end
  for _, method in ipairs(all_methods_of(class)) do
    local results = call_typed(class[method], {value}, {}, made)
    calls = calls + 1
    for i = 2, #results do
      if type(results[i]) == "userdata" then out[#out + 1] = results[i] end
    end
  end
end

local elements_trials, elements_used, dependents_used = 0, 0, 0
-- The hand-outs of an instance: each method that is no freeing call, then each property and
-- data member; `hand(h, subject, made, number)` gives what one hands out.
local function hand(h, subject, made, number)
  local got = {}
  if h.method then
    local results = call_typed(getmetatable(subject)[h.method], {subject}, {}, made, nil, nil, number)
    calls = calls + 1
    for i = 2, #results do
      if type(results[i]) == "userdata" then got[#got + 1] = results[i] end
    end
  else
    local ok, value = pcall(function() return subject[h.key] end)
    if ok and type(value) == "userdata" then got[#got + 1] = value end
  end
  return got
end
-- The elements pass over the instances `instance()` gives, each set up by `setup(subject, made,
-- ids)`; `goes` adds the instance's own collection to its freeing calls.
local function elements_pass_over(class, methods, instance, setup, goes)
  local freeing, hands = {}, {}
  for _, method in ipairs(methods) do
    if frees_elements(method) then freeing[#freeing + 1] = method else hands[#hands + 1] = {method = method} end
  end
  if goes then freeing[#freeing + 1] = false end
  if #freeing == 0 then return end
  -- One probe finds the hand-outs that hand out values at all.
  local probe = instance()
  if probe == nil then return end
  local made, ids = {}, {}
  setup(probe, made, ids)
  local keys = {}
  local getters = rawget(class, "__getters")
  if type(getters) == "table" then for key in pairs(getters) do keys[#keys + 1] = key end end
  local listed, members = pcall(function() return probe.__members end)
  if listed and type(members) == "table" then for _, key in ipairs(members) do keys[#keys + 1] = key end end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  for _, key in ipairs(keys) do hands[#hands + 1] = {key = key} end
  local giving = {}
  for _, h in ipairs(hands) do
    if #hand(h, probe, made, ids[1]) > 0 then giving[#giving + 1] = h end
  end
  probe, made = nil, nil
  if #giving == 0 then return end
  -- Each freeing call on an instance of its own, set up, with everything the hand-outs give kept.
  for _, free in ipairs(freeing) do
    out:write("  ", free or "collected", "\n")
    out:flush()
    local subject = instance()
    if subject == nil then return end
    local made, ids = {}, {}
    setup(subject, made, ids)
    -- Each value once, and never the instance itself (methods that return it would keep it from
    -- its collection).
    local kept, seen = {}, {[subject] = true}
    local function keep(list)
      for _, value in ipairs(list) do
        if not seen[value] then
          seen[value] = true
          kept[#kept + 1] = value
        end
      end
    end
    local number = ids[1] or 1
    for _, h in ipairs(giving) do
      for _, value in ipairs(hand(h, subject, made, number)) do
        if not seen[value] then
          keep({value})
          local more = {}
          handed_by(value, made, more)
          keep(more)
        end
      end
    end
    -- What the calls were handed, kept too; the freeing call is handed what was handed out when it
    -- asks for its class (remove(item)).
    local arguments = {}
    for _, value in pairs(made) do arguments[#arguments + 1] = value end
    keep(arguments)
    for _, value in ipairs(kept) do
      local names_of = class_names(value)
      if names_of[1] then made[names_of[1]] = value end
    end
    seen = nil
    elements_trials = elements_trials + 1
    if free then
      call_typed(class[free], {subject}, {}, made, nil, nil, number)
      calls = calls + 1
    else
      subject = nil
    end
    made = nil
    -- Two collections: the first finalises what went (its native memory freed), the second frees
    -- the values; the next trial's collections take what the uses made.
    collectgarbage()
    collectgarbage()
    -- The uses share one new instance of each class they ask for.
    local arguments_of_uses = {}
    for _, value in ipairs(kept) do use_holder(value, 1, arguments_of_uses) end
    elements_used = elements_used + #kept
    kept, arguments_of_uses = nil, nil
  end
end

-- For each class name, the classes whose constructors ask for an instance of it first (at most
-- `taker_limit` of them), found once.
local taker_limit = 6
local takers = nil
local function takers_of(name)
  if not takers then
    takers = {}
    for _, other in ipairs(names) do
      local ok, message = pcall(counted, rawget(_G, other))
      local position, expected = tostring(not ok and message or ""):match("bad argument #(%d+) to '[^']*' %((%w+) expected")
      if position == "1" then
        local list = takers[expected] or {}
        takers[expected] = list
        if #list < taker_limit then list[#list + 1] = other end
      end
    end
    sweep()
  end
  return takers[name] or {}
end
-- The values other classes make from an instance (given it as their first constructor argument,
-- set up by every call), used after every method of the instance has run again with new
-- arguments (a setter replaced what the value was made with) and a collection.
local function dependents_over(class, methods, instance, setup)
  for _, name in ipairs(class_names(instance() or {})) do
    for _, taker in ipairs(takers_of(name)) do
      local subject = instance()
      if subject == nil then return end
      local made, ids = {}, {}
      setup(subject, made, ids)
      local results = call_typed(rawget(_G, taker), {subject}, {}, made)
      calls = calls + 1
      local dependent = results[1] and results[2]
      made = nil
      if type(dependent) == "userdata" then
        for _, method in ipairs(methods) do
          call_typed(class[method], {subject}, {}, {})
          calls = calls + 1
        end
        collectgarbage()
        collectgarbage()
        use_holder(dependent, 1, {})
        dependents_used = dependents_used + 1
      end
      dependent = nil
    end
  end
end

local function elements_pass(name)
  local class = rawget(_G, name)
  local methods = all_methods_of(class)
  local order = setup_order(methods)
  local function setup(subject, made, ids)
    if rawget(class, "init") then call_typed(class.init, {subject}, {}, made) end
    for _, other in ipairs(order) do note_ids(call_typed(class[other], {subject}, {}, made), ids, 3) end
  end
  local function instance() return make(name) end
  -- With new instances as arguments; then, when the instance asked for a class the engine has an
  -- object of, with the engine's objects.
  local asked = {}
  local function noting(expected)
    asked[expected] = true
    return plain_argument(expected)
  end
  local probe = instance()
  if probe ~= nil then
    for _, other in ipairs(methods) do call_typed(class[other], {probe}, {}, {}, noting) end
  end
  probe = nil
  local pool = shared_engine_pool()
  local engine_asked = false
  for expected in pairs(asked) do engine_asked = engine_asked or pool[expected] ~= nil end
  for _, with_engine in ipairs({false, true}) do
    if with_engine and not engine_asked then break end
    argument_pool = with_engine and pool or nil
    elements_pass_over(class, methods, instance, setup, true)
    dependents_over(class, methods, instance, setup)
  end
  argument_pool = nil
end

-- The number pass over one class (see the head of this file). Past the numbers no 64-bit integer
-- holds come those a 64-bit or 32-bit check lets through but its neighbour does not: -2^63 (one
-- less wraps), 2^31 - 1 (one more wraps), 2^31 and -2^31 - 1 (a 32-bit field cut from them wraps)
-- and -2^31.
local extremes = {0 / 0, math.huge, -math.huge, 2 ^ 63, -(2 ^ 64), -(2 ^ 63), 2 ^ 31 - 1, 2 ^ 31, -(2 ^ 31),
                  -(2 ^ 31) - 1}
-- What number members and properties are set to: NaN and 2^63, the 32-bit and 64-bit bounds, and
-- fractions outside 0..1 (an opacity or a level drawn as a byte).
local member_values = {0 / 0, 2 ^ 63, -(2 ^ 63), 2 ^ 31 - 1, 2, -1}
-- Text fits step a size down until the text fits: from an infinite or huge size the step leaves the
-- size as it is, and the native loop never ends (bounding those loops is a change of its own).
local endless_with_extremes = {fit_text = true, fit_text_to = true, set_text_fit = true}
local extreme_calls = 0
-- A number member set to 2^32 + 77 that takes it reads back 2^32 + 77 or a bound of its field; 77,
-- its low bits whatever the field's width, is a number cut to the field, which no check of
-- undefined behaviour sees (the cut is defined). Each such member is printed ("wrapped:
-- Class.member").
local past_32_bits, its_low_bits = 2 ^ 32 + 77, 77
-- The engine's interface environment and draw buffer, for the arguments of that class: nodes made
-- in it draw with the engine's context, and `render` draws them into the engine's buffer.
local interface_pool = nil
local function interface_arguments()
  if interface_pool then return interface_pool end
  interface_pool = {}
  for _, value in ipairs({engine.ui_environment, engine.ui_draw_buffer}) do
    for _, name in ipairs(class_names(value)) do interface_pool[name] = interface_pool[name] or value end
  end
  -- Without the icon texture the context draws nothing.
  pcall(function() engine.ui_environment.context:set_icon_texture("ui/icons") end)
  return interface_pool
end
-- The arguments f(prefix..., ...) asks for, found as call_typed finds them: the list that made the
-- call succeed, or nil.
local function arguments_for(f, prefix, made)
  local args = {}
  for i = 1, #prefix do args[i] = prefix[i] end
  local first_arg = #prefix + 1
  for _ = 1, 6 do
    local ok, message = pcall(counted, f, unpack(args, 1, first_arg + 4))
    if ok then return args end
    local position, expected = tostring(message):match("bad argument #(%d+) to '[^']*' %((%w+) expected")
    position = tonumber(position)
    if not position or position < first_arg or position > first_arg + 4 then return nil end
    local value = plain_argument(expected)
    if value == nil then
      value = made[expected] or interface_arguments()[expected] or make(expected)
      if value == nil then return nil end
      made[expected] = value
    end
    args[position] = value
  end
  return nil
end
-- The names of a class's number members and of the properties it can write, its bases' included.
local function number_keys(instance)
  local keys, seen = {}, {}
  local function add(key)
    if type(key) == "string" and not seen[key] then
      seen[key] = true
      keys[#keys + 1] = key
    end
  end
  local listed, members = pcall(function() return instance.__members end)
  if listed and type(members) == "table" then for _, key in ipairs(members) do add(key) end end
  local class = getmetatable(instance)
  for _ = 1, 16 do
    if not is_class(class) then break end
    local setters = rawget(class, "__setters")
    if type(setters) == "table" then
      local sorted = {}
      for key in pairs(setters) do sorted[#sorted + 1] = key end
      table.sort(sorted, function(a, b) return tostring(a) < tostring(b) end)
      for _, key in ipairs(sorted) do add(key) end
    end
    local base = getmetatable(class)
    class = type(base) == "table" and rawget(base, "__index") or nil
  end
  local numbers = {}
  for _, key in ipairs(keys) do
    local read, value = pcall(function() return instance[key] end)
    if read and type(value) == "number" then numbers[#numbers + 1] = key end
  end
  return numbers
end
local function number_pass(name)
  local class = rawget(_G, name)
  local made = {}
  argument_pool = interface_arguments()
  local functions = {}
  if rawget(class, "new") then functions[#functions + 1] = {"new", class, false} end
  for _, method in ipairs(all_methods_of(class)) do
    functions[#functions + 1] = {method, class[method], true}
    functions[#functions + 1] = {method, class[method], false}
  end
  -- An instance: as make makes one, else from the constructor arguments found here (a boolean,
  -- a table or a function among them).
  local function instance_of()
    local value = make(name)
    if value ~= nil then return value end
    local args = arguments_for(class, {}, made)
    if not args then return nil end
    local ok, made_value = pcall(class, unpack(args, 1, 5))
    return ok and type(made_value) == "userdata" and made_value or nil
  end
  -- The arguments each function asks for; the methods on an instance are the later rounds' calls.
  local on_instance_calls, found = {}, {}
  for _, entry in ipairs(functions) do
    local method, f, on_instance = entry[1], entry[2], entry[3]
    if endless_with_extremes[method] then f = nil end
    local prefix = {}
    if on_instance then prefix[1] = instance_of() end
    local args = f and (not on_instance or prefix[1] ~= nil) and arguments_for(f, prefix, made) or nil
    if args then
      found[#found + 1] = {entry, args, #prefix}
      if on_instance then on_instance_calls[#on_instance_calls + 1] = {f, args} end
    end
  end
  -- What an instance stored, the other methods and the properties read: each method run with the
  -- arguments it asked for, then each property read. A node is drawn again last, shown and with
  -- the member `key` set to `x` again: with what the calls gave it after its first draw (a text)
  -- and not what they took back (its opacity, its visibility).
  local function use_numbers_of(instance, key, x)
    local draw = nil
    for _, call in ipairs(on_instance_calls) do
      local args = {unpack(call[2], 1, 6)}
      args[1] = instance
      pcall(call[1], unpack(args, 1, 6))
      extreme_calls = extreme_calls + 1
      if call[1] == class.render then draw = args end
    end
    if draw then
      if type(class.show) == "function" then pcall(class.show, instance) end
      if key then pcall(function() instance[key] = x end) end
      pcall(class.render, unpack(draw, 1, 6))
    end
    for _, k in ipairs(number_keys(instance)) do pcall(function() return instance[k] end) end
  end
  for _, f_args in ipairs(found) do
    local entry, args, prefixed = f_args[1], f_args[2], f_args[3]
    local method, f, on_instance = entry[1], entry[2], entry[3]
    for position = prefixed + 1, prefixed + 5 do
      if type(args[position]) == "number" then
        for _, x in ipairs(extremes) do
          out:write("  ", method, on_instance and "" or " (static)", " #", position, " ", tostring(x), "\n")
          out:flush()
          local copy = {unpack(args, 1, prefixed + 5)}
          copy[position] = x
          if on_instance then copy[1] = instance_of() or copy[1] end
          local taken = pcall(f, unpack(copy, 1, prefixed + 5))
          extreme_calls = extreme_calls + 1
          -- A number taken is a number kept: what the instance's other calls make of it.
          if taken and on_instance then
            out:write("  after ", method, " #", position, " ", tostring(x), "\n")
            out:flush()
            use_numbers_of(copy[1])
          end
        end
      end
    end
  end
  -- Each number member and property set to each of member_values in turn, then every method run
  -- on the instance with the arguments it asked for (what a member stores, a method converts).
  local probe = instance_of()
  if probe ~= nil then
    for _, key in ipairs(number_keys(probe)) do
      local instance = instance_of()
      if instance ~= nil and pcall(function() instance[key] = past_32_bits end) then
        local read, back = pcall(function() return instance[key] end)
        if read and back == its_low_bits then
          out:write("  wrapped: ", name, ".", key, "\n")
        end
      end
      for _, x in ipairs(member_values) do
        local instance = instance_of()
        if instance ~= nil and pcall(function() instance[key] = x end) then
          out:write("  member ", key, " ", tostring(x), "\n")
          out:flush()
          use_numbers_of(instance, key, x)
        end
      end
    end
  end
  argument_pool = nil
  sweep()
end

-- The pass across frames (see the head of this file). Frame 1 registers: every class of the range
-- gets two instances, each function-typed member and property of one a callback, and each of its
-- methods is called with the arguments it asks for, a function argument being a callback and a
-- table argument a handler table (any name looked up in it gives a callback); the module functions
-- that keep callbacks are called so too. What the instances are handed is held to the end of the
-- frame, so the engine's steps of that frame (its scene, its interface) run with all of it. Frame 2
-- harms: the callbacks are armed, and from then on each runs the freeing methods of the instance
-- that registered it (release, dispose, clear*, reset*), drops it and collects, while whoever
-- called it is still inside the call (a module's callback does so to every instance); what the
-- instances were handed goes and is collected, and each instance's freeing methods run. Frame 3
-- uses what is left: every method of every instance still held, its properties and members, what
-- its registering calls handed out, and then the module functions that call the callbacks back.
local callback_modules = {
  ScriptHooks = {register = {"set"}, use = {"dispatch", "call_hook1", "call_hook3", "release"}},
  FrameTweens = {register = {"add"}, use = {}},
}
-- Classes made on the engine's own objects, which `make` cannot find: how to make one, and what
-- to do in the harming frame in place of its freeing methods (so that the engine's frame steps
-- call what it registered, armed, after that frame).
local engine_made = {
  CharacterAppearance = {
    make = function()
      local definitions = AppearanceDefinitions({variants = {{{name = "body", groups = {},
        names = function() return "body", "", "", "", "" end}}}})
      local a = CharacterAppearance(engine.services, engine.appearance_owner, definitions, engine.appearance_environment,
                                    nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
      return a, definitions
    end,
    renew = function(a)
      local text = AppearanceText()
      text:set_tag("kit")
      text:add_name("frame", tostring(math.random()))
      a:set_texts(text, AppearanceText())
      a:rebuild(engine.render_device)
    end,
  },
}
local function frames_pass(range, offset)
  local holders, outputs = {}, {}
  local made = {}
  local armed, registered, called_back = false, 0, 0
  local function frees(method) return is_freeing(method) or method == "dispose" end
  local function free(instance)
    local class = getmetatable(instance)
    if type(class) ~= "table" then return end
    for _, method in ipairs(all_methods_of(class)) do
      if frees(method) then call_typed(class[method], {instance}, {}, {}) end
    end
  end
  local function harm(slot)
    local instance = holders[slot]
    holders[slot], outputs[slot] = nil, nil
    if instance ~= nil then free(instance) end
  end
  -- A callback of the instance in `slot` (nil: of a module). Armed, it uses the values it is
  -- handed, harms, and raises (its caller's handling of a failed callback runs too); a callback
  -- that one calls back (a freeing method's own) does nothing more.
  local depth = 0
  local function callback_for(slot)
    return function(...)
      called_back = called_back + 1
      if not armed or depth > 0 then return end
      depth = depth + 1
      for i = 1, select("#", ...) do
        local value = select(i, ...)
        if type(value) == "userdata" then use(value) end
      end
      pcall(function()
        if slot then
          harm(slot)
        else
          for other in pairs(holders) do harm(other) end
        end
        sweep()
      end)
      depth = depth - 1
      error("a callback of the pass across frames raises")
    end
  end
  local function plain_for(slot)
    return function(expected)
      if expected == "function" then
        registered = registered + 1
        return callback_for(slot)
      elseif expected == "table" then
        local callback = callback_for(slot)
        registered = registered + 1
        return setmetatable({}, {__index = function(_, key) if type(key) == "string" then return callback end end})
      end
      return plain_argument(expected)
    end
  end
  -- Every member and property of the instance that takes a function gets the slot's callback.
  local function set_callbacks(instance, slot)
    local class = getmetatable(instance)
    local keys = {}
    local setters = type(class) == "table" and rawget(class, "__setters") or nil
    if type(setters) == "table" then for key in pairs(setters) do keys[#keys + 1] = key end end
    local listed, members = pcall(function() return instance.__members end)
    if listed and type(members) == "table" then for _, key in ipairs(members) do keys[#keys + 1] = key end end
    for _, key in ipairs(keys) do
      if pcall(function() instance[key] = callback_for(slot) end) then registered = registered + 1 end
    end
  end
  local modules = {}
  for name, calls_of in pairs(callback_modules) do
    if (not first or name >= first) and (not last or name <= last) and type(rawget(_G, name)) == "table" then
      modules[#modules + 1] = {name, calls_of}
    end
  end
  table.sort(modules, function(x, y) return x[1] < y[1] end)
  local function call_modules(which, plain)
    for _, entry in ipairs(modules) do
      local module = rawget(_G, entry[1])
      for _, f in ipairs(entry[2][which]) do
        if type(module[f]) == "function" then
          call_typed(module[f], {}, {}, {}, plain, 6)
          calls = calls + 1
        end
      end
    end
  end
  local steps = {}
  -- Two instances of each class, so that what harms one finds the other still registered.
  steps[1] = function()
    for _, name in ipairs(range) do
      out:write("class ", name, "\n")
      out:flush()
      local class = rawget(_G, name)
      for _ = 1, 2 do
        local special = engine_made[name]
        local instance, beside
        if special then
          local ok, made_value, extra = pcall(special.make)
          if ok then instance, beside = made_value, extra end
        else
          instance = make(name)
        end
        if instance then
          local slot = #holders + 1
          holders[slot] = instance
          outputs[slot] = {beside}
          set_callbacks(instance, slot)
          for _, method in ipairs(all_methods_of(class)) do
            local results = call_typed(class[method], {instance}, {}, made, plain_for(slot))
            calls = calls + 1
            for i = 2, #results do
              if type(results[i]) == "userdata" then table.insert(outputs[slot], results[i]) end
            end
          end
          if special then pcall(special.renew, instance) end
        end
      end
    end
    call_modules("register", plain_for(nil))
  end
  local slots = 0
  steps[2] = function()
    slots = #holders
    armed = true
    made = nil
    sweep()
    for slot = 1, slots do
      local instance = holders[slot]
      local class = instance ~= nil and getmetatable(instance) or nil
      local special = type(class) == "table" and engine_made[rawget(class, "__name")] or nil
      if special then pcall(special.renew, instance)
      elseif instance ~= nil then free(instance) end
    end
    sweep()
  end
  local used = 0
  steps[3] = function()
    for slot = 1, slots do
      local instance = holders[slot]
      if instance ~= nil then
        used = used + 1
        out:write("use ", tostring(getmetatable(instance) and rawget(getmetatable(instance), "__name")), "\n")
        out:flush()
        use_holder(instance, 1, {})
        for _, value in ipairs(outputs[slot] or {}) do use(value) end
      end
    end
    out:write("modules\n")
    out:flush()
    call_modules("use")
    holders, outputs = {}, {}
    sweep()
    print(("frames pass: %d classes, %d callbacks registered, %d calls back, %d instances used in the third frame")
          :format(#range, registered, called_back, used))
    engine.stop()
  end
  function on_frame(frame)
    local step = steps[frame - offset]
    if step then
      out:write("frame ", frame - offset, "\n")
      out:flush()
      step()
    end
  end
end

-- Whether a class lies in the range the run was given.
local function in_range(name) return (not first or name >= first) and (not last or name <= last) end

-- Runs pass(name) over the names of the list (by default the classes) that lie in the range,
-- each named in the log first after its kind ("class" by default); gives how many.
local function sweep_classes(pass, list, kind)
  local swept = 0
  for _, name in ipairs(list or names) do
    if in_range(name) then
      swept = swept + 1
      out:write(kind or "class", " ", name, "\n")
      out:flush()
      pass(name)
    end
  end
  return swept
end

-- The routes that need frames: every row is walked once at the start (what the others give is
-- dropped), and the pollers the others hand back are polled each frame until they give their
-- instance, for at most `poll_frames` frames; then `start(frame)` runs in that frame. Without
-- routes, `start(0)` runs at once.
local poll_frames = 30
local function after_routes(start)
  if not routes then return start(0) end
  local rows, pollers = {}, {}
  for name in pairs(routes) do rows[#rows + 1] = name end
  table.sort(rows)
  for _, name in ipairs(rows) do
    reach_held = {}
    local ok, value = pcall(routes[name], rawget(_G, name))
    reach_held = nil
    if ok and type(value) == "function" then
      pollers[#pollers + 1] = {name, value}
      polled[name] = false
    end
  end
  sweep()
  function on_frame(frame)
    local waiting = {}
    for _, p in ipairs(pollers) do
      local ok, value = pcall(p[2])
      if ok and value == nil then
        waiting[#waiting + 1] = p
      elseif ok then
        polled[p[1]] = is_a(value, rawget(_G, p[1])) and value or false
      end
    end
    pollers = waiting
    if #pollers == 0 or frame >= poll_frames then
      local given, none = 0, {}
      for _, value in pairs(polled) do if value then given = given + 1 end end
      for _, p in ipairs(pollers) do none[#none + 1] = p[1] end
      out:write("routes: ", #rows, " rows, ", given, " polled instances after ", frame, " frames; none from ",
                #none > 0 and table.concat(none, " ") or "none", "\n")
      out:flush()
      on_frame = nil
      start(frame)
    end
  end
end
-- Runs a pass that takes no frames: at once without routes, else in the frame after the polls,
-- then stops the engine.
local function without_frames(body)
  after_routes(function(frame)
    body()
    if frame > 0 then engine.stop() end
  end)
end

-- The elements pass over the objects of the engine table, with the engine's objects as arguments:
-- each is its own instance, set up by every call of the pass but its freeing calls.
local function engine_elements_pass()
  local keys = {}
  for key, value in pairs(engine) do
    if type(value) == "userdata" and is_class(getmetatable(value)) then keys[#keys + 1] = key end
  end
  table.sort(keys)
  argument_pool = shared_engine_pool()
  for _, key in ipairs(keys) do
    out:write("engine.", key, " (elements)\n")
    out:flush()
    local subject = engine[key]
    local class = getmetatable(subject)
    local methods = engine_methods(class)
    local order = setup_order(methods)
    local function setup(_, made, ids)
      for _, m in ipairs(order) do note_ids(call_typed(class[m], {subject}, {}, made), ids, 3) end
    end
    elements_pass_over(class, methods, function() return subject end, setup, false)
    dependents_over(class, methods, function() return subject end, setup)
  end
  argument_pool = nil
end

-- The released pass (see the head of this file). What the range's routes give, and what that
-- hands out (its properties and data members, what its calls that free nothing return), is kept;
-- then the freeing calls of the engine table's objects run one at a time, each followed by
-- `released_frames` frames, and at the end every kept value is used and two more frames run.
local released_frames = 2
local function released_pass()
  local values = {}
  local function keep(value)
    if type(value) == "userdata" then values[#values + 1] = value end
  end
  local rows = 0
  for _, name in ipairs(names) do
    if in_range(name) and routes[name] then
      out:write("route ", name, "\n")
      out:flush()
      local value = route_value(name)
      if value ~= nil then
        rows = rows + 1
        keep(value)
        for _, key in ipairs(readable_keys(value)) do
          local ok, member = pcall(function() return value[key] end)
          if ok then keep(member) end
        end
        local class = getmetatable(value)
        for _, method in ipairs(all_methods_of(class)) do
          if not frees_elements(method) then
            local results = call_typed(class[method], {value}, {}, {})
            calls = calls + 1
            for i = 2, #results do keep(results[i]) end
          end
        end
      end
    end
  end
  sweep()
  -- The freeing calls of the engine's objects, in the order of their keys.
  local frees = {}
  local keys = {}
  for key, value in pairs(engine) do
    if type(value) == "userdata" and is_class(getmetatable(value)) and not pool_skipped[key] then keys[#keys + 1] = key end
  end
  table.sort(keys)
  for _, key in ipairs(keys) do
    for _, method in ipairs(engine_methods(getmetatable(engine[key]))) do
      if is_freeing(method) or method == "dispose" or method == "close" then frees[#frees + 1] = {key, method} end
    end
  end
  local next_call, wait = 1, 0
  function on_frame(frame)
    if wait > 0 then
      wait = wait - 1
      return
    end
    local entry = frees[next_call]
    if entry then
      next_call = next_call + 1
      out:write("engine.", entry[1], ":", entry[2], "\n")
      out:flush()
      local subject = engine[entry[1]]
      call_typed(getmetatable(subject)[entry[2]], {subject}, {}, {})
      calls = calls + 1
      wait = released_frames
      return
    end
    if values then
      out:write("use\n")
      out:flush()
      for _, value in ipairs(values) do use_holder(value, 1, {}) end
      out:write("used ", #values, " values\n")
      out:flush()
      print(("released pass: %d routes, %d values kept, %d freeing calls of the engine's objects, each followed by %d "
             .. "frames"):format(rows, #values, #frees, released_frames))
      values = nil
      sweep()
      wait = 2
      return
    end
    engine.stop()
  end
end

if mode == "frames" then
  after_routes(function(frame)
    local range = {}
    for _, name in ipairs(names) do
      if in_range(name) then range[#range + 1] = name end
    end
    frames_pass(range, frame)
  end)
  return
end

if mode == "released" then
  assert(routes, "the released pass walks the routes: give the routes file and its folder after the mode")
  after_routes(released_pass)
  return
end

if mode == "engine" then
  without_frames(function()
    local objects = engine_freeing_pass()
    engine_elements_pass()
    print(("engine freeing pass: %d objects of the engine table, %d calls, %d values used again after a call that "
           .. "may free them"):format(objects, calls, freed_views))
    print(("engine elements pass: %d trials, %d values used again after their container freed or moved them, %d values "
           .. "made from an engine object used after its next calls"):format(elements_trials, elements_used,
           dependents_used))
  end)
  return
end

if mode == "elements" then
  without_frames(function()
    local swept = sweep_classes(elements_pass)
    print(("elements pass: %d classes, %d trials, %d values used again after their container freed, moved or dropped "
           .. "them, %d values made from an instance used after its next calls"):format(swept, elements_trials,
           elements_used, dependents_used))
  end)
  return
end

if mode == "numbers" then
  without_frames(function()
    local swept = sweep_classes(number_pass)
    print(("number pass: %d classes, %d calls with numbers no integer holds"):format(swept, extreme_calls))
  end)
  return
end

-- The module pass (see the head of this file): the modules are the global tables of functions
-- named as classes are (a capital first) that are no class. Each function of a module in the
-- range is called with the arguments it asks for (instances as their constructors or routes make
-- them, a fixture of a season's match among them); then
-- only its arguments are kept (what the call made goes, and what their routes held), they are
-- collected, the call is made again with the same arguments and each argument is used.
local modules = {}
for name, t in pairs(_G) do
  if type(name) == "string" and name:match("^%u") and type(t) == "table" and not is_class(t) then
    for _, value in pairs(t) do
      if type(value) == "function" then
        modules[#modules + 1] = name
        break
      end
    end
  end
end
table.sort(modules)
local module_calls = 0
local function module_pass(name)
  local module = rawget(_G, name)
  local functions = {}
  for key, value in pairs(module) do
    if type(key) == "string" and type(value) == "function" and not engine_skipped[key] then functions[#functions + 1] = key end
  end
  table.sort(functions)
  for _, key in ipairs(functions) do
    out:write("  ", key, "\n")
    out:flush()
    local f = module[key]
    local trace = {optional = true}
    call_typed(f, {}, {}, nil, nil, nil, nil, trace)
    module_calls = module_calls + 1
    local args, count = trace.args, trace.count
    trace = nil
    if args then
      args = {unpack(args, 1, count)}
      sweep()
      pcall(counted, f, unpack(args, 1, count))
      module_calls = module_calls + 1
      for i = 1, count do
        if type(args[i]) == "userdata" then use_holder(args[i], 1, {}) end
      end
    end
    args = nil
    sweep()
  end
end

-- A class at a time: each of its methods is called twice, each time on an instance of its own (so
-- that no other call changes what the values point into). Of the first call only what the method
-- handed out is kept, of the second only the instance; what was passed goes. After one collection
-- for the whole class, the values handed out and the instances are used again.
local function class_passes(name)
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
  out:write("  typed pass\n")
  out:flush()
  typed_pass(name)
  out:write("  freeing pass\n")
  out:flush()
  freeing_pass(name)
  out:write("  stored-values pass\n")
  out:flush()
  stored_pass(name)
end
without_frames(function()
  sweep_classes(class_passes)
  local swept_modules = sweep_classes(module_pass, modules, "module")
  print(("drop sweep: %d classes, %d calls, %d values used again after their sources went"):format(#names, calls, kept))
  print(("module pass: %d modules, %d calls"):format(swept_modules, module_calls))
  print(("typed pass: %d instances handed to functions, %d kept by what holds them, %d calls with a sibling class, " ..
         "%d classes whose holders the heap capped"):format(typed_handed, typed_kept, sibling_calls, typed_capped))
  print(("freeing pass: %d values used again after a call that may free them"):format(freed_views))
  print(("stored-values pass: %d elements used through a new view after what the first stored went"):format(stored_trials))
end)
