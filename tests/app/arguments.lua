-- Run by the engine as: engine --profile DIR --frames 0 arguments.lua one "two words" -3
local function check(what, got, want)
  if got ~= want then error(("%s: got %s, want %s"):format(what, tostring(got), tostring(want)), 2) end
end
check("arg[1]", arg[1], "one")
check("arg[2]", arg[2], "two words")
check("arg[3]", arg[3], "-3")
check("#arg", #arg, 3)
check("arg[0]", arg[0]:match("arguments%.lua$"), "arguments.lua")
check("arg[-1]", arg[-1], "0")
check("arg[-2]", arg[-2], "--frames")
check("arg[-3]", arg[-3]:match("test%-profile$"), "test-profile")
check("arg[-4]", arg[-4], "--profile")
check("program", arg[-5]:match("engine$"), "engine")
check("arg[-6]", arg[-6], nil)
local n, a, b, c = select("#", ...), ...
check("select('#', ...)", n, 3)
check("...", a .. "|" .. b .. "|" .. c, "one|two words|-3")
return "arguments ok"
