-- The engine's default entry script: it exercises the bound classes of the binding core and
-- leaves a per-frame handler for the headless frames.

local runs = ScriptInt32Array()
for _, r in ipairs({4, 1, 6, 0, 2}) do runs:push(r) end
runs:insert(3, 1)

local total = 0
for _, r in runs:items() do total = total + r end

local scores = ScriptNameIntMap()
scores:set("north", total)
scores:set("south", total - 4)

local position = Float2ValueA(0.5, 22.0)
position.x = position.x * 2

local frames = 0
function on_frame(frame, dt)
  frames = frame
  assert(dt > 0)
end

return string.format("%d runs in %d balls, lead %d, stumps at %.1f", total, runs.length,
  scores:get("north") - scores:get("south"), position.y)
